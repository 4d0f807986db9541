#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/script/adv_definition_readers.h"
#include "game/script/adv_types.h"

namespace brisk::game {

class AdvScriptEngine;

// The scene description files of the adventure data folder and their readers. Each reader parses the
// file's text, reads its top-level element into a record that starts from the defaults below and
// stores it in the engine's table under the key the caller gives (storing under a key already there
// overwrites that record in place, so holders of it see the new contents). A reader returns false and
// stores nothing when the text does not parse or holds no element.

// One channel of an animation: a key-frame curve applied relatively or absolutely.
struct AdvAnimChannel {
  std::string id;
  int32_t mode = 0;  // channelModeKeywords: 0 relative, 1 absolute
  float scale = 1.0f;
  bool loop = false;
  std::shared_ptr<AdvTimeCurve> curve = std::make_shared<AdvTimeCurve>();
};

// An animation file ("<script folder>/../anim/<name>.xml"): its "channel" children by id, the first
// channel of an id kept.
struct AdvAnimation {
  std::map<std::string, std::shared_ptr<AdvAnimChannel>> channels;
};

// The side file of an image ("<image path without extension>.xml"): how a sprite is placed, cut,
// animated and fogged.
struct AdvSpriteParams {
  float center_x = 0.0f, center_y = 0.0f;
  float offset_x = 0.0f, offset_y = 0.0f, offset_z = 0.0f;
  float sprite_w = 0.0f, sprite_h = 0.0f;
  float tex_u = 0.0f, tex_v = 0.0f, tex_s = 1.0f, tex_t = 1.0f;
  float scale = 1.0f;
  float anim_fps = 24.0f;
  bool anim_loop = false;
  float mouth_x = 0.0f, mouth_y = 0.0f;
  AdvVec3 dir;
  AdvVec4 fog_color;
  float fog_ratio_near = 0.0f, fog_ratio_far = 0.0f;
  float fog_dist_near = 0.0f, fog_dist_far = 0.0f;
  float anim_scale = 1.0f;
};

// A light file ("<data folder>/light/<name>.xml").
struct AdvLightSpec {
  int32_t algorithm = 0;  // colorEffectAlgorithmKeywords: 0 sincurve, 1 hanabi, 2 flash
  AdvVec4 color0;
  AdvVec4 color1;
  float power = 0.0f;
  int32_t duration = 0;
  int32_t fadetime = 0;
};

struct AdvModelVertex {
  AdvVec3 pos;
  AdvVec2 texcoord;
  AdvVec4 color;
};

// A textured polygon model file ("<data folder>/model/<name>.xml"): its "vertex" children in order.
struct AdvModelSpec {
  float scroll_u = 0.0f;
  float scroll_v = 0.0f;
  float scale = 1.0f;
  std::vector<AdvModelVertex> vertices;
};

// A staff roll file ("<data folder>/staffroll/<name>.xml"): the children of its first "fonts",
// "images" and "items" elements, in order.
struct AdvStaffrollSpec {
  std::vector<AdvStaffrollFont> fonts;
  std::vector<std::string> images;
  std::vector<AdvStaffrollItem> items;
};

// Only the animation reader reports a text that does not parse (the engine's warning sink).
bool readAnimationSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText);
bool readSpriteParams(AdvScriptEngine& engine, const std::string& key, const char* xmlText);
bool readLightSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText);
bool readModelSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText);
bool readStaffrollSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText);

}  // namespace brisk::game
