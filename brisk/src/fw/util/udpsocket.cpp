/*
 * Offers UDP sockets as plain int descriptors with results in one error scheme, on top of the
 * platform's socket class and the system calls. A socket comes from createsocket_l, is bound, used
 * to send, wait and receive, and ends in closesocket_l; the caller owns it in between. Failures
 * come back as negative codes, mostly translated from errno. Addresses cross the border between
 * the framework's form and the system's through fromNative and toNative.
 */
#include "brisk/fw/util/udpsocket.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "brisk/fw/util/systemerror.h"
#include "platform/net/socket.h"

namespace brisk::fw {

namespace {

constexpr int kErrorBadBuffer = -11026;

// Borrows the descriptor for one platform call without taking it over.
struct BorrowedSocket {
  explicit BorrowedSocket(int fd) : socket(fd) {}
  // Without the release, the socket object would close the caller's descriptor when it goes. In
  // the functions below the return value, and with it errno, is read before this runs.
  ~BorrowedSocket() { socket.release(); }
  ::platform::net::Socket socket;
};

// The address bytes stay in network order. For a family other than IPv4 or IPv6 it returns false
// and leaves out and port untouched; port may be null.
bool fromNative(const ::platform::net::SocketAddress& native, SocketAddress* out, int* port) {
  if (native.storage.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(native.storage);
    std::memcpy(out->address, &in.sin_addr, 4);
    out->family = SocketAddress::kFamilyIPv4;
  } else if (native.storage.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(native.storage);
    std::memcpy(out->address, &in6.sin6_addr, 16);
    out->family = SocketAddress::kFamilyIPv6;
  } else {
    return false;
  }
  if (port != nullptr) *port = native.port();
  return true;
}

::platform::net::SocketAddress toNative(const SocketAddress& address, int port) {
  ::platform::net::SocketAddress native;
  if (address.family == SocketAddress::kFamilyIPv6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(native.storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(uint16_t(port));
    std::memcpy(&in6.sin6_addr, address.address, 16);
    // The length must match the family, since bind and sendto pass it to the system.
    native.length = sizeof(sockaddr_in6);
  } else {
    auto& in = reinterpret_cast<sockaddr_in&>(native.storage);
    in.sin_family = AF_INET;
    in.sin_port = htons(uint16_t(port));
    std::memcpy(&in.sin_addr, address.address, 4);
    native.length = sizeof(sockaddr_in);
  }
  return native;
}

// Lower case without leading zeros, so 0x0db8 is written "db8"; a 16-bit group takes at most four
// digits.
void appendHexGroup(std::string& out, unsigned group) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", group);
  out += text;
}

}  // namespace

// The scope is appended to IPv6 addresses alone. An address without a family gives an empty text.
std::string SocketAddress::toString(const char* scope) const {
  std::string text;
  if (family == kFamilyIPv4) {
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return dotted;
  }
  if (family != kFamilyIPv6) return text;
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = unsigned(address[2 * i]) << 8 | address[2 * i + 1];
  // The longest run of two or more zero groups (the first of equal runs) becomes "::".
  int bestStart = -1;
  // Starting at 1 keeps a single zero group written as "0".
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int start = i;
    while (i < 8 && groups[i] == 0) ++i;
    // The strict comparison lets the first of equal runs win: 2001:db8:0:0:1:0:0:1 becomes
    // "2001:db8::1:0:0:1".
    if (i - start > bestLength) {
      bestStart = start;
      bestLength = i - start;
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      text += "::";
      // One less than the run, because the loop's ++i adds the last step.
      i += bestLength - 1;
      continue;
    }
    // After "::" no further colon is needed.
    if (!text.empty() && text.back() != ':') text += ':';
    appendHexGroup(text, groups[i]);
  }
  if (scope != nullptr && *scope != '\0') {
    text += '%';
    text += scope;
  }
  return text;
}

// Returns 0 and the first IPv4 or IPv6 result in the resolver's order. A resolver error, an empty
// result and a result without an IP address have separate codes.
int gethostbyname_l(const char* host, SocketAddress* out) {
  std::vector<::platform::net::SocketAddress> found;
  int result = ::platform::net::resolveAll(host != nullptr ? host : "", found);
  if (result != 0) return util::resolverErrorCode(result);
  if (found.empty()) return kErrorNoResolverResult;
  for (const ::platform::net::SocketAddress& candidate : found) {
    if (fromNative(candidate, out, nullptr)) return 0;
  }
  return kErrorNoIpResult;
}

