#include "brisk/fw/util/keysettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "brisk/tests/fake_main_frame.h"

namespace brisk::fw::util {
namespace {

namespace fs = std::filesystem;

class KeySettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetKeySettings();
    dir_ = fs::temp_directory_path() / ("keysettings_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    resetKeySettings();
    fs::remove_all(dir_);
  }
  std::string writeFile(const std::string& name, size_t size, char fill) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path.string();
  }
  int apply(const std::map<std::string, std::string>& values) {
    return applyKeySettingOverrides([&](const char* key) -> std::optional<std::string> {
      auto it = values.find(key);
      if (it == values.end()) return std::nullopt;
      return it->second;
    });
  }
  fs::path dir_;
};

TEST_F(KeySettingsTest, DefaultsAreFixedAndDistinct) {
  const KeySettings& settings = keySettings();
  EXPECT_EQ(&defaultKeySettings(), &defaultKeySettings());
  EXPECT_EQ(settings.packKeystream, defaultKeySettings().packKeystream);
  EXPECT_EQ(settings.packCrcSeedValue(), 0xF87E49C2u);
  EXPECT_EQ(settings.archiveInitialByte, 0x9C);
  // The generated keystream is not a constant fill.
  EXPECT_NE(settings.packKeystream[0], settings.packKeystream[1]);
  size_t count = 0;
  keySettingRows(&count);
  EXPECT_EQ(count, 19u);
}

TEST_F(KeySettingsTest, OverridesOfTheRightSizeApply) {
  const std::string table = writeFile("table.bin", KeySettings::kArchiveTableSize, 'T');
  const std::string stream = writeFile("stream.bin", KeySettings::kPackKeystreamSize, 'S');
  testing::CapturedLog log;
  EXPECT_EQ(apply({{"pack_crc_seed", "0102A0ff"},
                   {"archive_initial_byte", "7e"},
                   {"archive_table", table},
                   {"pack_keystream", stream},
                   {"application_key", "00112233445566778899AABBCCDDEEFF"}}),
            5);
  EXPECT_EQ(keySettings().packCrcSeedValue(), 0x0102A0FFu);
  EXPECT_EQ(keySettings().archiveInitialByte, 0x7E);
  EXPECT_EQ(keySettings().archiveTable[127], 'T');
  EXPECT_EQ(keySettings().packKeystream[65535], 'S');
  EXPECT_EQ(keySettings().applicationKeyText(), "00112233445566778899aabbccddeeff");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeySettingsTest, WrongValuesAreRefusedByNameAndNeverLogged) {
  const struct {
    const char* key;
    std::string value;
  } rows[] = {
      {"pack_crc_seed", "0102a0"},           // too short
      {"pack_crc_seed", "0102a0ff00"},       // too long
      {"pack_crc_seed", "0102a0fg"},         // not hexadecimal
      {"archive_initial_byte", "123"},
      {"archive_table", writeFile("short.bin", 127, 'x')},
      {"archive_table", (dir_ / "missing.bin").string()},
      {"pack_keystream", writeFile("long.bin", KeySettings::kPackKeystreamSize + 1, 'y')},
      {"application_key", "f8ff0b3f7307d3e50f898e57c646b23"},  // one digit short
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key + (" = " + row.value));
    testing::CapturedLog log;
    EXPECT_EQ(apply({{row.key, row.value}}), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find(row.key), std::string::npos);
    EXPECT_EQ(log.lines()[0].text.find(row.value), std::string::npos);
    EXPECT_EQ(keySettings().packCrcSeed, defaultKeySettings().packCrcSeed);
    EXPECT_EQ(keySettings().archiveTable, defaultKeySettings().archiveTable);
    EXPECT_EQ(keySettings().archiveInitialByte, defaultKeySettings().archiveInitialByte);
    EXPECT_EQ(keySettings().packKeystream, defaultKeySettings().packKeystream);
    EXPECT_EQ(keySettings().applicationKey, defaultKeySettings().applicationKey);
  }
}

}  // namespace
}  // namespace brisk::fw::util
