// The resource file provider: compressed copies, packs made from their text, the toolkit's cache with
// its dependency lists and lock files, and the plain read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/memory_files.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/foundation/process.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"
#include "zu/pack/packvar.h"
#include "zu/pack/yamlserializer.h"

namespace fs = std::filesystem;
using zu::amf::zuResourceFileProvider;

namespace {

// A null handle becomes "<null>" so that "nothing produced" and "an empty block" compare as
// different results. The text is taken by size, so a terminating zero inside the block shows up in
// comparisons.
std::string textOf(const zuMemoryBuffer::Handle& block) {
  if (!block) return "<null>";
  return std::string(static_cast<const char*>(block->data()), block->size());
}

// Without the size flag the frame header does not state the content length, so the reader cannot
// size its block from the header.
std::string compress(const std::string& text, bool withSize = true) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, withSize ? 1 : 0);
  // The bound is the worst case for this input length, so the single call has room enough; the
  // string is then cut to the bytes really written.
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const size_t n = ZSTD_compress2(cctx, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(cctx);
  out.resize(n);
  return out;
}

// A frame header that claims `size` bytes of content, with nothing after it.
std::string claimingHeader(uint64_t size) {
  std::string h = {'\x28', '\xB5', '\x2F', '\xFD', '\xE0'};
  // The size is appended lowest byte first. Five fixed bytes and these eight make 13, the count
  // quoted by the "cannot come from 13 bytes" error in CompressedCopies.
  for (int i = 0; i < 8; ++i) h += char((size >> (8 * i)) & 0xFF);
  return h;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before the caller goes on to read it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A dependency list as the tool writes it: a pack file whose "rows" are {0, time, path}.
std::string dependencyList(const std::vector<std::pair<int64_t, std::string>>& rows) {
  // With no rows the text is just the "rows:" key without a value. Tests use that as a list that
  // can never be out of date.
  std::string yaml = "rows:\n";
  for (const auto& [time, path] : rows) yaml += "  - [0, " + std::to_string(time) + ", \"" + path + "\"]\n";
  zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(yaml.c_str(), int64_t(yaml.size()), true);
  return pack ? std::string(static_cast<const char*>(pack->data()), pack->size()) : std::string();
}

// Points the "ws" and "cache" schemes at a private folder for the length of one test, then puts
// the earlier folders back. Files written through ws() and cache entries therefore do not meet
// those of another test.
class ProviderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for tests within one process.
    root_ = fs::path(::testing::TempDir()) / ("provider_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(root_ / "ws");
    fs::create_directories(root_ / "cache");
    // The old folders have to be copied before they are replaced, because TearDown restores them
    // for whatever runs next.
    savedWs_ = zuPath::schemeDir("ws");
    savedCache_ = zuPath::schemeDir("cache");
    zuPath::setSchemeDir("ws", (root_ / "ws").c_str());
    zuPath::setSchemeDir("cache", (root_ / "cache").c_str());
  }
  void TearDown() override {
    zuPath::setSchemeDir("ws", savedWs_.c_str());
    zuPath::setSchemeDir("cache", savedCache_.c_str());
    // Passing an error code keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string ws(const std::string& name) const { return (root_ / "ws" / name).string(); }

  // Asks the provider directly, with 16-byte alignment. The result is judged by the handle alone,
  // which stays null when no route produced anything.
  zuMemoryBuffer::Handle read(zuResourceFileProvider& provider, const std::string& path, bool probe = false,
                              uint8_t nullTerminate = 0) {
    zuMemoryBuffer::Handle out;
    provider.provide(out, path.c_str(), nullTerminate, 16, probe);
    return out;
  }

  fs::path root_;
  std::string savedWs_, savedCache_;
  static inline int counter_ = 0;
};

TEST_F(ProviderTest, ExistingFileIsReadAsItIs) {
  // The file and its compressed copy hold different texts, so the result tells which one was read:
  // an existing file with content wins.
  writeFile(ws("a.txt"), "plain");
  writeFile(ws("a.txt.zstd"), compress("compressed"));
  zuResourceFileProvider provider(false);
  EXPECT_EQ(textOf(read(provider, ws("a.txt"))), "plain");
  zuMemoryBuffer::Handle terminated = read(provider, ws("a.txt"), false, 1);
  ASSERT_TRUE(terminated);
  // "plain" is 5 bytes and one terminating zero was asked for, so the block's size is 6: the zero
  // is counted.
  EXPECT_EQ(terminated->size(), 6u);
  EXPECT_EQ(static_cast<const char*>(terminated->data())[5], '\0');
  EXPECT_EQ(reinterpret_cast<uintptr_t>(terminated->data()) % 16, 0u);
}

// An empty file counts as a last resort: the compressed copy is preferred, and without one the
// result is an empty block, not null. A file that does not exist gives null and one log line from
// the plain read.
TEST_F(ProviderTest, EmptyFileTriesTheOtherRoutesFirst) {
  writeFile(ws("empty.txt"), "");
  writeFile(ws("empty.txt.zstd"), compress("from the copy"));
  writeFile(ws("bare.txt"), "");
  zuResourceFileProvider provider(false);
  EXPECT_EQ(textOf(read(provider, ws("empty.txt"))), "from the copy");
  EXPECT_EQ(textOf(read(provider, ws("bare.txt"))), "");
  CapturedLog log;
  EXPECT_EQ(textOf(read(provider, ws("missing.txt"))), "<null>");
  EXPECT_EQ(log.startingWith("<zuFile::readImmediate_> file is not found.").size(), 1u);
}

TEST_F(ProviderTest, CompressedCopies) {
  std::string big(200000, 'x');
  // Changing every seventh byte keeps the text from being a single run of one letter, while its
  // length stays easy to compress.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
  struct Case {
    const char* name;
    std::string image;
    std::string expected;     // "<null>": nothing produced
    const char* errorPrefix;  // the error line, or null for none
  };
  // "two frames" unpacks to 3 + 4 = 7 bytes while the first header claims 3, hence the mismatch.
  // The two claimed sizes are 1 << 30 = 1073741824 and 64 << 20 = 67108864; they are refused from
  // the header, with a different message for each. The last two rows fix only the start of the
  // error line.
  const Case cases[] = {
      {"good", compress("hello zstd"), "hello zstd", nullptr},
      {"unknown size", compress(big, false), big, nullptr},
      {"two frames", compress("abc") + compress("defg"), "<null>",
       "<zuResourceFileProvider> decompress(7) != original(3)"},
      {"oversize", claimingHeader(uint64_t(1) << 30), "<null>",
       "<zuResourceFileProvider> original(1073741824) is too large"},
      {"more than the bytes can hold", claimingHeader(64 << 20), "<null>",
       "<zuResourceFileProvider> original(67108864) cannot come from 13 bytes"},
      {"truncated", compress(big).substr(0, 40), "<null>", "<zuResourceFileProvider> "},
      {"not zstd", "just text", "<null>", "<zuResourceFileProvider> "},
  };
  zuResourceFileProvider provider(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ws(std::string(c.name) + ".bin");
    writeFile(path + ".zstd", c.image);
    CapturedLog log;
    zuMemoryBuffer::Handle block;
    zuResourceFileProvider::decompress(block, c.image.data(), c.image.size(), 0, 64);
    EXPECT_EQ(textOf(block), c.expected);
    if (block) {
      // The 64 passed to decompress above is an alignment, and it must hold for the block handed
      // out.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data()) % 64, 0u);
    }
    // The errors are collected before the read through the provider at the end of the loop, which
    // meets the same bad image again and would spoil the count of exactly one.
    const auto errors = log.startingWith("<zuResourceFileProvider>");
    if (c.errorPrefix) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].first, zuLOG_ERROR);
      EXPECT_EQ(errors[0].second.rfind(c.errorPrefix, 0), 0u) << errors[0].second;
    } else {
      EXPECT_TRUE(errors.empty());
    }
    // Through the provider: a failed copy falls through to the plain read of the missing file.
    EXPECT_EQ(textOf(read(provider, path)), c.expected);
  }
}

