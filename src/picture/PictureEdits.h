#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Rotation, inversion and cropping of the dot map.
class PictureEdits {
 public:
  explicit PictureEdits(Program& program) : p_(program) {}

  void Rotate_Click(int16_t Index);
  void invers_Click();
  void CropComm_Click();
  void center_Click(int16_t Index);
  void Crop_Click(int16_t Index);

 private:
  // The edited map is another than the one the job in memory and its file describe: that job ends,
  // its file stays on the restore list, and a new job on the edited map gets a file of its own.
  void MapEdited();

  Program& p_;
};

}  // namespace lumark
