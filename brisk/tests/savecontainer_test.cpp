/*
 * Tests the save container on real files in a temporary folder: layout, grouped writes, refusal of
 * damage, repair, recovery from a backup, and writes that fail or are killed. A damage test builds
 * a good file, edits its raw bytes, reseals the digest when the damage is meant to lie behind it,
 * and opens a fresh container on the result. One test assembles the format by hand, so that the
 * container's reader and writer are not checked only against each other. Tests that drop
 * privileges, limit file size or kill a writer do so in a forked child, which keeps those effects
 * out of the test process.
 */
#include "brisk/fw/db/savecontainer.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/tests/test_support.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/openflags.h"

namespace brisk::fw::db {
namespace {

using Bytes = std::vector<uint8_t>;
// Shared by the containers and by the helpers that open the directory directly; both must use the
// same key, or an edited fixture would be unreadable.
const std::string kKey = brisk::fw::util::keySettings().saveDirectoryKeyText();

// A file that is missing or cannot be opened gives no bytes, just like an empty one, so tests that
// care about absence ask `exists` instead.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Overwrites the file's content directly, without the container's digest or replacement step,
// which is what lets a test plant damage.
void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Reads the highest byte first: six zero bytes, 1 and 2 give 0x0102.
uint64_t big64(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | in[i];
  return value;
}

// Fills the eight bytes from the last to the first, taking the lowest byte of the value each time,
// so `big64` reads back the same number.
void putBig64(uint8_t* out, uint64_t value) {
  for (int i = 7; i >= 0; --i, value >>= 8) out[i] = uint8_t(value);
}

// Recomputes the digest, so a fixture's other damage is what the container sees.
void reseal(Bytes& file) {
  // The digest fills the first 16 bytes and covers the rest as stored, with the directory
  // scrambled. Call this after the last edit; a later change would make the digest wrong again.
  brisk::fw::util::Md5 md5;
  brisk::fw::util::md5UpdateAll(md5, file.data() + 16, file.size() - 16);
  md5.final(file.data());
}

// Applies `edit` to the plain directory (count at 16, records at 24) of a container file.
template <typename Edit>
void editDirectory(Bytes& file, Edit edit) {
  // The directory is 8 bytes of count and 128 records of 32 bytes, 4104 in all, scrambled as one
  // run behind the digest. `edit` gets the start of the file, so its offsets are file offsets. The
  // digest is left stale until `reseal`.
  unscrambleBytes(kKey, file.data() + 16, 4104);
  edit(file.data());
  scrambleBytes(kKey, file.data() + 16, 4104);
}

// Repeatable content that depends on the seed. The `i >> 8` term keeps blocks of 256 bytes from
// repeating: with seed 1, byte 0 is 31 and byte 256 is 32. Size plays no part in the values, so a
// shorter pattern is the beginning of a longer one with the same seed.
Bytes pattern(size_t size, int seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed * 31 + i * 7 + (i >> 8));
  return bytes;
}

// Copies the entry out of the container's buffer. An entry that is absent or refused comes back
// empty; since the container takes no empty entries, the tests read an empty result as "not
// readable".
Bytes read(SaveContainer& container, const std::string& name) {
  EntryData data = container.readEntry(name);
  return data ? Bytes(data.data(), data.data() + data.size()) : Bytes{};
}

// GoogleTest makes a new fixture object for each test, so each starts in a folder of its own. The
// backup (.bck) and the damaged copies (.bad) appear beside the container there.
class SaveContainerTest : public ::testing::Test {
 protected:
  std::string path() const { return folder / "udat_dev.bin"; }
  platform_test::TempFolder folder;
};

TEST(SaveScrambler, RoundTripsEveryLength) {
  // The sizes sit around the places where the scrambler's pattern wraps, 16 for the key digest and
  // 256 for the index, and 4104 is the whole directory.
  for (size_t size : {0, 1, 2, 15, 16, 17, 255, 256, 257, 4104}) {
    Bytes original = pattern(size, int(size));
    Bytes bytes = original;
    scrambleBytes("savesys.dat", bytes.data(), bytes.size());
    // With no bytes nothing can differ, and a single byte is changed by one digest byte that might
    // be zero, so a visible change is asked for from two bytes on.
    if (size > 1) {
      EXPECT_NE(bytes, original) << size;
    }
    unscrambleBytes("savesys.dat", bytes.data(), bytes.size());
    EXPECT_EQ(bytes, original) << size;
  }
}

TEST_F(SaveContainerTest, NewContainerIsAnEmptyVerifiedDirectory) {
  SaveContainer container(path(), kKey);
  Bytes file = readBytes(path());
  // 16 bytes of digest, 8 of count and 128 records of 32 bytes make 4120. The constructor alone
  // has written this; the full directory is there from the start, so the first entry's data begins
  // at 4120.
  ASSERT_EQ(file.size(), 4120u);
  EXPECT_EQ(container.refresh(), SaveContainer::kOk);
  SaveContainer::ReadStatus status;
  // A missing entry in a sound file is reported as `kNoEntry`, which keeps it apart from a file
  // whose directory cannot be relied on.
  EXPECT_FALSE(container.readEntry("savesys.dat", &status));
  EXPECT_EQ(status, SaveContainer::ReadStatus::kNoEntry);
  EXPECT_EQ(container.directory().first, 0);
  struct stat info;
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  // Only the owner may read or write the saves.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(exists(path() + ".bck"));
}

TEST_F(SaveContainerTest, RewrittenEntryMovesBehindTheOthers) {
  SaveContainer container(path(), kKey);
  const Bytes system = pattern(3000, 1);
  const Bytes slot = pattern(5000, 2);
  const Bytes system2 = pattern(7000, 3);
  // The first write puts its data at 4120 and the second right behind it.
  ASSERT_EQ(container.writeEntry("savesys.dat", system.data(), system.size()), SaveContainer::kWritten);
  ASSERT_EQ(container.writeEntry(SaveContainer::entryName(0), slot.data(), slot.size()), SaveContainer::kWritten);
  auto [count, records] = container.directory();
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(records[0].name, "savesys.dat");
  EXPECT_STREQ(records[1].name, "save00000.dat");
  EXPECT_EQ(records[0].offset, 4120u);
  const uint64_t oldSystemSize = records[0].size;
  EXPECT_EQ(records[1].offset, 4120u + oldSystemSize);

  // Rewriting the first entry moves data but not records: "savesys.dat" stays record 0, while the
  // slot's data closes up to 4120 and the new data follows it.
  ASSERT_EQ(container.writeEntry("savesys.dat", system2.data(), system2.size()), SaveContainer::kWritten);
  auto [count2, moved] = container.directory();
  EXPECT_EQ(count2, 2);
  EXPECT_EQ(moved[1].offset, 4120u);
  EXPECT_EQ(moved[0].offset, 4120u + moved[1].size);
  // Header and two entries account for the whole file, so no gap is left where the old data was.
  EXPECT_EQ(readBytes(path()).size(), 4120u + moved[0].size + moved[1].size);

  // A fresh object (a restart) reads the same entries.
  SaveContainer again(path(), kKey);
  EXPECT_EQ(read(again, "savesys.dat"), system2);
  EXPECT_EQ(read(again, "save00000.dat"), slot);
  EXPECT_FALSE(exists(path() + ".bck"));
}

// A write of entries the file already holds byte for byte leaves the file as it is (the framework
// saves its system area at every exit, most often unchanged); any difference replaces it.
TEST_F(SaveContainerTest, WriteOfWhatTheFileHoldsLeavesItInPlace) {
  const Bytes system = pattern(3000, 1), slot = pattern(5000, 2);
  // Same length with one bit different, so comparing sizes would not be enough to notice the
  // change.
  Bytes changed = system;
  changed[1500] ^= 1;
  // `longer` begins with the same 3000 bytes as `system` and adds one, so comparing just the
  // stored length would miss the difference.
  const Bytes longer = pattern(3001, 1), other = pattern(200, 9);
  const struct {
    const char* name;
    std::vector<SaveContainer::EntryWrite> group;
    bool replaced;
  } cases[] = {
      {"the same entry", {{"savesys.dat", system.data(), system.size()}}, false},
      {"both, as stored", {{"save00000.dat", slot.data(), slot.size()}, {"savesys.dat", system.data(), system.size()}}, false},
      {"one byte changed", {{"savesys.dat", changed.data(), changed.size()}}, true},
      {"one byte longer", {{"savesys.dat", longer.data(), longer.size()}}, true},
      {"one stored, one changed", {{"save00000.dat", slot.data(), slot.size()}, {"savesys.dat", changed.data(), changed.size()}}, true},
      {"a new name", {{"save00001.dat", other.data(), other.size()}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new file, because the replacing cases would otherwise change what
    // the next one finds.
    std::filesystem::remove(path());
    SaveContainer container(path(), kKey);
    ASSERT_EQ(container.writeEntry("savesys.dat", system.data(), system.size()), SaveContainer::kWritten);
    ASSERT_EQ(container.writeEntry("save00000.dat", slot.data(), slot.size()), SaveContainer::kWritten);
    const Bytes before = readBytes(path());
    // The inode number tells whether the file was replaced. Equal bytes could not: a rewrite with
    // the same content would look the same.
    struct stat was, now;
    ASSERT_EQ(stat(path().c_str(), &was), 0);

    EXPECT_EQ(container.writeEntries(c.group), SaveContainer::kWritten);
    ASSERT_EQ(stat(path().c_str(), &now), 0);
    // A replacement renames a new file over the container.
    EXPECT_EQ(now.st_ino != was.st_ino, c.replaced);
    if (!c.replaced) {
      EXPECT_EQ(readBytes(path()), before);
    }
    // A second object has to get the entries from the file, so a write that was skipped wrongly
    // cannot hide behind what the first object remembers.
    SaveContainer again(path(), kKey);
    for (const SaveContainer::EntryWrite& write : c.group) {
      EXPECT_EQ(read(again, write.name), Bytes(write.list, write.list + write.size)) << write.name;
    }
    EXPECT_FALSE(exists(path() + ".bck"));
  }
}

// A grouped write replaces the file once: the rewritten entries leave their places, the others
// close up in their order, and the group's data follows at the end in the group's order.
TEST_F(SaveContainerTest, GroupedWriteMovesItsEntriesBehindTheOthersInOneReplacement) {
  SaveContainer container(path(), kKey);
  const Bytes a = pattern(3000, 1), b = pattern(5000, 2), c = pattern(2000, 3);
  ASSERT_EQ(container.writeEntry("savesys.dat", a.data(), a.size()), SaveContainer::kWritten);
  ASSERT_EQ(container.writeEntry("save00001.dat", b.data(), b.size()), SaveContainer::kWritten);
  ASSERT_EQ(container.writeEntry("save00002.dat", c.data(), c.size()), SaveContainer::kWritten);
  // "save00002.dat" is not in the group, so its stored size stays valid and gives the place where
  // the group's data must begin.
  const uint64_t keptSize = container.directory().second[2].size;

  const Bytes a2 = pattern(4000, 4), b2 = pattern(6000, 5), d = pattern(1000, 6);
  // The group's order differs from the directory's on purpose. The data must end up as 00002,
  // 00001, 00012, savesys, while the old names keep their records and the new one takes the
  // fourth.
  ASSERT_EQ(container.writeEntries({{"save00001.dat", b2.data(), b2.size()},
                                    {"save00012.dat", d.data(), d.size()},
                                    {"savesys.dat", a2.data(), a2.size()}}),
            SaveContainer::kWritten);
  auto [count, records] = container.directory();
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(records[0].name, "savesys.dat");
  EXPECT_STREQ(records[1].name, "save00001.dat");
  EXPECT_STREQ(records[2].name, "save00002.dat");
  EXPECT_STREQ(records[3].name, "save00012.dat");
  EXPECT_EQ(records[2].offset, 4120u);
  EXPECT_EQ(records[1].offset, 4120u + keptSize);
  // Each offset is checked against the end of the entry before it, so the chain from 4120 to the
  // end of the file has neither gaps nor overlaps.
  EXPECT_EQ(records[3].offset, records[1].offset + records[1].size);
  EXPECT_EQ(records[0].offset, records[3].offset + records[3].size);
  EXPECT_EQ(readBytes(path()).size(), records[0].offset + records[0].size);
  EXPECT_FALSE(exists(path() + ".bck"));

  SaveContainer again(path(), kKey);
  EXPECT_EQ(read(again, "savesys.dat"), a2);
  EXPECT_EQ(read(again, "save00001.dat"), b2);
  EXPECT_EQ(read(again, "save00002.dat"), c);
  EXPECT_EQ(read(again, "save00012.dat"), d);
}

TEST_F(SaveContainerTest, GroupedWriteThatCannotGoWholeWritesNothing) {
  SaveContainer container(path(), kKey);
  const Bytes value = pattern(40, 9);
  // 127 of the 128 places are used, which leaves exactly one for a new name.
  for (int slot = 0; slot < 127; ++slot) {
    ASSERT_EQ(container.writeEntry(SaveContainer::entryName(slot), value.data(), value.size()), SaveContainer::kWritten);
  }
  const Bytes before = readBytes(path());
  const Bytes other = pattern(50, 10);
  // In the first three rows the leading entry could be written if it stood alone. An
  // implementation that wrote entries one by one would therefore change the file before it met the
  // one that fails.
  struct Row {
    const char* what;
    std::vector<SaveContainer::EntryWrite> group;
    int result;
  } rows[] = {
      {"one free place, two new names",
       {{"savesys.dat", other.data(), other.size()}, {"save00200.dat", other.data(), other.size()}},
       SaveContainer::kContainerFull},
      {"a name twice", {{"save00001.dat", other.data(), other.size()}, {"save00001.dat", value.data(), value.size()}},
       SaveContainer::kWriteFailed},
      {"an empty entry", {{"save00001.dat", other.data(), other.size()}, {"save00002.dat", other.data(), 0}},
       SaveContainer::kWriteFailed},
      {"no entry", {}, SaveContainer::kWriteFailed},
  };
  // The rows share one container and one file; this works because a refused group must leave both
  // ready for the next.
  for (const Row& row : rows) {
    EXPECT_EQ(container.writeEntries(row.group), row.result) << row.what;
    EXPECT_EQ(readBytes(path()), before) << row.what;
  }
  // The last free place still takes one new name with a rewrite beside it.
  EXPECT_EQ(container.writeEntries({{"save00001.dat", other.data(), other.size()},
                                    {"savesys.dat", other.data(), other.size()}}),
            SaveContainer::kWritten);
  // The refusals above have not used up the free place or left the container unable to write.
  EXPECT_EQ(read(container, "save00001.dat"), other);
  EXPECT_EQ(read(container, "savesys.dat"), other);
}

TEST_F(SaveContainerTest, LargeIncompressibleEntryFitsItsRoom) {
  SaveContainer container(path(), kKey);
  // Random bytes do not deflate: the packed form comes out a little longer than the content, so a
  // buffer sized by the content would be too small. The fixed seed makes the same noise in each
  // run.
  Bytes noise(4915200 + 100);
  std::mt19937 random(7);
  for (auto& byte : noise) byte = uint8_t(random());
  ASSERT_EQ(container.writeEntry("save00001.dat", noise.data(), noise.size()), SaveContainer::kWritten);
  EXPECT_EQ(read(container, "save00001.dat"), noise);
}

TEST_F(SaveContainerTest, DirectoryHolds128NamesAndRefusesThe129th) {
  SaveContainer container(path(), kKey);
  const Bytes value = pattern(40, 9);
  ASSERT_EQ(container.writeEntry("savesys.dat", value.data(), value.size()), SaveContainer::kWritten);
  // "savesys.dat" and slots 0 to 126 fill the 128 places, so slot 127 would be the 129th name.
  for (int slot = 0; slot < 127; ++slot) {
    ASSERT_EQ(container.writeEntry(SaveContainer::entryName(slot), value.data(), value.size()), SaveContainer::kWritten)
        << slot;
  }
  const Bytes before = readBytes(path());
  // A full directory has its own result, so a caller can tell it from a failed write.
  EXPECT_EQ(container.writeEntry(SaveContainer::entryName(127), value.data(), value.size()),
            SaveContainer::kContainerFull);
  EXPECT_EQ(readBytes(path()), before);
  // A name that is there already is still rewritten.
  EXPECT_EQ(container.writeEntry(SaveContainer::entryName(126), value.data(), value.size()), SaveContainer::kWritten);
}

TEST_F(SaveContainerTest, CountAbove128ReadsAs128Records) {
  { SaveContainer make(path(), kKey); }
  Bytes file = readBytes(path());
  // The count claims 200 records, but the directory has room for 128 and they are still blank.
  // Reading must stop at the room there is and not follow the count past it.
  editDirectory(file, [](uint8_t* plain) { putBig64(plain + 16, 200); });
  reseal(file);
  writeBytes(path(), file);
  SaveContainer container(path(), kKey);
  EXPECT_EQ(container.refresh(), SaveContainer::kOk);
  EXPECT_EQ(container.directory().first, 128);
  const Bytes value = pattern(10, 1);
  // The count marks the records as used although they hold no names; a save must still find a
  // place among them.
  EXPECT_EQ(container.writeEntry("savesys.dat", value.data(), value.size()), SaveContainer::kWritten);
  EXPECT_EQ(read(container, "savesys.dat"), value);
}

// Allocations of the container, counted, so a test sees that a hostile length is never asked for.
struct CountingAllocator {
  // The allocator's lambdas capture nothing, so the list of requests is static and shared by the
  // containers that use it. A test clears it before it measures.
  static inline std::mutex mutex;
  static inline std::vector<size_t> requests;
  static SaveAllocator make() {
    return {[](size_t size) -> void* {
              {
                std::lock_guard lock(mutex);
                requests.push_back(size);
              }
              // The request is noted before the allocation is tried, so one too large to be met is
              // counted too. Failure gives null and throws nothing.
              return ::operator new(size, std::nothrow);
            },
            [](void* block) { ::operator delete(block); }};
  }
  static size_t largest() {
    std::lock_guard lock(mutex);
    size_t most = 0;
    for (size_t size : requests) most = std::max(most, size);
    return most;
  }
};

TEST_F(SaveContainerTest, DamagedEntriesAreRefusedBeforeAllocation) {
  const Bytes value = pattern(20000, 4);
  {
    SaveContainer make(path(), kKey);
    ASSERT_EQ(make.writeEntry("save00002.dat", value.data(), value.size()), SaveContainer::kWritten);
  }
  const Bytes good = readBytes(path());
  uint64_t offset = 0;
  uint64_t size = 0;
  {
    Bytes copy = good;
    // Here `editDirectory` only serves to read the first record on a copy that is thrown away. A
    // record is 16 bytes of name, then the offset at 16 and the size at 24.
    editDirectory(copy, [&](uint8_t* plain) {
      offset = big64(plain + 24 + 16);
      size = big64(plain + 24 + 24);
    });
  }
  // The stored size includes the 8-byte length in front of the deflated bytes.
  const uint64_t packed = size - 8;
  struct Row {
    const char* what;
    std::function<void(Bytes&)> damage;
    SaveContainer::ReadStatus status;
  };
  // The returned function keeps copies of the entry's offset and the length, so `offset` must be
  // known before the rows are built. The length stands unscrambled in front of the entry's data
  // and can be overwritten directly.
  auto setLength = [&](uint64_t length) { return [=](Bytes& f) { putBig64(f.data() + offset, length); }; };
  auto setRecord = [&](uint64_t newOffset, uint64_t newSize) {
    return [=](Bytes& f) {
      editDirectory(f, [&](uint8_t* plain) {
        putBig64(plain + 24 + 16, newOffset);
        putBig64(plain + 24 + 24, newSize);
      });
    };
  };
  // What is wrong inside an entry gives `kNoEntry`; a record that points outside the data area
  // gives `kDamaged`. The wrapping size makes offset + size come to 1 in 64 bits, so a plain
  // comparison of the sum with the file's size would let it pass. The limit of 1032 is the most
  // that deflate can expand a byte. The garbage lies in the offset of the sixth record, so free
  // records are checked as well as the one asked for.
  const Row rows[] = {
      {"length 0", setLength(0), SaveContainer::ReadStatus::kNoEntry},
      {"length with the sign bit", setLength(uint64_t(1) << 63), SaveContainer::ReadStatus::kNoEntry},
      {"length over 64 MiB", setLength((64u << 20) + 1), SaveContainer::ReadStatus::kNoEntry},
      {"length of 1 TiB", setLength(uint64_t(1) << 40), SaveContainer::ReadStatus::kNoEntry},
      {"length above 1032 x packed", setLength(packed * 1032 + 1), SaveContainer::ReadStatus::kNoEntry},
      {"length one short", setLength(value.size() - 1), SaveContainer::ReadStatus::kNoEntry},
      {"length one long", setLength(value.size() + 1), SaveContainer::ReadStatus::kNoEntry},
      {"entry of 8 bytes", setRecord(offset, 8), SaveContainer::ReadStatus::kNoEntry},
      {"entry cut short", setRecord(offset, size - 1), SaveContainer::ReadStatus::kNoEntry},
      {"offset inside the directory", setRecord(100, size), SaveContainer::ReadStatus::kDamaged},
      {"size past the end", setRecord(offset, size + 1), SaveContainer::ReadStatus::kDamaged},
      {"offset past the end", setRecord(good.size() + 1, 0), SaveContainer::ReadStatus::kDamaged},
      {"offset + size wraps", setRecord(offset, ~uint64_t(0) - offset + 2), SaveContainer::ReadStatus::kDamaged},
      {"garbage in a free record",
       [](Bytes& f) { editDirectory(f, [](uint8_t* plain) { plain[24 + 32 * 5 + 20] = 1; }); },
       SaveContainer::ReadStatus::kDamaged},
  };
  const SaveAllocator counting = CountingAllocator::make();
  for (const Row& row : rows) {
    Bytes file = good;
    row.damage(file);
    // With a correct digest the file passes the first check, and the test reaches the checks of
    // records and lengths.
    reseal(file);
    writeBytes(path(), file);
    // Cleared before the constructor runs, because opening the container already allocates.
    CountingAllocator::requests.clear();
    SaveContainer container(path(), kKey, &counting);
    SaveContainer::ReadStatus status;
    EXPECT_FALSE(container.readEntry("save00002.dat", &status)) << row.what;
    EXPECT_EQ(status, row.status) << row.what;
    // The verify buffer (1 MiB) is the largest block; no request follows a hostile length.
    EXPECT_LE(CountingAllocator::largest(), size_t(1) << 20) << row.what;
    EXPECT_EQ(readBytes(path()), file) << row.what << ": reading changes nothing";
  }
}

// Damage found by a save: the file is kept aside intact and a working container takes its place.
TEST_F(SaveContainerTest, SaveAfterDamageKeepsTheFileAsideAndCarriesIntactEntries) {
  const Bytes system = pattern(3000, 1);
  const Bytes slot0 = pattern(4000, 2);
  const Bytes slot1 = pattern(5000, 3);
  const Bytes fresh = pattern(6000, 4);
  Bytes good;
  uint64_t slot0Offset = 0;
  {
    SaveContainer make(path(), kKey);
    make.writeEntry("savesys.dat", system.data(), system.size());
    make.writeEntry("save00000.dat", slot0.data(), slot0.size());
    make.writeEntry("save00001.dat", slot1.data(), slot1.size());
    // Taken from the good file, so the damage can be placed inside the middle entry.
    slot0Offset = make.directory().second[1].offset;
  }
  good = readBytes(path());
  struct Row {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<std::string> carried;
  };
  // Byte 20 of an entry lies behind its 8-byte length, in the packed data. Cutting 10 bytes hurts
  // just the last entry. With another key the digest is right but the directory cannot be read, so
  // there are no names to carry. A wrong digest alone costs no entry, as each can still be
  // unpacked.
  const Row rows[] = {
      {"a flipped byte in one entry", [&](Bytes& f) { f[slot0Offset + 20] ^= 0x40; }, {"savesys.dat", "save00001.dat"}},
      {"a truncated file", [&](Bytes& f) { f.resize(f.size() - 10); }, {"savesys.dat", "save00000.dat"}},
      {"another directory key",
       [&](Bytes& f) {
         unscrambleBytes(kKey, f.data() + 16, 4104);
         scrambleBytes("00000000000000000000000000000000", f.data() + 16, 4104);
         reseal(f);
       },
       {}},
      {"a flipped digest byte", [&](Bytes& f) { f[3] ^= 1; }, {"savesys.dat", "save00000.dat", "save00001.dat"}},
  };
  int round = 0;
  for (const Row& row : rows) {
    Bytes damaged = good;
    row.damage(damaged);
    writeBytes(path(), damaged);
    SaveContainer container(path(), kKey);
    // A refresh reports the damage and leaves it there; the save that follows does the repair.
    EXPECT_EQ(container.refresh(), SaveContainer::kDamaged) << row.what;
    EXPECT_EQ(container.writeEntry("save00005.dat", fresh.data(), fresh.size()), SaveContainer::kWrittenAfterRepair)
        << row.what;
    // The folder is not cleared between rows, so the kept copies pile up as .bad, .bad1, .bad2 and
    // .bad3. An earlier copy must not be overwritten by a later one.
    const std::string aside = path() + ".bad" + (round == 0 ? "" : std::to_string(round));
    EXPECT_EQ(container.damagedCopyPath(), aside) << row.what;
    EXPECT_EQ(readBytes(aside), damaged) << row.what;
    EXPECT_EQ(container.refresh(), SaveContainer::kOk);
    EXPECT_EQ(read(container, "save00005.dat"), fresh) << row.what;
    std::vector<std::string> carried;
    // The names are tried in the same order as the rows list them, since the two vectors are
    // compared in order.
    for (const char* name : {"savesys.dat", "save00000.dat", "save00001.dat"}) {
      if (!read(container, name).empty()) carried.push_back(name);
    }
    EXPECT_EQ(carried, row.carried) << row.what;
    if (!read(container, "savesys.dat").empty()) {
      EXPECT_EQ(read(container, "savesys.dat"), system);
    }
    ++round;
  }
}

// The count is the damaged part: a repair still carries every entry, whatever the count says.
TEST_F(SaveContainerTest, RepairCarriesEveryIntactEntryWhateverTheCount) {
  std::vector<std::pair<std::string, Bytes>> entries;
  entries.emplace_back("savesys.dat", pattern(700, 0));
  // Each entry gets its own length and seed, so content returned under the wrong name would be
  // noticed.
  for (int slot = 0; slot < 9; ++slot) entries.emplace_back(SaveContainer::entryName(slot), pattern(800 + slot, slot + 1));
  {
    SaveContainer make(path(), kKey);
    for (const auto& [name, content] : entries) {
      ASSERT_EQ(make.writeEntry(name, content.data(), content.size()), SaveContainer::kWritten);
    }
  }
  const Bytes good = readBytes(path());
  // One count is lower than the ten entries, one denies them all and one is far above the 128
  // places. The records themselves are untouched, so a repair that goes through the records and
  // not the count finds all ten.
  for (uint64_t count : {uint64_t(3), uint64_t(0), uint64_t(0xFFFFFFFF)}) {
    Bytes damaged = good;
    editDirectory(damaged, [count](uint8_t* plain) { putBig64(plain + 16, count); });
    reseal(damaged);
    writeBytes(path(), damaged);
    SaveContainer container(path(), kKey);
    ASSERT_EQ(container.refresh(), SaveContainer::kDamaged) << count;
    // `repair()` does the same work as a save on a damaged file, but adds no entry of its own.
    EXPECT_EQ(container.repair(), SaveContainer::kWrittenAfterRepair) << count;
    EXPECT_EQ(container.refresh(), SaveContainer::kOk) << count;
    EXPECT_EQ(container.directory().first, 10) << count;
    for (const auto& [name, content] : entries) EXPECT_EQ(read(container, name), content) << count << " " << name;
  }
}

// Each repair says once what it cost: the names of the damaged directory's entries that the new
// container lacks, or that some could not be named; the damaged copy under the suffix asked for.
TEST_F(SaveContainerTest, ARepairTellsOnceWhichEntriesItLost) {
  const Bytes system = pattern(3000, 1);
  const Bytes slot0 = pattern(4000, 2);
  const Bytes slot1 = pattern(5000, 3);
  uint64_t slot0Offset = 0, slot1Offset = 0;
  {
    SaveContainer make(path(), kKey);
    make.writeEntry("savesys.dat", system.data(), system.size());
    make.writeEntry("save00010.dat", slot0.data(), slot0.size());
    make.writeEntry("save00011.dat", slot1.data(), slot1.size());
    // The offsets are kept from the good file; the rows use them to decide exactly which entries a
    // cut or a flipped byte reaches.
    slot0Offset = make.directory().second[1].offset;
    slot1Offset = make.directory().second[2].offset;
  }
  const Bytes good = readBytes(path());
  struct Row {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* suffix;  // null: the default
    std::vector<std::string> lost;
    bool unnamedLost;
  };
  // The first cut ends in the middle of slot 10, so slots 10 and 11 are lost and the system entry
  // stays. The last one ends just where slot 11 begins and costs that slot alone. Where the
  // directory is unreadable or too short, no names are known and `unnamedLost` says so.
  const Row rows[] = {
      {"cut in half", [&](Bytes& f) { f.resize(size_t(slot0Offset + (slot1Offset - slot0Offset) / 2)); }, nullptr,
       {"save00010.dat", "save00011.dat"}, false},
      {"a flipped byte in one entry", [&](Bytes& f) { f[slot1Offset + 20] ^= 0x40; }, nullptr, {"save00011.dat"}, false},
      {"a flipped digest byte", [&](Bytes& f) { f[3] ^= 1; }, nullptr, {}, false},
      {"another directory key",
       [&](Bytes& f) {
         unscrambleBytes(kKey, f.data() + 16, 4104);
         scrambleBytes("00000000000000000000000000000000", f.data() + 16, 4104);
         reseal(f);
       },
       nullptr, {}, true},
      {"too short for a directory", [&](Bytes& f) { f.resize(100); }, nullptr, {}, true},
      {"under another suffix", [&](Bytes& f) { f.resize(size_t(slot1Offset)); }, ".other-bad", {"save00011.dat"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // An empty folder for each row makes the damaged copy take the plain suffix; a copy left by
    // the row before would push it on to a numbered one.
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path());
    Bytes damaged = good;
    row.damage(damaged);
    writeBytes(path(), damaged);
    SaveContainer container(path(), kKey);
    EXPECT_TRUE(container.takeRepairs().empty()) << "nothing repaired yet";
    // The suffix must be set before the repair, which is when the damaged file gets its name.
    if (row.suffix) container.setDamagedCopySuffix(row.suffix);
    ASSERT_EQ(container.repair(), SaveContainer::kWrittenAfterRepair);
    const std::vector<SaveContainer::Repair> repairs = container.takeRepairs();
    ASSERT_EQ(repairs.size(), 1u);
    const std::string aside = path() + (row.suffix ? row.suffix : ".bad");
    EXPECT_EQ(repairs[0].damagedCopy, aside);
    EXPECT_EQ(readBytes(aside), damaged);
    EXPECT_EQ(repairs[0].lost, row.lost);
    EXPECT_EQ(repairs[0].unnamedLost, row.unnamedLost);
    EXPECT_TRUE(container.takeRepairs().empty()) << "told once";
    if (row.suffix) {
      EXPECT_FALSE(exists(path() + ".bad"));
    }
  }

  // A backup that verifies: what the damaged file held and the backup lacks is lost.
  std::filesystem::remove_all(folder.path());
  std::filesystem::create_directories(folder.path());
  {
    SaveContainer make(path(), kKey);
    make.writeEntry("savesys.dat", system.data(), system.size());
  }
  // The backup holds just the system entry, while the damaged file put in place next still names
  // three.
  writeBytes(path() + ".bck", readBytes(path()));
  Bytes damaged = good;
  damaged[slot0Offset + 20] ^= 0x40;
  writeBytes(path(), damaged);
  // The constructor itself recovers from the backup, so a repair is on record without a call to
  // `repair()`.
  SaveContainer recovered(path(), kKey);
  const std::vector<SaveContainer::Repair> repairs = recovered.takeRepairs();
  ASSERT_EQ(repairs.size(), 1u);
  // Slot 11 is lost although its bytes are intact in the damaged file: the backup takes the place
  // of the whole container and nothing is merged into it.
  EXPECT_EQ(repairs[0].lost, (std::vector<std::string>{"save00010.dat", "save00011.dat"}));
  EXPECT_FALSE(repairs[0].unnamedLost);
}

// The format written out by hand from its description, with a scrambler of its own: a 16-byte MD5
// of the rest of the file, then the big-endian count and 32-byte records (name, offset, size) scrambled
// with the directory key, then each entry's big-endian length and its deflated bytes scrambled with
// its name.
void scrambleByHand(const std::string& key, uint8_t* b, size_t n) {
  uint8_t d[16];
  brisk::fw::util::Md5 md5;
  brisk::fw::util::md5UpdateAll(md5, key.data(), key.size());
  md5.final(d);
  // The key's 16 digest bytes repeat along the data, and the position is mixed in so that equal
  // bytes do not give equal results every 16 bytes.
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(b[i] ^ d[i % 16] ^ (i % 256));
  // Each byte is then mixed with the one before it, already changed. Two zero bytes become d[0]
  // and d[1] ^ 1 ^ d[0]. Going upwards matters: downwards would mix in neighbours that have not
  // been chained yet.
  for (size_t i = 1; i < n; ++i) b[i] ^= b[i - 1];
}

Bytes containerByHand(const std::string& key, const std::vector<std::pair<std::string, Bytes>>& entries) {
  // The zeros serve as padding behind the names and as the content of the free records.
  Bytes file(4120, 0);
  putBig64(file.data() + 16, entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, content] = entries[i];
    Bytes packed(compressBound(uLong(content.size())));
    uLongf packedSize = uLongf(packed.size());
    // `packedSize` goes in as the room available and comes back as the length used. The
    // compression level has to match the container's, or the packed bytes would differ even though
    // they unpack to the same content.
    EXPECT_EQ(compress2(packed.data(), &packedSize, content.data(), uLong(content.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    packed.resize(packedSize);
    scrambleByHand(name, packed.data(), packed.size());
    uint8_t* record = file.data() + 24 + 32 * i;
    std::memcpy(record, name.data(), name.size());
    // The offset is the file's size before this entry is added, 4120 for the first. The record
    // must be filled in before the inserts below, which may move the file's buffer and leave
    // `record` pointing at the old one.
    putBig64(record + 16, file.size());
    putBig64(record + 24, 8 + packed.size());
    Bytes length(8);
    putBig64(length.data(), content.size());
    file.insert(file.end(), length.begin(), length.end());
    file.insert(file.end(), packed.begin(), packed.end());
  }
  // Scrambled only now, when the records are complete, and sealed after that because the digest
  // covers the scrambled form.
  scrambleByHand(key, file.data() + 16, 4104);
  reseal(file);
  return file;
}

std::string hex(const uint8_t* bytes, size_t size) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < size; ++i) {
    // Two digits and the NUL that `snprintf` adds fill the three characters.
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

TEST_F(SaveContainerTest, ContainerBytesMatchTheFormatAssembledByHand) {
  // Written out here instead of taken from the settings, so a change of the built-in key fails
  // this test: files saved under the old key would no longer open.
  const std::string key = "F1A86C3E02C6D93A5C8E31F6B0D74A29";
  EXPECT_EQ(kKey, key) << "the built-in directory key";
  const struct {
    std::vector<std::pair<std::string, Bytes>> entries;
    const char* digest;  // of the file assembled by hand, computed apart from this code
  } cases[] = {
      {{}, "5fd2414bf8ad1ff3bfac68a949d9861e"},
      {{{"savesys.dat", pattern(300, 1)}, {"save00007.dat", pattern(40, 2)}}, "4e70c3c5bdef3d3be88ef4b980b44949"},
  };
  for (const auto& c : cases) {
    const Bytes byHand = containerByHand(key, c.entries);
    // The first 16 bytes are the digest of everything behind them, so this one comparison fixes
    // the whole file made by hand.
    ASSERT_EQ(hex(byHand.data(), 16), c.digest);
    // The container reads the file made by hand...
    writeBytes(path(), byHand);
    {
      SaveContainer container(path(), key);
      ASSERT_EQ(container.refresh(), SaveContainer::kOk) << c.digest;
      EXPECT_EQ(container.directory().first, int(c.entries.size())) << c.digest;
      for (const auto& [name, content] : c.entries) EXPECT_EQ(read(container, name), content) << name;
    }
    // ...and writes the same entries into the same bytes.
    unlink(path().c_str());
    {
      SaveContainer container(path(), key);
      // Writing the entries one after another, each with a replacement of the file, must give the
      // same bytes as laying them out in one go.
      for (const auto& [name, content] : c.entries) {
        ASSERT_EQ(container.writeEntry(name, content.data(), content.size()), SaveContainer::kWritten);
      }
    }
    EXPECT_EQ(readBytes(path()), byHand) << c.digest;
  }
}

TEST_F(SaveContainerTest, DamagedOrMissingContainerIsRecoveredFromAVerifiedBackup) {
  const Bytes value = pattern(900, 5);
  {
    SaveContainer make(path(), kKey);
    make.writeEntry("savesys.dat", value.data(), value.size());
  }
  const Bytes good = readBytes(path());
  // The missing round comes first and the damaged one second; just the second has a file worth
  // keeping aside.
  for (bool missing : {true, false}) {
    writeBytes(path() + ".bck", good);
    if (missing) {
      unlink(path().c_str());
    } else {
      Bytes damaged = good;
      // The third byte from the end lies in the packed data of the last entry, and the digest is
      // not renewed, so the file fails its check.
      damaged[damaged.size() - 3] ^= 0xff;
      writeBytes(path(), damaged);
    }
    // Recovery happens in the constructor: the file is already the good one when it is read on the
    // next line, and the backup is gone afterwards.
    SaveContainer container(path(), kKey);
    EXPECT_EQ(readBytes(path()), good) << missing;
    EXPECT_EQ(read(container, "savesys.dat"), value) << missing;
    EXPECT_FALSE(exists(path() + ".bck"));
  }
  EXPECT_TRUE(exists(path() + ".bad")) << "the damaged container was kept";
}

// Runs `body` in a child process and returns its exit status (or -signal).
template <typename Body>
int inChild(Body body) {
  pid_t pid = fork();
  // `_exit` leaves without the parent's exit handlers and without flushing copied output buffers a
  // second time. An exit status carries 8 bits, so bodies return small numbers.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal comes back negative, -9 for SIGKILL, and cannot be mistaken for a body's own
  // result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Runs `body` in a child process as a user that file permissions stop: the test's own user, or for
// root, which they do not stop, the unprivileged "nobody", given `folder` and what it holds first.
template <typename Body>
int inChildWithoutPrivilege(const std::string& folder, Body body) {
  return inChild([&] {
    // Permission bits do not stop root, so a test run as root would see the file as readable and
    // prove nothing.
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
      const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
      // Ownership is handed over while the child is still root. The codes 101 and 102 differ from
      // those the body returns, so a failed setup is not taken for a failed test.
      if (chown(folder.c_str(), uid, gid) != 0) return 101;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (chown(entry.path().c_str(), uid, gid) != 0) return 101;
      }
      // The order matters: the groups are dropped first and the user last, because after `setuid`
      // the process may no longer change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return 102;
    }
    return body();
  });
}

TEST_F(SaveContainerTest, UnreadableContainerIsNotReplaced) {
  const Bytes value = pattern(900, 5);
  {
    SaveContainer make(path(), kKey);
    make.writeEntry("savesys.dat", value.data(), value.size());
  }
  const Bytes good = readBytes(path());
  // The content stays good and just the permission to read it goes. The container must report a
  // read failure here, as taking the file for damaged would put a new one in place of sound saves.
  chmod(path().c_str(), 0);
  // The folder stays writable to the child, so a container taken for damaged would be replaced.
  const int result = inChildWithoutPrivilege(folder.path(), [&] {
    if (access(path().c_str(), R_OK) == 0) return 103;  // the file must be unreadable to the child
    SaveContainer container(path(), kKey);
    if (container.writeEntry("savesys.dat", value.data(), value.size()) != SaveContainer::kWriteFailed) return 1;
    return container.refresh() == SaveContainer::kReadFailed ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  // Readable again so that the test itself can compare the bytes.
  chmod(path().c_str(), 0600);
  EXPECT_EQ(readBytes(path()), good);
  EXPECT_FALSE(exists(path() + ".bck"));
  EXPECT_FALSE(exists(path() + ".bad"));
}

// The same for a folder in the container's place, which stops root too.
TEST_F(SaveContainerTest, FolderInTheContainersPlaceIsLeftAlone) {
  // Opening a folder as a container file fails whoever runs the test, so no child process is
  // needed here.
  std::filesystem::create_directories(path());
  std::ofstream(path() + "/keep.txt") << "kept";
  const Bytes value = pattern(900, 5);
  SaveContainer container(path(), kKey);
  EXPECT_EQ(container.writeEntry("savesys.dat", value.data(), value.size()), SaveContainer::kWriteFailed);
  EXPECT_EQ(container.refresh(), SaveContainer::kReadFailed);
  // The file inside shows that the folder was neither emptied nor moved away.
  EXPECT_EQ(readBytes(path() + "/keep.txt"), Bytes({'k', 'e', 'p', 't'}));
  EXPECT_FALSE(exists(path() + ".bck"));
  EXPECT_FALSE(exists(path() + ".bad"));
}

TEST_F(SaveContainerTest, FailedWriteLeavesTheContainerAsItWas) {
  const Bytes small = pattern(500, 6);
  {
    SaveContainer make(path(), kKey);
    make.writeEntry("savesys.dat", small.data(), small.size());
  }
  const Bytes before = readBytes(path());
  int result = inChild([&] {
    // Set in the child because the limit holds for the whole process. It leaves 2000 bytes beyond
    // the present file, far less than 100000 random bytes need even when packed.
    rlimit limit{before.size() + 2000, before.size() + 2000};
    // Going over the limit raises SIGXFSZ, which would end the child. With the signal ignored the
    // write returns an error instead, and that is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    Bytes noise(100000);
    std::mt19937 random(3);
    for (auto& byte : noise) byte = uint8_t(random());
    SaveContainer container(path(), kKey);
    return container.writeEntry("save00000.dat", noise.data(), noise.size()) == SaveContainer::kWriteFailed ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  // The failed attempt must not have touched the old file, which still holds its one entry.
  EXPECT_EQ(readBytes(path()), before);
  EXPECT_FALSE(exists(path() + ".bck"));
}

// The container's files go through the framework's table of 64 file handles: with every handle
// taken, a save reports failure and changes nothing; with handles free again it goes through.
TEST_F(SaveContainerTest, SaveWithoutAFreeFileHandleFailsCleanly) {
  using brisk::fw::util::FileUtil;
  const Bytes first = pattern(500, 8), second = pattern(700, 9);
  // Opened while handles are still free, so that the failure below comes from the save and not
  // from the constructor.
  SaveContainer container(path(), kKey);
  ASSERT_EQ(container.writeEntry("savesys.dat", first.data(), first.size()), SaveContainer::kWritten);
  const Bytes before = readBytes(path());
  std::vector<int> handles;
  // Opens the same file again and again until the table refuses, which fills it whatever number of
  // handles was in use before.
  for (int handle; (handle = FileUtil::open(path().c_str(), brisk::fw::util::kCrtReadBinary, 0)) >= 0;) {
    handles.push_back(handle);
  }
  EXPECT_EQ(container.writeEntry("savesys.dat", second.data(), second.size()), SaveContainer::kWriteFailed);
  // `readBytes` uses a stream of its own, but the save at the end needs handles from the table
  // again.
  for (int handle : handles) FileUtil::close(handle);
  EXPECT_EQ(readBytes(path()), before);
  EXPECT_FALSE(exists(path() + ".bck"));
  // The same container object goes on working: the failed save has not left it in a state that
  // blocks later ones.
  EXPECT_EQ(container.writeEntry("savesys.dat", second.data(), second.size()), SaveContainer::kWritten);
  EXPECT_EQ(read(container, "savesys.dat"), second);
}

// A child saves in a loop and is killed at moments drawn from a fixed seed: each time the
// container verifies and holds one of the slot contents that were written, whole.
TEST_F(SaveContainerTest, KilledWriterLeavesTheOldOrTheNewContainer) {
  const Bytes system = pattern(2000, 99);
  {
    SaveContainer make(path(), kKey);
    make.writeEntry("savesys.dat", system.data(), system.size());
  }
  // The first four bytes hold the round number. The parent can read it back from the file, build
  // the content of that round and compare it whole. The length runs from 30000 to 36000 bytes, so
  // successive saves also differ in size.
  auto slotContent = [](uint32_t round) {
    Bytes bytes = pattern(30000 + round % 7 * 1000, int(round));
    std::memcpy(bytes.data(), &round, sizeof round);
    return bytes;
  };
  std::mt19937 random(20261217);
  // The round the next child starts with, one past the last save found in the file, so the content
  // keeps changing from one child to the next.
  uint32_t firstRound = 0;
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    int finished[2];
    ASSERT_EQ(pipe(finished), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(finished[0]);
      SaveContainer container(path(), kKey);
      for (uint32_t round = firstRound;; ++round) {
        Bytes content = slotContent(round);
        // A negative result ends the child normally with status 1. The parent expects death by a
        // signal and so notices a writer that failed on its own.
        if (container.writeEntry("save00003.dat", content.data(), content.size()) < 0) _exit(1);
        // One byte for each finished save; the last round of the parent may wait for it.
        char done = 1;
        (void)!write(finished[1], &done, 1);
      }
    }
    // The parent keeps no writing end, so a child that dies early ends the wait in `poll` at once
    // and not after its 30 seconds.
    close(finished[1]);
    if (round == kRounds - 1 && firstRound == 0) {
      // A loaded machine can make every drawn moment fall before the first save ends; the last
      // round then waits for one finished save, so the run always covers a completed write.
      pollfd wait{finished[0], POLLIN, 0};
      poll(&wait, 1, 30000);
    } else {
      // Between 5 and just under 150 ms, so the kill can fall before, inside or between saves.
      usleep(useconds_t(5000 + random() % 145000));
    }
    // SIGKILL cannot be caught, so the child gets no chance to tidy up a half-done save.
    kill(pid, SIGKILL);
    close(finished[0]);
    int status = 0;
    // Once the child has been waited for, nothing else writes to the folder and the file can be
    // examined.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

    // Opened the way a restart would be: whatever the dead writer left behind is met by the
    // constructor first, and the container must verify after it.
    SaveContainer container(path(), kKey);
    ASSERT_EQ(container.refresh(), SaveContainer::kOk) << round;
    EXPECT_EQ(read(container, "savesys.dat"), system) << round;
    Bytes slot = read(container, "save00003.dat");
    if (!slot.empty()) {
      uint32_t round = 0;
      std::memcpy(&round, slot.data(), sizeof round);
      // The content is rebuilt from the round number alone, so a mixture of two saves or a cut one
      // would not compare equal.
      EXPECT_EQ(slot, slotContent(round)) << round;
      firstRound = round + 1;
    }
  }
  // Without one finished save the loop would have checked nothing but the container from before
  // the first child.
  EXPECT_GT(firstRound, 0u) << "the writer never finished a save";
}

}  // namespace
}  // namespace brisk::fw::db
