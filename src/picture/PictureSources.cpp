#include "picture/PictureSources.h"

#include "core/Program.h"

namespace lumark {

void PictureSources::OpenFile_Click() {}

void PictureSources::PasteBuffer_Click() {}

void PictureSources::Lp_OLEDragDrop(const std::vector<std::string>& /*files*/) {}

void PictureSources::Pic_OLEDragDrop(const std::vector<std::string>& /*files*/) {}

}  // namespace lumark