TEST_F(ProviderTest, PacksMadeFromTheirText) {
  struct Case {
    const char* name;
    const char* source;
  };
  // The upper-case row shows that the endings are matched without regard to case. The JSON row
  // carries the same value in its own syntax, so one check serves all of them.
  const Case cases[] = {
      {"tov.conf.zpk", "answer: 42\n"},       {"a.yaml.zpk", "answer: 42\n"},
      {"b.zuibl.zpk", "answer: 42\n"},        {"c.zutimeline.zpk", "answer: 42\n"},
      {"d.json.zpk", "{\"answer\": 42}"},     {"E.CONF.ZPK", "answer: 42\n"},
  };
  zuResourceFileProvider provider(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    // Only the text is written, under the requested name less the 4 characters of ".zpk". The pack
    // itself never exists on disk, so it must have been made from the text.
    writeFile(ws(name.substr(0, name.size() - 4)), c.source);
    zuMemoryBuffer::Handle pack = read(provider, ws(name));
    ASSERT_TRUE(pack);
    ASSERT_GE(pack->size(), 4u);
    // Four bytes are compared, so the zero after "ZPK" is part of the check.
    EXPECT_EQ(std::memcmp(pack->data(), "ZPK", 4), 0);
    const zuPackVar root = zuPackVar::fromBuffer(pack.get());
    EXPECT_EQ(root.findValue(zuKey("answer")).toInt(), 42);
  }
  // Other packs are not made from a text beside them.
  writeFile(ws("other.txt"), "answer: 42\n");
  EXPECT_EQ(textOf(read(provider, ws("other.txt.zpk"))), "<null>");
}

