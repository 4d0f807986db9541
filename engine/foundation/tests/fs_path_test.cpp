#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "zu/foundation/assert.h"
#include "zu/foundation/process.h"
#include "zu/fs/path.h"

namespace {

// The capacity must not exceed 512, the size of dst. A null result becomes the text "<null>",
// because building a std::string from a null pointer is undefined.
std::string normalized(const char* src, size_t capacity = 512) {
  char dst[512];
  const char* result = zuPath::normalize(dst, src, capacity);
  return result ? std::string(result) : std::string("<null>");
}

struct TextCase {
  const char* input;
  const char* expected;
};

class PathNormalize : public ::testing::TestWithParam<TextCase> {};

TEST_P(PathNormalize, GivesCanonicalText) {
  EXPECT_EQ(normalized(GetParam().input), GetParam().expected) << GetParam().input;
}

// A ".." removes the name before it, but stays when there is none to remove: in "/x/../../y" the
// first cancels x and the second remains, giving "/../y". A first segment without a leading slash
// is not removed either, so "a/.." is unchanged. A removed last segment leaves its slash, as in
// "a/b/.." to "a/". The byte 0x01 ends the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathNormalize,
    ::testing::Values(TextCase{"/dir/./x", "/dir/x"}, TextCase{"\\dir\\.\\x", "/dir/x"},
                      TextCase{"a//b", "a/b"}, TextCase{"//srv/x", "/srv/x"}, TextCase{"a/b/..", "a/"},
                      TextCase{"a/b/../c", "a/c"}, TextCase{"a/..", "a/.."}, TextCase{"../../x", "../../x"},
                      TextCase{"a/b/..c", "a/b/..c"}, TextCase{"a/.", "a/"}, TextCase{"./a", "./a"},
                      TextCase{"/a/b/../../c", "/c"}, TextCase{"WS://a//b/../c", "ws://a/c"},
                      TextCase{"ws://", "ws://"}, TextCase{"ws:///sub", "ws://sub"}, TextCase{"a/b\x01ignored", "a/b"},
                      TextCase{"/x/../../y", "/../y"}, TextCase{"a/.../b", "a/.../b"}));

TEST(Path, NormalizeKeepsShiftJisTrailByte) {
  // 0x95 0x5C is one Shift-JIS character whose second byte is the code of '\'.
  const char sjis[] = "dir/\x95\x5C.txt";
  // Turning every 0x5C byte into '/' would cut the character in half and invent a folder.
  EXPECT_EQ(normalized(sjis), std::string(sjis));
  EXPECT_STREQ(zuPath::fileName(sjis), "\x95\x5C.txt");
}

TEST(Path, NormalizeMayWorkInPlace) {
  // Source and destination are the same buffer here, so normalize must not overwrite characters it
  // has yet to read.
  char text[64] = "/a/./b//c/../d";
  ASSERT_NE(zuPath::normalize(text, text, sizeof text), nullptr);
  EXPECT_STREQ(text, "/a/b/d");
}

TEST(Path, NormalizeRefusesTextOneByteTooLong) {
  char dst[8];
  // The filler makes the next check meaningful: dst[0] can only be 0 if the refusing call wrote
  // it.
  std::memset(dst, 'Z', sizeof dst);
  EXPECT_EQ(zuPath::normalize(dst, "/abcdefg", 8), nullptr);  // 8 characters need 9 bytes
  EXPECT_EQ(dst[0], 0);
  // Seven characters and the terminator fill the 8 bytes exactly.
  EXPECT_NE(zuPath::normalize(dst, "/abcdef", 8), nullptr);
  EXPECT_STREQ(dst, "/abcdef");
}

