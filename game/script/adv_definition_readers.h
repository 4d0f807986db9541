#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/script/adv_keywords.h"
#include "game/script/adv_types.h"

namespace tinyxml2 {
class XMLElement;
}

namespace brisk::game {

struct AdvTimeCurve;

// One key of a time curve.
struct AdvTimeKey {
  int32_t time = 0;
  AdvVec3 value;
  // "control_point_0" and "control_point_1" in their places, zero where the key gave none, and which
  // of them the key gave. A path runs from the key before through the given ones in order (a straight
  // line without any); a timing curve takes them as the handles into and out of the key.
  std::array<AdvVec3, 2> controlPoints{};
  std::array<bool, 2> controlPointGiven{};
  int32_t timeMod = 0;  // timeModKeywords
  std::shared_ptr<AdvTimeCurve> timeCurve;  // the named "time_bezier" curve, shared by every key naming it
};

struct AdvTimeCurve {
  std::vector<AdvTimeKey> keys;
};

struct AdvPartSpec {
  std::string id;
  std::string image;
  AdvVec3 pos;
  AdvVec4 scissor{-1.0f, -1.0f, -1.0f, -1.0f};
  float scale = 1.0f;
  int32_t font_size = 8;
};

struct AdvStyleSpec {
  std::string id;
  AdvVec4 color{255.0f, 255.0f, 255.0f, 255.0f};
};

// One font of a staff roll.
struct AdvStaffrollFont {
  AdvVec4 color;
  std::string name = "common";
  int32_t size = 24;
  bool use_pma = false;
};

// One line of a staff roll.
struct AdvStaffrollItem {
  int32_t mode = 0;
  int32_t pos = 0;
  std::string data;
};

// Attribute readers of definition-data elements: "attribute [name] not found" when the element
// lacks it (dest untouched), else the converter's text.
std::string readElementInt(const tinyxml2::XMLElement& element, const char* name, int32_t& dest);
std::string readElementFloat(const tinyxml2::XMLElement& element, const char* name, float& dest);
std::string readElementVec2(const tinyxml2::XMLElement& element, const char* name, AdvVec2& dest);
std::string readElementVec3(const tinyxml2::XMLElement& element, const char* name, AdvVec3& dest);
std::string readElementVec4(const tinyxml2::XMLElement& element, const char* name, AdvVec4& dest);
std::string readElementString(const tinyxml2::XMLElement& element, const char* name, std::string& dest);
std::string readElementBool(const tinyxml2::XMLElement& element, const char* name, bool& dest);
std::string readElementKeyword(const tinyxml2::XMLElement& element, const char* name, const AdvKeywordTable& table,
                               int32_t& dest);

// Appends the "key" children of the element; "time_bezier" children name curves visible to the keys
// of this element only.
std::string readTimeCurve(const tinyxml2::XMLElement& element, AdvTimeCurve& dest);
std::string readTimeCurveChild(const tinyxml2::XMLElement& element, const char* childName, AdvTimeCurve& dest);
std::string readPartSpec(const tinyxml2::XMLElement& element, AdvPartSpec& dest);
std::string readPartSpecs(const tinyxml2::XMLElement& element, const char* childName,
                          std::map<std::string, AdvPartSpec>& dest);
std::string readStyleSpec(const tinyxml2::XMLElement& element, AdvStyleSpec& dest);
std::string readStyleSpecs(const tinyxml2::XMLElement& element, const char* childName,
                           std::map<std::string, AdvStyleSpec>& dest);
std::string readFontSpec(const tinyxml2::XMLElement& element, AdvStaffrollFont& dest);
std::string readItemSpec(const tinyxml2::XMLElement& element, AdvStaffrollItem& dest);

}  // namespace brisk::game
