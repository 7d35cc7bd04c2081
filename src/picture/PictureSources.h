#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumark {

struct State;
class Platform;
class RunningOperation;

// The file dialog, the clipboard and dropped files: each puts a picture request into PicturePath.
// During an operation each asks what a new picture does (OperatorActions.h): refused with a message
// while a job, a walk, a move, a test or a link search runs, which go on as they were.
class PictureSources {
 public:
  // What a picture request is taken with.
  struct Parts {
    State& state;
    Platform& platform;
    RunningOperation& operation;
  };
  explicit PictureSources(const Parts& parts) : p_(parts) {}

  void OpenFile_Click();
  void PasteBuffer_Click();
  void Lp_OLEDragDrop(const std::vector<std::string>& files);
  void Pic_OLEDragDrop(const std::vector<std::string>& files);

 private:
  // True when no picture is to be requested now; a refusal has been told to the operator.
  bool Refused();

  Parts p_;
};

}  // namespace lumark
