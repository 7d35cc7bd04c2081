// What lumark-sim reads from outside: frames from a program's socket, cut anywhere, and line
// commands. Neither may crash or hand on a frame longer than a frame can be.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "link/SimFrames.h"
#include "sim/SimOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lumark::simlink::FrameReader reader;
  std::span<const uint8_t> input(data, size);
  for (std::size_t cut = 1; !input.empty(); cut = cut * 3 % 17 + 1) {
    const auto piece = input.first(std::min(cut, input.size()));
    reader.Feed(piece);
    input = input.subspan(piece.size());
    while (const auto frame = reader.Next())
      if (frame->payload.size() > lumark::simlink::kMaxFramePayload) std::abort();
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const auto command = sim::ParseSimCommand(text.substr(start, end - start), &error);
    if (command && command->machine > 15) std::abort();
    start = end + 1;
  }
  return 0;
}
