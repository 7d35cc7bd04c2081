#include "psoak/ProcessSoakJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <utility>

#include <unistd.h>

#include "psoak/OperatorProcess.h"
#include "psoak/ProcessSoakRun.h"
#include "support/BmpFiles.h"
#include "support/ChildProcess.h"
#include "support/DotMapFiles.h"
#include "support/SimProcess.h"

namespace lumark::psoak {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;

constexpr int kMostSessions = 12;
constexpr int kGiveUpSearchMs = 20000;
constexpr int kPatienceMs = 15000;  // for a process to answer an action
constexpr int kPlaces = 16;
constexpr int kBystanderPlace = 1;  // the other machine's port

}  // namespace

JobReport ProcessSoakJob::Run() {
  const auto start = Clock::now();
  if (Prepare() && (!plan_ || CombinationInTheJob() || RunOperationBeforeTheJob())) RunSessions();
  report_.linksLost = lumark_.LinksLost();
  lumark_.Stop();
  if (resetToTell_) Missed("the program never told the operator the position was lost");
  FinishMachine();
  report_.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return report_;
}

void ProcessSoakJob::Broken(std::string what) {
  Note("BROKEN: " + what);
  report_.broken.push_back(std::move(what));
}

void ProcessSoakJob::Note(const std::string& what) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%7.2f ", MsSince(started_) / 1000.0);
  report_.trace += stamp + what + "\n";
}

double ProcessSoakJob::MsSince(Clock::time_point t) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The picture, its dot map from lumark-tool, the machine, the program; the picture loaded and the
// machine selected.
bool ProcessSoakJob::Prepare() {
  started_ = Clock::now();
  fs::create_directories(work_);
  picture_ = work_ / "picture.bmp";
  const int32_t w = Uniform(28, 44);
  const int32_t h = Uniform(18, 30);
  const int a = Uniform(1, 9);
  const int b = Uniform(1, 9);
  const int grain = Uniform(0, 60);
  std::vector<uint8_t> noise(static_cast<std::size_t>(w * h));
  for (uint8_t& n : noise)
    n = static_cast<uint8_t>(Uniform(0, grain));
  testing::WriteFile(picture_, testing::Bmp24(w, h, [&](int32_t x, int32_t y) {
                       const auto grey = static_cast<uint8_t>(
                           40 + (x * a + y * b + noise[static_cast<std::size_t>(x + y * w)]) % 200);
                       return testing::Bgr{grey, grey, grey};
                     }));
  {
    ChildProcess tool({programs_.tool, "dotmap", picture_.string(), (work_ / "map.pgm").string()});
    if (tool.WaitForExit(kPatienceMs) != 0) {
      Broken("lumark-tool did not write the dot map");
      return false;
    }
  }
  dots_ = testing::DotsOfMapFile(work_ / "map.pgm");
  report_.dots = static_cast<int>(dots_.size());

  // The job's machine is machine 0; machine 1 stands by at device index 1, where a link search
  // looks too.
  sim_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      programs_.sim, "--count", "2", "--dir", (work_ / "machines").string(), "--speed",
      std::to_string(programs_.speed), "--strike-log", (work_ / "strikes.txt").string()});
  bool serving = false;
  while (!serving)
    if (const auto line = sim_->NextErrorLine(kPatienceMs)) {
      serving = testing::SimProcess::IsServingLine(*line);
    } else {
      break;
    }
  if (!serving) {
    Broken("lumark-sim did not start");
    return false;
  }
  if (!StartOperator()) return false;
  Act("ok");  // the first start's note on the default settings
  const bool drawn = Coin();
  plotter_ = plan_ ? plan_->plotter : drawn;
  if (!LoadPictureAndSelect()) return false;
  PlanFaults();
  // A reset in an operation of a panel comes before the job, or after "Отмена" broke it; always
  // after for the restore panel's strike, which is part of aligning a broken job.
  if (plan_ && testing::ResetsInAnOperation(plan_->combination))
    operationAfterCancel_ = plan_->combination == testing::Combination::ResetInPanelStrike || Coin();
  return true;
}

