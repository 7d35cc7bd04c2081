/*
 * Turns the arguments into a CommandLine in one pass that stops at the first error. Help seen
 * before that error stays set, and main looks at it first.
 */
#include "core/CommandLine.h"

#include <system_error>

namespace lumark {

namespace {

constexpr std::string_view kDataOption = "--data";

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size() && line.error.empty(); ++i) {
    const std::string& argument = arguments[i];
    std::string folder;
    if (argument == "--help" || argument == "-h") {
      line.help = true;
      continue;
    }
    if (argument == kDataOption) {
      // Without this test the step to the next argument would run past the end.
      if (i + 1 == arguments.size()) {
        line.error = "после --data нужна папка";
        break;
      }
      folder = arguments[++i];
    } else if (argument.starts_with(std::string(kDataOption) + "=")) {
      folder = argument.substr(kDataOption.size() + 1);
    } else {
      line.error = "неизвестный аргумент: " + argument;
      break;
    }
    if (folder.empty()) {
      line.error = "после --data нужна папка";
      break;
    }
    std::error_code ignored;
    // On failure this returns an empty path, and the folder is then taken as typed.
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
    line.dataFolder = (absolute.empty() ? std::filesystem::path(folder) : absolute).lexically_normal();
    // A trailing slash leaves an empty file name: "/a/b/" becomes "/a/b", while "/" has no
    // relative part and stays.
    if (!line.dataFolder.has_filename() && line.dataFolder.has_relative_path())
      line.dataFolder = line.dataFolder.parent_path();
  }
  return line;
}

}  // namespace lumark
