#pragma once

#include <cstdint>
#include <string>

namespace lumark {

class Autosave;
class Carriage;
class CommandSet;
class DotStrike;
class MainTick;
class MessageDecoder;
class MessageWindow;
class OutputBuffer;
class Platform;
class RunningOperation;
class Settings;
class SetupExchange;
struct State;
class UsbDriver;
class WindowModel;

// Whether a scan connects to the machine it finds when it is the only one.
enum class Connect : uint8_t { No, TheOnlyOne };

// Discovery, listing, selection, opening and closing of the attached machines.
class MachineList {
 public:
  // What the machines are found, opened and closed with.
  struct Parts {
    Platform& platform;
    UsbDriver& usb;
    State& state;
    WindowModel& window;
    MainTick& tick;
    MessageWindow& message;
    DotStrike& strike;
    MessageDecoder& decoder;
    OutputBuffer& out;
    SetupExchange& setup;
    CommandSet& commands;
    Carriage& carriage;
    Autosave& autosave;
    Settings& settings;
    RunningOperation& operation;
  };
  explicit MachineList(const Parts& parts) : p_(parts) {}

  // Scans device indices 0..15 into the machine list; connects, when asked, to the machine when it
  // is the only one listed.
  void RefDev(Connect connect);
  void RefList_Click();
  // Select the chosen row, disconnect the online machine, or cancel a link recovery: which of them,
  // or none, is the operator actions' table's to say.
  void SellB_Click();
  void StanList_DblClick();
  // Opens, identifies and sets up the machine at device index deviceIndex: online when it identified
  // itself.
  void USB_Open(int32_t deviceIndex);
  // Ends a running job's use of the machine, switches its drives off and closes the device.
  void USB_Close();
  // Whether the machine is being let go: a link that fails meanwhile is not searched for.
  bool Releasing() const { return releasing_; }

  // The seven bytes that wake a machine's interface before it is asked who it is, each queued with
  // TimeWait 5; without a write-out.
  void QueueIdentification();

 private:
  // "Выбрать": opens the machine of the selected row when it is a ready one.
  void OpenSelected();
  // Asks the open device at `index`, listed as `row`, who it is; the row's state text.
  std::string Identify(int row, int32_t index);
  // After a scan with AutoConnect 1; false when the list is to stay as the scan left it.
  bool ConnectAutomatically(int rows);
  // A device that failed with an input/output error before it identified itself is closed (`opened`:
  // it gave a handle) and the machines listed again.
  void LetGoOfUnidentified(bool opened);
  // The driver cannot be called at all: the operator is told how to install it, and the program ends.
  void DriverMissing();

  Parts p_;
  bool releasing_ = false;
};

}  // namespace lumark
