#pragma once

#include <span>
#include <string>

namespace lumark::tool {

// lumark-tool estimate IN [--order printer|plotter] [--conf FILE] [--start X Y] [--json]: the
// picture loaded as the program loads it, and the job "Старт" would run on it dry-run in each order
// (or the one asked for) on the virtual machine: the predicted machine time and the number of
// strikes, as lines for a person or, with --json, as one JSON line.
// Exit status 0; 2 for a picture the program refuses; 1 for wrong arguments or settings; 128 + N
// when signal N (SIGTERM, SIGHUP, SIGINT) stopped it, its temporary folders removed.
int Estimate(std::span<const std::string> arguments);

}  // namespace lumark::tool
