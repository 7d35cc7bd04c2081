#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Caption.h"
#include "core/NumberText.h"
#include "core/StrikeCount.h"
#include "support/BmpFiles.h"
#include "support/EngravingHarness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::EngravingHarness;
namespace fs = std::filesystem;

// A job on a 60 x 40 picture of some 1,300 dots, the machine selected, the cursor at (5, 2).
struct LateInAJob {
  LateInAJob() {
    h.LoadPicture(testing::ShadedPortrait(60, 40));
    dots = h.DotsToStrike();
    h.Connect();
    h.state().Xcur = 5;
    h.state().Ycur = 2;
    file = h.state().MemPath;
    h.program().Click(N::DSvis, 1);  // "Настройки >>>": the settings panel stays open in the job
  }
  // "Удар бойка" set to `ms` and "Применить" once the job has sent all but `left` dots (the bar's
  // count, which runs ahead of the machine by what its bridge chip holds).
  void ApplyStrikeTimeWith(std::size_t left, const char* ms) {
    h.platform.OnYield([this, left, ms] {
      const State& st = h.state();
      const auto total = static_cast<double>(dots.size());
      if (st.JobState != 1 || st.ProgressTotal != total ||
          st.ProgressDone + static_cast<double>(left) < total)
        return false;
      h.window()(N::WYZ).text = ms;
      h.program().Click(N::Appy);
      EXPECT_EQ(st.StrikeTimes[0], 1000 * std::stoi(ms)) << "applied";
      appliedAtMs = h.platform.clock().NowMs();
      return true;
    });
  }
  // The cable pulled `afterMs` after "Применить", wherever the program is (it may be waiting for
  // the machine without a yield), and plugged back `backMs` later (never when it is negative).
  void PullTheCableAfterApply(int64_t afterMs, int32_t backMs) {
    h.wire.afterRead = [this, afterMs, backMs] {
      if (unplugged != nullptr || appliedAtMs < 0 || h.platform.clock().NowMs() < appliedAtMs + afterMs)
        return;
      endingAtUnplug = h.state().JobState == 1 && h.state().ProgressDone >= h.state().ProgressTotal;
      unplugged = &h.bus.Unplug(0);
      if (backMs >= 0) h.platform.After(backMs, [this] { h.bus.Plug(*unplugged, 0); });
    };
  }

  EngravingHarness h;
  std::vector<testing::Dot> dots;
  std::string file;
  int64_t appliedAtMs = -1;
  sim::Machine* unplugged = nullptr;
  bool endingAtUnplug = false;
};

