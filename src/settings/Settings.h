#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The settings panel, conf.ini, and the timing values the settings become.
class Settings {
 public:
  explicit Settings(Program& program) : p_(program) {}

  void Conf_load();
  void Conf_save();
  void Conf_enter();
  void Appy_Click();
  void DP_Click();
  void WYZ_Change();
  void WWZ_Change();
  void WWD_Change(int16_t Index);
  void WYZ_KeyDown(int16_t KeyCode, int16_t Shift);
  void WWZ_KeyDown(int16_t KeyCode, int16_t Shift);
  void WWD_KeyDown(int16_t Index, int16_t KeyCode, int16_t Shift);

 private:
  Program& p_;
};

}  // namespace lumark
