/*
 * Exercises FileUtil on real files in a temporary folder, with system files and the entries of
 * registered packs visible under one pack root. The pack root, the registered packs and the
 * open-file slots belong to FileUtil's static interface and outlast a single test, so the fixture
 * undoes its registrations and the tests close the handles they open. Most tests write files or
 * packs first, call FileUtil on full paths, and compare contents, sizes or error codes.
 */
#include "brisk/fw/util/fileutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/openflags.h"
#include "brisk/fw/util/packwriter.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::util {
namespace {

TEST(FileUtilSync, FlushesFilesAndFoldersAndReportsMissingOnes) {
  testing::PackFolder folder;
  const std::string file = folder.write("saved.bin", "bytes");
  EXPECT_EQ(FileUtil::sync(file.c_str()), 0);
  EXPECT_EQ(FileUtil::sync(folder.path().c_str()), 0) << "a folder, after a rename into it";
  EXPECT_EQ(FileUtil::sync((folder.path() + "/missing.bin").c_str()), FileUtil::kNoSuchFile);
  // Here a regular file stands where a folder is needed; that is reported like a missing file.
  EXPECT_EQ(FileUtil::sync((file + "/below.bin").c_str()), FileUtil::kNoSuchFile);
}

TEST(ReadWholeFile, EveryByteByExactNameOrAnyCaseAndEmptyWhenMissing) {
  testing::PackFolder folder;
  // The literal is split because "\x01da" would be read as one hexadecimal escape. The length 10
  // is needed to carry the text past its zero byte: 3 letters, 3 raw bytes, 4 letters.
  const std::string bytes("PNG\0\xff\x01" "data", 10);
  folder.write("Marks/Wait.png", bytes);
  EXPECT_EQ(readWholeFile(folder.path() + "/Marks/Wait.png"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(readWholeFile(folder.path() + "/marks/WAIT.PNG").size(), 10u);
  // An empty result stands for a missing file, so callers cannot tell it from a file without
  // bytes.
  EXPECT_TRUE(readWholeFile(folder.path() + "/Marks/none.png").empty());
  EXPECT_TRUE(readWholeFile(folder.path() + "/Marks").empty());  // a folder is no file
}

namespace fs = std::filesystem;

// A working folder with "data" as the pack root; packs registered here are unregistered at the end.
class FileUtilTest : public ::testing::Test {
protected:
  void SetUp() override {
    data_ = folder_.path() + "/data";
    fs::create_directories(data_);
    // From here on an entry "dir/c.txt" of a registered pack is reached as data_ + "/dir/c.txt".
    FileUtil::setPackRoot(data_.c_str());
  }
  // Runs before the members are destroyed, so packs_ and folder_ are still there while the packs
  // are unregistered. Packs left registered would serve their names to later tests.
  void TearDown() override {
    for (const std::string& pack : packs_) FileUtil::unregisterPackFile(pack.c_str());
    FileUtil::setPackRoot("");
  }
  // Writes the pack beside "data", not in it, so the pack file itself does not turn up in listings
  // of the pack root. The newest pack is at the back of packs_; a test that unregisters one must
  // also take it out of the list.
  void registerPack(const std::string& name, const std::vector<PackWriterEntry>& entries) {
    packs_.push_back(folder_.write(name, buildPackFile(entries)));
    FileUtil::registerPackFile(packs_.back().c_str());
  }
  std::string readWhole(const std::string& path) {
    auto buffer = FileUtil::readFile(path.c_str());
    return buffer ? std::string(reinterpret_cast<char*>(buffer->data()), size_t(buffer->size())) : "<none>";
  }
  std::vector<std::string> list(const std::string& folder, int* result = nullptr) {
    std::vector<std::string> names;
    const int r = FileUtil::listDirectory(folder.c_str(), [&](const char* name) {
      // Stores a copy of the name, so nothing depends on the pointer after the callback returns.
      names.push_back(name);
      return true;
    });
    if (result) *result = r;
    return names;
  }

  testing::PackFolder folder_;
  std::string data_;
  std::vector<std::string> packs_;
};

TEST_F(FileUtilTest, HandlesOfBothFormsAndTheirExhaustion) {
  const std::string path = folder_.write("f.txt", "hello");
  std::vector<int> handles;
  // Takes every slot and keeps it, so the next open must fail whatever the path.
  for (int i = 0; i < FileUtil::kSlotCount; ++i) {
    const int handle = FileUtil::open(path.c_str(), kCrtReadBinary, 0);
    ASSERT_GE(handle, 0) << i;
    EXPECT_EQ(handle & FileUtil::kHandleBit, FileUtil::kHandleBit);
    handles.push_back(handle);
  }
  EXPECT_EQ(FileUtil::open(path.c_str(), kCrtReadBinary, 0), FileUtil::kNoFreeSlot);
  registerPack("pack.bin", {{"a.txt", "A"}});
  // An entry served from a pack needs a slot too, so it fails in the same way as a system file.
  EXPECT_EQ(FileUtil::open((data_ + "/a.txt").c_str(), kCrtReadBinary, 0), FileUtil::kNoFreeSlot);
  // The slot index alone addresses the same slot.
  const int bare = handles[5] & ~FileUtil::kHandleBit;
  // Zero-filled and longer than the five bytes read, so the text is terminated for the comparison.
  char text[8] = {};
  EXPECT_EQ(FileUtil::read(bare, text, 5), 5);
  EXPECT_STREQ(text, "hello");
  for (int handle : handles) FileUtil::close(handle);
  // 3 is in range but was closed by the loop above, so a range check alone would not refuse it.
  // This part therefore has to follow the closing.
  for (int invalid : {-1, 64, FileUtil::kHandleBit | 64, 3}) {
    EXPECT_EQ(FileUtil::read(invalid, text, 1), FileUtil::kBadHandle) << invalid;
    EXPECT_EQ(FileUtil::seek(invalid, 0, 0), FileUtil::kBadHandle) << invalid;
    // Closing an invalid handle must leave the slots as they are; the opens below still have to
    // succeed.
    FileUtil::close(invalid);
  }
  // The pack handle taken while no slot was free went back: 128 entries still open.
  std::vector<int> entries;
  // The handles are collected first and closed afterwards, so that all 64 are open at the same
  // time.
  for (int i = 0; i < 64; ++i) entries.push_back(FileUtil::open((data_ + "/a.txt").c_str(), kCrtReadBinary, 0));
  for (int handle : entries) {
    EXPECT_GE(handle, 0);
    FileUtil::close(handle);
  }
}

TEST_F(FileUtilTest, PackEntriesAreReadOnlyFilesUnderThePackRoot) {
  registerPack("pack.bin", {{"a.txt", "pack a"}, {"b.txt", "pack b"}, {"dir/c.txt", "pack c"}});
  EXPECT_EQ(readWhole(data_ + "/a.txt"), "pack a");
  // Writing without a system file to write is refused inside the pack root; creating makes one.
  EXPECT_EQ(FileUtil::open((data_ + "/a.txt").c_str(), kCrtBinary | kCrtWriteOnly, 0644), FileUtil::kWriteInsidePackRoot);
  EXPECT_EQ(FileUtil::open((data_ + "/a.txt").c_str(), kCrtBinary | kCrtReadWrite, 0644), FileUtil::kWriteInsidePackRoot);
  // With the create flag a new system file is allowed in the pack root, unlike the plain writes
  // above, which name an entry found only in a pack.
  const int created = FileUtil::open((data_ + "/new.txt").c_str(), kCrtWriteCreate, 0644);
  EXPECT_GE(created, 0);
  FileUtil::close(created);
  EXPECT_TRUE(FileUtil::exists((data_ + "/dir/c.txt").c_str()));
  EXPECT_EQ(FileUtil::getSize((data_ + "/b.txt").c_str()), 6);
  // "dir" exists only as part of an entry's name; there is no such folder on disk, and packs do
  // not make one up.
  EXPECT_FALSE(FileUtil::isDirectory((data_ + "/dir").c_str()));
  // A system file shadows the entry; a later pack shadows an earlier one.
  folder_.write("data/b.txt", "system b");
  registerPack("later.bin", {{"a.txt", "later a"}});
  EXPECT_EQ(readWhole(data_ + "/b.txt"), "system b");
  EXPECT_EQ(readWhole(data_ + "/a.txt"), "later a");
  // "later a" has 7 bytes and "pack a" has 6, so the size must come from the same pack as the
  // contents.
  EXPECT_EQ(FileUtil::getSize((data_ + "/a.txt").c_str()), 7);
  // Writing to a pack handle is refused.
  const int handle = FileUtil::open((data_ + "/dir/c.txt").c_str(), kCrtReadBinary, 0);
  // The handle is valid for reading, yet a write through it gives the same code as a handle that
  // is not open.
  EXPECT_EQ(FileUtil::write(handle, "x", 1), FileUtil::kBadHandle);
  // Origin 2 counts from the end, so offset 0 returns the length of "pack c", which is 6.
  EXPECT_EQ(FileUtil::seek(handle, 0, 2), 6);
  FileUtil::close(handle);
  // Outside the pack root nothing reaches a pack; "/data" never claims "/database".
  std::string packPath;
  EXPECT_TRUE(FileUtil::toPackPath((data_ + "/dir/c.txt").c_str(), packPath));
  EXPECT_EQ(packPath, "dir/c.txt");
  // The path continues as "database/a.txt": sharing the first letters is not enough, the root must
  // end at a separator.
  EXPECT_FALSE(FileUtil::toPackPath((data_ + "base/a.txt").c_str(), packPath));
  EXPECT_EQ(FileUtil::open((data_ + "base/a.txt").c_str(), kCrtReadBinary, 0), FileUtil::kNoSuchFile);
  EXPECT_EQ(FileUtil::getSize((folder_.path() + "/missing").c_str()), FileUtil::kNoSuchFile);
  // After unregistering, the earlier pack serves the name again.
  FileUtil::unregisterPackFile(packs_.back().c_str());
  // Keeps TearDown from unregistering the same pack a second time.
  packs_.pop_back();
  EXPECT_EQ(readWhole(data_ + "/a.txt"), "pack a");
}

TEST_F(FileUtilTest, ListingMergesTheFolderAndThePacks) {
  // "z" will exist in both places and must be listed once. "dir/sub/deep" lies a level deeper and
  // adds nothing to the listing of "dir", not even "sub".
  registerPack("pack.bin", {{"dir/p1", "1"}, {"dir/z", "z"}, {"dir/sub/deep", "d"}, {"top", "t"}});
  folder_.write("data/dir/s1", "s");
  folder_.write("data/dir/z", "shadow");
  int result = 0;
  EXPECT_EQ(list(data_ + "/dir", &result), (std::vector<std::string>{".", "..", "p1", "s1", "z"}));
  EXPECT_EQ(result, 0);
  // The doubled and the trailing slash must not hide the pack's entries.
  EXPECT_EQ(list(data_ + "//dir/"), (std::vector<std::string>{".", "..", "p1", "s1", "z"}));
  // "dir" is listed because the writes above made it a real folder, while "top" comes from the
  // pack.
  EXPECT_EQ(list(data_), (std::vector<std::string>{".", "..", "dir", "top"}));
  fs::create_directories(folder_.path() + "/empty");
  EXPECT_EQ(list(folder_.path() + "/empty"), (std::vector<std::string>{".", ".."}));
  // A missing folder gives no names at all, whereas an empty one still gives "." and "..". The
  // result code tells the two apart as well.
  EXPECT_TRUE(list(folder_.path() + "/missing", &result).empty());
  EXPECT_EQ(result, FileUtil::kEmptyListing);
}

TEST_F(FileUtilTest, FoldersRenameAndRemove) {
  const std::string base = folder_.path() + "/m";
  EXPECT_EQ(FileUtil::makeDirectories((base + "/a/b/c").c_str(), 0700), 0);
  EXPECT_TRUE(FileUtil::isDirectory((base + "/a/b/c").c_str()));
  // Repeating the call on existing folders is a success, so callers need not check first.
  EXPECT_EQ(FileUtil::makeDirectories((base + "/a/b/c").c_str(), 0700), 0);
  EXPECT_FALSE(FileUtil::exists((base + "/a").c_str()));  // a folder is no file
  EXPECT_LT(FileUtil::open((base + "/a").c_str(), kCrtReadBinary, 0), 0);
  // Creates everything but the last part of the path: "p" and "q" become folders, "file" is not
  // made.
  EXPECT_EQ(FileUtil::makeParentDirectories((base + "/p/q/file").c_str(), 0700), 0);
  EXPECT_TRUE(FileUtil::isDirectory((base + "/p/q").c_str()));
  EXPECT_FALSE(FileUtil::isDirectory((base + "/p/q/file").c_str()));

  const std::string from = folder_.write("m/from", "new"), to = folder_.write("m/to", "old");
  // The target already exists and is replaced, which the contents "new" confirm.
  EXPECT_EQ(FileUtil::rename(from.c_str(), to.c_str()), 0);
  EXPECT_EQ(readWhole(to), "new");
  EXPECT_FALSE(FileUtil::exists(from.c_str()));
  EXPECT_EQ(FileUtil::remove(to.c_str()), 0);
  // The file is gone after the first call, so the second one reports an error and not success.
  EXPECT_EQ(FileUtil::remove(to.c_str()), -11200);
  EXPECT_EQ(FileUtil::changeMode(base.c_str(), 0750), 0);

  std::vector<std::string> folders, files;
  folder_.write("m/a/b/f1", "1");
  folder_.write("m/a/f2", "2");
  getDirectoryList(base, folders, files);
  // The order is neither sorted nor strictly by depth. A folder's direct subfolders are added
  // first, then each is entered in turn: "a" and "p", then "a/b", below it "a/b/c", and only then
  // "p/q". The base folder is not included.
  EXPECT_EQ(folders, (std::vector<std::string>{base + "/a", base + "/p", base + "/a/b", base + "/a/b/c", base + "/p/q"}));
  EXPECT_EQ(files, (std::vector<std::string>{base + "/a/f2", base + "/a/b/f1"}));
  // Empties the folder but leaves the folder itself, so a separate removeDirectory is needed to
  // finish.
  EXPECT_EQ(FileUtil::removeTree(base.c_str()), 0);
  EXPECT_EQ(list(base), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(FileUtil::removeDirectory(base.c_str()), 0);
}

TEST_F(FileUtilTest, RefusedPathsAndFlags) {
  const std::string longPath = folder_.path() + "/" + std::string(520, 'x');
  EXPECT_EQ(FileUtil::open(longPath.c_str(), kCrtWriteCreateTruncate, 0600), -11200);
  EXPECT_EQ(FileUtil::writeFile(longPath.c_str(), "x", 1, 0600), -11200);
  // Cutting the path to 511 bytes would have named this file: it stays untouched.
  const std::string cut = longPath.substr(0, 511);
  EXPECT_FALSE(FileUtil::exists(cut.c_str()));
  const std::string path = folder_.write("flags", "x");
  // The file exists, so this refusal and the next are due to the flags alone: first a value that
  // is not accepted, then two access modes that exclude each other.
  EXPECT_EQ(FileUtil::open(path.c_str(), 0x10000, 0), -11034);
  EXPECT_EQ(FileUtil::open(path.c_str(), kCrtWriteOnly | kCrtReadWrite, 0), -11034);
  EXPECT_EQ(FileUtil::open((folder_.path() + "/missing").c_str(), kCrtReadBinary, 0), FileUtil::kNoSuchFile);
}

TEST_F(FileUtilTest, WholeFileHelpers) {
  const std::string path = folder_.path() + "/w/file.bin";
  fs::create_directories(folder_.path() + "/w");
  EXPECT_EQ(FileUtil::writeFile(path.c_str(), "0123456789", 10, 0600), 0);
  // Four bytes at offset 8 overwrite "89" and extend the file from 10 to 12 bytes; what lies
  // before the offset is kept.
  EXPECT_EQ(FileUtil::writeAt(path.c_str(), 8, "ABCD", 4, 0600), 0);
  EXPECT_EQ(readWhole(path), "01234567ABCD");
  char buffer[16] = {};
  // Only two bytes lie between offset 10 and the end at 12, so the count returned is 2 and not the
  // 16 asked for.
  EXPECT_EQ(FileUtil::readAt(path.c_str(), 10, buffer, 16), 2);
  EXPECT_STREQ(buffer, "CD");
  // Reading exactly at the end gives 0 and is no error.
  EXPECT_EQ(FileUtil::readAt(path.c_str(), 12, buffer, 16), 0);
  auto withExtra = FileUtil::readFile(path.c_str(), 1);
  ASSERT_TRUE(withExtra);
  // The extra byte asked for is not counted in the size, so the size can still be used as the
  // file's length.
  EXPECT_EQ(withExtra->size(), 12);
  EXPECT_EQ(readWhole(folder_.write("empty", "")), "");

  std::vector<int64_t> progress;
  const std::string copy = folder_.path() + "/w/deep/copy.bin";
  const std::string big(200000, 'q');
  folder_.write("w/big", big);
  // The folder "deep" does not exist yet; the copy has to create it.
  EXPECT_EQ(FileUtil::copyFile((folder_.path() + "/w/big").c_str(), copy.c_str(), 0700,
                               [&](const char*, const char*, int64_t copied, int64_t total) {
                                 EXPECT_EQ(total, 200000);
                                 progress.push_back(copied);
                               }),
            0);
  // The callback receives the running total after each block of 65536 bytes: three full blocks
  // make 196608, and the last 3392 bytes complete 200000.
  EXPECT_EQ(progress, (std::vector<int64_t>{65536, 131072, 196608, 200000}));
  EXPECT_EQ(readWhole(copy), big);

  uint8_t one[16], both[16], expected[16];
  // The files are digested as one continuous stream in the order given, and the missing one is
  // skipped. The expected value is therefore 12 bytes followed by 200000 in a single Md5.
  FileUtil::filesDigest({path, folder_.path() + "/missing", copy}, both);
  Md5 md5;
  md5.update("01234567ABCD", 12);
  md5.update(big.data(), int32_t(big.size()));
  md5.final(expected);
  EXPECT_EQ(0, memcmp(both, expected, 16));
  FileUtil::fileDigest(folder_.write("e", "").c_str(), one);
  Md5 empty;
  // Finished without any update, this is the digest of no bytes, which an empty file must match.
  empty.final(expected);
  EXPECT_EQ(0, memcmp(one, expected, 16));
}

TEST_F(FileUtilTest, LargeAndShrinkingFiles) {
  // A sparse file of 3 GiB reports its 64-bit size; reading it whole is refused, not cut.
  const std::string sparse = folder_.path() + "/sparse";
  const int handle = FileUtil::open(sparse.c_str(), kCrtWriteCreateTruncate, 0600);
  ASSERT_GE(handle, 0);
  // 3ll << 30 is 3221225472, more than a signed 32-bit value can hold. Seeking past the end and
  // writing one byte sets the size without writing the bytes before it.
  EXPECT_EQ(FileUtil::seek(handle, 3ll << 30, 0), 3ll << 30);
  EXPECT_EQ(FileUtil::write(handle, "z", 1), 1);
  FileUtil::close(handle);
  EXPECT_EQ(FileUtil::getSize(sparse.c_str()), (3ll << 30) + 1);
  EXPECT_FALSE(FileUtil::readFile(sparse.c_str()));
  char last = 0;
  EXPECT_EQ(FileUtil::readAt(sparse.c_str(), 3ll << 30, &last, 1), 1);
  EXPECT_EQ(last, 'z');

  // A file cut short after it was opened ends the read loop instead of waiting.
  const std::string shrinking = folder_.write("shrink", std::string(1000, 's'));
  const int reader = FileUtil::open(shrinking.c_str(), kCrtReadBinary, 0);
  // Finds the end at 1000 before the file is cut, so the reader has seen a length that no longer
  // holds when it reads.
  EXPECT_EQ(FileUtil::seek(reader, 0, 2), 1000);
  EXPECT_EQ(truncate(shrinking.c_str(), 10), 0);
  EXPECT_EQ(FileUtil::seek(reader, 0, 0), 0);
  char buffer[1000];
  // 1000 bytes are asked for and 10 remain: the short count is returned, and the next read gives 0
  // for the end.
  EXPECT_EQ(FileUtil::read(reader, buffer, 1000), 10);
  EXPECT_EQ(FileUtil::read(reader, buffer, 1000), 0);
  FileUtil::close(reader);
}

TEST_F(FileUtilTest, ReadsFindNamesThatDifferInCase) {
  folder_.write("Case/File.TXT", "found");
  // Both the folder and the file name differ in case from what was written, so each part of the
  // path has to be matched, not just the last.
  EXPECT_EQ(readWhole(folder_.path() + "/case/file.txt"), "found");
  EXPECT_TRUE(FileUtil::exists((folder_.path() + "/CASE/FILE.txt").c_str()));
  EXPECT_EQ(FileUtil::getSize((folder_.path() + "/case/file.txt").c_str()), 5);
}

}  // namespace
}  // namespace brisk::fw::util
