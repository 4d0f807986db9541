#include "brisk/fw/db/savecontainer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "brisk/fw/util/bigendian.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/openflags.h"

namespace brisk::fw::db {

namespace {

using util::getBig64;
using util::putBig64;

constexpr size_t kDigestBytes = 16;
constexpr size_t kCountOffset = 16;
constexpr size_t kRecordsOffset = 24;
constexpr size_t kRecordBytes = 32;
constexpr size_t kLengthBytes = 8;
constexpr size_t kCopyChunk = 1 << 20;
constexpr size_t kCopyChunkFallback = 64 << 10;
constexpr int kMaxDamagedCopies = 1000;
// Owner-only: save files are the player's alone.
constexpr int kFileMode = 0600;
// The largest piece one handle call moves.
constexpr size_t kMaxCall = size_t(1) << 30;

using util::FileUtil;

// A file-layer handle, closed with its holder. Each holder reads or writes from one thread.
class FileHandle {
 public:
  explicit FileHandle(int handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }
  int get() const { return handle_; }
  bool valid() const { return handle_ >= 0; }
  void close() {
    if (handle_ >= 0) FileUtil::close(handle_);
    handle_ = -1;
  }

 private:
  int handle_;
};

int openForReading(const std::string& path) { return FileUtil::open(path.c_str(), util::kCrtReadBinary, kFileMode); }

int64_t fileSize(int handle) { return FileUtil::seek(handle, 0, 2); }

// Exactly `size` bytes at `offset`; false on an error or an early end of the file.
bool readAt(int handle, void* buffer, size_t size, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX) || FileUtil::seek(handle, int64_t(offset), 0) != int64_t(offset)) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const int n = FileUtil::read(handle, out, int(std::min(size, kMaxCall)));
    if (n <= 0) return false;
    out += n;
    size -= size_t(n);
  }
  return true;
}

bool writeAt(int handle, const void* data, size_t size, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX) || FileUtil::seek(handle, int64_t(offset), 0) != int64_t(offset)) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const int n = FileUtil::write(handle, in, int(std::min(size, kMaxCall)));
    if (n <= 0) return false;
    in += n;
    size -= size_t(n);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Renames `from` over `to` and makes the rename itself durable.
bool replaceWith(const std::string& from, const std::string& to) {
  if (FileUtil::rename(from.c_str(), to.c_str()) != 0) return false;
  FileUtil::sync(folderOf(to).c_str());
  return true;
}

