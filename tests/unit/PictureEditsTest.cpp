/*
 * Drives the picture edits through their click handlers: rotation, inversion, cropping and the
 * equalising of margins. A test loads a small tone map, fills the margin boxes where needed,
 * clicks, and reads back the map, the sketch width and any message or beep. Edits that change the
 * map mark its strikes as pending, and a refused edit leaves the map as it was. The margin
 * conversion and SingleText are also tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/MapTransforms.h"
#include "support/Harness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::Harness;

// Form_Load runs first so that the edits find a started program. The beeps are zeroed because the
// tests count those of the edit alone.
struct EditHarness : Harness {
  EditHarness() {
    program.lifecycle.Form_Load();
    program.message.Hide();  // a first start tells that the settings are the defaults
    platform.beeps = 0;
  }
  // The map is one element longer than W * H, and Dots leaves that element out again. Pending
  // starts at 0 so that a later 3 proves the edit has set it.
  void Map(int32_t W, int32_t H, std::vector<uint8_t> tones) {
    state.W = W;
    state.H = H;
    tones.push_back(0);
    state.Tones = std::move(tones);
    state.Pending.assign(state.Tones.size(), 0);
  }
  std::vector<uint8_t> Dots() const { return {state.Tones.begin(), state.Tones.begin() + state.W * state.H}; }
  // The boxes are indexed top, bottom, left, right.
  void Margins(const char* top, const char* bottom, const char* left, const char* right) {
    window(N::CrText, 0).text = top;
    window(N::CrText, 1).text = bottom;
    window(N::CrText, 2).text = left;
    window(N::CrText, 3).text = right;
  }
};

// Distinct tones named by letters let the expected maps be read as pictures: the source rows are A
// B C and D E F.
constexpr uint8_t A = 1, B = 2, C = 3, D = 4, E = 5, F = 6;

TEST(PictureEdits, RotationTurnsTheMap) {
  struct Case {
    int16_t index;
    int32_t W, H;
    std::vector<uint8_t> dots;
  };
  // Index 0 is a quarter turn anticlockwise, so the right column C F becomes the top row. Index 1
  // is a half turn, and index 2 a quarter turn clockwise, which puts the left column on top as D
  // A. Quarter turns swap W and H.
  const Case cases[] = {
      {0, 2, 3, {C, F, B, E, A, D}},
      {1, 3, 2, {F, E, D, C, B, A}},
      {2, 2, 3, {D, A, E, B, F, C}},
  };
  for (const Case& c : cases) {
    EditHarness h;
    h.Map(3, 2, {A, B, C, D, E, F});
    h.program.edits.Rotate_Click(c.index);
    EXPECT_EQ(h.state.W, c.W) << c.index;
    EXPECT_EQ(h.state.H, c.H) << c.index;
    EXPECT_EQ(h.Dots(), c.dots) << c.index;
    EXPECT_EQ(h.state.Pending, std::vector<uint8_t>(7, 3)) << "every strike is pending again";
    EXPECT_EQ(h.window(N::Lp).width, c.W + 2) << "the sketch is drawn anew";
  }
}

// The sides differ and the tones, 0 to 238 in steps of 17, are all distinct, so a swapped side or
// a misplaced dot cannot go unnoticed.
TEST(PictureEdits, FullTurnsGiveTheMapBack) {
  std::vector<uint8_t> tones(5 * 3);
  for (std::size_t i = 0; i < tones.size(); ++i)
    tones[i] = static_cast<uint8_t>(17 * i);
  EditHarness h;
  h.Map(5, 3, tones);
  for (int i = 0; i < 4; ++i)
    h.program.edits.Rotate_Click(0);
  EXPECT_EQ(h.Dots(), tones);
  h.program.edits.Rotate_Click(1);
  h.program.edits.Rotate_Click(1);
  EXPECT_EQ(h.Dots(), tones);
  h.program.edits.Rotate_Click(2);
  h.program.edits.Rotate_Click(0);
  EXPECT_EQ(h.Dots(), tones);
}

// Each tone becomes 255 minus itself, so 40 turns into 215 and a second inversion restores the
// map.
TEST(PictureEdits, InversionSwapsDotsAndGaps) {
  EditHarness h;
  h.Map(2, 2, {0, 255, 40, 255});
  h.program.edits.invers_Click();
  EXPECT_EQ(h.Dots(), (std::vector<uint8_t>{255, 0, 215, 0}));
  EXPECT_EQ(h.state.Pending, std::vector<uint8_t>(5, 3));
  h.program.edits.invers_Click();
  EXPECT_EQ(h.Dots(), (std::vector<uint8_t>{0, 255, 40, 255}));
}

TEST(PictureEdits, ADoubleDensityMapIsNotInverted) {
  EditHarness h;
  h.Map(2, 1, {0, 255});
  h.state.Qualy = 2;
  h.program.edits.invers_Click();
  EXPECT_EQ(h.Dots(), (std::vector<uint8_t>{0, 255}));
  EXPECT_TRUE(h.window.message.visible);
  // The text is longer than 54 characters, so Msg puts no line breaks before it and it can be
  // compared whole.
  EXPECT_EQ(h.window.message.text,
            "Изображение преобразованно в двойной битовый формат. Инверсия не возможна");
  EXPECT_EQ(h.window.message.icon, 2);
}

// The second argument is dots per 1000 mm, so 0.5 mm gives 0.5 * 4920 / 1000 = 2.46, rounded to 2.
// The sign is judged after rounding: -0.1 mm is no margin at all, while -0.2 mm is -1 dot.
TEST(PictureEdits, MarginsInMillimetresBecomeDots) {
  EXPECT_EQ(MarginDots("1", 4920), 5);    // 4.92
  EXPECT_EQ(MarginDots("0.5", 4920), 2);  // 2.46
  EXPECT_EQ(MarginDots("мм", 4920), 0);
  EXPECT_EQ(MarginDots("-0.1", 4920), 0);   // -0.492
  EXPECT_EQ(MarginDots("-0.2", 4920), -1);  // -0.984
  EXPECT_EQ(MarginDots("1e30", 4920), INT32_MAX);
}

TEST(PictureEdits, CropCutsTheMarginsAndResetsTheBoxes) {
  EditHarness h;
  h.Map(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  h.state.MetrPIStan = 1000;  // one dot a millimetre
  // The right margin of 1.4 rounds to one dot. Width is 4 - 1 - 1 = 2 and height 3 - 1 = 2, which
  // keeps the middle two columns of the lower two rows.
  h.Margins("1", "0", "1", "1.4");
  h.program.edits.CropComm_Click();
  EXPECT_EQ(h.state.W, 2);
  EXPECT_EQ(h.state.H, 2);
  EXPECT_EQ(h.Dots(), (std::vector<uint8_t>{6, 7, 10, 11}));
  EXPECT_EQ(h.state.Tones.size(), 13u) << "the map keeps its length";
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(h.window(N::CrText, i).text, "0");
  EXPECT_EQ(h.window(N::Lp).width, 4);
}

// Msg beeps as well, so the hidden window is what shows that this refusal is a bare beep. The
// boxes keep their entries.
TEST(PictureEdits, ANegativeMarginBeeps) {
  EditHarness h;
  h.Map(4, 3, std::vector<uint8_t>(12, 9));
  h.Margins("-0.1", "-0.2", "x", "1");
  h.program.edits.CropComm_Click();
  EXPECT_EQ(h.platform.beeps, 1);
  EXPECT_EQ(h.state.W, 4);
  EXPECT_EQ(h.window(N::CrText, 1).text, "-0.2");
  EXPECT_FALSE(h.window.message.visible);
}

// Margins of 2 and 2 use up the width of 4. The refusal keeps the typed values, whereas a
// successful crop sets them to 0.
TEST(PictureEdits, ACropToNothingIsRefused) {
  EditHarness h;
  h.Map(4, 3, std::vector<uint8_t>(12, 9));
  h.state.MetrPIStan = 1000;
  h.Margins("0", "0", "2", "2");
  h.program.edits.CropComm_Click();
  EXPECT_EQ(h.state.W, 4);
  EXPECT_TRUE(h.window.message.visible);
  EXPECT_NE(h.window.message.text.find("Изображение полностью обрежется"), std::string::npos);
  EXPECT_EQ(h.window.message.icon, 0);
  EXPECT_EQ(h.window(N::CrText, 2).text, "2");
  h.Margins("0", "0", "2", "1");  // one dot less leaves a map one dot wide
  h.program.edits.CropComm_Click();
  EXPECT_EQ(h.state.W, 1);
}

// Index 0 averages top and bottom, (3 + 4) / 2 = 3.5, and index 1 left and right. SingleText,
// unlike NumStr, writes no leading blank and keeps the zero before the point.
TEST(PictureEdits, EqualMarginsAreTheirMean) {
  EditHarness h;
  h.Margins("3", "4", "2", "4");
  h.program.edits.center_Click(0);
  EXPECT_EQ(h.window(N::CrText, 0).text, "3.5");
  EXPECT_EQ(h.window(N::CrText, 1).text, "3.5");
  h.program.edits.center_Click(1);
  EXPECT_EQ(h.window(N::CrText, 2).text, "3");
  EXPECT_EQ(h.window(N::CrText, 3).text, "3");
  EXPECT_EQ(SingleText(1.0f / 3), "0.3333333");
  EXPECT_EQ(SingleText(-0.0f), "0");
}

}  // namespace
}  // namespace lumark
