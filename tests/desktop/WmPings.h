#pragma once

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "desktop/Desktop.h"
#include "support/ChildProcess.h"

namespace lumark::desktop {

// How long the program took to answer a window manager's pings, timed by lumark-wm-ping from the
// object's making until Stop.
class WmPings {
 public:
  WmPings(const Desktop& desktop, const std::string& window)
      : pinger_(desktop.StartClient({LUMARK_WM_PING, window})) {}

  struct Result {
    std::map<std::string, double> figures;  // pings, unanswered, max, median, server_max, program_max, …
    std::string line;                       // as the tool wrote it
    std::string slow;                       // the pings over 100 ms, one a line
    double operator[](const std::string& name) const {
      const auto at = figures.find(name);
      return at == figures.end() ? -1 : at->second;
    }
  };
  std::optional<Result> Stop() {
    pinger_->CloseInput();
    Result result;
    result.line = pinger_->NextLine(kPatienceMs).value_or("");
    while (const auto slow = pinger_->NextErrorLine(1000))
      result.slow += *slow + "\n";
    if (pinger_->WaitForExit(kPatienceMs) != 0 || result.line.empty()) return std::nullopt;
    std::istringstream pairs(result.line);
    for (std::string pair; pairs >> pair;) {
      const std::size_t equals = pair.find('=');
      if (equals != std::string::npos)
        result.figures[pair.substr(0, equals)] = std::stod(pair.substr(equals + 1));
    }
    return result;
  }

 private:
  std::unique_ptr<testing::ChildProcess> pinger_;
};

}  // namespace lumark::desktop