// A large work buffer from the allocator, or a smaller one when the large one is not there.
class WorkBuffer {
 public:
  WorkBuffer(const SaveAllocator& allocator, size_t size, size_t fallback) : allocator_(allocator) {
    data_ = static_cast<uint8_t*>(allocator.allocate(size));
    size_ = size;
    if (data_ == nullptr) {
      data_ = static_cast<uint8_t*>(allocator.allocate(fallback));
      size_ = fallback;
    }
  }
  ~WorkBuffer() {
    if (data_ != nullptr) allocator_.release(data_);
  }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const SaveAllocator& allocator_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

enum class VerifyResult { kGood, kBad, kOutOfMemory };

// Compares the MD5 of bytes 16 to the end with the first 16 bytes.
VerifyResult verifyOpenFile(int fd, const SaveAllocator& allocator) {
  int64_t size = fileSize(fd);
  if (size <= int64_t(kDigestBytes)) return VerifyResult::kBad;
  WorkBuffer buffer(allocator, kCopyChunk, 32 << 10);
  if (buffer.data() == nullptr) return VerifyResult::kOutOfMemory;
  uint8_t stored[kDigestBytes];
  if (!readAt(fd, stored, kDigestBytes, 0)) return VerifyResult::kBad;
  util::Md5 md5;
  for (uint64_t at = kDigestBytes; at < uint64_t(size);) {
    size_t piece = size_t(std::min<uint64_t>(buffer.size(), uint64_t(size) - at));
    if (!readAt(fd, buffer.data(), piece, at)) return VerifyResult::kBad;
    util::md5UpdateAll(md5, buffer.data(), piece);
    at += piece;
  }
  uint8_t digest[kDigestBytes];
  md5.final(digest);
  return std::memcmp(digest, stored, kDigestBytes) == 0 ? VerifyResult::kGood : VerifyResult::kBad;
}

bool fileVerifies(const std::string& path, const SaveAllocator& allocator) {
  FileHandle fd(openForReading(path));
  return fd.valid() && verifyOpenFile(fd.get(), allocator) == VerifyResult::kGood;
}

void encodeDirectory(const std::string& key, int count, const std::array<SaveContainer::Record, 128>& records,
                     uint8_t* out) {
  std::memset(out, 0, SaveContainer::kDirectoryEnd);
  putBig64(out + kCountOffset, uint64_t(count));
  for (int i = 0; i < count; ++i) {
    uint8_t* record = out + kRecordsOffset + size_t(i) * kRecordBytes;
    std::memcpy(record, records[size_t(i)].name, SaveContainer::kNameBytes);
    putBig64(record + 16, records[size_t(i)].offset);
    putBig64(record + 24, records[size_t(i)].size);
  }
  scrambleBytes(key, out + kCountOffset, SaveContainer::kDirectoryEnd - kCountOffset);
}

// Decodes the directory of a file of `size` bytes. A free record (first name byte 0) is all zero,
// as the writer leaves it, and only records below the count are used; a used record's data lies
// inside the file. False when the directory breaks one of these, which also catches a directory
// scrambled with another key.
bool decodeDirectory(const std::string& key, uint8_t* bytes, uint64_t size, int* count,
                     std::array<SaveContainer::Record, 128>* records) {
  unscrambleBytes(key, bytes + kCountOffset, SaveContainer::kDirectoryEnd - kCountOffset);
  int32_t stored = int32_t(uint32_t(getBig64(bytes + kCountOffset)));
  int used = stored <= 0 ? 0 : std::min<int32_t>(stored, SaveContainer::kMaxEntries);
  records->fill({});
  for (int i = 0; i < SaveContainer::kMaxEntries; ++i) {
    const uint8_t* record = bytes + kRecordsOffset + size_t(i) * kRecordBytes;
    if (record[0] == 0) {
      for (size_t b = 0; b < kRecordBytes; ++b) {
        if (record[b] != 0) return false;
      }
      continue;
    }
    if (i >= used) return false;
    SaveContainer::Record& out = (*records)[size_t(i)];
    std::memcpy(out.name, record, SaveContainer::kNameBytes);
    out.offset = getBig64(record + 16);
    out.size = getBig64(record + 24);
    if (out.offset < SaveContainer::kDirectoryEnd || out.offset > size || out.size > size - out.offset) return false;
  }
  *count = used;
  return true;
}

std::string recordName(const SaveContainer::Record& record) {
  return std::string(record.name, strnlen(record.name, SaveContainer::kNameBytes));
}

bool isFreeRecord(const SaveContainer::Record& record) {
  for (char c : record.name)
    if (c != 0) return false;
  return record.offset == 0 && record.size == 0;
}

// A name a person can be shown: printable ASCII without spaces, as the writers' names are.
bool isReadableName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

void* zlibAllocate(void* opaque, uInt items, uInt size) {
  const auto* allocator = static_cast<const SaveAllocator*>(opaque);
  if (size != 0 && items > SIZE_MAX / size) return nullptr;
  return allocator->allocate(size_t(items) * size);
}

void zlibRelease(void* opaque, void* block) { static_cast<const SaveAllocator*>(opaque)->release(block); }

// Decodes one entry of an open container: its length checked before anything is allocated, its
// data unscrambled and inflated completely to exactly that length.
EntryData decodeEntry(int fd, const SaveContainer::Record& record, const std::string& name,
                      const SaveAllocator& allocator) {
  if (record.size <= kLengthBytes) return {};
  uint8_t lengthBytes[kLengthBytes];
  if (!readAt(fd, lengthBytes, kLengthBytes, record.offset)) return {};
  const uint64_t length = getBig64(lengthBytes);
  const uint64_t packedSize = record.size - kLengthBytes;
  if (length == 0 || length > SaveContainer::kMaxEntryLength || length > packedSize * SaveContainer::kMaxInflateRatio) {
    return {};
  }
  auto* packed = static_cast<uint8_t*>(allocator.allocate(size_t(packedSize)));
  if (packed == nullptr) return {};
  EntryData packedHolder(packed, size_t(packedSize), &allocator);
  if (!readAt(fd, packed, size_t(packedSize), record.offset + kLengthBytes)) return {};
  unscrambleBytes(name, packed, size_t(packedSize));

  auto* out = static_cast<uint8_t*>(allocator.allocate(size_t(length)));
  if (out == nullptr) return {};
  EntryData result(out, size_t(length), &allocator);
  z_stream stream{};
  stream.zalloc = zlibAllocate;
  stream.zfree = zlibRelease;
  stream.opaque = const_cast<SaveAllocator*>(&allocator);
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = packed;
  stream.avail_in = uInt(packedSize);
  stream.next_out = out;
  stream.avail_out = uInt(length);
  int status = inflate(&stream, Z_FINISH);
  const bool complete = status == Z_STREAM_END && stream.avail_in == 0 && stream.total_out == length;
  inflateEnd(&stream);
  if (!complete) return {};
  return result;
}

// A piece of a new container: a range of an open file, or bytes in memory.
struct Piece {
  int fd = -1;
  uint64_t offset = 0;
  uint64_t size = 0;
  const uint8_t* memory = nullptr;
};

}  // namespace

