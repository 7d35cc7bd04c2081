#include "picture/PictureSources.h"

#include <filesystem>

#include "core/Platform.h"
#include "core/RunningOperation.h"
#include "core/State.h"
#include "picture/PictureFile.h"

namespace lumark {

namespace {

// The file dialog opens next where this picture lies.
void RememberFolderOf(State& s, const std::string& picture) {
  if (!picture.empty()) s.PictureFolder = std::filesystem::path(picture).parent_path().string();
}

}  // namespace

bool PictureSources::Refused() {
  // A request that is to wait stands in PicturePath until the main tick may load it.
  const Verdict verdict = p_.operation.Decide(OperatorAction::Picture);
  return verdict != Verdict::Take && verdict != Verdict::Defer;
}

void PictureSources::OpenFile_Click() {
  if (Refused()) return;
  State& s = p_.state;
  // The parked pattern keeps the main tick from loading anything while the dialog is open.
  s.PicturePath = kPicturePattern;
  s.PicturePath = p_.platform.OpenFileDialog(s.PicturePath, s.PictureFolder);
  RememberFolderOf(s, s.PicturePath);
}

void PictureSources::PasteBuffer_Click() {
  if (Refused()) return;
  Platform& platform = p_.platform;
  if (!platform.ClipboardHasBitmap()) return;
  if (!platform.PictureFromClipboard()) return;
  const std::string temporary = TemporaryPicturePath(platform.ProgramFolder());
  // A picture that could not be written is not requested: an older temporary file would load instead.
  if (!platform.SavePictureAsBmp(temporary)) return;
  p_.state.PicturePath = temporary;
}

void PictureSources::Lp_OLEDragDrop(const std::vector<std::string>& files) {
  if (files.empty() || Refused()) return;
  p_.state.PicturePath = files.front();
  RememberFolderOf(p_.state, files.front());
}

void PictureSources::Pic_OLEDragDrop(const std::vector<std::string>& files) {
  Lp_OLEDragDrop(files);
}

}  // namespace lumark
