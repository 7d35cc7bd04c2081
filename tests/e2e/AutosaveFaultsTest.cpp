#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "job/AutosaveLayout.h"
#include "job/AutosaveReader.h"
#include "support/EngravingHarness.h"
#include "support/FaultyFiles.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
namespace layout = autosave_layout;
using Bytes = std::vector<uint8_t>;
using N = ControlName;
using testing::Dot;
using testing::EngravingHarness;
using testing::FaultyFiles;

// A white picture: every one of its 320 dots is struck, five blocks of the done list. Each entry is
// written as the machine confirms its strike, so every dot brings writes of its own.
constexpr int32_t kW = 20;
constexpr int32_t kH = 16;
constexpr std::size_t kDotsBeforeTheCancel = 250;
// Strikes a machine can hold unconfirmed: its receive buffer full of the shortest move (4 bytes)
// and strike (1), and the one it is executing.
constexpr std::size_t kStrikesInFlight = 256 / (4 + 1) + 1;
// A dot is marked done in memory when its strike is queued and named in the file when the machine
// confirms it: in between lie the program's output queue (256 bytes) and the machine's buffer.
constexpr std::size_t kMostUncounted = 2 * kStrikesInFlight;

int32_t IndexOf(const Dot& d) {
  return d.x + d.y * kW;
}

// The dots the job has marked done in memory.
std::set<int32_t> MarkedInMemory(const State& s) {
  std::set<int32_t> marked;
  for (int32_t i = 0; i < kW * kH; ++i)
    if (s.Tones[static_cast<std::size_t>(i)] != 0 && s.Pending[static_cast<std::size_t>(i)] == 0)
      marked.insert(i);
  return marked;
}

std::set<int32_t> MarkedInFile(const AutosaveContents& c) {
  std::set<int32_t> marked;
  for (int32_t i = 0; i < kW * kH; ++i)
    if (c.pending[static_cast<std::size_t>(i)] == 0) marked.insert(i);
  return marked;
}

// What a file left behind must be: one that loads (or holds no job yet, when nothing was counted),
// counting every entry the file had taken whole, and naming no dot the job had not marked done.
// Killed while its writes went through, it lacks at most the strikes on their way.
void ExpectSound(const Bytes& file, int32_t counted, const std::set<int32_t>& markedInMemory, bool killed) {
  const AutosaveContents c = ReadAutosave(AutosaveBytes(file));
  ASSERT_NE(c.verdict, AutosaveVerdict::Refused) << c.refusal;
  if (c.verdict == AutosaveVerdict::Unusable) {
    EXPECT_EQ(counted, 0) << "a file without its map counted entries";
    return;
  }
  EXPECT_EQ(c.W, kW);
  EXPECT_EQ(c.H, kH);
  EXPECT_EQ(c.DoneCount, counted);
  const std::set<int32_t> marked = MarkedInFile(c);
  EXPECT_TRUE(std::includes(markedInMemory.begin(), markedInMemory.end(), marked.begin(), marked.end()));
  if (killed) {
    EXPECT_LE(markedInMemory.size(), marked.size() + kMostUncounted);
  }
}

// The file layer of a job whose files are looked at as the system holds them: a flush does not wait
// for the disk.
FaultyFiles QuickFiles() {
  FaultyFiles files{".mem"};
  files.toTheDisk = false;
  return files;
}

// A new program on a new machine loads the file from the restore panel and continues: together
// with the dots the file marks done, it strikes every dot, and calls the job done.
void ExpectResumeStrikesTheRest(const Bytes& file, const std::vector<Dot>& dots) {
  FaultyFiles files = QuickFiles();
  EngravingHarness run(&files);
  testing::WriteFile(run.platform.ProgramFolder() / "12-21-2026_01-49-37.mem", file);
  run.Connect();
  ASSERT_EQ(run.state().LinkCode, link_code::kOnline);
  ASSERT_EQ(run.LoadFirstFileOfTheRestoreList().size(), 1u);
  const std::set<int32_t> marked = MarkedInMemory(run.state());
  run.Engrave(1);
  std::set<int32_t> struck;
  for (const Dot& d : run.StruckDots())
    struck.insert(IndexOf(d));
  int never = 0;
  for (const Dot& d : dots)
    if (!marked.contains(IndexOf(d)) && !struck.contains(IndexOf(d))) ++never;
  EXPECT_EQ(never, 0);
  EXPECT_EQ(run.window().message.text, "\r\rГравировка выполнена");
}

struct Job {
  Job() {
    h.LoadPicture(testing::GreyBmp24(kW, kH, 255));
    dots = h.DotsToStrike();
    h.Connect();
    memPath = h.state().MemPath;
    // The count the file holds: each DoneCount written whole, as the writes go by.
    files.beforeWrite = [this](const FaultyFiles::Write& w) {
      if (w.offset == layout::kDoneCountAt && w.bytes.size() == 4 && !Failing())
        pendingCount = layout::Int32Of(w.bytes.first<4>());
      if (onWrite) onWrite(w);
      countAfterWrite = pendingCount;
    };
  }
  // Whether the write now being made fails.
  bool Failing() const {
    const int call = files.calls + 1;
    return files.failFrom > 0 && call >= files.failFrom && (files.failUntil == 0 || call <= files.failUntil);
  }

