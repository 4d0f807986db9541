#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {

// An IPv4 or IPv6 address with its port.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  // A numeric address ("127.0.0.1", "::1") or a host name, resolved to its first address.
  static std::optional<SocketAddress> resolve(const std::string& host, uint16_t port);
  static SocketAddress loopback(uint16_t port);  // 127.0.0.1
  uint16_t port() const;
  std::string hostText() const;  // numeric form, without the port
  bool isLoopback() const;       // 127.0.0.0/8, ::1 and IPv4-mapped loopback
};

// An owned socket descriptor (close-on-exec); closes itself.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void close();

 private:
  int fd_ = -1;
};

// A TCP socket listening on exactly this address. SO_REUSEADDR only, so a port that another socket
// listens on is refused (callers try the next one). Port 0 picks a free one: see localAddress.
std::optional<Socket> listenTcp(const SocketAddress& address, int backlog = 16);
// The steps of listenTcp one at a time, for callers that report which one failed (each leaves
// errno set when it fails): a TCP socket of the family; bound to the address with SO_REUSEADDR;
// listening with the backlog (SOMAXCONN: the system's largest).
std::optional<Socket> openTcp(int family = AF_INET);
bool bindTo(const Socket& socket, const SocketAddress& address);
bool startListening(const Socket& socket, int backlog);
// Ends both directions of a connected socket (a peer reading sees its end); the socket stays open.
void shutdownBoth(const Socket& socket);
// The next connection, or nothing when none arrives within `timeoutMs` (negative: wait forever).
std::optional<Socket> acceptConnection(const Socket& listener, int timeoutMs, SocketAddress* peer = nullptr);
// Connects within `timeoutMs` (negative: the system's own limit).
std::optional<Socket> connectTcp(const SocketAddress& address, int timeoutMs);
std::optional<SocketAddress> localAddress(const Socket& socket);

// Sends every byte (a closed peer is an error, not SIGPIPE). False on error.
bool sendAll(const Socket& socket, const void* data, size_t size);
// One send that never waits: the byte count the system took, -1 on error (a closed peer included) or
// when it could take nothing at once.
ptrdiff_t sendWaiting(const Socket& socket, const void* data, size_t size);
// One receive: the byte count, 0 when the peer has closed, -1 on error or timeout.
ptrdiff_t receiveSome(const Socket& socket, void* buffer, size_t size);
// One receive that never waits: the byte count, 0 when the peer has closed, -1 on error, -2 when
// nothing has arrived.
ptrdiff_t receiveWaiting(const Socket& socket, void* buffer, size_t size);
// A timeout for receives (SO_RCVTIMEO); 0 or less waits forever.
bool setReceiveTimeout(const Socket& socket, int timeoutMs);
bool setSendTimeout(const Socket& socket, int timeoutMs);
bool setNoDelay(const Socket& socket, bool on);

// 1 when the socket has data (or the peer closed), 0 on timeout, -1 on error.
int waitReadable(const Socket& socket, int timeoutMs);
// Waits until any of the sockets has data (or its peer closed, or it failed) or `timeoutMs` passes;
// ready[i] tells which. The count of such sockets, 0 on timeout, -1 on error.
int waitReadableAny(const Socket* const* sockets, size_t count, bool* ready, int timeoutMs);

// A UDP socket for sending datagrams to any address of the family.
std::optional<Socket> openUdp(int family = AF_INET);
bool sendDatagram(const Socket& socket, const SocketAddress& to, const void* data, size_t size);

// Every address the system resolver gives for a numeric address or host name, of any family. The
// result is getaddrinfo's code (0 on success, EAI_* otherwise; EAI_SYSTEM leaves errno set).
// `flags` are getaddrinfo's AI_* flags (AI_ADDRCONFIG: only families this machine has addresses of).
int resolveAll(const std::string& host, std::vector<SocketAddress>& out, int flags = 0);
// The socket's address family (AF_INET, AF_INET6), or -1 with errno set.
int socketFamily(const Socket& socket);
bool setBroadcast(const Socket& socket, bool on);
// Binds the wildcard address of the socket's family at the port (0: any free port).
bool bindWildcard(const Socket& socket, uint16_t port);
// One datagram into the buffer: its length, or -1 with errno set. A datagram longer than the buffer
// is consumed and fails with EMSGSIZE rather than arriving cut.
ptrdiff_t receiveDatagram(const Socket& socket, void* buffer, size_t size, SocketAddress* from);
// 1 when the socket is readable or has an error to report, 0 on timeout, -1 on error (errno set).
int waitReadableOrError(const Socket& socket, int timeoutMs);
// Ends receiving on the socket: a thread waiting for it to become readable wakes at once, and reads
// give nothing from then on (also for an unconnected datagram socket).
void shutdownReceiving(const Socket& socket);

struct InterfaceAddress {
  std::string interfaceName;
  std::string address;  // numeric form
  int family = 0;       // AF_INET or AF_INET6
  bool loopback = false;
  bool up = false;
};

// The IPv4 and IPv6 addresses of this machine's interfaces.
std::vector<InterfaceAddress> interfaceAddresses();

}  // namespace platform::net
