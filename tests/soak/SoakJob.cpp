#include "soak/SoakJob.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "job/AutosaveLayout.h"
#include "soak/SoakJobRun.h"

namespace lumark::soak {

namespace {

namespace fs = std::filesystem;
namespace layout = autosave_layout;
using N = ControlName;

constexpr int kMostSessions = 12;
constexpr int kStallMs = 15000;
constexpr int kGiveUpRecoveryMs = 30000;

// LUMARK_SOAK_TRACE=1 shows how each press of a job button ended.
bool Tracing() {
  static const bool on = std::getenv("LUMARK_SOAK_TRACE") != nullptr;
  return on;
}

}  // namespace

JobReport SoakJob::Run() {
  LoadPictureAndConnect();
  PlanFaults();
  // A reset in an operation of a panel comes before the job, or after "Отмена" broke it; always
  // after for the restore panel's strike, which is part of aligning a broken job.
  if (plan_ && testing::ResetsInAnOperation(plan_->combination))
    operationAfterCancel_ = plan_->combination == testing::Combination::ResetInPanelStrike || Coin();
  const int64_t startMs = NowMs();
  deadlineMs_ = startMs + report_.dots * int64_t{100} +
                300'000 * static_cast<int64_t>(singles_.size() + (plan_ ? 2 : 0)) + 120'000;
  if (plan_ && !CombinationInTheJob()) {
    if (testing::ResetsInAnOperation(plan_->combination)) {
      RunResetBeforeTheJob();
    } else {
      RunOperationBeforeTheJob();
    }
  }
  bool completed = false;
  for (int session = 0; session < kMostSessions && !completed && report_.broken.empty(); ++session) {
    session_ = session;
    const int press = session == 0 ? 0 : nextPress_;
    nextPress_ = 1;
    if (atNextSession_) std::exchange(atNextSession_, nullptr)();
    Ended ended = RunSession(press);
    if (ended == Ended::Normally && nextEvent_) ended = LetThePendingEventCome();
    ++report_.sessions;
    Trace(ended);
    if (ended == Ended::Hung) {
      Broken("no end within the job's virtual time");
      break;
    }
    completed = ended == Ended::Normally && Completed();
    if (!completed) {
      if (ended == Ended::Normally) JudgeAnEarlyEnd();
      CheckFile();
      if (!report_.broken.empty()) break;
      // "Старт" at once after a cancel needs nothing prepared.
      if (nextPress_ != 0) PrepareResume(ended);
    }
  }
  run_.platform.ClearActions();
  report_.calledDone = completed;
  if (!completed && report_.broken.empty()) Broken("not completed after every resume");
  if (completed && fs::exists(memPath_)) Broken("completed but its autosave file is left");
  report_.virtualMs = NowMs() - startMs;
  if (run_.Started()) CountLinksLost();
  if (resetToTell_) Missed("the program never told the operator the position was lost");
  CountStrikesBeforeTheAlignment();
  CloseResetCount();
  report_.tally = PhysicalTally();
  return report_;
}

void SoakJob::Broken(std::string what) {
  Note("BROKEN: " + what);
  report_.broken.push_back(std::move(what));
}

void SoakJob::Note(const std::string& what) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%9.3f s, strike %zu: ", static_cast<double>(NowMs()) / 1000,
                run_.Strikes());
  report_.trace += stamp + what + "\n";
}

