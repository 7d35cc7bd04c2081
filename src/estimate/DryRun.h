#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "job/DotOrder.h"

namespace lumark {

class Program;

// What a job would start from, copied out of the program: the dot map and its pending marks, the
// cursor, the fine offsets and the settings panel. It owns all its data, so a dry run on it may run
// on another thread while the program goes on.
struct JobCopy {
  int32_t W = 0;
  int32_t H = 0;
  int32_t Qualy = 1;
  std::vector<uint8_t> Tones;
  std::vector<uint8_t> Pending;
  int32_t Xcur = 0;
  int32_t Ycur = 0;
  std::array<int16_t, 2> Offsets{};
  // The texts of the settings boxes: strike, return, then the six step intervals.
  std::array<std::string, 8> times;
  int resolutionItem = 1;
  // While the restore panel is shown the carriage moves at the restoring step intervals; its
  // "Продолжить" is pressed there.
  bool restorePanelShown = false;
  // "Продолжить" on the pending dots rather than "Старт" on the whole map.
  bool continued = false;
  // Where the dry run keeps its own program folder while it runs: the program folder of the
  // program it was copied from, so that what a killed program leaves is found at its next start;
  // the system's temporary folder when empty.
  std::filesystem::path scratchParent;
  // The revision of the program's map that was copied.
  uint64_t mapRevision = 0;

  // The copy of the job the program's state describes now.
  static JobCopy Of(const Program& program, bool continued);
  // Whether the program's state still describes this job. The map is not compared: its revision is.
  bool Matches(const Program& program, bool continuedJob) const;
};

// Whether "Продолжить" would continue a broken job: one in memory, some of its dots struck, others
// pending.
bool PartlyDone(const Program& program);

struct DryRunResult {
  int64_t machineUs = 0;  // the machine's working time from the job's start to its return
  int64_t strikes = 0;
  bool complete = false;  // the job ended with every dot struck
};

// How much of the window's work a dry run's job does: all of it, or, with the window unseen, none
// of what only shows (the status texts and the control states stay as the job found them); the
// machine gets the same bytes either way.
enum class DryRunWindow : uint8_t { Shown, Unseen };

// The job run through the program's own engraving code, by a program object of its own on a
// virtual clock, against a virtual machine: the machine time is what the machine's firmware model
// spends on the very bytes the program sends. `stop` (when given) ends the run early by throwing
// DryRunStopped.
DryRunResult DryRun(const JobCopy& job, JobOrder order, const std::atomic<bool>* stop = nullptr,
                    DryRunWindow window = DryRunWindow::Unseen);

}  // namespace lumark
