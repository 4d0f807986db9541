#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/adv_definition_readers.h"
#include "script/adv_types.h"

namespace brisk::game {

// Records of the engine's definition tables. The readers that fill them live with their users; the
// engine keeps the tables, hands records out shared and overwrites a stored record in place.

struct AdvAnimChannel {
  std::string id;
  int32_t mode = 0;  // channelModeKeywords
  float scale = 1.0f;
  bool loop = false;
  std::shared_ptr<AdvTimeCurve> curve = std::make_shared<AdvTimeCurve>();
};

struct AdvAnimation {
  std::map<std::string, std::shared_ptr<AdvAnimChannel>> channels;
};

struct AdvMechStatus {
  static constexpr const char* kPartNames[12] = {"base",     "head",     "body",      "waist",
                                                 "armLeft",  "armRight", "legLeft",   "legRight",
                                                 "jumpLeft", "jumpRight", "jetLeft",  "jetRight"};
  std::string name;
  std::array<AdvPartSpec, 12> parts{};
};

struct AdvMechArmor {
  std::string name;
  std::array<AdvPartSpec, 2> parts{};
};

struct AdvMechWeapon {
  std::string name;
  int32_t value = 0;
  std::array<std::string, 4> texts{};
};

struct AdvMechSpec {
  std::string name;
  int32_t value = 0;
  std::map<std::string, AdvMechStatus> statuses;
  std::map<std::string, AdvMechArmor> armors;
  std::map<std::string, AdvMechWeapon> weapons;
};

struct AdvSpriteSpec {
  std::array<float, 28> values{};
};

struct AdvColorEffect {
  std::array<float, 12> values{};
};

struct AdvSurfaceVertex {
  AdvVec3 position;
  AdvVec2 texcoord;
  AdvVec4 color;
};

struct AdvSurfaceSpec {
  int32_t scale = 0;
  int32_t scrollU = 0;
  int32_t scrollV = 0;
  std::vector<AdvSurfaceVertex> vertices;
};

struct AdvAssetList {
  std::vector<AdvFontSpec> fonts;
  std::vector<std::string> images;
  std::vector<AdvItemSpec> items;
};

struct AdvVolumeHints {
  std::vector<std::string> hints;
  std::string targetName;
};

// An ordered table of shared records: storing under an existing name overwrites that record in
// place, so holders see the new values; clearing only drops the table's shares.
template <typename T>
class AdvDefinitionTable {
 public:
  std::shared_ptr<T> store(const std::string& name, const T& record) {
    auto& slot = records_[name];
    if (slot) {
      *slot = record;
    } else {
      slot = std::make_shared<T>(record);
    }
    return slot;
  }
  std::shared_ptr<T> find(const std::string& name) const {
    auto it = records_.find(name);
    return it == records_.end() ? nullptr : it->second;
  }
  void clear() { records_.clear(); }
  size_t size() const { return records_.size(); }

 private:
  std::map<std::string, std::shared_ptr<T>> records_;
};

struct AdvCharaFontStyle {
  AdvVec4 color{255.0f, 255.0f, 255.0f, 255.0f};
  AdvVec4 color2{255.0f, 255.0f, 255.0f, 255.0f};
  std::string ex_obj_key;
};

struct AdvGameConfig {
  float screen_width = 1280.0f;
  float screen_height = 720.0f;
  float camera_height = -1550.0f;
  float reso_pixel_ratio_high = 1.3f;
  float reso_pixel_ratio_low = 0.75f;
  std::string title;
  std::map<std::string, AdvCharaFontStyle> fontStyles;  // by speaker name
};

}  // namespace brisk::game