bool ProcessSoakJob::LoadPictureAndSelect() {
  Act("load " + picture_.string());
  const std::optional<std::string> loaded = Expect("loaded ");
  if (!loaded) return false;
  std::istringstream words(loaded->substr(7));
  int mapW = 0, mapH = 0;
  words >> mapW >> mapH >> memFile_;
  Act(plotter_ ? "order plotter" : "order printer");
  if (!Select()) return false;
  Act("pos0");
  return true;
}

bool ProcessSoakJob::StartOperator() {
  if (lumark_.Start()) return true;
  Broken("the program did not start");
  return false;
}

void ProcessSoakJob::Tell(const std::string& command) {
  Note("sim> " + command);
  if (!sim_->Say(command)) Broken("lumark-sim does not take commands");
}

std::optional<std::string> ProcessSoakJob::Expect(const std::string& head) {
  std::optional<std::string> line = lumark_.Expect(head, kPatienceMs);
  if (!line) Broken("the program did not say \"" + head + "\"");
  return line;
}

// Lets the program run for a while, doing what falls due.
void ProcessSoakJob::Watch(int ms) {
  const auto until = In(ms);
  while (Clock::now() < until) {
    if (!ReadLine(20) && lumark_.Ended()) usleep(20000);
    RunDueActions();
  }
}

// "Выбор станка", "Обновить список", "Выбрать", again while the machine does not come online.
bool ProcessSoakJob::Select() {
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (attempt > 0) Watch(1500);
    Act("select " + std::to_string(DeviceIndex()));
    const std::optional<std::string> selected = Expect("selected ");
    if (!selected) return false;
    if (selected->rfind("selected 0", 0) == 0) return true;
  }
  Broken("the machine could not be selected");
  return false;
}

void ProcessSoakJob::PlanFaults() {
  const int count = plan_ ? (plan_->withSingle ? 1 : 0) : (Coin() ? 1 : Uniform(2, 3));
  const int last = std::max(1, report_.dots - report_.dots / 10);
  for (int i = 0; i < count; ++i)
    singles_.push_back({Uniform(report_.dots / 20, last),
                        kFaults[static_cast<std::size_t>(Uniform(0, static_cast<int>(kFaults.size()) - 1))]});
  std::sort(singles_.begin(), singles_.end(),
            [](const Planned& x, const Planned& y) { return x.atDot < y.atDot; });
}

void ProcessSoakJob::RunSessions() {
  // A dot takes some 15 ms at the machine's own pace; a fault and the operator's answer to it take
  // up to half a minute.
  deadline_ = In(20000 + static_cast<int>(report_.dots * 15 / programs_.speed) +
                 40000 * static_cast<int>(singles_.size()) + (plan_ ? 80000 : 0));
  for (int session = 0; session < kMostSessions; ++session) {
    Act("ok");
    const std::string press = session == 0 ? "start" : nextPress_;
    // The controls follow the end of the last job at the next tick.
    if (press == "start" && session > 0) Watch(300);
    nextPress_ = "continue";
    Act(press);
    if (atNextSession_) std::exchange(atNextSession_, nullptr)();
    ++report_.sessions;
    const Ended ended = RunSession();
    if (ended == Ended::Hung || ended == Ended::Gone) {
      Broken(ended == Ended::Hung ? "no end within the job's time" : "the program ended by itself");
      return;
    }
    if (ended == Ended::Returned && Completed()) {
      report_.calledDone = true;
      return;
    }
    if (ended == Ended::Returned) JudgeAnEarlyEnd();
    if (ended == Ended::Returned && !seen().file) {
      Broken("ended without completing, and its autosave file is gone");
      return;
    }
    // "Старт" at once after a cancel needs nothing prepared.
    if (nextPress_ != "start" && !PrepareResume(ended)) return;
  }
  Broken("not completed after every resume");
}

