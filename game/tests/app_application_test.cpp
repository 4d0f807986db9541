// The game's application object and what it tells the framework about the product.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "app/applicationinfo.h"
#include "brisk/fw/util/keysettings.h"

namespace brisk::game {
namespace {

TEST(ApplicationInfo, DisplayNamesByLanguageAndKey) {
  const struct {
    int language;
    const char* key;
    bool named;
  } rows[] = {{0, "appdispname", true},  {2, "appdispname", true},  {10, "appdispname", true},
              {11, "appdispname", false}, {-1, "appdispname", false}, {0, "appname", false},
              {0, "APPDISPNAME", false},  {0, "", false},            {0, nullptr, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.language) + " " + (row.key ? row.key : "(null)"));
    const char* text = getApplicationString(row.language, row.key);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text) > 0, row.named) << text;
  }
}

TEST(ApplicationInfo, PlatformDataNames) {
  const struct {
    const char* platform;
    const char* data;
  } rows[] = {{"win", "win"},         {"ios", "win"},    {"android", "win"}, {"osx", "win"},
              {"air", "air"},         {"linux", "unknown"}, {"WIN", "unknown"}, {"", "unknown"},
              {nullptr, "unknown"}};
  for (const auto& row : rows) EXPECT_STREQ(getPlatformDataName(row.platform), row.data) << (row.platform ? row.platform : "(null)");
}

TEST(ApplicationInfo, LanguagesIdentifierMakerAndFirstWindowSize) {
  const int* languages = getSupportedLanguages();
  EXPECT_EQ(languages[0], 2);
  EXPECT_EQ(languages[1], 0);
  EXPECT_GT(languages[2], 10) << "the list ends after English and Japanese";

  EXPECT_EQ(getInitialScreenSize(), uint64_t(1280) << 32 | 750u);
  EXPECT_EQ(initialScreenWidth(), 1280);
  EXPECT_EQ(initialScreenHeight(), 750);

  const std::string id = getApplicationId();
  EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2) << id;
  EXPECT_EQ(getApplicationIdRef()[0], getApplicationId());
  EXPECT_GT(getApplicationNumber(), 0u);
  EXPECT_STREQ(getMakerName(0), getMakerName(10)) << "the language is not used";
  EXPECT_GT(std::strlen(getMakerName(0)), 0u);
}

TEST(ApplicationInfo, TheKeyIsAKeySetting) {
  fw::util::resetKeySettings();
  const std::string key = getApplicationKey();
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  EXPECT_EQ(fw::util::applyKeySettingOverrides([](const char* name) -> std::optional<std::string> {
              if (std::strcmp(name, "application_key") == 0) return "0123456789ABCDEF0123456789abcdef";
              return std::nullopt;
            }),
            1);
  EXPECT_EQ(getApplicationKey(), "0123456789abcdef0123456789abcdef");
  fw::util::resetKeySettings();
  EXPECT_EQ(getApplicationKey(), key);
}

}  // namespace
}  // namespace brisk::game
