// lumark-soak-operator: the program assembled as `lumark` assembles it (its window, on the Qt event
// loop, the virtual machines of a running lumark-sim over their sockets), with an operator's hands
// on standard input instead of a mouse. Each line names one action on the window's controls; the
// program's state goes to standard output every 50 ms, so that whoever drives it sees the window
// as an operator does.
//
// usage: lumark-soak-operator PROGRAM_FOLDER   (the machines are found where lumark finds them)
//
// Actions: ok (the message window's button), load FILE (as a file dropped on the sketch), order
// printer|plotter, pos0, select [DEVICE] ("Выбор станка", the list afresh, "Выбрать" for the
// device's row), unselect ("Выбрать" on the machine open lets it go), start, continue, cancel,
// pause 0|1, giveup ("Выбрать" during a link search), restore [FILE] (that file of the restore
// list, else the first), restore strike (the restore panel's "Удар"), walk 0|1 ("Обход перим.",
// "Обход контур."), move N (the carriage driven to start point N in "Переместить" mode), test
// clock|rectangle|link|generator|stage N (the test panel's clock check, its rectangle run until
// "Отмена", "Канал связи", "Ген" until "Отмена", a motor stage step "<" or ">": N 0 to 3), apply
// strike MS ("Удар бойка" set to MS on the settings panel and "Применить"), answer TEXT (the button
// of that caption on whatever window asks, within two seconds), at resync|stop kill|close|term (at
// the first turn of the event loop after the machine's next request to resynchronise, or once the
// job stops, the program kills itself as kill -9 does, closes its window or sends itself SIGTERM;
// "missed" when the job ends first), close (the window; the program ends). SIGTERM, SIGHUP and
// SIGINT end it as close does, as they end lumark.
// Output lines: "ready", "state LINK JOB RECOVERING DONE TOTAL FILE RECONNECTIONS RESYNCS BUSY
// PAUSED|MESSAGE" (BUSY: "Отмена" is enabled, a long operation runs), "returned", "selected
// LINK|none ROWS", "unselected LINK", "restored FILES", "loaded W H AUTOSAVE_FILE", "done ACTION"
// (a walk, a move, a test, the restore panel's strike or the settings applied has ended),
// "answered TEXT", "unanswered TEXT", "armed MOMENT", "at MOMENT DEED", "missed MOMENT",
// "refused ACTION".

#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "job/DotStrike.h"
#include "link/SimDirectory.h"
#include "link/SimDriver.h"
#include "program/Program.h"
#include "ui/CloseOnSignals.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialog.h"
#include "ui/QtPlatform.h"