ProcessSoakJob::Ended ProcessSoakJob::RunSession() {
  while (Clock::now() < deadline_) {
    const std::optional<std::string> line = ReadLine(20);
    if (line && line->rfind("missed ", 0) == 0) armed_.clear();
    if (line && *line == "returned") {
      // A moment the program was armed for may come as the job returns: it says "missed" or ends.
      while (!armed_.empty() && !lumark_.Ended() && Clock::now() < deadline_)
        if (const std::optional<std::string> next = ReadLine(20); next && next->rfind("missed ", 0) == 0)
          armed_.clear();
      if (lumark_.Ended()) return HowItEnded();
      lumark_.ReadState();  // the window as it stands after the job button's click came back
      return Ended::Returned;
    }
    if (lumark_.Ended()) return HowItEnded();
    RunDueActions();
    GiveUpAnEndlessSearch();
    BeginCombinationWhenDue();
    InjectDueFault();
  }
  return Ended::Hung;
}

ProcessSoakJob::Ended ProcessSoakJob::HowItEnded() {
  const bool closed = closing_ || armed_ == "close" || armed_ == "term";
  const bool killed = killing_ || armed_ == "kill";
  const Ended ended = closed ? Ended::WindowClosed : killed ? Ended::Killed : Ended::Gone;
  if (ended == Ended::Killed) ++report_.kills;
  if (ended == Ended::WindowClosed) ++report_.closes;
  closing_ = false;
  killing_ = false;
  armed_.clear();
  return ended;
}

bool ProcessSoakJob::Completed() const {
  return seen().message.find("Гравировка выполнена") != std::string::npos && !seen().file && seen().job == 0;
}

// A search that cannot find the machine (its processor failed) goes on for ever: the operator gives
// it up with "Выбрать".
void ProcessSoakJob::GiveUpAnEndlessSearch() {
  if (!seen().recovering) {
    searchingSince_.reset();
    return;
  }
  if (!searchingSince_) searchingSince_ = Clock::now();
  if (MsSince(*searchingSince_) < kGiveUpSearchMs) return;
  searchingSince_.reset();
  // The operator ended the job himself: it need not say why.
  appliedInSession_ = -1;
  Act("giveup");
}

void ProcessSoakJob::InjectDueFault() {
  if (next_ >= singles_.size() || seen().done < singles_[next_].atDot || inCombination_) return;
  // A single fault of a combined job comes after its combination has begun, and not while the
  // program is armed for its moment; none to a program that has just been killed or closed.
  if ((plan_ && CombinationInTheJob() && !combinationBegun_) || !armed_.empty() || lumark_.Ended() ||
      closing_)
    return;
  if (seen().job != 1 || seen().link != 0 || !plugged_ || failed_ || Clock::now() < quietUntil_) return;
  const Fault fault = singles_[next_++].fault;
  report_.injected.push_back(fault);
  Note("fault: " + std::string(NameOf(fault)) + " at dot " + std::to_string(seen().done));
  Inject(fault);
}

