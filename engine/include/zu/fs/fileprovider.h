#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/reference.h"

// The 16-byte key of a file: bytes 0-12 the start of the file name of the lower-cased scheme path,
// byte 13 zero, bytes 14-15 the CRC-16 of the whole lower-cased scheme path (little-endian). Compared
// as two unsigned 64-bit little-endian halves, the first eight bytes first.
struct zuFileKey {
  uint8_t bytes[16] = {};

  // The key of a path (scheme, absolute or relative); a path under no root keys on its own text.
  static zuFileKey of(const char* path);

  uint64_t first() const;
  uint64_t second() const;
  bool operator==(const zuFileKey& other) const { return first() == other.first() && second() == other.second(); }
  bool operator!=(const zuFileKey& other) const { return !(*this == other); }
  bool operator<(const zuFileKey& other) const {
    return first() != other.first() ? first() < other.first() : second() < other.second();
  }
};

// Which file a path names, for caches keyed on files: the key together with the lower-cased scheme
// path it was made from. Two names whose keys collide are still two files.
struct zuFileIdentity {
  zuFileKey key;
  std::string path;

  static zuFileIdentity of(const char* path);

  bool operator==(const zuFileIdentity& other) const { return key == other.key && path == other.path; }
  bool operator!=(const zuFileIdentity& other) const { return !(*this == other); }
  bool operator<(const zuFileIdentity& other) const {
    return key != other.key ? key < other.key : path < other.path;
  }
};

// The one object every whole-file read goes through once it exists (the runtime installs one that
// serves files from its caches too). Constructing a second one while one lives is an error.
class zuFileProvider : public zuMemoryAllocatable<zuFileProvider> {
public:
  zuFileProvider();
  virtual ~zuFileProvider();
  zuFileProvider(const zuFileProvider&) = delete;
  zuFileProvider& operator=(const zuFileProvider&) = delete;

  // With probe false: the bytes of the file at the absolute path (plus a zero byte with
  // nullTerminate, allocated with the alignment), or `out` left null. With probe true: a zero-terminated
  // system path of a file that stands for the requested one, or null when there is none.
  virtual void provide(zuMemoryBuffer::Handle& out, const char* absolutePath, uint8_t nullTerminate,
                       uint32_t alignment, bool probe) = 0;

  static zuFileProvider* instance() { return s_instance; }

  // The engine's whole-file read (scheme paths allowed): through the provider when one exists, else
  // straight from the file. `out` is null when the file cannot be read.
  static zuMemoryBuffer::Handle& open(zuMemoryBuffer::Handle& out, const char* path, uint8_t nullTerminate,
                                      uint32_t alignment);

  // Builds the path's key into `out` and, with a provider, registers the file under it with the name
  // text (or the path itself without one); a file already registered keeps its first name.
  static zuFileKey& findEntry(zuFileKey& out, const char* path, const char* name = nullptr);
  // The name first registered under the key, or null (also without a provider). Another file with the
  // same key may have been registered first: callers that know the path use the form below.
  static const char* findPath(const zuFileKey& key);
  // The name registered for exactly this file (its key and its path text), or null.
  static const char* findPath(const zuFileKey& key, const char* path);

private:
  struct Entry {
    std::string identityPath;  // the lower-cased scheme path
    std::string name;
  };

  static zuFileProvider* s_instance;

  std::mutex registryLock_;
  // Entries never move once registered, so the names handed out stay valid while the provider lives.
  std::map<zuFileKey, std::deque<Entry>> registry_;
};
