/*
 * Offers virtual machines on Unix sockets and carries bytes between each one and the single
 * program connected to it. Run alternates between Advance, which brings the machines up to the
 * scaled real time and sends what waits, and a poll whose events lead to reading a program,
 * accepting one or executing a line command. Credit frames limit what a program may send; each
 * machine's open credit is counted in creditOut. Start has to succeed before Run, because it sets
 * the zero of machine time and opens the listeners. Report then brings the machines up to date
 * once more and writes their figures.
 */
#include "sim/SimServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

#include "link/SimDirectory.h"
#include "sim/SimReport.h"

namespace sim {

namespace fs = std::filesystem;
using lumark::UniqueFd;
using lumark::simlink::Frame;
using lumark::simlink::FrameType;

namespace {

// The data packet of a full-speed USB bulk endpoint, as the bridge chip takes it.
constexpr std::size_t kUsbPacketBytes = 64;
// What one turn of the loop reads of a program's connection at most.
constexpr std::size_t kMostReadAtOnce = 64 * 1024;

void Complain(const std::string& what) {
  std::cerr << "lumark-sim: " << what << std::endl;
}

// sun_path has a small fixed size, and the copy includes the closing zero, so a name that fills
// the array exactly is refused too.
bool FillAddress(const fs::path& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  const std::string name = path.string();
  if (name.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, name.c_str(), name.size() + 1);
  return true;
}

// A socket file nobody answers on is left over from a process that ended without cleaning up.
bool SomeoneServes(const sockaddr_un& address) {
  // The kernel completes a connect from the listener's backlog, so a process that is too busy to
  // accept still counts as serving.
  UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return probe && connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace

// Only creates the machines; no socket exists until Start. Run keeps plain pointers to the Served
// objects during a turn, and each has its own allocation.
SimServer::SimServer(SimOptions options, fs::path dir) : options_(std::move(options)), dir_(std::move(dir)) {
  const MachineOptions machineOptions{.firmware = options_.firmware, .bufferBytes = options_.bufferBytes};
  for (int i = 0; i < options_.count; ++i) {
    auto s = std::make_unique<Served>();
    s->name = i;
    s->lastPlace = i;
    s->machine = Machine(machineOptions);
    machines_.push_back(std::move(s));
  }
}

// Removes only the socket files this server listens on. A path that Listen refused may belong to
// another process and stays.
SimServer::~SimServer() {
  for (auto& s : machines_)
    if (s->listener) unlink(SocketPath(s->place).c_str());
}

fs::path SimServer::SocketPath(int place) const {
  return dir_ / lumark::simlink::SocketName(place);
}

// Stops at the first machine that cannot listen. Those before it keep their sockets until the
// destructor removes the files.
bool SimServer::Start(std::string* error) {
  start_ = Clock::now();
  for (auto& s : machines_)
    if (!Listen(*s, s->name, error)) return false;
  return true;
}

// Real time since Start times the speed: 2 s at speed 10 are 20,000,000 µs of machine time.
int64_t SimServer::MachineNowUs() const {
  const auto realUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
  return static_cast<int64_t>(std::floor(static_cast<double>(realUs) * options_.speed));
}

// Changes `s` only after the socket listens, so after a failure the machine is as it was and the
// caller decides what that means: Advance marks it unplugged, a plug command leaves it unplugged.
bool SimServer::Listen(Served& s, int place, std::string* error) {
  const fs::path path = SocketPath(place);
  sockaddr_un address;
  if (!FillAddress(path, &address)) {
    *error = path.string() + ": the path is too long for a socket";
    return false;
  }
  std::error_code ignored;
  // symlink_status does not follow links, so a symbolic link counts as being in the way. Only a
  // socket file nobody answers on is removed, which bind needs because it fails on an existing
  // path.
  const auto status = fs::symlink_status(path, ignored);
  if (fs::exists(status)) {
    if (!fs::is_socket(status)) {
      *error = path.string() + " is in the way";
      return false;
    }
    if (SomeoneServes(address)) {
      *error = path.string() + " is served by another process";
      return false;
    }
    unlink(path.c_str());
  }
  // Non-blocking, so that accept4 cannot hang the loop when a connection reported by poll is gone
  // again.
  UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener || bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener.get(), 4) != 0) {
    *error = "cannot listen on " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  s.listener = std::move(listener);
  s.place = place;
  s.lastPlace = place;
  s.away = false;
  return true;
}

// Takes the machine off its socket and empties both chip buffers, while its firmware state stays.
// It needs `place` to find the file, so callers change `place` only afterwards; they also set
// `away` to tell a port cycle from an unplugging.
void SimServer::Leave(Served& s) {
  s.client.Reset();
  s.outgoing.clear();
  s.creditOut = 0;
  s.reader.Clear();
  if (s.listener) unlink(SocketPath(s.place).c_str());
  s.listener.Reset();
  s.machine.PurgeReceive();
  s.machine.PurgeTransmit();
}

// A machine in a port cycle keeps its place and so still blocks it, although its socket is gone.
// Unplugged machines have -1 and match no real place.
bool SimServer::PlaceTaken(int place) const {
  return std::any_of(machines_.begin(), machines_.end(),
                     [place](const auto& s) { return s->place == place; });
}

void SimServer::Advance() {
  const int64_t now = MachineNowUs();
  for (auto& s : machines_) {
    // Run before the Flush below, so that answers the machine has produced by now go out in this
    // turn.
    s->machine.RunTo(now);
    if (s->away && Clock::now() >= s->backAt) {
      std::string error;
      // The port cycle is over. If the place cannot be opened again the machine becomes unplugged,
      // but lastPlace remains, so a plain "plug" can try it once more.
      if (!Listen(*s, s->place, &error)) {
        Complain(error);
        s->away = false;
        s->place = -1;
      }
    }
    Flush(*s);
  }
}

// Offers new credit, wraps waiting messages into frames and sends as much as the socket takes.
// Without a program it does nothing, and messages stay in the machine.
void SimServer::Flush(Served& s) {
  if (!s.client) return;
  Machine& m = s.machine;
  // The credit out never exceeds the room: every byte the program may still send has its place. As
  // the bridge chip takes data in USB packets, room is offered a packet's worth at a time.
  const std::size_t free = m.Room() > s.creditOut ? m.Room() - s.creditOut : 0;
  // A credit frame carries 16 bits, so a larger room is offered in several turns.
  const std::size_t grant = std::min<std::size_t>(free, 65535);
  // With a buffer of 256 the threshold is min(64, 128) = 64. The first grant is 256; after the
  // program sends 100 bytes, credit and room are both 156, and nothing is granted until the
  // firmware has taken 64 bytes. A buffer of 32 has a threshold of 16, as 64 bytes would never be
  // free, and a buffer of 1 still gets its single byte.
  if (grant >= std::min(kUsbPacketBytes, std::max<std::size_t>(options_.bufferBytes / 2, 1))) {
    lumark::simlink::AppendCredit(s.outgoing, static_cast<uint16_t>(grant));
    s.creditOut += static_cast<uint32_t>(grant);
  }
  while (m.OutputWaiting() > 0) {
    std::vector<uint8_t> messages(std::min(m.OutputWaiting(), lumark::simlink::kMaxFramePayload));
    m.TakeOutput(messages);
    lumark::simlink::AppendFrame(s.outgoing, FrameType::Data, messages);
  }
  std::size_t sent = 0;
  while (sent < s.outgoing.size()) {
    // Without MSG_NOSIGNAL a program that has closed its end would kill the simulator with
    // SIGPIPE.
    const ssize_t n = send(s.client.get(), s.outgoing.data() + sent, s.outgoing.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      break;  // the rest goes when the program reads again
    } else {
      Drop(s, "");
      return;
    }
  }
  // A frame may be cut in the middle; its remainder stays at the front, so the program still
  // receives an unbroken stream.
  s.outgoing.erase(s.outgoing.begin(), s.outgoing.begin() + static_cast<std::ptrdiff_t>(sent));
}

void SimServer::Accept(Served& s) {
  UniqueFd client(accept4(s.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!client) return;
  // One program per machine: a second connection is closed at once.
  if (s.client) return;
  s.client = std::move(client);
  // Credit belongs to a connection. The new program starts with none and gets the free room at the
  // next Flush.
  s.creditOut = 0;
  s.outgoing.clear();
  s.reader.Clear();
}

// Ends the connection only: unlike Leave it keeps the listener and the chip buffers, so another
// program can connect. With an empty `why` nothing is printed.
void SimServer::Drop(Served& s, const std::string& why) {
  if (!why.empty()) Complain("machine " + std::to_string(s.name) + ": " + why);
  s.client.Reset();
  s.outgoing.clear();
  s.creditOut = 0;
  s.reader.Clear();
}

void SimServer::ReadClient(Served& s) {
  // A program that sends without pause gets a share of the loop, not all of it: the other machines
  // and the line commands are served in between.
  uint8_t chunk[4096];
  for (std::size_t read = 0; s.client && read < kMostReadAtOnce;) {
    const ssize_t n = recv(s.client.get(), chunk, sizeof chunk, 0);
    if (n > 0) {
      read += static_cast<std::size_t>(n);
      s.reader.Feed(std::span(chunk, static_cast<std::size_t>(n)));
      // Handle may drop the connection or take the machine off its socket, so the client is
      // checked again before each frame. Bytes left in the socket at the read limit make poll
      // report it again at once.
      while (s.client) {
        const auto frame = s.reader.Next();
        if (!frame) break;
        Handle(s, *frame);
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    Drop(s, "");  // the program has closed the device
    return;
  }
}

void SimServer::Handle(Served& s, const Frame& frame) {
  Machine& m = s.machine;
  // Brings the machine to the present first, so the bytes or the purge take effect at the moment
  // they arrive.
  m.RunTo(MachineNowUs());
  switch (frame.type) {
    case FrameType::Data:
      if (frame.payload.size() > s.creditOut) {
        Drop(s, "the program sent more than its credit");
        return;
      }
      // Credit never exceeds the room, so the buffer takes the whole payload and the returned
      // count needs no check.
      m.Receive(frame.payload);
      s.creditOut -= static_cast<uint32_t>(frame.payload.size());
      break;
    case FrameType::Purge: {
      // Bit 0 empties the way to the program, bit 1 the way to the machine; 3 empties both and a
      // frame without payload neither. Open credit stays as it is, since the program may still use
      // it; Flush offers the freed room.
      const uint8_t mask = frame.payload.empty() ? 0 : frame.payload[0];
      if ((mask & 1) != 0) m.PurgeTransmit();
      if ((mask & 2) != 0) m.PurgeReceive();
      break;
    }
    case FrameType::Reset:
      break;  // the chip resets; the machine keeps its state
    case FrameType::CyclePort:
      Leave(s);
      s.away = true;
      // Real time, not machine time: the speed does not shorten a port cycle. The place is kept
      // for Advance to open again.
      s.backAt = Clock::now() + kPortCycle;
      break;
    default:
      Drop(s, "unknown frame from the program");
      break;
  }
}

void SimServer::ReadInput() {
  char chunk[1024];
  const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // The end of input ends the simulator like "quit"; an unfinished last line is not executed.
  if (n <= 0) {
    inputOpen_ = false;
    quit_ = true;
    return;
  }
  input_.append(chunk, static_cast<std::size_t>(n));
  // A line can arrive in pieces, so the part after the last line break waits in `input_`. Lines
  // behind a "quit" are not executed.
  for (std::size_t eol; !quit_ && (eol = input_.find('\n')) != std::string::npos;) {
    const std::string line = input_.substr(0, eol);
    input_.erase(0, eol + 1);
    std::string error;
    if (const auto command = ParseSimCommand(line, &error)) {
      Execute(*command);
    } else if (!error.empty()) {
      Complain(error);
    }
  }
}

void SimServer::Execute(const SimCommand& command) {
  if (command.kind == SimCommand::Kind::Quit) {
    quit_ = true;
    return;
  }
  if (command.kind == SimCommand::Kind::Status) {
    PrintStatus();
    return;
  }
  // The parser accepts 0..15 whatever the count, so with two machines "power 5" is stopped here.
  if (command.machine >= static_cast<int>(machines_.size())) {
    Complain("there is no machine " + std::to_string(command.machine));
    return;
  }
  Served& s = *machines_[static_cast<std::size_t>(command.machine)];
  Machine& m = s.machine;
  // Finishes everything due so far, so a fault or a power cycle hits the machine at its present
  // moment.
  m.RunTo(MachineNowUs());
  switch (command.kind) {
    case SimCommand::Kind::Unplug:
      if (s.place < 0) {
        Complain("machine " + std::to_string(s.name) + " is unplugged already");
        return;
      }
      // Also works during a port cycle, when the place is still set: clearing `away` cancels the
      // return.
      Leave(s);
      s.away = false;
      s.place = -1;
      break;
    case SimCommand::Kind::Plug: {
      // Listen records the new place as the last one, so after "plug 0 5" and an unplugging a
      // plain "plug 0" goes to 5.
      const int place = command.value >= 0 ? static_cast<int>(command.value) : s.lastPlace;
      std::string error;
      if (s.place >= 0) {
        Complain("machine " + std::to_string(s.name) + " is plugged in");
      } else if (PlaceTaken(place)) {
        Complain("place " + std::to_string(place) + " is taken");
      } else if (!Listen(s, place, &error)) {
        Complain(error);
      }
      break;
    }
    case SimCommand::Kind::Power:
      m.PowerCycle();
      break;
    case SimCommand::Kind::Stall:
      // Milliseconds to microseconds of machine time: at speed 10, "stall 0 500" lasts 50 ms of
      // real time.
      m.Stall(command.value * 1000);
      break;
    case SimCommand::Kind::Noise: {
      // Draws int because the standard does not allow the distribution a byte type.
      std::uniform_int_distribution<int> byte(0, 255);
      std::vector<uint8_t> bytes;
      for (int64_t i = 0; i < command.value; ++i)
        bytes.push_back(static_cast<uint8_t>(byte(noise_)));
      m.InjectNoise(bytes);
      break;
    }
    case SimCommand::Kind::CpuFail:
      m.FailProcessor();
      break;
    case SimCommand::Kind::Garble:
      m.GarbleNextCommand();
      break;
    default:
      break;
  }
}

void SimServer::PrintStatus() {
  const int64_t now = MachineNowUs();
  for (auto& s : machines_) {
    Machine& m = s->machine;
    m.RunTo(now);
    std::string place = "unplugged";
    if (s->place >= 0) place = "place " + std::to_string(s->place) + (s->away ? " (port cycle)" : "");
    // int{} makes the bytes print as numbers instead of characters.
    std::cout << "machine " << s->name << ": " << place << (s->client ? ", connected" : "") << ", x " << m.X()
              << ", y " << m.Y() << ", number " << int{m.Number()} << ", firmware " << int{m.Firmware()}
              << ", drives " << (m.DrivesOn() ? "on" : "off") << (m.Failed() ? ", processor failed" : "")
              << ", strikes " << m.Counters().strikes << std::endl;
  }
}

// How long poll may sleep: 100 ms at most, less if a machine has an event or a port cycle ends
// sooner.
int SimServer::PollTimeoutMs() const {
  int timeoutMs = 100;
  const int64_t now = MachineNowUs();
  for (const auto& s : machines_) {
    const int64_t next = s->machine.NextEventUs();
    if (next != Machine::kNever) {
      // An event 30,000 µs ahead at speed 10 gives 3 ms. Rounding up avoids waking just before it,
      // and the minimum of 1 ms keeps dense events from turning the loop into a busy wait.
      const double realMs = static_cast<double>(next - now) / options_.speed / 1000.0;
      timeoutMs = std::min(timeoutMs, std::max(1, static_cast<int>(std::ceil(realMs))));
    }
    if (s->away) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(s->backAt - Clock::now()).count();
      timeoutMs = std::min(timeoutMs, static_cast<int>(std::max<int64_t>(left, 0)));
    }
  }
  return timeoutMs;
}

void SimServer::Run(int signalFd) {
  while (!quit_) {
    Advance();
    // What each entry of the poll set stands for.
    enum class Source { Signal, Input, Listener, Client };
    // Built anew each turn, as connections and listeners come and go. Entry i of `sources` belongs
    // to entry i of `fds`, so the two must grow together.
    std::vector<pollfd> fds;
    std::vector<std::pair<Source, Served*>> sources;
    if (signalFd >= 0) {
      fds.push_back({signalFd, POLLIN, 0});
      sources.emplace_back(Source::Signal, nullptr);
    }
    if (inputOpen_) {
      fds.push_back({STDIN_FILENO, POLLIN, 0});
      sources.emplace_back(Source::Input, nullptr);
    }
    // A machine's connection comes before its listener: a program that closes the device and
    // opens it again at once finds it free.
    for (auto& s : machines_) {
      if (s->client) {
        // POLLOUT only while something is left to send; an idle socket is nearly always writable
        // and poll would return at once.
        const short events = static_cast<short>(POLLIN | (s->outgoing.empty() ? 0 : POLLOUT));
        fds.push_back({s->client.get(), events, 0});
        sources.emplace_back(Source::Client, s.get());
      }
      if (s->listener) {
        fds.push_back({s->listener.get(), POLLIN, 0});
        sources.emplace_back(Source::Listener, s.get());
      }
    }
    if (poll(fds.data(), fds.size(), PollTimeoutMs()) < 0) {
      if (errno == EINTR) continue;
      Complain(std::string("poll: ") + std::strerror(errno));
      return;
    }
    for (std::size_t i = 0; i < fds.size() && !quit_; ++i) {
      if (fds[i].revents == 0) continue;
      auto [source, s] = sources[i];
      switch (source) {
        case Source::Signal:
          quit_ = true;
          break;
        case Source::Input:
          ReadInput();
          break;
        case Source::Listener:
          // An earlier event of the same turn, such as an unplug command or a port cycle, may have
          // closed this listener; the client below is checked for the same reason.
          if (s->listener) Accept(*s);
          break;
        case Source::Client:
          // POLLOUT needs no action of its own: it ends the wait, and the Flush in the next
          // Advance sends the rest.
          if (s->client && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadClient(*s);
          break;
      }
    }
  }
}

// A file that cannot be written does not stop the others or the figures on `out`. With several
// failures `error` holds the last reason.
bool SimServer::Report(std::ostream& out, std::string* error) {
  const int64_t now = MachineNowUs();
  bool good = true;
  for (auto& s : machines_) {
    Machine& m = s->machine;
    m.RunTo(now);
    out << ReportLine(s->name, m.Counters()) << '\n';
    std::string why;
    if (!options_.strikeLog.empty() &&
        !WriteStrikeLog(FileForMachine(options_.strikeLog, s->name, options_.count), m.Workpiece(), &why)) {
      *error = why;
      good = false;
    }
    if (!options_.workpiece.empty() &&
        !WriteWorkpiecePicture(FileForMachine(options_.workpiece, s->name, options_.count), m.Workpiece(),
                               &why)) {
      *error = why;
      good = false;
    }
  }
  out.flush();
  return good;
}

}  // namespace sim
