/*
 * Exercises file access from whole reads and streams to path queries, replaceable host functions,
 * providers, file keys and directory listings. The FileTest fixture works in a fresh folder on
 * disk and takes installed hooks out afterwards. MemoryFiles replaces the system's files through
 * the zuFileHooks table, while AnsweringProvider stands in front of reads as the single
 * zuFileProvider instance. Both are process-wide state, so one left in place would change what
 * later tests see. Captured has to be created before the call whose log lines or assertion
 * failures are counted.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"

namespace fs = std::filesystem;

namespace {

// Lines logged while the object lives (by CapturedLog), and assertion failures (which then return).
class Captured {
public:
  // The hook keeps a pointer to this object, so a Captured must stay at its address while it
  // lives. The lock lets failures arrive from another thread while assertions() copies the list.
  Captured() {
    zuSetAssertionHook([this](const char* expression, const char*, int) {
      std::lock_guard<std::mutex> lock(mutex_);
      assertions_.push_back(expression);
    });
  }
  // The destructor body runs before the members are destroyed, so the hook is replaced while
  // mutex_ and assertions_ still exist.
  ~Captured() { zuSetAssertionHook(nullptr); }
  // Matches by substring within one level. An empty fragment is found in every line, so
  // count(level, "") counts all captured lines of that level.
  int count(int level, const char* fragment) {
    const auto lines = log_.startingWith("");
    return int(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
      return line.first == level && line.second.find(fragment) != std::string::npos;
    }));
  }
  // Ignores the level, for checks that a text appears nowhere in the log.
  int countAny(const char* fragment) {
    const auto lines = log_.startingWith("");
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const auto& line) { return line.second.find(fragment) != std::string::npos; }));
  }
  // Returns a copy made under the lock, so the caller can compare it while the hook may still
  // append.
  std::vector<std::string> assertions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return assertions_;
  }

private:
  CapturedLog log_;
  std::mutex mutex_;
  std::vector<std::string> assertions_;
};

// A null handle turns into "<null>", so a failed read shows as a plain mismatch instead of a null
// dereference. Building from size() keeps zero bytes inside the data.
std::string text(const zuMemoryBuffer::Handle& buffer) {
  return buffer ? std::string(static_cast<const char*>(buffer->data()), buffer->size()) : std::string("<null>");
}

// The stream is a temporary that closes at the end of its statement, so the contents are flushed
// before the caller reads the file back.
void writeFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

class FileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders. The
    // removal that follows clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("zufile_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // Runs even when an ASSERT leaves the test early, so hooks whose context is a MemoryFiles
    // local to one test do not carry over into the next.
    zuFileHooks::uninstall();
    fs::remove_all(root_);
  }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

// ---- whole-file reads

struct ReadCase {
  uint8_t nullTerminate;
  uint32_t alignment;
};

class FileRead : public FileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(FileRead, GivesTheBytesWithTerminatorAndAlignment) {
  // The length is given because the literal holds a zero byte; without it the string would end
  // after "zpk" and the test would miss reads that stop at a zero.
  const std::string contents("zpk\0data\x01\xff", 10);
  writeFile(at("a.bin"), contents);
  zuMemoryBuffer::Handle buffer;
  zuFileProvider::open(buffer, at("a.bin").c_str(), GetParam().nullTerminate, GetParam().alignment);
  ASSERT_TRUE(buffer);
  // The terminator counts toward size(): the 10-byte file gives a buffer of 11 when one is asked
  // for.
  const size_t extra = GetParam().nullTerminate ? 1 : 0;
  ASSERT_EQ(buffer->size(), contents.size() + extra);
  EXPECT_EQ(std::string(static_cast<const char*>(buffer->data()), contents.size()), contents);
  if (extra) {
    EXPECT_EQ(static_cast<const char*>(buffer->data())[contents.size()], 0);
  }
  // Alignment 0 asks for nothing in particular, and taking a remainder by 0 would be undefined.
  if (GetParam().alignment) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->data()) % GetParam().alignment, 0u);
  }
  // The reader must hand the buffer over unlocked, so the caller need not undo a lock it never
  // took.
  EXPECT_FALSE(buffer->isLocked());
}

INSTANTIATE_TEST_SUITE_P(Cases, FileRead,
                         ::testing::Values(ReadCase{0, 0}, ReadCase{1, 0}, ReadCase{0, 64}, ReadCase{1, 4096}));

TEST_F(FileTest, MissingFileGivesNullAndOneWarning) {
  Captured log;
  zuMemoryBuffer::Handle buffer;
  zuFileProvider::open(buffer, at("missing.bin").c_str(), 1, 16);
  EXPECT_FALSE(buffer);
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuFile::readImmediate_> file is not found."), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, ""), 0);
  // A folder is not a file either.
  zuFileProvider::open(buffer, root_.c_str(), 0, 0);
  EXPECT_FALSE(buffer);
}

// The return value separates the cases: -1 for no file, 0 for an empty one. The handle agrees,
// since an empty file still yields a buffer, of size 0.
TEST_F(FileTest, ReadIfPresentTellsMissingFromEmptyWithoutAWarning) {
  writeFile(at("empty.bin"), "");
  writeFile(at("three.bin"), "abc");
  const struct {
    const char* name;
    int64_t size;
    bool buffer;
  } rows[] = {{"missing.bin", -1, false}, {"empty.bin", 0, true}, {"three.bin", 3, true}};
  Captured log;
  for (const auto& row : rows) {
    zuMemoryBuffer::Handle buffer;
    EXPECT_EQ(zuFile::readIfPresent_(buffer, at(row.name).c_str(), 0, 16), row.size) << row.name;
    EXPECT_EQ(bool(buffer), row.buffer) << row.name;
  }
  EXPECT_EQ(log.count(zuLOG_WARN, ""), 0);
}

TEST_F(FileTest, SchemePathsAreResolved) {
  // The tmp folder is shared between processes, unlike root_, so the process id goes into the file
  // name.
  const std::string name = "zufile_scheme_" + std::to_string(::getpid()) + ".txt";
  const fs::path file = fs::path(zuPath::schemeDir("tmp")) / name;
  writeFile(file, "through tmp");
  zuMemoryBuffer::Handle buffer;
  zuFileProvider::open(buffer, ("tmp://" + name).c_str(), 0, 0);
  EXPECT_EQ(text(buffer), "through tmp");
  EXPECT_TRUE(zuFile::exists(("tmp://" + name).c_str()));
  EXPECT_TRUE(zuFile::remove(("tmp://" + name).c_str()));
  EXPECT_FALSE(fs::exists(file));
  // The file is already gone, so a second removal reports false.
  EXPECT_FALSE(zuFile::remove(("tmp://" + name).c_str()));
}

TEST_F(FileTest, SizesAreSixtyFourBit) {
  // A sparse file past 4 GiB: its size must not wrap, and a whole read is refused before allocating.
  const std::string big = at("big.bin");
  {
    std::ofstream(big, std::ios::binary).put('x');
  }
  // 4294967301 bytes: cut to 32 bits this would be 5, and the file would pass for a tiny one that
  // is fine to read.
  const int64_t size = (int64_t(1) << 32) + 5;
  ASSERT_EQ(::truncate(big.c_str(), size), 0);
  EXPECT_EQ(zuPath::fileSize(big.c_str()), size);
  EXPECT_EQ(zuFileGetSize(big.c_str()), size);
  Captured log;
  zuMemoryBuffer::Handle buffer;
  zuFile::readImmediate_(buffer, big.c_str(), 0, 0);
  EXPECT_FALSE(buffer);
  EXPECT_EQ(log.count(zuLOG_ERROR, "file is too large"), 1);

  // A missing path gives size -1, since 0 would mean an empty file, but modification time 0.
  EXPECT_EQ(zuPath::fileSize(at("none").c_str()), -1);
  EXPECT_GT(zuPath::modificationTime(big.c_str()), 1600000000);
  EXPECT_EQ(zuPath::modificationTime(at("none").c_str()), 0);
}

TEST_F(FileTest, FilesAreOpenedCloseOnExec) {
  writeFile(at("a.txt"), "x");
  zuFileHandle file = zuFileOpenRead(at("a.txt").c_str());
  ASSERT_NE(file, nullptr);
  // With no hooks installed the opaque handle is a FILE*, which this cast relies on; a handle from
  // a hook table could be anything. The flag keeps the descriptor from staying open in a program
  // started by exec.
  const int flags = fcntl(fileno(static_cast<FILE*>(file)), F_GETFD);
  EXPECT_TRUE(flags & FD_CLOEXEC);
  zuFileClose(file);
}

TEST_F(FileTest, StreamSeeksAndReads) {
  writeFile(at("s.txt"), "0123456789");
  std::unique_ptr<zuFileStream> stream = zuFile::openStream(at("s.txt").c_str());
  ASSERT_TRUE(stream);
  char bytes[8] = {};
  EXPECT_TRUE(stream->seek(6));
  // Only 4 of the 10 bytes lie past position 6, so a request for 8 returns 4: reaching the end is
  // a short count, not an error.
  EXPECT_EQ(stream->read(bytes, 8), 4);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  EXPECT_FALSE(zuFile::openStream(at("none.txt").c_str()));
}

TEST_F(FileTest, IsFileAndIsDirectory) {
  writeFile(at("d/f.txt"), "x");
  EXPECT_TRUE(zuPath::isFile(at("d/f.txt").c_str()));
  // A trailing slash asks for a folder, so the same name no longer counts as a file.
  EXPECT_FALSE(zuPath::isFile((at("d/f.txt") + "/").c_str()));
  EXPECT_FALSE(zuPath::isFile(at("d").c_str()));
  EXPECT_TRUE(zuPath::isDirectory(at("d").c_str()));
  EXPECT_FALSE(zuPath::isDirectory(at("d/f.txt").c_str()));
  // Null and empty paths are valid questions with the answer false.
  EXPECT_FALSE(zuPath::isFile(nullptr));
  EXPECT_FALSE(zuFile::exists(""));
}

TEST_F(FileTest, CreateDirectoryMakesEveryMissingParent) {
  fs::create_directories(root_ / "a");
  EXPECT_TRUE(zuPath::createDirectory(at("a/b/c").c_str()));
  EXPECT_TRUE(fs::is_directory(root_ / "a/b/c"));
  EXPECT_TRUE(zuPath::createDirectory(at("a/b/c/").c_str()));  // exists already
  writeFile(at("a/file"), "x");
  // A plain file stands where a parent folder is needed, so creation fails and the file is not
  // replaced by a folder.
  EXPECT_FALSE(zuPath::createDirectory(at("a/file/sub").c_str()));
}

// ---- the host's file functions

// An in-memory file system behind the hooks; the context is the object itself.
struct MemoryFiles {
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  int shortBy = 0;  // reads deliver this many bytes fewer than asked (a file that shrank)
  // One open file: a pointer to the string in the map and a read position. std::map keeps its
  // elements in place when others are added, so the pointer holds until that entry is erased.
  struct Open {
    const std::string* data;
    size_t position;
  };

  static MemoryFiles& of(void* context) { return *static_cast<MemoryFiles*>(context); }

  // The functions capture nothing and reach this object through the context pointer, so it must
  // outlive the use of the table. Files added after installation are visible at once.
  zuFileHooks hooks() {
    zuFileHooks h;
    h.context = this;
    h.open = [](void* c, const char* path) -> zuFileHandle {
      auto found = of(c).files.find(path);
      return found == of(c).files.end() ? nullptr : new Open{&found->second, 0};
    };
    h.close = [](void*, zuFileHandle file) { delete static_cast<Open*>(file); };
    h.read = [](void* c, zuFileHandle file, void* destination, uint32_t count) -> int64_t {
      auto* open = static_cast<Open*>(file);
      size_t n = std::min<size_t>(count, open->data->size() - open->position);
      // Takes shortBy off without wrapping below zero: with 10 bytes available and shortBy 3 it
      // delivers 7, with 2 available it delivers 0.
      n = n > size_t(of(c).shortBy) ? n - size_t(of(c).shortBy) : 0;
      std::memcpy(destination, open->data->data() + open->position, n);
      open->position += n;
      return int64_t(n);
    };
    // Takes offset as a position from the start of the file and ignores the last argument.
    h.seek = [](void*, zuFileHandle file, uint32_t offset, int) { static_cast<Open*>(file)->position = offset; };
    // The result is unsigned and 0 stands for both a missing and an empty file, so the caller
    // needs the exists hook to tell them apart.
    h.size = [](void* c, const char* path) -> uint64_t {
      auto found = of(c).files.find(path);
      return found == of(c).files.end() ? 0 : found->second.size();
    };
    h.exists = [](void* c, const char* path) { return of(c).files.count(path) != 0; };
    // Folders are not derived from the file paths; a test has to list each one it expects to be
    // found.
    h.isDirectory = [](void* c, const char* path) {
      return std::find(of(c).folders.begin(), of(c).folders.end(), path) != of(c).folders.end();
    };
    return h;
  }
};

TEST_F(FileTest, IncompleteHookTableIsRefused) {
  MemoryFiles memory;
  const zuFileHooks complete = memory.hooks();
  using Member = zuFileHooks;
  // Each of the seven functions missing in turn.
  const std::vector<void (*)(Member&)> removals = {
      [](Member& h) { h.open = nullptr; },   [](Member& h) { h.close = nullptr; },
      [](Member& h) { h.read = nullptr; },   [](Member& h) { h.seek = nullptr; },
      [](Member& h) { h.size = nullptr; },   [](Member& h) { h.exists = nullptr; },
      [](Member& h) { h.isDirectory = nullptr; }};
  Captured log;
  for (auto remove : removals) {
    // A new copy of the full table each round, so exactly one function is missing at a time.
    zuFileHooks incomplete = complete;
    remove(incomplete);
    EXPECT_FALSE(zuFileHooks::install(incomplete));
    EXPECT_FALSE(zuFileHooks::installed());
  }
  EXPECT_EQ(log.count(zuLOG_ERROR, "ファイルAPI設定が不正です"), 7);
  // Refusal keeps an installed table in place.
  ASSERT_TRUE(zuFileHooks::install(complete));
  zuFileHooks incomplete = complete;
  incomplete.read = nullptr;
  EXPECT_FALSE(zuFileHooks::install(incomplete));
  // Added after the table was installed; reading it back shows that the refused table did not
  // displace the first one.
  memory.files["/virtual/a.txt"] = "still served";
  zuMemoryBuffer::Handle buffer;
  zuFileProvider::open(buffer, "/virtual/a.txt", 0, 0);
  EXPECT_EQ(text(buffer), "still served");
}

TEST_F(FileTest, HooksReplaceTheSystemUnderEveryPrimitive) {
  MemoryFiles memory;
  memory.files["/virtual/a.txt"] = "hello hooks";
  memory.files["/virtual/empty.txt"] = "";
  memory.folders.push_back("/virtual");
  writeFile(at("real.txt"), "on disk");
  ASSERT_TRUE(zuFileHooks::install(memory.hooks()));

  zuMemoryBuffer::Handle buffer;
  zuFileProvider::open(buffer, "/virtual/a.txt", 0, 0);
  EXPECT_EQ(text(buffer), "hello hooks");
  // An empty file: size hook 0, exists hook true.
  zuFileProvider::open(buffer, "/virtual/empty.txt", 0, 0);
  // An empty file must give a real buffer of size 0, because a null handle means that the read
  // failed.
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->size(), 0u);
  zuFileProvider::open(buffer, "/virtual/empty.txt", 1, 0);
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->size(), 1u);
  EXPECT_EQ(static_cast<const char*>(buffer->data())[0], 0);

  EXPECT_TRUE(zuPath::isFile("/virtual/a.txt"));
  EXPECT_TRUE(zuPath::isDirectory("/virtual"));
  EXPECT_EQ(zuPath::fileSize("/virtual/a.txt"), 11);
  // The size hook answers 0 here, so the -1 has to come from asking the exists hook as well.
  EXPECT_EQ(zuPath::fileSize("/virtual/none"), -1);
  EXPECT_TRUE(zuFile::exists("/virtual/a.txt"));
  // The system is not asked while the hooks are in place, but the native tests still are.
  EXPECT_FALSE(zuPath::isFile(at("real.txt").c_str()));
  EXPECT_TRUE(zuPath::isFileNative(at("real.txt").c_str()));
  EXPECT_FALSE(zuPath::isFileNative("/virtual/a.txt"));

  std::unique_ptr<zuFileStream> stream = zuFile::openStream("/virtual/a.txt");
  ASSERT_TRUE(stream);
  char bytes[16] = {};
  stream->seek(6);
  // "hello hooks" has 11 bytes, so 5 remain after position 6. The array starts zeroed, which
  // terminates the text for the string comparison.
  EXPECT_EQ(stream->read(bytes, 16), 5);
  EXPECT_STREQ(bytes, "hooks");

  zuFileHooks::uninstall();
  EXPECT_FALSE(zuPath::isFile("/virtual/a.txt"));
  // A stream keeps the functions it was opened with, to its end.
  EXPECT_TRUE(stream->seek(0));
  EXPECT_EQ(stream->read(bytes, 5), 5);
  EXPECT_EQ(std::string(bytes, 5), "hello");
  // Closes through the kept table, so the Open object is deleted by the functions that allocated
  // it even though the hooks are uninstalled.
  stream.reset();
  EXPECT_TRUE(zuPath::isFile(at("real.txt").c_str()));
}

TEST_F(FileTest, FileThatShrinksGivesNullAndOneErrorWithoutLockComplaint) {
  MemoryFiles memory;
  memory.files["/virtual/a.txt"] = "0123456789";
  memory.shortBy = 3;
  ASSERT_TRUE(zuFileHooks::install(memory.hooks()));
  Captured log;
  zuMemoryBuffer::Handle buffer;
  // The size hook promises 10 bytes and the read delivers 7. The reader must drop the partial data
  // and leave the handle null, since a caller could not tell a cut file from a whole one.
  zuFileProvider::open(buffer, "/virtual/a.txt", 1, 16);
  EXPECT_FALSE(buffer);
  EXPECT_EQ(log.count(zuLOG_ERROR, "ファイル読み込みエラー</virtual/a.txt> 10 != 7"), 1);
  // Giving up the half-filled buffer must not trip an assertion, neither as a log line nor through
  // the hook.
  EXPECT_EQ(log.countAny("DEBUG_ASSERT"), 0);
  EXPECT_TRUE(log.assertions().empty());
}

// ---- providers

// Answers every probe the way the runtime's resource provider does: with a stand-in when it knows one,
// else with the requested path itself.
class AnsweringProvider : public zuFileProvider {
public:
  std::map<std::string, std::string> standIns;
  // Paths of real reads in call order; probes are not recorded.
  std::vector<std::string> reads;

  void provide(zuMemoryBuffer::Handle& out, const char* absolutePath, uint8_t nullTerminate, uint32_t alignment,
               bool probe) override {
    // A real read goes straight to readImmediate_. Calling zuFileProvider::open here would lead
    // back into this method.
    if (!probe) {
      reads.push_back(absolutePath);
      zuFile::readImmediate_(out, absolutePath, nullTerminate, alignment);
      return;
    }
    auto found = standIns.find(absolutePath);
    const std::string answer = found == standIns.end() ? absolutePath : found->second;
    // The answer to a probe is a path, not file contents. It is stored as text with its
    // terminator, which is why the size is one more than the length.
    zuMemoryBuffer::create(out, answer.c_str(), uint32_t(answer.size() + 1), 0);
  }
};

TEST_F(FileTest, ExistsOnlyForFilesThatExistEvenWithAProviderThatAnswersEverything) {
  AnsweringProvider provider;
  writeFile(at("here.txt"), "here");
  writeFile(at("cache/standin.txt"), "stand-in");
  provider.standIns[at("fetched.txt")] = at("cache/standin.txt");
  // Nothing is written at cache/gone.txt, so this answer leads to no file.
  provider.standIns[at("broken.txt")] = at("cache/gone.txt");

  struct Case {
    const char* name;
    bool exists;
    const char* streamed;
  };
  const Case cases[] = {
      {"here.txt", true, "here"},
      {"fetched.txt", true, "stand-in"},
      {"nowhere.txt", false, nullptr},  // the provider answers with the path itself
      {"broken.txt", false, nullptr},   // the stand-in names no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An answer from the provider is not enough: the path it names must be a file, or nowhere.txt,
    // which gets its own path back, would count as existing.
    EXPECT_EQ(zuFile::exists(at(c.name).c_str()), c.exists);
    std::unique_ptr<zuFileStream> stream = zuFile::openStream(at(c.name).c_str());
    EXPECT_EQ(bool(stream), c.streamed != nullptr);
    if (stream && c.streamed) {
      char bytes[32] = {};
      // Reading one byte less than the array holds keeps the last zero as terminator.
      stream->read(bytes, sizeof bytes - 1);
      EXPECT_STREQ(bytes, c.streamed);
    }
  }
}

TEST_F(FileTest, WholeReadsGoThroughTheProvider) {
  writeFile(at("p.txt"), "provided");
  {
    AnsweringProvider provider;
    // Constructing a provider registers it as the instance; no separate call is needed.
    EXPECT_EQ(zuFileProvider::instance(), &provider);
    zuMemoryBuffer::Handle buffer;
    zuFileProvider::open(buffer, at("p.txt").c_str(), 0, 0);
    EXPECT_EQ(text(buffer), "provided");
    ASSERT_EQ(provider.reads.size(), 1u);
    EXPECT_EQ(provider.reads[0], at("p.txt"));

    Captured log;
    {
      AnsweringProvider second;
      EXPECT_EQ(zuFileProvider::instance(), &provider);
    }
    // The constructor of the second provider fails the first check and its destructor the second,
    // in that order. These are the literal texts of the asserted expressions, so rewording either
    // condition changes them.
    const std::vector<std::string> expected = {"nullptr == s_instance", "this == s_instance"};
    EXPECT_EQ(log.assertions(), expected);
    EXPECT_EQ(zuFileProvider::instance(), &provider);
  }
  // The destructor of the registered provider clears the instance, so the tests that follow start
  // without one.
  EXPECT_EQ(zuFileProvider::instance(), nullptr);
}

// ---- file keys

TEST(FileKey, LayoutCaseAndFolders) {
  // A key has 16 bytes: up to 13 characters of the lowercased file name, a zero at index 13, then
  // the CRC-16 of the whole lowercased path with its low byte first.
  const zuFileKey key = zuFileKey::of("tmp://Textures/Stone.DDS");
  const std::string identity = "tmp://textures/stone.dds";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.bytes)), "stone.dds");
  EXPECT_EQ(key.bytes[13], 0);
  const uint16_t crc = zuCrc16(identity.data(), identity.size());
  EXPECT_EQ(key.bytes[14], crc & 0xFF);
  EXPECT_EQ(key.bytes[15], crc >> 8);

  EXPECT_EQ(zuFileKey::of("tmp://textures/stone.dds"), key);
  EXPECT_EQ(zuFileKey::of((std::string(zuPath::schemeDir("tmp")) + "TEXTURES/stone.dds").c_str()), key);
  const zuFileKey other = zuFileKey::of("tmp://models/stone.dds");
  // Same file name, different folder: the first 14 bytes agree and only the checksum separates the
  // keys.
  EXPECT_EQ(std::memcmp(other.bytes, key.bytes, 14), 0);
  EXPECT_NE(other, key);

  // Twenty characters: the first thirteen remain.
  const zuFileKey longName = zuFileKey::of("tmp://abcdefghijklmnopq.dds");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(longName.bytes), 13), "abcdefghijklm");
  EXPECT_EQ(longName.bytes[13], 0);
}

TEST(FileKey, OrdersByLittleEndianHalves) {
  zuFileKey a, b;
  // The first half of a is 1 << 56 and that of b is 2, so b sorts first. Comparing byte by byte
  // from index 0 would give the opposite order.
  a.bytes[7] = 1;   // most significant byte of the first half
  b.bytes[0] = 2;   // least significant byte of the first half
  EXPECT_TRUE(b < a);
  zuFileKey c = a;
  // The first halves are equal here, so the second half decides.
  c.bytes[8] = 1;
  EXPECT_TRUE(a < c);
  EXPECT_EQ(a.first(), uint64_t(1) << 56);
}

// Two folders whose names give one key: the CRC-16 of the identities collides.
std::pair<std::string, std::string> collidingPaths() {
  const auto identity = [](int n) { return "tmp://d" + std::to_string(n) + "/texture.dds"; };
  std::map<uint16_t, int> seen;
  // No end condition is needed: a CRC-16 has 65536 values, so a repeat must turn up by the 65537th
  // name at the latest.
  for (int n = 0;; ++n) {
    const std::string id = identity(n);
    const uint16_t crc = zuCrc16(id.data(), id.size());
    // emplace leaves an existing entry alone, so on a repeat the iterator points at the earlier
    // number with the same checksum.
    auto [it, fresh] = seen.emplace(crc, n);
    if (!fresh) return {identity(it->second), id};
  }
}

TEST(FileKey, IdentityKeepsCollidingNamesApart) {
  const auto [a, b] = collidingPaths();
  ASSERT_EQ(zuFileKey::of(a.c_str()), zuFileKey::of(b.c_str()));
  EXPECT_NE(zuFileIdentity::of(a.c_str()), zuFileIdentity::of(b.c_str()));
  EXPECT_EQ(zuFileIdentity::of(a.c_str()), zuFileIdentity::of(("TMP://" + a.substr(6)).c_str()));

  // Its provide does nothing; the object exists to be the registered instance, without which
  // findEntry stores no names.
  class Provider : public zuFileProvider {
    void provide(zuMemoryBuffer::Handle&, const char*, uint8_t, uint32_t, bool) override {}
  } provider;
  zuFileKey keyA, keyB;
  zuFileProvider::findEntry(keyA, a.c_str(), "cache/a");
  zuFileProvider::findEntry(keyB, b.c_str(), "cache/b");
  zuFileProvider::findEntry(keyA, a.c_str(), "cache/a-again");  // the first name stays
  ASSERT_EQ(keyA, keyB);
  // Without a path the key alone finds the entry registered first. Passing the path picks the
  // right one among names that share a key.
  EXPECT_STREQ(zuFileProvider::findPath(keyA), "cache/a");
  EXPECT_STREQ(zuFileProvider::findPath(keyA, a.c_str()), "cache/a");
  EXPECT_STREQ(zuFileProvider::findPath(keyB, b.c_str()), "cache/b");
  // The key is known but was never registered for this path, so the answer is null and not another
  // file's name.
  EXPECT_EQ(zuFileProvider::findPath(keyA, "tmp://elsewhere/texture.dds"), nullptr);

  // Without a name the path itself is registered.
  zuFileKey keyC;
  zuFileProvider::findEntry(keyC, "tmp://x/y.dds");
  EXPECT_STREQ(zuFileProvider::findPath(keyC), "tmp://x/y.dds");
}

TEST(FileKey, WithoutProviderKeysAreOnlyBuilt) {
  ASSERT_EQ(zuFileProvider::instance(), nullptr);
  zuFileKey key;
  zuFileProvider::findEntry(key, "tmp://k.dds", "name");
  EXPECT_EQ(key, zuFileKey::of("tmp://k.dds"));
  // With no instance there is nowhere to store the name, so the lookup finds nothing although the
  // key itself was built.
  EXPECT_EQ(zuFileProvider::findPath(key), nullptr);
}

// ---- listings

struct WildcardCase {
  const char* name;
  const char* pattern;
  bool matches;
};

class Wildcard : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcard, Matches) {
  EXPECT_EQ(zuPath::matchWildcard(GetParam().name, GetParam().pattern), GetParam().matches)
      << GetParam().name << " ~ " << GetParam().pattern;
}

// The pattern has to cover the whole name, ignoring case, and brackets are ordinary characters.
// "aaa" against "*a" needs the star to take more after a first match: stopping at the first "a"
// would leave "aa" over and fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, Wildcard,
    ::testing::Values(WildcardCase{"A.YAML", "*.yaml", true}, WildcardCase{"aXbYb", "a*b", true},
                      WildcardCase{"aXbYc", "a*b", false}, WildcardCase{"abc", "*.*", false},
                      WildcardCase{"a.b", "*.*", true}, WildcardCase{"x", "", false},
                      WildcardCase{"abc", "abc", true}, WildcardCase{"abc", "ab", false},
                      WildcardCase{"ab", "abc", false}, WildcardCase{"a.b.yaml", "*.yaml", true},
                      WildcardCase{"readme", "*", true}, WildcardCase{"tex_01_n.dds", "tex_*_n.*", true},
                      WildcardCase{"tex_01_d.dds", "tex_*_n.*", false}, WildcardCase{"aaa", "*a", true},
                      WildcardCase{"Ab", "a*B", true}, WildcardCase{"a[1]", "A[*]", true}));

class DirectoryWalk : public FileTest {
protected:
  void SetUp() override {
    // The base has to run first, since it sets root_ and empties the folder that the files below
    // go into.
    FileTest::SetUp();
    // The dot names and the .git folder are planted to be skipped; they appear in no expected
    // list.
    for (const char* file : {"a.yaml", "B.YAML", "c.txt", ".hidden.yaml", "sub/d.yaml", "sub/deeper/e.yaml",
                             "sub/deeper/f.txt", "sub.yaml/g.txt"}) {
      writeFile(root_ / file, "x");
    }
    fs::create_directories(root_ / ".git");
  }
  std::vector<std::string> list(const char* directory, const char* pattern, bool recursive, bool directories) {
    std::vector<std::string> names;
    zuDirectoryIterator it(directory, pattern, recursive);
    const std::string prefix = root_.string() + "/";
    while (const char* path = it.next(directories)) {
      // Copied at once, because the iterator may reuse its path buffer on the next call.
      std::string entry = path;
      names.push_back(entry.compare(0, prefix.size(), prefix) == 0 ? entry.substr(prefix.size()) : entry);
    }
    return names;
  }
};

TEST_F(DirectoryWalk, ListsWithPatternsAndRecursion) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    bool recursive;
    bool directories;
    Names expected;
  };
  // Names come in byte order, so "B.YAML" precedes "a.yaml". The directories flag adds folders
  // whatever the pattern, as "sub" with "*.yaml" shows, but in a recursive walk their contents
  // appear instead of the folders themselves.
  const Case cases[] = {
      {"*.yaml", false, false, {"B.YAML", "a.yaml"}},
      {"*.yaml", false, true, {"B.YAML", "a.yaml", "sub", "sub.yaml"}},
      {"*.yaml", true, false, {"B.YAML", "a.yaml", "sub/d.yaml", "sub/deeper/e.yaml"}},
      {"*.yaml", true, true, {"B.YAML", "a.yaml", "sub/d.yaml", "sub/deeper/e.yaml"}},
      {"*", true, false, {"B.YAML", "a.yaml", "c.txt", "sub/d.yaml", "sub/deeper/e.yaml", "sub/deeper/f.txt",
                          "sub.yaml/g.txt"}},
      {"*.txt", false, false, {"c.txt"}},
      {"", false, true, {"sub", "sub.yaml"}},  // an empty pattern matches no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.recursive ? " recursive" : "") + (c.directories ? " dirs" : ""));
    EXPECT_EQ(list(root_.c_str(), c.pattern, c.recursive, c.directories), c.expected);
  }
  // A trailing separator on the folder changes nothing.
  EXPECT_EQ(list((root_.string() + "/").c_str(), "*.txt", false, false), Names{"c.txt"});
}

TEST_F(DirectoryWalk, RefusesPatternWithFolderAndListsNothingForMissingFolder) {
  Captured log;
  EXPECT_TRUE(list(root_.c_str(), "sub/*.yaml", true, false).empty());
  EXPECT_EQ(log.count(zuLOG_ERROR, "exprにディレクトリ名を含めることはできません(sub/*.yaml)"), 1);
  EXPECT_TRUE(list(at("missing").c_str(), "*", true, true).empty());
  // A null folder is treated like a missing one: the walk ends at once.
  EXPECT_TRUE(list(nullptr, "*", true, true).empty());
}

TEST_F(DirectoryWalk, NeverWritesPastItsPathBuffer) {
  // Two nested 200-byte folder names and a 200-byte file name: the full path passes 512 bytes.
  const std::string longName(200, 'n');
  const fs::path deep = root_ / "long" / longName / longName;
  writeFile(deep / longName, "x");
  writeFile(deep / "ok", "x");
  writeFile(root_ / "long" / "short.txt", "x");

  Captured log;
  std::vector<std::string> found;
  zuDirectoryIterator it(at("long").c_str(), "*", true);
  while (const char* path = it.next(false)) {
    // Staying below 512 leaves room for the terminator in a 512-byte buffer.
    ASSERT_LT(std::strlen(path), 512u);
    found.push_back(path);
  }
  // Whether this path fits depends on the length of the temporary folder's name, so the
  // expectation is computed instead of fixed.
  const bool okFits = (deep / "ok").string().size() < 512;
  std::vector<std::string> expected;
  if (okFits) expected.push_back((deep / "ok").string());
  // Comes last because "short.txt" sorts after the folder of n's. Finding it shows that an
  // overlong entry is skipped and does not end the walk.
  expected.push_back(at("long/short.txt"));
  EXPECT_EQ(found, expected);
  // At least one, as the 200-byte file name never fits; a long temporary folder name can push
  // further entries over the limit.
  EXPECT_GE(log.count(zuLOG_ERROR, "path too long"), 1);
}

}  // namespace
