#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumark::simlink {

// The virtual machines' sockets live in one directory: the one LUMARK_SIM_DIR names, else
// lumark-sim in the user's runtime directory, else /tmp/lumark-sim-UID. Either argument may be
// null or empty.
std::filesystem::path SimDirectory(const char* simDir, const char* runtimeDir, uid_t uid);
// The same, from the environment of this process.
std::filesystem::path SimDirectoryFromEnvironment();

// A directory nobody else can put a socket into: a real directory (not a link), owned by this
// user, not writable by group or others. Otherwise false with the reason.
bool IsPrivateDirectory(const std::filesystem::path& dir, std::string* why);
// Makes the directory with mode 0700 unless it exists, then checks that it is private.
bool MakePrivateDirectory(const std::filesystem::path& dir, std::string* why);

inline constexpr int kPlaces = 16;
// "00.sock" .. "15.sock".
std::string SocketName(int place);
// The sockets of the places found in `dir`, in name order; none when `dir` is not private.
std::vector<std::filesystem::path> ListSockets(const std::filesystem::path& dir);

}  // namespace lumark::simlink
