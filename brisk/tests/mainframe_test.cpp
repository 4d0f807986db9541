#include "brisk/fw/frame/mainframe.h"

#include <gtest/gtest.h>

#include "fake_main_frame.h"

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

TEST(MainFrameValues, OverlongWorkingFolderIsRefused) {
  ASSERT_TRUE(setWorkingFolder("/kept"));
  EXPECT_FALSE(setWorkingFolder(std::string(kWorkingFolderCapacity + 1, 'x')));
  EXPECT_EQ(workingFolder(), "/kept");
  EXPECT_TRUE(setWorkingFolder(std::string(kWorkingFolderCapacity, 'x')));
  setWorkingFolder("");
}

}  // namespace
}  // namespace brisk::fw::frame
