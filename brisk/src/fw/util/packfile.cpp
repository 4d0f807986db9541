#include "brisk/fw/util/packfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/util/systemerror.h"
#include "gui/nutmeg/nmmemory.h"

namespace brisk::fw::util {
namespace {

std::array<uint8_t, kPackKeystreamSize> keystream_s{};
std::array<std::atomic<bool>, PackFile::kHandleCount> handleFlags_s{};

uint64_t readBigEndian64(const unsigned char* p) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | p[i];
  return value;
}

// XORs bytes[k] with table[(start + k) mod 65536], in runs that follow the table.
void xorKeystream(unsigned char* bytes, size_t count, uint64_t start) {
  size_t at = size_t(start % kPackKeystreamSize);
  for (size_t done = 0; done < count; at = 0) {
    const size_t run = std::min(count - done, size_t(kPackKeystreamSize) - at);
    unsigned char* out = bytes + done;
    const uint8_t* key = keystream_s.data() + at;
    size_t k = 0;
    for (; k + 8 <= run; k += 8) {  // eight bytes at a time
      uint64_t word, mask;
      std::memcpy(&word, out + k, 8);
      std::memcpy(&mask, key + k, 8);
      word ^= mask;
      std::memcpy(out + k, &word, 8);
    }
    for (; k < run; ++k) out[k] ^= key[k];
    done += run;
  }
}

// Reads exactly `count` bytes at `offset`; false on a failure or an early end.
bool readFullyAt(int fd, unsigned char* buffer, uint64_t count, uint64_t offset) {
  while (count > 0) {
    const ssize_t n = pread(fd, buffer, count, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    count -= uint64_t(n);
    offset += uint64_t(n);
  }
  return true;
}

}  // namespace

void descramblePackKeystream(const char* applicationKey) {
  const KeySettings& settings = keySettings();
  const uint32_t seed = settings.packCrcSeedValue();
  const size_t keyLength = std::strlen(applicationKey);
  for (uint32_t i = 0; i < kPackKeystreamSize / 16; ++i) {
    const uint32_t c = crc32UpdateU32(seed, i);
    const uint8_t cBytes[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    Md5 md5;
    md5.update(applicationKey, int32_t(keyLength));
    md5.update(cBytes, 4);
    uint8_t digest[16];
    md5.final(digest);
    for (int k = 0; k < 16; ++k) keystream_s[16 * i + k] = settings.packKeystream[16 * i + k] ^ digest[k];
  }
}

const uint8_t* packKeystream() { return keystream_s.data(); }

PackFile::PackFile(const std::string& path) : path_(path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) modificationTime_ = status.st_mtime;
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ >= 0 && !loadIndex()) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

PackFile::~PackFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  releaseIndex();
}

void PackFile::releaseIndex() {
  nutmeg::NmMemoryObjectAttr::operator delete(index_);
  index_ = nullptr;
  indexSize_ = 0;
  entryCount_ = 0;
}

