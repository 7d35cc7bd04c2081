#pragma once

#include <cstdint>
#include <string>

#include "core/WindowModel.h"

namespace lumark {

struct State;
class WindowModel;
class Platform;
class MainTick;
class MessageWindow;
class MachineList;
class Carriage;
class Sketch;
class EngravingRun;
class Progress;
class RunningOperation;
class Autosave;
class Settings;

// Turns the picture file waiting in PicturePath into the dot map.
class PictureLoader {
 public:
  // What a picture is loaded with.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    MainTick& tick;
    MessageWindow& message;
    MachineList& machines;
    Carriage& carriage;
    Sketch& sketch;
    EngravingRun& run;
    Progress& progress;
    Autosave& autosave;
    Settings& settings;
    RunningOperation& operation;
  };
  explicit PictureLoader(const Parts& parts) : p_(parts) {}

  // Takes the request from PicturePath and loads it: disconnects the machine, reads the picture
  // (another format than BMP through the picture loader and the temporary picture file), converts it
  // by the halftone into Tones with every strike pending, names the autosave file of the next job and
  // draws the sketch. A refused file is reported and keeps the previous map, its sketch, its scale,
  // its job in memory and the bar as they were. Nothing is loaded while another operation runs or
  // a link search or resynchronisation stands in the way: the request waits.
  void LoadPic();

 private:
  class WindowSteps;

  void ShowSketch();
  // What the window showed of the map before a load: a load that ends early shows it again.
  struct Shown {
    int sketchWidth;
    int sketchHeight;
    int32_t Qualy;
    std::string MemPath;
    double ProgressDone;
    double ProgressTotal;
    double ElapsedMs;
    ProgressBox progress;
  };
  Shown ShownNow() const;
  // The sketch, the map's scale, the next job's file and the bar as they were before the load.
  void ShowAgain(const Shown& before);
  // A refused file: the operator is told and the previous map stays.
  void Refuse();
  // Runs one main tick after a decoded row once a second has passed since the last one.
  void KeepWindowAlive();

  Parts p_;
  int32_t keepAliveTick_ = 0;
};

}  // namespace lumark
