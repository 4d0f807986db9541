/*
 * Checks the platform calls with tables of inputs and with facts read straight from Linux through
 * sysinfo and statvfs. Folders made for a test take the place of the firmware tables and the
 * program's working folder, so most expected values are fixed. Several calls work on state of the
 * whole process: the locale variables, the configured language, the configuration tree, the
 * application section and the opener hook. A test that changes the variables, the section or the
 * hook therefore resets them before it ends.
 */
#include "brisk/fw/platform/tov/platformapi.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brisk/fw/util/systemconfig.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"
#include "platform/os/open_url.h"

namespace brisk::fw {
namespace {

// Puts the locale variables back as they were.
class ScopedLocaleEnvironment {
public:
  ScopedLocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      // The text is copied into a string below, because a later setenv or unsetenv may invalidate
      // the pointer from getenv.
      const char* value = std::getenv(kNames[i]);
      had_[i] = value != nullptr;
      if (value) values_[i] = value;
    }
  }
  // Runs on every way out of the test, a failed ASSERT included.
  ~ScopedLocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      if (had_[i]) ::setenv(kNames[i], values_[i].c_str(), 1);
      else ::unsetenv(kNames[i]);
    }
  }

private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Tells a variable that was unset from one set to an empty text; the saved string is empty in
  // both cases.
  bool had_[3] = {};
  std::string values_[3];
};

