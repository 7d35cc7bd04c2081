#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "job/Autosave.h"
#include "job/AutosaveLayout.h"
#include "job/DotStrike.h"
#include "support/Harness.h"

namespace lumark {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Harness;

// A machine link with a W x H map of tone 200, every dot pending, and a sketch of the same size.
struct Decoder : ::testing::Test {
  void SetUp() override {
    h.platform.SetTimer(nullptr);
    h.GoOnline();
    Map(160, 110);
  }
  void Map(int32_t w, int32_t h_) {
    h.state.W = w;
    h.state.H = h_;
    const auto size = static_cast<std::size_t>(w * h_ + 1);
    h.state.Tones.assign(size, 200);
    h.state.Pending.assign(size, 3);
    h.window.sketch.Reset(w, h_, 0xFFFFFF);
  }
  uint8_t Pending(int32_t x, int32_t y) const {
    return h.state.Pending[static_cast<std::size_t>(x + y * h.state.W)];
  }
  // A strike confirmation at (X, Y) in machine units.
  static Bytes Struck(int X, int Y) {
    const Bytes body{static_cast<uint8_t>(X), static_cast<uint8_t>(X >> 8), static_cast<uint8_t>(Y),
                     static_cast<uint8_t>(Y >> 8)};
    int check = 5;
    for (uint8_t b : body)
      check += b;
    Bytes message{101};
    message.insert(message.end(), body.begin(), body.end());
    message.push_back(static_cast<uint8_t>(check));
    return message;
  }
  void Receive(const Bytes& bytes) {
    h.driver.Send(bytes);
    h.program.decoder.IncomByte();
  }
  Harness h;
};

TEST_F(Decoder, StrikeConfirmationMarksTheDot) {
  Receive({101, 44, 1, 200, 0, 250});
  EXPECT_EQ(Pending(150, 100), 0);
  EXPECT_EQ(h.window.sketch.At(150, 100), Rgb(0, 0, 200));
  EXPECT_EQ(h.state.LinkStats[2], 0);
  EXPECT_EQ(h.state.DoneCount, 0);  // no job: nothing recorded
}

TEST_F(Decoder, WrongCheckIsDroppedWithoutAnError) {
  Receive({101, 44, 1, 200, 0, 251});
  EXPECT_EQ(Pending(150, 100), 3);
  EXPECT_EQ(h.state.LinkStats[2], 0);
  EXPECT_TRUE(h.driver.incoming.empty());
}

TEST_F(Decoder, MachineUnitsRoundHalfToEven) {
  const struct {
    int X;
    int32_t qualy;
    int32_t dot;
  } cases[] = {{1, 1, 0}, {3, 1, 2}, {5, 1, 2}, {300, 1, 150}, {7, 2, 7}};
  for (const auto& c : cases) {
    Map(160, 110);
    h.state.Qualy = c.qualy;
    Receive(Struck(c.X, 0));
    EXPECT_EQ(Pending(c.dot, 0), 0) << c.X << " at Qualy " << c.qualy;
  }
  EXPECT_EQ(h.window.sketch.At(3, 0), Rgb(0, 0, 200));  // Qualy 2: dot 7 shows at pixel 3
}

TEST_F(Decoder, IdentityReply) {
  Receive({100, 35, 6, 28, 54, 16, 0, 32, 0, 0, 3});
  EXPECT_EQ(h.state.FirmwareCode, 2);
  EXPECT_EQ(h.state.MachineX, 16);
  EXPECT_EQ(h.state.MachineY, 32);
  EXPECT_EQ(h.state.EchoNo, 3);
}

TEST_F(Decoder, IdentityReplyOfSomethingElseIsIgnored) {
  for (const Bytes& reply : {Bytes{100, 35, 6, 28, 56, 16, 0, 32, 0, 0, 3},  // firmware byte 56
                             Bytes{100, 35, 7, 28, 54, 16, 0, 32, 0, 0, 3}}) {
    h.state.FirmwareCode = 0;
    h.state.EchoNo = 255;
    Receive(reply);
    EXPECT_EQ(h.state.FirmwareCode, 0);
    EXPECT_EQ(h.state.EchoNo, 255);
    EXPECT_EQ(h.state.LinkStats[2], 0);
  }
}

TEST_F(Decoder, UnknownCodeDrainsTheInputAndCounts) {
  Receive({99, 101, 44, 1, 200, 0, 250});
  EXPECT_EQ(h.state.LinkStats[2], 1);
  EXPECT_EQ(Pending(150, 100), 3);  // the confirmation behind it went with the drain
  EXPECT_TRUE(h.driver.incoming.empty());
}

TEST_F(Decoder, EveryThirtySecondInputErrorCyclesThePort) {
  for (int i = 1; i <= 64; ++i) {
    Receive({99});
    EXPECT_EQ(h.state.LinkStats[2], i);
    EXPECT_EQ(h.state.LinkStats[0], i / 32);
  }
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"FT_CyclePort(1)", "FT_CyclePort(1)"}));
}

