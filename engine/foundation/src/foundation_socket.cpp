#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "zu/foundation/socket.h"

namespace {

// The calling thread's datagram socket. No assertion on failure: the log sends through here, and a
// failed send is ignored, so a missing socket only means the record is not sent.
class ThreadUdpSocket {
public:
  ~ThreadUdpSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() {
    if (fd_ >= 0) return fd_;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return -1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      ::close(fd);
      return -1;
    }
    fd_ = fd;
    return fd_;
  }

private:
  int fd_ = -1;
};

thread_local ThreadUdpSocket threadSocket_t;

}  // namespace

namespace zuSocket {

uint32_t resolveIPv4(const char* host) {
  if (!host || !*host) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return 0;
  uint32_t address = 0;
  for (addrinfo* it = result; it; it = it->ai_next) {
    if (it->ai_family == AF_INET && it->ai_addr) {
      address = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  ::freeaddrinfo(result);
  return address;
}

int sendUdp(uint32_t address, int port, const void* data, int length) {
  const int fd = threadSocket_t.get();
  if (fd < 0 || !data || length < 0) return -1;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = address;
  target.sin_port = htons(static_cast<uint16_t>(port));
  return static_cast<int>(::sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&target), sizeof target));
}

}  // namespace zuSocket
