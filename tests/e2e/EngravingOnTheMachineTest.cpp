#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/StrikeCount.h"
#include "job/AutosaveLayout.h"
#include "job/DotStrike.h"
#include "support/EngravingHarness.h"
#include "support/WireCommands.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
namespace layout = autosave_layout;
using N = ControlName;
using testing::Dot;
using testing::EngravingHarness;
using testing::Tally;

constexpr int32_t kW = 36;
constexpr int32_t kH = 24;
constexpr Tally kExact{0, 0, 0};
// Strikes a machine can hold unconfirmed: its receive buffer full of the shortest move (4 bytes)
// and strike (1), and the one it is executing.
constexpr std::size_t kStrikesInFlight = 256 / (4 + 1) + 1;

std::vector<uint8_t> Portrait() {
  return testing::ShadedPortrait(kW, kH);
}

// The printer order: row 0 left to right, then every further row that holds work, each the other
// way than the last; rows without work are passed over.
std::vector<Dot> Serpentine(const std::vector<Dot>& dots) {
  std::vector<Dot> order;
  int direction = 1;
  for (int32_t y = 0; y < kH; ++y) {
    std::vector<Dot> row;
    for (const Dot& d : dots)
      if (d.y == y) row.push_back(d);
    if (row.empty() && y > 0) continue;
    if (direction < 0) std::reverse(row.begin(), row.end());
    order.insert(order.end(), row.begin(), row.end());
    direction = -direction;
  }
  return order;
}

int32_t Int32At(const std::vector<uint8_t>& file, int64_t offset) {
  return layout::Int32Of(std::span<const uint8_t, 4>(&file.at(static_cast<std::size_t>(offset)), 4));
}

// The job of the fixture on a harness of its own: the portrait loaded, the machine connected, the
// cursor at (5, 2).
void PutOnThePortrait(EngravingHarness& run) {
  run.LoadPicture(Portrait());
  run.Connect();
  run.state().Xcur = 5;
  run.state().Ycur = 2;
}

// The operator's resume of a broken job from its file: the machine online, the one file of the
// restore list loaded, "Продолжить".
void ResumeFromItsFile(EngravingHarness& run) {
  ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
  ASSERT_EQ(run.LoadFirstFileOfTheRestoreList().size(), 1u);
  run.Engrave(1);
}

// A job that ended complete: "Гравировка выполнена" shown, its autosave file deleted.
void ExpectCompleteWithout(EngravingHarness& run, const std::string& file) {
  EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
  EXPECT_FALSE(fs::exists(file)) << file;
}

// A job on the portrait with the one machine: loaded, connected through the machine list, the
// cursor at (5, 2).
struct EngravingOnTheMachine : ::testing::Test {
  void SetUp() override {
    h.LoadPicture(Portrait());
    ASSERT_EQ(h.state().W, kW);
    dots = h.DotsToStrike();
    ASSERT_GT(dots.size(), 300u);
    h.Connect();
    ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
    h.state().Xcur = 5;
    h.state().Ycur = 2;
    memPath = h.state().MemPath;
  }
  // "Отмена" once the machine has struck `strikes` dots.
  void CancelAfter(std::size_t strikes) {
    h.platform.OnYield([this, strikes] {
      if (h.Strikes() < strikes) return false;
      h.program().Click(N::Can);
      return true;
    });
  }
  void ExpectCompleted() {
    EXPECT_TRUE(h.window().message.visible);
    EXPECT_EQ(h.window().message.text, "\r\rГравировка выполнена");  // pushed down in the window
    EXPECT_EQ(h.window().message.icon, 0);
    EXPECT_EQ(h.window().progress.text, " 100%");
    EXPECT_FALSE(fs::exists(memPath));
    EXPECT_EQ(h.state().MemPath, memPath) << "the name stays";
    EXPECT_EQ(h.state().JobState, 0);
    EXPECT_EQ(h.state().JobStartX, -1);
    EXPECT_FALSE(h.window()(N::Can).enabled);
    EXPECT_EQ(h.window().form.caption.find("Гравировка"), std::string::npos);
    EXPECT_EQ(h.machine().X(), 2 * 5);
    EXPECT_EQ(h.machine().Y(), 2 * 2);
    EXPECT_FALSE(h.machine().DrivesOn());
  }

  EngravingHarness h;
  std::vector<Dot> dots;
  std::string memPath;
};

TEST_F(EngravingOnTheMachine, PrinterJobStrikesEveryDotOnceInTheSerpentine) {
  std::string captionDuringTheJob;
  h.platform.OnYield([&] {
    if (h.Strikes() < 10) return false;
    captionDuringTheJob = h.window().form.caption;
    return true;
  });
  h.wire.Clear();
  h.Engrave(0);

  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  EXPECT_EQ(h.StruckDots(), Serpentine(dots));
  EXPECT_EQ(captionDuringTheJob, h.window().form.caption + " (Гравировка)");
  ExpectCompleted();
  // The carriage goes only to the dots it strikes and back to the start point: no move into the
  // rows without work.
  for (const testing::MachinePoint& target : testing::MoveTargets(h.wire.WrittenTo(0))) {
    const Dot dot{target.x / 2, target.y / 2};
    const bool struck = std::find(dots.begin(), dots.end(), dot) != dots.end();
    EXPECT_TRUE(struck || dot == (Dot{5, 2})) << dot.x << "," << dot.y;
  }
  EXPECT_EQ(h.state().ProgressDone, static_cast<double>(dots.size()));
  EXPECT_EQ(h.state().ProgressTotal, static_cast<double>(dots.size()));
}

