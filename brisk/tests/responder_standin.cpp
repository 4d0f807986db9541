/*
 * Plays the responder server for the client tests on real loopback sockets. The constructor binds
 * a run of neighbouring ports and one foreign port, then starts a thread that opens each query,
 * records its arrival and replies as the chosen behaviour says. The sockets are set before the
 * thread starts and stay unchanged while it runs, so only the arrivals need the mutex; the
 * destructor raises the stop flag and joins.
 */
#include "brisk/tests/responder_standin.h"

#include <sys/socket.h>

#include <cstring>
#include <optional>

#include "brisk/responder/responder.h"
#include "brisk/tests/loopback_ports.h"
#include "platform/os/clock.h"

namespace brisk::fw::testing {

ResponderStandin::ResponderStandin(Behaviour behaviour, int32_t errorStatus)
    : behaviour_(behaviour), errorStatus_(errorStatus) {
  // A run counts only when each of its ports binds; `sockets_` is filled at that point, so a
  // half-bound run never reaches it.
  firstPort_ = takeLoopbackPortRun(kPorts, [this](uint16_t first) {
    std::vector<platform::net::Socket> sockets;
    for (int i = 0; i < kPorts; ++i) {
      std::optional<platform::net::Socket> next = bindLoopbackUdp(uint16_t(first + i));
      if (!next) return false;
      sockets.push_back(std::move(*next));
    }
    sockets_ = std::move(sockets);
    return true;
  });
  std::optional<platform::net::Socket> foreign = bindLoopbackUdp(0);
  // Port 0 marks failure: `ready()` turns false, no thread starts, and the destructor has nothing
  // to join.
  if (!foreign) firstPort_ = 0;
  if (firstPort_ == 0) return;
  foreign_ = std::move(*foreign);
  thread_ = std::thread([this] { serve(); });
}

ResponderStandin::~ResponderStandin() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<ResponderStandin::Arrival> ResponderStandin::arrivals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return arrivals_;
}

void ResponderStandin::answer(const platform::net::Socket& socket, const platform::net::SocketAddress& to,
                              uint32_t command, int32_t status, const std::string& text) {
  uint8_t packet[responder::kPacketBufferBytes] = {};
  responder::setPacketCommand(packet, command);
  responder::setPacketStatus(packet, status);
  // The packet starts as zeros, so a shorter text ends in a NUL; one that fills the payload has
  // none.
  std::memcpy(packet + responder::kHeaderBytes, text.data(), std::min(text.size(), responder::kTextBytes));
  responder::stampResponderPacket(packet);
  const size_t length = responder::sealResponderPacket(packet);
  platform::net::sendDatagram(socket, to, packet, length);
}

void ResponderStandin::serve() {
  std::vector<const platform::net::Socket*> watched;
  for (const platform::net::Socket& socket : sockets_) watched.push_back(&socket);
  bool ready[kPorts] = {};
  uint8_t packet[65536];
  while (!stop_) {
    // The wait ends after 20 ms without traffic, so a raised stop flag is noticed soon.
    if (platform::net::waitReadableAny(watched.data(), watched.size(), ready, 20) <= 0) continue;
    for (int i = 0; i < kPorts; ++i) {
      if (!ready[i]) continue;
      platform::net::SocketAddress from;
      const ptrdiff_t received = platform::net::receiveDatagram(sockets_[i], packet, sizeof packet, &from);
      // Opening deciphers the packet in place, so the text and command below are read in the
      // clear.
      if (received < 0 || responder::openResponderPacket(packet, size_t(received)) != 0) continue;
      const char* payload = reinterpret_cast<const char*>(packet + responder::kHeaderBytes);
      Arrival arrival;
      arrival.port = uint16_t(firstPort_ + i);
      arrival.counter = platform::os::performanceCounter();
      arrival.text.assign(payload, strnlen(payload, responder::kTextBytes));
      arrival.textBytes = responder::kTextBytes;
      while (arrival.textBytes > 0 && payload[arrival.textBytes - 1] == 0) --arrival.textBytes;
      {
        // Recorded before the reply goes out: a client that has its answer will find its query in
        // `arrivals()`.
        std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.push_back(arrival);
      }
      // A reply's command is the query's plus one, 4 for 3; `reply - 1` below is thus the query's
      // own command.
      const uint32_t reply = responder::packetCommand(packet) + 1;
      switch (behaviour_) {
        case Behaviour::Answer:
          answer(sockets_[i], from, reply, 0, "answer:" + arrival.text);
          break;
        case Behaviour::Silent:
          break;
        case Behaviour::ErrorStatus:
          answer(sockets_[i], from, reply, errorStatus_, "");
          break;
        case Behaviour::WrongCommandFirst:
          answer(sockets_[i], from, reply - 1, 0, "wrong");
          answer(sockets_[i], from, reply, 0, "answer:" + arrival.text);
          break;
        case Behaviour::ForeignPortFirst:
          answer(foreign_, from, reply, 0, "foreign");
          answer(sockets_[i], from, reply, 0, "answer:" + arrival.text);
          break;
      }
    }
  }
}

}  // namespace brisk::fw::testing
