#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "brisk/fw/client/clientallocator.h"

namespace brisk::common {

// The source of an archive stream.
class IBinaryReader {
public:
  // Bytes read, 0 at the end, negative on failure.
  virtual int64_t read(void* buffer, int64_t length) = 0;
  // Origin 0 start, 1 current, 2 end; the new position.
  virtual int64_t seek(int64_t offset, int origin) = 0;
  virtual ~IBinaryReader() = default;
};

// An open handle of the client file functions; closed with the reader.
class BinaryReaderFile final : public IBinaryReader {
public:
  explicit BinaryReaderFile(int handle) : handle_(handle) {}
  ~BinaryReaderFile() override;
  int64_t read(void* buffer, int64_t length) override;
  int64_t seek(int64_t offset, int origin) override;

private:
  int handle_;
};

// A block of memory the reader does not own.
class BinaryReaderMemory final : public IBinaryReader {
public:
  BinaryReaderMemory(const void* data, uint64_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int64_t read(void* buffer, int64_t length) override;
  int64_t seek(int64_t offset, int origin) override;

private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
};

// Unpacks archives: a scrambled stream (every byte XORed with the key settings' 128-byte table at its
// position and with the scrambled byte before it) of, big-endian:
//   u32 entry count (not otherwise used), then entries until the end of the stream:
//   u32 name length, name ('/' separators, no terminator; a last '.' marks a folder),
//   u64 file size (not otherwise used), u64 chunk count, chunks: u32 raw size R, u32 packed size P,
//   P bytes of one zlib stream that inflates to exactly R bytes.
// Each name is checked before anything is written: no empty, "." (but a last folder marker) or ".."
// component, no leading '/', no '\', ':' or NUL, at most 511 bytes, and it must stay below the
// destination. R and P are at most 256 KiB and P at most the bytes left. Files are written through
// "<name>.tmp" and renamed into place.
class FileArchiver {
public:
  static constexpr uint32_t kMaxNameLength = 511;
  static constexpr uint32_t kMaxChunkSize = 256 * 1024;
  // Codes of the unpack operations.
  static constexpr int kStreamError = -1;   // read, open, write or rename failed; a refused name or chunk
  static constexpr int kNoMemory = -2;
  static constexpr int kInflateSetUp = -3;
  static constexpr int kInflateFailed = -5;  // corrupt chunk, input left over, or fewer than R bytes
  static constexpr int kInflateEnd = -6;
  static constexpr int kNoArchive = -9;

  using Log = std::function<void(const char* line)>;
  // Lines go to `log` while logging is on. Memory comes from the client pool unless given.
  explicit FileArchiver(Log log = {}, bool logging = false,
                        const fw::client::ClientMemory& memory = fw::client::clientPoolMemory());

  int unpack(const char* archivePath, const char* folder, int mode);
  int unpackFromMemory(const void* data, uint64_t size, const char* folder, int mode);
  // Deletes a folder with everything below it: 0, or -2 when a path could not be allocated.
  int removeDirectory(const char* folder);

  // True when an entry name may be unpacked below a destination.
  static bool isSafeEntryName(const std::string& name);

private:
  struct Stream;
  int unpackFrom(const char* folder, IBinaryReader& reader, int mode);
  void logLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Log log_;
  bool logging_;
  const fw::client::ClientMemory& memory_;
};

// Builds archives (tools and tests): files in 64 KiB chunks, scrambled with the current key settings.
struct ArchiveWriterEntry {
  std::string name;  // a last '.' marks a folder
  std::string data;
};
std::string buildArchive(const std::vector<ArchiveWriterEntry>& entries, size_t chunkSize = 64 * 1024);

// The stream scrambler and descrambler: a table position and the previous scrambled byte.
class ArchiveScrambler {
public:
  ArchiveScrambler();
  void scramble(uint8_t* bytes, size_t count);
  void descramble(uint8_t* bytes, size_t count);

private:
  const uint8_t* table_;
  uint32_t position_ = 0;
  uint8_t previous_;
};

}  // namespace brisk::common
