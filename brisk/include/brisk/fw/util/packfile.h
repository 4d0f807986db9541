#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace brisk::fw::util {

// A read-only archive of many small files ("pack.bin"). Layout, all numbers big-endian:
//   0   8  not interpreted
//   8   8  entry count N (the low 32 bits are used)
//   16  8  data start D; the index area runs from 56 to D
//   24  32 not interpreted
//   56  .. index area: N entries of four 64-bit words (name offset in the file, data offset from D,
//          size, not interpreted), then the NUL-terminated names, sorted by their bytes
//   D   .. data area
// The index area and each entry's data are XORed with the 64 KiB keystream (byte k of the index area,
// byte j of an entry, with table[k or j mod 65536]). A pack whose index breaks the layout (N × 32 over
// D − 56, D outside the file, a name or its NUL outside the index area, an entry's data outside the
// file) is inert: every request answers -11065.
class PackFile {
public:
  static constexpr int kHeaderSize = 56;
  static constexpr int kEntrySize = 32;
  static constexpr int kHandleCount = 128;  // pack handles are shared by every pack
  static constexpr int kNoSuchFile = -11065;

  struct Entry {
    const char* name;
    uint64_t dataOffset;  // from D
    uint64_t size;
  };

  explicit PackFile(const std::string& path);
  ~PackFile();
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;

  // Index of the entry named `name` in [low, high], or the complement of its insertion point.
  int findEntry(const char* name, int low, int high) const;
  // A pack handle 0-127, or -11065 (no such entry, an inert pack, or 128 entries open already).
  int open(const char* packPath);
  // Bytes read (0 at the entry's end), -11065 for an inert pack or a handle it does not hold, or a
  // system error code. Reads stop at the entry's end.
  int read(int handle, void* buffer, int count);
  // Origin 0 start, 1 current, 2 the entry's end. The new position, or -11065; a position below 0 is
  // refused (-11034) and the position kept.
  int64_t seek(int handle, int64_t offset, int origin);
  // Releases the handle's flag (also when another pack opened it).
  void close(int handle);
  // ".", ".." and the names directly inside `folder` (a pack path), in index order, until `visit`
  // answers false. 0, or -11065 for an inert pack.
  int listDirectory(const char* folder, const std::function<bool(const char*)>& visit) const;

  bool isOpen() const { return descriptor_ >= 0; }
  int entryCount() const { return entryCount_; }
  Entry entry(int index) const;
  // The entry named `packPath`, or null.
  const Entry* lookUp(const char* packPath, Entry* out) const;
  int64_t modificationTime() const { return modificationTime_; }
  const std::string& path() const { return path_; }

private:
  bool loadIndex();
  void releaseIndex();

  struct OpenEntry {
    int entryIndex;
    int64_t position;
  };

  int descriptor_ = -1;
  int entryCount_ = 0;
  unsigned char* index_ = nullptr;  // the descrambled index area
  uint64_t indexSize_ = 0;
  uint64_t dataStart_ = 0;
  int64_t modificationTime_ = 0;
  mutable std::mutex lock_;
  std::string path_;
  std::map<int, OpenEntry> openEntries_;
};

// Builds the plain keystream from the stored table of the key settings and the application key (32
// lower-case hexadecimal digits): block i of 16 bytes is XORed with MD5(key, CRC-32 of i continued
// from the settings' seed). Run at start-up before the first pack is created; running it again
// rebuilds the same table from the stored one.
void descramblePackKeystream(const char* applicationKey);
// The plain keystream (all zeros before descramblePackKeystream).
const uint8_t* packKeystream();
constexpr int kPackKeystreamSize = 65536;

}  // namespace brisk::fw::util