const SaveAllocator& SaveAllocator::standard() {
  static const SaveAllocator allocator{
      [](size_t size) -> void* { return ::operator new(size, std::nothrow); },
      [](void* block) { ::operator delete(block); },
  };
  return allocator;
}

EntryData& EntryData::operator=(EntryData&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) allocator_->release(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    allocator_ = other.allocator_;
  }
  return *this;
}

EntryData::~EntryData() {
  if (data_ != nullptr) allocator_->release(data_);
}

void scrambleBytes(const std::string& key, uint8_t* data, size_t size) {
  uint8_t digest[16];
  util::Md5 md5;
  util::md5UpdateAll(md5, key.data(), key.size());
  md5.final(digest);
  for (size_t i = 0; i < size; ++i) data[i] ^= uint8_t(digest[i % 16] ^ (i & 255));
  for (size_t i = 1; i < size; ++i) data[i] ^= data[i - 1];
}

void unscrambleBytes(const std::string& key, uint8_t* data, size_t size) {
  uint8_t digest[16];
  util::Md5 md5;
  util::md5UpdateAll(md5, key.data(), key.size());
  md5.final(digest);
  for (size_t i = size; i-- > 1;) data[i] ^= uint8_t(data[i - 1] ^ (i & 255));
  for (size_t i = 0; i < size; ++i) data[i] ^= digest[i % 16];
}

std::string SaveContainer::entryName(int contextNumber) {
  if (contextNumber < 0) return "savesys.dat";
  char name[32];
  std::snprintf(name, sizeof name, "save%05d.dat", contextNumber);
  return name;
}

SaveContainer::SaveContainer(std::string path, std::string directoryKey, const SaveAllocator* allocator)
    : path_(std::move(path)),
      backupPath_(path_ + ".bck"),
      directoryKey_(std::move(directoryKey)),
      allocator_(allocator != nullptr ? allocator : &SaveAllocator::standard()) {
  std::lock_guard lock(mutex_);
  const int64_t size = FileUtil::getSize(path_.c_str());
  if (size >= 0) {
    if (!fileVerifies(path_, *allocator_) && fileVerifies(backupPath_, *allocator_)) repairLocked();
  } else if (size == FileUtil::kNoSuchFile) {
    // Only a container that does not exist is made anew; any other failure leaves the file alone.
    if (!(fileVerifies(backupPath_, *allocator_) && replaceWith(backupPath_, path_))) createEmptyLocked();
  }
}

int SaveContainer::refresh() {
  std::lock_guard lock(mutex_);
  return refreshLocked();
}

int SaveContainer::refreshLocked() {
  FileHandle fd(openForReading(path_));
  // Only a container that is not there counts as damaged; one that cannot be read is left alone.
  if (!fd.valid()) return FileUtil::getSize(path_.c_str()) == FileUtil::kNoSuchFile ? kDamaged : kReadFailed;
  if (!verified_) {
    VerifyResult result = verifyOpenFile(fd.get(), *allocator_);
    if (result == VerifyResult::kOutOfMemory) return kOutOfMemory;
    if (result == VerifyResult::kBad) return kDamaged;
    verified_ = true;
  }
  int64_t size = fileSize(fd.get());
  if (size < 0) return kReadFailed;
  uint8_t bytes[kDirectoryEnd];
  if (uint64_t(size) < kDirectoryEnd || !readAt(fd.get(), bytes, kDirectoryEnd, 0) ||
      !decodeDirectory(directoryKey_, bytes, uint64_t(size), &count_, &records_)) {
    verified_ = false;
    count_ = 0;
    records_.fill({});
    return kDamaged;
  }
  return kOk;
}

