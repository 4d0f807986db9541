/*
 * Packs named files into one scrambled archive string and unpacks such archives from disk or
 * memory. unpack and unpackFromMemory wrap their source in a reader and pass it to unpackFrom,
 * which takes its bytes through Stream, where they are descrambled. The scrambling of a byte
 * depends on the bytes before it, so an archive can only be read front to back, with nothing
 * skipped. File data travels in separately compressed chunks, and a file gets its final name only
 * after its last chunk is written.
 */
#include "brisk/common/filearchiver.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "brisk/fw/client/clientfile.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/openflags.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::common {

namespace client = fw::client;

// The reader owns the handle it was given; a negative one was never opened and is left alone.
BinaryReaderFile::~BinaryReaderFile() {
  if (handle_ >= 0) client::clientClose(handle_);
}

int64_t BinaryReaderFile::read(void* buffer, int64_t length) {
  // The cap of 1 << 30 keeps the length within an int. A longer request comes back short, and
  // Stream::read asks again for the rest.
  return client::clientRead(handle_, buffer, int(std::min<int64_t>(length, 1 << 30)));
}

int64_t BinaryReaderFile::seek(int64_t offset, int origin) { return client::clientSeek(handle_, offset, origin); }

int64_t BinaryReaderMemory::read(void* buffer, int64_t length) {
  // Zero marks the end of the data. Stream::read treats it as a failure, because it asks only for
  // bytes it still needs.
  if (length <= 0 || position_ >= size_) return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(length), size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return int64_t(n);
}

// unpackFrom uses this to learn the size: seek(0, 2) returns it and seek(0, 0) goes back to the
// start. A position past the end is accepted here, and read then returns 0.
int64_t BinaryReaderMemory::seek(int64_t offset, int origin) {
  if (origin == 0) position_ = uint64_t(std::max<int64_t>(offset, 0));
  if (origin == 2) position_ = size_;
  return int64_t(position_);
}

// The table is kept by pointer, so it has to outlive the scrambler. The index is masked with 127,
// so the table needs at least 128 bytes.
ArchiveScrambler::ArchiveScrambler()
    : table_(fw::util::keySettings().archiveTable.data()), previous_(fw::util::keySettings().archiveInitialByte) {}

void ArchiveScrambler::scramble(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Each byte is mixed with the table and with the scrambled byte before it. With plain 0x41,
    // table byte 0x10 and previous byte 0x05 the result is 0x54, which becomes the next previous
    // byte. Position and previous byte survive between calls, so cutting the data into several
    // calls changes nothing.
    bytes[i] = uint8_t(bytes[i] ^ table_[position_++ & 127] ^ previous_);
    previous_ = bytes[i];
  }
}

void ArchiveScrambler::descramble(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The chain runs over scrambled bytes, so this one is saved before it is overwritten. In the
    // example above, 0x54 ^ 0x05 ^ 0x10 gives back 0x41.
    const uint8_t scrambled = bytes[i];
    bytes[i] = uint8_t(scrambled ^ previous_ ^ table_[position_++ & 127]);
    previous_ = scrambled;
  }
}

// The stream being unpacked: its reader, descrambler and position.
struct FileArchiver::Stream {
  IBinaryReader& reader;
  ArchiveScrambler scrambler;
  uint64_t position = 0;
  uint64_t size = 0;

  // Exactly `count` bytes, descrambled; false when the stream fails or ends early.
  bool read(void* buffer, uint64_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint64_t done = 0; done < count;) {
      const int64_t n = reader.read(bytes + done, int64_t(count - done));
      if (n <= 0) return false;
      done += uint64_t(n);
    }
    // Descrambling waits until the whole count has arrived, so short reads from the reader cannot
    // disturb the chain.
    scrambler.descramble(bytes, count);
    position += count;
    return true;
  }
  // Numbers are stored with the highest byte first: 00 00 01 02 reads as 258. The width may be at
  // most 8, the size of the local buffer.
  bool readNumber(uint64_t& value, int width) {
    uint8_t bytes[8];
    if (!read(bytes, uint64_t(width))) return false;
    value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[i];
    return true;
  }
  // Stays at 0 rather than wrapping around if more was read than the reported size.
  uint64_t left() const { return size > position ? size - position : 0; }
};

