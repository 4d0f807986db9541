/*
 * Builds small archives in memory, writes them to a test folder and reads them back through
 * PackFile, checking its results for good, damaged and foreign input. Damaged archives come from
 * patching the bytes of a good one, which ties these tests to the layout: a 56-byte header, 32
 * scrambled index bytes per entry, the names, then the data. Two things outlive a single PackFile:
 * the pool of open handles, which all packs share, and the keystream derived from the current key
 * settings. A test therefore has to close its handles and put the settings back, or later tests in
 * the same process see the difference.
 */
#include "brisk/fw/util/packfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/packwriter.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::util {
namespace {

namespace fs = std::filesystem;
using testing::PackFolder;

// Any result of zero or less ends the loop, so a failed read looks like a short or empty entry and
// shows up only when the caller compares the text.
std::string readAll(PackFile& pack, int handle, int piece) {
  std::string out;
  // At least one byte is allocated, so data() can be used even for a `piece` of 0.
  std::vector<char> buffer(size_t(std::max(piece, 1)));
  for (int n; (n = pack.read(handle, buffer.data(), piece)) > 0;) out.append(buffer.data(), size_t(n));
  return out;
}

const std::vector<PackWriterEntry> kTree = {
    {"sound/a.ogg", "AAAA"},
    {"sound/b.ogg", std::string(70000, 'b')},  // longer than the keystream
    {"sound/se/c.ogg", "C"},
    {"top.txt", ""},
};

TEST(PackFile, ReadsEntriesWholeAndInPieces) {
  PackFolder folder;
  PackFile pack(folder.write("pack.bin", buildPackFile(kTree)));
  ASSERT_TRUE(pack.isOpen());
  EXPECT_EQ(pack.entryCount(), 4);
  for (const auto& entry : kTree) {
    SCOPED_TRACE(entry.name);
    const int whole = pack.open(entry.name.c_str());
    ASSERT_GE(whole, 0);
    EXPECT_EQ(readAll(pack, whole, 1 << 20), entry.data);
    pack.close(whole);
    const int halves = pack.open(entry.name.c_str());
    // Half the size plus one forces a second read that starts inside the entry: 70000 bytes arrive
    // as 35001 and then 34999.
    EXPECT_EQ(readAll(pack, halves, int(entry.data.size() / 2) + 1), entry.data);
    EXPECT_EQ(pack.seek(halves, 0, 2), int64_t(entry.data.size()));
    EXPECT_EQ(pack.read(halves, nullptr, 10), 0);  // reads stop at the entry's end
    pack.close(halves);
  }
  EXPECT_EQ(pack.open("sound"), PackFile::kNoSuchFile);
  EXPECT_EQ(pack.open("missing"), PackFile::kNoSuchFile);
}

TEST(PackFile, SeeksAndRefusesNegativePositions) {
  PackFolder folder;
  PackFile pack(folder.write("pack.bin", buildPackFile({{"x", "0123456789"}})));
  const int handle = pack.open("x");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(pack.seek(handle, 4, 0), 4);
  EXPECT_EQ(pack.seek(handle, 2, 1), 6);
  // From position 6 this would land on -1. The refused seek must leave the position alone, which
  // the next read proves by returning '6'.
  EXPECT_LT(pack.seek(handle, -7, 1), 0);
  char c = 0;
  EXPECT_EQ(pack.read(handle, &c, 1), 1);
  EXPECT_EQ(c, '6');
  EXPECT_EQ(pack.seek(handle, -1, 2), 9);
  // A position past the end is accepted, unlike a negative one; the read there returns 0, not an
  // error.
  EXPECT_EQ(pack.seek(handle, 100, 0), 100);
  EXPECT_EQ(pack.read(handle, &c, 1), 0);
  EXPECT_EQ(pack.read(handle + 1, &c, 1), PackFile::kNoSuchFile);
  EXPECT_EQ(pack.seek(handle + 1, 0, 0), PackFile::kNoSuchFile);
  pack.close(handle);
}

TEST(PackFile, ListsDirectChildren) {
  PackFolder folder;
  PackFile pack(folder.write("pack.bin", buildPackFile(kTree)));
  for (const char* name : {"sound", "sound/", "sound//"}) {
    std::vector<std::string> seen;
    EXPECT_EQ(pack.listDirectory(name, [&](const char* n) {
      seen.push_back(n);
      return true;
    }), 0);
    // The subfolder `se` is not reported, nor is the file inside it.
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "a.ogg", "b.ogg"})) << name;
  }
  std::vector<std::string> stopped;
  pack.listDirectory("sound", [&](const char* n) {
    stopped.push_back(n);
    // Returning false ends the listing, here at the third of four names.
    return stopped.size() < 3;
  });
  EXPECT_EQ(stopped.size(), 3u);
}

// Both numbers are stored big-endian and unscrambled, so header(2, 90) has 2 in byte 15 and 90 in
// byte 23. Callers take only bytes 8 to 55 and keep the first 8 from a good pack.
std::string header(uint64_t count, uint64_t dataStart) {
  std::string out(56, '\0');
  for (int i = 0; i < 8; ++i) {
    out[size_t(8 + i)] = char(count >> (56 - 8 * i));
    out[size_t(16 + i)] = char(dataStart >> (56 - 8 * i));
  }
  return out;
}

