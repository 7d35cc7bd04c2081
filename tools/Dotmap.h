#pragma once

#include <span>
#include <string>

namespace lumark::tool {

// lumark-tool dotmap IN OUT.pgm: the program's load of a picture file without a window (a bitmap
// read directly, another format through the picture loader and a bitmap in memory, the same guards)
// and the halftone; writes the dot map as a binary PGM whose bytes are the tones of the map.
// The output goes through a new file renamed over OUT, so OUT is never left half written.
// Exit status 0; 1 for wrong arguments; 2 for a file the program refuses; 3 for a bitmap whose
// stored file size is wrong; 4 for an output that cannot be written (OUT is then as it was).
int Dotmap(std::span<const std::string> arguments);

}  // namespace lumark::tool
