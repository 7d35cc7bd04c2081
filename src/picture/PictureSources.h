#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumark {

class Program;

// The file dialog, the clipboard and dropped files: each puts a picture request into PicturePath.
// None takes a picture while a job runs: a dropped file is refused with a message, and the job goes on.
class PictureSources {
 public:
  explicit PictureSources(Program& program) : p_(program) {}

  void OpenFile_Click();
  void PasteBuffer_Click();
  void Lp_OLEDragDrop(const std::vector<std::string>& files);
  void Pic_OLEDragDrop(const std::vector<std::string>& files);

 private:
  // True while a job runs, after telling the operator that the picture is not taken.
  bool Refused();

  Program& p_;
};

}  // namespace lumark
