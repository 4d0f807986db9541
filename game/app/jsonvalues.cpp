/*
 * Turns loosely typed JSON into text, integers and doubles without failing on a missing or
 * unsuitable value. The readers accept the null that member returns for an absent key, so a lookup
 * can be passed straight into one of them and ends in the caller's default.
 */
#include "game/app/jsonvalues.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace brisk::game::json {
namespace {

int clampToInt(double value) {
  // NaN compares false with both limits and would reach the cast, which is undefined for it. Other
  // values lose their fraction towards zero: -2.9 gives -2.
  if (std::isnan(value)) return 0;
  if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(value);
}

}  // namespace

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string textOf(const Json* value, const std::string& fallback) {
  if (!value) return fallback;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  if (value->is_number_integer() || value->is_number_unsigned() || value->is_number_float()) return value->dump();
  return fallback;
}

int intOf(const Json* value, int fallback) {
  if (!value) return fallback;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_number_integer()) return clampToInt(double(value->get<int64_t>()));
  if (value->is_number_unsigned()) return clampToInt(double(value->get<uint64_t>()));
  if (value->is_number_float()) return clampToInt(value->get<double>());
  if (value->is_string()) {
    const std::string text = value->get<std::string>();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // An unmoved end means no number was found. "12abc" gives 12, "abc" the fallback.
    return end == text.c_str() ? fallback : clampToInt(v);
  }
  return fallback;
}

double numberOf(const Json* value, double fallback) {
  if (!value) return fallback;
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    const std::string text = value->get<std::string>();
    double v = 0.0;
    // Unlike strtod, from_chars ignores the locale and skips no leading blanks: "1.5px" gives 1.5,
    // but " 1.5" gives the fallback.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    return error == std::errc() ? v : fallback;
  }
  return fallback;
}

}  // namespace brisk::game::json