// Points ws at a temporary folder for one test. The process id in the folder name keeps test
// programs running at the same time apart.
class PathRoots : public ::testing::Test {
protected:
  void SetUp() override {
    // Copied before the root is replaced, since TearDown needs the old value.
    saved_ = zuPath::schemeDir("ws");
    root_ = std::filesystem::temp_directory_path() / ("zupath_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "assets");
    ASSERT_TRUE(zuPath::setSchemeDir("ws", (root_ / "assets").c_str()));
  }
  void TearDown() override {
    zuPath::setSchemeDir("ws", saved_.c_str());
    std::filesystem::remove_all(root_);
  }
  std::string ws() const { return (root_ / "assets").string() + "/"; }

  std::string saved_;
  std::filesystem::path root_;
};

// A working folder that no longer exists has no name: the roots are found anyway, and the workspace,
// which would have been the working folder, falls back to the resources.
TEST(PathRootsAtLoad, RemovedWorkingFolderLeavesWorkspaceOnResources) {
  if (zuProcess::hasToolkit()) GTEST_SKIP() << "the workspace comes from the toolkit here";
  // Must be read before the folder is removed; afterwards the system has no path to report.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path gone =
      std::filesystem::temp_directory_path() / ("zupath_gone_" + std::to_string(::getpid()));
  std::filesystem::create_directories(gone);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  std::filesystem::remove(gone);
  zuPath::initializeRoots();
  // Both roots are copied into strings before initializeRoots runs again and can replace them.
  const std::string ws = zuPath::schemeDir("ws");
  const std::string res = zuPath::schemeDir("res");
  // Folder and roots are restored before the comparison, so a mismatch does not leave later tests
  // in a deleted folder.
  ASSERT_EQ(::chdir(before.c_str()), 0);
  zuPath::initializeRoots();
  EXPECT_EQ(ws, res);
}

TEST_F(PathRoots, SchemePathResolvesUnderItsRoot) {
  char dst[512];
  ASSERT_NE(zuPath::absolute(dst, "ws://a//b/../c", sizeof dst), nullptr);
  EXPECT_EQ(std::string(dst), ws() + "a/c");
  ASSERT_NE(zuPath::absolute(dst, "ws://", sizeof dst), nullptr);
  EXPECT_EQ(std::string(dst), ws());
  ASSERT_NE(zuPath::absolute(dst, "wsconfig://x.yaml", sizeof dst), nullptr);
  // wsconfig follows ws: with ws at root_/assets it resolves to the sibling folder root_/config.
  EXPECT_EQ(std::string(dst), root_.string() + "/config/x.yaml");
}

TEST_F(PathRoots, UnknownOrWrongCaseSchemeGivesNull) {
  char dst[512] = "junk";
  // The lookup is case-sensitive although normalize lowercases a scheme, so absolute does not
  // accept every spelling that normalize does.
  EXPECT_EQ(zuPath::absolute(dst, "WS://a", sizeof dst), nullptr);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(zuPath::absolute(dst, "nope://a", sizeof dst), nullptr);
  EXPECT_EQ(zuPath::absolute(dst, "", sizeof dst), nullptr);
}

TEST_F(PathRoots, SchemeFormPrefersNestedRoots) {
  char dst[512];
  ASSERT_NE(zuPath::toSchemePath(dst, (ws() + "tex/a.dds").c_str(), sizeof dst), nullptr);
  EXPECT_STREQ(dst, "ws://tex/a.dds");

  const std::string cache = zuPath::schemeDir("cache");
  // With an empty root the path below would be just "x.bin" and would test nothing.
  ASSERT_FALSE(cache.empty());
  ASSERT_NE(zuPath::toSchemePath(dst, (cache + "x.bin").c_str(), sizeof dst), nullptr);
  EXPECT_STREQ(dst, "cache://x.bin");

  EXPECT_EQ(zuPath::toSchemePath(dst, "/definitely/not/a/root/x", sizeof dst), nullptr);
  EXPECT_EQ(dst[0], 0);
}

TEST_F(PathRoots, SchemeRoundTrip) {
  for (const char* scheme : {"ws://m/a.scn", "tmp://t.txt", "res://shaders/x.bin"}) {
    char full[512], back[512];
    ASSERT_NE(zuPath::absolute(full, scheme, sizeof full), nullptr) << scheme;
    ASSERT_NE(zuPath::toSchemePath(back, full, sizeof back), nullptr) << full;
    EXPECT_STREQ(back, scheme);
  }
}

TEST(Path, SetSchemeDirAcceptsOnlyFourNames) {
  const std::string exe = zuPath::schemeDir("exe");
  EXPECT_FALSE(zuPath::setSchemeDir("exe", "/tmp"));
  EXPECT_FALSE(zuPath::setSchemeDir("tmp", "/tmp"));
  EXPECT_EQ(exe, zuPath::schemeDir("exe"));
}

TEST(Path, RelativeWalksUpFromBase) {
  char dst[512];
  // The common part is "/a/", so one ".." leaves b and "c/d.txt" follows.
  ASSERT_NE(zuPath::relative(dst, "/a/c/d.txt", "/a/b/", sizeof dst), nullptr);
  EXPECT_STREQ(dst, "../c/d.txt");
  // The base counts as a folder even without a closing slash, so "/x" costs one step up.
  ASSERT_NE(zuPath::relative(dst, "/a/c/d.txt", "/x", sizeof dst), nullptr);
  EXPECT_STREQ(dst, "../a/c/d.txt");
  // The answer "../c/d.txt" needs 11 bytes with its terminator, so 4 must be refused.
  EXPECT_EQ(zuPath::relative(dst, "/a/c/d.txt", "/a/b/", 4), nullptr);
}

TEST(Path, RelativeInputResolvesAgainstThreadBase) {
  char dst[512];
  ASSERT_NE(zuPath::absolute(dst, "sub/x.txt", sizeof dst), nullptr);
  // currentDirectory ends in a slash, hence the plain concatenation.
  EXPECT_EQ(std::string(dst), std::string(zuPath::currentDirectory()) + "sub/x.txt");
  EXPECT_TRUE(zuPath::isAbsolute(dst));
}

TEST(Path, TextOperations) {
  char dst[512];
  struct DirCase {
    const char* path;
    const char* directory;
  } dirs[] = {{"/a/b.txt", "/a"}, {"/a.txt", "/"}, {"b.txt", ""}, {"a\\b\\c.txt", "a/b"}};
  // The closing slash is dropped except for the root itself, and backslashes come out as slashes.
  for (const auto& c : dirs) {
    EXPECT_STREQ(zuPath::directory(dst, c.path, sizeof dst), c.directory) << c.path;
  }
  EXPECT_STREQ(zuPath::fileName("/a/b\\c.txt"), "c.txt");
  EXPECT_STREQ(zuPath::extension("/a.b/c.tar.gz"), ".gz");
  // A dot in a folder name does not start an extension.
  EXPECT_STREQ(zuPath::extension("/a.b/c"), "");
  EXPECT_STREQ(zuPath::replaceExtension(dst, "/m/a.scn", ".cba", sizeof dst), "/m/a.cba");
  EXPECT_STREQ(zuPath::replaceExtension(dst, "/m/a", ".cba", sizeof dst), "/m/a.cba");
  EXPECT_STREQ(zuPath::replaceExtension(dst, "/m/a.scn", "", sizeof dst), "/m/a");
  char joined[16] = "ab";
  // The destination is also the first operand, so concat has to append without clearing it first.
  EXPECT_STREQ(zuPath::concat(joined, joined, "cd", sizeof joined), "abcd");
  // The base is taken as a folder, so ".." removes "dir"; an absolute second path replaces the
  // base altogether.
  EXPECT_STREQ(zuPath::combine(dst, "/base/dir", "../x", sizeof dst), "/base/x");
  EXPECT_STREQ(zuPath::combine(dst, "/base/dir", "/abs", sizeof dst), "/abs");
  EXPECT_STREQ(zuPath::combine(dst, "/base/dir", ".", sizeof dst), "/base/dir");
  EXPECT_STREQ(zuPath::combine(dst, "ws://", "sub", sizeof dst), "ws://sub");
  EXPECT_FALSE(zuPath::isAbsolute("rel/x"));
  EXPECT_TRUE(zuPath::isAbsoluteQuick("\\x"));
}

TEST(Path, ModuleFileNameIsThisProgram) {
  char dst[512];
  ASSERT_NE(zuPath::moduleFileName(dst, sizeof dst), nullptr);
  EXPECT_TRUE(zuPath::isAbsolute(dst));
  // The test program has to be built under this name, or this check and the next one fail.
  EXPECT_STREQ(zuPath::fileName(dst), "tov_tests");
  EXPECT_EQ(std::string(zuPath::schemeDir("exe")) + "tov_tests", dst);
}

TEST(Path, SystemCodePageIsIdentity) {
  char out[16] = "x";
  EXPECT_STREQ(zuPath::toSystemCodePage("/日本/a", out, sizeof out), "/日本/a");
  // The path came back through the return value while out was emptied, so callers must use the
  // returned pointer and not the buffer.
  EXPECT_EQ(out[0], 0);
}

}  // namespace