TEST_F(ProviderTest, ProbesNameTheFileToOpen) {
  writeFile(ws("here.txt"), "x");
  writeFile(ws("packed.txt.zstd"), compress("y"));
  zuResourceFileProvider provider(false);
  // A probe answers with a path instead of the content. All three give back the requested path:
  // for the compressed copy the name is without ".zstd", and a missing file still gets an answer,
  // not null.
  for (const std::string& path : {ws("here.txt"), ws("packed.txt"), ws("missing.txt")}) {
    SCOPED_TRACE(path);
    zuMemoryBuffer::Handle answer = read(provider, path, true);
    ASSERT_TRUE(answer);
    // The answer is read as a C string, so the block has to end in a zero.
    EXPECT_EQ(std::string(static_cast<const char*>(answer->data())), path);
  }
}

// The folder is the root, then the first two hex digits of the digest, then all 32 digits.
// Existing cache entries are found by this name, so a change here would orphan them.
TEST_F(ProviderTest, CacheFolderIsNamedByTheDigestOfThePath) {
  EXPECT_EQ(zuResourceFileProvider::cacheDirectoryOf("/c", "/WS/Data/A.txt"),
            "/c/55/55a29310eff2917d944248333bafd7ad");
}

TEST_F(ProviderTest, HostFileTableServesEveryRouteFromFourThreads) {
  MemoryFiles files;
  files.put("/virtual/plain.txt", "plain text");
  // The empty entry makes the provider go on to the compressed copy, so the three paths cover the
  // plain, the compressed and the made-from-text route.
  files.put("/virtual/packed.txt", "");
  files.put("/virtual/packed.txt.zstd", compress("packed text"));
  files.put("/virtual/settings.conf", "answer: 42\n");
  // The table is installed before the threads start and removed after they are joined, so no read
  // overlaps the change.
  ASSERT_TRUE(zuFileHooks::install(files.hooks()));
  // The reads below do not name this object: zuFileProvider::open has to reach it, so it must
  // outlive the threads.
  zuResourceFileProvider provider(false);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        zuMemoryBuffer::Handle a, b, c;
        zuFileProvider::open(a, "/virtual/plain.txt", 0, 16);
        zuFileProvider::open(b, "/virtual/packed.txt", 0, 16);
        zuFileProvider::open(c, "/virtual/settings.conf.zpk", 0, 16);
        const bool ok = textOf(a) == "plain text" && textOf(b) == "packed text" && c &&
                        zuPackVar::fromBuffer(c.get()).findValue(zuKey("answer")).toInt() == 42;
        good += ok;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  zuFileHooks::uninstall();
  // 4 threads with 50 rounds each make 200, and a round counts only if all three results are
  // right.
  EXPECT_EQ(good.load(), 200);
}

