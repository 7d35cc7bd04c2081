/*
 * Sets up a whole main window for picture tests: a platform double on virtual time whose picture
 * and clipboard calls go to Qt, a scripted driver, and the program and view built on them. A test
 * asks for a picture by setting the path in the program's state, clicking a button or dropping
 * URLs. Ticks then runs the timer that acts on the request, and the map in the state or a visible
 * message shows the outcome.
 */
#pragma once

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <filesystem>
#include <string>

#include "picture/PictureFile.h"
#include "qtpicture/QtPictureCodec.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDriver.h"
#include "ui/MainWindow.h"

namespace lumark {

// The window on virtual time as in every window test, with the program's own picture loader (Qt's readers and
// bitmap writer) and the real clipboard of the offscreen platform.
class QtPictureFakePlatform : public testing::FakePlatform {
 public:
  bool ClipboardHasBitmap() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasImage();
  }
  bool PictureFromClipboard() override {
    const QImage image = QGuiApplication::clipboard()->image();
    pictures_.Take(image);
    return !image.isNull();
  }
  bool OpenPicture(int file) override { return pictures_.OpenPicture(file); }
  bool CanOpenPicture(int file) override { return pictures_.CanOpenPicture(file); }
  bool SavePictureAsBmp(const std::filesystem::path& file) override {
    return pictures_.SavePictureAsBmp(file);
  }
  void ClearPicture() override { pictures_.ClearPicture(); }

 private:
  QtPictureCodec pictures_;
};

struct PictureWindow {
  PictureWindow() {
    platform.SetTimer([this] { program.tick.Timer_Timer(); });
    view.Start();
    program.message.Hide();  // a first start tells that the settings are the defaults
    view.resize(700, 560);
    std::filesystem::create_directory(pictures);
    // The clipboard belongs to the whole process, so an image left by an earlier test would
    // otherwise enable pasting here.
    QGuiApplication::clipboard()->clear();
  }
  QPushButton* Button(ControlName name, int index = 0) {
    return qobject_cast<QPushButton*>(view.WidgetOf(name, index));
  }
  // The suffix of the name picks the format Qt writes: "photo.jpg" becomes a JPEG. A failed save
  // is an EXPECT because ASSERT cannot be used in a function that returns a value.
  std::filesystem::path Picture(const std::string& name, QColor colour, int width = 40, int height = 30) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    const std::filesystem::path file = pictures / name;
    EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
    return file;
  }
  // Ticks of the window's timer: the next one takes a waiting picture request.
  void Ticks(int count = 2) {
    platform.RunFor(100 * count);
    view.Render();
  }
  // Any visible message counts, so a test that expects a second refusal must hide the first
  // message before it.
  bool Refused() const { return program.window.message.visible; }
  std::filesystem::path TemporaryPicture() { return TemporaryPicturePath(platform.ProgramFolder()); }
  // sendEvent delivers each event before it returns, so both may point at data on this stack
  // frame.
  void DropOn(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
  }

  // The order of these members matters: driver takes the platform's clock, program both of them,
  // view the program, and pictures the platform's folder. They are destroyed in reverse.
  QtPictureFakePlatform platform;
  testing::ScriptedDriver driver{&platform.clock()};
  Program program{platform, driver};
  MainWindow view{program};
  std::filesystem::path pictures = platform.ProgramFolder() / "pictures";
};

}  // namespace lumark
