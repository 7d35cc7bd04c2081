#include "ui/QtPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <thread>

#include "ui/MainWindow.h"
#include "ui/PictureDialog.h"

namespace lumark {

QString ToQt(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // one break, as in the status texts
  s.replace(QChar('\r'), QChar('\n'));
  return s;
}

std::string FromQt(const QString& text) {
  return text.toStdString();
}

QtPlatform::QtPlatform(std::filesystem::path programFolder) : folder_(std::move(programFolder)) {}

int32_t QtPlatform::Tick() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
          .count();
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

void QtPlatform::Sleep(int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void QtPlatform::Beep() {
  QApplication::beep();
}

void QtPlatform::Yield() {
  // A long operation yields hundreds of times a second. The window is brought up to date at a
  // steady pace the operator cannot tell from every yield, while the events (a click on "Отмена",
  // the timer) are taken at every one.
  RenderAtItsPace();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtPlatform::KeepWindowAlive() {
  RenderAtItsPace();
  // Repaints and the window manager's messages (its pings among them); clicks, keys and the
  // program's timer stay for the next yield.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
}

void QtPlatform::RenderAtItsPace() {
  const auto now = std::chrono::steady_clock::now();
  if (view_ != nullptr && now - lastRender_ >= kRenderInterval) {
    lastRender_ = now;
    view_->Render();
  }
}

LocalDateTime QtPlatform::Now() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

bool QtPlatform::ClipboardHasBitmap() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr && data->hasImage();
}

bool QtPlatform::PictureFromClipboard() {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return false;
  pictures_.Take(image);
  return true;
}

std::string QtPlatform::OpenFileDialog(std::string_view presetName, const std::filesystem::path& folder) {
  QFileDialog dialog(view_);
  // The readable pictures are shown first; every file on request.
  SetUpPictureDialog(dialog, DialogStartFolder(folder));
  // A preset pattern is the filter's job here; only a name is put into the name field.
  if (presetName.find('*') == std::string_view::npos) dialog.selectFile(ToQt(presetName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return FromQt(dialog.selectedFiles().front());
}

ScreenRect QtPlatform::FreeScreenArea(const ScreenRect& near) {
  const QScreen* screen =
      near.Empty()
          ? nullptr
          : QGuiApplication::screenAt(QPoint(near.left + near.width / 2, near.top + near.height / 2));
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->availableGeometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

void QtPlatform::SystemErrorBox(std::string_view title, std::string_view text) {
  QMessageBox::critical(nullptr, ToQt(title), ToQt(text));
}

bool QtPlatform::YesNoBox(std::string_view title, std::string_view text) {
  QMessageBox box(QMessageBox::Question, ToQt(title), ToQt(text), QMessageBox::NoButton, view_);
  QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
  // A stray Enter or Escape keeps what is there.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void QtPlatform::EndProgram() {
  // The shutdown steps have let go of the machine and written the files; nothing else may run.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace lumark
