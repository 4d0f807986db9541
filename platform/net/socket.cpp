/*
 * Wraps Linux sockets for TCP and UDP: resolving names, opening, binding, connecting, waiting and
 * transferring. A Socket owns one descriptor, with -1 meaning none, and a SocketAddress pairs a
 * buffer big enough for either IP family with the length in use, which the kernel calls need.
 * Servers go through listenTcp and acceptConnection, clients through connectTcp, datagram users
 * through openUdp with bindTo or bindWildcard. Waits and transfers that a signal interrupts are
 * started again, so callers do not see EINTR from them.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::net {

namespace {

// Gives poll's own result: 1 when the descriptor has an event, 0 after the timeout, -1 on an
// error. An error or hang-up on the descriptor also counts as an event, though it was not asked
// for. A negative timeout waits without limit.
int pollFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// 1500 ms becomes 1 s and 500000 microseconds. Zero and negative values leave both fields zero,
// which the kernel takes as no timeout at all.
bool setTimeout(const Socket& socket, int option, int timeoutMs) {
  timeval tv{};
  if (timeoutMs > 0) {
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
  }
  return setsockopt(socket.fd(), SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

}  // namespace

// Takes the first address the resolver offers, of either family, and may block while a name server
// is asked. Numeric addresses are accepted as well.
std::optional<SocketAddress> SocketAddress::resolve(const std::string& host, uint16_t port) {
  if (host.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  char service[8];
  // Passing the port as the service lets getaddrinfo fill it in for either family. The largest,
  // 65535, takes 6 of the 8 bytes with its terminator.
  std::snprintf(service, sizeof service, "%u", unsigned(port));
  if (getaddrinfo(host.c_str(), service, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  SocketAddress address;
  std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
  address.length = found->ai_addrlen;
  freeaddrinfo(found);
  return address;
}

SocketAddress SocketAddress::loopback(uint16_t port) {
  SocketAddress address;
  auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.length = sizeof(sockaddr_in);
  return address;
}

// Ports are stored in network byte order. An address of another family, or one never filled in,
// gives 0.
uint16_t SocketAddress::port() const {
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  return 0;
}

// The numeric form without port or IPv6 scope; empty for other families.
std::string SocketAddress::hostText() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text, sizeof text);
  } else if (storage.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text, sizeof text);
  }
  return text;
}

bool SocketAddress::isLoopback() const {
  if (storage.ss_family == AF_INET) {
    return (ntohl(reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr.s_addr) >> 24) == 127;
  }
  if (storage.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  }
  return false;
}

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and leave the socket empty.
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

// Hands the descriptor to the caller, who must close it from then on.
int Socket::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// May be called repeatedly. Resetting to -1 matters because the system soon gives the same number
// to another file, which a second close would hit.
void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<Socket> openTcp(int family) {
  // Setting close-on-exec in the same call leaves no moment in which a process started by another
  // thread could inherit the descriptor.
  Socket socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::nullopt;
  return socket;
}

bool bindTo(const Socket& socket, const SocketAddress& address) {
  int on = 1;
  // Has to come before bind. It lets a restarted server take its port again while old connections
  // still linger in TIME_WAIT.
  setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0;
}

bool startListening(const Socket& socket, int backlog) { return listen(socket.fd(), backlog) == 0; }

// Ends both directions without giving up the descriptor, so a thread blocked in a receive on it
// wakes up while the number stays reserved.
void shutdownBoth(const Socket& socket) { ::shutdown(socket.fd(), SHUT_RDWR); }

std::optional<Socket> listenTcp(const SocketAddress& address, int backlog) {
  std::optional<Socket> socket = openTcp(address.storage.ss_family);
  if (!socket || !bindTo(*socket, address) || !startListening(*socket, backlog)) return std::nullopt;
  return socket;
}

// A timeout and an error both give nullopt, and `peer` is then left as it was.
std::optional<Socket> acceptConnection(const Socket& listener, int timeoutMs, SocketAddress* peer) {
  if (pollFor(listener.fd(), POLLIN, timeoutMs) <= 0) return std::nullopt;
  SocketAddress from;
  // accept4 reads this as the room available and overwrites it with the size of the peer's
  // address.
  from.length = sizeof from.storage;
  int fd;
  do {
    fd = accept4(listener.fd(), reinterpret_cast<sockaddr*>(&from.storage), &from.length, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  if (peer != nullptr) *peer = from;
  return Socket(fd);
}

// The socket starts out non-blocking so that `timeoutMs` limits the attempt instead of the
// kernel's much longer connect timeout; a negative value sets no limit.
std::optional<Socket> connectTcp(const SocketAddress& address, int timeoutMs) {
  Socket socket(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return std::nullopt;
  const auto* to = reinterpret_cast<const sockaddr*>(&address.storage);
  if (connect(socket.fd(), to, address.length) != 0) {
    if (errno != EINPROGRESS) return std::nullopt;
    if (pollFor(socket.fd(), POLLOUT, timeoutMs) <= 0) return std::nullopt;
    int error = 0;
    socklen_t length = sizeof error;
    // Being writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // or for instance ECONNREFUSED, which is passed on in errno.
    if (getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      errno = error;
      return std::nullopt;
    }
  }
  // Blocking from here on, as callers expect of a connected socket.
  int flags = fcntl(socket.fd(), F_GETFL);
  fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return socket;
}

std::optional<SocketAddress> localAddress(const Socket& socket) {
  SocketAddress address;
  address.length = sizeof address.storage;
  if (getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0) {
    return std::nullopt;
  }
  return address;
}

// Repeats until everything is handed to the kernel, as one send may take only part: of 10000 bytes
// perhaps 4000, then 6000. On false an unknown part may already have gone out, so the stream
// cannot simply be resumed. Size 0 succeeds without a send.
bool sendAll(const Socket& socket, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; otherwise SIGPIPE would end the
    // process by default.
    ssize_t n = send(socket.fd(), bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

// One attempt that does not block, even on a blocking socket. The result may be less than `size`;
// -1 with EAGAIN means the send buffer is full.
ptrdiff_t sendWaiting(const Socket& socket, const void* data, size_t size) {
  for (;;) {
    ssize_t n = send(socket.fd(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Blocks until some data is there, so the result may be less than `size`. On a stream 0 means that
// the peer has finished sending; an expired receive timeout shows as -1 with EAGAIN.
ptrdiff_t receiveSome(const Socket& socket, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = recv(socket.fd(), buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Takes only what has already arrived. -2 stands for nothing there yet and -1 for a real error,
// while 0 on a stream still means the peer has finished.
ptrdiff_t receiveWaiting(const Socket& socket, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = recv(socket.fd(), buffer, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
  }
}

bool setReceiveTimeout(const Socket& socket, int timeoutMs) { return setTimeout(socket, SO_RCVTIMEO, timeoutMs); }

bool setSendTimeout(const Socket& socket, int timeoutMs) { return setTimeout(socket, SO_SNDTIMEO, timeoutMs); }

// Switching this on turns off Nagle's algorithm, so small writes go out at once instead of waiting
// for earlier data to be acknowledged.
bool setNoDelay(const Socket& socket, bool on) {
  int value = on ? 1 : 0;
  return setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

int waitReadable(const Socket& socket, int timeoutMs) {
  int r = pollFor(socket.fd(), POLLIN, timeoutMs);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// `ready` needs room for `count` entries. Returns how many sockets are ready, 0 on a timeout with
// all entries false, or -1 with `ready` untouched.
int waitReadableAny(const Socket* const* sockets, size_t count, bool* ready, int timeoutMs) {
  std::vector<pollfd> polled(count);
  for (size_t i = 0; i < count; ++i) polled[i] = pollfd{sockets[i]->fd(), POLLIN, 0};
  int r;
  do {
    r = poll(polled.data(), nfds_t(count), timeoutMs < 0 ? -1 : timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  // Errors and hang-ups count as ready too, so that the caller's next receive collects them.
  for (size_t i = 0; i < count; ++i) ready[i] = polled[i].revents != 0;
  return r;
}

std::optional<Socket> openUdp(int family) {
  Socket socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::nullopt;
  return socket;
}

bool sendDatagram(const Socket& socket, const SocketAddress& to, const void* data, size_t size) {
  ssize_t n;
  do {
    n = sendto(socket.fd(), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to.storage), to.length);
  } while (n < 0 && errno == EINTR);
  return n == ssize_t(size);
}

// Returns 0 or getaddrinfo's own EAI code, which is not an errno value. `out` is emptied even when
// the lookup fails, and the addresses have port 0 because no service is given.
int resolveAll(const std::string& host, std::vector<SocketAddress>& out, int flags) {
  out.clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = flags;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (result != 0) return result;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr || entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    out.push_back(address);
  }
  freeaddrinfo(found);
  return 0;
}

int socketFamily(const Socket& socket) {
  int family = 0;
  socklen_t length = sizeof family;
  if (getsockopt(socket.fd(), SOL_SOCKET, SO_DOMAIN, &family, &length) != 0) return -1;
  return family;
}

bool setBroadcast(const Socket& socket, bool on) {
  int value = on ? 1 : 0;
  return setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

// Asks the socket for its family because bind refuses an address of another one. With port 0 the
// kernel picks a free port, which localAddress then reports.
bool bindWildcard(const Socket& socket, uint16_t port) {
  int family = socketFamily(socket);
  if (family < 0) return false;
  SocketAddress address;
  if (family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = in6addr_any;
    address.length = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    in->sin_family = sa_family_t(family);
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(INADDR_ANY);
    address.length = sizeof(sockaddr_in);
  }
  return bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0;
}

ptrdiff_t receiveDatagram(const Socket& socket, void* buffer, size_t size, SocketAddress* from) {
  SocketAddress sender;
  sender.length = sizeof sender.storage;
  ssize_t n;
  do {
    // MSG_TRUNC makes the call return the datagram's full length even if it did not fit: 1500
    // bytes arriving in a buffer of 512 return 1500, which the check below turns into EMSGSIZE.
    // That datagram is used up. A result of 0 is an empty datagram, not an end of stream.
    n = recvfrom(socket.fd(), buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender.storage),
                 &sender.length);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  if (size_t(n) > size) {
    errno = EMSGSIZE;
    return -1;
  }
  if (from != nullptr) *from = sender;
  return n;
}

void shutdownReceiving(const Socket& socket) {
  // Linux answers ENOTCONN for an unconnected datagram socket but still marks it shut and wakes its
  // waiters, which is all this is for.
  ::shutdown(socket.fd(), SHUT_RD);
}

int waitReadableOrError(const Socket& socket, int timeoutMs) {
  pollfd p{socket.fd(), POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    // poll reports a descriptor that is not open here rather than by failing; without this test it
    // would count as readable.
    if (p.revents & POLLNVAL) {
      errno = EBADF;
      return -1;
    }
    // An error (an ICMP refusal, say) is collected by the next receive, so it counts as readable.
    return 1;
  }
}

// Gives one item per address, so an interface with an IPv4 and an IPv6 address appears twice and
// one without either not at all.
std::vector<InterfaceAddress> interfaceAddresses() {
  std::vector<InterfaceAddress> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    SocketAddress address;
    // The copy is sized by family because the list's entry need not be as large as the whole
    // storage.
    address.length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    std::memcpy(&address.storage, entry->ifa_addr, address.length);
    InterfaceAddress item;
    item.interfaceName = entry->ifa_name != nullptr ? entry->ifa_name : "";
    item.address = address.hostText();
    item.family = family;
    item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    item.up = (entry->ifa_flags & IFF_UP) != 0;
    result.push_back(std::move(item));
  }
  freeifaddrs(list);
  return result;
}

}  // namespace platform::net
