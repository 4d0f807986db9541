#pragma once

// One request to a server on this machine: the bytes sent on a fresh loopback connection and the
// reply read until the server closes it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/socket.h"

// False when the connection, the send or the read fails, or the reply is empty.
inline bool loopbackRoundTrip(int port, const std::string& bytes) {
  std::optional<platform::net::Socket> s =
      platform::net::connectTcp(platform::net::SocketAddress::loopback(uint16_t(port)), 2000);
  if (!s) return false;
  platform::net::setNoDelay(*s, true);
  if (!platform::net::sendAll(*s, bytes.data(), bytes.size())) return false;
  char buffer[1024];
  size_t total = 0;
  for (;;) {
    const ptrdiff_t n = platform::net::receiveSome(*s, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    total += size_t(n);
  }
  return total > 0;
}
