#include "app/gamedata.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

namespace brisk::game {
namespace {

using Json = nlohmann::json;

// A member of an object, or null when absent (or the value is no object).
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A value as text: strings as they are, numbers and booleans as their text; anything else gives
// the default.
std::string textOf(const Json* value, const std::string& fallback = {}) {
  if (!value) return fallback;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  if (value->is_number_integer() || value->is_number_unsigned() || value->is_number_float()) return value->dump();
  return fallback;
}

int clampToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(value);
}

// A value as an integer: numbers (truncated), booleans as 0 or 1, a string read as a number; anything
// else gives the default.
int intOf(const Json* value, int fallback) {
  if (!value) return fallback;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_number_integer()) {
    const int64_t v = value->get<int64_t>();
    return clampToInt(double(v));
  }
  if (value->is_number_unsigned()) return clampToInt(double(value->get<uint64_t>()));
  if (value->is_number_float()) return clampToInt(value->get<double>());
  if (value->is_string()) {
    const std::string text = value->get<std::string>();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? fallback : clampToInt(v);
  }
  return fallback;
}

GalleryEntry entryOf(const Json& object) {
  GalleryEntry entry;
  entry.label = textOf(member(object, "label"));
  entry.x = intOf(member(object, "x"), 0);
  entry.y = intOf(member(object, "y"), 0);
  entry.w = intOf(member(object, "w"), 0);
  entry.h = intOf(member(object, "h"), 0);
  entry.asset = textOf(member(object, "asset"));
  entry.flag = textOf(member(object, "flag"), entry.label);
  return entry;
}

}  // namespace

bool GalleryEntry::fromJson(const std::string& text, GalleryEntry& entry) {
  const Json document = Json::parse(text, nullptr, false);
  entry = GalleryEntry{};
  if (document.is_discarded()) return false;
  entry = entryOf(document);
  return true;
}

bool readGameConfig(const std::string& text, GameConfig& config) {
  config = GameConfig{};
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) return false;
  config.start = textOf(member(document, "start"));
  config.gallery = textOf(member(document, "gallery"));
  config.lastChapterId = nutmeg::NmQID(textOf(member(document, "last_chapter_id")).c_str());
  return true;
}

bool readGalleryFlags(const std::string& text, std::vector<std::string>& flags) {
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) return false;
  const Json* entries = member(document, "cg");
  if (!entries || !entries->is_array()) return true;
  for (const Json& element : *entries) flags.push_back(entryOf(element).flag);
  return true;
}

}  // namespace brisk::game
