#include "platform/audio/event.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::audio {

Event::Event() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Event::~Event() {
  if (fd_ >= 0) close(fd_);
}

void Event::set() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  // A full counter (never reached: each wait takes everything) is already "set".
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool Event::tryReset() {
  if (fd_ < 0) return false;
  uint64_t value;
  ssize_t n;
  while ((n = read(fd_, &value, sizeof value)) < 0 && errno == EINTR) {
  }
  return n == sizeof value;
}

int waitForAny(Event* const* events, int count, int timeoutMs) {
  if (count <= 0 || count > kMaxWaitEvents) return -2;
  pollfd fds[kMaxWaitEvents];
  for (int i = 0; i < count; ++i) {
    if (!events[i] || !events[i]->valid()) return -2;
    fds[i] = pollfd{events[i]->descriptor(), POLLIN, 0};
  }
  for (;;) {
    const int ready = poll(fds, nfds_t(count), timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -2;
    }
    if (ready == 0) return -1;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents & (POLLERR | POLLNVAL)) return -2;
      // Another waiter may have taken it between poll and read: then wait again.
      if ((fds[i].revents & POLLIN) && events[i]->tryReset()) return i;
    }
  }
}

}  // namespace platform::audio
