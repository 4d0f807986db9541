#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/script/adv_types.h"

namespace brisk::game {

// Text-to-value parsers of attribute texts. Each returns an error text, always empty: a text that is
// no number reads as 0 (false for bools), a vector keeps the components the text does not give.
// parseInt reads like strtol in base 10 and clamps to the 32-bit range, so texts in range read as
// atoi reads them and longer ones saturate instead of wrapping.
std::string parseInt(const std::string& text, int32_t& dest);
std::string parseFloat(const std::string& text, float& dest);
std::string parseBool(const std::string& text, bool& dest);
std::string parseVec2(const std::string& text, AdvVec2& dest);
std::string parseVec3(const std::string& text, AdvVec3& dest);
std::string parseVec4(const std::string& text, AdvVec4& dest);
// The same reads over a text that ends in a zero byte.
std::string parseInt(const char* text, int32_t& dest);
std::string parseFloat(const char* text, float& dest);
std::string parseBool(const char* text, bool& dest);
std::string parseVec2(const char* text, AdvVec2& dest);
std::string parseVec3(const char* text, AdvVec3& dest);
std::string parseVec4(const char* text, AdvVec4& dest);

// The int read of parseInt as a value.
int32_t atoiClamped(const char* text);

// String helpers of message text.
std::string replaceAll(std::string text, std::string_view pattern, std::string_view replacement);
// The pieces successive line reads with the delimiter give: none for empty text, no empty last piece.
std::vector<std::string> splitStringByChar(const std::string& text, char delimiter);
// Every piece between delimiters, empty ones included, and always the remainder last.
std::vector<std::string> splitString(const std::string& text, const char* delimiter);
std::vector<std::string> splitStringByString(const std::string& text, const std::string& delimiter);
// 1 to 4 for a UTF-8 lead byte, 0 for anything else.
int utf8CharLength(unsigned char lead);
// Characters [first, first + count) counted in UTF-8 characters (count -1: the rest); empty when the
// text holds an invalid lead byte anywhere, when count is 0 or first lies beyond the text.
std::string utf8Substring(const std::string& text, int first, int count);
// Pieces of n characters, the last one shorter; a text of n characters or fewer is one piece.
std::vector<std::string> splitUtf8Chunks(const std::string& text, int n);
// Without "\p" and "\f".
std::string stripTextControlCodes(const std::string& text);
// Without "\w", "\k", "\p" and "\f".
std::string stripAllTextControlCodes(const std::string& text);

}  // namespace brisk::game