void ProcessSoakJob::Inject(Fault fault) {
  switch (fault) {
    case Fault::ReplugSame:
    case Fault::ReplugElsewhere: {
      Unplug();
      const int away = Uniform(300, 4000);
      const int to = fault == Fault::ReplugSame ? place_ : OtherPlace();
      quietUntil_ = In(away + 2000);
      After(away, [this, to] { Plug(to); });
      break;
    }
    case Fault::PowerCycle: {
      PowerCycleMachine(true);
      reselect_ = true;
      const int notice = Uniform(300, 3000);
      quietUntil_ = In(notice + 1000);
      After(notice, [this] {
        if (seen().job == 1) Act("cancel");
      });
      break;
    }
    case Fault::Stall: {
      const int ms = Uniform(1000, 8000);
      quietUntil_ = In(ms + 1000);
      Tell("stall 0 " + std::to_string(static_cast<int64_t>(ms * programs_.speed)));
      break;
    }
    case Fault::Noise: {
      const int bursts = Uniform(1, 20);
      quietUntil_ = In(150 * bursts + 500);
      NoiseBurst(bursts);
      break;
    }
    case Fault::ProcessorFailure:
      Tell("cpufail 0");
      failed_ = true;
      reselect_ = true;
      break;
    case Fault::Cancel:
      Act("cancel");
      break;
    case Fault::CancelInSearch: {
      Unplug();
      reselect_ = true;
      quietUntil_ = In(600000);  // until the search has been given up and the cable is back
      const auto unplugged = Clock::now();
      const int wait = Uniform(300, 2000);
      const bool cancelFirst = Coin();
      Every(50, [this, unplugged, wait, cancelFirst] {
        const bool searching = seen().recovering && MsSince(unplugged) >= wait;
        // A job that was not searching (it ended meanwhile) gets its cable back all the same.
        if (!searching && MsSince(unplugged) < 8000) return false;
        if (searching && cancelFirst) Act("cancel");
        if (searching) Act("giveup");
        const int to = PlugPlace();
        After(Uniform(300, 1500), [this, to] {
          Plug(to);
          quietUntil_ = In(1000);
        });
        return true;
      });
      break;
    }
    case Fault::Pause: {
      Act("pause 1");
      const int ms = Uniform(500, 4000);
      quietUntil_ = In(ms + 500);
      After(ms, [this] { Act("pause 0"); });
      break;
    }
    case Fault::CloseAndRestart:
      CloseTheWindow();
      break;
  }
}

// The driver numbers the attached devices in the order of their ports.
int ProcessSoakJob::DeviceIndex() const {
  return place_ > kBystanderPlace ? 1 : 0;
}

// A free port: neither the machine's own nor the one the other machine is plugged into.
int ProcessSoakJob::OtherPlace() {
  int to = Uniform(0, kPlaces - 3);
  for (const int taken : {std::min(place_, kBystanderPlace), std::max(place_, kBystanderPlace)})
    if (to >= taken) ++to;
  return to;
}

void ProcessSoakJob::Unplug() {
  Tell("unplug 0");
  plugged_ = false;
}

void ProcessSoakJob::Plug(int place) {
  Tell("plug 0 " + std::to_string(place));
  place_ = place;
  plugged_ = true;
}

void ProcessSoakJob::NoiseBurst(int left) {
  if (left == 0) return;
  if (plugged_ && seen().job == 1) Tell("noise 0 " + std::to_string(Uniform(10, 60)));
  After(150, [this, left] { NoiseBurst(left - 1); });
}

std::optional<ProcessSoakJob::MachineStatus> ProcessSoakJob::StatusOf() {
  for (int i = 0; i < 4; ++i) {
    const std::optional<std::string> line = sim_->NextLine(kPatienceMs);
    if (!line) break;
    MachineStatus status;
    const std::size_t x = line->find(", x "), y = line->find(", y "), strikes = line->find(", strikes ");
    if (line->rfind("machine 0:", 0) != 0 || x == std::string::npos || y == std::string::npos ||
        strikes == std::string::npos)
      continue;
    status.x = std::stoi(line->substr(x + 4));
    status.y = std::stoi(line->substr(y + 4));
    status.strikes = std::stoll(line->substr(strikes + 10));
    status.drivesOn = line->find(", drives on") != std::string::npos;
    return status;
  }
  Broken("lumark-sim gave no status");
  return std::nullopt;
}

// Switched off and on: its count of the carriage starts again at 0 where the carriage stands. The
// machine is frozen first, so that the position read is the one it is switched off at.
void ProcessSoakJob::PowerCycleMachine(bool underJob) {
  Note("sim> stall, status, power");
  if (!sim_->Say("stall 0 600000\nstatus\npower 0")) Broken("lumark-sim does not take commands");
  const std::optional<MachineStatus> status = StatusOf();
  if (!status) return;
  CloseResetCount(status->strikes);
  frames_.push_back({status->strikes, frames_.back().dx + status->x, frames_.back().dy + status->y});
  if (underJob) resetCountFrom_ = status->strikes;
}

