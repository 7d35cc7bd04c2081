#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The restore panel: resuming a broken job from its autosave file.
class RestorePanel {
 public:
  explicit RestorePanel(Program& program) : p_(program) {}

  void File2_Click();
  void DeleteMem_Click();
  void Mov_Click(int16_t Index);
  void RefreshFileList();

 private:
  Program& p_;
};

}  // namespace lumark
