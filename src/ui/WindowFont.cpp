#include "ui/WindowFont.h"

namespace lumark {

namespace {

constexpr int kCaptionPixels = 11;
constexpr int kStatusPixels = 11;  // 8.25 pt at 96 dots per inch

}  // namespace

QFont WindowFont() {
  QFont font(QStringLiteral("Liberation Sans Narrow"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kCaptionPixels);
  return font;
}

QFont StatusFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);  // the system's fixed-pitch font where no stand-in is installed
  font.setFixedPitch(true);
  font.setPixelSize(kStatusPixels);
  return font;
}

}  // namespace lumark
