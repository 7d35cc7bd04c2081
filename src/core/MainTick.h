#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/LinkEvents.h"

namespace lumark {

class Carriage;
class CommandSet;
class DotStrike;
class LinkRecovery;
class MachineList;
class MessageDecoder;
class MessageWindow;
class OutputBuffer;
class PictureLoader;
class Platform;
struct State;
class UsbDriver;
class WindowModel;

// The heartbeat: the 100 ms timer runs Main, and long operations call it to keep the window current.
class MainTick : public LinkEvents {
 public:
  // What a tick reads the link, reports its failures and brings the window up to date with.
  struct Parts {
    Platform& platform;
    UsbDriver& usb;
    State& state;
    WindowModel& window;
    MessageWindow& message;
    DotStrike& strike;
    OutputBuffer& out;
    MessageDecoder& decoder;
    MachineList& machines;
    LinkRecovery& recovery;
    CommandSet& commands;
    Carriage& carriage;
    PictureLoader& loader;
  };
  explicit MainTick(const Parts& parts) : p_(parts) {}

  void Timer_Timer();
  void Main();

  // A write-out emptied the output buffer: the window is brought up to date.
  void WrittenOut() override { Main(); }
  // The machine gets its reference data again, and during a job the move to the job's target.
  void Resynchronised(bool jobsMachine) override;

  // The status label's text as Main builds it.
  std::string StatusText() const;
  // The link counters of the test panel.
  std::string LinkCountersText() const;

  uint8_t TickGuard() const { return tickGuard_; }

  // While one is held, an online machine gets no keep-alive traffic: an operation is waiting for its
  // answer, so it is not idle, and what would be queued behind the request could fill its buffer.
  class IdleTrafficHold {
   public:
    explicit IdleTrafficHold(MainTick& tick) : tick_(tick) { ++tick_.idleTrafficHolds_; }
    ~IdleTrafficHold() { --tick_.idleTrafficHolds_; }
    IdleTrafficHold(const IdleTrafficHold&) = delete;
    IdleTrafficHold& operator=(const IdleTrafficHold&) = delete;

   private:
    MainTick& tick_;
  };

 private:
  void BuildStatusText(std::string& text) const;
  // The counters' text, made again only when a counter has changed.
  const std::string& CurrentLinkCountersText();
  void ReportFailure();
  void ApplyControlStates();
  void KeepIdleMachineBusy();
  // A link search given up for a cancel leaves the machine list as it was before the link went: it
  // is listed afresh once no job uses the link any more.
  void SearchFor();
  void RefreshListAfterSearchGivenUp();

  Parts p_;
  bool listOutdated_ = false;
  // 255 while the polling section runs, lowered by 1 by each nested call.
  uint8_t tickGuard_ = 0;
  int idleTrafficHolds_ = 0;
  // Kept between runs so that building the labels' texts allocates nothing.
  std::string statusText_;
  std::string countersText_;
  std::array<int32_t, 3> countersFor_{};
};

}  // namespace lumark
