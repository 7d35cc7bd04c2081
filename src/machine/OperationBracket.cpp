#include "machine/OperationBracket.h"

#include "program/Program.h"

namespace lumark {

namespace {

constexpr int32_t kTimeWait = 10000;
constexpr int32_t kOpeningPauseUs = 50000;
constexpr int32_t kCatchUpTimeoutMs = 30000;

}  // namespace

void OperationBracket::ONS() {
  State& s = p_.state;
  p_.machines.RefDev(1);
  if (s.LinkCode != link_code::kOnline) return;
  p_.commands.Stan_Ref_Sm();
  p_.commands.QueuePause(kOpeningPauseUs);
  s.StepMode = 0;
  s.StatusLine.clear();
  p_.commands.RefData(1);  // its closing flush writes out the pause with the registers
}

void OperationBracket::OFF(uint8_t Wait) {
  State& s = p_.state;
  if (Wait == 1) p_.setup.Stan_Get_Setup(kCatchUpTimeoutMs);
  p_.commands.Stan_Power_Off();
  p_.out.SendByte(0, kTimeWait);
  p_.out.SendByte(0, kTimeWait);
  p_.out.SendByte(-1, kTimeWait);
  s.StatusLine += s.LinkCode != link_code::kOnline ? "\rОшибка" : "\rОперация выполнена";
}

}  // namespace lumark
