/*
 * Builds a Qt widget for each control of the program's window model and keeps the two in step.
 * What the operator does arrives as a Qt signal, is written into the model where it carries a
 * value, and goes to the program through Handle. Render carries the other direction: it copies
 * into the widgets what has changed in the model, then restacks the panels and moves the focus.
 * While it runs, rendering_ is set, so that changes it makes itself are not taken for the
 * operator's.
 */
#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <map>
#include <utility>

#include "ui/FocusMark.h"
#include "ui/MessageDialog.h"
#include "ui/QtPlatform.h"
#include "ui/SketchWidget.h"
#include "ui/WindowFont.h"

namespace lumark {

namespace {

using K = ControlKind;
using N = ControlName;

QString CaptionOf(const Control& c) {
  // A control without a caption shows its picture text instead.
  return ToQt(c.caption.empty() ? c.picture : c.caption);
}

void SetItems(QListWidget* list, const std::vector<std::string>& items) {
  // Refilling loses the current row, so the caller has to set it again afterwards.
  list->clear();
  for (const std::string& item : items)
    list->addItem(ToQt(item));
}

void SetItems(QComboBox* combo, const std::vector<std::string>& items) {
  combo->clear();
  for (const std::string& item : items)
    combo->addItem(ToQt(item));
}

}  // namespace

MainWindow::MainWindow(Program& program) : QWidget(nullptr), program_(program) {
  setFont(WindowFont());
  // Parents are looked up by name with at(), which throws for an unknown one: a container must
  // stand before its children in the model's list.
  std::map<N, QWidget*> containers{{N::None, this}};
  auto& controls = program_.window.controls();
  bound_.reserve(controls.size());
  for (std::size_t slot = 0; slot < controls.size(); ++slot) {
    const Control& c = controls[slot];
    QWidget* widget = Create(c, containers.at(c.parent));
    if (c.kind == K::Frame || c.name == N::Pic) containers[c.name] = widget;
    // The widget's own focus policy is remembered because Sync takes it away while a panel covers
    // the control and has to give it back.
    bound_.push_back({slot, widget, c, widget->focusPolicy()});
  }
  for (Bound& b : bound_)
    Connect(b);
  AddKeys();
  focusMark_ = new FocusMark(this);
  message_ = new MessageDialog(program_, this);
  connect(message_, &MessageDialog::handled, this, &MainWindow::Render);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] {
    Handle([this] {
      program_.TimerTick();
      estimates_.Poll(program_);
    });
  });
  resize(program_.window.form.width, program_.window.form.height);
}

MainWindow::~MainWindow() = default;

void MainWindow::Start() {
  // The timer is running before Form_Load, so ticks can come during loading if it lets the event
  // loop turn.
  timer_.start();
  Handle([this] { program_.lifecycle.Form_Load(); });
}

QWidget* MainWindow::Create(const Control& c, QWidget* parent) {
  switch (c.kind) {
    case K::Button:
    case K::Toggle: {
      auto* button = new QPushButton(parent);
      button->setCheckable(c.kind == K::Toggle);
      // Reached with Tab but not by a mouse click, so clicking a button leaves the focus where it
      // was, in a text box for example.
      button->setFocusPolicy(Qt::TabFocus);
      return button;
    }
    case K::Option: {
      auto* option = new QRadioButton(parent);
      option->setAutoExclusive(false);  // the model keeps the pair exclusive
      return option;
    }
    case K::TextBox:
      return new QLineEdit(parent);
    case K::ComboBox:
      return new QComboBox(parent);
    case K::ListBox:
    case K::FileList:
      return new QListWidget(parent);
    case K::Label: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(!c.monospace);
      if (c.monospace) {
        label->setFont(StatusFont());
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
      }
      return label;
    }
    case K::Frame: {
      auto* panel = new QGroupBox(parent);
      panel->setAutoFillBackground(true);  // a panel covers the main column under it
      return panel;
    }
    case K::PictureBox:
      if (c.name == N::Pic) {
        auto* frame = new SketchFrame(program_, parent);
        connect(frame, &SketchFrame::handled, this, &MainWindow::Render);
        return frame;
      }
      if (c.name == N::Lp) {
        sketch_ = new SketchWidget(program_, parent);
        connect(sketch_, &SketchWidget::handled, this, &MainWindow::Render);
        return sketch_;
      }
      // A picture box other than the two above becomes the progress display. There is one
      // progress_ pointer, so a further such box would replace it and the earlier one would no
      // longer be synced.
      progress_ = new ProgressWidget(program_.window.progress, parent);
      return progress_;
    case K::ScrollBarV:
    case K::ScrollBarH: {
      auto* bar = new QScrollBar(c.kind == K::ScrollBarV ? Qt::Vertical : Qt::Horizontal, parent);
      bar->setTracking(false);  // a drag reports Scroll; the release reports Change
      return bar;
    }
  }
  return new QWidget(parent);
}

