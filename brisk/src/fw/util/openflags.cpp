#include "brisk/fw/util/openflags.h"

#include <fcntl.h>

namespace brisk::fw::util {

int systemOpenFlags(int crtFlags) {
  constexpr int kKnown = kCrtWriteOnly | kCrtReadWrite | kCrtAppend | kCrtCreate | kCrtTruncate | kCrtExclusive |
                         kCrtText | kCrtBinary;
  if (crtFlags & ~kKnown) return -1;
  if ((crtFlags & kCrtWriteOnly) && (crtFlags & kCrtReadWrite)) return -1;
  int flags = O_CLOEXEC;
  if (crtFlags & kCrtReadWrite) {
    flags |= O_RDWR;
  } else if (crtFlags & kCrtWriteOnly) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (crtFlags & kCrtAppend) flags |= O_APPEND;
  if (crtFlags & kCrtCreate) flags |= O_CREAT;
  if (crtFlags & kCrtTruncate) flags |= O_TRUNC;
  if (crtFlags & kCrtExclusive) flags |= O_EXCL;
  return flags;
}

}  // namespace brisk::fw::util
