#pragma once

#include <QImage>
#include <chrono>
#include <filesystem>

#include "core/Platform.h"
#include "qtpicture/QtPictureCodec.h"

namespace lumark {

class MainWindow;

// The platform of the real program: the operating system's clock and files, and Qt for the window,
// the clipboard, the picture loader and the dialogs.
class QtPlatform : public Platform {
 public:
  explicit QtPlatform(std::filesystem::path programFolder);

  // The window that is brought up to date at every yield.
  void AttachView(MainWindow* view) { view_ = view; }

  int32_t Tick() override;
  void Sleep(int32_t ms) override;
  void Beep() override;
  void Yield() override;
  void KeepWindowAlive() override;
  std::filesystem::path ProgramFolder() override { return folder_; }
  LocalDateTime Now() override;
  bool ClipboardHasBitmap() override;
  bool PictureFromClipboard() override;
  bool OpenPicture(int file) override { return pictures_.OpenPicture(file); }
  bool CanOpenPicture(int file) override { return pictures_.CanOpenPicture(file); }
  bool SavePictureAsBmp(const std::filesystem::path& file) override {
    return pictures_.SavePictureAsBmp(file);
  }
  void ClearPicture() override { pictures_.ClearPicture(); }
  std::string OpenFileDialog(std::string_view presetName, const std::filesystem::path& folder) override;
  ScreenRect FreeScreenArea(const ScreenRect& near) override;
  void SystemErrorBox(std::string_view title, std::string_view text) override;
  bool YesNoBox(std::string_view title, std::string_view text) override;
  [[noreturn]] void EndProgram() override;

 private:
  // The window brought up to date with the model, at most once a render interval.
  void RenderAtItsPace();

  std::filesystem::path folder_;
  MainWindow* view_ = nullptr;
  QtPictureCodec pictures_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  static constexpr std::chrono::milliseconds kRenderInterval{100};
  std::chrono::steady_clock::time_point lastRender_{};
};

// Texts of the core use "\r" for a line break; Qt wants "\n".
QString ToQt(std::string_view text);
std::string FromQt(const QString& text);

}  // namespace lumark
