#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/script/adv_types.h"

namespace brisk::game {

class AdvScriptEngine;

// Colours of one speaker's name and text in the message window (0-255 a channel).
struct AdvCharaFontStyle {
  AdvVec4 color{255.0f, 255.0f, 255.0f, 255.0f};
  AdvVec4 color2{255.0f, 255.0f, 255.0f, 255.0f};
  std::string ex_obj_key;
};

// The adventure data folder's "config.xml": logical screen, camera height, pixel ratios, the
// episode's title and the speakers' font styles. One per script engine.
struct AdvGameConfig {
  float screen_width = 1280.0f;
  float screen_height = 720.0f;
  float camera_height = -1550.0f;
  float reso_pixel_ratio_high = 1.3f;
  float reso_pixel_ratio_low = 0.75f;
  std::string title;
  // By speaker name; the message window falls back to "default".
  std::map<std::string, AdvCharaFontStyle> fontStyles;

  // Stores a title that differs from the one held and sets advTitleCode from it.
  void setTitle(const std::string& newTitle);
};

// The episode the running title belongs to, process-wide: 0 before any title was set, 1 "sorvel",
// 2 "zaf", 3 "qel00", 4 "qel01", 5 "qel02", 6 "qel03", 7 any other title. Written only by
// AdvGameConfig::setTitle.
extern int32_t advTitleCode;

// Resets the engine's configuration and reads the text's "config" element into it. A text that does
// not parse is reported through the engine's warning sink; false then and without a "config" element
// (the configuration keeps its defaults, advTitleCode its value).
bool readGameConfig(AdvScriptEngine& engine, const char* xmlText);

}  // namespace brisk::game
