/*
 * Checks how the settings file is written and read back, and the conversion between Windows-1251
 * and UTF-8 beneath it. Writing turns a settings value into ten lines of bytes; parsing gives back
 * optional fields, empty where the file had no usable entry. Resolution and order are interpreted
 * during parsing, while the times stay as text, leading space included. Most parsing cases are
 * spelled in UTF-8 and pass through the converter first, so a converter failure can show up there
 * as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/ConfFile.h"
#include "settings/Cp1251.h"

namespace lumark {
namespace {

// The file a first start writes, byte for byte: Windows-1251, CR LF.
const std::string kDefaultFile =
    "\xCF\xCB\xCE\xD2\xCD\xCE\xD1\xD2\xDC= 1\r\n"  // ПЛОТНОСТЬ= 1
    "\xD0\xC5\xC6\xC8\xCC=False\r\n"               // РЕЖИМ=False
    "\xD3\xC4\xC0\xD0= 5\r\n"                      // УДАР= 5
    "\xC2\xCE\xC7\xC2\xD0\xC0\xD2= 12\r\n"         // ВОЗВРАТ= 12
    "\xCE\xC1_X= 2\r\n"                            // ОБ_X= 2
    "\xCE\xC1_Y= 3\r\n"
    "\xC3\xD0_X= 2\r\n"  // ГР_X= 2
    "\xC3\xD0_Y= 6\r\n"
    "\xC2\xD1_X= 20\r\n"  // ВС_X= 20
    "\xC2\xD1_Y= 6\r\n";

TEST(Cp1251, ConvertsBothWaysAndReplacesWhatItCannot) {
  EXPECT_EQ(Utf8ToCp1251("Ёё АЯая №€"), "\xA8\xB8 \xC0\xDF\xE0\xFF \xB9\x88");
  EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8 \xC0\xDF\xE0\xFF \xB9\x88"), "Ёё АЯая №€");
  EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a\xEF\xBF\xBDz");      // 0x98 is undefined
  EXPECT_EQ(Utf8ToCp1251("a中z"), "a?z");                   // one "?" per character, not per byte
  // 0xFF can't begin a character and 0xD0 lacks its second byte, so each gives one "?"; the two
  // bytes of the cut-off character give one each as well.
  EXPECT_EQ(Utf8ToCp1251("a\xFF\xD0z\xE4\xB8"), "a??z??");  // stray bytes and a cut-off end
  std::string every;
  // 0x98 is left out because it reads as the replacement character and has no character of its own
  // to return from. The zero byte is included, so neither direction may stop at it.
  for (int b = 0; b < 256; ++b) {
    if (b != 0x98) every.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(every)), every);
}

TEST(ConfFile, DefaultsMakeTheTenLines) {
  ConfSettings defaults;
  // The times follow the order of the file's lines, from УДАР to ВС_Y. Resolution and order are
  // not set here, so the comparison also pins their defaults, 1 and False.
  defaults.timesMs = {5, 12, 2, 3, 2, 6, 20, 6};
  EXPECT_EQ(ConfFileBytes(defaults), kDefaultFile);

  ConfSettings other = defaults;
  other.resolutionItem = 0;
  other.plotter = true;
  other.timesMs[0] = 0.5;
  other.timesMs[7] = 0;
  const std::string bytes = ConfFileBytes(other);
  // 26 bytes cover exactly the first two lines, 14 + 12 with their line ends. Numbers carry a
  // leading space, True and False do not.
  EXPECT_EQ(bytes.substr(0, 26), "\xCF\xCB\xCE\xD2\xCD\xCE\xD1\xD2\xDC= 0\r\n\xD0\xC5\xC6\xC8\xCC=True\r\n");
  // A fraction below one is written without its leading zero.
  EXPECT_NE(bytes.find("\xD3\xC4\xC0\xD0= .5\r\n"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("\xC2\xD1_Y= 0\r\n"));
}

TEST(ConfFile, ReadsWhatItWrites) {
  const ConfFound found = ParseConf(kDefaultFile);
  EXPECT_EQ(found.resolutionItem, 1);
  EXPECT_EQ(found.plotter, false);
  const char* texts[] = {" 5", " 12", " 2", " 3", " 2", " 6", " 20", " 6"};
  for (std::size_t i = 0; i < kConfTimeCount; ++i)
    EXPECT_EQ(found.times[i], texts[i]) << i;
}

// Files are given here in UTF-8 and converted; the converter itself is checked above.
ConfFound Parse(std::string_view utf8) {
  return ParseConf(Utf8ToCp1251(utf8));
}

TEST(ConfFile, FieldsEndAtCommasAndAnyLineEnd) {
  // A key with nothing after "=" yields an empty text, while a key that never appears yields no
  // value; ГР_X and ГР_Y show the two.
  const ConfFound found = Parse("УДАР= 7,ВОЗВРАТ=9\nОБ_X=1\rОБ_Y=4,,ГР_X=");
  EXPECT_EQ(found.times[0], " 7");
  EXPECT_EQ(found.times[1], "9");
  EXPECT_EQ(found.times[2], "1");
  EXPECT_EQ(found.times[3], "4");
  EXPECT_EQ(found.times[4], "");
  EXPECT_FALSE(found.times[5].has_value());
  EXPECT_FALSE(found.resolutionItem.has_value());
  EXPECT_FALSE(found.plotter.has_value());
}

TEST(ConfFile, KeysAreExactAndTheLastValueCounts) {
  // Other letter case, a space on either side of the key or an extra letter makes it a different
  // key, and unknown keys are skipped. Of the two exact УДАР lines the later one wins.
  const ConfFound found = Parse(
      "удар= 9\r\n УДАР= 8\r\nУДАР =7\r\nУДАРX= 6\r\nУДАР= 1\r\nУДАР= 3\r\nOB_X= 4\r\n"
      "# ВОЗВРАТ= 5\r\nЦВЕТ=красный\r\n");
  EXPECT_EQ(found.times[0], " 3");
  EXPECT_FALSE(found.times[1].has_value());
  EXPECT_FALSE(found.times[2].has_value());  // a Latin "OB" is not the key
}

TEST(ConfFile, UnusableResolutionOrOrderIsPassedOver) {
  struct Case {
    const char* file;
    std::optional<int> item;
    std::optional<bool> plotter;
  };
  // Resolution must equal 0 or 1 as a number, so "1.0" passes and "0.5" does not. The order
  // accepts true or false in any letter case with spaces around it. In the last case an unusable
  // later value leaves the earlier good one in force.
  const Case cases[] = {
      {"ПЛОТНОСТЬ= 0\r\nРЕЖИМ=True", 0, true},
      {"ПЛОТНОСТЬ=1\r\nРЕЖИМ= false ", 1, false},
      {"ПЛОТНОСТЬ= 1.0\r\nРЕЖИМ=TRUE", 1, true},
      {"ПЛОТНОСТЬ= 2\r\nРЕЖИМ=Да", std::nullopt, std::nullopt},
      {"ПЛОТНОСТЬ=-1\r\nРЕЖИМ=-1", std::nullopt, std::nullopt},
      {"ПЛОТНОСТЬ= 0.5\r\nРЕЖИМ=", std::nullopt, std::nullopt},
      {"ПЛОТНОСТЬ=\r\nРЕЖИМ=Truest", std::nullopt, std::nullopt},
      {"ПЛОТНОСТЬ= 1x\r\nРЕЖИМ=1", std::nullopt, std::nullopt},
      {"ПЛОТНОСТЬ= 0\r\nПЛОТНОСТЬ= 9\r\nРЕЖИМ=True\r\nРЕЖИМ=maybe", 0, true},
  };
  for (const Case& c : cases) {
    const ConfFound found = Parse(c.file);
    EXPECT_EQ(found.resolutionItem, c.item) << c.file;
    EXPECT_EQ(found.plotter, c.plotter) << c.file;
  }
}

TEST(ConfFile, GarbledBytesReadWithoutFault) {
  std::string noise;
  uint32_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    // Unsigned arithmetic wraps at 32 bits, and the fixed seed makes the same noise on each run.
    seed = seed * 1664525u + 1013904223u;
    noise.push_back(static_cast<char>(seed >> 24));
  }
  ParseConf(noise);
  ParseConf(std::string(1 << 20, '\x98'));
  // A value of 1,048,576 characters must come back whole, so there is no length limit below that.
  const ConfFound longLine = ParseConf("\xD3\xC4\xC0\xD0=" + std::string(1 << 20, '9'));
  ASSERT_TRUE(longLine.times[0].has_value());
  EXPECT_EQ(longLine.times[0]->size(), 1u << 20);
  EXPECT_EQ(ParseConf("\xD3\xC4\xC0\xD0=\x98\xFF").times[0], "\xEF\xBF\xBD\xD1\x8F");  // "�я"
}

}  // namespace
}  // namespace lumark
