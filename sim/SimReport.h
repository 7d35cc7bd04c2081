#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "sim/Machine.h"

namespace sim {

// One machine's figures as one JSON line (without the line break).
std::string ReportLine(int index, const MachineCounters& counters);

// The strikes as "x y t_ms" lines: machine units and machine time in milliseconds.
bool WriteStrikeLog(const std::filesystem::path& file, std::span<const StrikeRecord> strikes,
                    std::string* error);

// The struck area as a PNG picture, one pixel per two machine units, struck dots black on white.
bool WriteWorkpiecePicture(const std::filesystem::path& file, std::span<const StrikeRecord> strikes,
                           std::string* error);

// With several machines each gets its own file: "log.txt" becomes "log-03.txt" for machine 3.
std::filesystem::path FileForMachine(const std::filesystem::path& file, int machine, int count);

}  // namespace sim
