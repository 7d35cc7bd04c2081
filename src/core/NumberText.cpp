#include "core/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace lumark {

namespace {

// Formatting and parsing go through <charconv>, which ignores the C locale: the program's texts
// always use "." as the decimal point, whatever the desktop's regional settings are.
std::string GeneralForm(double value) {
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 15);
  std::string text(buffer.data(), result.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string NumStr(double value) {
  if (value == 0.0) return " 0";  // also -0
  std::string text = GeneralForm(value);
  const bool negative = text.front() == '-';
  const std::size_t digitsStart = negative ? 1 : 0;
  if (text.compare(digitsStart, 2, "0.") == 0) text.erase(digitsStart, 1);
  return negative ? text : " " + text;
}

std::string NumStr(bool value) {
  return value ? "True" : "False";
}

double NumVal(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (const char c : text) {
    if (c != ' ' && c != '\t') compact.push_back(c);
  }

  std::size_t pos = 0;
  std::string number;
  if (pos < compact.size() && (compact[pos] == '+' || compact[pos] == '-')) {
    if (compact[pos] == '-') number.push_back('-');
    ++pos;
  }
  bool anyDigit = false;
  while (pos < compact.size() && IsDigit(compact[pos])) {
    number.push_back(compact[pos++]);
    anyDigit = true;
  }
  if (pos < compact.size() && compact[pos] == '.') {
    number.push_back(compact[pos++]);
    while (pos < compact.size() && IsDigit(compact[pos])) {
      number.push_back(compact[pos++]);
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0.0;

  // An exponent counts only when at least one digit follows its letter (and sign).
  if (pos < compact.size() && (compact[pos] == 'e' || compact[pos] == 'E')) {
    std::size_t expPos = pos + 1;
    std::string exponent = "e";
    if (expPos < compact.size() && (compact[expPos] == '+' || compact[expPos] == '-')) {
      exponent.push_back(compact[expPos++]);
    }
    bool expDigit = false;
    while (expPos < compact.size() && IsDigit(compact[expPos])) {
      exponent.push_back(compact[expPos++]);
      expDigit = true;
    }
    if (expDigit) number += exponent;
  }

  double value = 0.0;
  const char* first = number.data();
  if (*first == '-') ++first;  // from_chars takes no sign of its own for the magnitude check below
  const auto result = std::from_chars(first, number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large to hold: the nearest representable magnitude, or 0 for a value too small.
    const bool huge = number.find("e-") == std::string::npos;
    value = huge ? std::numeric_limits<double>::max() : 0.0;
  }
  return number.front() == '-' ? -value : value;
}

std::string StrT(int32_t Data, uint8_t Ltext) {
  std::string text = std::to_string(Data);
  if (text.size() < Ltext) text.insert(0, Ltext - text.size(), ' ');
  return text;
}

}  // namespace lumark
