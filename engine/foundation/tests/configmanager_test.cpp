/*
 * Checks that zuConfigManager loads settings by file extension and serves them through static
 * lookups on the current instance. Constructing a manager makes it that instance and destroying it
 * clears the instance, so each test needs its manager alive while it reads keys.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_text_test_util.h"
#include "zu/foundation/configmanager.h"

namespace {

using packtext::dataPath;

class ConfigFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(ConfigFiles, SettingsAreReadByKey) {
  packtext::LogCapture log;
  const std::string path = dataPath(GetParam());
  // Held by raw pointer so the test can delete it midway and look at the state afterwards.
  zuConfigManager* manager = new zuConfigManager(path.c_str());
  EXPECT_EQ(zuConfigManager::instance(), manager);
  EXPECT_STREQ(zuConfigManager::get(zuKey("name")).toString(""), "tov");
  EXPECT_EQ(zuConfigManager::get(zuKey("width")).toInt(), 1280);
  // The fallback is true, so a false result proves the value came from the file.
  EXPECT_FALSE(zuConfigManager::get(zuKey("fullscreen")).toBool(true));
  EXPECT_EQ(zuConfigManager::get(zuKey("scale")).toFloat(), 1.5f);
  EXPECT_FALSE(zuConfigManager::get(zuKey("missing")).isok());
  EXPECT_EQ(std::string(manager->path()), path);
  EXPECT_EQ(log.count("config: " + path), 1u);
  delete manager;
  EXPECT_EQ(zuConfigManager::instance(), nullptr);
  // With no instance, a lookup gives a value that is not ok.
  EXPECT_FALSE(zuConfigManager::get(zuKey("width")).isok());
}

INSTANTIATE_TEST_SUITE_P(Formats, ConfigFiles,
                         ::testing::Values("config.yaml", "config.json", "config.zpk", "config_bare.zpk"));

TEST(ConfigManager, UnknownExtensionOrBadFileLoadsNothing) {
  packtext::LogCapture log;
  for (const char* name : {"config.yml", "missing.yaml", "roundtrip.json.txt"}) {
    const std::string path = dataPath(name);
    zuConfigManager manager(path.c_str());
    EXPECT_FALSE(zuConfigManager::get(zuKey("width")).isok()) << name;
    // A failed load leaves the path empty.
    EXPECT_STREQ(manager.path(), "") << name;
    EXPECT_FALSE(log.contains("config: ")) << name;
  }
}

TEST(ConfigManager, ReloadReplacesTheConfiguration) {
  packtext::LogCapture log;
  zuConfigManager manager(dataPath("config.json").c_str());
  EXPECT_EQ(zuConfigManager::get(zuKey("width")).toInt(), 1280);
  manager.load(dataPath("roundtrip.json").c_str());
  // The old key is gone, so a load replaces the settings and does not merge them.
  EXPECT_FALSE(zuConfigManager::get(zuKey("width")).isok());
  EXPECT_EQ(zuConfigManager::get(zuKey("int")).toInt(), -42);
}

}  // namespace
