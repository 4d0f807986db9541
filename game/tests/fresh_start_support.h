#pragma once

// A new user's first start of the program in this process: a fresh work folder and HOME (no data
// root, saves or brisk.config of the user's), the release environment (no inf.dat), the build's
// boot.dat beside the program, an offscreen window of the given size, Tokyo's time zone for the save
// dates, and the user's locale as LANG alone (Japanese unless given), which settles the game's
// language.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "platform/tests/test_support.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "qel_build_paths.h"

namespace brisk::game {

// The window of a run that looks at no picture: a sixteenth of the layouts' 1280 x 720, which the GUI
// fits to it as to a window of any size (a frame's cost on the software GPU goes with its pixels).
constexpr int kUnseenWindowWidth = 320, kUnseenWindowHeight = 180;

class FreshStart {
public:
  explicit FreshStart(const char* locale = "ja_JP.UTF-8") : language_{"LANG", locale} {}

  // The folders and files; a fatal failure of the caller when they cannot be made.
  void prepare(int width, int height) {
    namespace fs = std::filesystem;
    fw::testing::prepareGuiMenuRun(folder_.path(), width, height, dataRoot);
    if (::testing::Test::HasFatalFailure()) return;
    fs::remove(fs::path(fw::programFolders().programDirectory) / "inf.dat");
    fs::remove(fs::path(dataRoot) / "brisk.config");
    // The start-up unpacks the demo from it into the fresh data root.
    fs::copy_file(DEMO_BOOT_DAT, fs::path(fw::programFolders().programDirectory) / "boot.dat");
  }

  std::string dataRoot;

private:
  static std::string madeHome(const std::string& folder) {
    const std::string home = folder + "/home";
    std::filesystem::create_directories(home);
    return home;
  }

  fw::testing::PackFolder folder_;
  // A HOME of its own: the storefront stand-in keeps its files below it.
  const std::string home_ = madeHome(folder_.path());
  platform_test::ScopedEnv homeVariable_{"HOME", home_.c_str()};
  platform_test::ScopedEnv dataHome_{"XDG_DATA_HOME", nullptr};
  platform_test::ScopedEnv configHome_{"XDG_CONFIG_HOME", nullptr};
  platform_test::ScopedEnv zone_{"TZ", "Asia/Tokyo"};
  platform_test::ScopedEnv allCategories_{"LC_ALL", nullptr};
  platform_test::ScopedEnv messages_{"LC_MESSAGES", nullptr};
  platform_test::ScopedEnv language_;
};

}  // namespace brisk::game
