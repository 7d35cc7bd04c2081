#pragma once

#include <span>
#include <string>

namespace lumark::tool {

// lumark-tool dotmap IN OUT.pgm: the program's load of a picture file without a window (a bitmap
// read directly, another format through the picture loader and a bitmap in memory, the same guards)
// and the halftone; writes the dot map as a binary PGM whose bytes are the tones of the map.
// Exit status 0; 2 for a file the program refuses; 3 for a bitmap whose stored file size is wrong;
// 1 for wrong arguments or an output that cannot be written.
int Dotmap(std::span<const std::string> arguments);

}  // namespace lumark::tool