int SaveContainer::findLocked(const std::string& name) const {
  for (int i = 0; i < count_; ++i) {
    if (records_[size_t(i)].name[0] != 0 && recordName(records_[size_t(i)]) == name) return i;
  }
  return -1;
}

bool SaveContainer::verifies(const uint8_t* data, size_t size, const std::string& directoryKey) {
  return entryCount(data, size, directoryKey) >= 0;
}

int SaveContainer::entryCount(const uint8_t* data, size_t size, const std::string& directoryKey) {
  if (data == nullptr || size < kDirectoryEnd) return -1;
  util::Md5 md5;
  util::md5UpdateAll(md5, data + kDigestBytes, size - kDigestBytes);
  uint8_t digest[kDigestBytes];
  md5.final(digest);
  if (std::memcmp(digest, data, kDigestBytes) != 0) return -1;
  uint8_t directory[kDirectoryEnd];
  std::memcpy(directory, data, kDirectoryEnd);
  int count = 0;
  std::array<Record, kMaxEntries> records{};
  if (!decodeDirectory(directoryKey, directory, uint64_t(size), &count, &records)) return -1;
  int used = 0;
  for (const Record& record : records) used += record.name[0] != 0;
  return used;
}

EntryData SaveContainer::readEntry(const std::string& name, ReadStatus* status) {
  ReadStatus ignored;
  if (status == nullptr) status = &ignored;
  Record record;
  {
    // Readers share the directory: each takes its record under the lock, then reads on its own.
    std::lock_guard lock(mutex_);
    if (refreshLocked() != kOk) {
      *status = ReadStatus::kDamaged;
      return {};
    }
    int index = findLocked(name);
    if (index < 0) {
      *status = ReadStatus::kNoEntry;
      return {};
    }
    record = records_[size_t(index)];
  }
  FileHandle fd(openForReading(path_));
  EntryData data = fd.valid() ? decodeEntry(fd.get(), record, name, *allocator_) : EntryData{};
  *status = data ? ReadStatus::kFound : ReadStatus::kNoEntry;
  return data;
}

bool SaveContainer::packEntry(const std::string& name, const uint8_t* list, size_t size, PackedEntry& out) const {
  if (name.empty() || name.size() > kNameBytes || list == nullptr || size == 0 || size > kMaxEntryLength) return false;
  const uLong room = compressBound(uLong(size));
  auto* entry = static_cast<uint8_t*>(allocator_->allocate(kLengthBytes + room));
  if (entry == nullptr) return false;
  EntryData holder(entry, kLengthBytes + room, allocator_);
  z_stream stream{};
  stream.zalloc = zlibAllocate;
  stream.zfree = zlibRelease;
  stream.opaque = const_cast<SaveAllocator*>(allocator_);
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  stream.next_in = const_cast<uint8_t*>(list);
  stream.avail_in = uInt(size);
  stream.next_out = entry + kLengthBytes;
  stream.avail_out = uInt(room);
  int status = deflate(&stream, Z_FINISH);
  const size_t packedSize = stream.total_out;
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return false;
  scrambleBytes(name, entry + kLengthBytes, packedSize);
  putBig64(entry, size);
  out.name = name;
  out.bytes = std::move(holder);
  out.length = kLengthBytes + packedSize;
  return true;
}

int SaveContainer::writeEntry(const std::string& name, const uint8_t* list, size_t size) {
  return writeEntries({{name, list, size}});
}