namespace {

// Blocks of the archiver's memory, released with their scope.
class Block {
public:
  // At least one byte is requested, so a chunk of size 0 still gets a block and a null pointer can
  // be taken to mean that memory ran out.
  Block(const client::ClientMemory& memory, size_t size) : memory_(memory), data_(memory.allocate(std::max<size_t>(size, 1))) {}
  ~Block() {
    if (data_) memory_.release(data_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  uint8_t* bytes() const { return static_cast<uint8_t*>(data_); }
  char* text() const { return static_cast<char*>(data_); }
  explicit operator bool() const { return data_ != nullptr; }

private:
  const client::ClientMemory& memory_;
  void* data_;
};

// Inflates one whole zlib stream of `packed` into exactly `rawSize` bytes.
int inflateChunk(const client::ClientMemory& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* raw,
                 uint32_t rawSize) {
  z_stream stream{};
  stream.zalloc = [](void* opaque, uInt items, uInt size) -> void* {
    const auto* m = static_cast<const client::ClientMemory*>(opaque);
    // The division catches a product too large for size_t before it is formed; zlib takes the null
    // as a failed allocation.
    return size && items > SIZE_MAX / size ? nullptr : m->allocate(size_t(items) * size);
  };
  stream.zfree = [](void* opaque, void* block) { static_cast<const client::ClientMemory*>(opaque)->release(block); };
  stream.opaque = const_cast<client::ClientMemory*>(&memory);
  if (inflateInit2(&stream, 15) != Z_OK) return FileArchiver::kInflateSetUp;
  stream.next_in = const_cast<uint8_t*>(packed);
  stream.avail_in = packedSize;
  stream.next_out = raw;
  stream.avail_out = rawSize;
  const int result = inflate(&stream, Z_FINISH);
  // Reaching the end of the zlib stream is not enough. Input left over or output not filled means
  // that the sizes stored in the archive do not match the data.
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
  // Runs whether or not the inflate worked, so that zlib gives its memory back.
  if (inflateEnd(&stream) != Z_OK) return FileArchiver::kInflateEnd;
  return whole ? 0 : FileArchiver::kInflateFailed;
}

}  // namespace

// Checks the name part by part between slashes. "a/b.txt" and "a/." pass; "/a", "a//b", "a/",
// "../a", "./a" and "." are refused.
bool FileArchiver::isSafeEntryName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '/') return false;
  // The explicit length 3 keeps the zero byte in the set; without it the string would end before
  // it. Backslash and colon are refused because Windows reads them as a separator and a drive
  // mark.
  if (name.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    const std::string_view part = std::string_view(name).substr(start, slash - start);
    const bool last = slash == std::string::npos;
    if (part.empty() || part == "..") return false;
    if (part == "." && !(last && start > 0)) return false;  // "." only as a last folder marker
    if (last) return true;
    start = slash + 1;
  }
}

FileArchiver::FileArchiver(Log log, bool logging, const client::ClientMemory& memory)
    : log_(std::move(log)), logging_(logging), memory_(memory) {}

void FileArchiver::logLine(const char* format, ...) {
  if (!logging_ || !log_) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log_(line);
}

