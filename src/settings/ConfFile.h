#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lumark {

// conf.ini: ten lines of Windows-1251 text, each a key followed at once by its value, ended by
// CR LF. Reading and writing are plain functions of the file's bytes.

// The eight time boxes in the order of their lines: strike, return, then walk X/Y, engrave X/Y and
// restore X/Y step intervals.
inline constexpr std::size_t kConfTimeCount = 8;

// What a file gave. A field that was missing, or whose value was unusable, is left empty.
struct ConfFound {
  std::optional<int> resolutionItem;  // the item of the resolution list: 0 or 1
  std::optional<bool> plotter;        // true for the nearest-dot order
  // The values as the file writes them (in UTF-8), leading blank and all.
  std::array<std::optional<std::string>, kConfTimeCount> times;
};

// The file's text in UTF-8. The program writes Windows-1251; a file that a text editor has saved
// as UTF-8 (with or without a byte-order mark) is taken as such when it is well-formed UTF-8 and
// holds one of the keys.
std::string ConfText(std::string_view fileBytes);

// Reads the file (see ConfText) field by field: a field ends at a comma or at the end of a line (CR LF, a
// lone LF or a lone CR). A field that begins with a key (compared exactly) gives that key's value; other
// fields are ignored, and of several fields with one key the last usable one counts. A resolution
// must be the number 0 or 1 and an order "True" or "False" (in any letter case); other values of
// theirs are ignored. Any bytes at all are read without fault.
ConfFound ParseConf(std::string_view fileBytes);

// What the program writes.
struct ConfSettings {
  int resolutionItem = 1;
  bool plotter = false;
  std::array<double, kConfTimeCount> timesMs{};
};

// The file's ten lines, in Windows-1251, numbers written as number texts (" 5", " .5").
std::string ConfFileBytes(const ConfSettings& settings);

}  // namespace lumark
