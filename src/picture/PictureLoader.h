#pragma once

#include <cstdint>

namespace lumark {

class Program;

// Turns the picture file waiting in PicturePath into the dot map.
class PictureLoader {
 public:
  explicit PictureLoader(Program& program) : p_(program) {}

  void LoadPic();

 private:
  Program& p_;
};

}  // namespace lumark
