#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace brisk::fw::db {

// Where the container's large buffers and zlib's memory come from.
struct SaveAllocator {
  void* (*allocate)(size_t size) = nullptr;  // null when the memory is not there
  void (*release)(void* block) = nullptr;
  static const SaveAllocator& standard();
};

// A decoded entry: a block from the container's allocator, released with it.
class EntryData {
 public:
  EntryData() = default;
  EntryData(uint8_t* data, size_t size, const SaveAllocator* allocator)
      : data_(data), size_(size), allocator_(allocator) {}
  EntryData(EntryData&& other) noexcept { *this = std::move(other); }
  EntryData& operator=(EntryData&& other) noexcept;
  ~EntryData();

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  const SaveAllocator* allocator_ = nullptr;
};

// The XOR chain that hides the container's directory and entries: keyed by the MD5 of a text.
// Obfuscation and damage detection only, not protection.
void scrambleBytes(const std::string& key, uint8_t* data, size_t size);
void unscrambleBytes(const std::string& key, uint8_t* data, size_t size);

// The player's one save file: an MD5 over everything behind it, a scrambled directory of 128
// named entries and the entries' deflated, scrambled data. Every change builds a complete new
// file under the backup name, flushes it and renames it over the container, so a crash leaves the
// old or the new container, never neither.
class SaveContainer {
 public:
  static constexpr int kMaxEntries = 128;
  static constexpr size_t kNameBytes = 16;
  static constexpr size_t kDirectoryEnd = 4120;  // digest, count and 128 records of 32 bytes
  static constexpr uint64_t kMaxEntryLength = 64ull << 20;
  static constexpr uint64_t kMaxInflateRatio = 1032;  // deflate's own limit

  // refresh() results.
  static constexpr int kOk = 0;
  static constexpr int kOutOfMemory = -1;
  static constexpr int kReadFailed = -2;
  static constexpr int kDamaged = -3;

  // writeEntry() and repair() results.
  static constexpr int kWritten = 0;
  static constexpr int kWrittenAfterRepair = 1;
  static constexpr int kContainerFull = -4;
  static constexpr int kWriteFailed = -5;

  struct Record {
    char name[kNameBytes] = {};
    uint64_t offset = 0;
    uint64_t size = 0;
  };

  // Opens the container at `path`: a missing or damaged container whose backup verifies is
  // recovered from it, and a container that does not exist at all is created empty.
  SaveContainer(std::string path, std::string directoryKey, const SaveAllocator* allocator = nullptr);

  // Verifies the file once (after each write) and reads the directory: kOk, kOutOfMemory,
  // kReadFailed or kDamaged.
  int refresh();

  enum class ReadStatus { kFound, kNoEntry, kDamaged };
  // The decoded record list of the named entry; `status` says why there is none.
  EntryData readEntry(const std::string& name, ReadStatus* status = nullptr);

  // Stores the record list under the name: kWritten, kWrittenAfterRepair (a damaged container was
  // first set aside and replaced), kContainerFull or kWriteFailed. On failure the container file is
  // as it was.
  int writeEntry(const std::string& name, const uint8_t* list, size_t size);

  // One entry of a grouped write: its name and record list.
  struct EntryWrite {
    std::string name;
    const uint8_t* list = nullptr;
    size_t size = 0;
  };
  // Stores every entry with one replacement of the file (the whole new container under the backup
  // name, flushed, renamed over the container, the folder flushed), so a crash leaves all of them
  // old or all of them new. Results as writeEntry; a repeated name or an empty group is
  // kWriteFailed. On failure the container file is as it was. A group whose every entry the file
  // already holds byte for byte leaves the file untouched and is kWritten.
  int writeEntries(const std::vector<EntryWrite>& entries);

  // Replaces a damaged container: it is kept beside under the damaged-copy suffix (".bad" unless
  // set otherwise; numbered, never overwritten) and recovered from the backup when that verifies,
  // else rebuilt from every entry that still decodes. kWrittenAfterRepair, or kWriteFailed when no
  // new container could be made.
  int repair();

  // What one repair cost: the entries of the damaged file that the new container lacks.
  struct Repair {
    std::string damagedCopy;        // where the damaged file was kept ("" when it was missing)
    std::vector<std::string> lost;  // the names read from the damaged directory, in its order
    int unnamedLost = 0;            // lost records whose names could not be read
    bool directoryLost = false;     // the damaged file held no directory: what was lost is unknown
  };
  // The repairs made since the last call, oldest first; each is handed out once.
  std::vector<Repair> takeRepairs();

  // The suffix of the next damaged copies' names (".bad" by default), for a caller that puts a file
  // other than the player's in the container's place.
  void setDamagedCopySuffix(std::string suffix);

  // The directory as last read: the count and the 128 records (free ones zero).
  std::pair<int, std::array<Record, kMaxEntries>> directory();

  const std::string& path() const { return path_; }
  const std::string& backupPath() const { return backupPath_; }
  // The file a damaged container was last moved to ("" when none).
  const std::string& damagedCopyPath() const { return damagedCopyPath_; }

  // "savesys.dat" for a number below 0, else "save%05d.dat".
  static std::string entryName(int contextNumber);

  static constexpr const char* kDamagedCopySuffix = ".bad";

  // Whether the bytes are a whole container file under the directory key: its digest matches and
  // its directory reads.
  static bool verifies(const uint8_t* data, size_t size, const std::string& directoryKey);
  // The number of entries such a file holds; -1 when it does not verify.
  static int entryCount(const uint8_t* data, size_t size, const std::string& directoryKey);

 private:
  int refreshLocked();
  int repairLocked();
  bool createEmptyLocked();
  // An entry packed for the file: its directory index and its length-prefixed, deflated, scrambled
  // bytes (the first `length` of the block).
  struct PackedEntry {
    int index = -1;
    std::string name;
    EntryData bytes;
    size_t length = 0;
  };
  bool packEntry(const std::string& name, const uint8_t* list, size_t size, PackedEntry& out) const;
  int rewriteLocked(std::vector<PackedEntry>& entries);
  // Every entry is in the file already, byte for byte as packed.
  bool storedAsPackedLocked(const std::vector<PackedEntry>& entries) const;
  int findLocked(const std::string& name) const;

  std::mutex mutex_;  // the directory and the verified flag; readers and the writer share them
  std::string path_;
  std::string backupPath_;
  std::string directoryKey_;
  std::string damagedCopyPath_;
  std::string damagedCopySuffix_ = kDamagedCopySuffix;
  std::vector<Repair> repairs_;
  const SaveAllocator* allocator_;
  bool verified_ = false;
  int count_ = 0;
  std::array<Record, kMaxEntries> records_{};
};

}  // namespace brisk::fw::db
