/*
 * Checks how loadMainConfig combines defaults chosen by the environment with the keys of
 * brisk.config, and how single texts are parsed. Loading fills the MainConfig and also sets
 * process-wide state: the debug switch, the log sink's switch and nutmeg's log threshold. Each
 * test that loads therefore puts a file in a temporary folder where needed, opens a main frame on
 * that folder before reading it, and resets the shared state at the end.
 */
#include "brisk/fw/frame/mainconfig.h"

#include <gtest/gtest.h>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/tests/fake_main_frame.h"
#include "gui/nutmeg/nmlog.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::frame {
namespace {

struct ConfigCase {
  const char* name;
  const char* environment;
  const char* file;  // null: no file
  bool debugMode, debugString, debugMenu, logPrintf, mousePad, autoSwitch;
};

// In the release row the file asks for debug mode and log printing, yet both stay off. In the row
// without a mouse pad, autoswitch_mousepad is true in the file but ends false, because switching
// depends on the pad being on.
TEST(MainConfig, DefaultsFollowTheEnvironmentAndReleaseReadsNothing) {
  const ConfigCase cases[] = {
      {"release ignores the file", "rel", "brisk {\ndebug_mode: true\ndebug_log_printf: true\n}\n",
       false, false, false, false, true, true},
      {"development without a file", "dev", nullptr, true, true, true, true, true, true},
      {"staging: log on, debug off", "stg", nullptr, false, false, false, true, true, true},
      {"no mouse pad: no switch either", "stg", "brisk {\nmousepad: false\nautoswitch_mousepad: true\n}\n",
       false, false, false, true, false, false},
      {"keys override the environment", "dev", "brisk {\ndebug_mode: 0\ndisp_debug_menu: false\n}\n",
       false, true, false, true, true, true},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PackFolder folder;
    if (c.file) folder.write("data/brisk.config", c.file);
    testing::ScopedMainFrame frame(folder.path());
    util::SystemConfig file("brisk.config");
    MainConfig config;
    const bool release = std::string(c.environment) == "rel";
    loadMainConfig(file, release, c.environment, config);
    EXPECT_EQ(config.debugMode, c.debugMode);
    EXPECT_EQ(debugSwitch(), c.debugMode);
    EXPECT_EQ(config.dispDebugString, c.debugString);
    EXPECT_EQ(config.dispDebugMenu, c.debugMenu);
    EXPECT_EQ(config.debugLogPrintf, c.logPrintf);
    EXPECT_EQ(logSinkEnabled(), c.logPrintf);
    EXPECT_EQ(config.mousePad, c.mousePad);
    EXPECT_EQ(config.autoSwitchMousePad, c.autoSwitch);
  }
  // The last row ends with debug mode off, so only the log sink still has to be switched off for
  // later tests.
  setLogSinkEnabled(false);
}

TEST(MainConfig, TextKeysAndOverrides) {
  testing::PackFolder folder;
  folder.write("data/brisk.config",
               "brisk {\nserver_env: stg\npatch_platform: linux\ndebug_projectname: other\n"
               "lang: english\nlog_level_threshold: warn\ndebug_speed_rate: 0\ngui_texture_low: true\n"
               "disp_debug_mode: 3\n}\n");
  testing::ScopedMainFrame frame(folder.path());
  util::SystemConfig file("brisk.config");
  MainConfig config;
  // Values set before loading, so that the checks below show the file's keys replacing them.
  config.serverEnvironment = "dev";
  config.projectName = "qel";
  // The load overwrites this global, so its value is kept to be put back at the end.
  const int threshold = nutmeg::NmLogLevelThreshold;
  loadMainConfig(file, false, "dev", config);
  EXPECT_EQ(config.serverEnvironment, "stg");
  EXPECT_EQ(config.patchPlatform, "linux");
  EXPECT_EQ(config.projectName, "other");
  EXPECT_EQ(config.languageIndex, 2);
  EXPECT_EQ(config.logLevelThreshold, 300);
  EXPECT_EQ(nutmeg::NmLogLevelThreshold, 300);
  EXPECT_FLOAT_EQ(config.debugSpeedRate, 1.0f);  // 0 is not taken
  EXPECT_TRUE(config.guiTextureLow);
  EXPECT_EQ(config.dispDebugMode, 3);
  nutmeg::NmLogLevelThreshold = threshold;
  setLogSinkEnabled(false);
  setDebugSwitch(false);
}

// A level is a known name or a plain number, so "250" is taken as it stands. An unknown name, a
// negative number and one too large for an int all fall back to 100, the level of "debug". An
// unknown or empty language text gives -1, which is distinct from index 0 for "jp".
TEST(MainConfig, LogThresholdAndLanguageTexts) {
  const struct {
    const char* text;
    int level;
  } levels[] = {{"debug", 100}, {"critical", 800}, {"warn", 300}, {"250", 250},
                {"verbose", 100}, {"-5", 100}, {"99999999999", 100}};
  for (const auto& row : levels) EXPECT_EQ(parseLogLevelThreshold(row.text), row.level) << row.text;
  const struct {
    const char* text;
    int index;
  } languages[] = {{"jp", 0}, {"english", 2}, {"ru_RU", 10}, {"ckb", 9}, {"x", -1}, {"", -1}};
  for (const auto& row : languages) EXPECT_EQ(languageIndexFromCode(row.text), row.index) << row.text;
}

}  // namespace
}  // namespace brisk::fw::frame
