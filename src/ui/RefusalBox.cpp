#include "ui/RefusalBox.h"

#include <QEventLoop>
#include <QMessageBox>

namespace lumark {

void ShowRefusal(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kRefusalTitle), text, QMessageBox::Ok);
  box.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  box.setWindowModality(Qt::NonModal);
  QEventLoop waiting;
  QObject::connect(&box, &QMessageBox::finished, &waiting, &QEventLoop::quit);
  box.show();
  box.raise();
  box.activateWindow();
  waiting.exec();
}

}  // namespace lumark
