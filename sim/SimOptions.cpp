/*
 * Turns text into checked values for the simulator: the program's arguments into options, and one
 * line of standard input into a command. Both parsers build their result in a local variable and
 * give up at the first fault with a reason in `error`, so the caller never gets a half-filled
 * result. Numbers in both go through the same two templates. Whether a command's machine exists is
 * not decided here but in SimServer::Execute.
 */
#include "sim/SimOptions.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// Takes the whole text or fails: "12x" stops before the end and " 5" or "+5" does not start a
// number. `*value` may already be written when the result is false, as with the 12 of "12x".
template <typename T>
bool ParseNumber(std::string_view text, T* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Both bounds are allowed values. T must come out the same from the bounds and the pointer, which
// is why callers with int literals and a wider target name it.
template <typename T>
bool ParseInRange(std::string_view text, T low, T high, T* value) {
  return ParseNumber(text, value) && *value >= low && *value <= high;
}

}  // namespace

std::optional<SimOptions> ParseSimOptions(std::span<const std::string> args, std::string* error) {
  SimOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    // Only the first '=' splits, so "--dir=a=b" gives "a=b". "--count=" counts as having a value,
    // an empty one, and is refused below instead of swallowing the next argument.
    if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    // Help does not end the parsing: a bad argument after it is still an error.
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    const bool known = name == "--count" || name == "--firmware" || name == "--speed" || name == "--buffer" ||
                       name == "--dir" || name == "--strike-log" || name == "--workpiece";
    if (!known) {
      *error = "unknown option " + name;
      return std::nullopt;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    bool good = true;
    if (name == "--count") {
      good = ParseInRange(value, 1, 16, &options.count);
    } else if (name == "--firmware") {
      int firmware = 0;
      good = ParseInRange(value, 53, 55, &firmware);
      options.firmware = static_cast<uint8_t>(firmware);
    } else if (name == "--speed") {
      // from_chars also reads "inf" and "nan", hence isfinite. Zero must stay out because
      // SimServer::PollTimeoutMs divides by the speed.
      good = ParseNumber(value, &options.speed) && std::isfinite(options.speed) && options.speed > 0 &&
             options.speed <= 1e6;
    } else if (name == "--buffer") {
      good = ParseInRange<std::size_t>(value, 1, 65535, &options.bufferBytes);
    } else {
      good = !value.empty();
      if (name == "--dir") options.dir = value;
      if (name == "--strike-log") options.strikeLog = value;
      if (name == "--workpiece") options.workpiece = value;
    }
    if (!good) {
      *error = "bad value for " + name + ": " + value;
      return std::nullopt;
    }
  }
  return options;
}

std::optional<SimCommand> ParseSimCommand(std::string_view line, std::string* error) {
  error->clear();
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  if (words.empty()) return std::nullopt;

  struct Grammar {
    const char* word;
    SimCommand::Kind kind;
    std::size_t machineArgs;  // 0 or 1
    std::size_t valueArgs;    // required values
    bool valueOptional;
  };
  static constexpr Grammar kGrammar[] = {
      {"status", SimCommand::Kind::Status, 0, 0, false}, {"quit", SimCommand::Kind::Quit, 0, 0, false},
      {"unplug", SimCommand::Kind::Unplug, 1, 0, false}, {"plug", SimCommand::Kind::Plug, 1, 1, true},
      {"power", SimCommand::Kind::Power, 1, 0, false},   {"stall", SimCommand::Kind::Stall, 1, 1, false},
      {"noise", SimCommand::Kind::Noise, 1, 1, false},   {"cpufail", SimCommand::Kind::CpuFail, 1, 0, false},
      {"garble", SimCommand::Kind::Garble, 1, 0, false},
  };
  for (const Grammar& g : kGrammar) {
    if (words[0] != g.word) continue;
    // "plug" may have 3 words at most and 2 at least; "stall" needs exactly 3 and "status" exactly
    // 1.
    const std::size_t most = 1 + g.machineArgs + g.valueArgs;
    const std::size_t least = most - (g.valueOptional ? 1 : 0);
    if (words.size() < least || words.size() > most) {
      *error = std::string("wrong number of arguments for ") + g.word;
      return std::nullopt;
    }
    SimCommand command;
    command.kind = g.kind;
    if (g.machineArgs == 1 && !ParseInRange(words[1], 0, 15, &command.machine)) {
      *error = "bad machine number " + words[1];
      return std::nullopt;
    }
    // "plug 3" has one word fewer than the most, so its value stays -1, the old place.
    if (words.size() == most && g.valueArgs == 1) {
      const int64_t high = g.kind == SimCommand::Kind::Plug    ? 15
                           : g.kind == SimCommand::Kind::Noise ? 65535
                                                               : 86'400'000;
      if (!ParseInRange<int64_t>(words[2], 0, high, &command.value)) {
        *error = "bad value " + words[2];
        return std::nullopt;
      }
    }
    return command;
  }
  *error = "unknown command " + words[0];
  return std::nullopt;
}

}  // namespace sim
