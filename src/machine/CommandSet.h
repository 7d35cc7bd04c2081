#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The bytes of every machine command, and the caches of what the machine was last told.
class CommandSet {
 public:
  explicit CommandSet(Program& program) : p_(program) {}

  void Stan_Mov_X(int32_t Value);
  void Stan_Mov_Y(int32_t Value);
  void Stan_Mov_XY(int32_t ValueX, int32_t ValueY);
  void Stan_Set_X(int32_t Value);
  void Stan_Set_Y(int32_t Value);
  void Stan_Ref_Sm();
  void Stan_Ref_Conf();
  void Stan_Ydar(int32_t Time_mks, uint8_t RET);
  void Stan_Power_Off();
  void RefData(uint8_t Act);

 private:
  Program& p_;
};

}  // namespace lumark