namespace {

using lumark::ControlName;
using N = ControlName;

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class Operator {
 public:
  Operator(lumark::Program& program, lumark::MainWindow& view) : program_(program), view_(view) {}

  void Act(const std::string& line) {
    std::istringstream words(line);
    std::string action, argument;
    words >> action;
    std::getline(words >> std::ws, argument);
    lumark::State& s = program_.state;
    if (action == "ok") {
      view_.Render();
      if (auto* button = view_.Message()->findChild<QPushButton*>(); button != nullptr && button->isVisible())
        button->click();
    } else if (action == "load") {
      // As a file dropped on the sketch: the next main tick loads it.
      s.PicturePath = argument;
      program_.tick.Main();
      view_.Render();
      Say("loaded " + std::to_string(s.W) + " " + std::to_string(s.H) + " " +
          std::filesystem::path(s.MemPath).filename().string());
    } else if (action == "order") {
      Press(N::Sp, argument == "plotter" ? 1 : 0);
    } else if (action == "pos0") {
      Press(N::Pos, 0);
    } else if (action == "select") {
      // The selection panel and the list afresh; "Выбрать" once the tick offers the machine's row
      // ready (the row of the device index given, else the first).
      const int index = argument.empty() ? -1 : std::stoi(argument);
      if (!program_.window(N::ConMenu).visible) Press(N::Connect, 1);
      if (s.LinkCode == lumark::link_code::kOnline) {
        Say("selected 0");  // an operation connected it by itself
        return;
      }
      After(150, [this, index] {
        if (Enabled(N::RefList)) Press(N::RefList);
        WhenReady(index, 40);
      });
    } else if (action == "unselect") {
      // "Выбрать" on the machine still open lets it go.
      if (!program_.window(N::ConMenu).visible) Press(N::Connect, 1);
      if (s.LinkCode == lumark::link_code::kOnline) Press(N::SellB);
      Say("unselected " + std::to_string(s.LinkCode));
    } else if (action == "start" || action == "continue") {
      const int index = action == "start" ? 0 : 1;
      if (index == 1 && !program_.window(N::Sovmest).visible) Press(N::VisSovm, 1);
      Press(N::Engrave, index);
      Say("returned");
    } else if (action == "cancel") {
      Press(N::Can);
    } else if (action == "pause") {
      view_.Render();
      auto* button = qobject_cast<QPushButton*>(view_.WidgetOf(N::Pause, 0));
      if (button != nullptr && button->isChecked() != (argument == "1")) button->click();
    } else if (action == "giveup") {
      Press(N::SellB);
    } else if (action == "restore" && argument != "strike") {
      if (!program_.window(N::Sovmest).visible) Press(N::VisSovm, 1);
      After(200, [this, argument] {
        view_.Render();
        auto* list = qobject_cast<QListWidget*>(view_.WidgetOf(N::File2));
        std::string files;
        int chosen = argument.empty() ? 0 : -1;
        for (int row = 0; list != nullptr && row < list->count(); ++row) {
          const std::string file = list->item(row)->text().toStdString();
          files += (files.empty() ? "" : " ") + file;
          if (file == argument) chosen = row;
        }
        if (list != nullptr && chosen >= 0 && chosen < list->count()) {
          list->setCurrentRow(-1);
          list->setCurrentRow(chosen);
        }
        Say("restored " + files);
      });
    } else if (action == "walk") {
      Press(N::Command6, argument == "1" ? 1 : 0);
      Say("done " + line);
    } else if (action == "move") {
      // "Переместить" mode for the start point, and back to "Позиция".
      const int place = std::stoi(argument);
      if (program_.window(N::PhLog).value == 0) Toggle(N::PhLog);
      Press(N::Pos, place);
      if (program_.window(N::PhLog).value != 0) Toggle(N::PhLog);
      Say("done " + line);
    } else if (action == "test") {
      Press(N::VtestEn, 1);
      PressTest(argument);
      Press(N::VtestEn, 0);
      Say("done " + line);
    } else if (action == "restore" && argument == "strike") {
      // The restore panel's "Удар".
      if (!program_.window(N::Sovmest).visible) Press(N::VisSovm, 1);
      Press(N::Mov, 8);
      Say("done " + line);
    } else if (action == "apply") {
      ApplyStrikeTime(argument.substr(argument.find(' ') + 1));
      Say("done " + line);
    } else if (action == "answer") {
      Answer(argument, 20);
    } else if (action == "at") {
      std::istringstream parts(argument);
      std::string moment, deed;
      parts >> moment >> deed;
      Arm(moment, deed);
    } else if (action == "close") {
      view_.close();
    } else if (!action.empty()) {
      Say("refused " + line);
    }
  }

  void Report() {
    const lumark::State& s = program_.state;
    std::string message = program_.window.message.visible ? program_.window.message.text : "";
    for (char& c : message)
      if (c == '\r' || c == '\n') c = '/';
    std::error_code ignored;
    const bool file = !s.MemPath.empty() && std::filesystem::exists(s.MemPath, ignored);
    char line[160];
    std::snprintf(line, sizeof line, "state %d %d %d %.0f %.0f %d %d %d %d %d|", s.LinkCode, s.JobState,
                  s.Link.Searching() ? 1 : 0, s.ProgressDone, s.ProgressTotal, file ? 1 : 0, s.LinkStats[0],
                  s.LinkStats[1], program_.window(N::Can).enabled ? 1 : 0,
                  program_.window(N::Pause, 0).value != 0 ? 1 : 0);
    Say(line + message);
  }

 private:
  // A click on the control's widget, as the operator sees the window now; a greyed button does not
  // answer.
  void Press(N name, int index = 0) {
    view_.Render();
    QWidget* widget = view_.WidgetOf(name, index);
    if (auto* button = qobject_cast<QPushButton*>(widget); button != nullptr && button->isEnabled()) {
      button->click();
    } else if (auto* option = qobject_cast<QRadioButton*>(widget); option != nullptr && option->isEnabled()) {
      option->click();
    } else {
      Say("refused " + std::to_string(static_cast<int>(name)) + " " + std::to_string(index));
    }
  }

  // The test panel's button the argument names: "clock" (the clock check), "rectangle" (the
  // rectangle run), "link" ("Канал связи"), "generator" ("Ген"), "stage N" (a motor stage step,
  // N 0 to 3).
  void PressTest(const std::string& which) {
    if (which == "clock") {
      Press(N::GenTest);
    } else if (which == "link") {
      Press(N::Chanel);
    } else if (which == "generator") {
      Press(N::generator);
    } else if (which.rfind("stage ", 0) == 0) {
      Press(N::TestMotors, std::stoi(which.substr(6)));
    } else {
      Press(N::TestMotors, 4);
    }
  }

  // "Настройки >>>", the strike time typed into "Удар бойка", "Применить", "<<< Убрать".
  void ApplyStrikeTime(const std::string& ms) {
    Press(N::DSvis, 1);
    view_.Render();
    if (auto* box = qobject_cast<QLineEdit*>(view_.WidgetOf(N::WYZ)); box != nullptr) {
      const QString text = QString::fromStdString(ms);
      box->setText(text);
      emit box->textEdited(text);  // as typed
    }
    Press(N::Appy);
    Press(N::DSvis, 0);
  }

  // A click on a toggle's widget.
  void Toggle(N name) {
    view_.Render();
    if (auto* button = qobject_cast<QPushButton*>(view_.WidgetOf(name));
        button != nullptr && button->isEnabled())
      button->click();
  }

  // The moment is looked for at every turn of the event loop, inside the program's own loops too.
  void Arm(const std::string& moment, const std::string& deed) {
    const int32_t requests = program_.state.LinkStats[1];
    auto* watch = new QTimer(&view_);
    watch->setInterval(1);
    QObject::connect(watch, &QTimer::timeout, [this, watch, moment, deed, requests] {
      const lumark::State& s = program_.state;
      const lumark::MessageWindowModel& m = program_.window.message;
      const bool stopped = m.visible && m.text == lumark::DotStrike::kPositionLost;
      const bool met = moment == "resync" ? s.LinkStats[1] > requests
                                          : stopped || (s.JobState == 1 && !program_.window(N::Can).enabled);
      if (!met && s.JobState != 0) return;
      watch->stop();
      watch->deleteLater();
      if (!met) {
        Say("missed " + moment);
        return;
      }
      Say("at " + moment + " " + deed);
      if (deed == "kill") raise(SIGKILL);
      if (deed == "term") {
        raise(SIGTERM);  // ends the program as lumark ends on it
        return;
      }
      view_.close();
    });
    watch->start();
    Say("armed " + moment);
  }

  // The button of this caption on a window the program shows besides the main one (a question),
  // tried every 100 ms.
  void Answer(const std::string& caption, int triesLeft) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window == &view_ || !window->isVisible()) continue;
      for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled() &&
            button->text().remove('&').toStdString() == caption) {
          Say("answered " + caption);
          button->click();
          return;
        }
      }
    }
    if (triesLeft == 0) {
      Say("unanswered " + caption);
      return;
    }
    After(100, [this, caption, triesLeft] { Answer(caption, triesLeft - 1); });
  }

  bool Enabled(N name, int index = 0) {
    view_.Render();
    QWidget* widget = view_.WidgetOf(name, index);
    return widget != nullptr && widget->isEnabled() && widget->isVisible();
  }

  void WhenReady(int index, int triesLeft) {
    const lumark::Control& list = program_.window(N::StanList);
    int row = index < 0 ? 0 : -1;
    for (std::size_t r = 0; index >= 0 && r < list.items.size(); ++r) {
      const std::string& text = list.items[r];
      if (text.substr(text.find_first_not_of(' ')).rfind(std::to_string(index + 1) + " - ", 0) == 0)
        row = static_cast<int>(r);
    }
    const bool ready = row >= 0 && row < static_cast<int>(list.items.size()) &&
                       list.items[static_cast<std::size_t>(row)].find("Готов") != std::string::npos;
    if (ready && list.listIndex != row) {
      if (auto* widget = qobject_cast<QListWidget*>(view_.WidgetOf(N::StanList)); widget != nullptr)
        widget->setCurrentRow(row);
    }
    if ((!ready || list.listIndex != row || !Enabled(N::SellB)) && triesLeft > 0) {
      After(100, [this, index, triesLeft] { WhenReady(index, triesLeft - 1); });
      return;
    }
    std::string rows;
    for (const std::string& item : list.items)
      rows += " [" + item + "]";
    // Never another machine than the one asked for.
    if (!ready || list.listIndex != row) {
      Say("selected none" + rows);
      return;
    }
    Press(N::SellB);
    Say("selected " + std::to_string(program_.state.LinkCode) + rows);
  }

  static void After(int ms, std::function<void()> then) { QTimer::singleShot(ms, std::move(then)); }

  lumark::Program& program_;
  lumark::MainWindow& view_;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lumark-soak-operator PROGRAM_FOLDER\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  lumark::QtPlatform platform(folder);
  lumark::SimDriver machines(lumark::simlink::SimDirectoryFromEnvironment());
  lumark::Program program(platform, machines);
  lumark::MainWindow window(program);
  platform.AttachView(&window);
  const lumark::CloseOnSignals closeOnSignals(window);
  window.Start();

  Operator hands(program, window);
  QTimer report;
  QObject::connect(&report, &QTimer::timeout, [&] { hands.Report(); });
  report.start(50);

  // Each line is acted on from the event loop, so that an action during a job runs inside the job's
  // yield, as a click does.
  std::string pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char chunk[1024];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) std::_Exit(3);  // whoever drove it is gone
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      QTimer::singleShot(0, [&hands, line] { hands.Act(line); });
    }
  });
  Say("ready");
  return QApplication::exec();
}
