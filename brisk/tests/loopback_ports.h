#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/net/socket.h"

namespace brisk::fw::testing {

// A datagram socket bound to a loopback port (0: any free one).
inline std::optional<platform::net::Socket> bindLoopbackUdp(uint16_t port) {
  std::optional<platform::net::Socket> socket = platform::net::openUdp(AF_INET);
  if (!socket) return std::nullopt;
  const platform::net::SocketAddress address = platform::net::SocketAddress::loopback(port);
  if (::bind(socket->fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0)
    return std::nullopt;
  return socket;
}

// A run of `count` consecutive loopback ports for a test server: the system picks a free first port and
// `take(first)` binds the run, returning false (and keeping nothing) when a port of it is taken. The
// run's first port, or 0 when no run was found.
inline uint16_t takeLoopbackPortRun(int count, const std::function<bool(uint16_t)>& take) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::optional<platform::net::Socket> probe = bindLoopbackUdp(0);
    if (!probe) continue;
    const std::optional<platform::net::SocketAddress> local = platform::net::localAddress(*probe);
    if (!local || local->port() > 65535 - count) continue;
    probe->close();
    if (take(local->port())) return local->port();
  }
  return 0;
}

}  // namespace brisk::fw::testing