TEST(PlatformApi, LanguageCodeSelectsTheFirstMatchingPrefix) {
  const struct {
    const char* text;
    // The call's answer, 0 for a match and -1 for none, and the language index configured
    // afterwards.
    int result, index;
  } cases[] = {{"english", 0, 2}, {"jpn", 0, 0}, {"ru", 0, 10}, {"xx", -1, -1}, {"e", -1, -1}, {"", -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(setLanguageCode(c.text), c.result);
    // A code without a match also clears the earlier choice: "ru" leaves 10, and "xx" right after
    // it gives -1. A single letter such as "e" is too short to match.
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
    // The language part decides and not the territory: "ba_RU" gives -1, not the 10 of Russian. A
    // bare "en" is enough, and a codeset or a modifier like "@euro" does no harm.
    EXPECT_EQ(userLanguageFromLocale(c.locale), c.index);
  }
  // LC_ALL wins over LANG; an empty one is skipped.
  const ScopedLocaleEnvironment restore;
  ::setenv("LC_ALL", "", 1);
  ::setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  // The empty LC_ALL is passed over and LC_MESSAGES, Russian, comes before the Japanese LANG.
  EXPECT_EQ(getUserLanguage(), 10);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(getUserLanguage(), 5);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
  // With none of the three variables set there is no language, and no default is put in its place.
  EXPECT_EQ(getUserLanguage(), -1);
}

TEST(PlatformApi, DeviceInfoFromTheKernelAndFirmwareTables) {
  // Holds the firmware files the test wants read, so vendor and model don't depend on the computer
  // it runs on.
  testing::PackFolder dmi;
  dmi.write("sys_vendor", "Maker Inc.\n");
  // Longer than the limit: of the 300 letters the first 256 are kept. The vendor's line above
  // loses its newline.
  dmi.write("product_name", std::string(300, 'm'));
  DeviceInfo info;
  getDeviceInfo(info, dmi.path());
  EXPECT_EQ(info.platform, "Linux");
  EXPECT_EQ(info.machineId, "-");
  EXPECT_EQ(info.machineVendor, "Maker Inc.");
  EXPECT_EQ(info.machineModel, std::string(256, 'm'));
  EXPECT_EQ(info.machineName, "");  // no product_family
  // Compares just the beginning, since the rest differs from system to system.
  EXPECT_EQ(info.osName.rfind("Linux ", 0), 0u);
  // The memory text is whole MiB followed by "MB", as the memory level reads it.
  struct sysinfo memory{};
  ASSERT_EQ(sysinfo(&memory), 0);
  // totalram counts units of mem_unit bytes and is widened before the multiplication. For example,
  // 2097152 units of 4096 bytes are 8589934592 bytes, which gives "8192MB"; a part of a MiB is
  // dropped.
  EXPECT_EQ(info.memorySize, std::to_string(uint64_t(memory.totalram) * memory.mem_unit / (1024 * 1024)) + "MB");
  EXPECT_NE(info.cpuName, "");
}

TEST(PlatformApi, FreeDiskSpaceOfTheWorkingFolder) {
  testing::PackFolder folder;
  // Makes the temporary folder the main frame's working folder, so the call and statvfs ask about
  // the same file system.
  testing::ScopedMainFrame frame(folder.path());
  struct statvfs facts{};
  ASSERT_EQ(::statvfs(folder.path().c_str(), &facts), 0);
  // f_bavail is what an unprivileged user may still use, counted in units of f_frsize.
  const uint64_t expected = uint64_t(facts.f_bavail) * facts.f_frsize;
  uint64_t free = 0;
  ASSERT_TRUE(getFreeDiskSpace(free));
  const uint64_t slack = 64ull << 20;  // other programs write meanwhile
  EXPECT_LE(free, expected + slack);
  // The slack is added on this side because subtracting it from an expected value below 64 MiB
  // would wrap around in unsigned arithmetic.
  EXPECT_GE(free + slack, expected);
}

// The configuration calls read "brisk.config" of the data folder: section "brisk" and the
// application's own section.
TEST(PlatformApi, ConfigurationCalls) {
  testing::PackFolder folder;
  folder.write("data/brisk.config", "brisk {\nserver_env: stg\nempty:\n}\nqel {\nvoice: on\n}\n");
  testing::ScopedMainFrame frame(folder.path());
  // The tree belongs to the whole process, and loadConfig keeps one that is already there; without
  // this an earlier tree could hide the file written above.
  util::SystemConfig::main().releaseTree();
  EXPECT_EQ(getConfigPath(), folder.path() + "/data/brisk.config");
  EXPECT_FALSE(hasConfigValue("server_env"));  // nothing parsed yet
  ASSERT_TRUE(loadConfig());
  EXPECT_TRUE(hasConfigValue("server_env"));
  // A key written without a value counts as missing.
  EXPECT_FALSE(hasConfigValue("empty"));
  EXPECT_FALSE(hasConfigValue("missing"));
  EXPECT_FALSE(hasConfigValue(""));
  EXPECT_EQ(getConfigString("server_env"), "stg");
  EXPECT_EQ(getConfigString("missing"), "");
  EXPECT_EQ(getConfigStringOr("missing", "dflt"), "dflt");
  EXPECT_EQ(getConfigStringOr("server_env", "dflt"), "stg");

  setAppConfigSection("");
  EXPECT_EQ(getAppConfigStringOr("voice", "off"), "off");  // no section named yet
  setAppConfigSection("qel");
  EXPECT_EQ(getAppConfigStringOr("voice", "off"), "on");
  // The name exists in section "brisk" only; the application's lookup does not fall back to it and
  // answers the default.
  EXPECT_EQ(getAppConfigStringOr("server_env", "none"), "none");

  // loadConfig keeps the tree it has; reloadConfig reads the file again.
  folder.write("data/brisk.config", "brisk {\nserver_env: rel\n}\n");
  ASSERT_TRUE(loadConfig());
  EXPECT_EQ(getConfigString("server_env"), "stg");
  ASSERT_TRUE(reloadConfig());
  EXPECT_EQ(getConfigString("server_env"), "rel");
  std::filesystem::remove(folder.path() + "/data/brisk.config");
  // A reload that finds no file fails and drops the old tree as well, so "rel" is gone afterwards.
  EXPECT_FALSE(reloadConfig());
  EXPECT_FALSE(hasConfigValue("server_env"));
  setAppConfigSection("");
}

// Only web addresses are handed over (to the opener hook here); the answer reads like the desktop
// shell's, above 32 when handed over.
TEST(PlatformApi, ShellOpenHandsOverOnlyWebAddresses) {
  std::vector<std::string> opened;
  // Read by the hook through a reference, so the last part of the test can make the opener fail
  // without installing another hook.
  bool openerWorks = true;
  // The hook refers to locals of this test and must be taken out before they go, which the last
  // line does.
  platform::os::setOpenUrlHook([&](const std::string& url) {
    opened.push_back(url);
    return openerWorks;
  });
  testing::CapturedLog log;
  const struct {
    const char* target;
    int result;
  } rows[] = {
      {"https://example.com/news", kShellOpened},     {"HTTP://example.com", kShellOpened},
      {"file:///etc/passwd", kShellNoAssociation},     {"C:\\Windows\\notepad.exe", kShellNoAssociation},
      {"/usr/bin/xterm", kShellNoAssociation},         {"javascript:alert(1)", kShellNoAssociation},
      {"https://a b", kShellNoAssociation},            {"", kShellNoAssociation},
      {nullptr, kShellNoAssociation},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target ? row.target : "(null)");
    EXPECT_EQ(shellOpen(row.target), row.result);
    // Calls shellOpen a second time, which is why each accepted address appears twice in the list
    // below.
    EXPECT_EQ(row.result > 32, shellOpen(row.target) > 32);
  }
  // The scheme matches in either case, and the address is handed on as written, with "HTTP" left
  // in capitals.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/news", "https://example.com/news",
                                              "HTTP://example.com", "HTTP://example.com"}));
  EXPECT_TRUE(log.contains("refused a target that is not an http or https address"));
  // The log line tells of the refusal without repeating the target.
  EXPECT_FALSE(log.contains("passwd"));
  openerWorks = false;
  // An accepted address that the opener can't open gets a different answer from a refused one.
  EXPECT_EQ(shellOpen("https://example.com"), kShellFileNotFound);
  platform::os::setOpenUrlHook({});
}

