// Лумарк: drives a dot-impact engraving machine over its USB bridge chip.

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "core/ProgramFolder.h"
#include "estimate/DryRunPlatform.h"
#include "link/CompositeDriver.h"
#include "link/SimDirectory.h"
#include "link/SimDriver.h"
#include "link/ftdi/FtdiDriver.h"
#include "program/Program.h"
#include "ui/CloseOnSignals.h"
#include "ui/DisplayCheck.h"
#include "ui/MainWindow.h"
#include "ui/QtPlatform.h"
#include "ui/QtRussian.h"
#include "ui/RefusalBox.h"
#include "ui/WindowFont.h"
#include "ui/WindowTexts.h"

namespace {

// A start that cannot go on: told on the terminal and in a message box, then the program ends. On
// a platform without a screen nobody could close the box, so there is none.
int Refuse(const std::string& text) {
  std::cerr << "lumark: " << text << '\n';
  const QString platform = QGuiApplication::platformName();
  if (platform != "offscreen" && platform != "minimal") lumark::ShowRefusal(QString::fromStdString(text));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Both before Qt, which aborts without a display: the usage text needs no window, and an operator
  // without a graphical session is told what is missing.
  const std::vector<std::string> given(argv + 1, argv + argc);
  if (std::ranges::any_of(given, [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    std::cout << lumark::kCommandLineUsage;
    return 0;
  }
  if (const auto text = lumark::NoDisplayText(lumark::DisplayEnvironmentOfProcess(), given)) {
    std::cerr << "lumark: " << *text << '\n';
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("lumark");
  QApplication::setWindowIcon(QIcon(":/lumark.png"));
  QApplication::setFont(lumark::WindowFont());  // Qt's own dialogs look like the window
  const lumark::QtRussian russian;

  // Qt has taken its own options out of argv by now.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const lumark::CommandLine line = lumark::ParseCommandLine(arguments);
  if (!line.error.empty()) {
    std::cerr << "lumark: " << line.error << '\n' << lumark::kCommandLineUsage;
    return 2;
  }

  const auto folder = line.dataFolder.empty()
                          ? lumark::ProgramFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))
                          : line.dataFolder;
  if (!lumark::EnsureProgramFolder(folder))
    return Refuse("Не удаётся создать папку программы:\n" + folder.string());
  if (const auto refusal = lumark::ProgramFolderRefusal(folder)) return Refuse(*refusal);
  lumark::FolderLock::Outcome outcome{};
  const lumark::FolderLock lock = lumark::FolderLock::Take(folder, &outcome);
  if (outcome == lumark::FolderLock::Outcome::HeldElsewhere)
    return Refuse(lumark::FolderHeldElsewhereText(folder));
  if (outcome != lumark::FolderLock::Outcome::Taken)
    return Refuse("Не удаётся создать файл " + (folder / lumark::kLockFileName).string());
  lumark::RemoveLeftoverDryRuns(folder);

  lumark::QtPlatform platform(folder);
  // Real bridge chips first, then the virtual machines that lumark-sim serves.
  lumark::FtdiDriver chips;
  lumark::SimDriver virtualMachines(lumark::simlink::SimDirectoryFromEnvironment());
  lumark::CompositeDriver driver({&chips, &virtualMachines});
  lumark::Program program(platform, driver);
  lumark::MainWindow window(program);
  platform.AttachView(&window);
  // The desktop tests read what the windows say.
  const lumark::WindowTextsFile texts(qEnvironmentVariable("LUMARK_WINDOW_TEXTS"));
  // A logout, a shutdown or Ctrl+C in the terminal ends the program as closing its window does,
  // from the first turn of the event loop on.
  const lumark::CloseOnSignals closeOnSignals(window);
  window.Start();
  return QApplication::exec();
}
