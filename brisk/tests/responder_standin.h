#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace brisk::fw::testing {

// A responder server on five consecutive loopback ports, for the tests: it opens each query with the
// client's code and answers as its behaviour says, from the port the query came to.
class ResponderStandin {
 public:
  enum class Behaviour {
    Answer,              // status 0, the text "answer:" followed by the query's text
    Silent,              // never answers
    ErrorStatus,         // status `errorStatus`, no text
    WrongCommandFirst,   // a reply of command 3 first, then the answer
    ForeignPortFirst,    // an answer "foreign" from another port first, then the answer
  };

  struct Arrival {
    uint16_t port = 0;
    int64_t counter = 0;  // performance counter at arrival
    std::string text;     // the query's text up to its first NUL
    size_t textBytes = 0; // bytes before the payload's zero padding
  };

  explicit ResponderStandin(Behaviour behaviour, int32_t errorStatus = -12345);
  ~ResponderStandin();
  ResponderStandin(const ResponderStandin&) = delete;
  ResponderStandin& operator=(const ResponderStandin&) = delete;

  bool ready() const { return firstPort_ != 0; }
  uint16_t firstPort() const { return firstPort_; }
  uint16_t lastPort() const { return uint16_t(firstPort_ + kPorts - 1); }
  std::vector<Arrival> arrivals() const;

  static constexpr int kPorts = 5;

 private:
  void serve();
  void answer(const platform::net::Socket& socket, const platform::net::SocketAddress& to, uint32_t command,
              int32_t status, const std::string& text);

  Behaviour behaviour_;
  int32_t errorStatus_;
  uint16_t firstPort_ = 0;
  std::vector<platform::net::Socket> sockets_;
  platform::net::Socket foreign_;
  mutable std::mutex mutex_;
  std::vector<Arrival> arrivals_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace brisk::fw::testing
