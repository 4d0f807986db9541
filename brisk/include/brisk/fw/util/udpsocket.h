#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisk::fw {

// An IPv4 address (first 4 bytes, network order) or an IPv6 address (all 16) and its family.
struct SocketAddress {
  static constexpr int kFamilyNone = -1;
  static constexpr int kFamilyIPv4 = 0;
  static constexpr int kFamilyIPv6 = 1;

  uint8_t address[16] = {};
  int family = kFamilyNone;

  // "" for none, dotted decimal for IPv4, RFC 5952 text for IPv6 with "%scope" when a scope is given.
  std::string toString(const char* scope = nullptr) const;
};

// The largest datagram the receive side takes.
constexpr size_t kMaxDatagramBytes = 1088;

// Codes of this layer beside the mapped system errors.
constexpr int kErrorNoResolverResult = -11401;
constexpr int kErrorNoIpResult = -11402;
constexpr int kErrorWaitTimeout = -11403;
constexpr int kErrorInvalidSocket = -11404;
constexpr int kErrorMessageTooLong = -11055;

// Datagram sockets as plain integers (below 0: none). Every operation returns a negative framework
// code on failure.
int gethostbyname_l(const char* host, SocketAddress* out);
int createsocket_l(bool ipv6);
int bind_l(int socket, int port);
// Binds one numeric address of the socket's family (such as "127.0.0.1") at the port.
int bindAddress_l(int socket, const char* address, int port);
int getsockname_l(int socket, SocketAddress* out, int* port);
int sendto_l(int socket, const void* data, int length, const SocketAddress& address, int port);
// Waits up to one second: 0 when readable, kErrorWaitTimeout when nothing came.
int waitRecv_l(int socket);
// The same with a wait of `timeoutMs` milliseconds.
int waitRecv_l(int socket, int timeoutMs);
// One datagram of at most kMaxDatagramBytes into `buffer` (which holds that many).
int recvfrom_l(int socket, void* buffer, SocketAddress* out, int* port);
// The same into a buffer of `capacity` bytes; a longer datagram fails with kErrorMessageTooLong.
int recvfrom_l(int socket, void* buffer, size_t capacity, SocketAddress* out, int* port);
void closesocket_l(int socket);
// Wakes a thread waiting in waitRecv_l on the socket; nothing is received on it any more.
void shutdownRecv_l(int socket);

}  // namespace brisk::fw
