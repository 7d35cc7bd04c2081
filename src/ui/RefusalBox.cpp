#include "ui/RefusalBox.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

namespace lumark {

namespace {

constexpr int kIconSide = 32;

// Qt's message box makes itself a dialog of the program's hidden leader window when it is first
// shown, whatever its flags say; this window stays a window of its own.
class RefusalWindow : public QWidget {
 public:
  RefusalWindow(const QString& text, QEventLoop& waiting)
      : QWidget(nullptr,
                Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
        waiting_(waiting) {
    setWindowTitle(QString::fromUtf8(kRefusalTitle));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(kIconSide, kIconSide));
    auto* words = new QLabel(text, this);
    words->setTextFormat(Qt::PlainText);
    words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* button = new QPushButton(QString::fromUtf8(kRefusalButton), this);
    connect(button, &QPushButton::clicked, this, &QWidget::close);
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Escape)})
      connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);

    auto* message = new QHBoxLayout;
    message->addWidget(icon, 0, Qt::AlignTop);
    message->addWidget(words, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(message);
    whole->addLayout(buttons);
    setFixedSize(sizeHint());
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    waiting_.quit();
  }

 private:
  QEventLoop& waiting_;
};

}  // namespace

void ShowRefusal(const QString& text) {
  QEventLoop waiting;
  RefusalWindow window(text, waiting);
  // In the middle of the screen, where an operator who started the program looks.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  window.show();
  window.raise();
  window.activateWindow();
  waiting.exec();
}

}  // namespace lumark