// The operator puts the carriage by hand where the program will declare it to be. A machine reset
// where its old count had 0 needs no moving, but its strikes in the new count end here all the same.
void ProcessSoakJob::AlignCarriage() {
  if (frames_.back().dx == 0 && frames_.back().dy == 0 && resetCountFrom_ < 0 && unalignedFrom_ < 0) return;
  Tell("status");
  const std::optional<MachineStatus> status = StatusOf();
  if (!status) return;
  CountStrikesBeforeTheAlignment(status->strikes);
  CloseResetCount(status->strikes);
  frames_.push_back({status->strikes, 0, 0});
}

// A machine reset in an operation strikes nothing of the job until the carriage is aligned again.
void ProcessSoakJob::CountStrikesBeforeTheAlignment(int64_t strikes) {
  if (unalignedFrom_ < 0) return;
  const int64_t made = strikes - unalignedFrom_;
  unalignedFrom_ = -1;
  if (made > 0)
    Missed(std::to_string(made) +
           " strikes of the job in the reset machine's new count, before the carriage was aligned");
}

void ProcessSoakJob::CloseResetCount(int64_t strikes) {
  if (resetCountFrom_ < 0) return;
  report_.strikesAfterReset.push_back(static_cast<int>(strikes - resetCountFrom_));
  resetCountFrom_ = -1;
}

// What the operator does before pressing "Продолжить".
bool ProcessSoakJob::PrepareResume(Ended ended) {
  ReadTheNoticeOfTheReset();
  bool connect = seen().link != 0;
  bool fromFile = Coin();
  if (plan_ && testing::ResetsInAnOperation(plan_->combination)) {
    // The operator does what the program tells: told the position is lost, he selects the machine
    // and aligns the carriage for a resume from the file.
    if (ToldThePositionLost()) reselect_ = true;
    if (operationDue_) {
      operationDue_ = false;
      if (RunOperationWithAReset()) {
        reselect_ = true;
      } else {
        // Told nothing, he lets the job go on from memory; but a stage step has moved the
        // machine's origin, so after one he aligns the carriage all the same.
        fromFile = plan_->combination == testing::Combination::ResetInStageStep;
        connect = seen().link != 0;
      }
    }
  }
  Note("resume after " + std::string(ended == Ended::WindowClosed ? "the window closed"
                                     : ended == Ended::Killed     ? "the program was killed"
                                                                  : "the job returned"));
  if (ended == Ended::WindowClosed || ended == Ended::Killed) {
    if (!StartOperator()) return false;
    connect = true;
    fromFile = true;
  }
  // The cable is plugged back when its time comes.
  const auto until = In(20000);
  while (!plugged_ && Clock::now() < until)
    Watch(50);
  if (!plugged_) {
    Broken("the machine was never plugged back");
    return false;
  }
  if (failed_) {
    Watch(2000);  // the operator reads "Сбой процессора"
    PowerCycleMachine(false);
    failed_ = false;
  }
  if (reselect_) {
    reselect_ = false;
    connect = true;
    fromFile = true;
  }
  Act("ok");
  if (connect) {
    if (seen().link == 0) {
      Act("unselect");
      if (!Expect("unselected ")) return false;
    }
    if (!Select()) return false;
  }
  if (fromFile) {
    Act("restore " + memFile_);
    const std::optional<std::string> restored = Expect("restored ");
    if (!restored) return false;
    // A start-point move saves the cursor of the picture then loaded: a program killed before its
    // job leaves that file beside the job's own.
    const bool offered = otherFilesAllowed_
                             ? (" " + *restored + " ").find(" " + memFile_ + " ") != std::string::npos
                             : *restored == "restored " + memFile_;
    if (!offered) {
      Broken("the restore list offers \"" + restored->substr(9) + "\" for \"" + memFile_ + "\"");
      return false;
    }
    Watch(300);
    AlignCarriage();
  }
  Watch(200);
  return true;
}

// The timed parts of the operator's reactions.
void ProcessSoakJob::After(int ms, std::function<void()> then) {
  actions_.push_back({In(ms), 0, [then = std::move(then)] {
                        then();
                        return true;
                      }});
}

// Runs `check` every `ms` until it returns true.
void ProcessSoakJob::Every(int ms, std::function<bool()> check) {
  actions_.push_back({In(ms), ms, std::move(check)});
}

