#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim {

// The command line of lumark-sim.
struct SimOptions {
  int count = 1;
  uint8_t firmware = 55;
  double speed = 1.0;
  std::size_t bufferBytes = 256;
  std::filesystem::path dir;  // empty: the directory the program looks in by default
  std::filesystem::path strikeLog;
  std::filesystem::path workpiece;
  bool help = false;
};

inline constexpr std::string_view kSimUsage =
    "usage: lumark-sim [--count N] [--firmware 53|54|55] [--speed F] [--buffer BYTES]\n"
    "                  [--dir DIR] [--strike-log FILE] [--workpiece FILE.png]\n"
    "\n"
    "Serves N virtual engraving machines (1..16, default 1) on the sockets DIR/00.sock, 01.sock, ...\n"
    "in real time, F times faster than a real machine (default 1). DIR is --dir, else\n"
    "$LUMARK_SIM_DIR, else $XDG_RUNTIME_DIR/lumark-sim, else /tmp/lumark-sim-UID.\n"
    "--firmware  53 wants new firmware, 54 is ready at 120 dpi, 55 (default) at 125 dpi\n"
    "--buffer    the receive buffer of each machine's bridge chip (1..65535, default 256)\n"
    "\n"
    "Commands on standard input (N is a machine as numbered at start, 0..count-1):\n"
    "  status             one line per machine\n"
    "  unplug N           pull the machine's cable\n"
    "  plug N [INDEX]     plug it in again, at its old place or at INDEX (0..15)\n"
    "  power N            switch it off and on\n"
    "  stall N MS         freeze its firmware for MS milliseconds of machine time\n"
    "  noise N COUNT      send COUNT random bytes to the program\n"
    "  cpufail N          processor failure until the next power cycle\n"
    "  quit               end (as do the end of input and SIGTERM)\n"
    "\n"
    "At the end each machine's figures go to standard output as one JSON line; --strike-log writes\n"
    "its strikes as \"x y t_ms\" lines (machine units, machine time), --workpiece the struck area as\n"
    "a picture, one pixel per two machine units. With several machines each file name gets \"-NN\"\n"
    "before its extension.\n";

// The options, or nullopt with the reason in `error`.
std::optional<SimOptions> ParseSimOptions(std::span<const std::string> args, std::string* error);

// One line command.
struct SimCommand {
  enum class Kind { Status, Unplug, Plug, Power, Stall, Noise, CpuFail, Garble, Quit };
  Kind kind = Kind::Status;
  int machine = -1;
  int64_t value = -1;  // plug: the place (-1: the old one); stall: milliseconds; noise: the count
};

// The command, or nullopt: with the reason in `error`, or with `error` empty for a blank line.
std::optional<SimCommand> ParseSimCommand(std::string_view line, std::string* error);

}  // namespace sim