  FaultyFiles files = QuickFiles();
  EngravingHarness h{&files};
  std::vector<Dot> dots;
  std::string memPath;
  std::function<void(const FaultyFiles::Write&)> onWrite;
  int32_t pendingCount = 0;
  int32_t countAfterWrite = 0;
};

// The program is killed at each write to the autosave file of a job, before the write and halfway
// through it: each file left loads with every entry it had counted, and a resume from it strikes
// every dot.
TEST(AutosaveFaults, AKillAtAnyWriteLeavesAFileThatResumesTheJob) {
  Job job;
  ASSERT_EQ(job.dots.size(), static_cast<std::size_t>(kW * kH));
  struct Moment {
    Bytes file;
    int32_t counted;
    std::set<int32_t> marked;
  };
  std::vector<Moment> moments;
  job.onWrite = [&](const FaultyFiles::Write& w) {
    const int32_t counted = job.countAfterWrite;
    Bytes file = fs::exists(w.path) ? testing::ReadFile(w.path) : Bytes{};
    const std::set<int32_t> marked = MarkedInMemory(job.h.state());
    moments.push_back({file, counted, marked});
    if (w.bytes.size() > 4) {  // a write of one sector is never cut
      const std::size_t half = w.bytes.size() / 2;
      file.resize(std::max(file.size(), static_cast<std::size_t>(w.offset) + half), 0);
      std::copy_n(w.bytes.begin(), half, file.begin() + w.offset);
      moments.push_back({file, counted, marked});
    }
  };
  job.h.Engrave(0);
  ASSERT_EQ(job.h.window().message.text, "\r\rГравировка выполнена");
  ASSERT_GT(moments.size(), 60u);

  // Files that differ only beyond what they count resume alike.
  std::set<Bytes> resumed;
  for (std::size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE("moment " + std::to_string(i));
    const Moment& m = moments[i];
    ExpectSound(m.file, m.counted, m.marked, true);
    const AutosaveContents c = ReadAutosave(AutosaveBytes(m.file));
    const auto counted =
        std::min(m.file.size(), static_cast<std::size_t>(layout::DoneEntryAt(kW, kH, c.DoneCount)));
    if (c.verdict == AutosaveVerdict::Usable &&
        resumed.insert(Bytes(m.file.begin(), m.file.begin() + static_cast<std::ptrdiff_t>(counted))).second)
      ExpectResumeStrikesTheRest(m.file, job.dots);
  }
}

// A write to the autosave file fails at each point of a job in turn: on a disk that is full from
// then on, and as a single failure. The operator is told once, the job goes on to its cancel, the
// file left loads with every entry it had counted, "Продолжить" from memory strikes every dot, and
// so does a resume from the file. After a single failure the cancel writes everything it had held.
TEST(AutosaveFaults, AFailedWriteAtAnyPointIsToldAndLosesNoDot) {
  int writes = 0;
  {
    Job clean;
    clean.h.Engrave(0);
    writes = clean.files.calls;
  }
  ASSERT_GT(writes, 60);
  for (const bool fullDisk : {true, false}) {
    for (int failAt = 1; failAt <= writes; ++failAt) {
      SCOPED_TRACE((fullDisk ? "disk full from call " : "one failure at call ") + std::to_string(failAt));
      Job job;
      job.files.failFrom = failAt;
      job.files.failUntil = fullDisk ? 0 : failAt;
      int callsAtCancel = 0;
      job.h.platform.OnYield([&] {
        if (job.h.Strikes() < kDotsBeforeTheCancel) return false;
        callsAtCancel = job.files.calls;
        job.h.program().Click(N::Can);
        return true;
      });
      job.h.Engrave(0);
      if (job.files.calls < failAt) continue;  // the job ended before (the cancel writes less)
      EXPECT_NE(job.h.window().message.text.find("Не удаётся записать файл автосохранения"),
                std::string::npos);
      EXPECT_EQ(job.h.window().message.icon, 1);
      ASSERT_EQ(job.h.state().JobState, 0);

      Bytes file;
      if (fs::exists(job.memPath)) {
        file = testing::ReadFile(job.memPath);
        ExpectSound(file, job.countAfterWrite, MarkedInMemory(job.h.state()), false);
        if (!fullDisk && failAt <= callsAtCancel) {
          EXPECT_EQ(job.countAfterWrite, job.h.state().DoneCount) << "written whole at the cancel";
        }
      }
      job.h.program().Click(N::VisSovm, 1);
      job.h.Engrave(1);  // "Продолжить" from memory
      EXPECT_EQ(job.h.TallyWorkpiece(job.dots).never, 0);
      EXPECT_EQ(job.h.window().message.text, "\r\rГравировка выполнена");
      if (fullDisk && ReadAutosave(AutosaveBytes(file)).verdict == AutosaveVerdict::Usable)
        ExpectResumeStrikesTheRest(file, job.dots);
    }
  }
}

}  // namespace
}  // namespace lumark