void ProcessSoakJob::RunDueActions() {
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (Clock::now() < actions_[i].at) continue;
    // The action may add others, which moves the list.
    std::function<bool()> action = actions_[i].action;
    const int every = actions_[i].every;
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(i));
    --i;
    if (!action() && every > 0) actions_.push_back({In(every), every, std::move(action)});
  }
}

// The machine works off what it still holds, then reports and writes its strike log.
void ProcessSoakJob::FinishMachine() {
  if (!sim_) return;
  // A plug still due belongs to the machine's history.
  for (const auto until = In(10000); !plugged_ && !actions_.empty() && Clock::now() < until;)
    Watch(50);
  if (resetCountFrom_ >= 0 || unalignedFrom_ >= 0) {
    sim_->Say("status");
    if (const auto status = StatusOf()) {
      CountStrikesBeforeTheAlignment(status->strikes);
      CloseResetCount(status->strikes);
    }
  }
  sim_->Say("quit");
  // The machine that stood by has seen the link searches ask who it is, and nothing else.
  const std::string report = sim_->RestOfOutput(kPatienceMs);
  const std::size_t other = report.find("{\"index\":1,");
  if (other != std::string::npos) {
    const std::string line = report.substr(other, report.find('\n', other) - other);
    const auto field = [&](const std::string& name) {
      const std::size_t at = line.find("\"" + name + "\":");
      return at == std::string::npos ? -1 : std::stoll(line.substr(at + name.size() + 3));
    };
    report_.bystanderMoves = static_cast<int>(field("moves") + field("strikes"));
  }
  if (sim_->WaitForExit(kPatienceMs) != 0) Broken("lumark-sim did not end in order");
  sim_.reset();
  const std::vector<testing::NeedlePoint> logged = testing::StrikesOfLog(work_ / "strikes-00.txt");
  // The job's strikes where the needle came down; the strikes of the panels' operations are left out.
  std::vector<testing::NeedlePoint> strikes;
  std::size_t frame = 0;
  for (std::size_t i = 0; i < logged.size(); ++i) {
    const auto at = static_cast<int64_t>(i);
    while (frame + 1 < frames_.size() && frames_[frame + 1].fromStrike <= at)
      ++frame;
    if (std::any_of(operationStrikes_.begin(), operationStrikes_.end(),
                    [at](const auto& range) { return at >= range.first && at < range.second; }))
      continue;
    strikes.push_back({logged[i].x + frames_[frame].dx, logged[i].y + frames_[frame].dy});
  }
  report_.tally = testing::TallyStrikes(strikes, dots_);
}

std::string_view NameOf(Fault fault) {
  switch (fault) {
    case Fault::ReplugSame:
      return "unplug, plug into the same port";
    case Fault::ReplugElsewhere:
      return "unplug, plug into another port";
    case Fault::PowerCycle:
      return "power cycle";
    case Fault::Stall:
      return "stall of 1 to 8 s";
    case Fault::Noise:
      return "line noise";
    case Fault::ProcessorFailure:
      return "processor failure (message 4)";
    case Fault::Cancel:
      return "cancel";
    case Fault::CancelInSearch:
      return "search given up, plug, select again";
    case Fault::Pause:
      return "pause";
    case Fault::CloseAndRestart:
      return "window closed, restart, resume from the list";
  }
  return "?";
}

JobReport RunProcessSoakJob(uint32_t seed, const Programs& programs, const fs::path& work) {
  const std::optional<testing::Combination> combination = testing::CombinationOf(seed);
  if (!combination) return ProcessSoakJob(seed, std::nullopt, programs, work).Run();
  return RunCombinedProcessJob(seed, testing::DrawCombinedPlan(seed, *combination), programs, work);
}

JobReport RunCombinedProcessJob(uint32_t seed, const CombinedPlan& plan, const Programs& programs,
                                const fs::path& work) {
  return ProcessSoakJob(seed, plan, programs, work).Run();
}

}  // namespace lumark::psoak