// A shaded field of random slope and grain, so that the dot map and its order differ per job.
void SoakJob::LoadPictureAndConnect() {
  const int32_t w = Uniform(64, 96);
  const int32_t h = Uniform(40, 64);
  const int a = Uniform(1, 9);
  const int b = Uniform(1, 9);
  const int grain = Uniform(0, 60);
  std::vector<uint8_t> noise(static_cast<std::size_t>(w * h));
  for (uint8_t& n : noise)
    n = static_cast<uint8_t>(Uniform(0, grain));
  picture_ = testing::Bmp24(w, h, [&](int32_t x, int32_t y) {
    const auto grey =
        static_cast<uint8_t>(40 + (x * a + y * b + noise[static_cast<std::size_t>(x + y * w)]) % 200);
    return testing::Bgr{grey, grey, grey};
  });
  run_.LoadPicture(picture_);
  dots_ = run_.DotsToStrike();
  report_.dots = static_cast<int>(dots_.size());
  run_.Connect();
  if (state().LinkCode != link_code::kOnline) Broken("the machine could not be selected");
  state().Xcur = Uniform(0, 8);
  state().Ycur = Uniform(0, 4);
  const bool drawn = Coin();
  plotter_ = plan_ ? plan_->plotter : drawn;
  run_.ChooseOrder(plotter_);
  memPath_ = state().MemPath;
}

// The same picture again, as the operator opens it in a program started afresh.
void SoakJob::LoadPicture() {
  run_.LoadPicture(picture_);
  if (run_.DotsToStrike() != dots_) Broken("the picture loaded again gives another dot map");
  run_.ChooseOrder(plotter_);
  memPath_ = state().MemPath;
}

void SoakJob::PlanFaults() {
  const int count = plan_ ? (plan_->withSingle ? 1 : 0) : (Coin() ? 1 : Uniform(2, 3));
  const int last = std::max(1, report_.dots - report_.dots / 10);
  for (int i = 0; i < count; ++i) {
    const Fault fault = kFaults[static_cast<std::size_t>(Uniform(0, static_cast<int>(kFaults.size()) - 1))];
    singles_.push_back({static_cast<std::size_t>(Uniform(report_.dots / 20, last)), fault});
  }
  std::sort(singles_.begin(), singles_.end(),
            [](const Planned& x, const Planned& y) { return x.atStrike < y.atStrike; });
}

// One press of "Старт" (0) or "Продолжить" (1), with the faults that fall due while it runs.
SoakJob::Ended SoakJob::RunSession(int index) {
  run_.platform.ClearActions();
  run_.program().message.Hide();
  strikesAtSession_ = run_.Strikes();
  run_.platform.OnYield([this] {
    if (NowMs() > deadlineMs_) throw Hung{};
    CountLinksLost();
    GiveUpAnEndlessRecovery();
    InjectDueFault();
    BeginCombinationWhenDue();
    return false;
  });
  try {
    run_.Engrave(index);
  } catch (const testing::ProgramEnded&) {
    return Ended::WindowClosed;
  } catch (const Killed&) {
    return Ended::Killed;
  } catch (const Hung&) {
    return Ended::Hung;
  }
  // What the operator set going (a plug, the end of a pause) still happens.
  return Ended::Normally;
}

// A machine that cannot answer (its processor failed) is never found again: after half a minute
// of the search the operator presses "Выбрать", which ends it.
void SoakJob::GiveUpAnEndlessRecovery() {
  if (!state().Link.Searching()) {
    recoveringSinceMs_ = -1;
    return;
  }
  if (recoveringSinceMs_ < 0) recoveringSinceMs_ = NowMs();
  if (NowMs() - recoveringSinceMs_ < kGiveUpRecoveryMs) return;
  recoveringSinceMs_ = -1;
  // The operator ended the job himself: it need not say why.
  appliedInSession_ = -1;
  Note("the search given up");
  run_.program().Click(N::SellB);
}

void SoakJob::InjectDueFault() {
  if (next_ >= singles_.size() || run_.Strikes() < singles_[next_].atStrike || inCombination_) return;
  // A single fault of a combined job comes after its combination has begun.
  if (plan_ && CombinationInTheJob() && !combinationBegun_) return;
  if (state().JobState != 1 || state().LinkCode != link_code::kOnline || !plugged_ || failed_ ||
      NowMs() < quietUntilMs_)
    return;
  const Fault fault = singles_[next_++].fault;
  report_.injected.push_back(fault);
  Note(std::string("fault: ") + std::string(NameOf(fault)));
  Inject(fault);
}

