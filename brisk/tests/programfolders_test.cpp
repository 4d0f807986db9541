/*
 * Runs the program-folder functions against real files in a PackFolder: where the work folder
 * lands, how much deploy text is read and which exit pages are kept. The folder tests build their
 * expected paths from the same PackFolder, and the exit page test reads its result from the
 * captured log.
 */
#include "brisk/fw/platform/tov/programfolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw {
namespace {

TEST(ProgramFolders, LicenceTextMovesTheWorkFolderUnderLocalData) {
  const struct {
    const char* name;
    bool licence;
    const char* identifier;
    // Dots become slashes, and the first of three parts is dropped: jp.pvto.qel03 gives
    // pvto/qel03/. Identifiers of one or two parts keep all of theirs.
    const char* workBelowData;  // null: the program folder
  } cases[] = {
      {"without LICENSE.txt", false, "jp.pvto.qel03", nullptr},
      {"with LICENSE.txt", true, "jp.pvto.qel03", "pvto/qel03/"},
      {"an identifier of two parts", true, "pvto.qel", "pvto/qel/"},
      {"an identifier without a dot", true, "qel", "qel/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PackFolder folder;
    folder.write("bin/qel", "");
    if (c.licence) folder.write("bin/LICENSE.txt", "licence");
    const std::string local = folder.path() + "/local";
    const ProgramFolders chosen = chooseProgramFolders(folder.path() + "/bin/", c.identifier, local);
    EXPECT_EQ(chosen.programDirectory, folder.path() + "/bin");
    EXPECT_EQ(chosen.licenceText, c.licence);
    if (c.workBelowData) {
      EXPECT_EQ(chosen.workDirectory, local + "/" + c.workBelowData);
      // Nothing in the test creates this folder, so chooseProgramFolders has to.
      EXPECT_TRUE(std::filesystem::is_directory(chosen.workDirectory));
    } else {
      EXPECT_EQ(chosen.workDirectory, folder.path() + "/bin");
    }
  }
}

TEST(ProgramFolders, DeployTextIsCutAt255Bytes) {
  testing::PackFolder folder;
  EXPECT_EQ(readDeployText(folder.path()), "");
  folder.write("dep.dat", "steam");
  EXPECT_EQ(readDeployText(folder.path()), "steam");
  // 300 bytes against the limit of 255: the last 45 are dropped and the rest is still returned.
  folder.write("dep.dat", std::string(300, 'd'));
  EXPECT_EQ(readDeployText(folder.path()), std::string(255, 'd'));
}

TEST(ProgramFolders, ExitPageOtherThanAWebAddressIsLoggedAndDropped) {
  testing::CapturedLog log;
  setExitPage("file:///etc/passwd");
  openExitPage();
  EXPECT_TRUE(log.contains("exit page <file:///etc/passwd> is no web address"));
  openExitPage();  // cleared: nothing more
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace brisk::fw
