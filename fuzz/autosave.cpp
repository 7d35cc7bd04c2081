// The autosave reader over arbitrary bytes: whatever the header claims, the reader stays inside the
// file's bytes (libFuzzer hands each input over in a buffer of exactly its size), makes no array the
// file cannot fill, and hands back a map whose marks are 0 and 3 only.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "job/AutosaveReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const lumark::AutosaveContents c = lumark::ReadAutosave(lumark::AutosaveBytes(std::span(data, size)));
  if (c.verdict != lumark::AutosaveVerdict::Usable) return 0;
  const auto entries = static_cast<std::size_t>(c.W) * static_cast<std::size_t>(c.H) + 1;
  if (c.tones.size() != entries || c.pending.size() != entries || entries > size) std::abort();
  for (uint8_t mark : c.pending)
    if (mark != 0 && mark != 3) std::abort();
  return 0;
}