int createsocket_l(bool ipv6) {
  auto socket = ::platform::net::openUdp(ipv6 ? AF_INET6 : AF_INET);
  if (!socket) return util::systemErrorCode();
  if (!::platform::net::setBroadcast(*socket, true)) return util::systemErrorCode();
  // Hands the descriptor to the caller. On the error path above, the socket object still owns it.
  return socket->release();
}

int bind_l(int socket, int port) {
  if (socket < 0) return kErrorInvalidSocket;
  BorrowedSocket borrowed(socket);
  return ::platform::net::bindWildcard(borrowed.socket, uint16_t(port)) ? 0 : util::systemErrorCode();
}

int bindAddress_l(int socket, const char* address, int port) {
  if (socket < 0) return kErrorInvalidSocket;
  BorrowedSocket borrowed(socket);
  // The socket's own family decides how the text is parsed, so an IPv4 text on an IPv6 socket
  // gives kErrorBadBuffer.
  const int family = ::platform::net::socketFamily(borrowed.socket);
  if (family < 0) return util::systemErrorCode();
  SocketAddress parsed;
  parsed.family = family == AF_INET6 ? SocketAddress::kFamilyIPv6 : SocketAddress::kFamilyIPv4;
  if (address == nullptr || inet_pton(family, address, parsed.address) != 1) return kErrorBadBuffer;
  const ::platform::net::SocketAddress local = toNative(parsed, port);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0)
    return util::systemErrorCode();
  return 0;
}

// After binding to port 0 this tells which port the system chose.
int getsockname_l(int socket, SocketAddress* out, int* port) {
  if (socket < 0) return kErrorInvalidSocket;
  BorrowedSocket borrowed(socket);
  auto local = ::platform::net::localAddress(borrowed.socket);
  if (!local) return util::systemErrorCode();
  fromNative(*local, out, port);
  return 0;
}

// Returns the number of bytes sent. An address without a family is refused first, because toNative
// would write it as IPv4.
int sendto_l(int socket, const void* data, int length, const SocketAddress& address, int port) {
  if (socket < 0) return kErrorInvalidSocket;
  if (address.family == SocketAddress::kFamilyNone) return -1;
  // Cast to size_t, a negative length would turn into a huge one.
  if (length < 0) return kErrorBadBuffer;
  ::platform::net::SocketAddress to = toNative(address, port);
  ssize_t sent;
  do {
    sent = sendto(socket, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to.storage),
                  to.length);
  } while (sent < 0 && errno == EINTR);
  return sent < 0 ? util::systemErrorCode() : int(sent);
}

int waitRecv_l(int socket) { return waitRecv_l(socket, 1000); }

// Returns 0 when the wait ended before the timeout, and kErrorWaitTimeout when it ran out. The
// overload without a timeout waits one second.
int waitRecv_l(int socket, int timeoutMs) {
  if (socket < 0) return kErrorInvalidSocket;
  BorrowedSocket borrowed(socket);
  int r = ::platform::net::waitReadableOrError(borrowed.socket, timeoutMs);
  if (r < 0) return util::systemErrorCode();
  return r == 0 ? kErrorWaitTimeout : 0;
}

// The buffer must hold kMaxDatagramBytes, as no capacity is passed.
int recvfrom_l(int socket, void* buffer, SocketAddress* out, int* port) {
  return recvfrom_l(socket, buffer, kMaxDatagramBytes, out, port);
}

// out and port must not be null: they are cleared first, so a failed call leaves no old sender
// behind. A result of 0 is an empty datagram, not an end of the connection.
int recvfrom_l(int socket, void* buffer, size_t capacity, SocketAddress* out, int* port) {
  *out = SocketAddress{};
  *port = 0;
  if (socket < 0) return kErrorInvalidSocket;
  BorrowedSocket borrowed(socket);
  ::platform::net::SocketAddress sender;
  ptrdiff_t n = ::platform::net::receiveDatagram(borrowed.socket, buffer, capacity, &sender);
  if (n < 0) return errno == EMSGSIZE ? kErrorMessageTooLong : util::systemErrorCode();
  fromNative(sender, out, port);
  return int(n);
}

void shutdownRecv_l(int socket) {
  if (socket < 0) return;
  BorrowedSocket borrowed(socket);
  ::platform::net::shutdownReceiving(borrowed.socket);
}

void closesocket_l(int socket) {
  // The temporary owner closes the descriptor as it goes out of scope.
  if (socket >= 0) ::platform::net::Socket owned(socket);
}

}  // namespace brisk::fw