// Returns 0 on success and a negative code at the first error; files completed before the error
// stay in the folder. After a 4-byte number at the start, each entry holds a name length, the
// name, an 8-byte file size, an 8-byte chunk count and then the chunks, each led by its raw and
// packed sizes.
int FileArchiver::unpackFrom(const char* folder, IBinaryReader& reader, int mode) {
  Stream stream{reader, {}};
  const int64_t size = reader.seek(0, 2);
  if (size < 0 || reader.seek(0, 0) != 0) return kStreamError;
  stream.size = uint64_t(size);
  uint64_t count = 0;
  if (!stream.readNumber(count, 4)) return kStreamError;
  const std::string destination(folder);
  while (stream.position != stream.size) {
    uint64_t nameLength = 0;
    if (!stream.readNumber(nameLength, 4)) return kStreamError;
    // The length comes from the archive, so it is checked against the limit and the bytes left
    // before memory is requested for it.
    if (nameLength == 0 || nameLength > kMaxNameLength || nameLength > stream.left()) return kStreamError;
    Block name(memory_, nameLength + 1);
    if (!name) return kNoMemory;
    if (!stream.read(name.bytes(), nameLength)) return kStreamError;
    name.text()[nameLength] = '\0';
    // Built with the explicit length, so a zero byte inside the name is kept and isSafeEntryName
    // gets to refuse it.
    const std::string nameText(name.text(), nameLength);
    if (!isSafeEntryName(nameText)) {
      logLine("refused entry name <%s>\n", fw::util::StringUtil::toForwardSlashes(nameText).c_str());
      return kStreamError;
    }
    const std::string target = destination + "/" + nameText;
    const std::string temporary = target + ".tmp";
    // A name ending in a dot, such as "data/.", stands for a folder: the parent folders of the
    // target are made and no file is opened.
    const bool folderEntry = nameText.back() == '.';
    // Clears a temporary file that an earlier, interrupted unpack may have left.
    if (!folderEntry) client::clientDelete(temporary.c_str());
    const int made = client::clientMakeParentFolders(target.c_str(), mode);
    if (made < 0) return made;
    int file = -1;
    if (!folderEntry) {
      file = client::clientOpen(temporary.c_str(), fw::util::kCrtWriteCreateTruncate, mode);
      if (file < 0) return kStreamError;
      logLine("write <%s>\n", client::toDisplayText(temporary).c_str());
    }
    // Once the file is open, errors have to leave through here or the handle leaks. The temporary
    // file stays behind until the next unpack of this entry deletes it.
    auto fail = [&](int code) {
      if (file >= 0) client::clientClose(file);
      return code;
    };
    uint64_t fileSize = 0, chunks = 0;
    if (!stream.readNumber(fileSize, 8) || !stream.readNumber(chunks, 8)) return fail(kStreamError);
    for (uint64_t c = 0; c < chunks; ++c) {
      uint64_t rawSize = 0, packedSize = 0;
      if (!stream.readNumber(rawSize, 4) || !stream.readNumber(packedSize, 4)) return fail(kStreamError);
      // Sizes are checked before anything is allocated for them.
      if (rawSize > kMaxChunkSize || packedSize > kMaxChunkSize || packedSize > stream.left() || file < 0)
        return fail(kStreamError);
      Block packed(memory_, packedSize), raw(memory_, rawSize);
      if (!packed || !raw) return fail(kNoMemory);
      if (!stream.read(packed.bytes(), packedSize)) return fail(kStreamError);
      const int inflated = inflateChunk(memory_, packed.bytes(), uint32_t(packedSize), raw.bytes(), uint32_t(rawSize));
      if (inflated < 0) {
        logLine("%d %s %d\n", inflated, "filearchiver", 306);
        return fail(inflated);
      }
      // A write may take fewer bytes than offered, so it goes on from where the last one stopped.
      for (uint64_t done = 0; done < rawSize;) {
        const int n = client::clientWrite(file, raw.bytes() + done, int(rawSize - done));
        if (n <= 0) return fail(kStreamError);
        done += uint64_t(n);
      }
    }
    if (!folderEntry) {
      // The file is closed first because Windows does not normally rename an open file. Trying to
      // open the temporary name afterwards is the test of the rename: if it still opens, the file
      // was not moved.
      client::clientClose(file);
      client::clientRename(temporary.c_str(), target.c_str());
      const int left = client::clientOpen(temporary.c_str(), fw::util::kCrtReadBinary, mode);
      if (left >= 0) {
        client::clientClose(left);
        return kStreamError;
      }
    }
  }
  return 0;
}

