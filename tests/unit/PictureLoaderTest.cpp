#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "picture/Bmp.h"
#include "picture/PictureFile.h"
#include "support/BmpFiles.h"
#include "support/Harness.h"

namespace lumark {
namespace {

namespace fs = std::filesystem;
using N = ControlName;
using testing::Bgr;
using testing::Harness;

constexpr char kRefusal[] = "Лумарк не может открыть данный файл";

struct LoadHarness : Harness {
  // The order matters: the message is hidden after Form_Load, or the tests that look for a visible
  // message would see the one from the start instead of the one from the load.
  LoadHarness() {
    program.lifecycle.Form_Load();
    program.message.Hide();  // a first start tells that the settings are the defaults
    fs::create_directory(pictures);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path file = pictures / name;
    testing::WriteFile(file, bytes);
    return file.string();
  }
  // The next main tick takes the request.
  void Load(const std::string& path) {
    state.PicturePath = path;
    program.tick.Main();
  }
  // Takes the first W x H tones and leaves out the spare entry behind them, so a 6 x 4 map with 25
  // tones gives 24 dots. Tones must hold at least W x H entries.
  std::vector<uint8_t> Dots() const { return {state.Tones.begin(), state.Tones.begin() + state.W * state.H}; }
  // Visibility and wording are both tested, so neither a different message nor text left in a
  // hidden box counts as a refusal.
  bool Refused() const {
    return window.message.visible && window.message.text.find(kRefusal) != std::string::npos;
  }
  std::string TemporaryPicture() { return TemporaryPicturePath(platform.ProgramFolder()); }

