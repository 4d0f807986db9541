#pragma once

// The engine's installed file provider. Besides the file itself it can produce a file from
//   1. a zstd-compressed copy beside it (the name with ".zstd" appended),
//   2. the YAML or JSON text a ".zpk" pack is made from,
//   3. the toolkit's resource cache under "cache://", refilled by the toolkit's resource tool,
// and falls back to the plain read. The tool route only runs with a toolkit and when enabled.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "zu/fs/fileprovider.h"

namespace zu::amf {

class zuResourceFileProvider : public zuFileProvider {
public:
  // Installs the provider. With `enableTool` and a known toolkit (the process's, or the folder given),
  // the resource tool runs once to bring its cache up to date before this returns.
  explicit zuResourceFileProvider(bool enableTool);
  zuResourceFileProvider(bool enableTool, const char* toolkitDir);
  ~zuResourceFileProvider() override;

  void provide(zuMemoryBuffer::Handle& out, const char* absolutePath, uint8_t nullTerminate, uint32_t alignment,
               bool probe) override;

  bool toolEnabled() const { return toolEnabled_; }

  // The contents of a zstd file image in a new block (plus a zero byte with nullTerminate), or `out`
  // left null with an error line: a broken frame, a size that disagrees with the frame header, or a
  // size of 1 GiB or more.
  static zuMemoryBuffer::Handle& decompress(zuMemoryBuffer::Handle& out, const void* data, size_t size,
                                            uint8_t nullTerminate, uint32_t alignment);

  // The cache folder of an absolute path under the cache root: root/xx/<md5>, where <md5> digests the
  // path with '\' separators in lower case.
  static std::string cacheDirectoryOf(const char* cacheRoot, const char* absolutePath);

  // True when every dependency the list names (and the lists of those dependencies) still has the
  // recorded modification time, within 5 seconds. A missing list is stale.
  bool dependenciesFresh(const char* listPath) const;

  // How long a cache lock may be waited for before the cache counts as stale, and the age from which
  // a lock is taken as abandoned, in milliseconds.
  static constexpr int64_t kLockWaitMs = 10000;
  static constexpr int64_t kAbandonedLockMs = 60000;
  // Seconds the tool is not asked again for a path it did not deliver.
  static constexpr int64_t kRetryAfterSeconds = 30;

private:
  void readFromToolCache(zuMemoryBuffer::Handle& out, const char* path, uint8_t nullTerminate, uint32_t alignment,
                         bool probe);
  bool dependenciesFresh(const char* listPath, std::set<std::string>& visiting) const;

  std::recursive_mutex mutex_;
  std::map<zuFileKey, int64_t> retryAfter_;   // seconds since 1970 before which the tool is not asked
  bool toolEnabled_ = false;
  std::string toolkitDir_;
};

}  // namespace zu::amf