void SoakJob::Inject(Fault fault) {
  sim::VirtualBus& bus = run_.bus;
  switch (fault) {
    case Fault::Replug: {
      const int to = PlugIndex();
      PullCable(to, Uniform(300, 6000));
      break;
    }
    case Fault::PowerCycle: {
      PowerCycleMachine();
      resetCountFrom_ = static_cast<int64_t>(run_.Strikes());
      reselect_ = true;
      const int noticeMs = Uniform(300, 3000);
      quietUntilMs_ = NowMs() + noticeMs + 1000;
      run_.platform.After(noticeMs, [this] {
        if (run_.Started() && state().JobState == 1) run_.program().Click(N::Can);
      });
      break;
    }
    case Fault::Stall:
      bus.Stall(index_, kStallMs);
      quietUntilMs_ = NowMs() + kStallMs;
      break;
    case Fault::Noise: {
      const int bursts = Uniform(1, 40);
      quietUntilMs_ = NowMs() + 150 * bursts;
      NoiseBurst(bursts);
      break;
    }
    case Fault::BadData:
      bus.Garble(index_);
      break;
    case Fault::ProcessorFailure:
      bus.FailProcessor(index_);
      failed_ = true;
      reselect_ = true;
      break;
    case Fault::Cancel:
      run_.program().Click(N::Can);
      break;
    case Fault::Pause: {
      SetPause(1);
      const int pauseMs = Uniform(1000, 30000);
      quietUntilMs_ = NowMs() + pauseMs;
      run_.platform.After(pauseMs, [this] { SetPause(0); });
      break;
    }
    case Fault::CloseAndRestart:
      CloseTheWindow();
      break;
  }
}

// The cable out, and back in at device index `to` after `awayMs`.
void SoakJob::PullCable(int to, int awayMs) {
  Note("unplugged for " + std::to_string(awayMs) + " ms, then into index " + std::to_string(to));
  sim::Machine& machine = run_.bus.Unplug(index_);
  plugged_ = false;
  quietUntilMs_ = NowMs() + awayMs;
  run_.platform.After(awayMs, [this, &machine, to] {
    run_.bus.Plug(machine, to);
    index_ = to;
    plugged_ = true;
  });
}

void SoakJob::NoiseBurst(int left) {
  if (left == 0) return;
  if (!run_.Started()) return;
  if (plugged_ && state().JobState == 1) run_.bus.Noise(index_, Uniform(10, 60));
  run_.platform.After(150, [this, left] { NoiseBurst(left - 1); });
}

void SoakJob::SetPause(int32_t value) {
  if (!run_.Started()) return;
  Note(value != 0 ? "\"Пауза\" down" : "\"Пауза\" up");
  run_.window()(N::Pause, 0).value = value;
  run_.program().Click(N::Pause, 0);
}

// The machine's count of its carriage position starts again at 0 where the carriage stands.
void SoakJob::PowerCycleMachine() {
  Note("power cycle");
  CloseResetCount();
  sim::Machine& machine = run_.machine();
  frames_.push_back({run_.Strikes(), frames_.back().dx + machine.X(), frames_.back().dy + machine.Y()});
  run_.bus.PowerCycle(index_);
}

// The operator puts the carriage by hand where the program will declare it to be.
void SoakJob::AlignCarriage() {
  CountStrikesBeforeTheAlignment();
  CloseResetCount();
  if (frames_.back().dx != 0 || frames_.back().dy != 0) frames_.push_back({run_.Strikes(), 0, 0});
}

// A machine reset in an operation strikes nothing of the job until the carriage is aligned again.
void SoakJob::CountStrikesBeforeTheAlignment() {
  if (unalignedFrom_ < 0) return;
  const int64_t made = static_cast<int64_t>(run_.Strikes()) - unalignedFrom_;
  unalignedFrom_ = -1;
  if (made > 0)
    Missed(std::to_string(made) +
           " strikes of the job in the reset machine's new count, before the carriage was aligned");
}

void SoakJob::CloseResetCount() {
  if (resetCountFrom_ < 0) return;
  report_.strikesAfterReset.push_back(
      static_cast<int>(static_cast<int64_t>(run_.Strikes()) - resetCountFrom_));
  resetCountFrom_ = -1;
}

