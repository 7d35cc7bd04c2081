/*
 * Builds the text a drag hands to its target, working byte by byte, so a Cyrillic letter in UTF-8
 * becomes two escapes.
 */
#include "desktop/drag/UriList.h"

#include <cstdio>

namespace lumark::desktop {

namespace {

bool KeptAsItIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string FileUriList(const std::string& absolutePath) {
  std::string uri = "file://";
  for (const char byte : absolutePath) {
    const auto c = static_cast<unsigned char>(byte);
    if (KeptAsItIs(c)) {
      uri += byte;
    } else {
      // Room for "%", two hex digits and the closing null: a space becomes %20.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "\r\n";
}

}  // namespace lumark::desktop