TEST_F(Decoder, InputErrorMarkHoldsForTheRestOfTheCall) {
  // Short: the check byte is missing. Its body read and the drain end at 200 ms; a confirmation
  // arriving just after is still read and acted on in the same call, and counted as an error too.
  h.driver.SendAt(201, Struck(300, 200));
  Receive({21, 10, 1});
  EXPECT_EQ(Pending(150, 100), 0);
  EXPECT_EQ(h.state.LinkStats[2], 2);
}

TEST_F(Decoder, AxisValuesAreCheckedOnly) {
  const struct {
    Bytes message;
    int errors;
  } cases[] = {
      {{20, 10, 1, 16}, 0},
      {{21, 10, 1, 16}, 0},
      {{20, 10, 1, 17}, 1},
      {{2, 77}, 0},
      {{7}, 0},
      {{2}, 1},  // a code without its data byte is short
  };
  for (const auto& c : cases) {
    h.state.LinkStats = {};
    Receive(c.message);
    EXPECT_EQ(h.state.LinkStats[2], c.errors) << int(c.message[0]) << " " << c.message.size();
    EXPECT_EQ(h.state.LinkCode, 0);
  }
}

TEST_F(Decoder, KeepWaitingRestartsTheStallTime) {
  h.state.StallMs = 4700;
  Receive({7});
  EXPECT_EQ(h.state.StallMs, 0);
}

TEST_F(Decoder, ProcessorFailureEndsTheCall) {
  Receive({4, 101, 44, 1, 200, 0, 250});
  EXPECT_EQ(h.state.LinkCode, link_code::kProcessorFailure);
  EXPECT_EQ(h.driver.incoming.size(), 6u);  // left unread
}

TEST_F(Decoder, ReadFailureEndsTheCallWithItsStatus) {
  h.driver.readStatus = 4;
  Receive({101, 44, 1, 200, 0, 250});
  EXPECT_EQ(h.state.LinkCode, 4);
  EXPECT_EQ(Pending(150, 100), 3);
}

// The tick's decoder call: write-outs inside it run the tick again, which does not poll again.
TEST_F(Decoder, ResynchronisationOutsideAJob) {
  h.driver.Send({6, 1, 2, 3});
  h.program.tick.Main();
  EXPECT_EQ(h.state.LinkStats[1], 1);
  EXPECT_EQ(h.state.LinkStats[2], 0);
  EXPECT_EQ(h.driver.writes, std::vector<Bytes>(3, Bytes(33, 240)));
  EXPECT_EQ(h.program.out.OutCount(), 29);
  EXPECT_TRUE(h.driver.incoming.empty());
  EXPECT_EQ(h.state.SentX, -1);  // the next move goes out in full
  EXPECT_EQ(h.state.SentTimes[0], -1);
}

// In a job the target goes again behind the run of 240s; not while a link recovery asks a device
// who it is, which may be another machine.
TEST_F(Decoder, ResynchronisationInAJobSendsTheTargetAgain) {
  const struct {
    const char* what;
    int16_t recovering;
    Bytes behindTheRun;
  } cases[] = {
      {"job's machine", kFalse, {18, 44, 1, 200, 0, 250}},
      {"device asked during a recovery", kTrue, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.driver.ClearRecord();
    h.state.JobState = 1;
    h.state.Recovering = c.recovering;
    h.state.TargetX = 300;
    h.state.TargetY = 200;
    h.driver.Send({6});
    h.program.tick.Main();
    h.program.out.Flush(10000);
    const Bytes written = h.driver.Written();
    ASSERT_EQ(written.size(), 128u + c.behindTheRun.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 128), Bytes(128, 240));
    EXPECT_EQ(Bytes(written.begin() + 128, written.end()), c.behindTheRun);
  }
}

TEST_F(Decoder, StalledAnswerToResynchronisationStaysAFailure) {
  // The device takes nothing: the answer's write-out ends with code 50, and the drain that follows
  // reads successfully; the failure must survive it.
  h.driver.acceptLimit = 0;
  h.driver.Send({6, 1, 2});
  h.program.decoder.IncomByte();
  EXPECT_EQ(h.state.LinkCode, link_code::kNoData);
}

