/*
 * Settles where the virtual machines' sockets live and finds them there. ListSockets checks the
 * directory again on each call, before it looks at a single name. Its empty result can therefore
 * mean a refused directory as well as one without sockets, and the reason is not passed on.
 */
#include "link/SimDirectory.h"

#include "core/PrivateDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace lumark::simlink {

namespace fs = std::filesystem;

fs::path SimDirectory(const char* simDir, const char* runtimeDir, uid_t uid) {
  // An empty value counts as unset; an empty runtime directory would otherwise give the relative
  // path lumark-sim. In the last case the uid keeps users apart under /tmp: 1000 gives
  // /tmp/lumark-sim-1000.
  if (simDir != nullptr && *simDir != '\0') return fs::path(simDir);
  if (runtimeDir != nullptr && *runtimeDir != '\0') return fs::path(runtimeDir) / "lumark-sim";
  return fs::path("/tmp") / ("lumark-sim-" + std::to_string(uid));
}

fs::path SimDirectoryFromEnvironment() {
  return SimDirectory(std::getenv("LUMARK_SIM_DIR"), std::getenv("XDG_RUNTIME_DIR"), getuid());
}

bool IsPrivateDirectory(const fs::path& dir, std::string* why) {
  const DirectoryCheck check = CheckPrivateDirectory(dir, false);
  switch (check.problem) {
    case DirectoryProblem::None:
      return true;
    case DirectoryProblem::Unreachable:
      *why = dir.string() + ": " + std::strerror(check.error);
      break;
    case DirectoryProblem::NotADirectory:
    case DirectoryProblem::Link:
      *why = dir.string() + " is not a directory";
      break;
    case DirectoryProblem::ForeignOwner:
      *why = dir.string() + " belongs to another user";
      break;
    case DirectoryProblem::WritableByOthers:
      *why = dir.string() + " can be written by other users (chmod 700 it)";
      break;
  }
  return false;
}

bool MakePrivateDirectory(const fs::path& dir, std::string* why) {
  // EEXIST is no failure yet: whatever already has that name, even a file or a link, is judged by
  // the check below. The mode of an existing directory is not changed.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = "cannot make " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return IsPrivateDirectory(dir, why);
}

std::string SocketName(int place) {
  // Two digits keep name order equal to place order: 7 gives 07.sock, ahead of 10.sock. This holds
  // for places 0 to 99.
  const char name[] = {static_cast<char>('0' + place / 10), static_cast<char>('0' + place % 10), '\0'};
  return std::string(name) + ".sock";
}

std::vector<fs::path> ListSockets(const fs::path& dir) {
  std::vector<fs::path> sockets;
  std::string why;
  if (!IsPrivateDirectory(dir, &why)) return sockets;
  for (int place = 0; place < kPlaces; ++place) {
    const fs::path socket = dir / SocketName(place);
    std::error_code error;
    // symlink_status does not follow links, so a link to a socket is left out. An absent place is
    // skipped too, without an exception, since error is passed.
    if (fs::is_socket(fs::symlink_status(socket, error))) sockets.push_back(socket);
  }
  return sockets;
}

}  // namespace lumark::simlink
