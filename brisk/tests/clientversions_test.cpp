/*
 * Checks how version fields travel between ClientVersions and the files that VersionFiles reads
 * and writes. Every fixture test gets its own folder, which FolderApplication presents as the
 * application's root while keeping the log lines for inspection. The tests put raw bytes in place,
 * call either the whole start sequence or one step of it, then compare the fields or the file's
 * exact text.
 */
#include "brisk/fw/client/clientversions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brisk/tests/client_test_application.h"
#include "platform/os/system.h"

namespace {

namespace fs = std::filesystem;
using namespace brisk::fw::client;

using brisk::fw::testing::FolderApplication;

class ClientVersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and test name keep tests that run at the same time apart. A folder left by an
    // earlier process with the same ID is cleared before use.
    folder_ = fs::temp_directory_path() /
              ("versions_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    // An ofstream creates a file but not its folder, so write("system/...") depends on this.
    fs::create_directories(folder_ / "system");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps line ends and zero bytes exactly as given, which the byte comparisons need.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, just like an empty file, so tests that
  // care about the difference ask fs::exists.
  std::string read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Built from the running kernel's version, so the expected text holds on whatever machine runs
  // the test.
  static std::string osVersion() {
    int major = 0;
    int minor = 0;
    platform::os::kernelVersion(major, minor);
    return std::to_string(major) + "." + std::to_string(minor);
  }

  fs::path folder_;
};

TEST_F(ClientVersionsTest, FirstStartWritesTheDefaults) {
  FolderApplication application(folder_.string());
  VersionFiles files(&application);
  ClientVersions versions;
  files.start(versions);
  // The whole file is compared, including the tabs and the blank line before the closing brace. No
  // version file existed, so app, base and notice carry their defaults, while os_version comes
  // from the system.
  EXPECT_EQ(read("system/version.conf"), "qel{\n\tapp_version: ap_000.001.0000\n\tbase_version: bs_999.999.9999\n\tos_version: " +
                                             osVersion() + "\n\tnotice_version: nt_000.000.0000\n\n}");
  EXPECT_TRUE(fs::exists(folder_ / "noticeHistory.txt"));
  EXPECT_EQ(fs::file_size(folder_ / "noticeHistory.txt"), 0u);
  EXPECT_TRUE(application.logged("** GET OS Version <" + osVersion() + ">\n"));

  // The next start reads what the first wrote.
  ClientVersions again;
  EXPECT_EQ(files.readVersionFile(again), 0);
  EXPECT_STREQ(again.app, "ap_000.001.0000");
  EXPECT_STREQ(again.base, "bs_999.999.9999");
  EXPECT_STREQ(again.notice, "nt_000.000.0000");
}

TEST_F(ClientVersionsTest, VersionFileEntriesAndTheirGaps) {
  FolderApplication application(folder_.string());
  VersionFiles files(&application);
  struct Case {
    const char* text;
    const char* app;
    const char* notice;
  };
  // A key missing from our section gives "unknown", while a notice_version key without a value
  // gives the zero version. If the section itself is missing, the fields keep what they held.
  const Case cases[] = {
      {"qel{\n\tapp_version: ap_002.000.0001\n\tnotice_version: nt_001.000.0000\n}", "ap_002.000.0001",
       "nt_001.000.0000"},
      {"qel{\n\tbase_version: b\n}", "unknown", "unknown"},
      {"qel{\n\tapp_version: a\n\tnotice_version:\n}", "a", "nt_000.000.0000"},
      // Another application's section changes nothing.
      {"other{\n\tapp_version: ap_009.000.0000\n}", "keep", "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write("system/version.conf", c.text);
    ClientVersions versions;
    // A marker value set beforehand tells a field that was left alone from one that was
    // overwritten with "unknown".
    setVersionField(versions.app, "keep");
    setVersionField(versions.notice, "keep");
    EXPECT_EQ(files.readVersionFile(versions), 0);
    EXPECT_STREQ(versions.app, c.app);
    EXPECT_STREQ(versions.notice, c.notice);
  }

  ClientVersions versions;
  fs::remove(folder_ / "system/version.conf");
  // A missing file and an empty one are told apart: -1 for the first, -2 for the second.
  EXPECT_EQ(files.readVersionFile(versions), -1);
  write("system/version.conf", "");
  EXPECT_EQ(files.readVersionFile(versions), -2);
}

TEST_F(ClientVersionsTest, AnotherApplicationsFileIsRewrittenWithOurs) {
  FolderApplication application(folder_.string());
  write("system/version.conf", "other{\n\tapp_version: ap_009.000.0000\n}");
  write("system/notice.ver", "nt_777.000.0000");
  VersionFiles files(&application);
  ClientVersions versions;
  files.start(versions);
  // Read without failure, so neither default nor "notice.ver" came in.
  const std::string text = read("system/version.conf");
  // rfind with position 0 matches only at the start of the text, so this is a prefix test. The app
  // field is written empty because the read returned success without filling it.
  EXPECT_EQ(text.rfind("qel{\n\tapp_version: \n\tbase_version: bs_999.999.9999", 0), 0u) << text;
  EXPECT_NE(text.find("notice_version: \n"), std::string::npos) << text;
}

TEST_F(ClientVersionsTest, NoticeVersionAndHistory) {
  FolderApplication application(folder_.string());
  VersionFiles files(&application);
  ClientVersions versions;
  files.readNoticeVersion(versions);
  EXPECT_STREQ(versions.notice, "nt_000.000.0000");
  // The length is given because the literal holds a zero byte: 15 characters, the zero and "tail"
  // make 20. The version must end at that zero.
  write("system/notice.ver", std::string("nt_003.000.0000\0tail", 20));
  files.readNoticeVersion(versions);
  EXPECT_STREQ(versions.notice, "nt_003.000.0000");
  write("system/notice.ver", std::string(40, 'n'));
  files.readNoticeVersion(versions);
  // 40 characters are cut to 31, which leaves room for the terminating zero.
  EXPECT_EQ(std::string(versions.notice), std::string(31, 'n'));

  write("noticeHistory.txt", "seen 1\n");
  // An existing history keeps its content; start() creates an empty one when there is none.
  files.ensureNoticeHistory();
  EXPECT_EQ(read("noticeHistory.txt"), "seen 1\n");
  write("noticeHistory.txt", "");
  files.ensureNoticeHistory();
  EXPECT_TRUE(fs::exists(folder_ / "noticeHistory.txt"));
}

TEST_F(ClientVersionsTest, LongFieldsAreCutAndKeptThroughTheFile) {
  FolderApplication application(folder_.string());
  VersionFiles files(&application);
  ClientVersions versions;
  setVersionField(versions.app, std::string(40, 'x').c_str());
  EXPECT_EQ(std::string(versions.app), std::string(31, 'x'));
  files.writeVersionFile(versions);
  // Clearing the field first makes sure that the 31 characters compared below come from the file
  // and not from memory.
  setVersionField(versions.app, "");
  EXPECT_EQ(files.readVersionFile(versions), 0);
  EXPECT_EQ(std::string(versions.app), std::string(31, 'x'));
}

}  // namespace
