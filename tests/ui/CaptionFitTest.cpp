#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <string>
#include <vector>

#include "core/NumberText.h"
#include "selection/LinkRecovery.h"
#include "support/Harness.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialog.h"

namespace lumark {
namespace {

using K = ControlKind;
using N = ControlName;

// The room a text has inside its widget, by the style's own geometry, and the size the text takes in
// the widget's font. A text fits when it needs no more than its room in either direction.
struct Fit {
  QString text;
  QSize needs;
  QSize room;
  bool Fits() const { return needs.width() <= room.width() && needs.height() <= room.height(); }
};

QSize LineSize(const QFontMetrics& fm, const QString& text) {
  return fm.size(Qt::TextShowMnemonic, text);
}

// A push button draws its caption in the style's contents rectangle, less the style's button margin.
Fit ButtonFit(QPushButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  QStyle* style = button->style();
  const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
  return {button->text(), LineSize(button->fontMetrics(), button->text()),
          QSize(contents.width() - margin, contents.height())};
}

Fit OptionFit(QRadioButton* option) {
  QStyleOptionButton style;
  style.initFrom(option);
  style.text = option->text();
  const QRect contents = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style, option);
  return {option->text(), LineSize(option->fontMetrics(), option->text()), contents.size()};
}

// A label wraps its words unless it is the fixed-pitch status label; either way every line must stay
// inside the frame and all the lines inside its height.
Fit LabelFit(QLabel* label) {
  const QRect room = label->contentsRect();
  const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
  const QRect needs =
      label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
  return {label->text(), needs.size(), room.size()};
}

Fit TextBoxFit(QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  constexpr int kTextMargin = 2;  // a line edit keeps 2 pixels between its text and its frame
  return {edit->text(), LineSize(edit->fontMetrics(), edit->text()),
          QSize(contents.width() - 2 * kTextMargin, contents.height())};
}

Fit PanelTitleFit(QGroupBox* box) {
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  const QRect label =
      box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
  // The title is laid out from its own width: it must end inside the panel.
  return {box->title(), QSize(label.right() + 1, label.height()), box->size()};
}

std::vector<Fit> ComboItemFits(QComboBox* combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = false;
  const QRect field =
      combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  std::vector<Fit> fits;
  for (int i = 0; i < combo->count(); ++i)
    fits.push_back({combo->itemText(i), LineSize(combo->fontMetrics(), combo->itemText(i)), field.size()});
  return fits;
}

// A list row shows its text between the item margins of the style, inside the viewport (less the
// scroll bar when the rows need one).
std::vector<Fit> ListItemFits(QListWidget* list) {
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  const QSize room(list->viewport()->width() - 2 * margin, list->viewport()->height());
  std::vector<Fit> fits;
  for (int i = 0; i < list->count(); ++i)
    fits.push_back({list->item(i)->text(), LineSize(list->fontMetrics(), list->item(i)->text()), room});
  return fits;
}

std::vector<Fit> FitsOf(QWidget* widget, K kind) {
  switch (kind) {
    case K::Button:
    case K::Toggle:
      return {ButtonFit(qobject_cast<QPushButton*>(widget))};
    case K::Option:
      return {OptionFit(qobject_cast<QRadioButton*>(widget))};
    case K::Label:
      return {LabelFit(qobject_cast<QLabel*>(widget))};
    case K::TextBox:
      return {TextBoxFit(qobject_cast<QLineEdit*>(widget))};
    case K::Frame:
      return {PanelTitleFit(qobject_cast<QGroupBox*>(widget))};
    case K::ComboBox:
      return ComboItemFits(qobject_cast<QComboBox*>(widget));
    case K::ListBox:
    case K::FileList:
      return ListItemFits(qobject_cast<QListWidget*>(widget));
    default:
      return {};
  }
}

std::string Describe(const Control& c, const Fit& fit) {
  return "the control at " + std::to_string(c.left) + ", " + std::to_string(c.top) + " \"" +
         fit.text.toStdString() + "\" needs " + std::to_string(fit.needs.width()) + " x " +
         std::to_string(fit.needs.height()) + " pixels, has " + std::to_string(fit.room.width()) + " x " +
         std::to_string(fit.room.height());
}

// The window with every panel shown and the texts that change at their longest: a large picture, a
// job of many hours, counters and a link search of five digits, sixteen machines, a full autosave
// list.
struct LongestTexts : testing::Harness {
  LongestTexts() {
    view.Start();
    program.message.Hide();
    State& s = state;
    s.W = s.H = 9999;
    s.Xcur = s.Ycur = 9999;
    s.LinkCode = link_code::kNoMachine;
    s.StatusLine = "Время: 99 : 59 : 59\r\nОсталось: 99 : 59 : 59";
    s.LinkStats = {99999, 99999, 99999};
    window(N::Stt).caption = program.tick.StatusText();
    window(N::CanStatus).caption = program.tick.LinkCountersText();
    window(N::Recontext).caption = LinkRecovery::SearchText(99999);
    window(N::Smtext).caption = "Смещения:   X = 7      Y = 7";
    std::vector<std::string> machines;
    for (int i = 1; i <= 16; ++i)
      machines.push_back(NumStr(static_cast<double>(i)) +
                         (i % 2 == 0 ? " - Необходима перепрошивка!" : " - Готов 125 dpi (позиция!)"));
    window(N::StanList).items = machines;
    window(N::File2).items = std::vector<std::string>(12, "12-31-2026_23-59-59.mem");
    for (Control& c : window.controls()) {
      if (c.kind == K::Frame) c.visible = true;
    }
    view.Render();
    QCoreApplication::processEvents();  // the lists lay out their rows and scroll bars
  }
  MainWindow view{program};
};

TEST(Captions, EveryTextOfTheWindowFitsItsControl) {
  LongestTexts w;
  for (const Control& c : w.window.controls()) {
    // The service buttons are never shown.
    if (c.name == N::rrr) continue;
    QWidget* widget = w.view.WidgetOf(c.name, c.index);
    ASSERT_NE(widget, nullptr) << c.left << ", " << c.top;
    for (const Fit& fit : FitsOf(widget, c.kind)) {
      if (fit.text.isEmpty()) continue;
      EXPECT_TRUE(fit.Fits()) << Describe(c, fit);
    }
  }
}

TEST(Captions, TheProgressTextFitsItsBox) {
  LongestTexts w;
  QWidget* bar = w.view.WidgetOf(N::PROC);
  const int textX = bar->width() / 2 - 10;
  EXPECT_LE(textX + bar->fontMetrics().horizontalAdvance("100%"), bar->width());
  EXPECT_LE(bar->fontMetrics().height(), bar->height());
}

TEST(Captions, TheLongestMessagesFitTheMessageWindow) {
  LongestTexts w;
  const char* longest[] = {
      "Изображение преобразованно в двойной битовый формат. Инверсия не возможна",
      "Все настройки сейчас были установлены по умолчанию.",
      "Подключенно несколько устройств. Выберите станок.",
      "Ошибка  51\rСбой процессора",
      "Файл настроек /home/operator/.local/share/lumark/conf.ini не прочитан: это символическая ссылка."
      "\rДействуют настройки по умолчанию.\rФайл останется как есть, пока настройки не сохранены кнопкой "
      "«Применить».",
  };
  for (const char* text : longest) {
    w.program.message.Msg(text, "///", "OK", icon::kError);
    w.view.Render();
    auto* label = w.view.Message()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(label, nullptr);
    for (QLabel* candidate : w.view.Message()->findChildren<QLabel*>()) {
      if (!candidate->text().isEmpty()) label = candidate;
    }
    const Fit fit = LabelFit(label);
    EXPECT_TRUE(fit.Fits()) << text << ": needs " << fit.needs.height() << " pixels, has "
                            << fit.room.height();
  }
}

}  // namespace
}  // namespace lumark
