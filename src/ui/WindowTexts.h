#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace lumark {

// What the program's windows say, one line each:
//   window<TAB>title                       a visible window of the program
//   text<TAB>object name<TAB>text          a label, a button, a text box, a combo box's item, a hint
//   row<TAB>object name<TAB>cell<TAB>cell  a row of a list or a table as it shows it
//   column<TAB>object name<TAB>head<TAB>width<TAB>widest text<TAB>right edge<TAB>view width
// Line breaks inside a text stand as "\n". The desktop tests read it: no X tool can see a widget's
// text, and Qt's own dialogs are widgets like the program's.
QString DescribeWindows();

// Writes DescribeWindows() to a file a few times a second when it has changed: whole, through a new
// file renamed over it. An empty name writes nothing; the program writes it only when the
// environment asks (LUMARK_WINDOW_TEXTS=FILE).
class WindowTextsFile : public QObject {
 public:
  explicit WindowTextsFile(QString file);

 private:
  void WriteIfChanged();

  QString file_;
  QString written_;
  QTimer timer_;
};

}  // namespace lumark