struct DecoderInAJob : Decoder {
  void SetUp() override {
    Decoder::SetUp();
    Map(10, 4);
    h.state.JobState = 1;
    h.state.MemPath = (h.platform.ProgramFolder() / "job.mem").string();
    h.window(ControlName::Can).enabled = true;
    ASSERT_TRUE(h.program.autosave.OpenJobFile());
  }
  // The job's strikes at these dots sent, in this order: the confirmations that follow fit them.
  void Strike(const std::vector<std::pair<int32_t, int32_t>>& dots) {
    for (const auto& [x, y] : dots)
      h.program.strike.AddPset(x, y, 200);
    h.program.out.Flush(10000);
  }
  Bytes File() const {
    std::ifstream in(h.state.MemPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(DecoderInAJob, SixtyFourthConfirmationWritesTheBatch) {
  h.program.autosave.Save(Autosave::What::Everything);  // the map, as a job begins
  Bytes messages;
  std::vector<std::pair<int32_t, int32_t>> dots;
  for (int i = 0; i < 64; ++i) {
    const Bytes m = Struck(2 * (i % 10), 2 * (i % 4));
    messages.insert(messages.end(), m.begin(), m.end());
    dots.emplace_back(i % 10, i % 4);
  }
  dots.emplace_back(1, 1);  // the 65th, confirmed last
  Strike(dots);
  h.driver.Send(Bytes(messages.begin(), messages.end() - 6));  // 63 confirmations
  h.program.decoder.IncomByte();
  EXPECT_EQ(h.state.DoneCount, 63);
  EXPECT_EQ(h.window.sketch.refreshes, 0u);
  EXPECT_EQ(autosave_layout::Int32Of(std::span<const uint8_t, 4>(&File().at(0), 4)), 63) << "written through";

  Receive(Bytes(messages.end() - 6, messages.end()));
  EXPECT_EQ(h.state.DoneCount, 64);
  EXPECT_EQ(h.state.SavedCount, 64);
  EXPECT_EQ(h.window.sketch.refreshes, 1u);
  const Bytes file = File();
  ASSERT_EQ(file.size(), 550u + 256u + 256u) << "a block behind it names no dot";
  for (std::size_t k = 0; k < 64; ++k) {
    const int32_t entry = autosave_layout::Int32Of(std::span<const uint8_t, 4>(&file[550 + 4 * k], 4));
    EXPECT_EQ(entry, static_cast<int32_t>((k % 10) + (k % 4) * 10)) << k;
  }
  EXPECT_EQ(autosave_layout::Int32Of(std::span<const uint8_t, 4>(&file[0], 4)), 64);

  Receive(Struck(2, 2));  // the 65th starts the ring again
  EXPECT_EQ(h.state.DoneRing[0], 11);
  EXPECT_EQ(h.state.DoneCount, 65);
}

TEST_F(DecoderInAJob, ConfirmationOutsideTheMapChangesNothingButTheErrorCount) {
  const std::vector<uint8_t> pendingBefore = h.state.Pending;
  Receive(Struck(20, 0));  // x = 10 = W
  Receive(Struck(0, 8));   // y = 4 = H
  EXPECT_EQ(h.state.LinkStats[2], 2);
  EXPECT_EQ(h.state.DoneCount, 0);
  EXPECT_EQ(h.state.DoneRing, (std::array<int32_t, 64>{}));
  EXPECT_EQ(h.state.Pending, pendingBefore);
}

TEST_F(DecoderInAJob, WriteErrorIsToldAndTheJobGoesOn) {
  h.state.MemPath = (h.platform.ProgramFolder() / "missing" / "job.mem").string();  // cannot be made
  EXPECT_FALSE(h.program.autosave.OpenJobFile());
  Strike(std::vector<std::pair<int32_t, int32_t>>(65, {0, 0}));
  for (int i = 0; i < 65; ++i)
    Receive(Struck(0, 0));
  EXPECT_EQ(h.state.DoneCount, 65);
  EXPECT_EQ(h.state.SavedCount, 64);
  EXPECT_EQ(h.state.DoneRing[0], 0);
  EXPECT_EQ(h.state.LinkCode, 0);
  EXPECT_TRUE(h.window.message.visible);
  EXPECT_EQ(h.window.message.icon, 1);
}

}  // namespace
}  // namespace lumark
