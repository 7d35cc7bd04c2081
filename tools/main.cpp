// lumark-tool: headless helpers that use the program's core directly.

#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "tools/Dotmap.h"
#include "tools/Estimate.h"

namespace {

struct Command {
  const char* name;
  int (*run)(std::span<const std::string> arguments);
  const char* usage;
};

// Both the dispatch in main and the usage text walk this table, so a new row is enough to add a
// command.
constexpr Command kCommands[] = {
    {"dotmap", lumark::tool::Dotmap, "dotmap ВХОД ВЫХОД.pgm   карта точек изображения как PGM"},
    {"estimate", lumark::tool::Estimate,
     "estimate ВХОД [--order printer|plotter] [--conf ФАЙЛ] [--start X Y] [--json]   время работы станка"},
};

int Usage() {
  std::cerr << "Использование: lumark-tool КОМАНДА ...\n";
  for (const Command& c : kCommands)
    std::cerr << "  lumark-tool " << c.usage << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  // The check above makes argv + 2 a valid start. With argc 2 the list is empty, and both commands
  // answer that with their own usage text and status 1.
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    if (name == c.name) return c.run(arguments);
  }
  return Usage();
}