// A toolkit in a temporary folder whose "zudo" (and its windowless twin) records its arguments and
// prints the file "answer" when there is one.
class ToolRoute : public ProviderTest {
protected:
  void SetUp() override {
    ProviderTest::SetUp();
    kit_ = (root_ / "kit").string();
    for (const char* launcher : {"zudo", "zudow"}) {
      const fs::path script = root_ / "kit" / "bin" / launcher;
      // Each run adds one line with the launcher's name and arguments. The script ends with 0 even
      // without an answer file, so "nothing delivered" looks like empty output and not like a
      // failed command.
      writeFile(script, "#!/bin/sh\necho \"" + std::string(launcher) + " $*\" >> \"" + kit_ + "/calls\"\n[ -f \"" +
                            kit_ + "/answer\" ] && cat \"" + kit_ + "/answer\"\nexit 0\n");
      fs::permissions(script, fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    // The kit's folder goes first in the search path so that its launchers are found before any
    // installed ones.
    setenv("PATH", (kit_ + "/bin:" + savedPath_).c_str(), 1);
    setenv("zuTOOLKIT_DIR", kit_.c_str(), 1);
    cacheRoot_ = (root_ / "cache").string();
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("zuTOOLKIT_DIR");
    ProviderTest::TearDown();
  }
  // Reading also deletes the record, so each call returns the runs since the one before. Tests
  // call it without using the result to drop the lines written so far, such as the one from
  // starting the tool.
  std::vector<std::string> calls() {
    std::vector<std::string> lines;
    std::ifstream in(kit_ + "/calls");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(kit_ + "/calls");
    return lines;
  }
  // The cache entry of a requested path: its folder, made.
  fs::path entry(const std::string& requested) {
    // The folder comes from the provider's own function, so files a test puts here are where the
    // provider will look.
    const fs::path dir = zuResourceFileProvider::cacheDirectoryOf(cacheRoot_.c_str(), requested.c_str());
    fs::create_directories(dir);
    return dir;
  }
  static int64_t mtime(const std::string& path) {
    return zuPath::modificationTime(path.c_str());
  }

  std::string kit_, cacheRoot_, savedPath_;
};

TEST_F(ToolRoute, StartsTheToolOnceAndAsksItForMissingFiles) {
  zuResourceFileProvider provider(true, kit_.c_str());
  ASSERT_TRUE(provider.toolEnabled());
  // The start-up line is checked only when the process reports this kit as its toolkit folder;
  // otherwise the check is left out.
  if (zuProcess::toolkitDir() && kit_ == zuProcess::toolkitDir()) {
    EXPECT_EQ(calls(), std::vector<std::string>{"zudow resprov get --force --cache_dir " + cacheRoot_});
  }
  calls();
  writeFile(kit_ + "/answer", "converted");
  const std::string requested = ws("model.fbx");
  EXPECT_EQ(textOf(read(provider, requested)), "converted");
  // A probe passes on what the tool printed with a zero added, 10 bytes for "converted", while the
  // plain read has 9.
  EXPECT_EQ(textOf(read(provider, requested, true)), std::string("converted") + '\0');
  // Two reads of one path make two runs: a delivered result is not remembered. The probe differs
  // by "--path" before the requested name.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "zudo --coop resprov get --force --cache_dir " + cacheRoot_ + " " + requested,
                         "zudo --coop resprov get --force --cache_dir " + cacheRoot_ + " --path " + requested}));
}

TEST_F(ToolRoute, DisabledOrWithoutToolkitNeverRunsTheTool) {
  // The two rounds cover the two ways to be without the tool: switched off although a kit is
  // given, and switched on with an empty kit folder.
  for (bool enable : {false, true}) {
    zuResourceFileProvider provider(enable, enable ? "" : kit_.c_str());
    EXPECT_FALSE(provider.toolEnabled());
    EXPECT_EQ(textOf(read(provider, ws("missing.txt"))), "<null>");
  }
  EXPECT_TRUE(calls().empty());
}

// There is no answer file here, so the tool runs but prints nothing. The provider remembers that
// per path, and the second read comes back null without another run, leaving a debug line instead.
TEST_F(ToolRoute, NothingDeliveredIsNotAskedAgainFor30Seconds) {
  zuResourceFileProvider provider(true, kit_.c_str());
  calls();
  CapturedLog log;
  EXPECT_EQ(textOf(read(provider, ws("none.txt"))), "<null>");
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(textOf(read(provider, ws("none.txt"))), "<null>");
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(log.count(zuLOG_DEBUG, "<zuResourceFileProvider::readImplement_> (not expired) " + ws("none.txt")), 1);
  // Outside the workspace the tool is still asked, with a warning.
  EXPECT_EQ(textOf(read(provider, (root_ / "elsewhere.txt").string())), "<null>");
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(log.count(zuLOG_WARN, "(outside wsroot) " + (root_ / "elsewhere.txt").string()), 1);
}

