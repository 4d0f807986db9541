/*
 * Unpacks archives from a file and from memory into a temporary folder, then compares the return
 * code with what is on disk. Well-formed archives come from buildArchive, while RawArchive puts a
 * stream together field by field so that its lengths, names and counts can contradict the data.
 * The stream stays plain while it is built and is scrambled in one pass at the end, just before it
 * goes to the archiver. The scrambling constants are shared settings, so a test that changes them
 * has to reset them.
 */
#include "brisk/common/filearchiver.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "brisk/fw/util/keysettings.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::common {
namespace {

namespace fs = std::filesystem;

// A plain archive stream, scrambled on demand; for archives the writer would never make.
class RawArchive {
public:
  RawArchive& number(uint64_t value, int width) {
    // Writes the highest byte first: number(5, 4) appends 00 00 00 05. The width must not exceed
    // 8, since a larger one would shift a 64-bit value by 64 or more.
    for (int i = width - 1; i >= 0; --i) bytes_ += char(value >> (8 * i));
    return *this;
  }
  RawArchive& text(const std::string& t) {
    bytes_ += t;
    return *this;
  }
  // Appends only the entry's header: name length, name, an eight-byte zero and the chunk count.
  // The caller appends the chunks, so the count and what follows may disagree.
  RawArchive& entry(const std::string& name, uint64_t chunks) {
    return number(name.size(), 4).text(name).number(0, 8).number(chunks, 8);
  }
  // The raw size is taken as given and not derived from the packed bytes, which lets a test
  // declare a false one.
  RawArchive& chunk(uint32_t raw, const std::string& packed) { return number(raw, 4).number(packed.size(), 4).text(packed); }
  std::string scrambled() const {
    // Works on a copy, so the builder itself stays plain. The result is returned by value and
    // outlives the temporary RawArchive it is usually called on.
    std::string out = bytes_;
    ArchiveScrambler().scramble(reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
  }

private:
  std::string bytes_;
};

std::string zlibOf(const std::string& raw) {
  // compressBound gives the worst case for the buffer; compress then overwrites size with the
  // length really used, and the resize cuts the rest off.
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  out.resize(size);
  return out;
}

// A missing file also reads as an empty string, so a test for an empty file has to check
// separately that it exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below a folder, relative to it.
std::set<std::string> treeOf(const fs::path& root) {
  std::set<std::string> out;
  // The iterator would throw on a missing root; here that counts as an empty tree.
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) out.insert(fs::relative(entry.path(), root).string());
  return out;
}

// The destination lies one level below "out", so a name such as "../x" would land in "out", where
// treeOf can see it.
class FileArchiverTest : public ::testing::Test {
protected:
  void SetUp() override {
    dest_ = folder_.path() + "/out/dest";
    fs::create_directories(dest_);
  }
  int unpackMemory(const std::string& bytes) {
    return archiver_.unpackFromMemory(bytes.data(), bytes.size(), dest_.c_str(), 0700);
  }
  fw::testing::PackFolder folder_;
  std::string dest_;
  FileArchiver archiver_;
};

TEST_F(FileArchiverTest, UnpacksFilesFoldersAndReplacesTargets) {
  const std::string big(200000, 'x');
  std::string mixed;
  // 7 and 256 share no factor, so the pattern runs through all 256 byte values before it repeats.
  for (int i = 0; i < 100000; ++i) mixed += char(i * 7);
  const std::string archive = buildArchive({
      {"a.txt", "alpha"},
      {"sub/dir/big.bin", big},
      {"sub/mixed.bin", mixed},
      {"empty.txt", ""},
      {"folder/inner/.", ""},
  });
  // Placed before unpacking, so that "a.txt" has to be replaced and not just created.
  folder_.write("out/dest/a.txt", "old contents");
  const std::string path = folder_.write("archive.bin", archive);
  EXPECT_EQ(archiver_.unpack(path.c_str(), dest_.c_str(), 0700), 0);
  EXPECT_EQ(contents(dest_ + "/a.txt"), "alpha");
  EXPECT_EQ(contents(dest_ + "/sub/dir/big.bin"), big);
  EXPECT_EQ(contents(dest_ + "/sub/mixed.bin"), mixed);
  EXPECT_TRUE(fs::is_regular_file(dest_ + "/empty.txt"));
  EXPECT_EQ(fs::file_size(dest_ + "/empty.txt"), 0u);
  // The entry name ending in "/." produces a folder and no file.
  EXPECT_TRUE(fs::is_directory(dest_ + "/folder/inner"));
  EXPECT_FALSE(fs::exists(dest_ + "/a.txt.tmp"));
  // The same from memory, into a fresh folder.
  fs::remove_all(dest_);
  // The destination itself is gone by now, so unpacking has to create it along with the folders
  // below it.
  EXPECT_EQ(unpackMemory(archive), 0);
  EXPECT_EQ(contents(dest_ + "/sub/dir/big.bin"), big);
}

TEST_F(FileArchiverTest, CountsAndEmptyStreams) {
  EXPECT_EQ(unpackMemory(RawArchive().number(0, 4).scrambled()), 0);
  EXPECT_TRUE(treeOf(dest_).empty());
  // The count is not used: every entry up to the end is unpacked.
  EXPECT_EQ(unpackMemory(RawArchive().number(7, 4).entry("x", 1).chunk(3, zlibOf("xyz")).scrambled()), 0);
  EXPECT_EQ(contents(dest_ + "/x"), "xyz");
  EXPECT_EQ(unpackMemory(""), FileArchiver::kStreamError);
}

TEST_F(FileArchiverTest, FailuresLeaveTheTemporaryFileAndCodes) {
  const std::string good = RawArchive().number(1, 4).entry("f", 1).chunk(5, zlibOf("hello")).scrambled();
  // The cut falls inside the last chunk's packed bytes: the header has been read and "f.tmp"
  // begun, but the entry is never finished and "f" never appears.
  EXPECT_EQ(unpackMemory(good.substr(0, good.size() - 3)), FileArchiver::kStreamError);
  EXPECT_TRUE(fs::exists(dest_ + "/f.tmp"));
  EXPECT_FALSE(fs::exists(dest_ + "/f"));

  std::string corrupt = zlibOf("hello");
  // Flipping bits in the middle leaves the declared lengths true, so the chunk is read whole and
  // fails only when it is inflated.
  corrupt[corrupt.size() / 2] ^= 0x55;
  const std::string damaged = folder_.write("damaged.bin", RawArchive().number(1, 4).entry("g", 1).chunk(5, corrupt).scrambled());
  EXPECT_EQ(archiver_.unpack(damaged.c_str(), dest_.c_str(), 0700), FileArchiver::kInflateFailed);
  EXPECT_FALSE(fs::exists(damaged));  // removed, so it is fetched again
  // Relies on the call before having deleted the archive; the same path now gives a different
  // code.
  EXPECT_EQ(archiver_.unpack(damaged.c_str(), dest_.c_str(), 0700), FileArchiver::kNoArchive);
}

TEST_F(FileArchiverTest, HostileNamesCreateNothing) {
  // The explicit length 3 keeps the zero byte inside the name; without it the string would end
  // after "a".
  const std::string names[] = {
      "../x", "a/../../x", "/abs", "a\\b", "a//b", "C:x", std::string("a\0b", 3), std::string(600, 'n'),
      "..", ".", "./x", "a/./b", "", "x/..",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A good entry comes first, which shows that the refusal happens at the bad name and that
    // files finished before it stay.
    const std::string archive =
        RawArchive().number(2, 4).entry("ok", 1).chunk(2, zlibOf("ok")).entry(name, 1).chunk(4, zlibOf("evil")).scrambled();
    EXPECT_EQ(unpackMemory(archive), FileArchiver::kStreamError);
    EXPECT_EQ(treeOf(folder_.path() + "/out"), (std::set<std::string>{"dest", "dest/ok"}));
    // Puts the tree back to "dest" alone, so the next name is not judged by this round's file.
    fs::remove(dest_ + "/ok");
  }
}

TEST_F(FileArchiverTest, ChunkSizesAreBoundedBeforeAllocation) {
  // Static, because the allocator's lambdas capture nothing and can reach only variables of static
  // duration. It holds the largest single request, not the total.
  static size_t largest = 0;
  static const fw::client::ClientMemory counting{[](size_t size) -> void* {
                                                   largest = std::max(largest, size);
                                                   return std::malloc(size);
                                                 },
                                                 [](void* block) { std::free(block); }};
  FileArchiver archiver({}, false, counting);
  const std::string huge = RawArchive().number(1, 4).entry("h", 1).chunk(0x7FFFFFFF, zlibOf("x")).scrambled();
  // The packed size is exactly at the limit, so the limit alone does not reject it; the three
  // bytes that follow do.
  const std::string packedTooLong =
      RawArchive().number(1, 4).entry("p", 1).number(1, 4).number(FileArchiver::kMaxChunkSize, 4).text("abc").scrambled();
  const std::string longName = RawArchive().number(1, 4).number(0xFFFFFFF0u, 4).text("abc").scrambled();
  // The text inflates to 10 bytes where 100 are declared. All sizes are plausible, so the error
  // shows only after inflating.
  const std::string shortChunk = RawArchive().number(1, 4).entry("s", 1).chunk(100, zlibOf("only ten b")).scrambled();
  const struct {
    const char* name;
    const std::string& bytes;
    int result;
  } cases[] = {
      {"raw size over the limit", huge, FileArchiver::kStreamError},
      {"packed size over the bytes left", packedTooLong, FileArchiver::kStreamError},
      {"name length over the limit", longName, FileArchiver::kStreamError},
      {"chunk that inflates short", shortChunk, FileArchiver::kInflateFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, or a large request in one would be blamed on the next.
    largest = 0;
    EXPECT_EQ(archiver.unpackFromMemory(c.bytes.data(), c.bytes.size(), dest_.c_str(), 0700), c.result);
    EXPECT_LE(largest, size_t(FileArchiver::kMaxChunkSize));
  }
  EXPECT_FALSE(fs::exists(dest_ + "/s"));
}

TEST_F(FileArchiverTest, OtherConstantsUnpackOnlyUnderTheirSettings) {
  fw::util::KeySettings other = fw::util::defaultKeySettings();
  other.archiveInitialByte ^= 0xFF;
  for (uint8_t& byte : other.archiveTable) byte ^= 0x5A;
  // Must come before buildArchive, so that the archive is written with the changed constants. The
  // fixture's archiver already exists at this point and still has to follow them.
  fw::util::setKeySettings(other);
  const std::string archive = buildArchive({{"file", "payload"}});
  EXPECT_EQ(unpackMemory(archive), 0);
  EXPECT_EQ(contents(dest_ + "/file"), "payload");
  // Removed so that the last check speaks of the second attempt alone.
  fs::remove(dest_ + "/file");
  fw::util::resetKeySettings();
  // Only the sign is checked: with the wrong constants the stream turns into arbitrary bytes, and
  // where reading them fails is not fixed.
  EXPECT_LT(unpackMemory(archive), 0);
  EXPECT_FALSE(fs::exists(dest_ + "/file"));
}

TEST_F(FileArchiverTest, RemoveDirectory) {
  folder_.write("out/dest/a/b/c.txt", "c");
  folder_.write("out/dest/a/d.txt", "d");
  folder_.write("out/dest/e.txt", "e");
  // The folder goes together with its contents, while its parent stays.
  EXPECT_EQ(archiver_.removeDirectory(dest_.c_str()), 0);
  EXPECT_FALSE(fs::exists(dest_));
  EXPECT_TRUE(fs::exists(folder_.path() + "/out"));
}

}  // namespace
}  // namespace brisk::common
