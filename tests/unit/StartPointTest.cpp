/*
 * Checks the ways to set the start point: the nine presets and clicks on the sketch, each either
 * declaring where the carriage is or driving it there. Declaring a preset changes the cursor and,
 * online, tells the machine at once; driving runs a whole operation that waits for the machine and
 * keeps the cursor in the autosave. The fixture answers status requests from inside the write
 * callback, so the reply is there when the wait looks for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/Harness.h"
#include "support/WireCommands.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Harness;

constexpr int16_t kLeft = 1;
constexpr int16_t kRight = 2;
// The value equals kRight but belongs to another argument: this is a bit of the shift state, so it
// can be combined with 1.
constexpr int16_t kCtrl = 2;

struct StartPoint : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    h.state.W = 5;
    h.state.H = 7;
    h.state.StepTimes = {1000, 1100, 2000, 2100, 3000, 3100};
    h.state.StrikeTimes = {5000, 3000, 1000, 1100};
    h.state.MemPath = (h.platform.ProgramFolder() / "21.12.2026 1-49-37.mem").string();
    // The machine answers every status request at once.
    h.driver.onWrite = [this](const Bytes& block) {
      // The whole block is searched, so a 144 anywhere in it brings an answer.
      if (std::find(block.begin(), block.end(), 144) != block.end())
        h.driver.Send({100, 35, 6, 28, 55, 0, 0, 0, 0, 0, 0});
    };
  }
  void MoveMode() {
    // The value has to be set first, since the click takes the mode from it.
    h.window(ControlName::PhLog).value = 1;
    h.program.Click(ControlName::PhLog);
  }
  Bytes Autosave() const {
    // A missing file reads as an empty vector.
    std::ifstream in(h.state.MemPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The autosave file after Save(Autosave::What::Cursor) into a new file: zeros up to the cursor, then the
  // cursor.
  static Bytes CursorOnly(uint8_t x, uint8_t y) {
    // Both numbers take four bytes, low byte first, so setting one byte is enough up to 255.
    Bytes file(20, 0);
    file[12] = x;
    file[16] = y;
    return file;
  }
  Harness h;
};

TEST_F(StartPoint, PresetsAreCornersEdgeMiddlesAndCentre) {
  const struct {
    int32_t W, H;
    std::array<WalkPoint, 9> presets;
  } cases[] = {
      // Before any picture: half of 1 rounds to 0, so every preset is the one dot.
      {1, 1, {}},
      // Half of 5 is 2 and half of 7 is 4, halves going to the even neighbour.
      {5, 7, {{{0, 0}, {2, 0}, {4, 0}, {0, 4}, {2, 4}, {4, 4}, {0, 6}, {2, 6}, {4, 6}}}},
  };
  for (const auto& c : cases) {
    h.state.W = c.W;
    h.state.H = c.H;
    // Presets run row by row: the column is i % 3 and the row i / 3.
    for (int16_t i = 0; i < 9; ++i) {
      // No preset gives this value, so a coordinate left untouched is noticed.
      h.state.Xcur = h.state.Ycur = -9;
      h.program.Click(ControlName::Pos, i);
      EXPECT_EQ((WalkPoint{h.state.Xcur, h.state.Ycur}), c.presets[static_cast<std::size_t>(i)])
          << c.W << "x" << c.H << " preset " << i;
    }
  }
  EXPECT_TRUE(h.driver.writes.empty());
}

TEST_F(StartPoint, DeclaredPresetTellsTheMachineYThenX) {
  h.GoOnline();
  // Preset 8 is the far corner, dot (4, 6), which goes to the machine doubled as (8, 12).
  h.program.Click(ControlName::Pos, 8);
  EXPECT_EQ(h.state.Xcur, 4);
  EXPECT_EQ(h.state.Ycur, 6);
  // Set Y 12, set X 8, written out at once; no operation around it, no autosave.
  EXPECT_EQ(h.driver.writes, (std::vector<Bytes>{{21, 12, 0, 17, 20, 8, 0, 13}}));
  EXPECT_EQ(h.state.MotorsOn, 1);
  EXPECT_EQ(h.state.StatusLine, "");
  EXPECT_FALSE(std::filesystem::exists(h.state.MemPath));
}

TEST_F(StartPoint, DrivenPresetMovesWaitsAndKeepsTheCursorInTheAutosave) {
  h.GoOnline();
  MoveMode();
  h.program.Click(ControlName::Pos, 4);
  EXPECT_EQ(h.state.Xcur, 2);
  EXPECT_EQ(h.state.Ycur, 4);
  const auto& w = h.driver.writes;
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[0], (Bytes{0, 0, 0, 0, 22, 0, 5}));   // the operation opens
  EXPECT_EQ(w[2], (Bytes{18, 4, 0, 8, 0, 17}));     // to (2, 4): machine (4, 8)
  EXPECT_EQ(w[3], (Bytes{0, 0, 0, 0, 144, 0, 0}));  // and waits for the machine
  EXPECT_EQ(w[4], (Bytes{97, 0, 0}));               // before the drives go off
  EXPECT_EQ(h.state.StatusLine, "\rОперация выполнена");
  EXPECT_EQ(Autosave(), CursorOnly(2, 4));
}

TEST_F(StartPoint, DrivenPresetWithoutAMachineMovesNothing) {
  MoveMode();
  h.program.Click(ControlName::Pos, 8);
  // In move mode the cursor follows only a move that took place, so without a machine it stays and
  // nothing is saved.
  EXPECT_EQ(h.state.Xcur, 0);
  EXPECT_EQ(h.state.Ycur, 0);
  EXPECT_EQ(h.state.StatusLine, "\rОшибка");
  EXPECT_TRUE(h.driver.writes.empty());
  EXPECT_FALSE(std::filesystem::exists(h.state.MemPath));
}

TEST_F(StartPoint, ModeToggleShowsItsMode) {
  Control& mode = h.window(ControlName::PhLog);
  EXPECT_EQ(mode.caption, "Позиция");
  MoveMode();
  EXPECT_EQ(mode.caption, "Переместить");
  mode.value = 0;
  h.program.Click(ControlName::PhLog);
  EXPECT_EQ(mode.caption, "Позиция");
}

TEST_F(StartPoint, CtrlClickOnTheSketchDeclaresTheDot) {
  const struct {
    float x, y;
    int32_t qualy;
    WalkPoint dot;
  } cases[] = {
      {10, 20, 2, {20, 40}}, {2.5f, 3.5f, 1, {2, 4}},  // halves go to the even neighbour
  };
  for (const auto& c : cases) {
    // A sketch pixel stands for Qualy dots each way, so pixel (10, 20) at density 2 is dot (20,
    // 40).
    h.state.Qualy = c.qualy;
    h.program.MouseDown(ControlName::Lp, kLeft, kCtrl, c.x, c.y);
    EXPECT_EQ((WalkPoint{h.state.Xcur, h.state.Ycur}), c.dot) << c.x << "," << c.y;
  }
  EXPECT_FALSE(std::filesystem::exists(h.state.MemPath));
  EXPECT_EQ(h.state.StatusLine, "");
}

TEST_F(StartPoint, PlainClickOnTheSketchDrivesThereAndKeepsTheCursor) {
  h.GoOnline();
  h.program.MouseDown(ControlName::Lp, kLeft, 0, 3, 1);
  EXPECT_EQ(h.state.Xcur, 3);
  EXPECT_EQ(h.state.Ycur, 1);
  // The settings applied first gave new step intervals, which go out before the move.
  EXPECT_EQ(testing::MoveTargets(h.driver.Written()), (std::vector<testing::MachinePoint>{{6, 2}}));
  EXPECT_EQ(h.driver.writes.back(), (Bytes{97, 0, 0}));
  EXPECT_EQ(h.state.StatusLine, "Перемещение\rОперация выполнена");
  EXPECT_EQ(Autosave(), CursorOnly(3, 1));
}

TEST_F(StartPoint, OtherClicksOnTheSketchOnlySaveTheSettings) {
  h.GoOnline();
  const std::filesystem::path conf = h.platform.ProgramFolder() / "conf.ini";
  // Driving needs the left button with no shift state, and declaring needs exactly Ctrl; Ctrl
  // together with another key does neither.
  const struct {
    int16_t button, shift;
  } clicks[] = {{kRight, 0}, {kRight, kCtrl}, {kLeft, 1}, {kLeft, kCtrl | 1}, {4, 0}};
  for (const auto& click : clicks) {
    // File and strike time are reset in each round, so every click has to save and apply the
    // settings itself.
    std::filesystem::remove(conf);
    h.window(ControlName::WYZ).text = "7";
    h.state.StrikeTimes[0] = 0;
    h.program.MouseDown(ControlName::Lp, click.button, click.shift, 3, 1);
    EXPECT_TRUE(std::filesystem::exists(conf)) << click.button << "/" << click.shift;
    EXPECT_EQ(h.state.StrikeTimes[0], 7000) << click.button << "/" << click.shift;
  }
  EXPECT_EQ(h.state.Xcur, 0);
  EXPECT_EQ(h.state.Ycur, 0);
  EXPECT_TRUE(h.driver.writes.empty());
}

TEST_F(StartPoint, ClickOnTheSketchDuringAnOperationIsIgnored) {
  h.GoOnline();
  // An enabled Can control marks an operation under way. The click is dropped before the settings
  // are saved, so conf.ini does not appear.
  h.window(ControlName::Can).enabled = true;
  for (int16_t shift : {int16_t{0}, kCtrl})
    h.program.MouseDown(ControlName::Lp, kLeft, shift, 3, 1);
  EXPECT_EQ(h.state.Xcur, 0);
  EXPECT_EQ(h.state.Ycur, 0);
  EXPECT_TRUE(h.driver.writes.empty());
  EXPECT_FALSE(std::filesystem::exists(h.platform.ProgramFolder() / "conf.ini"));
}

}  // namespace
}  // namespace lumark