int SaveContainer::writeEntries(const std::vector<EntryWrite>& entries) {
  if (entries.empty()) return kWriteFailed;
  // Deflate and scramble before taking the lock; readers go on meanwhile.
  std::vector<PackedEntry> packed(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t k = 0; k < i; ++k) {
      if (entries[k].name == entries[i].name) return kWriteFailed;
    }
    if (!packEntry(entries[i].name, entries[i].list, entries[i].size, packed[i])) return kWriteFailed;
  }

  std::lock_guard lock(mutex_);
  verified_ = false;
  bool repaired = false;
  int state = refreshLocked();
  if (state == kDamaged) {
    if (repairLocked() != kWrittenAfterRepair) return kWriteFailed;
    repaired = true;
    state = refreshLocked();
  }
  if (state != kOk) return kWriteFailed;
  // Nothing to replace (the framework saves its system area at every exit, mostly unchanged): the
  // file, verified just now, stays as it is and no flush waits on the disk.
  if (!repaired && storedAsPackedLocked(packed)) return kWritten;
  // An entry keeps its directory place; a new name takes the first place neither used nor taken by
  // another new name of the group.
  std::array<bool, kMaxEntries> taken{};
  for (int i = 0; i < kMaxEntries; ++i) taken[size_t(i)] = records_[size_t(i)].name[0] != 0;
  for (PackedEntry& entry : packed) entry.index = findLocked(entry.name);
  for (PackedEntry& entry : packed) {
    if (entry.index >= 0) continue;
    for (int i = 0; i < kMaxEntries && entry.index < 0; ++i) {
      if (!taken[size_t(i)]) {
        entry.index = i;
        taken[size_t(i)] = true;
      }
    }
    if (entry.index < 0) return kContainerFull;
  }
  if (rewriteLocked(packed) != kWritten) return kWriteFailed;
  return repaired ? kWrittenAfterRepair : kWritten;
}

bool SaveContainer::storedAsPackedLocked(const std::vector<PackedEntry>& entries) const {
  FileHandle in(openForReading(path_));
  if (!in.valid()) return false;
  std::vector<uint8_t> stored;
  for (const PackedEntry& entry : entries) {
    const int index = findLocked(entry.name);
    if (index < 0) return false;
    const Record& record = records_[size_t(index)];
    if (record.size != entry.length) return false;
    stored.resize(entry.length);
    if (!readAt(in.get(), stored.data(), entry.length, record.offset) ||
        std::memcmp(stored.data(), entry.bytes.data(), entry.length) != 0)
      return false;
  }
  return true;
}

namespace {

// Writes a complete container under `backup` (directory, pieces, digest), flushes it and renames
// it over `path`. On failure the backup is removed and `path` is untouched.
bool writeContainer(const std::string& path, const std::string& backup, const std::string& key, int count,
                    const std::array<SaveContainer::Record, 128>& records, const std::vector<Piece>& pieces,
                    const SaveAllocator& allocator) {
  uint8_t header[SaveContainer::kDirectoryEnd];
  encodeDirectory(key, count, records, header);
  FileHandle out(FileUtil::open(backup.c_str(), util::kCrtWriteCreateTruncate, kFileMode));
  bool ok = out.valid();
  if (ok) {
    util::Md5 md5;
    util::md5UpdateAll(md5, header + kDigestBytes, SaveContainer::kDirectoryEnd - kDigestBytes);
    ok = writeAt(out.get(), header, SaveContainer::kDirectoryEnd, 0);
    uint64_t at = SaveContainer::kDirectoryEnd;
    WorkBuffer buffer(allocator, kCopyChunk, kCopyChunkFallback);
    ok = ok && buffer.data() != nullptr;
    for (const Piece& piece : pieces) {
      if (!ok) break;
      if (piece.memory != nullptr) {
        util::md5UpdateAll(md5, piece.memory, size_t(piece.size));
        ok = writeAt(out.get(), piece.memory, size_t(piece.size), at);
        at += piece.size;
        continue;
      }
      for (uint64_t done = 0; ok && done < piece.size;) {
        size_t chunk = size_t(std::min<uint64_t>(buffer.size(), piece.size - done));
        ok = readAt(piece.fd, buffer.data(), chunk, piece.offset + done) &&
             writeAt(out.get(), buffer.data(), chunk, at);
        util::md5UpdateAll(md5, buffer.data(), chunk);
        done += chunk;
        at += chunk;
      }
    }
    uint8_t digest[kDigestBytes];
    md5.final(digest);
    ok = ok && writeAt(out.get(), digest, kDigestBytes, 0);
    out.close();
    // Durable before it may replace the container.
    ok = ok && FileUtil::sync(backup.c_str()) == 0;
    ok = ok && replaceWith(backup, path);
  }
  if (!ok) FileUtil::remove(backup.c_str());
  return ok;
}

// The directory of the file at `path`, decoded as a whole; false when it does not read.
bool readDirectoryOf(const std::string& path, const std::string& key, int* count,
                     std::array<SaveContainer::Record, 128>* records) {
  FileHandle in(openForReading(path));
  const int64_t size = in.valid() ? fileSize(in.get()) : -1;
  uint8_t bytes[SaveContainer::kDirectoryEnd];
  return size >= int64_t(SaveContainer::kDirectoryEnd) && readAt(in.get(), bytes, sizeof bytes, 0) &&
         decodeDirectory(key, bytes, uint64_t(size), count, records);
}

}  // namespace

