// The conf.ini reader on any bytes at all: it must not fault, and what it takes from a file must come
// back unchanged when written and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/NumberText.h"
#include "settings/ConfFile.h"
#include "settings/Cp1251.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace lumark;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Every byte but the code page's one hole survives the way to UTF-8 and back.
  std::string expected(bytes);
  for (char& c : expected) {
    if (c == '\x98') c = '?';
  }
  Require(Utf8ToCp1251(Cp1251ToUtf8(bytes)) == expected);

  const ConfFound found = ParseConf(bytes);
  Require(!found.resolutionItem || *found.resolutionItem == 0 || *found.resolutionItem == 1);

  ConfSettings settings;
  settings.resolutionItem = found.resolutionItem.value_or(1);
  settings.plotter = found.plotter.value_or(false);
  for (std::size_t i = 0; i < kConfTimeCount; ++i)
    settings.timesMs[i] = found.times[i] ? NumVal(*found.times[i]) : 0.0;
  const ConfFound again = ParseConf(ConfFileBytes(settings));
  Require(again.resolutionItem == settings.resolutionItem);
  Require(again.plotter == settings.plotter);
  for (std::size_t i = 0; i < kConfTimeCount; ++i)
    Require(again.times[i] == NumStr(settings.timesMs[i]));
  return 0;
}
