#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Discovery, listing, selection, opening and closing of the attached machines.
class MachineList {
 public:
  explicit MachineList(Program& program) : p_(program) {}

  void RefDev(uint8_t AutoConnect);
  void RefList_Click();
  void SellB_Click();
  void StanList_DblClick();
  void USB_Open(int32_t Nom);
  void USB_Close();

 private:
  Program& p_;
};

}  // namespace lumark
