/*
 * Shows the model's message window as a non-modal dialog. Sync() carries title, texts, icon and
 * visibility from the model to the widgets; a button click, Escape or the close box go the other
 * way, running a handler of program_.message first and emitting handled() after it. The shown
 * copies of title and show count let repeated Sync() calls leave an unchanged message alone.
 */
#include "ui/MessageDialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "ui/QtPlatform.h"
#include "ui/WindowFont.h"

namespace lumark {

namespace {

constexpr int Px(int twips) {
  return twips / kTwipsPerPixel;
}

QStyle::StandardPixmap IconOf(uint8_t ic) {
  switch (ic) {
    case icon::kWarning:
      return QStyle::SP_MessageBoxWarning;
    case icon::kError:
      return QStyle::SP_MessageBoxCritical;
    default:
      return QStyle::SP_MessageBoxInformation;
  }
}

}  // namespace

MessageDialog::MessageDialog(Program& program, QWidget* owner)
    // A tool window: a title and a close box only, and no place in the task bar.
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      program_(program),
      text_(new QLabel(this)),
      icon_(new QLabel(this)),
      button_(new QPushButton(this)) {
  setModal(false);
  setFont(WindowFont());
  setFixedSize(Px(4980), Px(2070));
  text_->setGeometry(Px(1440), Px(120), Px(3255), Px(1335));
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  icon_->setGeometry(Px(480), Px(360), Px(480), Px(480));
  button_->setGeometry(Px(1560), Px(1440), Px(1935), Px(375));
  connect(button_, &QPushButton::clicked, this, [this] {
    program_.message.Button_Click();
    emit handled();
  });
}

void MessageDialog::Sync() {
  const MessageWindowModel& m = program_.window.message;
  // A title that follows the caption changes with it while the message stays.
  if (const std::string& title = program_.window.MessageTitle(); title != shownTitle_) {
    shownTitle_ = title;
    setWindowTitle(ToQt(title));
  }
  // A changed show count means a new showing even when the text is the same. Centring and focus
  // belong to this branch, so a window the operator has moved stays where it is between showings.
  if (m.shows != shownShows_) {
    shownShows_ = m.shows;
    text_->setText(ToQt(m.text));
    button_->setText(ToQt(m.button));
    icon_->setPixmap(style()->standardIcon(IconOf(m.icon)).pixmap(Px(480), Px(480)));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
    if (m.visible) {
      show();
      raise();
      activateWindow();
      button_->setFocus();
    }
  }
  // Catches what the branch above does not: hiding, or a visibility change under the same count.
  if (isVisible() != m.visible) setVisible(m.visible);
}

void MessageDialog::reject() {
  program_.message.Button_Click();
  QDialog::reject();
  emit handled();
}

// QDialog's own closeEvent() is not called, as it would go through reject() and run
// Button_Click(); the close box calls Hide() instead.
void MessageDialog::closeEvent(QCloseEvent* event) {
  program_.message.Hide();
  event->accept();
  emit handled();
}

}  // namespace lumark