bool SaveContainer::createEmptyLocked() {
  std::array<Record, kMaxEntries> none{};
  return writeContainer(path_, backupPath_, directoryKey_, 0, none, {}, *allocator_);
}

int SaveContainer::rewriteLocked(std::vector<PackedEntry>& entries) {
  FileHandle in(openForReading(path_));
  int64_t size = in.valid() ? fileSize(in.get()) : -1;
  if (size < int64_t(kDirectoryEnd)) return kWriteFailed;

  // The old data of the rewritten entries leaves; what lies behind each place moves down, and the
  // new data follows at the end in the group's order.
  std::vector<std::pair<uint64_t, uint64_t>> removed;  // offset, size
  int newCount = count_;
  for (const PackedEntry& entry : entries) {
    const Record& old = records_[size_t(entry.index)];
    if (old.name[0] != 0) removed.emplace_back(old.offset, old.size);
    newCount = std::max(newCount, entry.index + 1);
  }
  std::sort(removed.begin(), removed.end());
  uint64_t removedBytes = 0;
  for (const auto& range : removed) removedBytes += range.second;

  std::array<Record, kMaxEntries> updated = records_;
  for (int i = 0; i < newCount; ++i) {
    Record& record = updated[size_t(i)];
    if (record.name[0] == 0) continue;
    uint64_t shift = 0;
    for (const auto& range : removed) {
      if (range.first < record.offset) shift += range.second;
    }
    record.offset -= shift;
  }
  std::vector<Piece> pieces;
  uint64_t from = kDirectoryEnd;
  for (const auto& range : removed) {
    if (range.first > from) pieces.push_back({in.get(), from, range.first - from, nullptr});
    from = std::max(from, range.first + range.second);
  }
  if (uint64_t(size) > from) pieces.push_back({in.get(), from, uint64_t(size) - from, nullptr});
  uint64_t at = uint64_t(size) - removedBytes;
  for (const PackedEntry& entry : entries) {
    Record& record = updated[size_t(entry.index)];
    std::memset(record.name, 0, kNameBytes);
    std::memcpy(record.name, entry.name.data(), entry.name.size());
    record.offset = at;
    record.size = entry.length;
    at += entry.length;
    pieces.push_back({-1, 0, entry.length, entry.bytes.data()});
  }
  if (!writeContainer(path_, backupPath_, directoryKey_, newCount, updated, pieces, *allocator_)) {
    return kWriteFailed;
  }
  records_ = updated;
  count_ = newCount;
  verified_ = false;
  return kWritten;
}

int SaveContainer::repair() {
  std::lock_guard lock(mutex_);
  return repairLocked();
}

