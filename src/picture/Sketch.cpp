#include "picture/Sketch.h"

#include "core/Program.h"

namespace lumark {

void Sketch::See() {}

void Sketch::Form_Resize() {}

void Sketch::VS_Change() {}

void Sketch::VS_Scroll() {}

void Sketch::HS_Change() {}

void Sketch::HS_Scroll() {}

}  // namespace lumark
