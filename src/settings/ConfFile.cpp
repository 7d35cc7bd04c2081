#include "settings/ConfFile.h"

#include <algorithm>

#include "core/NumberText.h"
#include "settings/Cp1251.h"

namespace lumark {

namespace {

constexpr std::string_view kResolutionKey = "ПЛОТНОСТЬ=";
constexpr std::string_view kOrderKey = "РЕЖИМ=";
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

std::optional<int> ResolutionItem(std::string_view value) {
  if (!IsWholeNumber(value)) return std::nullopt;
  const double item = NumVal(value);
  if (item == 0.0) return 0;
  if (item == 1.0) return 1;
  return std::nullopt;
}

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

}  // namespace

ConfFound ParseConf(std::string_view fileBytes) {
  // Commas and line ends are the same bytes in both encodings, so the text is split after converting.
  const std::string text = Cp1251ToUtf8(fileBytes);
  const std::string_view rest = text;
  ConfFound found;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const auto end = std::find_if(rest.begin() + static_cast<std::ptrdiff_t>(start), rest.end(), EndsField);
    const auto endPos = static_cast<std::size_t>(end - rest.begin());
    TakeField(rest.substr(start, endPos - start), found);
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
