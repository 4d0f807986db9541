/*
 * Reads the adventure configuration text into the engine's own config object and derives the
 * process-wide title code from it. readGameConfig first puts the defaults back, then overlays what
 * the "config" element holds, passes the title through setTitle and last fills the font styles by
 * speaker. The config is edited in place, so a failed read has already discarded the previous
 * values.
 */
#include "game/dataspec/adv_game_config.h"

#include <string_view>

#include "game/dataspec/adv_data_document.h"
#include "game/script/adv_definition_readers.h"
#include "game/script/adv_script_engine.h"
#include "game/script/adv_text.h"

namespace brisk::game {

int32_t advTitleCode = 0;

namespace {

// Order matters: a title's code is its index plus one.
constexpr std::string_view kTitles[] = {"sorvel", "zaf", "qel00", "qel01", "qel02", "qel03"};
constexpr int32_t kOtherTitle = 7;

}  // namespace

void AdvGameConfig::setTitle(const std::string& newTitle) {
  if (newTitle == title) {
    return;
  }
  title = newTitle;
  // This value stands unless the loop finds a match. For example, "qel00" at index 2 gives 3, and
  // the last entry, index 5, gives 6, so a new entry at the end would collide with kOtherTitle.
  advTitleCode = kOtherTitle;
  for (int32_t i = 0; i < int32_t(std::size(kTitles)); ++i) {
    if (title == kTitles[i]) {
      advTitleCode = i + 1;
      break;
    }
  }
}

bool readGameConfig(AdvScriptEngine& engine, const char* xmlText) {
  AdvGameConfig& config = engine.getConfig();
  config.screen_width = 1280.0f;
  config.screen_height = 720.0f;
  config.camera_height = -1550.0f;
  config.reso_pixel_ratio_high = 1.3f;
  config.reso_pixel_ratio_low = 0.75f;
  // setTitle ignores a title equal to the one held. Clearing it here makes a reload with the same
  // title set advTitleCode again.
  config.title.clear();
  config.fontStyles.clear();

  AdvSpecDocument document;
  if (!document.parse(xmlText)) {
    engine.logError("%s", document.ErrorStr());
    return false;
  }
  const tinyxml2::XMLElement* root = document.FirstChildElement("config");
  if (!root) {
    return false;
  }
  readElementFloat(*root, "screen_width", config.screen_width);
  readElementFloat(*root, "screen_height", config.screen_height);
  readElementFloat(*root, "camera_height", config.camera_height);
  readElementFloat(*root, "reso_pixel_ratio_high", config.reso_pixel_ratio_high);
  readElementFloat(*root, "reso_pixel_ratio_low", config.reso_pixel_ratio_low);
  // A config without a title is held as "unknown", which matches no entry and so gives code 7.
  std::string title = "unknown";
  readElementString(*root, "title", title);
  config.setTitle(title);

  for (const auto* element = root->FirstChildElement("chara_font_style"); element;
       element = element->NextSiblingElement("chara_font_style")) {
    std::string id;
    AdvCharaFontStyle style;
    readElementString(*element, "id", id);
    readElementVec4(*element, "color", style.color);
    // Must come before color2 is read: a style that gives only "color" then uses it for both.
    style.color2 = style.color;
    readElementVec4(*element, "color2", style.color2);
    readElementString(*element, "ex_obj_key", style.ex_obj_key);
    // One element may style several speakers: "a:b".
    for (const std::string& key : splitStringByChar(id, ':')) {
      // Each speaker gets a separate copy, and a later element replaces an earlier style for the
      // same speaker.
      config.fontStyles[key] = style;
    }
  }
  return true;
}

}  // namespace brisk::game