int FileArchiver::unpack(const char* archivePath, const char* folder, int mode) {
  logLine("unpack to <%s>\n", client::toDisplayText(folder).c_str());
  std::string path(archivePath);
  if (path.size() > kMaxNameLength) return kNoArchive;
  if (auto normalize = client::clientFileHooks().normalizePath) {
    // The hook rewrites the buffer in place, so its result has to fit the old length; the string
    // is then cut at the new terminator.
    normalize(path.data());
    path.resize(std::strlen(path.c_str()));
  } else {
    path = fw::util::StringUtil::toForwardSlashes(path);
  }
  if (!path.empty() && path.back() == '/') path.pop_back();
  const int handle = client::clientOpen(path.c_str(), fw::util::kCrtReadBinary, mode);
  if (handle < 0) return kNoArchive;
  int result;
  {
    // The reader lives in its own scope so that its handle is closed before the archive may be
    // deleted below.
    BinaryReaderFile reader(handle);
    result = unpackFrom(folder, reader, mode);
  }
  if (result < 0) {
    logLine("unpack_l <%d>\n", result);
    // A chunk that does not inflate means a damaged download: remove it so it is fetched again.
    if (result == kInflateFailed) client::clientDelete(path.c_str());
  }
  return result;
}

int FileArchiver::unpackFromMemory(const void* data, uint64_t size, const char* folder, int mode) {
  logLine("unpack from memory to <%s>\n", client::toDisplayText(folder).c_str());
  BinaryReaderMemory reader(data, size);
  const int result = unpackFrom(folder, reader, mode);
  if (result < 0) logLine("unpack_l <%d>\n", result);
  return result;
}

// Works depth first, because a folder has to be empty before it can be removed. A failed removal
// is logged, and removing the folder itself is still attempted.
int FileArchiver::removeDirectory(const char* folder) {
  int result = 0;
  client::clientScanFolder(folder, [&](const char* name) {
    if (std::strcmp(name, ".") == 0 || std::strncmp(name, "..", 2) == 0) return true;
    const std::string path = std::string(folder) + "/" + name;
    const int removed = client::clientIsFolder(path.c_str()) ? removeDirectory(path.c_str())
                                                              : client::clientDelete(path.c_str());
    if (removed < 0) logLine("can't remove <%s>\n", client::toDisplayText(path).c_str());
    return true;
  });
  if (client::clientRemoveFolder(folder) < 0) logLine("remove dir <%s> error\n", client::toDisplayText(folder).c_str());
  return result;
}

// The chunk size must not be 0 when an entry has data, and unpackFrom refuses chunks above
// kMaxChunkSize.
std::string buildArchive(const std::vector<ArchiveWriterEntry>& entries, size_t chunkSize) {
  std::string plain;
  auto number = [&plain](uint64_t value, int width) {
    // Writes the highest byte first, as readNumber expects.
    for (int i = width - 1; i >= 0; --i) plain += char(value >> (8 * i));
  };
  number(entries.size(), 4);
  for (const ArchiveWriterEntry& entry : entries) {
    number(entry.name.size(), 4);
    plain += entry.name;
    number(entry.data.size(), 8);
    // Rounds up: 2500 bytes in chunks of 1000 give (2500 + 999) / 1000 = 3, the last holding 500.
    // An empty file has no chunks and unpacks to an empty file.
    const size_t chunks = entry.data.empty() ? 0 : (entry.data.size() + chunkSize - 1) / chunkSize;
    number(chunks, 8);
    for (size_t c = 0; c < chunks; ++c) {
      const std::string_view raw = std::string_view(entry.data).substr(c * chunkSize, chunkSize);
      // compressBound gives the worst-case size. compress2 then replaces it with the real one, and
      // only that many bytes are appended.
      uLongf packedSize = compressBound(uLong(raw.size()));
      std::string packed(packedSize, '\0');
      compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), Z_BEST_COMPRESSION);
      number(raw.size(), 4);
      number(packedSize, 4);
      plain.append(packed.data(), packedSize);
    }
  }
  // One fresh scrambler covers the whole archive, header included, because unpackFrom also starts
  // a fresh one at the first byte.
  ArchiveScrambler scrambler;
  scrambler.scramble(reinterpret_cast<uint8_t*>(plain.data()), plain.size());
  return plain;
}

}  // namespace brisk::common
