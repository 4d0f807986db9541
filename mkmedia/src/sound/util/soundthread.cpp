#include "soundthread.h"

#include <unistd.h>

#include "platform/os/thread.h"

namespace mk::sound {

void setThreadName(const char* name) { platform::os::setCurrentThreadName(name); }

int processorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : int(n);
}

}  // namespace mk::sound
