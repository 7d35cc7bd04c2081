#include "ui/QtRussian.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace lumark {

QtRussian::QtRussian() {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  // Dates and sizes in the file dialog follow the language of its texts.
  QLocale::setDefault(russian);
  loaded_ = translator_.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded_) QCoreApplication::installTranslator(&translator_);
}

QtRussian::~QtRussian() {
  if (loaded_) QCoreApplication::removeTranslator(&translator_);
}

}  // namespace lumark
