#pragma once

// The editor link's network side: three TCP server lines on the loopback address (data, shaders,
// profiling), each driven by the kit's communicator from a thread of its own. The listener offers
// the kit thread start, socket set-up, accept, send, receive and close per line and keeps a status
// text and the peer's address per line; what travels over the lines is the kit's business.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "spark/spfxengine/src/engine/allocator.h"
#include "platform/net/socket.h"
#include "sprite_particles/listeners.h"
#include "spark/spfxengine/src/engine/task/thread.h"

namespace SPFXEngine {

class CommunicatorListenner final : public sprite_particles::CommunicatorListener, public KitObject {
public:
  // The highest base port: the profiler line listens at base + 5, and a sum past 65535 would wrap
  // onto a low port.
  static constexpr uint16_t kMaxBasePort = 65530;
  static constexpr size_t kStatusCapacity = 128;
  static constexpr size_t kPeerAddressCapacity = 32;

  // A listener for the lines at `basePort` + 0, + 1 and + 5 with one reference; null (with a line
  // on standard error) for a base above kMaxBasePort, or when the kit's memory has no room.
  static CommunicatorListenner* create(uint16_t basePort);
  // The TCP port of a line (0 for an index outside 0-2).
  static uint16_t linePort(uint16_t basePort, int32_t line);
  // "ConnectionType_Data", "ConnectionType_Shader", "ConnectionType_Profiler"; null for others.
  static const char* lineName(int32_t line);

  int32_t release() override;
  int32_t addReference() override;
  bool startThread(int32_t line, ThreadProcedure procedure) override;
  void joinThread(int32_t line) override;
  void sleep(uint32_t milliseconds) override;
  bool open(int32_t line) override;
  void resetLine(int32_t line) override;
  bool accept(int32_t line) override;
  void closeClient(int32_t line) override;
  bool send(int32_t line, const void* bytes, uint32_t length) override;
  bool receive(int32_t line, void* buffer, uint32_t length) override;
  bool isConnected(int32_t line) override;
  void interruptLine(int32_t line) override;

  // What the line is doing ("------", "Waiting... [accept]", "Server Running", "Connected", or the
  // failed step with its error number) and its peer's dotted address; empty for an invalid line.
  std::string statusText(int32_t line) const;
  std::string peerAddress(int32_t line) const;
  uint16_t basePort() const { return basePort_; }
  int32_t count() const { return count_.load(std::memory_order_acquire); }

private:
  explicit CommunicatorListenner(uint16_t basePort);
  // Interrupts and joins any line thread still running, then closes every socket.
  ~CommunicatorListenner() override;

  template <int32_t Line>
  void runLine() {
    procedures_[Line](this, Line);
  }
  void setStatus(int32_t line, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void setPeerAddress(int32_t line, const char* text);
  // Closes the accepted socket (shut down both ways first); true when one was open.
  bool dropClient(int32_t line);
  // Waits in short steps until the socket is readable; false when the line is interrupted or the
  // wait fails (errno set).
  bool waitReadable(int32_t line, const platform::net::Socket& socket);

  std::atomic<int32_t> count_{1};
  ThreadProcedure procedures_[kLineCount] = {};
  Thread threads_[kLineCount];
  uint16_t basePort_ = 0;
  // Guards the status and peer texts, which other threads read while a line's thread writes them.
  mutable std::mutex textMutex_;
  char status_[kLineCount][kStatusCapacity] = {};
  char peerAddress_[kLineCount][kPeerAddressCapacity] = {};
  // The sockets belong to the line's thread (and to whoever resets the line once it is joined).
  platform::net::Socket listening_[kLineCount];
  platform::net::Socket accepted_[kLineCount];
  std::atomic<bool> connected_[kLineCount] = {};
  std::atomic<bool> interrupted_[kLineCount] = {};
};

}  // namespace SPFXEngine
