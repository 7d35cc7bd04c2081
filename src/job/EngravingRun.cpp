#include "job/EngravingRun.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/Caption.h"
#include "core/Controls.h"
#include "core/MainTick.h"
#include "core/MessageWindow.h"
#include "core/Platform.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "core/StrikeCount.h"
#include "core/Ticks.h"
#include "core/Truth.h"
#include "core/WindowModel.h"
#include "job/Autosave.h"
#include "job/DotStrike.h"
#include "job/Progress.h"
#include "job/RestorePanel.h"
#include "link/MessageDecoder.h"
#include "link/SetupExchange.h"
#include "machine/Carriage.h"
#include "machine/CommandSet.h"
#include "machine/MachineWait.h"
#include "machine/OperationBracket.h"
#include "picture/Sketch.h"
#include "settings/OrderChoice.h"
#include "settings/Settings.h"

namespace lumark {

namespace {

using N = ControlName;

constexpr int32_t kKeepAliveMs = 1000;
constexpr int32_t kFinalReplyMs = 20000;

constexpr char kJobDone[] = "Гравировка выполнена";
constexpr char kNothingToContinue[] =
    "Нет прерванной гравировки для продолжения. Выберите файл автосохранения в списке.";
constexpr char kPreparing[] = "Подготовка к гравировки";
constexpr char kUnconfirmedLeft[] = "Гравировка прервана: станок не подтвердил ";
constexpr char kContinueToStrikeThem[] = ".\rНажмите \"Продолжить\", чтобы выполнить их.";
constexpr char kReturning[] = "Каретка возвращается в начальную точку…";

// The machine's answer to the last status request names another number than the one it was given.
bool AnsweredWithAnotherNumber(const State& s) {
  return s.FirmwareCode != 0 && s.EchoNo != s.MachineNo;
}

bool MachineSilentTooLong(const EngravingRun::Parts& p) {
  return ElapsedMs(p.platform.Tick(), p.state.LastTxTick) > kKeepAliveMs;
}

// What the job is to the order searching for its next dot.
class JobSearchHost final : public SearchHost {
 public:
  JobSearchHost(const EngravingRun::Parts& parts, JobOrder order, int32_t& searchesSeen)
      : p_(parts), order_(order), searchesSeen_(searchesSeen) {}

  Dot Cursor() const override { return {p_.state.Xcur, p_.state.Ycur}; }
  bool Cancelled() const override { return !p_.window(N::Can).enabled; }
  bool Online() const override { return p_.state.LinkCode == link_code::kOnline; }
  bool StillSelected() const override { return OrderSelected(p_.window, order_); }
  bool TakeLinkReopened() override {
    const int32_t searches = p_.state.Link.Searches();
    if (searches == searchesSeen_) return false;
    searchesSeen_ = searches;
    return true;
  }
  void TakeBackLostStrikes() override { p_.strike.TakeBackLostStrikes(); }
  void KeepAlive() override {
    if (MachineSilentTooLong(p_)) p_.tick.Main();
  }
  void KeepAliveBySending() override {
    if (MachineSilentTooLong(p_)) p_.commands.RefData(Timings::Now);
  }

