/*
 * Runs the client's file functions against the real file system, and checks path conversion and
 * console output on their own. The parameterised fixture sends one long test body through two
 * routes, with and without FileUtil's hooks in the shared hook table, and expects the same results
 * from both. The steps of that body depend on their order, since later ones use the files and
 * folders that earlier ones left.
 */
#include "brisk/fw/client/clientfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/openflags.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::client {
namespace {

namespace fs = std::filesystem;

// Backslashes turn into slashes and repeated separators shrink to one, but a leading pair stays,
// as in "//host/x", and so does a trailing slash. The length limit is inclusive: 512 characters
// convert, 513 fail.
TEST(ClientFile, NativePaths) {
  const struct {
    std::string in, out;
    bool ok;
  } rows[] = {
      {"a\\b//c\\\\d", "a/b/c/d", true},
      {"//host/x", "//host/x", true},
      {"/abs//x/", "/abs/x/", true},
      {std::string(512, 'p'), std::string(512, 'p'), true},
      {std::string(513, 'p'), "", false},
  };
  for (const auto& row : rows) {
    std::string native;
    EXPECT_EQ(toNativePath(row.in.c_str(), native), row.ok);
    if (row.ok) {
      EXPECT_EQ(native, row.out);
    }
  }
}

// Runs a test once with the POSIX fall-backs and once with the file layer's hooks installed.
class ClientFileTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    // The hook table outlives the fixture, so without this copy the hooks of the true run would
    // stay in place for later tests.
    saved_ = clientFileHooks();
    if (GetParam()) clientFileHooks() = util::FileUtil::clientHooks();
    ClientAllocator::createClientPool();
  }
  void TearDown() override { clientFileHooks() = saved_; }
  testing::PackFolder folder_;
  ClientFileHooks saved_;
};

TEST_P(ClientFileTest, FilesAndFolders) {
  const std::string base = folder_.path();
  // The last component counts as a file name: its parents are made from mixed and doubled
  // separators, but "file" itself must not appear.
  EXPECT_EQ(clientMakeParentFolders((base + "\\one/two//three/file").c_str(), 0700), 0);
  EXPECT_TRUE(clientIsFolder((base + "/one/two/three").c_str()));
  EXPECT_FALSE(fs::exists(base + "/one/two/three/file"));

  const std::string file = base + "/one//file.txt";
  const int handle = clientOpen(file.c_str(), util::kCrtWriteCreateTruncate, 0600);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(clientWrite(handle, "0123456789", 10), 10);
  clientClose(handle);
  int64_t size = 0;
  // The caller owns the returned buffer and gives it back with clientFree; its length comes
  // through size.
  char* text = readWholeFile(file.c_str(), &size);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, size_t(size)), "0123456789");
  clientFree(text);
  EXPECT_EQ(readWholeFile((base + "/missing").c_str(), &size), nullptr);

  const std::string other = folder_.write("other.txt", "replaced");
  // The target already exists here, so this also requires that a rename replaces it.
  EXPECT_EQ(clientRename(other.c_str(), file.c_str()), 0);
  text = readWholeFile(file.c_str(), &size);
  EXPECT_EQ(std::string(text, size_t(size)), "replaced");
  clientFree(text);

  std::vector<std::string> names;
  EXPECT_EQ(clientScanFolder((base + "/one").c_str(), [&](const char* name) {
    names.push_back(name);
    return true;
  }), 0);
  // Folder order is not fixed, hence the sort. The scan reports "." and ".." as well.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "file.txt", "two"}));
  EXPECT_EQ(clientChangeMode(file.c_str(), 0644), 0);
  EXPECT_EQ(clientDelete(file.c_str()), 0);
  EXPECT_LT(clientDelete(file.c_str()), 0);
  EXPECT_EQ(clientRemoveFolder((base + "/one/two/three").c_str()), 0);
  // "one" still holds "two", so removing it must fail. Making it again below counts as success
  // although it exists.
  EXPECT_LT(clientRemoveFolder((base + "/one").c_str()), 0);
  EXPECT_EQ(clientMakeFolder((base + "/one").c_str(), 0700), 0);
}

INSTANTIATE_TEST_SUITE_P(Hooks, ClientFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FileLayer" : "Posix"; });

TEST(ClientFile, ConsoleLogGoesToStdout) {
  ::testing::internal::CaptureStdout();
  clientConsoleLog("%s %d\n", "line", 5);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "line 5\n");
  EXPECT_EQ(toDisplayText("\xE3\x81\x82"), "\xE3\x81\x82");
}

}  // namespace
}  // namespace brisk::fw::client