// Ties the widget's signals to the program. Qt raises textEdited and activated for the operator's
// actions only, and clicked not for setChecked, so those need no guard. currentRowChanged and
// valueChanged also follow changes made by code, so their handlers return while rendering_ is set.
void MainWindow::Connect(Bound& b) {
  const Control& c = ModelOf(b);
  const N name = c.name;
  const int index = c.index;
  // The handlers keep this pointer, so the model's control list must not be reallocated while the
  // window lives.
  Control* model = &ModelOf(b);
  switch (c.kind) {
    case K::Button:
      connect(static_cast<QPushButton*>(b.widget), &QPushButton::clicked, this,
              [this, name, index] { Handle([&] { program_.Click(name, index); }); });
      break;
    case K::Toggle:
      connect(static_cast<QPushButton*>(b.widget), &QPushButton::clicked, this,
              [this, model, name, index](bool checked) {
                // The model gets the new value before the program is called, since the program
                // reads the model and not the widget.
                model->value = checked ? 1 : 0;
                Handle([&] { program_.Click(name, index); });
              });
      break;
    case K::Option:
      connect(static_cast<QRadioButton*>(b.widget), &QRadioButton::clicked, this, [this, name, index] {
        // Options sharing a name form one group: with indexes 0 and 1, a click on 1 leaves the
        // values 0 and 1.
        for (Control& other : program_.window.controls()) {
          if (other.name == name) other.value = other.index == index ? 1 : 0;
        }
        Handle([&] { program_.Click(name, index); });
      });
      break;
    case K::TextBox: {
      auto* edit = static_cast<QLineEdit*>(b.widget);
      connect(edit, &QLineEdit::textEdited, this, [this, model, name, index](const QString& text) {
        model->text = FromQt(text);
        Handle([&] { program_.Change(name, index); });
      });
      // 13 is the Enter key code that the settings' key handlers compare with; no shift state is
      // passed.
      connect(edit, &QLineEdit::returnPressed, this,
              [this, name, index] { Handle([&] { program_.KeyDown(name, index, 13, 0); }); });
      break;
    }
    case K::ComboBox:
      connect(static_cast<QComboBox*>(b.widget), &QComboBox::activated, this,
              [this, model, name, index](int i) {
                model->listIndex = i;
                Handle([&] { program_.Click(name, index); });
              });
      break;
    case K::ListBox:
    case K::FileList: {
      auto* list = static_cast<QListWidget*>(b.widget);
      connect(list, &QListWidget::currentRowChanged, this, [this, model, name, index](int row) {
        if (rendering_) return;
        // The row is -1 when the list has no current row.
        model->listIndex = row;
        Handle([&] { program_.Click(name, index); });
      });
      connect(list, &QListWidget::itemDoubleClicked, this,
              [this, name, index] { Handle([&] { program_.DblClick(name, index); }); });
      break;
    }
    case K::ScrollBarV:
    case K::ScrollBarH: {
      auto* bar = static_cast<QScrollBar*>(b.widget);
      connect(bar, &QScrollBar::valueChanged, this, [this, model, name, index](int value) {
        if (rendering_) return;
        model->value = value;
        Handle([&] { program_.Change(name, index); });
      });
      connect(bar, &QScrollBar::sliderMoved, this, [this, model, name, index](int value) {
        model->value = value;
        Handle([&] { program_.Scroll(name, index); });
      });
      break;
    }
    default:
      break;
  }
}

namespace {

// True when the shown value differs from the model's, and makes the shown value the model's. A
// redraw runs many times a second over every control, so nothing is copied that did not change.
template <typename T>
bool Take(T& shown, const T& now, bool all) {
  // On the first pass the shown copy already equals the model while the widget is still blank, so
  // `all` forces the value through.
  if (!all && shown == now) return false;
  shown = now;
  return true;
}

}  // namespace

