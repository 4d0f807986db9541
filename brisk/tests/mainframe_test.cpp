/*
 * Checks two process-wide values of the main frame: the instance that a scoped double installs and
 * takes away again, and a working folder that keeps more than 600 characters whole.
 */
#include "brisk/fw/frame/mainframe.h"

#include <gtest/gtest.h>

#include "brisk/tests/fake_main_frame.h"

namespace brisk::fw::frame {
namespace {

TEST(MainFrameValues, DoubleInstallsAndRestores) {
  EXPECT_EQ(getMainFrame(), nullptr);
  {
    testing::ScopedMainFrame scoped("/work/game", true);
    ASSERT_NE(getMainFrame(), nullptr);
    EXPECT_STREQ(getMainFrame()->getWorkDirectoryCStr(), "/work/game/data");
    EXPECT_EQ(workingFolder(), "/work/game");
    EXPECT_TRUE(debugSwitch());
  }
  EXPECT_EQ(getMainFrame(), nullptr);
  EXPECT_FALSE(debugSwitch());
}

TEST(MainFrameValues, LongWorkingFolderIsKeptWhole) {
  // Deeply nested install folders are common on Linux; nothing cuts or refuses them.
  const std::string deep = "/home/user" + std::string(600, 'x') + "/pvto/qel03";
  ASSERT_TRUE(setWorkingFolder(deep));
  EXPECT_EQ(workingFolder(), deep);
  // The working folder outlives the test, so it is emptied for the tests that follow.
  setWorkingFolder("");
}

}  // namespace
}  // namespace brisk::fw::frame
