/*
 * Turns the visible widgets of the program into tab-separated lines of text and keeps a file in
 * step with them. A timer drives it: each tick walks the top-level windows and their descendants,
 * builds the whole description afresh and compares it with the text last written. Only a
 * difference leads to a write, so an idle window costs a walk but no disk access. The walk reads
 * live widgets, so it belongs on the GUI thread.
 */
#include "ui/WindowTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace lumark {

namespace {

constexpr int kWriteEveryMs = 200;
// A list shows the operator a screenful: more rows than this are not looked at.
constexpr int kMostRows = 200;

QString OneLine(QString text) {
  return text.replace(QChar('\n'), QStringLiteral("\\n"));
}

void AddText(QStringList& lines, const QWidget& widget, const QString& text) {
  if (!text.isEmpty()) lines.append("text\t" + widget.objectName() + "\t" + OneLine(text));
}

void AddRows(QStringList& lines, const QAbstractItemView& view) {
  const QAbstractItemModel* model = view.model();
  if (model == nullptr) return;
  const QModelIndex root = view.rootIndex();
  const int rows = std::min(model->rowCount(root), kMostRows);
  for (int row = 0; row < rows; ++row) {
    QString line = "row\t" + view.objectName();
    for (int column = 0; column < model->columnCount(root); ++column)
      line += "\t" + OneLine(model->index(row, column, root).data().toString());
    lines.append(line);
  }
}

// Each column with what it needs to show its head and its widest cell without cutting them.
void AddColumns(QStringList& lines, const QAbstractItemView& view, const QHeaderView& header) {
  const QAbstractItemModel* model = header.model();
  if (model == nullptr || header.orientation() != Qt::Horizontal) return;
  for (int column = 0; column < header.count(); ++column) {
    if (header.isSectionHidden(column)) continue;
    // The larger of the cells' hint and the head's own; a column whose section width is below this
    // cuts something off.
    const int widest = std::max(view.sizeHintForColumn(column), header.sectionSizeHint(column));
    // The right edge is in viewport coordinates: a column at 150 that is 80 wide ends at 230, so a
    // viewport 200 wide hides its last 30 pixels.
    lines.append(QStringLiteral("column\t%1\t%2\t%3\t%4\t%5\t%6")
                     .arg(view.objectName(), OneLine(model->headerData(column, Qt::Horizontal).toString()))
                     .arg(header.sectionSize(column))
                     .arg(widest)
                     .arg(header.sectionViewportPosition(column) + header.sectionSize(column))
                     .arg(view.viewport()->width()));
  }
}

void AddWidget(QStringList& lines, const QWidget& widget) {
  AddText(lines, widget, widget.toolTip());
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    AddText(lines, widget, label->text());
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
    AddText(lines, widget, button->text());
  } else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
    AddText(lines, widget, edit->text());
    AddText(lines, widget, edit->placeholderText());
  } else if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
    for (int item = 0; item < combo->count(); ++item)
      AddText(lines, widget, combo->itemText(item));
  } else if (const auto* header = qobject_cast<const QHeaderView*>(&widget)) {
    // QHeaderView is itself a QAbstractItemView, so this branch must come before the general one,
    // or a header would be listed as rows.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(header->parentWidget()))
      AddColumns(lines, *view, *header);
  } else if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget)) {
    AddRows(lines, *view);
  }
}

}  // namespace

QString DescribeWindows() {
  QStringList lines;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    lines.append("window\t" + OneLine(window->windowTitle()));
    AddWidget(lines, *window);
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
      // findChildren also descends into dialogs owned by this window; they are top-level widgets
      // with their own turn in the outer loop, and would otherwise appear twice.
      if (widget->isVisibleTo(window) && !widget->isWindow()) AddWidget(lines, *widget);
    }
  }
  // Even with no visible window this gives a lone newline, which differs from the initially empty
  // written_, so the first tick tries to write.
  return lines.join('\n') + '\n';
}

WindowTextsFile::WindowTextsFile(QString file) : file_(std::move(file)) {
  if (file_.isEmpty()) return;
  connect(&timer_, &QTimer::timeout, this, &WindowTextsFile::WriteIfChanged);
  timer_.start(kWriteEveryMs);
}

void WindowTextsFile::WriteIfChanged() {
  const QString now = DescribeWindows();
  if (now == written_) return;
  QSaveFile out(file_);
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(now.toUtf8());
  // The text is remembered only after a successful commit; after a failure the next tick, 200 ms
  // later, tries again, and the old file stays whole.
  if (out.commit()) written_ = now;
}

}  // namespace lumark