TEST(PlatformApi, TextHelpers) {
  const struct {
    const char* text;
    float value;
  } rows[] = {{"", 0.0f}, {"2.5", 2.5f}, {"  -0.25 rest", -0.25f}, {"1e3", 1000.0f}, {"abc", 0.0f}, {"7", 7.0f}};
  // Leading spaces are skipped and text after the number is ignored, so "  -0.25 rest" gives
  // -0.25; a text that doesn't start with a number gives 0.
  for (const auto& row : rows) EXPECT_FLOAT_EQ(floatFromText(row.text), row.value) << row.text;
  EXPECT_EQ(floatToText(2.5f), "2.500000");
  EXPECT_EQ(floatToText(-0.125f), "-0.125000");
  // 39 digits before the point, the point and six decimals make 46 characters; large values are
  // written out in full, without an exponent.
  EXPECT_EQ(floatToText(3.0e38f).size(), 46u);
  // "1234-abc" has 4 + 1 + 3 = 8 characters; the terminating zero is not counted.
  EXPECT_EQ(formattedLength("%d-%s", 1234, "abc"), 8);
  EXPECT_EQ(formattedLength("%s", ""), 0);
}

TEST(PlatformApi, ArchitectureNames) {
  const struct {
    const char* machine;
    const char* name;
  } cases[] = {{"x86_64", "PROCESSOR_ARCHITECTURE_AMD64"}, {"i686", "PROCESSOR_ARCHITECTURE_INTEL"},
               {"aarch64", "PROCESSOR_ARCHITECTURE_ARM"}, {"ia64", "PROCESSOR_ARCHITECTURE_IA64"},
               {"riscv64", "Unknown"}};
  // Compares the characters, not the pointers. A machine outside the known names gives "Unknown"
  // rather than null.
  for (const auto& c : cases) EXPECT_STREQ(cpuArchitectureName(c.machine), c.name) << c.machine;
}

}  // namespace
}  // namespace brisk::fw
