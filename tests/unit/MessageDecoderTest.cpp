#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "job/Autosave.h"
#include "job/AutosaveLayout.h"
#include "job/DotStrike.h"
#include "link/InputBound.h"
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

TEST_F(Decoder, AMessageBehindADrainComesWithTheNextCall) {
  // Short: the check byte is missing. Its body read and the drain end at 200 ms, past the call's
  // time: a confirmation arriving just after is left to the next call, which acts on it as on any
  // other message, with the input-error mark cleared.
  h.driver.SendAt(201, Struck(300, 200));
  Receive({21, 10, 1});
  EXPECT_EQ(Pending(150, 100), 3);
  EXPECT_EQ(h.state.LinkStats[2], 1);
  h.program.decoder.IncomByte();
  EXPECT_EQ(Pending(150, 100), 0);
  EXPECT_EQ(h.state.LinkStats[2], 1);
}

// Whatever the machine sends, one call takes at most its share, a message begun read whole; the
// next calls take the rest, and nothing is lost or counted as an error.
TEST_F(Decoder, EachCallTakesItsShareAndLeavesTheRestToTheNext) {
  Bytes confirmations;
  for (int32_t i = 0; i < 1000; ++i) {
    const Bytes m = Struck(2 * (i % 160), 2 * (i / 160));
    confirmations.insert(confirmations.end(), m.begin(), m.end());
  }
  const struct {
    const char* what;
    Bytes atOnce;
    int32_t oneAMillisecond;  // keep-waiting messages arriving one a millisecond, without a pause
    std::size_t leftByTheFirstCall;
    int64_t msOfTheFirstCall;
    std::ptrdiff_t struck;
    int32_t stallMs;
  } cases[] = {
      // 683 confirmations make 4098 bytes: the one that reaches past 4096 is read whole.
      {"a burst of confirmations", confirmations, 0, 6000 - 4098, 0, 1000, 700},
      {"a burst of keep-waiting messages", Bytes(10000, 7), 0, 10000 - 4096, 0, 0, 0},
      {"messages a millisecond apart", {}, 400, 0, 50, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map(160, 110);
    h.state.StallMs = 700;
    const int64_t start = h.platform.clock().NowMs();
    for (int32_t ms = 1; ms <= c.oneAMillisecond; ++ms)
      h.driver.SendAt(start + ms, {7});
    Receive(c.atOnce);
    EXPECT_EQ(h.driver.incoming.size(), c.leftByTheFirstCall);
    EXPECT_EQ(h.platform.clock().NowMs() - start, c.msOfTheFirstCall);
    for (int call = 0; call < 20; ++call)
      h.program.decoder.IncomByte();
    EXPECT_TRUE(h.driver.incoming.empty());
    EXPECT_GE(h.platform.clock().NowMs() - start, c.oneAMillisecond);
    EXPECT_EQ(std::count(h.state.Pending.begin(), h.state.Pending.end(), 0), c.struck);
    EXPECT_EQ(h.state.StallMs, c.stallMs);
    EXPECT_EQ(h.state.LinkStats[2], 0);
    EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
  }
}

// A call's share ends with its 4096th byte or its 50th millisecond, across the wrap of the tick
// counter too.
TEST(InputBound, EndsWithTheBytesOrTheTime) {
  constexpr int32_t kStart = INT32_MAX - 10;
  const InputBound bound(1000, kStart);
  const struct {
    uint64_t taken;
    int32_t now;
    bool spent;
  } cases[] = {
      {1000, kStart, false},         {1000 + 4095, kStart + 10, false}, {1000 + 4096, kStart, true},
      {1000, INT32_MIN + 38, false},  // 49 ms after the start, the counter wrapped
      {1000, INT32_MIN + 39, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bound.Spent(c.taken, c.now), c.spent) << c.taken << " at " << c.now;
}

// The wait for the machine's identity goes on calling the decoder: a reply that comes behind more
// than one call's share is still found, and so are the confirmations before it.
TEST_F(Decoder, AReplyBehindMoreThanOneShareIsFoundByTheWaitForIt) {
  Bytes stream;
  for (int32_t i = 0; i < 1000; ++i) {
    const Bytes m = Struck(2 * (i % 160), 2 * (i / 160));
    stream.insert(stream.end(), m.begin(), m.end());
  }
  const Bytes reply{100, 35, 6, 28, 54, 16, 0, 32, 0, 0, 3};
  stream.insert(stream.end(), reply.begin(), reply.end());
  h.driver.Send(stream);
  EXPECT_EQ(h.program.setup.Stan_Get_Setup(100), 2);
  EXPECT_EQ(h.state.EchoNo, 3);
  EXPECT_EQ(std::count(h.state.Pending.begin(), h.state.Pending.end(), 0), 1000);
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
    bool searching;
    Bytes behindTheRun;
  } cases[] = {
      {"job's machine", false, {18, 44, 1, 200, 0, 250}},
      {"device asked during a recovery", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.driver.ClearRecord();
    h.state.JobState = 1;
    if (c.searching) {
      h.state.Link.Opened();
      h.state.Link.Identified();
      h.state.Link.SearchBegins();
      h.state.Link.Asking();
    }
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

// Noise on the line, longer than one call takes, with bytes at given places replaced.
Bytes NoiseWith(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> inserts) {
  Bytes noise(size, 0xA5);
  for (const auto& [at, bytes] : inserts)
    std::copy(bytes.begin(), bytes.end(), noise.begin() + static_cast<std::ptrdiff_t>(at));
  return noise;
}

Bytes Joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A read-off that one call leaves unfinished ends with the connection it came on: what the next
// connection sends is read as messages.
TEST_F(Decoder, AReadOffLeftUnfinishedEndsWithItsConnection) {
  const struct {
    const char* what;
    int32_t handle;
    bool failsMeanwhile;
  } cases[] = {
      {"another connection", 2, false},
      {"the link failed and came back", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.GoOnline();
    h.state.FirmwareCode = 0;
    Receive(Joined({99}, NoiseWith(6000, {})));
    ASSERT_TRUE(h.program.decoder.ReadingOff());
    h.driver.incoming.clear();
    if (c.failsMeanwhile) {
      h.state.LinkCode = link_code::kIoError;
      h.program.decoder.IncomByte();
      h.state.LinkCode = link_code::kOnline;
    }
    h.state.DevHandle = c.handle;
    EXPECT_FALSE(h.program.decoder.ReadingOff());
    Receive({100, 35, 6, 28, 54, 16, 0, 32, 0, 0, 3});
    EXPECT_EQ(h.state.FirmwareCode, 2);
  }
}

// A job on a 10 x 4 map whose first row has been struck: its ten strikes await their confirmations.
struct DecoderWithStrikesOnAccount : DecoderInAJob {
  void SetUp() override {
    DecoderInAJob::SetUp();
    h.window(ControlName::Can).enabled = true;
    h.program.strike.StartAccount();
    for (int32_t x = 0; x < 10; ++x)
      h.program.strike.AddPset(x, 0, 200);
    h.program.out.Flush(10000);
    h.driver.ClearRecord();
  }
  void TearDown() override { h.program.autosave.CloseJobFile(); }
  // What each write finds still unread from the machine, whether it comes while the decoder reads
  // input off, and when it comes.
  void RecordEachWrite() {
    h.driver.onWrite = [this](const Bytes&) {
      unreadAtWrite.push_back(h.driver.incoming.size());
      writtenWhileReadingOff = writtenWhileReadingOff || h.program.decoder.ReadingOff();
      writeMs.push_back(h.platform.clock().NowMs());
    };
  }
  std::vector<std::size_t> unreadAtWrite;
  bool writtenWhileReadingOff = false;
  std::vector<int64_t> writeMs;
};

// An input error whose drain is longer than one call takes: the drain goes on at the next call,
// nothing is written to the machine until it has ended, the confirmations among it count wherever
// the bound fell, and the error counts once. Being the 32nd, it cycles the port only once the line
// has fallen silent, when the machine has no strike under way.
TEST_F(DecoderWithStrikesOnAccount, ADrainLongerThanACallGoesOnAtTheNext) {
  h.state.LinkStats[2] = 31;
  // The first call takes the code and 4096 bytes: the confirmation at 4093 is cut by its end.
  Receive(Joined({99}, NoiseWith(6000, {{1000, Struck(0, 0)}, {4093, Struck(2, 0)}, {5000, Struck(4, 0)}})));
  EXPECT_EQ(h.state.LinkStats[2], 32);
  EXPECT_EQ(h.state.LinkStats[0], 0);
  EXPECT_TRUE(h.program.decoder.ReadingOff());
  EXPECT_FALSE(h.program.strike.OnAccount(0));
  EXPECT_TRUE(h.program.strike.OnAccount(1));

  RecordEachWrite();
  h.program.out.SendBytes({0, 0, 0}, 10000);
  h.program.out.Flush(10000);
  EXPECT_EQ(unreadAtWrite, std::vector<std::size_t>{0});
  EXPECT_FALSE(writtenWhileReadingOff);
  EXPECT_EQ(h.driver.calls, std::vector<std::string>{"FT_CyclePort(1)"});
  EXPECT_FALSE(h.program.decoder.ReadingOff());
  for (const int32_t dot : {1, 2})
    EXPECT_FALSE(h.program.strike.OnAccount(dot)) << dot;
  EXPECT_EQ(h.state.LinkStats[2], 32);
  EXPECT_EQ(h.state.LinkStats[0], 1);
  EXPECT_EQ(h.state.LinkCode, link_code::kOnline);
}

// The machine asks to resynchronise while it works in step, and more comes behind the request than
// one read-off takes, its confirmations of dots 1 to 4 last. Those strikes were made; the others of the
// row are taken back as thrown away, but only once everything behind the request has been read, and
// the move to the target goes out only then. The same holds when the window closes meanwhile.
TEST_F(DecoderWithStrikesOnAccount, WhatComesBehindAResynchronisationRequestIsReadBeforeAnythingIsTakenBack) {
  Bytes confirmations = Struck(0, 0);
  for (int32_t x = 1; x < 5; ++x)
    confirmations = Joined(confirmations, Struck(2 * x, 0));
  const Bytes behind =
      NoiseWith(5000, {{100, Struck(0, 0)}, {4500, Bytes(confirmations.begin() + 6, confirmations.end())}});
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "window closed while reading off" : "read off to its end");
    SetUp();
    h.state.LinkStats = {};
    writeMs.clear();
    RecordEachWrite();
    h.state.TargetX = 6;
    const int64_t start = h.platform.clock().NowMs();
    if (closed)
      h.platform.OnYield([this] {
        if (!h.program.decoder.ReadingOff()) return false;
        h.program.machines.USB_Close();
        return true;
      });
    // What comes behind the request arrives once the run of 240s has gone out.
    h.driver.SendAt(start + 10, behind);
    Receive({6});
    EXPECT_FALSE(h.program.decoder.ReadingOff());
    EXPECT_EQ(h.state.LinkStats[1], 1);
    EXPECT_EQ(h.state.LinkStats[2], 0);
    // Closed meanwhile, the machine never shows its number after the request: the confirmations it
    // sent while in doubt are not trusted either, and those dots are struck again rather than risked.
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(Pending(x, 0), x < 5 && !closed ? 0 : 3) << x;
    // The run of 240s goes out in three blocks before anything comes behind it; the rest of it and
    // what follows, only once the reading off has met 100 ms of silence.
    EXPECT_FALSE(writtenWhileReadingOff);
    ASSERT_GE(writeMs.size(), 4u);
    EXPECT_LT(writeMs[2], start + 10);
    EXPECT_GE(writeMs[3], start + 110);
    EXPECT_EQ(h.state.LinkCode, closed ? link_code::kNoMachine : link_code::kOnline);
    TearDown();
  }
}

}  // namespace
}  // namespace lumark
