/*
 * Turns the attributes and children of definition-data XML elements into typed records.
 * Single-attribute readers fetch the text, report a missing attribute, and pass present text to a
 * converter whose message they return; an empty string means success. The record readers are built
 * from these and ignore their messages, so a missing attribute leaves the field as the caller
 * passed it. Time curves are read recursively, since a curve's keys may name further curves nested
 * in the same element.
 */
#include "game/script/adv_definition_readers.h"

#include <tinyxml2.h>

#include "game/script/adv_text.h"

namespace brisk::game {

namespace {

std::string notFound(const char* name) {
  return std::string("attribute [") + name + "] not found";
}

// T comes from both dest and the parser, so a parser for another type fails to compile. The
// missing case returns before the parser runs, which is what keeps dest untouched.
template <typename T>
std::string readWith(const tinyxml2::XMLElement& element, const char* name, T& dest,
                     std::string (*parser)(const char*, T&)) {
  const char* text = element.Attribute(name);
  if (!text) {
    return notFound(name);
  }
  return parser(text, dest);
}

}  // namespace

std::string readElementInt(const tinyxml2::XMLElement& element, const char* name, int32_t& dest) {
  return readWith(element, name, dest, parseInt);
}

std::string readElementFloat(const tinyxml2::XMLElement& element, const char* name, float& dest) {
  return readWith(element, name, dest, parseFloat);
}

std::string readElementVec2(const tinyxml2::XMLElement& element, const char* name, AdvVec2& dest) {
  return readWith(element, name, dest, parseVec2);
}

std::string readElementVec3(const tinyxml2::XMLElement& element, const char* name, AdvVec3& dest) {
  return readWith(element, name, dest, parseVec3);
}

std::string readElementVec4(const tinyxml2::XMLElement& element, const char* name, AdvVec4& dest) {
  return readWith(element, name, dest, parseVec4);
}

// T is spelled out because a lambda takes no part in template deduction; once T is fixed, the
// lambda converts to the function pointer. Text that is present but empty succeeds and clears
// dest.
std::string readElementString(const tinyxml2::XMLElement& element, const char* name, std::string& dest) {
  return readWith<std::string>(element, name, dest, [](const char* text, std::string& out) {
    out = text;
    return std::string();
  });
}

std::string readElementBool(const tinyxml2::XMLElement& element, const char* name, bool& dest) {
  return readWith(element, name, dest, parseBool);
}

// Repeats the presence check of readWith because the lookup also needs the table, which a plain
// parser pointer cannot carry.
std::string readElementKeyword(const tinyxml2::XMLElement& element, const char* name, const AdvKeywordTable& table,
                               int32_t& dest) {
  const char* text = element.Attribute(name);
  if (!text) {
    return notFound(name);
  }
  return lookupKeyword(table, text, dest);
}

std::string readTimeCurve(const tinyxml2::XMLElement& element, AdvTimeCurve& dest) {
  // Named curves are collected before any key is read, so a key may refer to a "time_bezier" that
  // stands after it in the element.
  std::map<std::string, std::shared_ptr<AdvTimeCurve>> named;
  for (auto* child = element.FirstChildElement("time_bezier"); child;
       child = child->NextSiblingElement("time_bezier")) {
    std::string id;
    readElementString(*child, "id", id);
    auto curve = std::make_shared<AdvTimeCurve>();
    readTimeCurve(*child, *curve);
    // emplace keeps the first curve of a repeated id.
    named.emplace(id, std::move(curve));
  }
  for (auto* child = element.FirstChildElement("key"); child; child = child->NextSiblingElement("key")) {
    AdvTimeKey key;
    readElementInt(*child, "time", key.time);
    readElementVec3(*child, "value", key.value);
    const char* const controlPointNames[] = {"control_point_0", "control_point_1"};
    for (size_t i = 0; i < key.controlPoints.size(); ++i) {
      // Records presence, not whether the text converts, so a given point at zero stays distinct
      // from an absent one.
      key.controlPointGiven[i] = child->Attribute(controlPointNames[i]) != nullptr;
      readElementVec3(*child, controlPointNames[i], key.controlPoints[i]);
    }
    if (const char* mod = child->Attribute("time_mod")) {
      std::string text(mod);
      // Text containing "bezier" is taken as a curve name and anything else as a keyword, so a
      // named curve is reachable only if its id contains that word. When no curve matches, timeMod
      // is still 3 and timeCurve stays null.
      if (text.find("bezier") != std::string::npos) {
        key.timeMod = 3;
        if (auto it = named.find(text); it != named.end()) {
          key.timeCurve = it->second;
        }
      } else {
        readElementKeyword(*child, "time_mod", timeModKeywords(), key.timeMod);
      }
    }
    // Keys keep document order and are not sorted by time; keys already in dest stay in front.
    dest.keys.push_back(std::move(key));
  }
  return {};
}

std::string readTimeCurveChild(const tinyxml2::XMLElement& element, const char* childName, AdvTimeCurve& dest) {
  const auto* child = element.FirstChildElement(childName);
  if (!child) {
    return std::string("child element [") + childName + "] not found";
  }
  return readTimeCurve(*child, dest);
}

// Pass a fresh record to get the defaults: without "font_size" it keeps 8, while a reused record
// would keep its earlier size.
std::string readPartSpec(const tinyxml2::XMLElement& element, AdvPartSpec& dest) {
  readElementString(element, "id", dest.id);
  readElementString(element, "image", dest.image);
  readElementVec3(element, "pos", dest.pos);
  readElementFloat(element, "scale", dest.scale);
  readElementVec4(element, "scissor", dest.scissor);
  readElementInt(element, "font_size", dest.font_size);
  return {};
}

std::string readStyleSpec(const tinyxml2::XMLElement& element, AdvStyleSpec& dest) {
  readElementString(element, "id", dest.id);
  readElementVec4(element, "color", dest.color);
  return {};
}

namespace {

// Every child of that name read into a fresh record under its id; the first record of an id stays.
template <typename Spec>
std::string readSpecs(const tinyxml2::XMLElement& element, const char* childName, std::map<std::string, Spec>& dest,
                      std::string (*readOne)(const tinyxml2::XMLElement&, Spec&)) {
  for (auto* child = element.FirstChildElement(childName); child; child = child->NextSiblingElement(childName)) {
    Spec spec;
    readOne(*child, spec);
    // Entries already in dest also win over new ones, and children without an id share the empty
    // key, so just one of them is kept.
    dest.emplace(spec.id, spec);
  }
  return {};
}

}  // namespace

std::string readPartSpecs(const tinyxml2::XMLElement& element, const char* childName,
                          std::map<std::string, AdvPartSpec>& dest) {
  return readSpecs(element, childName, dest, readPartSpec);
}

std::string readStyleSpecs(const tinyxml2::XMLElement& element, const char* childName,
                           std::map<std::string, AdvStyleSpec>& dest) {
  return readSpecs(element, childName, dest, readStyleSpec);
}

std::string readFontSpec(const tinyxml2::XMLElement& element, AdvStaffrollFont& dest) {
  readElementVec4(element, "color", dest.color);
  readElementString(element, "name", dest.name);
  readElementInt(element, "size", dest.size);
  readElementBool(element, "use_pma", dest.use_pma);
  return {};
}

std::string readItemSpec(const tinyxml2::XMLElement& element, AdvStaffrollItem& dest) {
  readElementInt(element, "mode", dest.mode);
  readElementInt(element, "pos", dest.pos);
  readElementString(element, "data", dest.data);
  return {};
}

}  // namespace brisk::game
