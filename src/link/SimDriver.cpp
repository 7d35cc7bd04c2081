/*
 * Plays the bridge chip's driver over non-blocking Unix sockets that carry frames. Pump is where
 * input comes in: it turns frames into held bytes and credit, which FT_Read and FT_Write then use
 * up. Reads, writes, resets, purges and port cycles go through Reach first, so they start from
 * what has already arrived and notice a machine that has gone. Once closed is set on a connection
 * it stays set, and the handle remains known until FT_Close.
 */
#include "link/SimDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "link/SimDirectory.h"

namespace lumark {

namespace {

using Clock = std::chrono::steady_clock;

// Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a run of zero waits until the
// deadline. A deadline already past gives 0, because poll takes a negative time as wait without
// end.
int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<int64_t>(left, 0));
}

UniqueFd ConnectTo(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // The terminating null must fit as well, hence >=; a longer path is refused rather than cut to a
  // different name.
  if (name.size() >= sizeof(address.sun_path)) return UniqueFd();
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return UniqueFd();
  // Set only after connect, which can thus finish in the one call. Pump needs the mode: its recv
  // loop ends when the socket has nothing more to give.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  return fd;
}

}  // namespace

int32_t SimDriver::DeviceCount() {
  return static_cast<int32_t>(simlink::ListSockets(directory_).size());
}

FtStatus SimDriver::FT_Open(int32_t index, FtHandle* handle) {
  const auto sockets = simlink::ListSockets(directory_);
  // The index counts the sockets present now, not the places: with 00.sock and 03.sock there,
  // index 1 is 03.sock. If 00.sock goes away, the same machine is index 0 at the next open.
  if (index < 0 || index >= static_cast<int32_t>(sockets.size())) return kFtDeviceNotFound;
  Connection c;
  c.socket = ConnectTo(sockets[static_cast<std::size_t>(index)]);
  // A socket nobody serves any more is no device.
  if (!c.socket) return kFtDeviceNotFound;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kGreetingMs);
  // Pump returns after the first arrival, which may be half a frame or a data frame. Only a credit
  // frame sets greeted, so the wait goes on with the time that is left.
  while (!c.greeted && !c.closed && Clock::now() < deadline)
    Pump(c, MsUntil(deadline));
  // The machine closes a second connection at once.
  if (c.closed) return kFtBusy;
  if (!c.greeted) return kFtIoError;
  *handle = open_.Add(std::move(c));
  return kFtOk;
}

FtStatus SimDriver::FT_Close(FtHandle handle) {
  // Reach is not used here, so the handle of a machine that has gone can still be let go.
  return open_.Remove(handle) ? kFtOk : kFtDeviceNotOpened;
}

FtStatus SimDriver::Reach(FtHandle handle, Connection** connection) {
  Connection* c = open_.Find(handle);
  if (c == nullptr) return kFtDeviceNotOpened;
  Pump(*c, 0);
  if (c->closed) return kFtIoError;
  *connection = c;
  return kFtOk;
}

FtStatus SimDriver::FT_Read(FtHandle handle, std::span<uint8_t> buffer, uint32_t* bytesRead) {
  *bytesRead = 0;
  Connection* c = nullptr;
  if (const FtStatus status = Reach(handle, &c); status != kFtOk) return status;
  const auto deadline = Clock::now() + std::chrono::milliseconds(c->readTimeoutMs);
  std::size_t got = 0;
  // Held bytes are taken before the deadline is looked at, so a time-out of 0 still delivers what
  // Reach brought in. A time-out with too few bytes is no error: the status is kFtOk and the count
  // tells how many came.
  for (;;) {
    const std::size_t n = std::min(buffer.size() - got, c->received.size());
    std::copy_n(c->received.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(got));
    c->received.erase(c->received.begin(), c->received.begin() + static_cast<std::ptrdiff_t>(n));
    got += n;
    if (got == buffer.size() || c->closed || Clock::now() >= deadline) break;
    if (c->received.empty() && WindowSpent(*c)) break;  // a streaming peer: nothing more for now
    Pump(*c, MsUntil(deadline));
  }
  *bytesRead = static_cast<uint32_t>(got);
  return c->closed ? kFtIoError : kFtOk;
}

FtStatus SimDriver::FT_Write(FtHandle handle, std::span<const uint8_t> data, uint32_t* bytesWritten) {
  *bytesWritten = 0;
  Connection* c = nullptr;
  if (const FtStatus status = Reach(handle, &c); status != kFtOk) return status;
  const auto deadline = Clock::now() + std::chrono::milliseconds(c->writeTimeoutMs);
  std::size_t moved = 0;
  for (;;) {
    // With 10 bytes to write and a credit of 4, the first pass sends 4. The next passes send
    // nothing until Pump brings more credit. If none comes before the deadline, 4 is reported, and
    // OutputBuffer keeps the other 6 queued for its next attempt.
    const std::size_t n = std::min({data.size() - moved, std::size_t{c->credit}, simlink::kMaxFramePayload});
    if (n > 0) {
      if (!Send(*c, simlink::FrameType::Data, data.subspan(moved, n))) break;
      c->credit -= static_cast<uint32_t>(n);
      moved += n;
    }
    if (moved == data.size() || c->closed || Clock::now() >= deadline) break;
    Pump(*c, MsUntil(deadline));
  }
  *bytesWritten = static_cast<uint32_t>(moved);
  return c->closed ? kFtIoError : kFtOk;
}

