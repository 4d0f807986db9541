#include "brisk/fw/util/systemconfig.h"

#include <gtest/gtest.h>

#include "brisk/fw/util/keysettings.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::util {
namespace {

class SystemConfigTest : public ::testing::Test {
protected:
  testing::PackFolder folder_;
};

TEST_F(SystemConfigTest, Getters) {
  folder_.write("data/brisk.config",
                "brisk {\n"
                "on: on\nzero: 0\ntwo: 2\nmaybe: maybe\nrate: 30fps\nfast: fast\nempty:\n"
                "half: 0.5\nsci: 1e3\nname: qel\n"
                "}\n");
  testing::ScopedMainFrame frame(folder_.path());
  SystemConfig config("brisk.config");
  EXPECT_EQ(config.getPath(), folder_.path() + "/data/brisk.config");
  ASSERT_TRUE(config.loadTree());
  const struct {
    const char* key;
    bool boolean;  // with default true
    int integer;   // with default 7
  } rows[] = {
      {"on", true, 0},     {"zero", false, 0}, {"two", true, 2},   {"maybe", false, 0},
      {"rate", true, 30},  {"fast", false, 0}, {"empty", true, 7}, {"missing", true, 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(config.getBool("brisk", row.key, true), row.boolean);
    EXPECT_EQ(config.getInt("brisk", row.key, 7), row.integer);
  }
  EXPECT_FLOAT_EQ(config.getFloat("brisk", "half", 9.0f), 0.5f);
  EXPECT_FLOAT_EQ(config.getFloat("brisk", "sci", 9.0f), 1000.0f);
  EXPECT_FLOAT_EQ(config.getFloat("brisk", "fast", 9.0f), 0.0f);
  EXPECT_FLOAT_EQ(config.getFloat("brisk", "empty", 9.0f), 9.0f);
  EXPECT_EQ(config.getString("brisk", "name"), "qel");
  EXPECT_EQ(config.getString("brisk", "missing"), "");
  EXPECT_EQ(config.getStringOr("brisk", "missing", "dflt"), "dflt");
  EXPECT_EQ(config.getStringOr("", "name", "dflt"), "dflt");
  EXPECT_EQ(config.getInt("brisk", "", 5), 5);
  // A reload releases the tree it held.
  client::ClientPool* pool = client::ClientAllocator::clientPool();
  const int64_t held = client::ClientAllocator::freeBytes(pool);
  ASSERT_TRUE(config.loadTree());
  EXPECT_EQ(client::ClientAllocator::freeBytes(pool), held);
}

TEST_F(SystemConfigTest, PathRulesAndMissingFile) {
  {
    testing::ScopedMainFrame frame(folder_.path());
    frame::setMainFrame(nullptr);  // before the main frame exists: the working folder
    EXPECT_EQ(SystemConfig("brisk.config").getPath(), folder_.path() + "/data/brisk.config");
    EXPECT_EQ(SystemConfig("brisk.config", "/elsewhere/x.conf").getPath(), "/elsewhere/x.conf");
    SystemConfig missing("brisk.config");
    EXPECT_FALSE(missing.loadTree());
    EXPECT_TRUE(missing.getBool("brisk", "debug_mode", true));
    EXPECT_EQ(missing.getInt("brisk", "x", -3), -3);
  }
  testing::ScopedMainFrame frame(folder_.path() + "/other");
  EXPECT_EQ(SystemConfig("brisk.config").getPath(), folder_.path() + "/other/data/brisk.config");
}

TEST_F(SystemConfigTest, KeySettingsFromTheConfiguration) {
  folder_.write("table.bin", std::string(KeySettings::kArchiveTableSize, 'T'));
  folder_.write("data/brisk.config", "brisk_keys {\npack_crc_seed: 01020304\narchive_table: " + folder_.path() +
                                         "/table.bin\narchive_initial_byte: 5\n}\n");
  testing::ScopedMainFrame frame(folder_.path());
  testing::CapturedLog log;
  SystemConfig config("brisk.config");
  ASSERT_TRUE(config.loadTree());
  EXPECT_EQ(applyKeySettingOverrides(config), 2);
  EXPECT_EQ(keySettings().packCrcSeedValue(), 0x01020304u);
  EXPECT_EQ(keySettings().archiveTable[0], 'T');
  EXPECT_EQ(keySettings().archiveInitialByte, defaultKeySettings().archiveInitialByte);
  EXPECT_TRUE(log.contains("archive_initial_byte"));
  resetKeySettings();
}

}  // namespace
}  // namespace brisk::fw::util
