#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumark {

struct State;
class Platform;
class MessageWindow;
class EngravingRun;

// The file dialog, the clipboard and dropped files: each puts a picture request into PicturePath.
// None takes a picture while a job runs: a dropped file is refused with a message, and the job goes on.
class PictureSources {
 public:
  // What a picture request is taken with.
  struct Parts {
    State& state;
    Platform& platform;
    MessageWindow& message;
    const EngravingRun& run;
  };
  explicit PictureSources(const Parts& parts) : p_(parts) {}

  void OpenFile_Click();
  void PasteBuffer_Click();
  void Lp_OLEDragDrop(const std::vector<std::string>& files);
  void Pic_OLEDragDrop(const std::vector<std::string>& files);

 private:
  // True while a job runs, after telling the operator that the picture is not taken.
  bool Refused();

  Parts p_;
};

}  // namespace lumark
