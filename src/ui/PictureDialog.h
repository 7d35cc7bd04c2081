#pragma once

#include <QIdentityProxyModel>
#include <QString>
#include <filesystem>

class QFileDialog;

namespace lumark {

// The folder the picture dialog opens in: `preferred` when it is a folder, else the user's pictures
// folder when there is one, else home.
QString DialogStartFolder(const std::filesystem::path& preferred);

// A file's size as the dialog shows it: "14 байт", "1,67 МиБ".
QString RussianDataSize(qint64 bytes);

// Sets Qt's file dialog up for a picture: Qt's own widgets (whose texts Qt's Russian catalogue
// gives), the readable pictures first and every file on request, the file list in Russian and its
// columns as wide as what they hold.
void SetUpPictureDialog(QFileDialog& dialog, const QString& folder);

// The file list's columns as a Russian reader writes them: Qt's file model writes sizes and dates
// in the system's language, which may be none at all (LANG=C), and calls a folder "Folder".
class RussianFileColumns : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace lumark
