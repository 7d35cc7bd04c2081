/*
 * Reads and writes the settings file, lines of key and value, working in UTF-8 inside. Reading
 * first settles the encoding of the bytes, then cuts the text at commas and line ends and hands
 * each field to the key it starts with. A key that is absent or has an unusable value leaves its
 * entry in the result as it was, so one bad field does not spoil the rest. Writing builds the
 * lines from the same keys and converts them to Windows-1251 at the end.
 */
#include "settings/ConfFile.h"

#include <algorithm>
#include <cstdint>

#include "core/NumberText.h"
#include "settings/Cp1251.h"

namespace lumark {

namespace {

constexpr std::string_view kResolutionKey = "ПЛОТНОСТЬ=";
constexpr std::string_view kOrderKey = "РЕЖИМ=";
// The position of a key is the index of its time in both ConfFound and ConfSettings, so reordering
// the keys would swap the times.
constexpr std::array<std::string_view, kConfTimeCount> kTimeKeys = {
    "УДАР=", "ВОЗВРАТ=", "ОБ_X=", "ОБ_Y=", "ГР_X=", "ГР_Y=", "ВС_X=", "ВС_Y=",
};
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The text without the blanks and tabs that every number the program reads may carry.
std::string WithoutBlanks(std::string_view text) {
  std::string compact(text);
  // Blanks inside the text go too: "1 0" becomes "10".
  std::erase_if(compact, IsBlank);
  return compact;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// True when the whole text (blanks aside) is one number: sign, digits with at most one point,
// an exponent. "1x" or an empty text is not.
bool IsWholeNumber(std::string_view text) {
  const std::string s = WithoutBlanks(text);
  std::size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
  bool digits = false;
  while (pos < s.size() && IsDigit(s[pos])) {
    ++pos;
    digits = true;
  }
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && IsDigit(s[pos])) {
      ++pos;
      digits = true;
    }
  }
  // "5." and ".5" have got here with a digit, while a lone sign or point has not.
  if (!digits) return false;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
    bool exponentDigits = false;
    while (pos < s.size() && IsDigit(s[pos])) {
      ++pos;
      exponentDigits = true;
    }
    if (!exponentDigits) return false;
  }
  return pos == s.size();
}

// Only 0 and 1 are accepted: "2" and "0.5" give nothing, and "1x" is refused before it is
// converted.
std::optional<int> ResolutionItem(std::string_view value) {
  if (!IsWholeNumber(value)) return std::nullopt;
  const double item = NumVal(value);
  if (item == 0.0) return 0;
  if (item == 1.0) return 1;
  return std::nullopt;
}

// Folds A to Z only; texts of different length are unequal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::optional<bool> TruthValue(std::string_view value) {
  const std::string word = WithoutBlanks(value);
  if (EqualsIgnoringCase(word, "True")) return true;
  if (EqualsIgnoringCase(word, "False")) return false;
  return std::nullopt;
}

// The key must open the field, with no blank before it. When a key is repeated the last usable
// value wins, and times are kept as raw text, even when empty.
void TakeField(std::string_view field, ConfFound& found) {
  if (field.starts_with(kResolutionKey)) {
    if (auto item = ResolutionItem(field.substr(kResolutionKey.size()))) found.resolutionItem = item;
    return;
  }
  if (field.starts_with(kOrderKey)) {
    if (auto plotter = TruthValue(field.substr(kOrderKey.size()))) found.plotter = plotter;
    return;
  }
  for (std::size_t i = 0; i < kConfTimeCount; ++i) {
    if (field.starts_with(kTimeKeys[i])) {
      found.times[i] = std::string(field.substr(kTimeKeys[i].size()));
      return;
    }
  }
}

bool EndsField(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

// Well-formed UTF-8: every sequence complete, shortest form, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    uint32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 are left out because they could only start an overlong form.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      code = b & 0x07u;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: D0 A3 gives 0x10, then 0x10 * 64 + 0x23 = 0x423.
      code = (code << 6) | (next & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, which is below 0x800.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += length;
  }
  return true;
}

bool HoldsAKey(std::string_view text) {
  if (text.find(kResolutionKey) != std::string_view::npos || text.find(kOrderKey) != std::string_view::npos)
    return true;
  return std::any_of(kTimeKeys.begin(), kTimeKeys.end(),
                     [&](std::string_view key) { return text.find(key) != std::string_view::npos; });
}

}  // namespace

std::string ConfText(std::string_view fileBytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string_view text = fileBytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Being valid UTF-8 is not proof enough, since Windows-1251 bytes can form valid sequences by
  // chance; a known key must be readable as well.
  if (IsUtf8(text) && HoldsAKey(text)) return std::string(text);
  return Cp1251ToUtf8(fileBytes);
}

ConfFound ParseConf(std::string_view fileBytes) {
  // Commas and line ends are the same bytes in both encodings, so the text is split after converting.
  const std::string text = ConfText(fileBytes);
  const std::string_view rest = text;
  ConfFound found;
  std::size_t start = 0;
  // The end position itself is allowed, so an empty text yields one empty field, which matches no
  // key. So does the gap between CR and LF.
  while (start <= rest.size()) {
    const auto end = std::find_if(rest.begin() + static_cast<std::ptrdiff_t>(start), rest.end(), EndsField);
    const auto endPos = static_cast<std::size_t>(end - rest.begin());
    TakeField(rest.substr(start, endPos - start), found);
    // Steps over the separator; after the last field this passes the size and ends the loop.
    start = endPos + 1;
  }
  return found;
}

std::string ConfFileBytes(const ConfSettings& settings) {
  std::string text;
  const auto line = [&text](std::string_view key, std::string_view value) {
    text.append(key).append(value).append(kLineEnd);
  };
  line(kResolutionKey, NumStr(static_cast<double>(settings.resolutionItem)));
  line(kOrderKey, NumStr(settings.plotter));
  for (std::size_t i = 0; i < kConfTimeCount; ++i)
    line(kTimeKeys[i], NumStr(settings.timesMs[i]));
  return Utf8ToCp1251(text);
}

}  // namespace lumark