// The program counts the link recoveries it began since it last opened the machine.
void SoakJob::CountLinksLost() {
  const int32_t count = state().LinkStats[0];
  if (count > linkStatSeen_) report_.linksLost += count - linkStatSeen_;
  linkStatSeen_ = count;
}

void SoakJob::Trace(Ended ended) {
  const bool started = run_.Started();
  char line[320];
  std::snprintf(line, sizeof line, "press %d: %s, link %d, job %d, file %d, taken back %d, message \"%s\"",
                report_.sessions,
                ended == Ended::Normally       ? "returned"
                : ended == Ended::Hung         ? "hung"
                : ended == Ended::WindowClosed ? "window closed"
                                               : "killed",
                started ? state().LinkCode : -1, started ? state().JobState : -1, int{fs::exists(memPath_)},
                started ? run_.program().strike.TakenBack() : -1,
                started ? run_.window().message.text.c_str() : "");
  Note(line);
  if (Tracing()) std::fprintf(stderr, "seed %u %s\n", report_.seed, line);
}

bool SoakJob::Completed() {
  const WindowModel& w = run_.window();
  return w.message.visible && w.message.text == "\r\rГравировка выполнена" && !fs::exists(memPath_) &&
         state().JobState == 0;
}

// A job that ended without completing leaves its autosave file, whole: the header of this map,
// and a done list of entries that name dots of the map or are struck out.
void SoakJob::CheckFile() {
  if (!fs::exists(memPath_)) {
    Broken("ended without completing, and its autosave file is gone");
    return;
  }
  const std::vector<uint8_t> file = testing::ReadFile(memPath_);
  const auto int32At = [&](int64_t offset) {
    return layout::Int32Of(std::span<const uint8_t, 4>(&file[static_cast<std::size_t>(offset)], 4));
  };
  if (file.size() < 24) {
    Broken("autosave file shorter than its header");
    return;
  }
  const int32_t w = int32At(layout::kWidthAt);
  const int32_t h = int32At(layout::kHeightAt);
  const int32_t done = int32At(layout::kDoneCountAt);
  if (run_.Started() && (w != state().W || h != state().H)) Broken("autosave header names another map");
  if (done < 0 || static_cast<int64_t>(file.size()) < layout::DoneEntryAt(w, h, done)) {
    Broken("autosave done count beyond its file");
    return;
  }
  for (int32_t k = 0; k < done; ++k) {
    const int32_t entry = int32At(layout::DoneEntryAt(w, h, k));
    if (entry < -1 || entry >= w * h) {
      Broken("autosave entry outside the map");
      return;
    }
  }
}

// What the operator does before pressing "Продолжить".
void SoakJob::PrepareResume(Ended ended) {
  ReadTheNoticeOfTheReset();
  bool connect = state().LinkCode != link_code::kOnline;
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
        connect = state().LinkCode != link_code::kOnline;
      }
    }
  }
  if (ended == Ended::WindowClosed || ended == Ended::Killed) {
    run_.Kill();
    run_.LetTheMachineFinish();
    run_.StartProgram();
    linkStatSeen_ = 0;
    connect = true;
    fromFile = true;
  }
  // The machine stays out of reach until the cable is back in.
  if (!plugged_ && !run_.platform.RunUntil([this] { return plugged_; }, 10000)) {
    Broken("the machine was never plugged back");
    return;
  }
  if (failed_) {
    run_.platform.RunFor(3000);  // the operator reads "Сбой процессора"
    PowerCycleMachine();
    failed_ = false;
  }
  if (reselect_) {
    reselect_ = false;
    connect = true;
    fromFile = true;
  }
  if (connect && !SelectAgain()) return;
  if (!fromFile) {
    // "Продолжить" is on the restore panel.
    run_.program().Click(N::VisSovm, 1);
    run_.platform.RunFor(150);
    return;
  }
  ResumeFromTheFile();
}

