// The content client's receive path over any bytes from its server: as a TCP stream of
// length-prefixed frames, and as datagrams (one of them from a port the client did not send to).
// Each packet received is opened and handled as a reply; nothing may be read past what arrived, and
// a stream cut anywhere ends the receive without waiting.
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "brisk/fw/client/clientconnection.h"

namespace {

using namespace brisk::fw::client;

std::optional<platform::net::Socket> boundLoopbackUdp() {
  std::optional<platform::net::Socket> socket = platform::net::openUdp(AF_INET);
  if (!socket) return std::nullopt;
  const platform::net::SocketAddress address = platform::net::SocketAddress::loopback(0);
  if (::bind(socket->fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0)
    return std::nullopt;
  return socket;
}

void handleAll(ClientConnection& connection, uint16_t port) {
  alignas(8) uint8_t packet[kPacketMaxBytes];
  for (int i = 0; i < 64; ++i) {
    const int received = connection.awaitPacket(packet, port, 0);
    if (received < 0) return;
    connection.takeReply(packet, received, 1);
  }
}

void fuzzStream(const uint8_t* data, size_t size) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  platform::net::Socket server(pair[1]);
  platform::net::sendAll(server, data, std::min<size_t>(size, 65536));
  ::shutdown(server.fd(), SHUT_WR);
  ClientConnection connection;
  connection.attachSocket(platform::net::Socket(pair[0]), platform::net::SocketAddress::loopback(51515), true);
  handleAll(connection, 51515);
}

void fuzzDatagrams(const uint8_t* data, size_t size) {
  static std::optional<platform::net::Socket> server = boundLoopbackUdp();
  static std::optional<platform::net::Socket> foreign = boundLoopbackUdp();
  std::optional<platform::net::Socket> client = boundLoopbackUdp();
  if (!server || !foreign || !client) return;
  const std::optional<platform::net::SocketAddress> serverAddress = platform::net::localAddress(*server);
  const std::optional<platform::net::SocketAddress> clientAddress = platform::net::localAddress(*client);
  if (!serverAddress || !clientAddress) return;
  // Datagrams of two-byte big-endian lengths; the first goes out from the foreign port as well.
  bool first = true;
  while (size >= 2) {
    const size_t length = std::min<size_t>(size_t(data[0]) << 8 | data[1], size - 2);
    if (first) platform::net::sendDatagram(*foreign, *clientAddress, data + 2, length);
    platform::net::sendDatagram(*server, *clientAddress, data + 2, length);
    first = false;
    data += 2 + length;
    size -= 2 + length;
  }
  ClientConnection connection;
  connection.attachSocket(std::move(*client), *serverAddress, false);
  handleAll(connection, serverAddress->port());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    fuzzStream(data + 1, size - 1);
  else
    fuzzDatagrams(data + 1, size - 1);
  return 0;
}
