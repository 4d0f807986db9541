/*
 * Checks how the folder functions turn environment variables into paths. The table cases share one
 * test body, which sets up the environment, calls a folder function through a pointer and compares
 * the path it returns. Two separate tests cover a home folder without HOME and the path of the
 * running binary. The environment belongs to the whole process, so each change is held by a
 * ScopedEnv object and lasts only as long as that object.
 */
#include "platform/os/folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/test_support.h"

namespace {

namespace os = platform::os;
using platform_test::ScopedEnv;

struct Variable {
  const char* name;
  const char* value;  // null: unset
};

struct FolderCase {
  const char* name;
  std::string (*folder)();
  // Only what differs from the defaults in the test body. A name has to be in that body's list to
  // take effect.
  std::vector<Variable> environment;
  std::string expected;
};

class FolderResolution : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderResolution, FollowsTheEnvironment) {
  const FolderCase& c = GetParam();
  // Every variable the folders read is pinned for the case, then put back.
  std::vector<std::unique_ptr<ScopedEnv>> pinned;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR",
                           "zuTEMP", "TEMP", "TMPDIR"}) {
    // HOME starts as /home/tester and the other names as unset; an entry of the case replaces
    // that, and the last one wins if a name is repeated.
    const char* value = name == std::string("HOME") ? "/home/tester" : nullptr;
    for (const Variable& v : c.environment) {
      if (name == std::string(v.name)) value = v.value;
    }
    // Kept in the vector so that the setting outlives this turn of the loop and still holds when
    // the folder function runs.
    pinned.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  EXPECT_EQ(c.folder(), c.expected);
}

// The temp cases add one variable at a time to show the order: zuTEMP beats TEMP, which beats
// TMPDIR, and an empty value counts as unset. The case names become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderResolution,
    ::testing::Values(
        FolderCase{"DataHomeDefault", os::dataHomeFolder, {}, "/home/tester/.local/share"},
        FolderCase{"DataHomeFromXdg", os::dataHomeFolder, {{"XDG_DATA_HOME", "/data/"}}, "/data"},
        // A relative XDG value is invalid and ignored.
        FolderCase{"DataHomeRelativeIgnored", os::dataHomeFolder, {{"XDG_DATA_HOME", "data"}},
                   "/home/tester/.local/share"},
        FolderCase{"ConfigHomeDefault", os::configHomeFolder, {}, "/home/tester/.config"},
        FolderCase{"ConfigHomeFromXdg", os::configHomeFolder, {{"XDG_CONFIG_HOME", "/etc/tester"}}, "/etc/tester"},
        FolderCase{"DocumentsDefault", os::documentsFolder, {}, "/home/tester/Documents"},
        FolderCase{"DocumentsFromXdg", os::documentsFolder, {{"XDG_DOCUMENTS_DIR", "/docs"}}, "/docs"},
        FolderCase{"DesktopDefault", os::desktopFolder, {}, "/home/tester/Desktop"},
        FolderCase{"DesktopFromXdg", os::desktopFolder, {{"XDG_DESKTOP_DIR", "/desk"}}, "/desk"},
        FolderCase{"HomeTrailingSlash", os::homeFolder, {{"HOME", "/home/tester/"}}, "/home/tester"},
        FolderCase{"TempDefault", os::tempFolder, {}, "/tmp"},
        FolderCase{"TempFromTmpdir", os::tempFolder, {{"TMPDIR", "/var/tmp"}}, "/var/tmp"},
        FolderCase{"TempPrefersTemp", os::tempFolder, {{"TMPDIR", "/var/tmp"}, {"TEMP", "/t2"}}, "/t2"},
        FolderCase{"TempPrefersZuTemp", os::tempFolder,
                   {{"TMPDIR", "/var/tmp"}, {"TEMP", "/t2"}, {"zuTEMP", "/zu/tmp"}}, "/zu/tmp"},
        FolderCase{"TempSkipsEmpty", os::tempFolder, {{"zuTEMP", ""}, {"TMPDIR", "/var/tmp"}}, "/var/tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Folders, HomeFallsBackToTheAccount) {
  ScopedEnv noHome("HOME", nullptr);
  // The account differs between machines, so only the shape of the path is checked.
  std::string home = os::homeFolder();
  EXPECT_FALSE(home.empty());
  EXPECT_EQ(home.front(), '/');
}

TEST(Folders, ProgramIsThisTestBinary) {
  std::string path = os::programPath();
  // Stops the test before the subtraction below could wrap round on a short path. The tail has 15
  // characters, so a path of 20 is compared from position 5.
  ASSERT_GT(path.size(), std::string("/platform_tests").size());
  EXPECT_EQ(path.substr(path.size() - std::string("/platform_tests").size()), "/platform_tests");
  EXPECT_EQ(os::programFolder() + "/platform_tests", path);
}

}  // namespace
