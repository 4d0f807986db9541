/*
 * Runs three TCP server lines on the loopback address, each with its own thread, listening socket,
 * status text and at most one accepted client. The sockets need open first, then accept, then send
 * and receive; a failed transfer closes the client, and accept can then take the next one. Sockets
 * are used without a lock and so belong to the line's thread, while atomics and a mutex cover what
 * other threads read. interruptLine raises a flag that the waits poll and only resetLine lowers,
 * so a line is stopped by interrupt, join, then reset.
 */
#include "spark/spfxengine/src/engine/listenner/communicator_listenner.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

namespace SPFXEngine {
namespace {

constexpr const char* kLineNames[CommunicatorListenner::kLineCount] = {
    "ConnectionType_Data", "ConnectionType_Shader", "ConnectionType_Profiler"};
// Added to the base port by line index: a base of 9000 gives 9000, 9001 and 9005.
constexpr uint16_t kLinePortOffsets[CommunicatorListenner::kLineCount] = {0, 1, 5};
// How often a wait in accept or receive looks whether the line was interrupted.
constexpr int kWaitStepMilliseconds = 50;

bool validLine(int32_t line) { return line >= 0 && line < CommunicatorListenner::kLineCount; }

}  // namespace

// The base is checked here because linePort narrows its sum to 16 bits: 65530 + 5 is still 65535,
// but 65531 + 5 would wrap to 0.
CommunicatorListenner* CommunicatorListenner::create(uint16_t basePort) {
  if (basePort > kMaxBasePort) {
    std::fprintf(stderr, "SPFXEngine: editor link base port %u refused (at most %u: its lines end at base + 5)\n",
                 unsigned(basePort), unsigned(kMaxBasePort));
    return nullptr;
  }
  return new (SPFX_TAG("CommunicatorListenner")) CommunicatorListenner(basePort);
}

uint16_t CommunicatorListenner::linePort(uint16_t basePort, int32_t line) {
  return validLine(line) ? uint16_t(basePort + kLinePortOffsets[line]) : 0;
}

const char* CommunicatorListenner::lineName(int32_t line) { return validLine(line) ? kLineNames[line] : nullptr; }

CommunicatorListenner::CommunicatorListenner(uint16_t basePort) : basePort_(basePort) {
  for (int32_t line = 0; line < kLineCount; ++line) {
    setPeerAddress(line, "xxx.xxx.xxx.xxx");
    setStatus(line, "------");
  }
}

// All lines are interrupted before the first join, so their waits run out together and not one
// after another. A join without the interrupt could last as long as a line waits for a client. The
// sockets are closed only after the joins, when no line thread can still be using them.
CommunicatorListenner::~CommunicatorListenner() {
  for (int32_t line = 0; line < kLineCount; ++line) interruptLine(line);
  for (int32_t line = 0; line < kLineCount; ++line) threads_[line].join();
  for (int32_t line = 0; line < kLineCount; ++line) {
    closeClient(line);
    resetLine(line);
  }
}

// The count starts at 1, so one addReference needs two releases: the first returns 1, the second
// returns 0 and deletes the object. The result comes from the local copy because no member may be
// read after the delete.
int32_t CommunicatorListenner::release() {
  const int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

int32_t CommunicatorListenner::addReference() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

bool CommunicatorListenner::startThread(int32_t line, ThreadProcedure procedure) {
  if (!validLine(line) || procedure == nullptr) return false;
  // Stored before the thread starts, because runLine reads the slot on the new thread.
  procedures_[line] = procedure;
  Thread::RunDelegate* run = nullptr;
  switch (line) {
    case 0: run = makeMemberDelegate(this, &CommunicatorListenner::runLine<0>); break;
    case 1: run = makeMemberDelegate(this, &CommunicatorListenner::runLine<1>); break;
    default: run = makeMemberDelegate(this, &CommunicatorListenner::runLine<2>); break;
  }
  if (run == nullptr) return false;
  const bool started = threads_[line].start(run, Thread::kAnyProcessor, kLineNames[line]);
  // Gives up this function's own reference to the delegate, whether or not the thread started.
  run->release();
  return started && threads_[line].started();
}

void CommunicatorListenner::joinThread(int32_t line) {
  if (validLine(line)) threads_[line].join();
}

void CommunicatorListenner::sleep(uint32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool CommunicatorListenner::open(int32_t line) {
  // An interrupted line stays shut until resetLine clears the flag, so a thread being stopped
  // cannot open it again.
  if (!validLine(line) || interrupted_[line].load(std::memory_order_acquire)) return false;
  // A line opened again starts from nothing.
  dropClient(line);
  listening_[line].close();

  setStatus(line, "Waiting... [scoket]");
  std::optional<platform::net::Socket> socket = platform::net::openTcp(AF_INET);
  if (!socket) {
    setStatus(line, "ERROR in [socket] %d", errno);
    return false;
  }
  setStatus(line, "Waiting... [bind]");
  // The editor link is for a tool on this machine: loopback only, never every interface.
  if (!platform::net::bindTo(*socket, platform::net::SocketAddress::loopback(linePort(basePort_, line)))) {
    // errno is kept aside because formatting the status may change it before perror reads it.
    const int error = errno;
    setStatus(line, "ERROR in [bind] %d\n", error);
    errno = error;
    std::perror("bind");
    return false;
  }
  setStatus(line, "Waiting... [listen]");
  if (!platform::net::startListening(*socket, SOMAXCONN)) {
    setStatus(line, "ERROR in [listen] %d", errno);
    return false;
  }
  setStatus(line, "Waiting... [accept]");
  // Stored only once bind and listen have both succeeded; on an earlier return the local socket
  // goes out of scope and the line keeps no listening socket.
  listening_[line] = std::move(*socket);
  return true;
}

void CommunicatorListenner::resetLine(int32_t line) {
  if (!validLine(line)) return;
  dropClient(line);
  if (listening_[line].valid()) {
    platform::net::shutdownBoth(listening_[line]);
    listening_[line].close();
  }
  setStatus(line, "------");
  setPeerAddress(line, "0.0.0.0");
  // Lowered last, after both sockets are gone. Calling this while the line's thread still runs
  // would take away the interrupt it is meant to notice, so join first.
  interrupted_[line].store(false, std::memory_order_release);
}

// Zero from the platform wait sends the loop round again to look at the flag, so an interrupt is
// noticed after about 50 ms at most. Positive means readable and negative means failure.
// Interrupts and closed sockets set errno themselves, so the caller's status text has a number to
// show.
bool CommunicatorListenner::waitReadable(int32_t line, const platform::net::Socket& socket) {
  for (;;) {
    if (interrupted_[line].load(std::memory_order_acquire)) {
      errno = EINTR;
      return false;
    }
    if (!socket.valid()) {
      errno = EBADF;
      return false;
    }
    const int ready = platform::net::waitReadable(socket, kWaitStepMilliseconds);
    if (ready != 0) return ready > 0;
  }
}

bool CommunicatorListenner::accept(int32_t line) {
  if (!validLine(line)) return false;
  // A line serves one client at a time, so a previous one is closed before the wait for the next.
  dropClient(line);
  setStatus(line, "Server Running");
  platform::net::SocketAddress peer;
  std::optional<platform::net::Socket> client;
  if (waitReadable(line, listening_[line])) {
    errno = EAGAIN;  // the connection went again before it was taken
    client = platform::net::acceptConnection(listening_[line], 0, &peer);
  }
  if (!client) {
    setStatus(line, "ERROR in [accept] %d", errno);
    return false;
  }
  accepted_[line] = std::move(*client);
  connected_[line].store(true, std::memory_order_release);
  setStatus(line, "Connected");
  setPeerAddress(line, peer.hostText().c_str());
  return true;
}

// Does not check the index, so callers must have done so. The result tells closeClient whether
// there was a client at all.
bool CommunicatorListenner::dropClient(int32_t line) {
  if (!accepted_[line].valid()) return false;
  platform::net::shutdownBoth(accepted_[line]);
  accepted_[line].close();
  connected_[line].store(false, std::memory_order_release);
  return true;
}

void CommunicatorListenner::closeClient(int32_t line) {
  // Without an open client the texts are left alone, so an error written by a failed accept or
  // open stays readable.
  if (!validLine(line) || !dropClient(line)) return;
  setPeerAddress(line, "0.0.0.0");
  setStatus(line, "Waiting... [accept]");
}

bool CommunicatorListenner::send(int32_t line, const void* bytes, uint32_t length) {
  if (!validLine(line)) return false;
  // An empty message succeeds even when no client is connected.
  if (length == 0) return true;
  if (!accepted_[line].valid() || !platform::net::sendAll(accepted_[line], bytes, length)) {
    closeClient(line);
    return false;
  }
  return true;
}

bool CommunicatorListenner::receive(int32_t line, void* buffer, uint32_t length) {
  if (!validLine(line)) return false;
  auto* at = static_cast<uint8_t*>(buffer);
  // Reads until the full length is there, since TCP may deliver a message in pieces: with 10 bytes
  // wanted and 4 received, the pointer moves on by 4 and 6 remain. On failure the buffer may
  // already hold the first part.
  while (length > 0) {
    if (!waitReadable(line, accepted_[line])) break;
    const ptrdiff_t received = platform::net::receiveSome(accepted_[line], at, length);
    if (received <= 0) break;
    at += received;
    length -= uint32_t(received);
  }
  if (length == 0) return true;
  // The peer closed the connection, it failed or the line was interrupted.
  closeClient(line);
  return false;
}

bool CommunicatorListenner::isConnected(int32_t line) {
  // Reads the atomic flag and not the socket, so threads other than the line's may ask.
  return validLine(line) && connected_[line].load(std::memory_order_acquire);
}

void CommunicatorListenner::interruptLine(int32_t line) {
  if (validLine(line)) interrupted_[line].store(true, std::memory_order_release);
}

std::string CommunicatorListenner::statusText(int32_t line) const {
  if (!validLine(line)) return {};
  std::lock_guard<std::mutex> lock(textMutex_);
  // The text is copied into the returned string while the lock is held, so the caller never sees a
  // half-written status.
  return status_[line];
}

std::string CommunicatorListenner::peerAddress(int32_t line) const {
  if (!validLine(line)) return {};
  std::lock_guard<std::mutex> lock(textMutex_);
  return peerAddress_[line];
}

void CommunicatorListenner::setStatus(int32_t line, const char* format, ...) {
  std::lock_guard<std::mutex> lock(textMutex_);
  va_list arguments;
  va_start(arguments, format);
  // Longer texts are cut to 127 characters and a terminator.
  std::vsnprintf(status_[line], kStatusCapacity, format, arguments);
  va_end(arguments);
}

void CommunicatorListenner::setPeerAddress(int32_t line, const char* text) {
  std::lock_guard<std::mutex> lock(textMutex_);
  std::snprintf(peerAddress_[line], kPeerAddressCapacity, "%s", text);
}

}  // namespace SPFXEngine