TEST_F(EngravingOnTheMachine, PlotterJobTakesTheNearestDotFirst) {
  // A map set in place: the first dot, one below it, from there one dot three to the right and one
  // three to the left, then one directly below the right one and another six to its right; and a
  // field of 600 dots further down.
  State& s = h.state();
  s.W = 40;
  s.H = 30;
  s.Tones.assign(40 * 30 + 1, 0);
  const auto ink = [&](int32_t x, int32_t y) { s.Tones[static_cast<std::size_t>(x + y * 40)] = 255; };
  for (const Dot d : {Dot{10, 0}, Dot{10, 1}, Dot{13, 1}, Dot{7, 1}, Dot{13, 2}, Dot{19, 1}})
    ink(d.x, d.y);
  for (int32_t y = 15; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ink(x, y);
  s.Pending.assign(s.Tones.size(), 3);
  h.program().sketch.See();
  dots = h.DotsToStrike();

  h.ChooseOrder(true);
  h.Engrave(0);

  const std::vector<Dot> struck = h.StruckDots();
  ASSERT_GE(struck.size(), 4u);
  // The first dot in reading order, the one below it, then right before left at equal distance,
  // then the dot below before the one six to the right.
  EXPECT_EQ(std::vector<Dot>(struck.begin(), struck.begin() + 4),
            (std::vector<Dot>{{10, 0}, {10, 1}, {13, 1}, {13, 2}}));
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
}

// The edges of the plotter's rules. The nearby look reaches five dots along the row, to either side,
// before it takes the dot below. The spiral goes on while it is smaller than the map in either
// direction: on a map two rows high it still finds a dot three columns off, before the whole map is
// scanned again in reading order.
TEST_F(EngravingOnTheMachine, PlotterRulesHoldToTheirEdges) {
  const struct {
    const char* what;
    int32_t w;
    int32_t h;
    std::vector<Dot> ink;
    std::vector<Dot> order;
  } cases[] = {
      {"five to the right before the one below", 40, 3, {{10, 0}, {15, 0}, {10, 1}}, {{10, 0}, {15, 0}}},
      {"five to the left before the one below",
       40,
       3,
       {{10, 0}, {10, 1}, {5, 1}, {10, 2}},
       {{10, 0}, {10, 1}, {5, 1}}},
      {"the spiral past the map's height", 40, 2, {{10, 0}, {30, 0}, {7, 1}}, {{10, 0}, {7, 1}, {30, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngravingHarness run;
    run.LoadPicture(Portrait());
    run.Connect();
    State& s = run.state();
    s.W = c.w;
    s.H = c.h;
    s.Tones.assign(static_cast<std::size_t>(c.w * c.h + 1), 0);
    for (const Dot& d : c.ink)
      s.Tones[static_cast<std::size_t>(d.x + d.y * c.w)] = 255;
    s.Pending.assign(s.Tones.size(), 3);
    run.program().sketch.See();
    const std::vector<Dot> toStrike = run.DotsToStrike();

    run.ChooseOrder(true);
    run.Engrave(0);

    const std::vector<Dot> struck = run.StruckDots();
    ASSERT_GE(struck.size(), c.order.size());
    EXPECT_EQ(std::vector<Dot>(struck.begin(), struck.begin() + static_cast<std::ptrdiff_t>(c.order.size())),
              c.order);
    EXPECT_EQ(run.TallyWorkpiece(toStrike), kExact);
  }
}

TEST_F(EngravingOnTheMachine, CancelledJobResumesFromTheRestorePanel) {
  CancelAfter(130);
  h.Engrave(0);
  const std::size_t before = h.Strikes();
  ASSERT_GE(before, 130u);
  ASSERT_LT(before, dots.size());
  EXPECT_EQ(h.state().JobState, 0);
  EXPECT_FALSE(h.window().message.visible);
  EXPECT_EQ(h.machine().X(), 2 * 5) << "back at the start point";
  EXPECT_EQ(h.machine().Y(), 2 * 2);

  // The file: the header with the start point as its cursor, the tones, and the done list, which
  // names every dot struck, once, as the machine confirmed it, and nothing else.
  const std::vector<uint8_t> file = h.MemFile(memPath);
  const State& s = h.state();
  ASSERT_GE(file.size(), 24u);
  EXPECT_EQ(Int32At(file, 4), kW);
  EXPECT_EQ(Int32At(file, 8), kH);
  EXPECT_EQ((Dot{Int32At(file, 12), Int32At(file, 16)}), (Dot{5, 2}));
  EXPECT_EQ(Int32At(file, 20), 1);
  const int32_t doneCount = Int32At(file, 0);
  EXPECT_EQ(doneCount, s.DoneCount);
  EXPECT_EQ(doneCount, static_cast<int32_t>(before));
  ASSERT_GE(static_cast<int64_t>(file.size()), layout::DoneEntryAt(kW, kH, doneCount));
  std::vector<Dot> named;
  for (int32_t k = 0; k < doneCount; ++k) {
    const int32_t entry = Int32At(file, layout::DoneEntryAt(kW, kH, k));
    named.push_back({entry % kW, entry / kW});
  }
  std::vector<Dot> struck = h.StruckDots();
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  std::sort(struck.begin(), struck.end());
  EXPECT_EQ(named, struck);

  // A fresh picture in memory: loading the file from the list brings back the map and clears
  // exactly the marks of the dots struck.
  h.LoadPicture(testing::GreyBmp24(8, 8, 255));
  h.Connect();
  h.program().Click(N::VisSovm, 1);
  Control& list = h.window()(N::File2);
  ASSERT_EQ(list.items, std::vector<std::string>{fs::path(memPath).filename().string()});
  h.platform.RunFor(150);
  list.listIndex = 0;
  h.program().Click(N::File2);
  ASSERT_EQ(s.W, kW);
  ASSERT_EQ(s.H, kH);
  EXPECT_EQ(s.MemPath, memPath);
  EXPECT_EQ(s.MemOpen, 0);
  EXPECT_EQ(s.DoneCount, doneCount);
  EXPECT_EQ(s.SavedCount, doneCount);
  EXPECT_EQ((Dot{s.Xcur, s.Ycur}), (Dot{5, 2}));
  EXPECT_EQ(h.DotsToStrike(), dots);
  for (const Dot& d : dots) {
    const bool wasStruck = std::binary_search(struck.begin(), struck.end(), d);
    EXPECT_EQ(s.Pending[static_cast<std::size_t>(d.x + d.y * kW)], wasStruck ? 0 : 3) << d.x << "," << d.y;
  }

  h.Engrave(1);
  EXPECT_EQ(h.state().ProgressTotal, static_cast<double>(dots.size() - before)) << "the dots still to strike";
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact) << "the two runs together";
  ExpectCompleted();
  EXPECT_GT(s.DoneCount, doneCount) << "the list went on behind its last entry";
}

TEST_F(EngravingOnTheMachine, CancelledJobContinuesFromMemory) {
  CancelAfter(200);
  h.Engrave(0);
  const int32_t doneCount = h.state().DoneCount;
  ASSERT_LT(h.Strikes(), dots.size());
  h.program().Click(N::VisSovm, 1);
  h.wire.Clear();
  // A second press of a job button while the job runs does not start a job inside it.
  h.platform.OnYield([&] {
    if (h.state().JobState != 1) return false;
    h.program().run.Engrave_Click(0);
    return true;
  });
  h.Engrave(1);
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
  EXPECT_GT(h.state().DoneCount, doneCount);
  // The carriage's position is not declared again: no set command went out.
  for (const testing::WireCommand& c : testing::ParseCommands(h.wire.WrittenTo(0)))
    EXPECT_TRUE(c.code != 20 && c.code != 21);
}

// "Отмена" at 40 %, then "Старт" at once: a new job would strike every dot again, over those struck
// already, so the operator is asked first. "Нет" leaves the job as it was, for "Продолжить"; "Да"
// starts afresh as a new job does. A fresh picture and "Продолжить" ask nothing.
TEST_F(EngravingOnTheMachine, StartOverADoneStretchAsksFirst) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Да" : "Нет");
    EngravingHarness run;
    PutOnThePortrait(run);
    run.platform.OnYield([&] {
      if (run.Strikes() < dots.size() * 2 / 5) return false;
      run.program().Click(N::Can);
      return true;
    });
    run.Engrave(0);
    EXPECT_TRUE(run.platform.questions.empty()) << "a fresh picture asks nothing";
    const State& s = run.state();
    const std::vector<uint8_t> pending = s.Pending;
    const std::size_t strikes = run.Strikes();
    const auto struck = std::count_if(dots.begin(), dots.end(), [&](const Dot& d) {
      return s.Pending[static_cast<std::size_t>(d.x + d.y * kW)] == 0;
    });
    ASSERT_GT(struck, 0);

    run.platform.answerYes = yes;
    run.Engrave(0);
    ASSERT_EQ(run.platform.questions.size(), 1u);
    EXPECT_EQ(run.platform.questions[0].text,
              "На изображении уже выполнено " + StrikesText(struck) + ". Начать гравировку заново?");
    EXPECT_EQ(run.platform.questions[0].title, run.window().form.caption);
    if (yes) {
      EXPECT_EQ(run.Strikes(), strikes + dots.size()) << "every dot struck afresh";
      EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
      continue;
    }
    EXPECT_EQ(run.Strikes(), strikes) << "nothing struck";
    EXPECT_EQ(s.Pending, pending);
    EXPECT_EQ(s.JobState, 0);
    run.program().Click(N::VisSovm, 1);  // "Продолжить" is on the restore panel
    run.Engrave(1);
    EXPECT_EQ(run.platform.questions.size(), 1u) << "\"Продолжить\" asks nothing";
    EXPECT_EQ(run.TallyWorkpiece(dots), kExact);
    EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
  }
}

// A cancelled job, then an edit of the map or a new picture: the marks in memory no longer describe
// the map, so "Продолжить" refuses and strikes nothing, and the job's file stays as it was on the
// restore list, while the edited map gets a file of its own. Loaded from the list, the job
// continues and completes with every dot struck once.
TEST_F(EngravingOnTheMachine, EditAfterACancelEndsTheJobInMemoryAndItsFileStays) {
  const struct {
    const char* what;
    std::function<void(EngravingHarness&)> edit;
  } cases[] = {
      {"crop of 1 mm at the top",
       [](EngravingHarness& run) {
         run.program().Click(N::Crop, 1);
         run.window()(N::CrText, 0).text = "1";
         run.program().Click(N::CropComm);
       }},
      {"rotation by 180°", [](EngravingHarness& run) { run.program().Click(N::Rotate, 1); }},
      {"inversion", [](EngravingHarness& run) { run.program().Click(N::invers); }},
      {"a new picture", [](EngravingHarness& run) { run.LoadPicture(testing::GreyBmp24(8, 8, 255)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngravingHarness run;
    PutOnThePortrait(run);
    const std::string file = run.state().MemPath;
    run.platform.OnYield([&] {
      if (run.Strikes() < 225) return false;
      run.program().Click(N::Can);
      return true;
    });
    run.Engrave(0);
    const std::size_t struck = run.Strikes();
    ASSERT_LT(struck, dots.size());
    const std::vector<uint8_t> saved = run.MemFile(file);

    run.platform.now.minute += 5;  // the operator takes a while
    run.platform.RunFor(150);      // the controls follow the end of the job
    c.edit(run);
    EXPECT_NE(run.state().MemPath, file);
    if (run.state().LinkCode != link_code::kOnline) run.Connect();
    run.program().Click(N::VisSovm, 1);
    run.Engrave(1);
    EXPECT_EQ(run.Strikes(), struck);
    EXPECT_NE(run.window().message.text.find(
                  "Нет прерванной гравировки для продолжения. Выберите файл автосохранения в списке."),
              std::string::npos)
        << run.window().message.text;
    EXPECT_EQ(run.MemFile(file), saved);

    run.program().message.Hide();
    ASSERT_EQ(run.LoadFirstFileOfTheRestoreList(),
              std::vector<std::string>{fs::path(file).filename().string()});
    run.Engrave(1);
    EXPECT_EQ(run.TallyWorkpiece(dots), kExact);
    ExpectCompleteWithout(run, file);
  }
}

// The cable is pulled after 150 strikes and the machine comes back two seconds later under another
// device index. The job waits in the link recovery, carries on and completes. The strikes the
// machine's bridge chip held when the cable went (some fifty) are lost with it; they are taken back
// and struck after the recovery. The dot the carriage stood at when the cable went may or may not
// have been struck, and is struck again: here its strike was under way, so it is struck twice.
TEST_F(EngravingOnTheMachine, LinkLostInTheMiddleIsRecoveredAndTheJobCompletes) {
  const struct {
    bool plotter;
    Tally tally;
  } cases[] = {
      {false, {1, 0, 0}},
      {true, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plotter ? "plotter" : "printer");
    EngravingHarness run;
    PutOnThePortrait(run);
    run.ChooseOrder(c.plotter);
    sim::Machine* unplugged = nullptr;
    run.platform.OnYield([&] {
      if (run.Strikes() < 150) return false;
      unplugged = &run.bus.Unplug(0);
      run.platform.After(2000, [&] { run.bus.Plug(*unplugged, 3); });
      return true;
    });
    run.Engrave(0);

    ASSERT_NE(unplugged, nullptr);
    EXPECT_EQ(run.state().MachineNo, 3) << "found again under its new index";
    EXPECT_EQ(run.machine().Number(), 3);
    EXPECT_GE(run.state().LinkStats[0], 1);
    EXPECT_EQ(run.TallyWorkpiece(dots), c.tally) << "taken back: " << run.program().strike.TakenBack();
    EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
    EXPECT_FALSE(fs::exists(run.state().MemPath));
    EXPECT_EQ(run.machine().X(), 2 * 5);
    EXPECT_EQ(run.machine().Y(), 2 * 2);
  }
}

// Whether a block written to the machine ends with a whole move command (16, 17 with one word, 18
// with two, each with its check byte), or with a strike.
bool EndsWithAMove(const std::vector<uint8_t>& bytes) {
  for (const std::size_t length : {std::size_t{4}, std::size_t{6}}) {
    if (bytes.size() < length) continue;
    const auto command = bytes.end() - static_cast<std::ptrdiff_t>(length);
    const uint8_t code = *command;
    if ((length == 4) != (code == 16 || code == 17) && !(length == 6 && code == 18)) continue;
    unsigned sum = 5;
    for (auto b = command + 1; b + 1 < bytes.end(); ++b)
      sum += *b;
    if (static_cast<uint8_t>(sum) == bytes.back()) return true;
  }
  return false;
}
bool EndsWithAStrike(const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && bytes.back() == 32;
}

// The cable goes in the middle of a job, right after a write-out that ended with a dot's move or
// with its strike, and the machine is back half a second later: what the bridge chip held is lost
// each time. (A block ends with a strike only in some phases of the stream, so that case is met
// once.) Every dot is struck once, but for at most the one under way at each loss.
TEST_F(EngravingOnTheMachine, LinkLossesBehindAMoveOrAStrikeLoseNoDot) {
  const struct {
    const char* what;
    bool plotter;
    bool (*cut)(const std::vector<uint8_t>&);
    int losses;
  } cases[] = {
      {"printer, behind a move", false, EndsWithAMove, 3},
      {"plotter, behind a move", true, EndsWithAMove, 3},
      {"printer, behind a strike", false, EndsWithAStrike, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngravingHarness run;
    PutOnThePortrait(run);
    run.ChooseOrder(c.plotter);
    int losses = 0;
    run.wire.afterWrite = [&](const testing::RecordingDriver::Write& w) {
      if (losses == c.losses || run.state().JobState != 1 ||
          run.Strikes() < 100u * static_cast<unsigned>(losses + 1) || !c.cut(w.bytes))
        return;
      ++losses;
      sim::Machine& machine = run.bus.Unplug(0);
      run.platform.After(500, [&run, &machine] { run.bus.Plug(machine, 0); });
    };
    run.Engrave(0);

    EXPECT_EQ(losses, c.losses);
    EXPECT_EQ(run.state().LinkStats[0], c.losses);
    const Tally tally = run.TallyWorkpiece(dots);
    EXPECT_EQ(tally.never, 0) << tally;
    EXPECT_EQ(tally.stray, 0) << tally;
    EXPECT_LE(tally.twice, c.losses) << tally;
    EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
  }
}

// After a link recovery the row scan goes back five rows and carries on from there with its column
// and direction; what lies further back is struck by a further pass at the end. Shown on a white
// map by making two rows pending again at the moment of the recovery: the scan was in row 12, going
// right, so row 7 is met again right after the recovery and row 6 only at the very end.
TEST_F(EngravingOnTheMachine, PrinterBacksUpFiveRowsAfterARecovery) {
  h.LoadPicture(testing::GreyBmp24(kW, kH, 255));
  h.Connect();
  h.state().Xcur = 5;
  h.state().Ycur = 2;
  dots = h.DotsToStrike();
  ASSERT_EQ(dots.size(), static_cast<std::size_t>(kW * kH));
  sim::Machine* unplugged = nullptr;
  std::size_t strikesAtPlug = 0;
  h.platform.OnYield([&] {
    State& s = h.state();
    if (s.Ycur != 12 || s.Xcur != 18) return false;
    unplugged = &h.bus.Unplug(0);
    h.platform.OnYield([&] {
      if (h.state().Link.Searches() == 0) return false;
      for (int32_t y : {6, 7})
        for (int32_t x = 0; x < kW; ++x)
          h.state().Pending[static_cast<std::size_t>(x + y * kW)] = 3;
      return true;
    });
    h.platform.After(2000, [&] {
      h.bus.Plug(*unplugged, 3);
      strikesAtPlug = h.Strikes();
    });
    return true;
  });
  h.Engrave(0);
  ASSERT_GT(strikesAtPlug, 0u);

  // The job goes on in row 12 with the dot it was about to strike (which one depends on where in
  // the write-out the cable went), then the scan is five rows back, in its own column and direction.
  const std::vector<Dot> afterRecovery = h.StruckDots(strikesAtPlug);
  ASSERT_GE(afterRecovery.size(), 2u);
  EXPECT_EQ(afterRecovery[0].y, 12);
  EXPECT_GE(afterRecovery[0].x, 19);
  EXPECT_EQ(afterRecovery[1].y, 7);
  EXPECT_GE(afterRecovery[1].x, 19);
  const auto lastOfTheMap = std::find(afterRecovery.begin(), afterRecovery.end(), Dot{0, kH - 1});
  ASSERT_NE(lastOfTheMap, afterRecovery.end());
  EXPECT_TRUE(
      std::all_of(std::next(lastOfTheMap), afterRecovery.end(), [](const Dot& d) { return d.y <= 7; }));
  EXPECT_EQ(
      std::count_if(std::next(lastOfTheMap), afterRecovery.end(), [](const Dot& d) { return d.y == 6; }), kW)
      << "row 6 in the pass at the end";
  // The two rows made pending again are struck twice; the carriage was on its way to its dot when
  // the cable went, so no other dot is.
  EXPECT_EQ(h.TallyWorkpiece(dots), (Tally{2 * kW, 0, 0}));
  ExpectCompleted();
}

// The program is killed in the middle of a job and started again on the same program folder; the
// machine kept its number and its position. The operator connects it, loads the file from the list
// and presses "Продолжить". The file names every dot the program had recorded, each as the machine
// confirmed it: the strikes on their way at the kill, which the machine made afterwards, are struck
// again.
TEST_F(EngravingOnTheMachine, KilledProgramResumesFromTheFileInTheList) {
  struct Killed {};
  h.platform.OnYield([&]() -> bool {
    if (h.Strikes() < 300) return false;
    throw Killed{};
  });
  EXPECT_THROW(h.Engrave(0), Killed);
  const int32_t doneCount = h.state().DoneCount;
  h.Kill();
  h.LetTheMachineFinish();  // the machine works off what its bridge chip still holds
  ASSERT_LT(h.Strikes(), dots.size());

  h.StartProgram();
  h.Connect();
  ASSERT_EQ(h.state().LinkCode, link_code::kOnline);
  EXPECT_EQ(h.window().message.text, "\rКоординаты положения курсора взяты из станка");
  h.program().Click(N::VisSovm, 1);
  Control& list = h.window()(N::File2);
  ASSERT_EQ(list.items, std::vector<std::string>{fs::path(memPath).filename().string()});
  h.platform.RunFor(150);
  list.listIndex = 0;
  h.program().Click(N::File2);
  EXPECT_EQ(h.state().MemPath, memPath);
  EXPECT_EQ(h.state().DoneCount, doneCount) << "every entry recorded";
  // The carriage is taken to stand at the file's cursor: the operator aligns it by hand (drives
  // off), which the virtual machine's record, kept in the frame the program declares, already is.
  h.Engrave(1);

  const Tally tally = h.TallyWorkpiece(dots);
  EXPECT_EQ(tally.never, 0) << tally;
  EXPECT_EQ(tally.stray, 0) << tally;
  EXPECT_LE(tally.twice, static_cast<int>(kStrikesInFlight)) << tally;
  EXPECT_TRUE(h.window().message.visible);
  EXPECT_EQ(h.window().message.text, "\r\rГравировка выполнена");
  EXPECT_FALSE(fs::exists(memPath));
}

TEST_F(EngravingOnTheMachine, ClosingTheWindowDuringAJobLetsGoOfTheMachineInOrder) {
  const fs::path conf = h.platform.ProgramFolder() / "conf.ini";
  ASSERT_TRUE(fs::remove(conf));
  h.platform.OnYield([&] {
    if (h.Strikes() < 200) return false;
    h.program().lifecycle.Form_QueryUnload(0, 0);
    return true;
  });
  EXPECT_THROW(h.Engrave(0), testing::ProgramEnded);
  EXPECT_FALSE(h.window().form.visible);
  h.LetTheMachineFinish();

  EXPECT_EQ(h.machine().X(), 2 * 5) << "back at the start point";
  EXPECT_EQ(h.machine().Y(), 2 * 2);
  EXPECT_FALSE(h.machine().DrivesOn());
  const std::vector<uint8_t> sent = h.wire.WrittenTo(0);
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(std::vector<uint8_t>(sent.end() - 7, sent.end()), (std::vector<uint8_t>{97, 0, 0, 0, 96, 97, 0}));
  EXPECT_TRUE(fs::exists(conf)) << "the settings are written again";
  EXPECT_EQ(h.state().LinkCode, link_code::kNoMachine);

  // The file names every dot the machine struck, with the start point as its cursor.
  const std::vector<uint8_t> file = h.MemFile(memPath);
  EXPECT_EQ((Dot{Int32At(file, 12), Int32At(file, 16)}), (Dot{5, 2}));
  // (Confirmations that come in while the drives-off bytes are written are recorded behind it.)
  const int32_t doneCount = Int32At(file, 0);
  EXPECT_LE(doneCount, h.state().DoneCount);
  ASSERT_GE(static_cast<int64_t>(file.size()), layout::DoneEntryAt(kW, kH, doneCount));
  std::vector<Dot> named;
  for (int32_t k = 0; k < doneCount; ++k) {
    const int32_t entry = Int32At(file, layout::DoneEntryAt(kW, kH, k));
    named.push_back({entry % kW, entry / kW});
  }
  std::vector<Dot> struck = h.StruckDots();
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  std::sort(struck.begin(), struck.end());
  EXPECT_EQ(named, struck);
}

TEST_F(EngravingOnTheMachine, PauseHoldsTheJobWhileTheMainTickRuns) {
  double progressAtPause = 0;
  std::size_t writesAtPause = 0;
  std::size_t strikesTwoSecondsIn = 0;
  std::size_t strikesAtTheEndOfThePause = 0;
  std::size_t writesDuringThePause = 0;
  std::vector<uint8_t> sentDuringThePause;
  h.platform.OnYield([&] {
    if (h.Strikes() < 100) return false;
    h.window()(N::Pause, 0).value = 1;
    h.program().Click(N::Pause, 0);
    EXPECT_EQ(h.window()(N::Pause, 1).value, 1);
    // The dot under way is sent; the job holds before the next one.
    h.platform.After(500, [&] {
      progressAtPause = h.state().ProgressDone;
      writesAtPause = h.wire.writes.size();
    });
    h.platform.After(2000, [&] { strikesTwoSecondsIn = h.Strikes(); });
    h.platform.After(10000, [&] {
      strikesAtTheEndOfThePause = h.Strikes();
      EXPECT_EQ(h.state().ProgressDone, progressAtPause) << "no dot was sent";
      for (std::size_t w = writesAtPause; w < h.wire.writes.size(); ++w) {
        const auto& bytes = h.wire.writes[w].bytes;
        sentDuringThePause.insert(sentDuringThePause.end(), bytes.begin(), bytes.end());
      }
      writesDuringThePause = h.wire.writes.size() - writesAtPause;
      h.window()(N::Pause, 0).value = 0;
      h.program().Click(N::Pause, 0);
    });
    return true;
  });
  h.Engrave(0);

  EXPECT_EQ(h.window()(N::Pause, 1).value, 0);
  // The machine worked off what it held, then got nothing to strike: what went out were the main
  // tick's keep-alives (the four timing registers about every 600 ms), the first of them carrying
  // the strike byte of the last dot sent, which was still queued.
  EXPECT_EQ(strikesAtTheEndOfThePause, strikesTwoSecondsIn);
  EXPECT_GE(writesDuringThePause, 12u) << "the main tick kept running";
  int strikes = 0;
  for (const testing::WireCommand& c : testing::ParseCommands(sentDuringThePause)) {
    EXPECT_TRUE(c.code == 32 || (c.code >= 64 && c.code <= 67)) << int{c.code};
    strikes += c.code == 32 ? 1 : 0;
  }
  EXPECT_LE(strikes, 1);
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
}

TEST_F(EngravingOnTheMachine, MapWithNothingToStrikeEndsAtOnce) {
  h.LoadPicture(testing::GreyBmp24(kW, kH, 0));
  h.Connect();
  h.state().Xcur = 5;
  h.state().Ycur = 2;
  memPath = h.state().MemPath;
  ASSERT_TRUE(h.DotsToStrike().empty());
  h.Engrave(0);
  EXPECT_EQ(h.Strikes(), 0u);
  ExpectCompleted();
}

TEST_F(EngravingOnTheMachine, SwitchToPrinterDuringAPlotterJobScansTheRowsAfresh) {
  h.ChooseOrder(true);
  h.platform.OnYield([&] {
    if (h.Strikes() < 150) return false;
    h.ChooseOrder(false);
    return true;
  });
  h.Engrave(0);
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
  // The strikes end in a serpentine from the top over the dots that were still pending.
  const std::vector<Dot> struck = h.StruckDots();
  std::size_t from = struck.size();
  for (std::size_t b = 0; b < struck.size(); ++b) {
    std::vector<Dot> rest(struck.begin() + static_cast<std::ptrdiff_t>(b), struck.end());
    std::vector<Dot> sorted = rest;
    std::sort(sorted.begin(), sorted.end());
    if (Serpentine(sorted) == rest) {
      from = b;
      break;
    }
  }
  EXPECT_GT(from, 150u);
  EXPECT_LT(from, 300u) << "the fresh scan took over soon after the switch";
}

TEST_F(EngravingOnTheMachine, OffsetXBelowZeroWrapsToSeven) {
  h.program().Click(N::VisSovm, 1);
  h.platform.RunFor(150);
  h.program().Click(N::Mov, 4);
  EXPECT_EQ(h.state().Offsets[0], 7);
  EXPECT_EQ(h.window()(N::Smtext).caption, "Смещения:   X = 7      Y = 0");
  h.LetTheMachineFinish();
  EXPECT_EQ(h.machine().OffsetX(), 7);
  h.program().Click(N::Mov, 5);
  h.LetTheMachineFinish();
  EXPECT_EQ(h.machine().OffsetX(), 0);
}

// Each button of the panel steps what it names: the cursor by one dot (0 left, 1 right, 2 up,
// 3 down), the offsets (4, 5 the X offset down and up, 6, 7 the Y offset), 8 strikes once.
TEST_F(EngravingOnTheMachine, RestoreButtonsStepWhatTheyName) {
  h.program().Click(N::VisSovm, 1);
  h.platform.RunFor(150);
  const int32_t x = h.state().Xcur;
  const int32_t y = h.state().Ycur;
  const struct {
    int16_t button;
    int32_t dx, dy;
    uint8_t offsetX, offsetY;
  } steps[] = {{1, 1, 0, 0, 0}, {3, 1, 1, 0, 0}, {0, 0, 1, 0, 0}, {2, 0, 0, 0, 0},
               {5, 0, 0, 1, 0}, {7, 0, 0, 1, 1}, {4, 0, 0, 0, 1}, {6, 0, 0, 0, 0}};
  for (const auto& step : steps) {
    h.program().Click(N::Mov, step.button);
    h.LetTheMachineFinish();
    EXPECT_EQ(h.state().Xcur, x + step.dx) << step.button;
    EXPECT_EQ(h.state().Ycur, y + step.dy) << step.button;
    EXPECT_EQ(h.machine().OffsetX(), step.offsetX) << step.button;
    EXPECT_EQ(h.machine().OffsetY(), step.offsetY) << step.button;
  }
  const std::size_t struck = h.machine().Workpiece().size();
  h.program().Click(N::Mov, 8);
  h.platform.RunFor(1000);  // the strike waits in the queue for the idle machine's keep-alive
  h.LetTheMachineFinish();
  EXPECT_EQ(h.machine().Workpiece().size(), struck + 1);
  EXPECT_EQ(h.state().StrikeTimes[0], 5000);
}

// A cursor step on the restore panel saves the cursor in a file that holds nothing else yet: a
// file of 20 bytes with width 0, which the list offers and which is deleted when selected.
TEST_F(EngravingOnTheMachine, FileOfACursorStepOnlyIsDeletedWhenSelected) {
  h.program().Click(N::VisSovm, 1);
  h.platform.RunFor(150);
  h.program().Click(N::Mov, 1);
  h.LetTheMachineFinish();
  EXPECT_EQ(h.machine().X(), 2 * 6);
  EXPECT_EQ(h.machine().Y(), 2 * 2);
  EXPECT_EQ(h.state().StatusLine, "Перемещение Курсора");
  ASSERT_EQ(fs::file_size(memPath), 20u);
  h.program().restore.RefreshFileList();
  Control& list = h.window()(N::File2);
  ASSERT_EQ(list.items.size(), 1u);
  list.listIndex = 0;
  h.program().Click(N::File2);
  EXPECT_FALSE(fs::exists(memPath));
  EXPECT_EQ(h.state().MemPath, "");
  EXPECT_EQ(h.state().MemOpen, 0);
  EXPECT_EQ(h.state().Qualy, 1);
  EXPECT_TRUE(list.items.empty());
  EXPECT_EQ((Dot{h.state().Xcur, h.state().Ycur}), (Dot{6, 2})) << "the saved cursor";
}

// A job broken off in the middle in each of the ways a workshop sees, then resumed from its
// autosave file in the restore panel: together the two runs strike every dot once, except as stated.
TEST_F(EngravingOnTheMachine, BrokenJobsResumeFromTheirFile) {
  enum class Break {
    Cancel,
    WindowClosed,
    WindowClosedAsAStrikeIsQueued,
    WindowClosedAsAResyncIsAnswered,
    RecoveryGivenUp,
    CancelDuringTheSearch,
    MachineStalls
  };
  const struct {
    const char* what;
    Break how;
    Tally tally;
  } cases[] = {
      {"cancel", Break::Cancel, {0, 0, 0}},
      {"window closed", Break::WindowClosed, {0, 0, 0}},
      // The close comes in a yield of the write-out right after a dot's strike was queued, before
      // the dot was recorded: the strike goes to the machine with the queue, and the file has it.
      {"window closed as a strike is queued", Break::WindowClosedAsAStrikeIsQueued, {0, 0, 0}},
      // A command arrives garbled and the close comes in a yield of the answer's run of 240s, before
      // the strikes the machine threw away were taken back: the file leaves them to strike.
      {"window closed as a resynchronisation is answered", Break::WindowClosedAsAResyncIsAnswered, {0, 0, 0}},
      // The strikes the bridge chip held are taken back when the job ends and struck out of the
      // file, and so are struck by the resume.
      {"recovery given up", Break::RecoveryGivenUp, {0, 0, 0}},
      // "Отмена" while the link is searched for: the search ends as "Отключить" ends it, the job ends
      // as cancelled and takes back what the lost link took with it, and the operator plugs the
      // machine back and selects it again.
      {"cancel during the search", Break::CancelDuringTheSearch, {0, 0, 0}},
      // The machine stops taking data for 25 s; the program reports it after 20 s and lets go. The
      // machine works off what it holds once it comes to, and the operator connects it again.
      {"machine stalls", Break::MachineStalls, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngravingHarness run;
    PutOnThePortrait(run);
    const std::string file = run.state().MemPath;
    bool garbled = false;
    run.platform.OnYield([&] {
      if (run.Strikes() < 200) return false;
      if (c.how == Break::WindowClosedAsAStrikeIsQueued && !run.program().strike.StrikeUnderWayQueued())
        return false;
      if (c.how == Break::WindowClosedAsAResyncIsAnswered) {
        if (!garbled) {
          run.bus.Garble(0);
          garbled = true;
        }
        if (run.state().LinkStats[1] == 0) return false;
      }
      switch (c.how) {
        case Break::Cancel:
          run.program().Click(N::Can);
          break;
        case Break::WindowClosed:
        case Break::WindowClosedAsAStrikeIsQueued:
        case Break::WindowClosedAsAResyncIsAnswered:
          run.program().lifecycle.Form_QueryUnload(0, 0);
          break;
        case Break::RecoveryGivenUp:
          run.bus.Unplug(0);
          run.platform.After(3000, [&] { run.program().machines.SellB_Click(); });
          break;
        case Break::CancelDuringTheSearch: {
          sim::Machine& machine = run.bus.Unplug(0);
          run.platform.After(1000, [&] { run.program().Click(N::Can); });
          run.platform.After(2000, [&] { run.bus.Plug(machine, 0); });
          break;
        }
        case Break::MachineStalls:
          run.bus.Stall(0, 25000);
          break;
      }
      return true;
    });
    const bool closed = c.how == Break::WindowClosed || c.how == Break::WindowClosedAsAStrikeIsQueued ||
                        c.how == Break::WindowClosedAsAResyncIsAnswered;
    if (closed) {
      EXPECT_THROW(run.Engrave(0), testing::ProgramEnded);
    } else {
      run.Engrave(0);
    }
    ASSERT_TRUE(fs::exists(file));
    ASSERT_LT(run.Strikes(), dots.size());

    switch (c.how) {
      case Break::Cancel:
        break;
      case Break::WindowClosed:
      case Break::WindowClosedAsAStrikeIsQueued:
      case Break::WindowClosedAsAResyncIsAnswered:
        run.Kill();
        run.LetTheMachineFinish();
        run.StartProgram();
        run.Connect();
        break;
      case Break::RecoveryGivenUp:
        run.bus.Plug(run.machine(), 0);
        run.Connect(true);
        break;
      case Break::CancelDuringTheSearch:
        ASSERT_EQ(run.state().LinkCode, link_code::kNoMachine) << "not searched for after the cancel";
        run.platform.RunFor(2000);  // plugged back meanwhile
        run.Connect(true);
        break;
      case Break::MachineStalls:
        run.platform.RunFor(10000);  // the operator reads the message
        run.Connect(true);
        break;
    }
    ResumeFromItsFile(run);

    EXPECT_EQ(run.TallyWorkpiece(dots), c.tally);
    ExpectCompleteWithout(run, file);
  }
}

// The cable goes just after the last dot was sent, while the machine still works off the last
// fifty. The end of the job waits for the recovery, finds those strikes lost, and strikes them
// before it ends: the job completes, the dot under way when the cable went struck twice at most.
TEST_F(EngravingOnTheMachine, LinkLostAtTheVeryEndStrikesTheLostDotsBeforeTheJobEnds) {
  sim::Machine* unplugged = nullptr;
  h.platform.OnYield([&] {
    const State& st = h.state();
    if (st.JobState != 1 || st.ProgressTotal != static_cast<double>(dots.size()) ||
        st.ProgressDone < st.ProgressTotal)
      return false;
    unplugged = &h.bus.Unplug(0);
    h.platform.After(2000, [&] { h.bus.Plug(*unplugged, 0); });
    return true;
  });
  h.Engrave(0);
  ASSERT_NE(unplugged, nullptr);
  EXPECT_GT(h.program().strike.TakenBack(), 0);
  EXPECT_EQ(h.TallyWorkpiece(dots), (Tally{1, 0, 0}));
  ExpectCompleted();
}

// Noise on the line from the machine: the program drains what it cannot read, losing the
// confirmations among it, and the 32nd such error cycles the USB port, which empties the bridge
// chip; the job recovers and completes.
TEST_F(EngravingOnTheMachine, NoiseFromTheMachineIsRecoveredFrom) {
  int bursts = 0;
  std::function<void()> burst = [&] {
    if (h.state().JobState != 1 || ++bursts > 60) return;
    h.bus.Noise(0, 40);
    h.platform.After(150, burst);
  };
  h.platform.After(1000, burst);
  h.Engrave(0);
  EXPECT_GE(h.state().LinkStats[2], 32) << "input errors";
  EXPECT_GE(h.state().LinkStats[0], 1) << "port cycles";
  // The confirmations lost in the noise belong to strikes that were made: none is taken back.
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
}

// A command to the machine arrives garbled: the machine asks to resynchronise and throws away what
// it received up to the run of 240s, strikes too. Those strikes are taken back and struck later, and
// the job completes with every dot struck once.
TEST_F(EngravingOnTheMachine, BadDataToTheMachineLosesNoDot) {
  for (const bool plotter : {false, true}) {
    SCOPED_TRACE(plotter ? "plotter" : "printer");
    EngravingHarness run;
    PutOnThePortrait(run);
    run.ChooseOrder(plotter);
    run.platform.OnYield([&] {
      if (run.Strikes() < 150) return false;
      run.bus.Garble(0);
      return true;
    });
    run.Engrave(0);
    EXPECT_EQ(run.state().LinkStats[1], 1) << "one resynchronisation";
    EXPECT_GT(run.program().strike.TakenBack(), 0);
    EXPECT_EQ(run.TallyWorkpiece(dots), kExact);
    EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
  }
}

// The machine reports a processor failure: the job ends with its file, the strikes the bridge chip
// held are thrown away and taken back. The operator switches the machine off and on, selects it
// again and resumes from the file: every dot is struck once. A report that was only noise on the
// line ends the job the same way: the machine strikes nothing more of what its chip held, and the
// strikes it confirmed before the report stay done.
TEST_F(EngravingOnTheMachine, ProcessorFailureLeavesTheRestToTheResume) {
  const struct {
    const char* what;
    bool realFailure;
    Tally tally;
  } cases[] = {
      {"processor failure", true, {0, 0, 0}},
      {"a lone 4 on the line", false, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngravingHarness run;
    PutOnThePortrait(run);
    const std::string file = run.state().MemPath;
    run.platform.OnYield([&] {
      if (run.Strikes() < 150) return false;
      if (c.realFailure) {
        run.bus.FailProcessor(0);
      } else {
        const uint8_t report[] = {4};
        run.machine().InjectNoise(report);
      }
      return true;
    });
    run.Engrave(0);
    EXPECT_EQ(run.window().message.text, "\r\rОшибка  51\rСбой процессора");
    ASSERT_TRUE(fs::exists(file));
    run.LetTheMachineFinish();
    const std::size_t struckBeforeTheResume = run.Strikes();
    // Some fifty strikes were in the bridge chip; only those under way when the report came in are made.
    EXPECT_LE(struckBeforeTheResume, 160u);

    if (c.realFailure) run.bus.PowerCycle(0);
    run.program().message.Hide();
    run.Connect(true);
    ResumeFromItsFile(run);

    EXPECT_EQ(run.TallyWorkpiece(dots), c.tally);
    ExpectCompleteWithout(run, file);
  }
}

// A file dropped on the sketch during a job is refused with a message, and the job goes on with its
// machine and its map. A picture asked for just before "Старт" waits for the end of the job.
TEST_F(EngravingOnTheMachine, NoPictureIsLoadedWhileAJobRuns) {
  const fs::path other = h.platform.ProgramFolder() / "other.bmp";
  testing::WriteFile(other, testing::GreyBmp24(8, 8, 255));

  std::string said;
  h.platform.OnYield([&] {
    if (h.Strikes() < 100) return false;
    h.program().Drop(N::Lp, {other.string()});
    said = h.window().message.text;
    return true;
  });
  h.Engrave(0);
  EXPECT_EQ(said, "\rИдёт гравировка: изображение не загружено.");
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
  h.platform.RunFor(300);
  EXPECT_EQ(h.state().W, kW) << "the map stays";
  EXPECT_EQ(h.state().LinkCode, link_code::kOnline) << "the machine stays connected";

  h.state().Xcur = 5;
  h.state().Ycur = 2;
  memPath = h.state().MemPath;
  const std::size_t before = h.Strikes();
  h.platform.RunFor(150);
  h.state().PicturePath = other.string();
  h.program().Click(N::Engrave, 0);
  EXPECT_EQ(h.Strikes() - before, dots.size()) << "the whole job";
  h.platform.RunFor(300);
  EXPECT_EQ(h.state().W, 8) << "loaded once the job had ended";
}

// Dots on diagonals six apart: no dot on its own row within the nearby reach nor right above or
// below another, so the plotter reaches each one with a move on both axes.
std::vector<uint8_t> Diagonals() {
  return testing::Bmp24(48, 48, [](int32_t x, int32_t y) {
    return (x - y + 48) % 6 == 0 ? testing::Bgr{128, 128, 128} : testing::Bgr{0, 0, 0};
  });
}

// The machine is switched off and on in a job while its bridge chip stays on the bus: it loses what
// the chip held and counts its carriage from 0 where it stands, so it strikes off its place. The
// job stops by itself with its file and a message, once the confirmations stop fitting the strikes
// on account or the machine, asked who it is when they first did not, shows it lost its number; the
// operator selects the machine again, loads the file, aligns the carriage and resumes. Every dot is
// struck where it belongs; the strikes the machine made in its new count before the job stopped are
// off the map. A reset in the middle of the stream loses a chip full of strikes and the job stops
// within a few; one while a pause has nearly emptied the chip loses only the strike under way and
// the few behind it, and the moves on both axes that follow fit in the new count as well as in the
// old: its number stops the job within the chip's worth.
TEST_F(EngravingOnTheMachine, MachineSwitchedOffAndOnStopsTheJobForTheOperatorToAlign) {
  const struct {
    const char* what;
    std::vector<uint8_t> picture;
    bool plotter;
    bool inAPause;
    bool idle;  // reset in the pause once the machine has worked off everything
    std::size_t mostInTheNewCount;
  } cases[] = {
      {"printer", Portrait(), false, false, false, 8},
      {"plotter", Portrait(), true, false, false, 8},
      {"plotter on both axes, the chip nearly empty", Diagonals(), true, true, false, kStrikesInFlight},
      // Nothing is lost with the chip and every confirmation fits: only its number tells.
      {"printer, the machine idle in a pause", Portrait(), false, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngravingHarness run;
    run.LoadPicture(c.picture);
    const std::vector<Dot> toStrike = run.DotsToStrike();
    run.Connect();
    run.state().Xcur = 5;
    run.state().Ycur = 2;
    run.ChooseOrder(c.plotter);
    const std::string file = run.state().MemPath;
    std::size_t atReset = 0;
    testing::NeedlePoint shift;  // where the carriage stood: the machine's new 0
    const auto powerCycle = [&] {
      atReset = run.Strikes();
      shift = {run.machine().X(), run.machine().Y()};
      run.bus.PowerCycle(0);
    };
    bool paused = false;
    run.platform.OnYield([&] {
      if (run.Strikes() < (c.inAPause ? 40u : 150u)) return false;
      if (c.inAPause) {
        run.window()(N::Pause, 0).value = 1;
        run.program().Click(N::Pause, 0);
        paused = true;
        if (c.idle) run.platform.After(1500, powerCycle);
        run.platform.After(2000, [&] {
          run.window()(N::Pause, 0).value = 0;
          run.program().Click(N::Pause, 0);
        });
      } else {
        powerCycle();
      }
      return true;
    });
    // In the pause the machine works off what it holds; the strike of the dot under way goes out
    // with the main tick's keep-alive, and the machine is reset while it strikes.
    run.wire.afterWrite = [&](const testing::RecordingDriver::Write& write) {
      if (c.idle || !paused || atReset != 0 || write.bytes.empty() || write.bytes[0] != 32) return;
      run.platform.clock().AdvanceUs(1000);
      ASSERT_TRUE(run.machine().Executing());
      ASSERT_LT(run.machine().BufferedIn(), 32u);
      powerCycle();
    };
    run.Engrave(0);

    ASSERT_GT(atReset, 0u);
    EXPECT_EQ(run.state().JobState, 0);
    EXPECT_EQ(run.state().LinkCode, link_code::kNoMachine);
    EXPECT_TRUE(run.window().message.visible);
    EXPECT_NE(run.window().message.text.find(DotStrike::kPositionLost), std::string::npos);
    EXPECT_EQ(run.window().message.icon, icon::kWarning);
    ASSERT_TRUE(fs::exists(file));
    const std::size_t atStop = run.Strikes();
    run.LetTheMachineFinish();
    // Nothing more of what the chip held is struck, only the strike under way, and the drives were
    // switched off as the machine was let go.
    EXPECT_LE(run.Strikes(), atStop + 1);
    EXPECT_FALSE(run.machine().DrivesOn());
    const std::size_t inTheNewCount = run.Strikes() - atReset;

    run.program().message.Hide();
    run.Connect(true);
    ResumeFromItsFile(run);  // after the operator aligned the carriage by hand

    std::vector<testing::NeedlePoint> needle;
    const auto& workpiece = run.machine().Workpiece();
    for (std::size_t i = 0; i < workpiece.size(); ++i) {
      const bool shifted = i >= atReset && i < atReset + inTheNewCount;
      needle.push_back({workpiece[i].x + (shifted ? shift.x : 0), workpiece[i].y + (shifted ? shift.y : 0)});
    }
    const Tally tally = testing::TallyStrikes(needle, toStrike);
    EXPECT_EQ(tally.never, 0) << tally;
    // The strikes in the machine's new count are off their dots: off the map, or on a dot that is
    // struck again where it belongs.
    EXPECT_LE(tally.stray, static_cast<int>(inTheNewCount)) << tally;
    EXPECT_LE(inTheNewCount, c.mostInTheNewCount);
    ExpectCompleteWithout(run, file);
  }
}

// The spare entry behind the last dot may hold an old tone after a crop: it is no dot, so it is
// neither counted nor waited for.
TEST_F(EngravingOnTheMachine, TheSpareEntryIsNoDot) {
  h.state().Tones[static_cast<std::size_t>(kW * kH)] = 255;
  h.Engrave(0);
  EXPECT_EQ(h.state().ProgressTotal, static_cast<double>(dots.size()));
  EXPECT_EQ(h.TallyWorkpiece(dots), kExact);
  ExpectCompleted();
}

}  // namespace
}  // namespace lumark
