#pragma once

#include <cstdint>

namespace lumark {

struct State;
class WindowModel;
class Platform;
class MessageWindow;
class Sketch;
class EngravingRun;
class Autosave;

// Rotation, inversion and cropping of the dot map.
class PictureEdits {
 public:
  // What the map is edited with.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    MessageWindow& message;
    Sketch& sketch;
    EngravingRun& run;
    Autosave& autosave;
  };
  explicit PictureEdits(const Parts& parts) : p_(parts) {}

  void Rotate_Click(int16_t Index);
  void invers_Click();
  void CropComm_Click();
  void center_Click(int16_t Index);
  void Crop_Click(int16_t Index);

 private:
  // The edited map is another than the one the job in memory and its file describe: that job ends,
  // its file stays on the restore list, and a new job on the edited map gets a file of its own.
  void MapEdited();

  Parts p_;
};

}  // namespace lumark