// "Удар бойка" 5 → 20 and "Применить" late in the job; the cable goes half a second later and is
// back two and a half seconds after that. The slower strikes keep the machine busy with the chip's
// last fifty or so while the program waits at the end of the job: the strikes lost with the link
// are taken back when the machine is found again, and the job strikes them before it ends. Every
// dot is struck, the one under way at most twice; the window tells the job is done, and its caption,
// bar and status say so too. The new strike time is the machine's.
TEST(JobEnd, ApplyLateThenACableLostStrikesEveryDot) {
  const struct {
    const char* what;
    std::size_t left;
    int64_t afterMs;
    bool ending;
  } cases[] = {
      {"34 dots before the end, a second later: the program waits at the end", 34, 1000, true},
      {"34 dots before the end, 0.3 s later: the last dots go out", 34, 300, false},
      {"a hundred dots before the end: the job is still streaming", 100, 500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LateInAJob run;
    EngravingHarness& h = run.h;
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    run.ApplyStrikeTimeWith(c.left, "20");
    run.PullTheCableAfterApply(c.afterMs, 2500);
    h.Engrave(0);

    ASSERT_NE(run.unplugged, nullptr);
    EXPECT_EQ(run.endingAtUnplug, c.ending);
    const testing::Tally tally = h.TallyWorkpiece(run.dots);
    EXPECT_EQ(tally.never, 0) << tally;
    EXPECT_EQ(tally.stray, 0) << tally;
    EXPECT_LE(tally.twice, 1) << tally;
    EXPECT_TRUE(h.window().message.visible);
    EXPECT_EQ(h.window().message.text, "\r\rГравировка выполнена");
    EXPECT_EQ(h.window().form.caption, ProgramCaption());
    EXPECT_EQ(h.window().progress.text, " 100%");
    EXPECT_TRUE(h.state().StatusLine.ends_with("\rОперация выполнена")) << h.state().StatusLine;
    EXPECT_FALSE(fs::exists(run.file));
    EXPECT_EQ(h.machine().Register(0), 20000);
  }
}

// A job that ends before its last dot says why, and what is left of it: the machine threw away
// strikes it had been sent (a command garbled on the line while the program waited at the end of
// the job), or it stopped taking what it was sent (the write-out failed). The file keeps everything
// to resume, and the bar shows what was really done. "Продолжить" then completes the job.
TEST(JobEnd, AJobEndedEarlySaysWhy) {
  const struct {
    const char* what;
    bool atTheEnd;  // when the machine is met by its fault: at the end's wait, or in the stream
    void (*fault)(sim::VirtualBus&);
    const char* reason;
    bool dotsLeftTold;
  } cases[] = {
      {"a command garbled at the end", true, [](sim::VirtualBus& bus) { bus.Garble(0); },
       "Гравировка прервана: станок не подтвердил ", true},
      {"the machine stalls in the stream", false, [](sim::VirtualBus& bus) { bus.Stall(0, 60000); },
       "Устройство не отвечает", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LateInAJob run;
    EngravingHarness& h = run.h;
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    bool met = false;
    h.wire.afterRead = [&] {
      const State& st = h.state();
      const bool sentAll =
          st.ProgressTotal == static_cast<double>(run.dots.size()) && st.ProgressDone == st.ProgressTotal;
      if (met || st.JobState != 1 || sentAll != c.atTheEnd || h.Strikes() + 60 < run.dots.size()) return;
      met = true;
      c.fault(h.bus);
    };
    h.Engrave(0);

    ASSERT_TRUE(met);
    EXPECT_EQ(h.state().JobState, 0);
    int64_t left = 0;
    for (const testing::Dot& dot : run.dots)
      left += h.state().Pending[static_cast<std::size_t>(dot.x + dot.y * h.state().W)] & 1;
    ASSERT_GT(left, 0) << "dots left to strike";
    EXPECT_TRUE(h.window().message.visible);
    EXPECT_NE(h.window().message.text.find(c.reason), std::string::npos) << h.window().message.text;
    if (c.dotsLeftTold) {
      EXPECT_NE(h.window().message.text.find(StrikesText(left)), std::string::npos)
          << h.window().message.text;
    }
    EXPECT_EQ(h.window().form.caption, ProgramCaption());
    EXPECT_EQ(h.window().progress.text,
              NumStr(std::floor(static_cast<double>(static_cast<int64_t>(run.dots.size()) - left) * 100 /
                                static_cast<double>(run.dots.size()))) +
                  "%");
    EXPECT_TRUE(h.state().StatusLine.ends_with("\rОшибка") == (h.state().LinkCode != link_code::kOnline))
        << h.state().StatusLine;
    EXPECT_TRUE(fs::exists(run.file));

    h.program().message.Hide();
    h.platform.RunFor(60000);  // the machine stalled comes to
    if (h.state().LinkCode != link_code::kOnline) h.Connect(true);
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    h.program().message.Hide();
    h.program().Click(N::VisSovm, 1);
    h.Engrave(1);
    EXPECT_EQ(h.TallyWorkpiece(run.dots).never, 0);
    EXPECT_EQ(h.window().message.text, "\r\rГравировка выполнена");
  }
}

}  // namespace
}  // namespace lumark