 private:
  const EngravingRun::Parts& p_;
  JobOrder order_;
  int32_t& searchesSeen_;
};

}  // namespace

void EngravingRun::Can_Click() {
  // Whatever offers the button stops at its next look at it: the operation, or the link search
  // under it; an answer to a resynchronisation request is completed first.
  if (p_.operation.Decide(OperatorAction::Cancel) == Verdict::Ignore) return;
  p_.window(N::Can).enabled = false;
}

void EngravingRun::Pause_Click(int16_t Index) {
  WindowModel& w = p_.window;
  const bool pressed = w(N::Pause, Index).value != 0;
  // A box refused is let up again at once: pressed, it would say that something stands still.
  const bool refused = pressed && p_.operation.Decide(OperatorAction::Pause) == Verdict::Refuse;
  w(N::Pause, 0).value = refused ? 0 : w(N::Pause, Index).value;
  w(N::Pause, 1).value = w(N::Pause, 0).value;
}

void EngravingRun::Engrave_Click(int16_t Index) {
  // A second press while a job starts or runs (their yields let clicks through before the buttons
  // are greyed) would start a job inside the job; a press during another operation, a job under it.
  if (p_.operation.Decide(OperatorAction::Start) != Verdict::Take) return;
  const RunningOperation::Scope job = p_.operation.Begin(Operation::Job);
  struct Running {
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    bool& flag_;
  } running(running_);
  if (!StartJob(Index)) return;
  do {
    RunMainLoop();
  } while (WorkOffTheEnd());
  EndJob();
}

bool EngravingRun::AnyPending() const {
  const State& s = p_.state;
  // The spare entry behind the last dot is no dot.
  const auto dots = static_cast<std::size_t>(std::max<int64_t>(static_cast<int64_t>(s.W) * s.H, 0));
  const auto end = s.Pending.begin() + static_cast<std::ptrdiff_t>(std::min(dots, s.Pending.size()));
  return std::any_of(s.Pending.begin(), end, [](uint8_t mark) { return (mark & 1) != 0; });
}

int64_t EngravingRun::StruckDots() const {
  const State& s = p_.state;
  const auto dots = static_cast<std::size_t>(std::max<int64_t>(static_cast<int64_t>(s.W) * s.H, 0));
  const std::size_t n = std::min({dots, s.Tones.size(), s.Pending.size()});
  int64_t struck = 0;
  for (std::size_t i = 0; i < n; ++i)
    struck += s.Tones[i] != 0 && (s.Pending[i] & 1) == 0 ? 1 : 0;
  return struck;
}

int64_t EngravingRun::DotsLeft() const {
  const State& s = p_.state;
  const auto dots = static_cast<std::size_t>(std::max<int64_t>(static_cast<int64_t>(s.W) * s.H, 0));
  const std::size_t n = std::min({dots, s.Tones.size(), s.Pending.size()});
  int64_t left = 0;
  for (std::size_t i = 0; i < n; ++i)
    left += s.Tones[i] != 0 && (s.Pending[i] & 1) != 0 ? 1 : 0;
  return left;
}

bool EngravingRun::StartOverAgreed() {
  if (!jobInMemory_) return true;
  const int64_t struck = StruckDots();
  if (struck == 0) return true;
  return p_.message.Ask("На изображении уже выполнено " + StrikesText(struck) + ". Начать гравировку заново?",
                        kMainCaptionTitle);
}

bool EngravingRun::Cancelled() const {
  return !p_.window(N::Can).enabled;
}

void EngravingRun::KeepAlive() {
  if (MachineSilentTooLong(p_)) p_.tick.Main();
}

bool EngravingRun::StartJob(int16_t Index) {
  State& s = p_.state;
  WindowModel& w = p_.window;
  if (s.MemPath.empty()) return false;  // no picture has been loaded
  // The marks in memory describe no job of this map: continuing would skip dots, and the job's file
  // would be written over with another map.
  if (Index == 1 && !jobInMemory_) {
    p_.message.Msg(kNothingToContinue, kMainCaptionTitle, kOk, icon::kWarning);
    return false;
  }
  if (Index == 0 && !StartOverAgreed()) return false;

  searchesSeen_ = s.Link.Searches();
  p_.settings.Conf_save();
  w(N::Can).enabled = true;
  p_.bracket.ONS();
  if (s.LinkCode != link_code::kOnline) return false;
  p_.bracket.OFF(Wait::InsideTheJob);
  // "Выбрать" gives the machine its number: one that answers with another was switched off and on
  // since, counts afresh from wherever its carriage stands, and is stopped before anything moves.
  if (AnsweredWithAnotherNumber(s)) {
    // "Старт" stopped here leaves no job to continue: the operator aligns and starts again.
    p_.strike.StopForLostPosition(Index == 1 ? std::string(DotStrike::kPositionLost)
                                             : PositionLostText(kOperationStopped));
    p_.bracket.Stopped();
    return false;
  }
  p_.state.en(kFalse);
  if (s.MemOpen == 0) p_.autosave.OpenJobFile();
  s.JobState = 1;

  if (Index == 0) {
    s.DoneCount = 0;
    s.SavedCount = 0;
    s.StatusLine = kPreparing;
    p_.tick.Main();
    p_.autosave.Save(Autosave::What::Everything);
    if (s.W > 0) p_.autosave.WriteTones();
    p_.autosave.ResetMemG();
  }

  w.form.caption = ProgramCaption() + kEngravingCaptionSuffix;
  p_.sketch.See();
  w(N::Pause, 0).value = 0;
  Pause_Click(0);

  s.ElapsedMs = 0;
  p_.progress.Refresh();
  s.ProgressDone = 0;

  s.JobStartX = s.Xcur;
  s.JobStartY = s.Ycur;
  p_.bracket.ONS();
  // A continued job keeps the position the machine was given when the file was loaded and the
  // operator then aligned.
  if (Index == 0) p_.carriage.SetPoint(s.Xcur, s.Ycur);
  s.StepMode = 1;
  p_.carriage.MoveTo(s.Xcur, s.Ycur, Strike::No);

  const int32_t dots = CountDotsToEngrave();
  p_.progress.Start(dots);
  p_.progress.Refresh();
  for (const JobOrder order : kJobOrders)
    orders_[static_cast<std::size_t>(order)] = MakeDotOrder(order);
  p_.strike.StartAccount();
  return true;
}

int32_t EngravingRun::CountDotsToEngrave() {
  State& s = p_.state;
  const int64_t dots = std::max<int64_t>(static_cast<int64_t>(s.W) * s.H, 0);
  const auto entries =
      static_cast<std::size_t>(std::min<int64_t>(dots + 1, static_cast<int64_t>(s.Pending.size())));
  int32_t count = 0;
  for (std::size_t i = 0; i < entries && i < s.Tones.size(); ++i) {
    if (s.Tones[i] == 0) {
      s.Pending[i] = 0;
    } else if (static_cast<int64_t>(i) < dots && (s.Pending[i] & 1) != 0) {
      // Only the dots still to strike count: the spare entry behind the map may hold an old tone
      // after a crop, and a continued job has struck part of its dots already.
      ++count;
    }
  }
  s.MapChanged();
  return count;
}

void EngravingRun::RunMainLoop() {
  const State& s = p_.state;
  for (;;) {
    KeepAlive();
    // Nothing is written while the link is down, so the keep-alive would run the main tick within
    // a second anyway; it runs at once, and reports the failure or ends the job.
    if (s.LinkCode != link_code::kOnline) p_.tick.Main();
    if (Cancelled()) return;
    // Each order the operator has selected takes its turn; the option pair is read before each.
    for (const JobOrder order : kJobOrders)
      if (OrderSelected(p_.window, order) && !RunTurn(order)) return;
  }
}

bool EngravingRun::RunTurn(JobOrder order) {
  State& s = p_.state;
  DotOrder& dots = *orders_[static_cast<std::size_t>(order)];
  const DotMap map(s.W, s.H, s.Pending);
  JobSearchHost host(p_, order, searchesSeen_);
  for (;;) {
    const NextDot next = dots.Next(map, host);
    if (next.kind != NextDot::Kind::Strike) return next.kind == NextDot::Kind::TurnOver;
    const auto [x, y] = next.dot;
    p_.strike.AddPset(x, y, s.Tones[static_cast<std::size_t>(x + static_cast<int64_t>(y) * s.W)]);
  }
}

void EngravingRun::ReturnToTheStartPoint() {
  State& s = p_.state;
  const std::string timeText = s.StatusLine;
  s.StatusLine = kReturning;
  p_.carriage.MoveTo(s.JobStartX, s.JobStartY, Strike::No);
  // Answered once the machine has worked off everything before the question, the return included.
  const bool answered = p_.strike.AskNumberAtTheEnd(kFinalReplyMs);
  // A machine that does not answer may have asked to resynchronise in a message lost on the line,
  // and have thrown away everything sent since: it is resynchronised, and the strikes it did not
  // confirm are left to strike.
  if (!answered && s.LinkCode == link_code::kOnline) p_.decoder.Resynchronise();
  s.StatusLine = timeText;
}

bool EngravingRun::WorkOffTheEnd() {
  p_.progress.Refresh();
  // A press of "Отмена" while the carriage returns ends nothing more: the work is what it was.
  cancelledBeforeTheReturn_ = Cancelled();
  {
    // The window stays alive while the machine works off the return, and the machine, busy, gets
    // no keep-alive traffic behind the questions.
    const SetupExchange::WindowKeptAlive alive(p_.setup);
    const MainTick::IdleTrafficHold busy(p_.tick);
    ReturnToTheStartPoint();
  }
  // A link lost while the last strikes were worked off is waited out, so that the strikes it lost
  // are known before the job is called complete.
  WaitOutRecovery();
  return LostStrikesToStrikeAgain();
}

void EngravingRun::WaitOutRecovery() {
  const State& s = p_.state;
  while (s.Link.Current() == LinkState::Lost)
    p_.tick.Main();
}

bool EngravingRun::LostStrikesToStrikeAgain() {
  if (Cancelled() || p_.state.LinkCode != link_code::kOnline || !p_.strike.LinkReestablished()) return false;
  p_.strike.TakeBackLostStrikes();
  return AnyPending();
}

void EngravingRun::EndJob() {
  State& s = p_.state;
  WindowModel& w = p_.window;
  p_.strike.SettleAccount();
  {
    // The window stays alive while the drives go off.
    const SetupExchange::WindowKeptAlive alive(p_.setup);
    const MainTick::IdleTrafficHold busy(p_.tick);
    p_.bracket.OFF(Wait::InsideTheJob);
  }
  // Settled already: a link lost now costs no strike, but the job is complete only with it back.
  WaitOutRecovery();
  p_.state.en(kTrue);
  s.StepMode = 0;

  // Complete only when nothing is left to strike and the machine is still there to have struck it.
  const bool complete = !cancelledBeforeTheReturn_ && s.LinkCode == link_code::kOnline && !AnyPending();
  jobInMemory_ = !complete;
  if (complete) {
    p_.autosave.CloseJobFile();
    std::error_code ignored;
    std::filesystem::remove(s.MemPath, ignored);  // the name stays in MemPath
    p_.restore.RefreshFileList();
    p_.tick.Main();
    p_.message.Msg(kJobDone, kMainCaptionTitle, kOk, icon::kInformation);
  } else {
    // The autosave file keeps everything needed to resume, with the start point as its cursor; with
    // the link down the carriage is not sent there, and the cursor stays the last dot moved to, which
    // the operator aligns the carriage to before "Продолжить".
    p_.carriage.MoveTo(s.JobStartX, s.JobStartY, Strike::No);
    p_.autosave.Save(Autosave::What::Everything);
    p_.autosave.CloseJobFile();
    p_.progress.ShowTheCount();  // what was taken back is not done
    TellWhyItEnded();
  }

  w.form.caption = ProgramCaption();
  s.JobState = 0;
  s.JobStartX = -1;
  p_.carriage.DrawCur(s.Xcur, s.Ycur);
  w(N::Can).enabled = false;
}

void EngravingRun::TellWhyItEnded() {
  // "Отмена" was the operator's own. A link let go of has said why (a failure reported, a lost
  // position, a search cancelled) or was let go of by the operator ("Отключить", a search given up).
  if (Cancelled() || p_.state.LinkCode != link_code::kOnline) return;
  p_.message.Msg(std::string(kUnconfirmedLeft) + StrikesText(DotsLeft()) + kContinueToStrikeThem,
                 kMainCaptionTitle, kOk, icon::kWarning);
}

}  // namespace lumark