// Cache entries with dependency lists: each row decides whether the cached file is used or the tool
// is asked again.
TEST_F(ToolRoute, DependencyListsDecideFreshness) {
  writeFile(ws("dep.png"), "source");
  writeFile(ws("inner.png"), "inner");
  writeFile(kit_ + "/bin/resprov.exe", "tool");
  writeFile(root_ / "outside.exe", "other tool");
  // The times are taken from the files just written, so the rows can state exact offsets from
  // them.
  const int64_t dep = mtime(ws("dep.png"));
  const int64_t inner = mtime(ws("inner.png"));
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> rows;
    std::vector<std::pair<int64_t, std::string>> innerRows;   // the list of dep.png, when not empty
    bool fresh;
  };
  // A recorded time may differ from the file's by up to 5 seconds either way; 6 is too much. Time
  // 0 matches a file that does not exist. A list beside the dependency is followed too: in "nested
  // list stale" dep.png itself matches, but inner.png is 6 seconds off. A list that names its own
  // file must still come to an end.
  const Case cases[] = {
      {"same time", {{dep, ws("dep.png")}}, {}, true},
      {"5 s later", {{dep + 5, ws("dep.png")}}, {}, true},
      {"5 s earlier", {{dep - 5, ws("dep.png")}}, {}, true},
      {"6 s later", {{dep + 6, ws("dep.png")}}, {}, false},
      {"missing dependency, time 0", {{0, ws("gone.png")}}, {}, true},
      {"missing dependency, a time", {{dep, ws("gone.png")}}, {}, false},
      {"nested list fresh", {{dep, ws("dep.png")}}, {{inner, ws("inner.png")}}, true},
      {"nested list stale", {{dep, ws("dep.png")}}, {{inner + 6, ws("inner.png")}}, false},
      {"list naming itself again", {{dep, ws("dep.png")}}, {{dep, ws("dep.png")}}, true},
      {"tool inside the toolkit", {{mtime(kit_ + "/bin/resprov.exe"), kit_ + "/bin/resprov.exe"}}, {}, true},
      {"tool outside the toolkit", {{mtime((root_ / "outside.exe").string()), (root_ / "outside.exe").string()}}, {}, false},
  };
  zuResourceFileProvider provider(true, kit_.c_str());
  writeFile(kit_ + "/answer", "rebuilt");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name for each case gives it its own cache folder, so nothing remembered or stored for
    // an earlier case can decide this one.
    const std::string requested = ws("tex" + std::to_string(n++) + ".png");
    const fs::path dir = entry(requested);
    const std::string cached = (dir / zuPath::fileName(requested.c_str())).string();
    writeFile(cached, "cached");
    writeFile(cached + ".d", dependencyList(c.rows));
    // The nested list of the case before would otherwise still be followed and could change the
    // result.
    fs::remove(ws("dep.png.d"));
    if (!c.innerRows.empty()) writeFile(ws("dep.png.d"), dependencyList(c.innerRows));
    calls();
    CapturedLog log;
    EXPECT_EQ(textOf(read(provider, requested)), c.fresh ? "cached" : "rebuilt");
    EXPECT_EQ(calls().size(), c.fresh ? 0u : 1u);
    // The lock must be gone whether the cached file was used or the tool was asked; a leftover
    // would hold up the next reader of this entry.
    EXPECT_FALSE(fs::exists(dir / ".lock"));
    if (c.fresh) {
      EXPECT_EQ(log.count(zuLOG_DEBUG, "<zuResourceFileProvider::readImplement_> cache hit! use <" + cached + "> for <" +
                                           requested + ">"),
                1);
    }
    // The warning belongs to the row whose program lies outside the kit. That entry is also
    // rebuilt, although its recorded time matches.
    const bool warned = !log.startingWith("ツールキット外のプログラムによるキャッシュデータを検出しましたが").empty();
    EXPECT_EQ(warned, std::string(c.name) == "tool outside the toolkit");
  }
}

