#pragma once

// Loopback helpers shared by the debug-server tests: a running server on a free port, raw exchanges
// with bounded waits, and reply parsing.

#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/net/socket.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packvar.h"

namespace jsonrpc_test {

inline uint32_t loopbackAddress() { return htonl(INADDR_LOOPBACK); }

// A first port that differs between concurrently running test processes.
inline int basePort() { return 20000 + int(::getpid() % 20000); }

// Every byte the server sends until it closes the connection (at most `ms`, 5 s by default).
inline std::string readToClose(const platform::net::Socket& s, int ms = 5000) {
  platform::net::setReceiveTimeout(s, ms);
  std::string out;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const ptrdiff_t n = platform::net::receiveSome(s, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, size_t(n));
  }
  return out;
}

inline std::optional<platform::net::Socket> connectTo(int port) {
  return platform::net::connectTcp(platform::net::SocketAddress::loopback(uint16_t(port)), 2000);
}

// Sends the bytes, optionally half-closes, and returns everything the server answers.
inline std::string exchange(int port, const std::string& bytes, bool halfClose = false) {
  std::optional<platform::net::Socket> s = connectTo(port);
  if (!s) return "<no connection>";
  if (!bytes.empty()) platform::net::sendAll(*s, bytes.data(), bytes.size());
  if (halfClose) ::shutdown(s->fd(), SHUT_WR);
  return readToClose(*s);
}

inline std::string frame(const std::string& payload) {
  const uint32_t n = uint32_t(payload.size());
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[size_t(i)] = char(uint8_t(n >> (8 * i)));
  return out + payload;
}

// The text of a raw reply frame (without its terminating zero), checking the framing.
inline std::string frameText(const std::string& reply) {
  if (reply.size() < 4) return "<short>";
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(reply[size_t(i)])) << (8 * i);
  if (n == 0 && reply.size() == 4) return "<empty>";
  if (reply.size() != 4 + size_t(n)) return "<size mismatch>";
  if (reply.back() != '\0') return "<no terminating zero>";
  return reply.substr(4, n - 1);
}

// The body of an HTTP 200 reply, checking its Content-Length.
inline std::string httpBody(const std::string& reply) {
  const size_t split = reply.find("\n\n");
  if (reply.compare(0, 16, "HTTP/1.1 200 OK\n") != 0 || split == std::string::npos) return "<not 200: " + reply + ">";
  const size_t at = reply.find("Content-Length: ");
  const size_t length = size_t(std::atoll(reply.c_str() + at + 16));
  const std::string body = reply.substr(split + 2);
  if (body.size() != length) return "<length mismatch>";
  return body;
}

// What is wrong with an HTTP reply read to the close, judged as a strict client reads it: a status
// line "HTTP/1.1 <3 digits> <reason>", header lines "Name: value", the blank line, one Content-Length
// equal to the bytes that follow, and "Connection: close"; empty when nothing is.
inline std::string httpFramingFault(const std::string& reply) {
  size_t at = 0;
  auto line = [&](std::string& out) {
    const size_t end = reply.find('\n', at);
    if (end == std::string::npos) return false;
    out = reply.substr(at, end - at);
    if (!out.empty() && out.back() == '\r') out.pop_back();
    at = end + 1;
    return true;
  };
  std::string status;
  if (!line(status)) return "no status line";
  if (status.size() < 13 || status.compare(0, 9, "HTTP/1.1 ") != 0 || !std::isdigit(uint8_t(status[9])) ||
      !std::isdigit(uint8_t(status[10])) || !std::isdigit(uint8_t(status[11])) || status[12] != ' ')
    return "bad status line: " + status;
  int lengths = 0;
  size_t length = 0;
  bool closes = false;
  for (std::string header;;) {
    if (!line(header)) return "no blank line after the header";
    if (header.empty()) break;
    const size_t colon = header.find(": ");
    if (colon == std::string::npos || colon == 0) return "bad header line: " + header;
    const std::string name = header.substr(0, colon), value = header.substr(colon + 2);
    if (name == "Content-Length") {
      ++lengths;
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        return "bad Content-Length: " + value;
      length = size_t(std::stoull(value));
    }
    if (name == "Connection") closes = value == "close";
  }
  if (lengths != 1) return std::to_string(lengths) + " Content-Length headers";
  if (!closes) return "no Connection: close";
  if (reply.size() - at != length)
    return "Content-Length " + std::to_string(length) + " but " + std::to_string(reply.size() - at) + " bytes";
  return "";
}

inline std::string httpRequest(const std::string& method, const std::string& target, const std::string& body = "",
                               const std::string& extraHeaders = "Host: 127.0.0.1\r\n") {
  std::string r = method + " " + target + " HTTP/1.1\r\n" + extraHeaders;
  if (!body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

// JSON text of a pack value as the server would write it, for comparing values.
inline std::string jsonOf(const zuPackVar& value) {
  std::string text;
  zuPackJsonSerializer::dumpToString(text, value, nullptr, true);
  return text;
}

// A server running on its own listener thread at a free port, stopped at the end.
class RunningServer {
public:
  RunningServer() : listener_(server_) {
    listener_.start(basePort(), false);
    port_ = listener_.waitForPort(5000);
  }
  ~RunningServer() { listener_.stop(); }
  zuJsonRpcServer& server() { return server_; }
  zuJsonRpcListener& listener() { return listener_; }
  int port() const { return port_; }

private:
  zuJsonRpcServer server_;
  zuJsonRpcListener listener_;
  int port_ = 0;
};

}  // namespace jsonrpc_test
