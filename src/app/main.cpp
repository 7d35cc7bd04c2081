// Лумарк: drives a dot-impact engraving machine over its USB bridge chip.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdlib>

#include "core/Program.h"
#include "core/ProgramFolder.h"
#include "link/CompositeDriver.h"
#include "link/SimDirectory.h"
#include "link/SimDriver.h"
#include "link/ftdi/FtdiDriver.h"
#include "ui/MainWindow.h"
#include "ui/QtPlatform.h"
#include "ui/QtRussian.h"
#include "ui/WindowFont.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("lumark");
  QApplication::setWindowIcon(QIcon(":/lumark.png"));
  QApplication::setFont(lumark::WindowFont());  // Qt's own dialogs look like the window
  const lumark::QtRussian russian;

  const auto folder = lumark::ProgramFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (!lumark::EnsureProgramFolder(folder)) {
    QMessageBox::critical(nullptr, "Лумарк",
                          "Не удаётся создать папку программы:\n" + QString::fromStdString(folder.string()));
    return 1;
  }

  lumark::QtPlatform platform(folder);
  // Real bridge chips first, then the virtual machines that lumark-sim serves.
  lumark::FtdiDriver chips;
  lumark::SimDriver virtualMachines(lumark::simlink::SimDirectoryFromEnvironment());
  lumark::CompositeDriver driver({&chips, &virtualMachines});
  lumark::Program program(platform, driver);
  lumark::MainWindow window(program);
  platform.AttachView(&window);
  window.Start();
  return QApplication::exec();
}
