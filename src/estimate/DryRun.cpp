#include "estimate/DryRun.h"

#include <algorithm>
#include <memory>

#include "estimate/DryRunPlatform.h"
#include "program/Program.h"
#include "settings/OrderChoice.h"
#include "sim/VirtualBus.h"
#include "sim/VirtualBusDriver.h"

namespace lumark {

namespace {

using N = ControlName;

// The settings boxes in the order of JobCopy::times.
struct TimeBox {
  ControlName name;
  int index;
};
constexpr std::array<TimeBox, 8> kTimeBoxes{
    {{N::WYZ, 0}, {N::WWZ, 0}, {N::WWD, 0}, {N::WWD, 1}, {N::WWD, 2}, {N::WWD, 3}, {N::WWD, 4}, {N::WWD, 5}}};

// The text of settings box `i` in the order of JobCopy::times.
template <class Window>
auto& TimeText(Window& w, std::size_t i) {
  return w(kTimeBoxes[i].name, kTimeBoxes[i].index).text;
}

// The job's part of the program state, which JobCopy and State hold under the same names.
template <class From, class To>
void CopyDotMap(const From& from, To& to) {
  to.W = from.W;
  to.H = from.H;
  to.Qualy = from.Qualy;
  to.Tones = from.Tones;
  to.Pending = from.Pending;
  to.Xcur = from.Xcur;
  to.Ycur = from.Ycur;
  to.Offsets = from.Offsets;
}

// The identity a machine gives for the resolution item: 54 ready at 120 dpi, 55 at 125 dpi. The
// program takes the resolution of the machine it opens, so the virtual one has the operator's.
constexpr uint8_t kReady120 = 54;
constexpr uint8_t kReady125 = 55;

bool AnyPending(const std::vector<uint8_t>& tones, const std::vector<uint8_t>& pending, std::size_t dots) {
  const std::size_t n = std::min({dots, tones.size(), pending.size()});
  for (std::size_t i = 0; i < n; ++i)
    if (tones[i] != 0 && (pending[i] & 1) != 0) return true;
  return false;
}

std::size_t DotsOf(int32_t W, int32_t H) {
  return static_cast<std::size_t>(std::max<int64_t>(static_cast<int64_t>(W) * H, 0));
}

// Lets the machine work off what it still holds.
void LetTheMachineFinish(sim::VirtualBus& bus, sim::Machine& machine) {
  for (;;) {
    bus.Sync();
    if (!machine.Executing() && machine.BufferedIn() == 0) return;
    const int64_t next = machine.NextEventUs();
    if (next == sim::Machine::kNever) return;
    bus.clock().AdvanceToUs(std::max(next, bus.clock().NowUs() + 1));
  }
}

}  // namespace

JobCopy JobCopy::Of(const Program& program, bool continued) {
  const State& s = program.state;
  const WindowModel& w = program.window;
  JobCopy job;
  CopyDotMap(s, job);
  for (std::size_t i = 0; i < kTimeBoxes.size(); ++i)
    job.times[i] = TimeText(w, i);
  job.resolutionItem = w(N::DP).listIndex;
  job.restorePanelShown = continued || w(N::Sovmest).visible;
  job.continued = continued;
  job.scratchParent = program.platform.ProgramFolder();
  job.mapRevision = s.MapRevision;
  return job;
}

bool JobCopy::Matches(const Program& program, bool continuedJob) const {
  const State& s = program.state;
  const WindowModel& w = program.window;
  if (continued != continuedJob || W != s.W || H != s.H || Qualy != s.Qualy || Xcur != s.Xcur ||
      Ycur != s.Ycur || Offsets != s.Offsets || resolutionItem != w(N::DP).listIndex ||
      restorePanelShown != (continuedJob || w(N::Sovmest).visible))
    return false;
  for (std::size_t i = 0; i < kTimeBoxes.size(); ++i)
    if (times[i] != TimeText(w, i)) return false;
  return mapRevision == s.MapRevision;
}

bool PartlyDone(const Program& program) {
  // Without a job in memory "Продолжить" strikes nothing, whatever the marks say.
  if (!program.run.JobInMemory()) return false;
  const State& s = program.state;
  const std::size_t n = std::min({DotsOf(s.W, s.H), s.Tones.size(), s.Pending.size()});
  // Without branches: the window's timer asks this of maps of millions of dots.
  uint8_t struck = 0;
  uint8_t pending = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t toStrike = s.Tones[i] != 0 ? 1 : 0;
    const uint8_t mark = s.Pending[i] & 1;
    struck |= toStrike & (mark ^ 1);
    pending |= toStrike & mark;
  }
  return struck != 0 && pending != 0;
}

DryRunResult DryRun(const JobCopy& job, JobOrder order, const std::atomic<bool>* stop, DryRunWindow window) {
  DryRunPlatform platform(job.scratchParent, stop);
  sim::VirtualBus bus{platform.clock()};
  sim::Machine& machine =
      bus.Add(0, {.firmware = job.resolutionItem == 0 ? kReady120 : kReady125, .keepWorkpiece = false});
  sim::VirtualBusDriver driver{bus};
  const auto program = std::make_unique<Program>(platform, driver);
  Program& p = *program;
  platform.SetTimer([&p] { p.tick.Timer_Timer(); });
  p.lifecycle.Form_Load();
  p.message.Hide();

  WindowModel& w = p.window;
  for (std::size_t i = 0; i < kTimeBoxes.size(); ++i)
    TimeText(w, i) = job.times[i];
  w(N::DP).listIndex = job.resolutionItem;
  SelectOrder(w, order);

  State& s = p.state;
  CopyDotMap(job, s);
  // No autosave file: a dry run leaves nothing to resume, and the job goes on without a file it
  // cannot open exactly as with one (its writes send nothing to the machine).
  s.MemPath = (platform.ProgramFolder() / "no-folder" / "dry-run.mem").string();

  // The machine is connected before the job, as the operator has it when pressing the button; a
  // continued job finds the carriage declared at the cursor, as loading its file left it.
  p.machines.RefDev(Connect::TheOnlyOne);
  if (job.continued) {
    p.carriage.SetPoint(s.Xcur, s.Ycur);
    p.run.TakeJobFromFile();
  }
  w(N::Sovmest).visible = job.restorePanelShown;

  bus.Sync();
  const sim::MachineCounters before = machine.Counters();
  platform.ShowWindow(window == DryRunWindow::Shown);
  p.run.Engrave_Click(job.continued ? 1 : 0);
  LetTheMachineFinish(bus, machine);
  const sim::MachineCounters& after = machine.Counters();

  DryRunResult result;
  result.machineUs = after.busyUs - before.busyUs;
  result.strikes = after.strikes - before.strikes;
  result.complete = s.JobState == 0 && s.LinkCode == link_code::kOnline &&
                    !AnyPending(s.Tones, s.Pending, DotsOf(s.W, s.H));
  platform.SetTimer(nullptr);
  return result;
}

}  // namespace lumark
