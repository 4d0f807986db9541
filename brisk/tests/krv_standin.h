#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace brisk::fw::testing {

// The PC debug tool's side of the remote debug link, for the tests, on loopback. Host link: it
// listens on a free run of eight ports (flush ports base, base + 2, base + 4, base + 6, each followed
// by its log port), answers the game's "_flush" on the flush ports it is told to, then acknowledges
// the game's requests on that port, can send requests of its own and records the log lines that
// reach the port above it. Direct link: a client socket that sends requests to the game's direct
// port and acknowledges what the game sends back (long-message parts). Datagrams are written and
// read here byte by byte, apart from the link's own code.
class KrvStandin {
public:
  struct Datagram {
    std::string marker;  // up to its first NUL
    std::string name;
    int32_t sequence = 0;
    std::vector<uint8_t> body;
    size_t wireBytes = 0;
    uint16_t fromPort = 0;
  };

  // `serial`: the host link's marker. `answeringFlushPorts`: bit i set when flush port base + 2i
  // answers the handshake.
  explicit KrvStandin(std::string serial, unsigned answeringFlushPorts = 0xF);
  ~KrvStandin();
  KrvStandin(const KrvStandin&) = delete;
  KrvStandin& operator=(const KrvStandin&) = delete;

  bool ready() const { return basePort_ != 0; }
  int basePort() const { return basePort_; }

  // Host link.
  std::vector<int> flushArrivals() const;  // the port of every "_flush", in order
  int packetPort() const;                  // the flush port that answered (0 before)
  std::vector<std::string> logLines() const;
  std::vector<Datagram> hostRequests() const;  // requests from the game, retransmissions included
  std::vector<Datagram> hostAcks() const;      // acknowledgements of the requests sent below
  void setAcknowledging(bool on);
  void setAnsweringFlushPorts(unsigned mask);              // host requests acknowledged (on by default)
  void sendHostRequest(const std::string& name, int32_t sequence, const std::vector<uint8_t>& body);

  // Direct link; `client` chooses one of two client sockets (another sender port).
  void sendDirect(int directPort, const std::string& name, int32_t sequence, const std::vector<uint8_t>& body,
                  int client = 0, const std::string& marker = "#VADEL-DIRECT#");
  // Raw bytes to the game's direct port.
  void sendDirectRaw(int directPort, const std::vector<uint8_t>& bytes, int client = 0);
  std::vector<Datagram> directAcks() const;
  std::vector<Datagram> directRequests() const;  // what the game sent on the direct link
  // The body each direct request from the game is acknowledged with.
  void setDirectAckBody(const std::string& text);

  static std::vector<uint8_t> encode(const std::string& marker, const std::string& name, int32_t sequence,
                                     const std::vector<uint8_t>& body);
  static bool decode(const uint8_t* bytes, size_t length, Datagram* out);

private:
  void serve();
  void onHost(int index, const std::vector<uint8_t>& bytes, const platform::net::SocketAddress& from);
  void onDirect(int client, const std::vector<uint8_t>& bytes, const platform::net::SocketAddress& from);

  std::string serial_;
  unsigned answering_;
  int basePort_ = 0;
  std::vector<platform::net::Socket> ports_;    // base + 0 ... base + 7
  std::vector<platform::net::Socket> clients_;  // direct-link clients
  mutable std::mutex mutex_;
  std::vector<int> flushArrivals_;
  int packetIndex_ = -1;
  platform::net::SocketAddress game_;
  std::vector<std::string> logLines_;
  std::vector<Datagram> hostRequests_;
  std::vector<Datagram> hostAcks_;
  std::vector<Datagram> directAcks_;
  std::vector<Datagram> directRequests_;
  bool acknowledging_ = true;
  std::string directAckBody_ = "ok";
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace brisk::fw::testing
