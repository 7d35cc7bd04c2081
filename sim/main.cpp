// lumark-sim: virtual engraving machines on Unix sockets, for running Лумарк without hardware.

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>

#include <iostream>
#include <string>
#include <vector>

#include "link/SimDirectory.h"
#include "link/UniqueFd.h"
#include "sim/SimOptions.h"
#include "sim/SimServer.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = sim::ParseSimOptions(args, &error);
  if (!options) {
    std::cerr << "lumark-sim: " << error << "\n\n" << sim::kSimUsage;
    return 2;
  }
  if (options->help) {
    std::cout << sim::kSimUsage;
    return 0;
  }

  // The sockets are the user's own: nobody else may connect to a machine.
  umask(077);
  const auto dir = options->dir.empty() ? lumark::simlink::SimDirectoryFromEnvironment() : options->dir;
  if (!lumark::simlink::MakePrivateDirectory(dir, &error)) {
    std::cerr << "lumark-sim: " << error << "\n";
    return 1;
  }

  // SIGTERM and SIGINT end the service in order, through the poll loop.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  const lumark::UniqueFd signals(signalfd(-1, &ending, SFD_CLOEXEC));
  signal(SIGPIPE, SIG_IGN);

  sim::SimServer server(*options, dir);
  if (!server.Start(&error)) {
    std::cerr << "lumark-sim: " << error << "\n";
    return 1;
  }
  std::cerr << "lumark-sim: " << options->count << (options->count == 1 ? " machine" : " machines") << " in "
            << dir.string() << std::endl;
  server.Run(signals.get());
  if (!server.Report(std::cout, &error)) {
    std::cerr << "lumark-sim: " << error << "\n";
    return 1;
  }
  return 0;
}