bool PackFile::loadIndex() {
  struct stat status {};
  if (fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const uint64_t fileSize = uint64_t(status.st_size);
  if (fileSize < uint64_t(kHeaderSize)) return false;
  unsigned char header[kHeaderSize];
  if (!readFullyAt(descriptor_, header, kHeaderSize, 0)) return false;
  const auto count = int32_t(uint32_t(readBigEndian64(header + 8)));
  const uint64_t dataStart = readBigEndian64(header + 16);
  dataStart_ = dataStart;
  if (count <= 0) return true;  // open, holding nothing
  if (dataStart < uint64_t(kHeaderSize) || dataStart > fileSize) return false;
  const uint64_t indexSize = dataStart - kHeaderSize;
  if (uint64_t(count) * kEntrySize > indexSize) return false;
  index_ = static_cast<unsigned char*>(nutmeg::NmMemoryObjectAttr::operator new(indexSize));
  if (!index_) return false;
  indexSize_ = indexSize;
  if (!readFullyAt(descriptor_, index_, indexSize, kHeaderSize)) {
    releaseIndex();
    return false;
  }
  xorKeystream(index_, indexSize, 0);
  // Words 0-2 of every entry to host order, each checked against the file.
  for (int i = 0; i < count; ++i) {
    unsigned char* words = index_ + size_t(i) * kEntrySize;
    const uint64_t nameOffset = readBigEndian64(words);
    const uint64_t dataOffset = readBigEndian64(words + 8);
    const uint64_t size = readBigEndian64(words + 16);
    const bool nameInside = nameOffset >= uint64_t(kHeaderSize) && nameOffset < dataStart &&
                            std::memchr(index_ + (nameOffset - kHeaderSize), '\0', dataStart - nameOffset);
    const uint64_t room = fileSize - dataStart;
    const bool dataInside = dataOffset <= room && size <= room - dataOffset;
    if (!nameInside || !dataInside) {
      releaseIndex();
      return false;
    }
    std::memcpy(words, &nameOffset, 8);
    std::memcpy(words + 8, &dataOffset, 8);
    std::memcpy(words + 16, &size, 8);
  }
  entryCount_ = count;
  return true;
}

PackFile::Entry PackFile::entry(int index) const {
  const unsigned char* words = index_ + size_t(index) * kEntrySize;
  uint64_t nameOffset, dataOffset, size;
  std::memcpy(&nameOffset, words, 8);
  std::memcpy(&dataOffset, words + 8, 8);
  std::memcpy(&size, words + 16, 8);
  return {reinterpret_cast<const char*>(index_ + (nameOffset - kHeaderSize)), dataOffset, size};
}

int PackFile::findEntry(const char* name, int low, int high) const {
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int order = std::strcmp(entry(middle).name, name);  // strcmp compares unsigned bytes
    if (order == 0) return middle;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return ~low;
}

const PackFile::Entry* PackFile::lookUp(const char* packPath, Entry* out) const {
  if (descriptor_ < 0 || entryCount_ <= 0) return nullptr;
  const int found = findEntry(packPath, 0, entryCount_ - 1);
  if (found < 0) return nullptr;
  *out = entry(found);
  return out;
}

int PackFile::open(const char* packPath) {
  if (descriptor_ < 0 || entryCount_ <= 0) return kNoSuchFile;
  const int found = findEntry(packPath, 0, entryCount_ - 1);
  if (found < 0) return kNoSuchFile;
  for (int handle = 0; handle < kHandleCount; ++handle) {
    if (handleFlags_s[handle].exchange(true)) continue;
    std::lock_guard<std::mutex> lock(lock_);
    openEntries_[handle] = OpenEntry{found, 0};
    return handle;
  }
  return kNoSuchFile;
}

int PackFile::read(int handle, void* buffer, int count) {
  if (descriptor_ < 0) return kNoSuchFile;
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = openEntries_.find(handle);
  if (it == openEntries_.end()) return kNoSuchFile;
  if (count < 0) return systemErrorCodeOf(EINVAL);
  OpenEntry& open = it->second;
  const Entry found = entry(open.entryIndex);
  if (uint64_t(open.position) >= found.size) return 0;
  const uint64_t wanted = std::min<uint64_t>(uint64_t(count), found.size - uint64_t(open.position));
  ssize_t n;
  do {
    n = pread(descriptor_, buffer, wanted, off_t(dataStart_ + found.dataOffset + uint64_t(open.position)));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return systemErrorCode();
  xorKeystream(static_cast<unsigned char*>(buffer), size_t(n), uint64_t(open.position));
  open.position += n;
  return int(n);
}

int64_t PackFile::seek(int handle, int64_t offset, int origin) {
  if (descriptor_ < 0) return kNoSuchFile;
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = openEntries_.find(handle);
  if (it == openEntries_.end()) return kNoSuchFile;
  OpenEntry& open = it->second;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = open.position; break;
    case 2: base = int64_t(entry(open.entryIndex).size); break;
    default: return open.position;
  }
  int64_t position;
  if (__builtin_add_overflow(base, offset, &position) || position < 0) return systemErrorCodeOf(EINVAL);
  open.position = position;
  return position;
}

void PackFile::close(int handle) {
  if (descriptor_ < 0) return;
  std::lock_guard<std::mutex> lock(lock_);
  openEntries_.erase(handle);
  if (handle >= 0 && handle < kHandleCount) handleFlags_s[handle].store(false);
}

int PackFile::listDirectory(const char* folder, const std::function<bool(const char*)>& visit) const {
  if (descriptor_ < 0) return kNoSuchFile;
  std::string normalized(folder);
  StringUtil::normalizeSeparators(normalized);
  // Every run of slashes becomes one, a leading pair too: a pack path has none.
  std::string prefix;
  for (char c : normalized)
    if (c != '/' || prefix.empty() || prefix.back() != '/') prefix += c;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  if (prefix == "/") prefix.clear();  // the root folder of the pack
  bool first = true;
  for (int i = 0; i < entryCount_; ++i) {
    const char* name = entry(i).name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const char* rest = name + prefix.size();
    if (*rest == '\0' || std::strchr(rest, '/')) continue;
    if (first) {
      first = false;
      if (!visit(".") || !visit("..")) return 0;
    }
    if (!visit(rest)) return 0;
  }
  return 0;
}

}  // namespace brisk::fw::util