TEST_F(ToolRoute, ListsThatAreNoPacksHaveNoRows) {
  zuResourceFileProvider provider(true, kit_.c_str());
  // Both rows pair a missing file with time 0, which counts as up to date. The whole list would
  // therefore be fresh, and the false for "cut short" comes from the cut alone.
  const std::string good = dependencyList({{0, ws("gone.png")}, {0, ws("gone2.png")}});
  struct Case {
    const char* name;
    std::string bytes;
    bool fresh;
  };
  // Bytes that yield no rows have nothing that could be out of date, so they count as fresh. A
  // pack that has rows but lost its last 6 bytes does not.
  const Case cases[] = {
      {"text", "rows: []\n", true},
      {"no rows", dependencyList({}).substr(0, 0) + good.substr(0, 16), true},
      {"cut short", good.substr(0, good.size() - 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(ws("list.d"), c.bytes);
    EXPECT_EQ(provider.dependenciesFresh(ws("list.d").c_str()), c.fresh);
  }
  // A list that is not there is different from one without rows: it counts as out of date.
  EXPECT_FALSE(provider.dependenciesFresh(ws("absent.d").c_str()));
}

TEST_F(ToolRoute, CompressedCacheFilesAreReadButNeverOffered) {
  zuResourceFileProvider provider(true, kit_.c_str());
  const std::string requested = ws("big.txb");
  const fs::path dir = entry(requested);
  // Only the compressed form is in the entry, with an empty list that keeps it fresh. A read can
  // unpack it, but a probe must name a file that can be opened as it is, so it falls back to the
  // requested path.
  writeFile((dir / "big.txb.zstd").string(), compress("unpacked"));
  writeFile((dir / "big.txb.d").string(), dependencyList({}));
  calls();
  EXPECT_EQ(textOf(read(provider, requested)), "unpacked");
  // A probe finds nothing to open in the cache; the tool is not asked for a fresh entry.
  zuMemoryBuffer::Handle answer = read(provider, requested, true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(std::string(static_cast<const char*>(answer->data())), requested);
  EXPECT_TRUE(calls().empty());
}

TEST_F(ToolRoute, AbandonedLocksAreTakenOver) {
  // A process that has ended leaves its id behind.
  const pid_t child = fork();
  // The child leaves through _exit so that it does not run the exit handlers copied from the test
  // process.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Waiting removes the ended child from the process table; until then its id would still look
  // like that of a live process.
  waitpid(child, nullptr, 0);
  struct Case {
    const char* name;
    std::string owner;
    int ageSeconds;
  };
  // Each row meets one reason for taking over. The first lock is new but its process is gone. The
  // second names this live process but is 61 seconds old, past the one-minute limit. The third
  // names nobody, so its age of 120 seconds has to decide.
  const Case cases[] = {
      {"creator gone", std::to_string(child), 0},
      {"older than a minute", std::to_string(getpid()), 61},
      {"no owner, old", "", 120},
  };
  zuResourceFileProvider provider(true, kit_.c_str());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string requested = ws("locked" + std::to_string(n++) + ".png");
    const fs::path dir = entry(requested);
    writeFile((dir / zuPath::fileName(requested.c_str())).string(), "cached");
    writeFile((dir / (std::string(zuPath::fileName(requested.c_str())) + ".d")).string(), dependencyList({}));
    writeFile((dir / ".lock").string(), c.owner);
    // The time is set back after the owner is written, since writing would make the lock new
    // again.
    fs::last_write_time(dir / ".lock", fs::file_time_type::clock::now() - std::chrono::seconds(c.ageSeconds));
    CapturedLog log;
    EXPECT_EQ(textOf(read(provider, requested)), "cached");
    EXPECT_FALSE(fs::exists(dir / ".lock"));
    // Exactly one line shows that the lock was taken over once, and the cached text above shows
    // that the entry was then used as usual.
    EXPECT_EQ(log.startingWith("<zuResourceFileProvider> removing an abandoned lock").size(), 1u);
  }
}

TEST_F(ToolRoute, LockOfALiveHolderIsWaitedFor) {
  zuResourceFileProvider provider(true, kit_.c_str());
  const std::string requested = ws("busy.png");
  const fs::path dir = entry(requested);
  writeFile((dir / "busy.png").string(), "cached");
  writeFile((dir / "busy.png.d").string(), dependencyList({}));
  // The lock is new and names this process, which is alive, so neither rule for abandoned locks
  // applies and the reader has to wait.
  writeFile((dir / ".lock").string(), std::to_string(getpid()));
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::remove(dir / ".lock");
  });
  // The clock starts after the holder thread, which may already be sleeping. The check therefore
  // asks for 250 of the 300 milliseconds, leaving room for that head start.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(textOf(read(provider, requested)), "cached");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  holder.join();
}

}  // namespace
