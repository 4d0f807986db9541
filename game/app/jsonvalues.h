#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Lenient reading of JSON values, as the game's data files are read: a value of the wrong kind gives
// the default instead of failing the file.
namespace brisk::game::json {

using Json = nlohmann::json;

// A member of an object, or null when absent (or the value is no object).
const Json* member(const Json& object, const char* name);
// Strings as they are, numbers and booleans as their text; anything else gives the default.
std::string textOf(const Json* value, const std::string& fallback = {});
// Numbers (truncated, clamped to int), booleans as 0 or 1, a string read as a number; anything else
// gives the default.
int intOf(const Json* value, int fallback);
// Numbers, booleans as 0 or 1, a string's leading decimal number (C locale); anything else gives the
// default.
double numberOf(const Json* value, double fallback);

}  // namespace brisk::game::json
