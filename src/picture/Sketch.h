#pragma once

#include <cstdint>

namespace lumark {

class Program;

// The sketch of the dot map and the layout of the sketch area.
class Sketch {
 public:
  explicit Sketch(Program& program) : p_(program) {}

  void See();
  void Form_Resize();
  void VS_Change();
  void VS_Scroll();
  void HS_Change();
  void HS_Scroll();

 private:
  Program& p_;
};

}  // namespace lumark
