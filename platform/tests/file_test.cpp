#include "platform/os/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/tests/test_support.h"

namespace {

namespace os = platform::os;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    ASSERT_TRUE(os::createDirectories(root_ / "Data/Textures"));
    ASSERT_TRUE(platform_test::writeText(root_ / "Data/Textures/Stone.PNG", "stone"));
    ASSERT_TRUE(platform_test::writeText(root_ / "Data/readme.txt", "read me"));
  }
  platform_test::TempFolder root_;
};

struct ResolveCase {
  const char* asked;
  const char* found;  // relative to the root; null: nothing found
};

class FileResolve : public FileTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(FileResolve, ExactFirstThenIgnoringCase) {
  std::optional<std::string> found = os::resolvePath(root_ / GetParam().asked);
  if (GetParam().found == nullptr) {
    EXPECT_FALSE(found.has_value()) << *found;
  } else {
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, root_ / GetParam().found);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FileResolve,
                         ::testing::Values(ResolveCase{"Data/Textures/Stone.PNG", "Data/Textures/Stone.PNG"},
                                           ResolveCase{"Data/Textures/stone.png", "Data/Textures/Stone.PNG"},
                                           ResolveCase{"data/TEXTURES/STONE.png", "Data/Textures/Stone.PNG"},
                                           ResolveCase{"DATA/README.TXT", "Data/readme.txt"},
                                           ResolveCase{"data/textures", "Data/Textures"},
                                           ResolveCase{"Data/Textures/Stone.PN", nullptr},
                                           ResolveCase{"Data/Missing/Stone.PNG", nullptr}));

TEST_F(FileTest, ExactNameWinsOverOtherCases) {
  ASSERT_TRUE(platform_test::writeText(root_ / "Data/README.TXT", "upper"));
  EXPECT_EQ(os::readFile(root_ / "Data/README.TXT").value_or(""), "upper");
  EXPECT_EQ(os::readFile(root_ / "Data/readme.txt").value_or(""), "read me");
  // Neither is exact: the first in byte order ('R' < 'r').
  EXPECT_EQ(os::resolvePath(root_ / "Data/ReadMe.txt").value_or(""), root_ / "Data/README.TXT");
}

TEST_F(FileTest, OpenForWritingUsesTheExistingFileOrTheResolvedFolder) {
  FILE* existing = os::openFile(root_ / "data/textures/stone.png", "wb");
  ASSERT_NE(existing, nullptr);
  std::fputs("new stone", existing);
  std::fclose(existing);
  EXPECT_EQ(os::readFile(root_ / "Data/Textures/Stone.PNG").value_or(""), "new stone");

  FILE* created = os::openFile(root_ / "DATA/new.bin", "wb");
  ASSERT_NE(created, nullptr);
  std::fclose(created);
  EXPECT_TRUE(os::isFile(root_ / "Data/new.bin")) << "the exact new name in the existing folder";

  EXPECT_EQ(os::openFile(root_ / "NoFolder/new.bin", "wb"), nullptr);
  EXPECT_EQ(os::openFile(root_ / "Data/missing.bin", "rb"), nullptr);
}

TEST_F(FileTest, OpenedFilesAreCloseOnExec) {
  FILE* file = os::openFile(root_ / "Data/readme.txt", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC);
  std::fclose(file);
}

TEST_F(FileTest, ListingIsSortedByBytes) {
  for (const char* name : {"b", "B", "a", "_x", "Z", "\xe3\x81\x82"}) {
    ASSERT_TRUE(platform_test::writeText(root_ / (std::string("Data/") + name), name));
  }
  auto entries = os::listDirectory(root_ / "data");
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"B", "Textures/", "Z", "_x", "a", "b", "readme.txt", "\xe3\x81\x82"}));
  EXPECT_FALSE(os::listDirectory(root_ / "nothing").has_value());
}

TEST_F(FileTest, StatusTellsSizeKindAndTime) {
  auto status = os::fileStatus(root_ / "data/textures/stone.png");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->size, 5);
  EXPECT_TRUE(status->isRegularFile);
  EXPECT_GT(status->modifiedUnixNanoseconds, 0);
  EXPECT_TRUE(os::isDirectory(root_ / "Data"));
  EXPECT_FALSE(os::isFile(root_ / "Data"));
  EXPECT_FALSE(os::fileStatus(root_ / "none").has_value());
}

TEST_F(FileTest, ReplaceCreatesAndReplacesKeepingPermissions) {
  std::string path = root_ / "Data/settings.yaml";
  ASSERT_TRUE(os::replaceFile(path, "one", 3));
  EXPECT_EQ(os::readFile(path).value_or(""), "one");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(os::replaceFile(path, "second", 6));
  EXPECT_EQ(os::readFile(path).value_or(""), "second");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left beside it.
  auto entries = os::listDirectory(root_ / "Data");
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), 3u);  // Textures, readme.txt, settings.yaml
  EXPECT_FALSE(os::replaceFile(root_ / "Missing/settings.yaml", "x", 1));
}

TEST_F(FileTest, FailedReplaceLeavesTheOldFile) {
  std::string path = root_ / "Data/readme.txt";
  // The file size limit makes the write fail half-way, as a full disk would.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4, 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(os::replaceFile(path, "a longer text", 13) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure is reported";
  EXPECT_EQ(os::readFile(path).value_or(""), "read me");
  EXPECT_EQ(os::listDirectory(root_ / "Data")->size(), 2u) << "the temporary file is removed";
}

TEST_F(FileTest, FoldersAndRemoval) {
  EXPECT_TRUE(os::createDirectories(root_ / "a/b/c/"));
  EXPECT_TRUE(os::isDirectory(root_ / "a/b/c"));
  EXPECT_TRUE(os::createDirectory(root_ / "a/b/c")) << "an existing folder is fine";
  EXPECT_FALSE(os::removeDirectory(root_ / "a/b")) << "not empty";
  EXPECT_TRUE(os::removeDirectory(root_ / "A/B/C"));
  EXPECT_TRUE(os::renameFile(root_ / "data/readme.txt", root_ / "a/b/moved.txt"));
  EXPECT_EQ(os::readFile(root_ / "a/b/moved.txt").value_or(""), "read me");
  EXPECT_TRUE(os::removeFile(root_ / "A/b/MOVED.txt"));
  EXPECT_FALSE(os::removeFile(root_ / "a/b/moved.txt"));
}

TEST(FileNames, AsciiCaseOnly) {
  EXPECT_TRUE(os::equalsIgnoringAsciiCase("Stone.PNG", "stone.png"));
  EXPECT_FALSE(os::equalsIgnoringAsciiCase("stone", "stones"));
  // Bytes outside ASCII compare exactly.
  EXPECT_FALSE(os::equalsIgnoringAsciiCase("\xc3\x84", "\xc3\xa4"));
  EXPECT_TRUE(os::equalsIgnoringAsciiCase("\xe3\x81\x82Z", "\xe3\x81\x82z"));
}

}  // namespace
