/*
 * Joins all parts of the program in one object and takes in the window's events. Each event method
 * passes its event to the part that handles it, and the parts reach each other through references
 * given to them here, sharing one state and one window model. Members are constructed in the order
 * they are declared and destroyed in reverse. Many parts refer to others declared further down, so
 * a part's constructor may keep such a reference but must not use the object behind it.
 */
#pragma once

#include <string>
#include <vector>

#include "core/Controls.h"
#include "core/Lifecycle.h"
#include "core/MainTick.h"
#include "core/MessageWindow.h"
#include "core/Panels.h"
#include "core/Platform.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/WindowModel.h"
#include "core/WindowPlacing.h"
#include "diagnostics/LinkSpeedCheck.h"
#include "diagnostics/MachineChecks.h"
#include "job/Autosave.h"
#include "job/DotStrike.h"
#include "job/EngravingRun.h"
#include "job/Progress.h"
#include "job/RestorePanel.h"
#include "link/MessageDecoder.h"
#include "link/OutputBuffer.h"
#include "link/SetupExchange.h"
#include "link/UsbDriver.h"
#include "machine/Carriage.h"
#include "machine/CommandSet.h"
#include "machine/MachineWait.h"
#include "machine/OperationBracket.h"
#include "machine/ResponseTest.h"
#include "machine/StartPoint.h"
#include "machine/Walks.h"
#include "picture/PictureEdits.h"
#include "picture/PictureLoader.h"
#include "picture/PictureSources.h"
#include "picture/Sketch.h"
#include "selection/LinkRecovery.h"
#include "selection/MachineList.h"
#include "settings/Settings.h"

namespace lumark {

// Keys the window takes whichever of its controls has the focus.
enum class WindowKey : uint8_t {
  Escape,  // closes the message window, else the panel on top
  Open,    // Ctrl+O: "Открыть"
  Paste,   // Ctrl+V: "Вставить"
};

// The one program object: the program state, the window model, the outside world (platform and chip
// driver) and one object per family of procedures, each given the parts it uses. Only the window's
// events come in through it.
class Program {
 public:
  // The parts below carry their own initialisers, but platform and usb are references without one,
  // so the constructor has to bind them. The caller keeps ownership, and both objects must outlive
  // the program.
  Program(Platform& platform, UsbDriver& usb);
  // The parts refer to members of this very object. In a copy, a Sketch would still draw from the
  // state and into the window of the first program.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Window events, as the view reports them; each becomes the call of its handler.
  void Click(ControlName name, int index = 0);
  // Ignored, like a click, while the control is out of reach. StanList is the only control with a
  // handler for it.
  void DblClick(ControlName name, int index = 0);
  // For the bars VS and HS this also marks the view as scrolled by the operator. Code that moves a
  // bar by itself should call the sketch's handler instead, or the view stops following the
  // carriage for a while.
  void Change(ControlName name, int index = 0);  // a text typed, a scroll bar moved to a value
  // Counts as a scroll by the operator in the same way; controls other than the two bars are
  // ignored.
  void Scroll(ControlName name, int index = 0);  // a scroll bar's thumb being dragged
  // Heeded for the fields WYZ, WWZ and WWD; the index matters for WWD alone.
  void KeyDown(ControlName name, int index, int16_t keyCode, int16_t shift);
  // Heeded on the sketch Lp alone; the position is handed on unchanged.
  void MouseDown(ControlName name, int16_t button, int16_t shift, float x, float y);
  // Heeded on the sketch and on its frame, each with its own handler.
  void Drop(ControlName name, const std::vector<std::string>& files);
  // The window's inner size changed.
  void Resized(int innerWidth, int innerHeight);
  // The window was moved: the top left corner of its frame.
  void Moved(int left, int top);
  // The window manager's frame around the window is known or has changed.
  void FrameMeasured(const FrameMargins& frame);
  // Works through Click where a button stands for the key, so a key can do no more than its button
  // could at that moment.
  void Key(WindowKey key);
  // The window's 100 ms timer: the main tick, and during a job the sketch follows the carriage.
  void TimerTick();

