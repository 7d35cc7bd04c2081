#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/QtRussian.h"
#include "ui/WindowFont.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window tests run as the program starts on a system without a language set.
  setenv("LANG", "C", 1);
  setenv("LC_ALL", "C", 1);
  QApplication app(argc, argv);
  QApplication::setFont(lumark::WindowFont());
  const lumark::QtRussian russian;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
