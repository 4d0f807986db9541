/*
 * Gives file access through integer handles by forwarding to FileUtil, behind one process-wide
 * object. Files are opened for binary reading, and paths can be made full or have their separators
 * normalized in place.
 */
#include "brisk/fw/frame/customefileaccess.h"

#include <cstring>
#include <vector>

#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/openflags.h"

namespace brisk::fw::frame {

using util::FileUtil;

int32_t CustomeFileAccess::open(const char* path) {
  return FileUtil::open(path, util::kCrtReadBinary, FileUtil::defaultFileMode());
}

int32_t CustomeFileAccess::read(int32_t handle, void* destination, int32_t count) {
  return FileUtil::read(handle, destination, count);
}

int64_t CustomeFileAccess::seek(int32_t handle, int32_t offset, int32_t origin) {
  return FileUtil::seek(handle, offset, origin);
}

int32_t CustomeFileAccess::close(int32_t handle) {
  FileUtil::close(handle);
  return 0;
}

char* CustomeFileAccess::fullPath(char* destination, const char* path, int32_t size) {
  if (!destination || !path || size <= 0) return nullptr;
  // One byte more than the caller has: a path that fills it would have been cut.
  std::vector<char> full(size_t(size) + 1);
  FileUtil::fullPath(full.data(), path, size + 1);
  // The buffer starts zeroed, so strlen finds an end even if nothing was written. With size 10, a
  // path of 9 characters and its terminator fit; one of 10 gives nullptr and leaves destination
  // untouched.
  const size_t length = std::strlen(full.data());
  if (length >= size_t(size)) return nullptr;
  std::memcpy(destination, full.data(), length + 1);
  return destination;
}

void CustomeFileAccess::normalizePath(char* path) {
  if (path) FileUtil::normalizeSeparators(path);
}

CustomeFileAccess& CustomeFileAccess::instance() {
  static CustomeFileAccess access;
  return access;
}

}  // namespace brisk::fw::frame
