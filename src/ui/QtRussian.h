#pragma once

#include <QTranslator>

namespace lumark {

// Qt's own texts in Russian (the file dialog, the standard buttons, the context menus of the text
// boxes), whatever the system's language, for as long as the object lives: the program speaks
// Russian throughout. Needs a QApplication. The catalogue is Debian's qt6-translations-l10n.
class QtRussian {
 public:
  QtRussian();
  ~QtRussian();
  QtRussian(const QtRussian&) = delete;
  QtRussian& operator=(const QtRussian&) = delete;

  // False when the catalogue is not installed: Qt's texts then stay English.
  bool loaded() const { return loaded_; }

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

}  // namespace lumark