FtStatus SimDriver::FT_ResetDevice(FtHandle handle) {
  Connection* c = nullptr;
  if (const FtStatus status = Reach(handle, &c); status != kFtOk) return status;
  return Send(*c, simlink::FrameType::Reset) ? kFtOk : kFtIoError;
}

FtStatus SimDriver::FT_Purge(FtHandle handle, uint32_t mask) {
  Connection* c = nullptr;
  if (const FtStatus status = Reach(handle, &c); status != kFtOk) return status;
  // Reach has just pumped the socket, so input that was still waiting there is cleared along with
  // the older bytes. Credit is left alone; it grows only through credit frames.
  if ((mask & 1) != 0) c->received.clear();
  const uint8_t payload[] = {static_cast<uint8_t>(mask & 3)};
  return Send(*c, simlink::FrameType::Purge, payload) ? kFtOk : kFtIoError;
}

FtStatus SimDriver::FT_CyclePort(FtHandle handle) {
  Connection* c = nullptr;
  if (const FtStatus status = Reach(handle, &c); status != kFtOk) return status;
  const bool sent = Send(*c, simlink::FrameType::CyclePort);
  // The machine drops this connection and comes back on a new one; this handle is done with.
  c->closed = true;
  return sent ? kFtOk : kFtIoError;
}

FtStatus SimDriver::FT_SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  // The program sets the time-outs before every byte it queues; they are the connection's own
  // business, so the socket is not looked at here (the next read or write finds a closed one).
  Connection* c = open_.Find(handle);
  if (c == nullptr) return kFtDeviceNotOpened;
  c->readTimeoutMs = readTimeoutMs;
  c->writeTimeoutMs = writeTimeoutMs;
  return c->closed ? kFtIoError : kFtOk;
}

void SimDriver::Pump(Connection& c, int waitMs) {
  if (c.closed) return;
  pollfd p{c.socket.get(), POLLIN, 0};
  // A time-out and an interrupted poll both return with nothing taken in; callers that wait loop
  // on their own deadline. Only this first look waits, the recv calls below do not.
  if (poll(&p, 1, waitMs) <= 0) return;
  uint8_t chunk[4096];
  for (std::size_t read = 0; read < kMostReadAtOnce;) {
    const ssize_t n = recv(c.socket.get(), chunk, sizeof chunk, 0);
    if (n > 0) {
      read += static_cast<std::size_t>(n);
      c.reader.Feed(std::span(chunk, static_cast<std::size_t>(n)));
      // Frames are taken as they come, so that no more than one frame waits in the reader.
      while (auto frame = c.reader.Next()) {
        switch (frame->type) {
          case simlink::FrameType::Credit:
            // More credit than a frame can carry twice over is no machine's receive buffer.
            c.credit =
                std::min<uint32_t>(c.credit + simlink::CreditOf(*frame), 2 * simlink::kMaxFramePayload);
            c.greeted = true;
            break;
          case simlink::FrameType::Data:
            Take(c, frame->payload);
            break;
          default:
            break;  // nothing else comes from a machine
        }
      }
      continue;
    }
    // A drained socket is the normal end of the loop, and an interrupted recv is tried again. What
    // falls through is the peer's orderly close (n is 0) or a real error.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    c.closed = true;  // the machine has gone
    break;
  }
}

// Asking also renews: the first call 100 ms or more after windowStart opens a new window and sets
// its count to 0.
bool SimDriver::WindowSpent(Connection& c) {
  const auto now = Clock::now();
  if (now - c.windowStart >= std::chrono::milliseconds(kWindowMs)) {
    c.windowStart = now;
    c.takenInWindow = 0;
  }
  return c.takenInWindow >= kMostPerWindow;
}

void SimDriver::Take(Connection& c, std::span<const uint8_t> data) {
  // Called for the renewal alone; without it the room below could be worked out from a window that
  // is already over.
  WindowSpent(c);
  // The inner min keeps the unsigned differences from wrapping below 0. With 4000 bytes held and
  // 1000 taken in this window, room is the smaller of 96 and 3096. A payload of 200 then has its
  // first 96 bytes held and 104 dropped.
  const std::size_t room = std::min(kMostHeld - std::min(kMostHeld, c.received.size()),
                                    kMostPerWindow - std::min(kMostPerWindow, c.takenInWindow));
  const std::size_t taken = std::min(room, data.size());
  c.received.insert(c.received.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
  c.takenInWindow += taken;
  c.dropped += data.size() - taken;
}

// The count belongs to the connection and is gone once the handle is closed.
uint64_t SimDriver::DroppedInput(FtHandle handle) const {
  const Connection* c = open_.Find(handle);
  return c == nullptr ? 0 : c->dropped;
}

std::size_t SimDriver::HeldInput(FtHandle handle) const {
  const Connection* c = open_.Find(handle);
  return c == nullptr ? 0 : c->received.size();
}

// A frame must go out whole, since the peer would read whatever followed a broken one as the rest
// of it. A failure therefore closes the connection instead of leaving it to the next call.
bool SimDriver::Send(Connection& c, simlink::FrameType type, std::span<const uint8_t> payload) {
  std::vector<uint8_t> frame;
  simlink::AppendFrame(frame, type, payload);
  // The machine reads its socket all the time; one that takes nothing for this long is gone.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kGreetingMs);
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; the SIGPIPE sent otherwise
    // would by default end the process.
    const ssize_t n = send(c.socket.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) &&
               Clock::now() < deadline) {
      pollfd p{c.socket.get(), POLLOUT, 0};
      poll(&p, 1, MsUntil(deadline));
    } else {
      c.closed = true;
      return false;
    }
  }
  return true;
}

}  // namespace lumark
