#include "brisk/fw/platform/tov/platformapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pack_fixture.h"

namespace brisk::fw {
namespace {

// Puts the locale variables back as they were.
class ScopedLocaleEnvironment {
public:
  ScopedLocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      had_[i] = value != nullptr;
      if (value) values_[i] = value;
    }
  }
  ~ScopedLocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      if (had_[i]) ::setenv(kNames[i], values_[i].c_str(), 1);
      else ::unsetenv(kNames[i]);
    }
  }

private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  bool had_[3] = {};
  std::string values_[3];
};

TEST(PlatformApi, LanguageCodeSelectsTheFirstMatchingPrefix) {
  const struct {
    const char* text;
    int result, index;
  } cases[] = {{"english", 0, 2}, {"jpn", 0, 0}, {"ru", 0, 10}, {"xx", -1, -1}, {"e", -1, -1}, {"", -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(setLanguageCode(c.text), c.result);
    EXPECT_EQ(getConfiguredLanguage(), c.index);
  }
}

TEST(PlatformApi, UserLanguageFromTheLocale) {
  const struct {
    const char* locale;
    int index;
  } cases[] = {{"ja_JP.UTF-8", 0}, {"en_US.UTF-8", 1}, {"en", 1}, {"fr_CA", 3}, {"it_IT", 4}, {"de_DE@euro", 5},
               {"es_ES", 6}, {"ko_KR", 7}, {"zh_TW.Big5", 8}, {"ru_RU.UTF-8", 10}, {"ba_RU", -1}, {"C", -1},
               {"POSIX", -1}, {"", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(userLanguageFromLocale(c.locale), c.index);
  }
  // LC_ALL wins over LANG; an empty one is skipped.
  const ScopedLocaleEnvironment restore;
  ::setenv("LC_ALL", "", 1);
  ::setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(getUserLanguage(), 10);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(getUserLanguage(), 5);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
  EXPECT_EQ(getUserLanguage(), -1);
}

TEST(PlatformApi, DeviceInfoFromTheKernelAndFirmwareTables) {
  testing::PackFolder dmi;
  dmi.write("sys_vendor", "Maker Inc.\n");
  dmi.write("product_name", std::string(300, 'm'));
  DeviceInfo info;
  getDeviceInfo(info, dmi.path());
  EXPECT_EQ(info.platform, "Linux");
  EXPECT_EQ(info.machineId, "-");
  EXPECT_EQ(info.machineVendor, "Maker Inc.");
  EXPECT_EQ(info.machineModel, std::string(256, 'm'));
  EXPECT_EQ(info.machineName, "");  // no product_family
  EXPECT_EQ(info.osName.rfind("Linux ", 0), 0u);
  // The memory text is whole MiB followed by "MB", as the memory level reads it.
  ASSERT_GE(info.memorySize.size(), 3u);
  EXPECT_EQ(info.memorySize.substr(info.memorySize.size() - 2), "MB");
  EXPECT_GT(std::atoll(info.memorySize.c_str()), 0);
  EXPECT_NE(info.cpuName, "");
}

TEST(PlatformApi, ArchitectureNames) {
  const struct {
    const char* machine;
    const char* name;
  } cases[] = {{"x86_64", "PROCESSOR_ARCHITECTURE_AMD64"}, {"i686", "PROCESSOR_ARCHITECTURE_INTEL"},
               {"aarch64", "PROCESSOR_ARCHITECTURE_ARM"}, {"ia64", "PROCESSOR_ARCHITECTURE_IA64"},
               {"riscv64", "Unknown"}};
  for (const auto& c : cases) EXPECT_STREQ(cpuArchitectureName(c.machine), c.name) << c.machine;
}

}  // namespace
}  // namespace brisk::fw