  // These two and the state and window after them come before every part, so they are ready when
  // the first part is constructed and still there when the last one is destroyed.
  Platform& platform;
  UsbDriver& usb;
  State state;
  // The parts write what is to be seen into this model, for example the sketch's pixels and the
  // form's inner size.
  WindowModel window;

  // Application core.
  MainTick tick{{.platform = platform,
                 .usb = usb,
                 .state = state,
                 .window = window,
                 .message = message,
                 .strike = strike,
                 .out = out,
                 .decoder = decoder,
                 .machines = machines,
                 .recovery = recovery,
                 .commands = commands,
                 .carriage = carriage,
                 .loader = loader}};
  // The main tick above already holds a reference to this object, which is constructed only now.
  // Binding it early is allowed, as the member's storage exists; calling it from the tick's
  // constructor would not be.
  MessageWindow message{{.platform = platform, .window = window}};
  // What the operator's actions do during the operation under way.
  RunningOperation operation{{.state = state, .decoder = decoder, .message = message}};
  Lifecycle lifecycle{{.platform = platform,
                       .state = state,
                       .window = window,
                       .message = message,
                       .machines = machines,
                       .sketch = sketch,
                       .settings = settings,
                       .placing = placing}};
  // Takes the window's moves and its frame margins. A change of the inner size goes to the window
  // model and the sketch instead.
  WindowPlacing placing{{.platform = platform, .state = state, .window = window}};
  // Restacked after every click that reaches its control and on every timer tick; also names the
  // button that Escape presses.
  Panels panels{{.window = window, .restore = restore}};
  // The job's strikes come before the link that reports on them: the link holds them as the
  // receiver of its events from its construction on.
  DotStrike strike{{.state = state,
                    .window = window,
                    .platform = platform,
                    .usb = usb,
                    .tick = tick,
                    .message = message,
                    .out = out,
                    .setup = setup,
                    .commands = commands,
                    .carriage = carriage,
                    .progress = progress,
                    .autosave = autosave}};
  // Machine link: the wire layer gets only what it uses.
  OutputBuffer out{state, platform, usb, decoder, tick};
  // This and the output buffer refer to each other, so one of them has to be given the other
  // before it exists. Declared in this order, the decoder gets its buffer, strikes and tick fully
  // constructed.
  MessageDecoder decoder{state, platform, usb, out, strike, tick};
  SetupExchange setup{state, platform, out, decoder};
  MachineList machines{{.platform = platform,
                        .usb = usb,
                        .state = state,
                        .window = window,
                        .tick = tick,
                        .message = message,
                        .strike = strike,
                        .decoder = decoder,
                        .out = out,
                        .setup = setup,
                        .commands = commands,
                        .carriage = carriage,
                        .autosave = autosave,
                        .settings = settings,
                        .operation = operation}};
  // Reached from two sides: the main tick is given it, and a click on rrr goes to it directly.
  LinkRecovery recovery{{.platform = platform,
                         .usb = usb,
                         .state = state,
                         .window = window,
                         .message = message,
                         .strike = strike,
                         .out = out,
                         .setup = setup,
                         .commands = commands,
                         .carriage = carriage}};
  // Machine commands and carriage.
  CommandSet commands{state, window, out};
  // The sketch is given this object as well: See clears the picture and has the cursor drawn again
  // by it.
  Carriage carriage{
      {.state = state, .window = window, .platform = platform, .out = out, .commands = commands}};
  // Handles presses on the sketch besides its own buttons. The bracket and the wait it is given
  // are declared further down, so its constructor can only keep them.
  StartPoint startPoint{{.state = state,
                         .window = window,
                         .machines = machines,
                         .carriage = carriage,
                         .bracket = bracket,
                         .wait = machineWait,
                         .autosave = autosave,
                         .settings = settings,
                         .operation = operation}};
  Walks walks{{.state = state,
               .window = window,
               .machines = machines,
               .carriage = carriage,
               .bracket = bracket,
               .wait = machineWait,
               .operation = operation}};
  ResponseTest response{{.state = state,
                         .window = window,
                         .usb = usb,
                         .out = out,
                         .machines = machines,
                         .operation = operation}};
  // One bracket serves the start point, the walks, the job, the restore panel and both
  // diagnostics, so a change in it touches all of them.
  OperationBracket bracket{{.state = state,
                            .machines = machines,
                            .commands = commands,
                            .setup = setup,
                            .out = out,
                            .wait = machineWait}};
  MachineWait machineWait{{.state = state,
                           .window = window,
                           .platform = platform,
                           .usb = usb,
                           .tick = tick,
                           .message = message,
                           .out = out,
                           .setup = setup,
                           .carriage = carriage}};
  // Picture preparation.
  PictureLoader loader{{.state = state,
                        .window = window,
                        .platform = platform,
                        .tick = tick,
                        .message = message,
                        .machines = machines,
                        .carriage = carriage,
                        .sketch = sketch,
                        .run = run,
                        .progress = progress,
                        .autosave = autosave,
                        .settings = settings,
                        .operation = operation}};
  // Designated initialisers must follow the order in which Sketch::Parts declares its members, and
  // a reference left out does not compile. A new dependency therefore needs a member there and an
  // entry here, in matching places.
  Sketch sketch{{.state = state, .window = window, .tick = tick, .carriage = carriage}};
  PictureEdits edits{{.state = state,
                      .window = window,
                      .platform = platform,
                      .message = message,
                      .sketch = sketch,
                      .run = run,
                      .autosave = autosave}};
  // Is given neither the loader nor the sketch, only the state, the platform and the rules for an
  // operation under way.
  PictureSources sources{{.state = state, .platform = platform, .operation = operation}};
  // Engraving job.
  EngravingRun run{{.state = state,
                    .window = window,
                    .platform = platform,
                    .tick = tick,
                    .message = message,
                    .decoder = decoder,
                    .setup = setup,
                    .commands = commands,
                    .carriage = carriage,
                    .bracket = bracket,
                    .sketch = sketch,
                    .progress = progress,
                    .autosave = autosave,
                    .restore = restore,
                    .settings = settings,
                    .strike = strike,
                    .operation = operation}};
  // Shared by the strikes, the loader, the job and the diagnostics, which therefore all work on
  // the same object.
  Progress progress{{.state = state, .window = window, .platform = platform, .tick = tick}};
  // Shared by the parts that change the job or the picture, among them the strikes, the loader,
  // the edits and the restore panel.
  Autosave autosave{{.state = state, .platform = platform, .message = message}};
  // The job and this panel refer to each other. The job is declared first, so it holds this
  // reference before the panel is constructed.
  RestorePanel restore{{.state = state,
                        .window = window,
                        .platform = platform,
                        .tick = tick,
                        .message = message,
                        .out = out,
                        .machines = machines,
                        .commands = commands,
                        .carriage = carriage,
                        .bracket = bracket,
                        .sketch = sketch,
                        .run = run,
                        .autosave = autosave,
                        .operation = operation}};
  // Settings.
  Settings settings{{.state = state, .window = window, .platform = platform, .message = message}};
  // Diagnostics.
  MachineChecks machineChecks{{.platform = platform,
                               .state = state,
                               .window = window,
                               .out = out,
                               .commands = commands,
                               .carriage = carriage,
                               .bracket = bracket,
                               .progress = progress,
                               .settings = settings,
                               .operation = operation}};
  // Declared last, so everything it is given is already constructed, and it is the first part to
  // be destroyed.
  LinkSpeedCheck linkSpeedCheck{{.platform = platform,
                                 .state = state,
                                 .window = window,
                                 .tick = tick,
                                 .out = out,
                                 .bracket = bracket,
                                 .progress = progress,
                                 .operation = operation}};
};

}  // namespace lumark
