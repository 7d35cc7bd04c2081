#include "ui/PictureDialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <iterator>

#include "qtpicture/QtPicture.h"

namespace lumark {

namespace {

// The columns of Qt's file model.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// Room for the sort mark and a little air beside each column's widest text.
constexpr int kColumnAir = 12;

bool IsFolder(const QString& path) {
  return !path.isEmpty() && QFileInfo(path).isDir();
}

// Every column at least as wide as its head and its widest row; the dialog grows to show them, as
// far as the screen allows.
void FitColumns(QFileDialog& dialog) {
  QAbstractItemView* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (tree == nullptr) return;
  QHeaderView* header = static_cast<QTreeView*>(tree)->header();
  int missing = 0;
  for (int column = 0; column < header->count(); ++column) {
    const int wanted =
        std::max(tree->sizeHintForColumn(column), header->sectionSizeHint(column)) + kColumnAir;
    const int now = header->sectionSize(column);
    if (now >= wanted) continue;
    const bool last = column == header->count() - 1 && header->stretchLastSection();
    header->resizeSection(column, wanted);
    if (!last) missing += wanted - now;
  }
  const int room = header->length() - tree->viewport()->width();
  missing = std::max(missing, room);
  if (missing <= 0) return;
  const QScreen* screen = dialog.screen() != nullptr ? dialog.screen() : QGuiApplication::primaryScreen();
  const int widest = screen != nullptr ? screen->availableGeometry().width() : dialog.width() + missing;
  dialog.resize(std::min(dialog.width() + missing, widest), dialog.height());
}

// The list of file types names each entry only: its patterns, dozens for the pictures, would not fit.
void ShowFileTypesWhole(QFileDialog& dialog) {
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (types == nullptr) return;
  types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

}  // namespace

QString RussianDataSize(qint64 bytes) {
  // Qt's Russian locale data has no units of its own for kibibytes and up.
  static const char* const kUnits[] = {"байт", "КиБ", "МиБ", "ГиБ", "ТиБ", "ПиБ", "ЭиБ"};
  int power = 0;
  double amount = static_cast<double>(bytes);
  while (amount >= 1024 && power + 1 < static_cast<int>(std::size(kUnits))) {
    amount /= 1024;
    ++power;
  }
  const QLocale russian;
  const QString number = power == 0 ? russian.toString(bytes) : russian.toString(amount, 'f', 2);
  return number + QChar(' ') + QString::fromUtf8(kUnits[power]);
}

QString DialogStartFolder(const std::filesystem::path& preferred) {
  const QString given = QString::fromStdString(preferred.string());
  if (IsFolder(given)) return given;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (IsFolder(pictures)) return pictures;
  return QDir::homePath();
}

void SetUpPictureDialog(QFileDialog& dialog, const QString& folder) {
  // The desktop's own dialog would speak the system's language; Qt's speaks Russian.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setProxyModel(new RussianFileColumns(&dialog));
  dialog.setNameFilters({"Изображения (" + PicturePatterns().join(' ') + ")", "Все файлы (*)"});
  dialog.setDirectory(folder);
  ShowFileTypesWhole(dialog);
  if (auto* files = dialog.findChild<QFileSystemModel*>()) {
    // The rows come from a thread of Qt's: the columns are fitted once a folder's rows are there.
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog,
                     [&dialog] { QTimer::singleShot(0, &dialog, [&dialog] { FitColumns(dialog); }); });
  }
}

QVariant RussianFileColumns::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || files == nullptr) return QIdentityProxyModel::data(index, role);
  const QModelIndex source = mapToSource(index);
  const QLocale russian;  // the program's locale, Russian whatever the system's
  switch (index.column()) {
    case kSizeColumn:
      if (files->isDir(source)) return QString();
      return RussianDataSize(files->size(source));
    case kTypeColumn:
      if (files->isDir(source)) return QStringLiteral("Папка");
      break;
    case kDateColumn:
      return russian.toString(files->lastModified(source), QLocale::ShortFormat);
    default:
      break;
  }
  return QIdentityProxyModel::data(index, role);
}

}  // namespace lumark
