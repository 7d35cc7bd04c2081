#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/FakePlatform.h"
#include "ui/PictureDialog.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& file, std::size_t count) {
  std::ofstream(file, std::ios::binary) << std::string(count, 'x');
}

bool HasLatinLetters(const QString& text) {
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  return text.contains(latin);
}

// The file dialog of "Открыть" on a folder with a subfolder and two files, its rows there.
struct OpenDialog {
  explicit OpenDialog(const fs::path& folder) {
    SetUpPictureDialog(dialog, QString::fromStdString(folder.string()));
    const QString path = QDir(QString::fromStdString(folder.string())).absolutePath();
    if (auto* files = dialog.findChild<QFileSystemModel*>()) {
      QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog, [this, path](const QString& read) {
        loaded = loaded || QDir(read).absolutePath() == path;
      });
    }
    dialog.show();
    tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  }
  QString Cell(const QString& name, int column) const {
    const QAbstractItemModel* model = tree->model();
    for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
      if (model->index(row, 0, tree->rootIndex()).data().toString() == name)
        return model->index(row, column, tree->rootIndex()).data().toString();
    }
    return QStringLiteral("(no row %1)").arg(name);
  }
  // Qt's file model reads the folder on a thread of its own; real time, with generous patience.
  bool WaitForRows(int rows) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      const QAbstractItemModel* model = tree->model();
      if (loaded && model->rowCount(tree->rootIndex()) == rows && !Cell("a.bmp", 1).isEmpty() &&
          !Cell("a.bmp", 3).isEmpty()) {
        // The columns are fitted once the folder is read: a few more turns of the loop.
        for (int turn = 0; turn < 10; ++turn)
          QApplication::processEvents(QEventLoop::AllEvents, 20);
        return true;
      }
    }
    return false;
  }

  QFileDialog dialog;
  QTreeView* tree = nullptr;
  bool loaded = false;  // Qt's file model has read the folder
};

// Under LANG=C the system's language is none: Qt's file model would write "Folder", "14 bytes",
// "1.67 MiB" and English months. The dialog speaks Russian in every cell, and no column cuts what
// it holds.
TEST(FileDialog, UnderLangCEveryTextIsRussianAndNoColumnIsCut) {
  ASSERT_STREQ(std::getenv("LANG"), "C");
  testing::FakePlatform scratch;
  const fs::path folder = scratch.ProgramFolder() / "pictures";
  fs::create_directories(folder / "заказы");
  WriteBytes(folder / "a.bmp", 14);
  WriteBytes(folder / "big.png", 1'751'121);
  OpenDialog open(folder);
  ASSERT_NE(open.tree, nullptr);
  ASSERT_TRUE(open.WaitForRows(3));

  const QAbstractItemModel* model = open.tree->model();
  QStringList heads;
  for (int column = 0; column < model->columnCount(open.tree->rootIndex()); ++column)
    heads.append(model->headerData(column, Qt::Horizontal).toString());
  EXPECT_EQ(heads, (QStringList{"Имя", "Размер", "Тип", "Дата изменения"}));

  EXPECT_EQ(open.Cell("заказы", 2), "Папка");
  EXPECT_EQ(open.Cell("заказы", 1), "");
  EXPECT_EQ(open.Cell("a.bmp", 1), "14 байт");
  EXPECT_EQ(open.Cell("big.png", 1), "1,67 МиБ");
  EXPECT_TRUE(open.Cell("a.bmp", 2).contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))))
      << open.Cell("a.bmp", 2).toStdString();
  const QDateTime modified = QFileInfo(QString::fromStdString((folder / "a.bmp").string())).lastModified();
  EXPECT_EQ(open.Cell("a.bmp", 3),
            QLocale(QLocale::Russian, QLocale::Russia).toString(modified, QLocale::ShortFormat));
  for (const QString& text : {open.Cell("a.bmp", 1), open.Cell("big.png", 1), open.Cell("a.bmp", 3),
                              open.Cell("заказы", 2), heads.join(' ')})
    EXPECT_FALSE(HasLatinLetters(text)) << text.toStdString();

  // Every column as wide as its head and its widest cell, and all of them inside the view.
  QHeaderView* header = open.tree->header();
  for (int column = 0; column < header->count(); ++column) {
    SCOPED_TRACE(heads.value(column).toStdString());
    const QAbstractItemView* view = open.tree;
    EXPECT_GE(header->sectionSize(column), view->sizeHintForColumn(column));
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
  }
  EXPECT_LE(header->sectionViewportPosition(3) + header->sectionSize(3), open.tree->viewport()->width());

  // The list of file types names each entry whole.
  auto* types = open.dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 2);
  for (int item = 0; item < types->count(); ++item) {
    const QString text = types->itemText(item);
    EXPECT_FALSE(HasLatinLetters(text)) << text.toStdString();
    EXPECT_LT(QFontMetrics(types->font()).horizontalAdvance(text), types->width() - 20) << text.toStdString();
  }
  // The dialog's own captions and buttons.
  for (const QLabel* label : open.dialog.findChildren<QLabel*>()) {
    if (label->isVisible()) {
      EXPECT_FALSE(HasLatinLetters(label->text())) << label->text().toStdString();
    }
  }
  for (const QAbstractButton* button : open.dialog.findChildren<QAbstractButton*>()) {
    if (!button->isVisible()) continue;
    EXPECT_FALSE(HasLatinLetters(button->text())) << button->text().toStdString();
    EXPECT_FALSE(HasLatinLetters(button->toolTip())) << button->toolTip().toStdString();
  }
}

// The dialog opens in the folder of the last picture; without one (or when it is gone), in the
// user's pictures folder when there is one, else at home.
TEST(FileDialog, ItOpensWhereTheLastPictureWasElseInThePicturesFolderElseAtHome) {
  testing::FakePlatform scratch;
  const fs::path home = scratch.ProgramFolder() / "home";
  const fs::path last = scratch.ProgramFolder() / "orders";
  fs::create_directories(home);
  fs::create_directories(last);
  const QByteArray savedHome = qgetenv("HOME");
  const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QByteArray::fromStdString(home.string()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
  const auto folder = [](const fs::path& path) {
    return QDir(QString::fromStdString(path.string())).absolutePath();
  };

  EXPECT_EQ(QDir(DialogStartFolder("")).absolutePath(), folder(home));
  EXPECT_EQ(QDir(DialogStartFolder(scratch.ProgramFolder() / "gone")).absolutePath(), folder(home));
  fs::create_directories(home / "Pictures");
  EXPECT_EQ(QDir(DialogStartFolder("")).absolutePath(), folder(home / "Pictures"));
  EXPECT_EQ(QDir(DialogStartFolder(last)).absolutePath(), folder(last));
  EXPECT_EQ(QDir(DialogStartFolder(last / "a.bmp")).absolutePath(), folder(home / "Pictures"))
      << "a file is not a folder";

  qputenv("HOME", savedHome);
  if (savedConfig.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", savedConfig);
  }
}

}  // namespace
}  // namespace lumark
