#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace lumark {

// The options of `lumark`. The only one names the program folder, so that a workshop can run a
// second program for a second machine with settings and autosave files of its own.
struct CommandLine {
  std::filesystem::path dataFolder;  // empty: the per-user data folder
  bool help = false;
  std::string error;  // what was wrong with the arguments, as the operator is told
};

inline constexpr char kCommandLineUsage[] =
    "Использование: lumark [--data ПАПКА]\n"
    "  --data ПАПКА   папка настроек (conf.ini) и файлов автосохранения;\n"
    "                 по умолчанию $XDG_DATA_HOME/lumark (~/.local/share/lumark)\n";

// The arguments after the program's name: "--data DIR" or "--data=DIR" (a relative DIR is taken
// from the current folder), "--help".
CommandLine ParseCommandLine(std::span<const std::string> arguments);

}  // namespace lumark
