#pragma once

#include <cstdint>

namespace zuSocket {

// IPv4 address of `host` in network order (the first result of a passive UDP lookup); 0 when the
// lookup fails.
uint32_t resolveIPv4(const char* host);

// Sends one datagram through the calling thread's own UDP socket (made on its first send, closed when
// the thread ends). Returns the number of bytes sent, or -1.
int sendUdp(uint32_t address, int port, const void* data, int length);

}  // namespace zuSocket
