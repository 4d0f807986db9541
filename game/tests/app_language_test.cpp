// Language codes and types, and the localised names of GUI images and captions.

#include <gtest/gtest.h>

#include <string>

#include "game/app/language.h"

namespace brisk::game {
namespace {

TEST(GameLanguage, ConfiguredCodesGiveTheirTypes) {
  const struct {
    const char* code;
    int type;
  } rows[] = {{"ja", 0}, {"jp", 0}, {"us", 1}, {"en", 2}, {"fr", 3}, {"it", 4}, {"de", 5}, {"es", 6},
              {"ko", 7}, {"zh", 8}, {"ch", 8}, {"ck", 9}, {"FR", 0}, {"", 0},  {"eng", 0}, {"e", 0}};
  for (const auto& row : rows) EXPECT_EQ(languageTypeFromCode(row.code), row.type) << '"' << row.code << '"';
  EXPECT_EQ(languageTypeFromCode(nullptr), 0);
}

TEST(GameLanguage, TypesGiveTheirResourceCodes) {
  const struct {
    int type;
    const char* code;
  } rows[] = {{0, "ja"}, {1, "en"}, {2, "en"}, {3, "fr"}, {4, "it"},  {5, "de"},
              {6, "es"}, {7, "ko"}, {8, "zh"}, {9, "zh"}, {10, "ja"}, {-1, "ja"}};
  for (const auto& row : rows) EXPECT_STREQ(resourceCodeOfLanguageType(row.type), row.code) << row.type;
  // What start-up settles for a configured code.
  EXPECT_STREQ(resourceCodeOfLanguageType(languageTypeFromCode("us")), "en");
  EXPECT_STREQ(resourceCodeOfLanguageType(languageTypeFromCode("ck")), "zh");
}

TEST(GameLanguage, ImageLabelsOfTheCurrentLanguage) {
  const struct {
    const char* label;
    const char* code;
    const char* image;    // the "_ja" pass; "" skips the node
    const char* pcImage;  // the "_pc_ja" pass
  } rows[] = {
      {"title_ja", "en", "title_en", ""},
      {"title_ja", "ja", "title_ja", ""},  // set again: the node is still told
      {"logo_pc_ja", "en", "logo_pc_en", "logo_pc_en"},
      {"help_1_pc_ja", "en", "help_1_pc_en", "help_1_pc_en"},
      {"help_1_pc_ja", "zh", "help_1_pc_zh", "help_1_pc_zh"},
      {"_ja", "en", "", ""},
      {"a_ja", "en", "a_en", ""},
      {"_pc_ja", "en", "_pc_en", ""},  // six characters: too short for the PC pass
      {"title_en", "en", "", ""},
      {"title_JA", "en", "", ""},
      {"", "en", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(localizedImageLabel(row.label, row.code), row.image);
    EXPECT_EQ(localizedPcImageLabel(row.label, row.code), row.pcImage);
  }
}

TEST(GameLanguage, PcCaptionIds) {
  const struct {
    const char* id;
    bool pc;
  } rows[] = {{"opt_key_pc", true}, {"a_pc", true}, {"_pc", false}, {"opt_key", false}, {"opt_pc_x", false}, {"", false}};
  for (const auto& row : rows) EXPECT_EQ(isPcCaptionId(row.id), row.pc) << row.id;
}

}  // namespace
}  // namespace brisk::game