int SaveContainer::repairLocked() {
  verified_ = false;
  FileHandle damaged(openForReading(path_));
  int64_t size = damaged.valid() ? fileSize(damaged.get()) : -1;
  Repair repair;

  // Keep the damaged file beside, under the first name of its suffix not taken.
  if (size >= 0) {
    bool kept = false;
    for (int n = 0; n < kMaxDamagedCopies && !kept; ++n) {
      std::string aside = path_ + damagedCopySuffix_ + (n == 0 ? std::string() : std::to_string(n));
      FileHandle copy(FileUtil::open(aside.c_str(), util::kCrtWriteCreate | util::kCrtExclusive, kFileMode));
      if (!copy.valid()) {
        // A name already taken (file or folder) is never overwritten: try the next.
        if (FileUtil::getSize(aside.c_str()) != FileUtil::kNoSuchFile) continue;
        break;
      }
      WorkBuffer buffer(*allocator_, kCopyChunk, kCopyChunkFallback);
      bool ok = buffer.data() != nullptr;
      for (uint64_t at = 0; ok && at < uint64_t(size);) {
        size_t chunk = size_t(std::min<uint64_t>(buffer.size(), uint64_t(size) - at));
        ok = readAt(damaged.get(), buffer.data(), chunk, at) && writeAt(copy.get(), buffer.data(), chunk, at);
        at += chunk;
      }
      copy.close();
      ok = ok && FileUtil::sync(aside.c_str()) == 0;
      if (!ok) {
        FileUtil::remove(aside.c_str());
        return kWriteFailed;  // the damaged file stays where it is
      }
      damagedCopyPath_ = aside;
      repair.damagedCopy = aside;
      kept = true;
    }
    if (!kept) return kWriteFailed;
  }

  // The damaged directory, each record on its own: a directory that does not decode as a whole may
  // still hold good records. The count may be the damaged part, so every record is tried whatever it
  // says; one that is not an entry fails the checks of the rebuild below.
  std::array<Record, kMaxEntries> found{};
  uint8_t bytes[kDirectoryEnd];
  const bool directoryRead = size >= int64_t(kDirectoryEnd) && readAt(damaged.get(), bytes, kDirectoryEnd, 0);
  if (directoryRead) {
    unscrambleBytes(directoryKey_, bytes + kCountOffset, kDirectoryEnd - kCountOffset);
    for (int i = 0; i < kMaxEntries; ++i) {
      const uint8_t* record = bytes + kRecordsOffset + size_t(i) * kRecordBytes;
      std::memcpy(found[size_t(i)].name, record, kNameBytes);
      found[size_t(i)].offset = getBig64(record + 16);
      found[size_t(i)].size = getBig64(record + 24);
    }
  }
  // A missing file had nothing to lose; one too short for its directory lost what nobody can name.
  repair.unnamedLost = size >= 0 && !directoryRead;
  const auto noteLost = [&](const std::array<Record, kMaxEntries>& carried, int carriedCount) {
    for (int i = 0; directoryRead && i < kMaxEntries; ++i) {
      const Record& record = found[size_t(i)];
      if (isFreeRecord(record)) continue;
      const std::string name = recordName(record);
      if (!isReadableName(name)) {
        repair.unnamedLost = true;
        continue;
      }
      bool kept = false;
      for (int k = 0; k < carriedCount && !kept; ++k) kept = recordName(carried[size_t(k)]) == name;
      bool listed = false;
      for (const std::string& lost : repair.lost) listed = listed || lost == name;
      if (!kept && !listed) repair.lost.push_back(name);
    }
    repairs_.push_back(std::move(repair));
  };

  if (fileVerifies(backupPath_, *allocator_) && replaceWith(backupPath_, path_)) {
    std::array<Record, kMaxEntries> recovered{};
    int recoveredCount = 0;
    if (!readDirectoryOf(path_, directoryKey_, &recoveredCount, &recovered)) recovered = {};
    // The directory keeps its records in their places: every used one is looked at.
    noteLost(recovered, kMaxEntries);
    return kWrittenAfterRepair;
  }

  // Carry every entry that still decodes completely into a fresh container.
  std::array<Record, kMaxEntries> kept{};
  std::vector<Piece> pieces;
  int keptCount = 0;
  uint64_t at = kDirectoryEnd;
  for (int i = 0; i < kMaxEntries; ++i) {
    const Record& record = found[size_t(i)];
    std::string name = recordName(record);
    if (name.empty() || record.offset < kDirectoryEnd || record.offset > uint64_t(size) ||
        record.size > uint64_t(size) - record.offset) {
      continue;
    }
    bool duplicate = false;
    for (int k = 0; k < keptCount; ++k) duplicate = duplicate || recordName(kept[size_t(k)]) == name;
    if (duplicate || !decodeEntry(damaged.get(), record, name, *allocator_)) continue;
    kept[size_t(keptCount)] = record;
    kept[size_t(keptCount)].offset = at;
    ++keptCount;
    pieces.push_back({damaged.get(), record.offset, record.size, nullptr});
    at += record.size;
  }
  if (!writeContainer(path_, backupPath_, directoryKey_, keptCount, kept, pieces, *allocator_)) return kWriteFailed;
  noteLost(kept, keptCount);
  return kWrittenAfterRepair;
}

std::vector<SaveContainer::Repair> SaveContainer::takeRepairs() {
  std::lock_guard lock(mutex_);
  std::vector<Repair> taken;
  taken.swap(repairs_);
  return taken;
}

void SaveContainer::setDamagedCopySuffix(std::string suffix) {
  std::lock_guard lock(mutex_);
  damagedCopySuffix_ = suffix.empty() ? std::string(kDamagedCopySuffix) : std::move(suffix);
}

std::pair<int, std::array<SaveContainer::Record, SaveContainer::kMaxEntries>> SaveContainer::directory() {
  std::lock_guard lock(mutex_);
  return {count_, records_};
}

}  // namespace brisk::fw::db
