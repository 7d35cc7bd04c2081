/*
 * Loading is driven end to end through the program's main tick: a bitmap is built in memory,
 * written below the fake program folder, its path is put in the shared state, and one tick runs
 * the load to its end. The checks then read that same state and the fake window: the dot map and
 * its pending strikes, the picture controls, the message box and the autosave name. The cases
 * cover accepted bitmaps, refused files, a load that ends silently, other formats that pass
 * through a temporary picture, and a request that arrives while a load is running.
 */
#include <gtest/gtest.h>

#include <filesystem>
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
  // In a BMP header the bit count takes bytes 28 and 29 and the compression starts at byte 30, so
  // one 32-bit write at 28 sets both: 16 gives 16 bits without compression, and 8 | 1 << 16 gives
  // 8 bits with compression 1.
  auto bits16 = testing::GreyBmp24(2, 2, 0);
  testing::PutU32(bits16, 28, 16);
  auto runLength = testing::Bmp8(2, 2, {}, [](int32_t, int32_t) { return 0; });
  testing::PutU32(runLength, 28, 8 | 1u << 16);
  auto rowsBeyondEnd = testing::GreyBmp24(2, 2, 0);
  // The height field now claims 3 rows, while the file still holds the pixels of 2.
  testing::PutU32(rowsBeyondEnd, 22, 3);
  auto tooLong = testing::GreyBmp24(1, 1, 0);
  tooLong.resize(kMaxPictureFileBytes + 1);
  // The size field is kept equal to the real length, since a mismatch would end the load silently
  // and not with a refusal.
  testing::PutU32(tooLong, 2, static_cast<uint32_t>(tooLong.size()));
  const std::vector<uint8_t> text{'n', 'o', ' ', 'p', 'i', 'c'};
  const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
      {"16 bits", &bits16},
      {"run-length 8 bits", &runLength},
      {"rows beyond the end", &rowsBeyondEnd},
      {"one byte too long", &tooLong},
      {"not a picture", &text},
  };
  for (const auto& [what, bytes] : files) {
    LoadHarness h;
    h.Load(h.Write("before.bmp", testing::GreyBmp24(3, 1, 255)));
    // Enabled by hand, so that the refused load itself has to switch it off.
    h.window(N::Can).enabled = true;
    h.Load(h.Write("bad.bmp", *bytes));
    EXPECT_TRUE(h.Refused()) << what;
    EXPECT_EQ(h.window.message.title, "Ошибка") << what;
    EXPECT_EQ(h.window.message.icon, 2) << what;
    EXPECT_EQ(h.state.StatusLine, "Ошибка") << what;
    EXPECT_EQ(h.state.UiEnabled, kTrue) << what;
    EXPECT_FALSE(h.window(N::Can).enabled) << what;
    EXPECT_EQ(h.state.W, 3) << what;
    EXPECT_EQ(h.Dots(), std::vector<uint8_t>(3, 255)) << what;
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
  // The autosave name has a resolution of one second, so the clock must move for a renewed name to
  // differ from the old one.
  h.platform.now.second += 1;
  auto file = testing::GreyBmp24(5, 5, 0);
  testing::PutU32(file, 2, static_cast<uint32_t>(file.size() - 1));
  h.Load(h.Write("wrong.bmp", file));
  EXPECT_FALSE(h.window.message.visible);
  EXPECT_EQ(h.state.UiEnabled, kTrue);
  EXPECT_EQ(h.state.W, 3);
  EXPECT_EQ(h.Dots(), std::vector<uint8_t>(3, 255));
  // What the load did before it read the file stays done.
  EXPECT_EQ(h.state.Qualy, 1);
  EXPECT_NE(h.state.MemPath, memPath);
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
