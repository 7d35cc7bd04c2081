/*
 * Checks the way of a picture from its source to the map, and the Qt dialogs around it. The loader
 * tests turn images into grey bitmaps or load files through a window; the source tests start from
 * a dialog, a drop or the clipboard, and then let timer ticks pass before they look at the map.
 * The dialog tests call QtPlatform directly: each queues a zero timer first, because the call
 * blocks in the dialog's own event loop, and that timer inspects and closes the dialog from
 * inside.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "picture/Bmp.h"
#include "picture/PictureFile.h"
#include "qtpicture/QtPicture.h"
#include "qtpicture/QtPictureCodec.h"
#include "support/BmpFiles.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDriver.h"
#include "ui/MainWindow.h"
#include "ui/PictureWindow.h"
#include "ui/QtPlatform.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;

// Each image format must give the same tones for the same colours. A tone is the plain mean of
// red, green and blue, without weights for the eye: pure red gives 255 / 3 = 85, and (10, 20, 30)
// gives 60 / 3 = 20.
TEST(PictureLoaderQt, WritesAnEightBitGreyBitmapOfTheTonesOfTheColours) {
  QImage colours(3, 2, QImage::Format_RGB32);
  colours.setPixelColor(0, 0, QColor(255, 0, 0));
  colours.setPixelColor(1, 0, QColor(0, 255, 0));
  // 254 rather than 255 shows the rounding: 254 / 3 is 84.67, which must become 85 and not 84.
  colours.setPixelColor(2, 0, QColor(0, 0, 254));
  colours.setPixelColor(0, 1, QColor(10, 20, 30));
  colours.setPixelColor(1, 1, Qt::white);
  colours.setPixelColor(2, 1, Qt::black);
  QImage grey(3, 2, QImage::Format_Grayscale8);
  grey.fill(77);
  QImage indexed = colours.convertToFormat(QImage::Format_Indexed8);  // as a GIF is read
  QImage deep = colours.convertToFormat(QImage::Format_RGBA64);       // as a 16-bit PNG is read
  // White stored behind transparency, as many logos are: a transparent pixel is nothing to strike,
  // a half transparent one half its tone.
  QImage seeThrough(3, 2, QImage::Format_ARGB32);
  // Alpha scales the tone: white at alpha 0 gives 0, white at 128 gives 255 * 128 / 255 = 128, and
  // opaque grey 90 stays 90. A loader that ignored alpha would give 255 for the clear pixels.
  seeThrough.fill(qRgba(255, 255, 255, 0));
  seeThrough.setPixel(1, 0, qRgba(255, 255, 255, 128));
  seeThrough.setPixel(2, 0, qRgba(90, 90, 90, 255));
  QImage premultiplied = seeThrough.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage gifWithTransparency(3, 2, QImage::Format_Indexed8);
  // The same three pixels through a colour table: entry 0 is clear white, 1 half transparent
  // white, 2 opaque grey. The alpha sits in the table, not in the pixels.
  gifWithTransparency.setColorTable({qRgba(255, 255, 255, 0), qRgba(255, 255, 255, 128), qRgb(90, 90, 90)});
  gifWithTransparency.fill(0);
  gifWithTransparency.setPixel(1, 0, 1);
  gifWithTransparency.setPixel(2, 0, 2);
  const struct {
    const char* what;
    QImage image;
    std::vector<uint8_t> tones;
  } cases[] = {
      {"colours", colours, {85, 85, 85, 20, 255, 0}},
      {"grey", grey, std::vector<uint8_t>(6, 77)},
      {"a few colours", indexed, {85, 85, 85, 20, 255, 0}},
      {"16 bits a channel", deep, {85, 85, 85, 20, 255, 0}},
      {"transparency", seeThrough, {0, 128, 90, 0, 0, 0}},
      {"premultiplied", premultiplied, {0, 128, 90, 0, 0, 0}},
      {"transparent colour table entries", gifWithTransparency, {0, 128, 90, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const fs::path file = fs::temp_directory_path() / "lumark-grey-bitmap.tmp";
    ASSERT_TRUE(SaveGreyBitmap(c.image, file)) << c.what;
    const std::vector<uint8_t> bytes = testing::ReadFile(file);
    fs::remove(file);
    // 1078 is where the pixels start: 14 bytes of file header, 40 of information header and 256
    // palette entries of 4 bytes. A shorter file would make the reads below run past its end.
    ASSERT_GE(bytes.size(), 1078u) << c.what;
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(testing::U32(bytes, 14), 40u) << c.what << ": the information header";
    // One read covers two fields: the low 16 bits are the bits per pixel, the high 16 the lower
    // half of the compression field. Exactly 8 therefore needs that half to be 0.
    EXPECT_EQ(testing::U32(bytes, 28), 8u) << c.what << ": 8 bits, no compression";
    // The palette starts at 54 = 14 + 40. Entry i holds i as blue, green and red with a zero
    // fourth byte, so entry 2 reads 0x020202 and a pixel's byte is its tone.
    for (uint32_t i = 0; i < 256; ++i)
      ASSERT_EQ(testing::U32(bytes, 54 + 4 * i), i * 0x010101u) << c.what << ": grey " << i;
    const BmpHeader header = ReadBmpHeader(bytes);
    ASSERT_EQ(header.verdict, BmpVerdict::Readable) << c.what;
    // Tones come back row by row from the top, whatever order the file stores them in: entry 3 is
    // pixel (0, 1), the one with tone 20.
    std::vector<uint8_t> tones(6);
    DecodeBmpTones(bytes, header, tones);
    EXPECT_EQ(tones, c.tones) << c.what;
  }
}

TEST(PictureLoaderQt, AJpegGoesThroughTheTemporaryPicture) {
  PictureWindow w;
  w.program.state.PicturePath = w.Picture("photo.jpg", Qt::white, 40, 30).string();
  w.Ticks();
  EXPECT_FALSE(w.Refused());
  EXPECT_EQ(w.program.state.W, 40);
  EXPECT_EQ(w.program.state.H, 30);
  EXPECT_EQ(w.program.state.Tones[0], 255);
  // The temporary picture must not outlive the load.
  EXPECT_FALSE(fs::exists(w.TemporaryPicture()));
  // The sketch box follows the map.
  EXPECT_EQ(w.view.WidgetOf(N::Lp)->geometry(), QRect(6, 6, 42, 32));
}

TEST(PictureLoaderQt, AGifIsReadToo) {
  PictureWindow w;
  // Qt reads GIF files but does not write them: a 2 x 1 GIF of a black and a white pixel.
  const std::vector<uint8_t> gif{'G', 'I', 'F',  '8',  '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2 colours
                                 0,   0,   0,    255,  255, 255,                          // black, white
                                 ',', 0,   0,    0,    0,   2,   0, 1, 0, 0,              // the image
                                 2,   2,   0x44, 0x0A, 0,   ';'};                         // codes 4, 0, 1, 5
  const fs::path file = w.pictures / "two.gif";
  testing::WriteFile(file, gif);
  w.program.state.PicturePath = file.string();
  w.Ticks();
  EXPECT_FALSE(w.Refused());
  EXPECT_EQ(w.program.state.W, 2);
  EXPECT_EQ(w.program.state.H, 1);
  EXPECT_EQ(w.program.state.Tones[0], 0);
  EXPECT_EQ(w.program.state.Tones[1], 255);  // a lone dot of 128 ... 255 becomes a full one
}

// The picture is read from the very file that was opened and checked: a name that stands for
// something else by the time it is read (here a FIFO nobody writes to) is never opened again.
TEST(PictureLoaderQt, ThePictureIsReadFromTheFileThatWasChecked) {
  // Only the window's folder and paths are used here; the codec below is a separate one, called
  // without the timer.
  PictureWindow w;
  const fs::path file = w.Picture("photo.png", Qt::white, 9, 4);
  // checked owns the descriptor and has to stay alive for both OpenPicture calls, which only get
  // its number.
  const UniqueFd checked = OpenPictureFile(file);
  ASSERT_TRUE(checked);
  // Removing the name leaves the opened file readable through its descriptor. The FIFO then takes
  // the same name, so code that opened the path again would wait for a writer and hang the test
  // instead of reading 9 x 4.
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

  QtPictureCodec codec;
  ASSERT_TRUE(codec.OpenPicture(checked.get()));
  ASSERT_TRUE(codec.SavePictureAsBmp(w.TemporaryPicture()));
  const BmpHeader header = ReadBmpHeader(testing::ReadFile(w.TemporaryPicture()));
  EXPECT_EQ(header.width, 9);
  EXPECT_EQ(header.height, 4);
  // The first read moved the descriptor's offset. A second one succeeds only if the codec does not
  // depend on where the last read stopped.
  EXPECT_TRUE(codec.OpenPicture(checked.get())) << "read from its start again";
}

// A FIFO chosen as the picture, whatever its name, is refused at once rather than waited on: the
// window never stops answering for it.
TEST(PictureSources, AFifoChosenOrDroppedIsRefusedAtOnce) {
  for (const char* name : {"photo.jpg", "photo.bmp"}) {
    SCOPED_TRACE(name);
    PictureWindow w;
    w.Ticks(1);
    const fs::path fifo = w.pictures / name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    w.platform.dialogAnswer = fifo.string();
    w.Button(N::OpenFile)->click();
    w.Ticks();
    EXPECT_TRUE(w.Refused());
    EXPECT_NE(w.program.window.message.text.find("Лумарк не может открыть данный файл"), std::string::npos);
    EXPECT_EQ(w.program.state.W, 1);

    // Without this the message of the first refusal would still be visible, and the check after
    // the drop would pass by itself.
    w.program.message.Hide();
    w.DropOn(w.view.WidgetOf(N::Lp), {QUrl::fromLocalFile(fifo.c_str())});
    // The drop only stores the path; the refusal comes with the ticks that follow.
    EXPECT_EQ(w.program.state.PicturePath, fifo.string());
    w.Ticks();
    EXPECT_TRUE(w.Refused());
    EXPECT_EQ(w.program.state.W, 1);
  }
}

TEST(PictureSources, ACancelledDialogLoadsNothing) {
  PictureWindow w;
  w.Ticks(1);
  // An empty answer stands for a cancelled dialog.
  w.platform.dialogAnswer = "";
  w.Button(N::OpenFile)->click();
  // Comparing the whole list also shows that the dialog was asked for exactly once.
  EXPECT_EQ(w.platform.dialogPresets, std::vector<std::string>{"*.bmp;*.jpg;*.gif"});
  EXPECT_EQ(w.program.state.PicturePath, "");
  w.Ticks();
  EXPECT_EQ(w.program.state.W, 1);
  EXPECT_FALSE(w.Refused());
}

TEST(PictureSources, AChosenFileIsLoadedAtTheNextTick) {
  PictureWindow w;
  w.Ticks(1);
  const fs::path chosen = w.Picture("a.png", Qt::white, 9, 4);
  w.platform.dialogAnswer = chosen.string();
  w.Button(N::OpenFile)->click();
  EXPECT_EQ(w.program.state.PicturePath, chosen.string());
  w.Ticks();
  EXPECT_EQ(w.program.state.W, 9);
}

TEST(PictureSources, ADropLoadsTheFirstLocalFileOfItsList) {
  PictureWindow w;
  w.Ticks(1);
  // The widths 7, 8 and 9 tell which file was loaded. The remote URL leads the list below to show
  // that it is passed over rather than ending the search.
  const fs::path first = w.Picture("first.png", Qt::white, 7, 3);
  const fs::path second = w.Picture("second.png", Qt::white, 8, 3);
  const fs::path third = w.Picture("third.png", Qt::white, 9, 3);
  w.DropOn(w.view.WidgetOf(N::Lp),
           {QUrl("https://example.org/remote.png"), QUrl::fromLocalFile(first.c_str()),
            QUrl::fromLocalFile(second.c_str()), QUrl::fromLocalFile(third.c_str())});
  EXPECT_EQ(w.program.state.PicturePath, first.string());
  w.Ticks();
  EXPECT_EQ(w.program.state.W, 7);
  // The frame around the sketch takes drops too.
  w.DropOn(w.view.WidgetOf(N::Pic), {QUrl::fromLocalFile(third.c_str())});
  w.Ticks();
  EXPECT_EQ(w.program.state.W, 9);
}

TEST(PictureSources, APastedImageIsLoadedThroughTheTemporaryPicture) {
  PictureWindow w;
  w.Ticks(1);
  EXPECT_FALSE(w.Button(N::PasteBuffer)->isEnabled());
  QImage image(11, 5, QImage::Format_RGB32);
  image.fill(Qt::white);
  QGuiApplication::clipboard()->setImage(image);
  // The button follows the clipboard only after a tick, so the image has to be set before this
  // one.
  w.Ticks(1);
  ASSERT_TRUE(w.Button(N::PasteBuffer)->isEnabled());
  w.Button(N::PasteBuffer)->click();
  // The click already writes the clipboard image to the temporary file and requests it by path;
  // the ticks below load it like any other picture, and the file is gone afterwards.
  EXPECT_EQ(w.program.state.PicturePath, w.TemporaryPicture().string());
  EXPECT_TRUE(fs::exists(w.TemporaryPicture()));
  w.Ticks();
  EXPECT_FALSE(w.Refused());
  EXPECT_EQ(w.program.state.W, 11);
  EXPECT_EQ(w.program.state.H, 5);
  EXPECT_FALSE(fs::exists(w.TemporaryPicture()));
}

TEST(SketchWidget, TheScrollBarsMoveTheSketchInsideItsFrame) {
  PictureWindow w;
  w.program.state.PicturePath = w.Picture("wide.png", Qt::white, 1500, 20).string();
  w.Ticks();
  auto* bar = qobject_cast<QScrollBar*>(w.view.WidgetOf(N::HS));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isEnabled());
  // The sketch box is the map plus 2, here 1500 + 2 = 1502. The bar's range is the part of the box
  // that the frame cannot show, plus 20.
  EXPECT_EQ(bar->maximum(), 1502 - w.program.window(N::Pic).width + 20);
  bar->setValue(100);
  w.view.Render();
  // The box rests at x = 6, so a bar value of 100 puts it at 6 - 100 = -94.
  EXPECT_EQ(w.view.WidgetOf(N::Lp)->x(), -94);
  // A map 20 dots high fits into the frame, so there is nothing to scroll vertically.
  EXPECT_FALSE(qobject_cast<QScrollBar*>(w.view.WidgetOf(N::VS))->isEnabled());
}

TEST(QtPlatform, ACancelledFileDialogGivesNoPath) {
  // Used only for its temporary folder; the platform under test is the QtPlatform.
  testing::FakePlatform folder;
  QtPlatform platform(folder.ProgramFolder());
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  EXPECT_EQ(platform.OpenFileDialog("*.bmp;*.jpg;*.gif", ""), "");
}

TEST(QtPlatform, TheFileDialogSpeaksRussian) {
  testing::FakePlatform folder;
  QtPlatform platform(folder.ProgramFolder());
  QStringList buttons;
  QTimer::singleShot(0, [&buttons] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
      buttons.append(button->text().remove('&'));
    // Rejecting ends the dialog's event loop; until then OpenFileDialog does not return. The
    // buttons are read before that, while the dialog still exists.
    dialog->reject();
  });
  platform.OpenFileDialog("*.bmp;*.jpg;*.gif", "");
  EXPECT_TRUE(buttons.contains("Открыть")) << buttons.join(", ").toStdString();
  EXPECT_TRUE(buttons.contains("Отмена")) << buttons.join(", ").toStdString();
}

// The question box offers "Да" and "Нет", with "Нет" where a stray Enter lands; each button gives
// its answer, and closing the box is "Нет".
TEST(QtPlatform, TheQuestionBoxAnswersYesOrNo) {
  testing::FakePlatform folder;
  QtPlatform platform(folder.ProgramFolder());
  const struct {
    const char* press;  // "" closes the box
    bool answer;
  } cases[] = {{"Да", true}, {"Нет", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    QStringList buttons;
    QString text;
    QString byDefault;
    // press is copied into the lambda, while text, byDefault and buttons are references, filled
    // before YesNoBox returns.
    QTimer::singleShot(0, [&, press = QString::fromUtf8(c.press)] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      text = box->text();
      if (box->defaultButton() != nullptr) byDefault = box->defaultButton()->text();
      for (QAbstractButton* button : box->buttons()) {
        buttons.append(button->text());
        // click() returns to this loop before the box's own event loop ends, so "Нет" is still
        // collected after "Да" was pressed and the list below is complete in every case.
        if (button->text() == press) button->click();
      }
      if (press.isEmpty()) box->reject();
    });
    // The lone carriage return in the question must reach the box as a line feed, as the check of
    // text shows.
    EXPECT_EQ(platform.YesNoBox("Лумарк", "Начать?\rЗаново"), c.answer);
    EXPECT_EQ(text, "Начать?\nЗаново");
    EXPECT_EQ(buttons, (QStringList{"Да", "Нет"}));
    EXPECT_EQ(byDefault, "Нет");
  }
}

TEST(QtPlatform, TheMenuOfATextBoxSpeaksRussian) {
  QLineEdit box;
  // The caller owns this menu. Declared after box, it is destroyed first, while its parent still
  // exists.
  const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
  QStringList items;
  // An action's text can carry a mnemonic mark and, behind a tab, its shortcut; both are cut off
  // so that the bare word is compared.
  for (const QAction* action : menu->actions())
    items.append(action->text().remove('&').section('\t', 0, 0));
  EXPECT_TRUE(items.contains("Копировать")) << items.join(", ").toStdString();
  EXPECT_TRUE(items.contains("Вставить")) << items.join(", ").toStdString();
}

// A pair must give one break, not two, and a carriage return alone must give one as well; the text
// holds one of each.
TEST(QtPlatform, CarriageReturnAndLineFeedAreOneLineBreak) {
  EXPECT_EQ(ToQt("Время: 0 : 0 : 30\r\nОсталось: 0 : 4 : 30\rX"),
            "Время: 0 : 0 : 30\nОсталось: 0 : 4 : 30\nX");
}

}  // namespace
}  // namespace lumark
