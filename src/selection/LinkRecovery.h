#pragma once

#include <cstdint>
#include <string>

#include "selection/NumberlessReturn.h"

namespace lumark {

class Carriage;
class CommandSet;
class DotStrike;
class MessageWindow;
class OutputBuffer;
class Platform;
class SetupExchange;
struct State;
class UsbDriver;
class WindowModel;

// Finds a machine again after its USB link failed.
class LinkRecovery {
 public:
  // What the machine is searched for and taken back with.
  struct Parts {
    Platform& platform;
    UsbDriver& usb;
    State& state;
    WindowModel& window;
    MessageWindow& message;
    DotStrike& strike;
    OutputBuffer& out;
    SetupExchange& setup;
    CommandSet& commands;
    Carriage& carriage;
  };
  explicit LinkRecovery(const Parts& parts) : p_(parts) {}

  // Searches every device index, pass after pass, for the machine that reports the number the
  // program gave it, until it is found (online again), it is back without a number (no machine:
  // switched off and on, it lost its position) or the search is given up (no machine): by
  // the select button, or by "Отмена" of the operation that was running when the link went.
  // Without a machine that identified itself there is nothing to search for, and nothing happens.
  void Reconnect();
  // Whether the last search ended because the running operation was cancelled.
  bool GaveUpForACancel() const { return gaveUpForACancel_; }
  // Whether the last search ended because the machine came back without its number.
  bool FoundReset() const { return foundReset_; }
  // The hidden service buttons: 0 cycles the port, 1 closes and opens device 0, 2 reconnects.
  void rrr_Click(int16_t Index);

  // What the panel shows while the search runs.
  static std::string SearchText(int32_t seconds);

  // What the operator is told when "Отмена" gave the search up, during a job and otherwise.
  static constexpr char kCancelledInTheJob[] =
      "Поиск станка отменён, связь не восстановлена.\r"
      "Гравировка прервана. Подключите станок, выберите его и нажмите \"Продолжить\".";
  static constexpr char kCancelled[] = "Поиск станка отменён, связь не восстановлена.";

 private:
  using BusSeen = NumberlessReturn::BusSeen;
  enum class Pass { NotThere, Found, BackWithoutNumber };

  // One pass over the device indices: Found when the machine answered with its number and is
  // online again.
  Pass SearchPass();
  // The machine came back without its number: its carriage count is lost. Nothing is sent to it;
  // the search ends, and the operator is told to select the machine and align the carriage.
  void EndForALostPosition();
  // The running operation was cancelled: the search ends as "Отключить" ends it, and says why.
  void GiveUpForTheCancel();
  // The found machine, opened at `index`, gets that index as its number and its link back.
  void TakeBack(int32_t index);

  Parts p_;
  bool panelWasVisible_ = false;
  bool gaveUpForACancel_ = false;
  bool foundReset_ = false;
  // Whether the lost machine came back switched off and on (which numberless machine it is cannot
  // be known).
  NumberlessReturn numberless_;
};

}  // namespace lumark
