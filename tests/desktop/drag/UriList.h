#pragma once

#include <string>

namespace lumark::desktop {

// The text/uri-list of one local file, as a file manager offers it: its file:// address with every
// byte outside the unreserved characters and "/" percent-encoded, and the list's line end.
std::string FileUriList(const std::string& absolutePath);

}  // namespace lumark::desktop