void MainWindow::AddKeys() {
  const std::pair<QKeySequence, WindowKey> keys[] = {{QKeySequence(Qt::Key_Escape), WindowKey::Escape},
                                                     {QKeySequence::Open, WindowKey::Open},
                                                     {QKeySequence::Paste, WindowKey::Paste}};
  for (const auto& [sequence, key] : keys) {
    // A text box that takes the same keys (Ctrl+V pastes text there) keeps them.
    auto* shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, this, [this, key = key] { Handle([&] { program_.Key(key); }); });
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button, as Space does; a text box has taken its Enter before this. A
  // key held down presses once: the repeats of the Enter that closed a message go nowhere.
  auto* button = qobject_cast<QAbstractButton*>(focusWidget());
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !event->isAutoRepeat() && button != nullptr && button->isEnabled() && button->isVisible()) {
    button->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Brings one widget up to date by comparing the model's control with the copy in b.shown, field by
// field. `covered` tells that a panel lies over the control.
void MainWindow::Sync(Bound& b, bool covered) {
  const Control& c = ModelOf(b);
  Control& s = b.shown;
  QWidget* w = b.widget;
  const bool all = b.first;
  b.first = false;
  // Keeps the widget's own signals quiet, so that the values set below do not come back as the
  // operator's input.
  const QSignalBlocker blocker(w);

  bool placed = Take(s.left, c.left, all);
  // Take stands before the || so that it always runs. The other way round, a change of left and
  // top together would update only left's copy, and top would look changed again on the next pass.
  placed = Take(s.top, c.top, all) || placed;
  placed = Take(s.width, c.width, all) || placed;
  placed = Take(s.height, c.height, all) || placed;
  if (placed) w->setGeometry(c.left, c.top, c.width, c.height);
  if (Take(s.enabled, c.enabled, all)) w->setEnabled(c.enabled);
  if (Take(s.hint, c.hint, all)) w->setToolTip(ToQt(c.hint));

  bool captionChanged = Take(s.caption, c.caption, all);
  captionChanged = Take(s.picture, c.picture, all) || captionChanged;
  switch (c.kind) {
    case K::Button:
    case K::Toggle: {
      auto* button = static_cast<QPushButton*>(w);
      if (captionChanged) button->setText(CaptionOf(c));
      if (c.kind == K::Toggle && Take(s.value, c.value, all)) button->setChecked(c.value != 0);
      break;
    }
    case K::Option: {
      auto* option = static_cast<QRadioButton*>(w);
      if (captionChanged) option->setText(CaptionOf(c));
      if (Take(s.value, c.value, all)) option->setChecked(c.value != 0);
      break;
    }
    case K::TextBox: {
      // What the operator typed is in the model already; the box is set only when the program
      // changed the text.
      auto* edit = static_cast<QLineEdit*>(w);
      // Setting the same text again would move the cursor to the end. When "1" becomes "12" by
      // typing, the copy is updated but the box already holds "12" and is left alone.
      if (Take(s.text, c.text, all) && FromQt(edit->text()) != c.text) edit->setText(ToQt(c.text));
      break;
    }
    case K::ComboBox: {
      auto* combo = static_cast<QComboBox*>(w);
      if (Take(s.items, c.items, all)) SetItems(combo, c.items);
      // Compared with the widget rather than the copy: refilling the items resets the box's index
      // even when listIndex has stayed the same.
      if (combo->currentIndex() != c.listIndex) combo->setCurrentIndex(c.listIndex);
      break;
    }
    case K::ListBox:
    case K::FileList: {
      auto* list = static_cast<QListWidget*>(w);
      if (Take(s.items, c.items, all)) SetItems(list, c.items);
      if (list->currentRow() != c.listIndex) list->setCurrentRow(c.listIndex);
      break;
    }
    case K::Label:
      if (captionChanged) static_cast<QLabel*>(w)->setText(ToQt(c.caption));
      break;
    case K::Frame:
      if (captionChanged) static_cast<QGroupBox*>(w)->setTitle(ToQt(c.caption));
      break;
    case K::ScrollBarV:
    case K::ScrollBarH: {
      auto* bar = static_cast<QScrollBar*>(w);
      // The range goes before the value, because setValue clamps to it: with the maximum going
      // from 100 to 300, a value of 250 set first would end as 100.
      if (Take(s.max, c.max, all)) bar->setRange(0, c.max);
      if (Take(s.smallChange, c.smallChange, all)) bar->setSingleStep(c.smallChange);
      if (Take(s.largeChange, c.largeChange, all)) bar->setPageStep(c.largeChange);
      if (bar->value() != c.value) bar->setValue(c.value);
      break;
    }
    case K::PictureBox:
      break;
  }

  if (Take(s.visible, c.visible, all)) w->setVisible(c.visible);
  // What a panel covers is out of the tab chain: the focus never goes where the operator cannot see.
  const Qt::FocusPolicy focus = covered ? Qt::NoFocus : b.focus;
  // Losing the policy does not take the focus from a widget that already has it; Restack moves it
  // to the panel.
  if (w->focusPolicy() != focus) w->setFocusPolicy(focus);
}

// Puts the open panels in the model's order and moves the focus along. A new top panel gets it,
// and when the last panel closes it returns to the control that opened that panel. It runs after
// Sync, since the choice of a control depends on visibility, enabling and focus policy.
void MainWindow::Restack() {
  const std::vector<ControlName>& stack = program_.panels.StackNow();
  // Without this return each redraw would act on the focus again and could pull it away from the
  // operator.
  if (stack == shownStack_) return;
  const ControlName formerTop = shownStack_.empty() ? ControlName::None : shownStack_.back();
  shownStack_ = stack;
  // Each raise goes above the one before, so the last panel of the stack ends on top. Each name
  // must belong to a created control, as the result is used unchecked.
  for (ControlName panel : stack)
    WidgetOf(panel)->raise();
  if (!stack.empty()) {
    // If only a lower panel has gone, the top is the same and the focus stays where it is.
    if (formerTop != stack.back()) FocusFirstControlOf(WidgetOf(stack.back()));
    return;
  }
  const ControlRef opener = OpenerOf(formerTop);
  QWidget* button = WidgetOf(opener.name, opener.index);
  if (button != nullptr && button->isEnabled()) button->setFocus(Qt::OtherFocusReason);
}

void MainWindow::FocusFirstControlOf(QWidget* panel) {
  for (QWidget* child : panel->findChildren<QWidget*>()) {
    // Visibility is asked relative to the panel, so it does not depend on whether the window
    // itself is shown yet. If no child fits, the focus does not move.
    if (child->isVisibleTo(panel) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus) != 0) {
      child->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void MainWindow::SyncForm() {
  const FormModel& f = program_.window.form;
  const QString caption = ToQt(f.caption);
  if (windowTitle() != caption) setWindowTitle(caption);
  if (f.width != width() || f.height != height()) resize(f.width, f.height);
  // Asked once for each place the model gives: the window manager has the last word meanwhile.
  const QPoint position(f.left, f.top);
  // The flag is needed for the first place: one equal to askedPosition_'s starting value would
  // otherwise never be asked for.
  if (f.placed && (!positionAsked_ || position != askedPosition_)) {
    positionAsked_ = true;
    askedPosition_ = position;
    move(position);
  }
  if (f.visible != shownVisible_) {
    shownVisible_ = f.visible;
    setVisible(f.visible);
  }
}

void MainWindow::Render() {
  // A nested call would walk the controls in the middle of a pass, so it does nothing.
  if (rendering_) return;
  // Comes before the flag and SyncForm, so that the program hears of the window's actual place
  // before the model is applied.
  ReportPlace();
  rendering_ = true;
  SyncForm();
  const std::vector<bool> covered = program_.panels.CoveredNow();
  // `covered` is indexed by slot, so it has to follow the order of the model's controls.
  for (Bound& b : bound_)
    Sync(b, covered[b.slot]);
  Restack();
  if (sketch_ != nullptr) sketch_->Sync();
  if (progress_ != nullptr) progress_->Sync();
  message_->Sync();
  rendering_ = false;
}

QWidget* MainWindow::WidgetOf(ControlName name, int index) const {
  for (const Bound& b : bound_) {
    const Control& c = program_.window.controls()[b.slot];
    if (c.name == name && c.index == index) return b.widget;
  }
  return nullptr;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormModel& f = program_.window.form;
  // The model takes the new size at once; otherwise the next SyncForm would see a difference and
  // resize the window back.
  f.width = width();
  f.height = height();
  if (rendering_) {
    // A resize made by SyncForm can arrive in the middle of Render. The zero timer puts the
    // program's answer off until the event loop turns again, and the size is read then, so it is
    // the latest one.
    QTimer::singleShot(0, this, [this] { Handle([this] { program_.Resized(width(), height()); }); });
  } else {
    Handle([this] { program_.Resized(width(), height()); });
  }
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Render begins with ReportPlace, which passes the move on; moves made by Render itself are
  // skipped.
  if (!rendering_) Render();
}

void MainWindow::ReportPlace() {
  // A hidden window has no place or frame worth reporting.
  if (!isVisible()) return;
  const QRect outside = frameGeometry();
  const QRect inside = geometry();
  // Each margin is the gap between the outer and inner edge. An outer rectangle at x 100, 816
  // wide, ends at 915; an inner one at 108, 800 wide, ends at 907: 8 on the left and 8 on the
  // right.
  const FrameMargins frame{inside.left() - outside.left(), inside.top() - outside.top(),
                           outside.right() - inside.right(), outside.bottom() - inside.bottom()};
  const FormModel& f = program_.window.form;
  if (pos() != QPoint(f.left, f.top)) {
    // Noted as already asked for, so that SyncForm does not request the place the window has just
    // reached.
    askedPosition_ = pos();
    program_.Moved(pos().x(), pos().y());
  }
  if (frame != f.frame) program_.FrameMeasured(frame);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Accepted before the shutdown steps, whose outcome does not hold the window open.
  event->accept();
  // The program ends at once after its shutdown steps; the dry runs clean up before.
  estimates_.Stop();
  program_.lifecycle.Form_QueryUnload();
}

}  // namespace lumark
