#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The engraving job: the order of the dots, pause, cancel and the end of the job. A job runs inside
// Engrave_Click; cancel, pause and the timer reach it through the yields of the calls it makes.
class EngravingRun {
 public:
  explicit EngravingRun(Program& program) : p_(program) {}

  // 0 "Старт": a new job on the loaded picture; 1 "Продолжить": the job restored from its autosave
  // file, or the one cancelled last, after the carriage has been realigned.
  void Engrave_Click(int16_t Index);
  void Can_Click();
  void Pause_Click(int16_t Index);

  // From the press of a job button until its job has ended.
  bool Running() const { return running_; }

  // The job "Продолжить" continues from memory: the one that last ended without completing, or the
  // one loaded from its autosave file. A new picture or an edit of the map ends it (its file stays).
  bool JobInMemory() const { return jobInMemory_; }
  void TakeJobFromFile() { jobInMemory_ = true; }
  void EndJobInMemory() { jobInMemory_ = false; }

 private:
  // What a dot of the map is to the job.
  bool IsPending(int32_t x, int32_t y) const;
  bool AnyPending() const;
  bool Cancelled() const;
  bool PrinterSelected() const;
  bool PlotterSelected() const;

  // Returns false when the job does not start.
  bool StartJob(int16_t Index);
  void RunMainLoop();
  void EndJob();

  // Runs the main tick once when nothing has been written to the machine for over a second.
  void KeepAlive();
  // The same inside the spiral search, which sends the timing registers instead.
  void KeepAliveInSpiral();

  // The row scan in a serpentine, from (0, 0) while "Принтер" stays selected.
  void PrinterMode();
  // One step of the nearest-next order; false when no dot is pending any more.
  bool PlotterStep();
  bool FindFirstPending();
  void LookNearby();
  void Spiral();
  // Strikes the dot when it is pending; true when it was.
  bool StrikeIfPending(int32_t x, int32_t y);

  // Counts the dots to engrave and clears the marks of every entry with nothing to strike.
  int32_t CountDotsToEngrave();

  enum class Search { FirstDot, Nearby, Spiral };

  Program& p_;
  Search search_ = Search::FirstDot;
  // A second press of a job button while a job starts or runs (their yields let clicks through
  // before the buttons are greyed) would start a job inside the job.
  bool running_ = false;
  bool jobInMemory_ = false;
};

}  // namespace lumark