// A pack whose index word `word` of entry 0 is replaced (scrambled like the writer does).
std::string withIndexWord(std::string pack, int word, uint64_t value) {
  const uint8_t* table = packKeystream();
  for (int i = 0; i < 8; ++i) {
    const size_t k = size_t(word * 8 + i);
    // The keystream is counted from the start of the index, not of the file: word 2 uses table
    // bytes 16 to 23 and lands on file bytes 72 to 79.
    pack[56 + k] = char(uint8_t(value >> (56 - 8 * i)) ^ table[k]);
  }
  return pack;
}

TEST(PackFile, BrokenOrShortArchivesAreInert) {
  PackFolder folder;
  const std::string good = buildPackFile({{"a", "xyz"}});  // D = 56 + 32 + 2 = 90
  // Each case breaks one bound of the good pack, whose name and NUL fill bytes 88 and 89. Two
  // entries would need 64 index bytes where only 34 lie before the data, and a size of 4 exceeds
  // the 3 bytes stored. The huge entry offset is 2^64 - 2, so adding the size 3 wraps round to 1
  // and a plain check of the sum would accept it.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"55 bytes", std::string(55, '\0')},
      {"count beyond the index area", good.substr(0, 8) + header(2, 90).substr(8, 48) + good.substr(56)},
      {"data start beyond the file", good.substr(0, 8) + header(1, 5000).substr(8, 48) + good.substr(56)},
      {"data start inside the header", good.substr(0, 8) + header(1, 20).substr(8, 48) + good.substr(56)},
      {"name offset in the header", withIndexWord(good, 0, 10)},
      {"name offset at the data start", withIndexWord(good, 0, 90)},
      {"name without its NUL", withIndexWord(good, 0, 89) .substr(0, 89) + "q" + good.substr(90)},
      {"entry data beyond the file", withIndexWord(good, 2, 4)},
      {"entry offset beyond the file", withIndexWord(good, 1, ~0ull - 1)},
      {"truncated index", good.substr(0, 70)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackFile pack(folder.write("broken.bin", c.bytes));
    EXPECT_FALSE(pack.isOpen());
    EXPECT_EQ(pack.open("a"), PackFile::kNoSuchFile);
    EXPECT_EQ(pack.read(0, nullptr, 1), PackFile::kNoSuchFile);
    EXPECT_EQ(pack.seek(0, 0, 0), PackFile::kNoSuchFile);
    EXPECT_EQ(pack.listDirectory("", [](const char*) { return true; }), PackFile::kNoSuchFile);
  }
  PackFile missing((fs::path(folder.path()) / "none.bin").string());
  EXPECT_FALSE(missing.isOpen());
}

TEST(PackFile, EmptyPackIsOpenAndHoldsNothing) {
  PackFolder folder;
  PackFile pack(folder.write("pack.bin", buildPackFile({})));
  EXPECT_TRUE(pack.isOpen());
  EXPECT_EQ(pack.open("a"), PackFile::kNoSuchFile);
  bool called = false;
  // Success with no names, not even "." and "..", tells an empty pack from a broken one, which
  // returns kNoSuchFile.
  EXPECT_EQ(pack.listDirectory("", [&](const char*) { return called = true; }), 0);
  EXPECT_FALSE(called);
}

TEST(PackFile, The129thOpenEntryFails) {
  PackFolder folder;
  PackFile first(folder.write("one.bin", buildPackFile({{"a", "1"}})));
  PackFile second(folder.write("two.bin", buildPackFile({{"b", "2"}})));
  std::vector<std::pair<PackFile*, int>> open;
  for (int i = 0; i < PackFile::kHandleCount; ++i) {
    // Alternating between two packs shows that the limit covers both together. Filling the pool
    // exactly also needs every earlier handle to have been closed.
    PackFile& pack = i % 2 ? second : first;
    const int handle = pack.open(i % 2 ? "b" : "a");
    ASSERT_GE(handle, 0) << i;
    open.emplace_back(&pack, handle);
  }
  EXPECT_EQ(first.open("a"), PackFile::kNoSuchFile);
  // The last handle belongs to `second`, yet closing it makes room for `first`.
  open.back().first->close(open.back().second);
  EXPECT_GE(first.open("a"), 0);
  for (auto [pack, handle] : open) pack->close(handle);
  first.close(open.back().second);
}

TEST(PackFile, OtherConstantsReadOnlyUnderTheirSettings) {
  PackFolder folder;
  KeySettings other = defaultKeySettings();
  other.packCrcSeed = {1, 2, 3, 4};
  setKeySettings(other);
  // The keystream has to be derived again after the settings change and before the pack is built,
  // because the writer scrambles with it.
  descramblePackKeystream(testing::kApplicationKey);
  const std::string bytes = buildPackFile({{"a", "secret"}, {"b", "more"}});
  const std::string path = folder.write("other.bin", bytes);
  {
    PackFile pack(path);
    ASSERT_TRUE(pack.isOpen());
    const int handle = pack.open("a");
    EXPECT_EQ(readAll(pack, handle, 100), "secret");
    pack.close(handle);
  }
  // Resetting the settings alone is not enough; the keystream is rebuilt too, both for the check
  // below and for the tests that follow.
  resetKeySettings();
  descramblePackKeystream(testing::kApplicationKey);
  PackFile pack(path);
  EXPECT_FALSE(pack.isOpen());
}

}  // namespace
}  // namespace brisk::fw::util