void SoakJob::Restart() {
  if (run_.Started()) CountLinksLost();
  run_.Kill();
  run_.LetTheMachineFinish();
  run_.StartProgram();
  linkStatSeen_ = 0;
  if (!plugged_ && !run_.platform.RunUntil([this] { return plugged_; }, 10000)) {
    Broken("the machine was never plugged back");
    return;
  }
  SelectAgain();
}

bool SoakJob::SelectAgain() {
  run_.program().message.Hide();
  // "Отключить" for the machine still open, then "Выбрать" for the row listed afresh.
  if (state().LinkCode == link_code::kOnline) run_.Connect(true);
  // A machine just back on the bus may not be listed yet: the operator lists again.
  // A machine that stalls answers nothing for a while: the operator tries for half a minute.
  for (int attempt = 0; attempt < 8 && state().LinkCode != link_code::kOnline; ++attempt) {
    run_.platform.RunFor(attempt == 0 ? 0 : 4000);
    run_.Connect(true);
  }
  if (state().LinkCode == link_code::kOnline) return true;
  const Control& list = run_.window()(N::StanList);
  Broken("the machine could not be selected again: link " + std::to_string(state().LinkCode) + ", " +
         std::to_string(list.items.size()) + " rows, first \"" + (list.items.empty() ? "" : list.items[0]) +
         "\", message \"" + run_.window().message.text + "\"");
  return false;
}

// The job's file chosen on the restore panel, and the carriage aligned.
void SoakJob::ResumeFromTheFile() {
  const std::string name = fs::path(memPath_).filename().string();
  const std::vector<std::string> offered = run_.LoadFileOfTheRestoreList(name);
  // A start-point move saves the cursor of the picture then loaded: a program killed before its job
  // leaves that file beside the job's own.
  const bool offersItsFile = std::find(offered.begin(), offered.end(), name) != offered.end();
  if (!offersItsFile || (offered.size() != 1 && !(plan_ && !CombinationInTheJob()))) {
    Broken("the restore list does not offer the job's file alone");
    return;
  }
  if (state().MemPath != memPath_) {
    Broken("the job's file was not taken for the resume");
    return;
  }
  AlignCarriage();
}

// The workpiece of the job, the strikes of the panels' operations left out.
testing::Tally SoakJob::PhysicalTally() {
  std::vector<testing::NeedlePoint> strikes;
  const auto& workpiece = run_.machine().Workpiece();
  std::size_t frame = 0;
  for (std::size_t i = 0; i < workpiece.size(); ++i) {
    while (frame + 1 < frames_.size() && frames_[frame + 1].fromStrike <= i)
      ++frame;
    if (std::any_of(operationStrikes_.begin(), operationStrikes_.end(),
                    [i](const auto& range) { return i >= range.first && i < range.second; }))
      continue;
    strikes.push_back({workpiece[i].x + frames_[frame].dx, workpiece[i].y + frames_[frame].dy});
  }
  return testing::TallyStrikes(strikes, dots_);
}

std::string_view NameOf(Fault fault) {
  switch (fault) {
    case Fault::Replug:
      return "unplug and plug back";
    case Fault::PowerCycle:
      return "power cycle";
    case Fault::Stall:
      return "stall of 15 s";
    case Fault::Noise:
      return "line noise";
    case Fault::BadData:
      return "bad data (message 6)";
    case Fault::ProcessorFailure:
      return "processor failure (message 4)";
    case Fault::Cancel:
      return "cancel";
    case Fault::Pause:
      return "pause";
    case Fault::CloseAndRestart:
      return "window closed, restart, resume";
  }
  return "?";
}

bool MayLoseDots(Fault fault) {
  return fault == Fault::PowerCycle || fault == Fault::BadData || fault == Fault::Noise ||
         fault == Fault::ProcessorFailure;
}

JobReport RunSoakJob(uint32_t seed) {
  return SoakJob(seed, std::nullopt).Run();
}

JobReport RunCombinedJob(uint32_t seed, const CombinedPlan& plan) {
  return SoakJob(seed, plan).Run();
}

}  // namespace lumark::soak