  // Initialised after the Harness base, whose platform it asks, and before the constructor body,
  // which creates this folder.
  fs::path pictures = platform.ProgramFolder() / "pictures";
};

TEST(PictureLoader, ABitmapBecomesTheDotMapWithEveryStrikePending) {
  LoadHarness h;
  h.state.Qualy = 2;  // as after the resume of a double-density map
  h.Load(h.Write("white.bmp", testing::GreyBmp24(6, 4, 255)));
  EXPECT_EQ(h.state.W, 6);
  EXPECT_EQ(h.state.H, 4);
  EXPECT_EQ(h.state.Qualy, 1);
  // 6 x 4 dots and one spare entry make 25. The spare tone stays 0, while its entry in Pending is
  // set to 3 like the rest.
  ASSERT_EQ(h.state.Tones.size(), 25u);
  EXPECT_EQ(h.Dots(), std::vector<uint8_t>(24, 255));
  EXPECT_EQ(h.state.Tones[24], 0) << "the spare entry";
  EXPECT_EQ(h.state.Pending, std::vector<uint8_t>(25, 3));
  EXPECT_EQ(h.state.ProgressDone, 24);
  EXPECT_EQ(h.state.ProgressTotal, 24);
  EXPECT_EQ(h.state.UiEnabled, kTrue);
  EXPECT_EQ(h.state.PicturePath, "");
  EXPECT_FALSE(h.window(N::Can).enabled);
  // The picture box is two pixels larger than the map in each direction: 6 + 2 and 4 + 2. Dot (5,
  // 3) is the last one of the map, so its colour shows that the sketch reaches the far corner.
  EXPECT_EQ(h.window(N::Lp).width, 8);
  EXPECT_EQ(h.window(N::Lp).height, 6);
  EXPECT_EQ(h.window.sketch.At(5, 3), Rgb(255, 255, 255));
  EXPECT_FALSE(h.window.message.visible);
}

TEST(PictureLoader, TheConversionRunsWithThePictureControlsDisabled) {
  LoadHarness h;
  bool disabledSeen = false;
  h.platform.OnYield([&] {
    // Latched with ||, because a later yield may find the controls enabled again and must not wipe
    // out what was seen.
    disabledSeen = disabledSeen || h.state.UiEnabled == kFalse;
    return false;
  });
  h.Load(h.Write("grey.bmp", testing::GreyBmp24(300, 200, 90)));
  EXPECT_TRUE(disabledSeen);
  EXPECT_EQ(h.state.UiEnabled, kTrue);
  EXPECT_TRUE(h.window(N::OpenFile).enabled);
}

TEST(PictureLoader, TheCursorGoesToTheMiddleOfTheTopRow) {
  LoadHarness h;
  h.program.carriage.SetPoint(1, 0);
  if (h.state.Xcur != 1) GTEST_SKIP() << "the carriage does not place the cursor yet";
  // Half the width is rounded to the even neighbour: 5 / 2 = 2.5 gives 2 and 7 / 2 = 3.5 gives 4,
  // while 6 gives exactly 3. Integer division would give 3 for a width of 7.
  for (const auto& [W, x] : {std::pair{5, 2}, std::pair{6, 3}, std::pair{7, 4}}) {
    // A row other than 0, so that the 0 expected below has to come from the load.
    h.state.Ycur = 9;
    h.Load(h.Write("w.bmp", testing::GreyBmp24(W, 3, 0)));
    EXPECT_EQ(h.state.Xcur, x) << W;
    EXPECT_EQ(h.state.Ycur, 0) << W;
  }
}

TEST(PictureLoader, TheAutosaveFileIsNamedAfterTheTimeOfTheLoad) {
  LoadHarness h;
  h.platform.now = {2027, 2, 3, 9, 5, 7};
  h.Load(h.Write("a.bmp", testing::GreyBmp24(2, 2, 0)));
  EXPECT_EQ(h.state.MemPath, (h.platform.ProgramFolder() / "02-03-2027_09-05-07.mem").string());
  // The name is month, day and year, then the time with dashes. A colon in the folder's own name
  // is left alone.
  EXPECT_EQ(MemPathFor("/data/a:b", {2026, 12, 21, 1, 49, 37}), "/data/a:b/12-21-2026_01-49-37.mem");
}

TEST(PictureLoader, RefusedFilesAreReportedAndKeepThePreviousMap) {
  auto bits16 = testing::GreyBmp24(2, 2, 0);
  testing::PutU32(bits16, 28, 16);
  auto runLength = testing::Bmp8(2, 2, {}, [](int32_t, int32_t) { return 0; });
  testing::PutU32(runLength, 28, 8 | 1u << 16);
  auto rowsBeyondEnd = testing::GreyBmp24(2, 2, 0);
  testing::PutU32(rowsBeyondEnd, 22, 3);
  auto tooLong = testing::GreyBmp24(1, 1, 0);
  tooLong.resize(kMaxPictureFileBytes + 1);
  testing::PutU32(tooLong, 2, static_cast<uint32_t>(tooLong.size()));
  const std::vector<uint8_t> text{'n', 'o', ' ', 'p', 'i', 'c'};
  // A copy that broke off: its header still gives the whole length, its last rows are missing.
  auto cutShort = testing::GreyBmp24(4, 4, 0);
  cutShort.resize(cutShort.size() - 20);
  const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
      {"cut short", &cutShort},          {"16 bits", &bits16},
      {"run-length 8 bits", &runLength}, {"rows beyond the end", &rowsBeyondEnd},
      {"one byte too long", &tooLong},   {"not a picture", &text},
  };
  for (const auto& [what, bytes] : files) {
    LoadHarness h;
    h.Load(h.Write("before.bmp", testing::GreyBmp24(3, 1, 255)));
    const ProgressBox bar = h.window.progress;
    const std::string memPath = h.state.MemPath;
    h.program.run.TakeJobFromFile();  // a broken job that "Продолжить" takes on from memory
    h.window(N::Can).enabled = true;
    h.platform.now.second += 1;
    h.Load(h.Write("bad.bmp", *bytes));
    EXPECT_TRUE(h.Refused()) << what;
    EXPECT_EQ(h.window.message.title, "Ошибка") << what;
    EXPECT_EQ(h.window.message.icon, 2) << what;
    EXPECT_EQ(h.state.StatusLine, "Ошибка") << what;
    EXPECT_EQ(h.state.UiEnabled, kTrue) << what;
    EXPECT_FALSE(h.window(N::Can).enabled) << what;
    EXPECT_EQ(h.state.W, 3) << what;
    EXPECT_EQ(h.Dots(), std::vector<uint8_t>(3, 255)) << what;
    // The window shows the map it keeps: its sketch at its size, the bar of its load, and its job.
    EXPECT_EQ(h.window(N::Lp).width, 5) << what;
    EXPECT_EQ(h.window(N::Lp).height, 3) << what;
    EXPECT_EQ(h.window.sketch.At(2, 0), Rgb(255, 255, 255)) << what;
    EXPECT_EQ(h.window.progress.text, bar.text) << what;
    EXPECT_EQ(h.window.progress.barWidth, bar.barWidth) << what;
    EXPECT_EQ(h.state.MemPath, memPath) << what;
    EXPECT_TRUE(h.program.run.JobInMemory()) << what;
  }
}

TEST(PictureLoader, AFileOfTheLongestLengthIsRead) {
  LoadHarness h;
  auto file = testing::GreyBmp24(1, 1, 255);
  // The single pixel is followed by zero bytes up to the limit. They do not disturb the load as
  // long as the size field counts them.
  file.resize(kMaxPictureFileBytes);
  testing::PutU32(file, 2, static_cast<uint32_t>(file.size()));
  h.Load(h.Write("long.bmp", file));
  EXPECT_FALSE(h.Refused());
  EXPECT_EQ(h.state.W, 1);
  EXPECT_EQ(h.Dots(), std::vector<uint8_t>{255});
}

TEST(PictureLoader, AWrongFileSizeEndsTheLoadSilently) {
  LoadHarness h;
  h.Load(h.Write("before.bmp", testing::GreyBmp24(3, 1, 255)));
  const std::string memPath = h.state.MemPath;
  h.state.Qualy = 2;
  h.platform.now.second += 1;
  auto file = testing::GreyBmp24(5, 5, 0);
  testing::PutU32(file, 2, static_cast<uint32_t>(file.size() - 1));
  h.Load(h.Write("wrong.bmp", file));
  EXPECT_FALSE(h.window.message.visible);
  EXPECT_EQ(h.state.UiEnabled, kTrue);
  EXPECT_EQ(h.state.W, 3);
  EXPECT_EQ(h.Dots(), std::vector<uint8_t>(3, 255));
  // The map in memory keeps its scale and the name of its job's file: a map of double density read
  // at single density would be drawn and engraved at the wrong size.
  EXPECT_EQ(h.state.Qualy, 2);
  EXPECT_EQ(h.state.MemPath, memPath);
}

TEST(PictureLoader, TheFileNameDecidesWhetherABitmapIsReadDirectly) {
  EXPECT_TRUE(ReadAsBitmap("/p/photo.Bmp"));
  EXPECT_TRUE(ReadAsBitmap("/p/PHOTO.BMP"));
  EXPECT_TRUE(ReadAsBitmap("/p/x.tmp"));
  EXPECT_FALSE(ReadAsBitmap("/p/photo.jpg"));
  // The last extension decides, and a name without a dot has none.
  EXPECT_FALSE(ReadAsBitmap("/p/photo.bmp.gif"));
  EXPECT_FALSE(ReadAsBitmap("bmp"));
}

TEST(PictureLoader, OtherFormatsGoThroughTheTemporaryPictureWhichIsDeleted) {
  LoadHarness h;
  // The fake picture loader reads bitmaps only, whatever their name.
  h.Load(h.Write("photo.jpg", testing::GreyBmp24(4, 2, 255)));
  EXPECT_FALSE(h.Refused());
  EXPECT_EQ(h.state.W, 4);
  EXPECT_FALSE(fs::exists(h.TemporaryPicture()));
}

TEST(PictureLoader, BitmapsAndOtherTemporaryFilesAreReadWhereTheyAre) {
  LoadHarness h;
  // Three bytes serve as a marker: a load that used the temporary picture would replace or delete
  // them.
  testing::WriteFile(h.TemporaryPicture(), {'o', 'l', 'd'});
  h.Load(h.Write("photo.Bmp", testing::GreyBmp24(4, 2, 255)));
  EXPECT_EQ(h.state.W, 4);
  EXPECT_EQ(testing::ReadFile(h.TemporaryPicture()).size(), 3u) << "the temporary picture is not touched";
  const std::string elsewhere = h.Write("x.tmp", testing::GreyBmp24(5, 2, 255));
  h.Load(elsewhere);
  EXPECT_EQ(h.state.W, 5);
  EXPECT_TRUE(fs::exists(elsewhere));
}

// Something at the path that is no regular file: a FIFO nobody writes to, a folder, a socket; a
// device is one that stands there already.
void MakeNoRegularFile(const fs::path& path, const std::string& kind) {
  if (kind == "device") return;
  if (kind == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (kind == "folder") {
    fs::create_directory(path);
  } else {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::copy_n(path.c_str(), path.string().size(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);  // the socket file stays
  }
}

// What is no regular file is no picture, and it is refused at once, before anything is read from
// it: a FIFO that nobody writes to would otherwise hold up the window until someone did. Each way a
// file reaches the load is tried: the file dialog, and a drop on the sketch or on its frame.
TEST(PictureLoader, WhatIsNoRegularFileIsRefusedAtOnceWhereverItComesFrom) {
  const struct {
    const char* what;
    std::function<void(LoadHarness&, const std::string&)> choose;
  } sources[] = {
      {"dialog",
       [](LoadHarness& h, const std::string& path) {
         h.platform.dialogAnswer = path;
         h.program.Click(N::OpenFile);
       }},
      {"drop on the sketch", [](LoadHarness& h, const std::string& path) { h.program.Drop(N::Lp, {path}); }},
      {"drop on its frame", [](LoadHarness& h, const std::string& path) { h.program.Drop(N::Pic, {path}); }},
  };
  const struct {
    const char* kind;
    const char* name;
  } files[] = {{"fifo", "fifo.bmp"},     {"fifo", "fifo.jpg"},    {"folder", "folder.bmp"},
               {"socket", "socket.gif"}, {"device", "/dev/null"}, {"device", "/dev/zero"}};
  for (const auto& source : sources) {
    for (const auto& file : files) {
      SCOPED_TRACE(std::string(source.what) + ", " + file.name);
      LoadHarness h;
      h.Load(h.Write("before.bmp", testing::GreyBmp24(3, 1, 255)));
      const fs::path path = h.pictures / file.name;  // an absolute name stays as it is
      MakeNoRegularFile(path, file.kind);
      source.choose(h, path.string());
      ASSERT_EQ(h.state.PicturePath, path.string());
      h.program.tick.Main();
      EXPECT_TRUE(h.Refused());
      EXPECT_EQ(h.state.UiEnabled, kTrue);
      EXPECT_EQ(h.state.W, 3);
      EXPECT_EQ(h.Dots(), std::vector<uint8_t>(3, 255));
      EXPECT_FALSE(fs::exists(h.TemporaryPicture()));
    }
  }
}

// The file is judged on the handle it is read from: bytes waiting in a FIFO are all still there
// after the refusal, since nothing was read.
TEST(PictureLoader, AFifoIsRefusedBeforeAnythingIsReadFromIt) {
  LoadHarness h;
  const fs::path path = h.pictures / "waiting.bmp";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int fifo = ::open(path.c_str(), O_RDWR | O_NONBLOCK);  // a writer that never closes
  ASSERT_GE(fifo, 0);
  const std::vector<uint8_t> picture = testing::GreyBmp24(2, 2, 255);
  ASSERT_EQ(::write(fifo, picture.data(), picture.size()), static_cast<ssize_t>(picture.size()));
  h.Load(path.string());
  EXPECT_TRUE(h.Refused());
  std::vector<uint8_t> left(picture.size() + 1);
  EXPECT_EQ(::read(fifo, left.data(), left.size()), static_cast<ssize_t>(picture.size()));
  ::close(fifo);
}

TEST(PictureLoader, ARequestMadeDuringALoadWaitsForItsEnd) {
  LoadHarness h;
  const std::string second = h.Write("second.bmp", testing::GreyBmp24(7, 1, 255));
  h.platform.OnYield([&] {
    // Holds the drop back until the controls are disabled, which is when the first load is under
    // way.
    if (h.state.UiEnabled != kFalse) return false;
    h.program.Drop(N::Lp, {second});
    return true;
  });
  h.Load(h.Write("first.bmp", testing::GreyBmp24(3, 1, 255)));
  EXPECT_EQ(h.state.W, 3);
  // The second path survives the first load, so a load must clear its own request before this
  // point and not when it ends.
  EXPECT_EQ(h.state.PicturePath, second);
  h.program.tick.Main();
  EXPECT_EQ(h.state.W, 7);
}

}  // namespace
}  // namespace lumark
