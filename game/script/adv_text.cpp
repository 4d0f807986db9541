/*
 * Turns attribute texts into numbers, bools and vectors, and cuts or cleans message text. The
 * std::string parsers forward to the zero-terminated ones, and the integer and bool reads share
 * atoiClamped. The UTF-8 helpers rest on utf8CharLength: utf8Count and utf8Substring step from
 * lead byte to lead byte, and splitUtf8Chunks combines the two. Parsed values come back through
 * the destination argument, not through the returned text.
 */
#include "game/script/adv_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brisk::game {

int32_t atoiClamped(const char* text) {
  errno = 0;
  long value = std::strtol(text, nullptr, 10);
  // Where long has 64 bits this test does the clamping: "3000000000" gives 2147483647. Where it
  // has 32 bits, strtol has already saturated to the same limit.
  if (value > INT32_MAX) {
    return INT32_MAX;
  }
  if (value < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(value);
}

std::string parseInt(const char* text, int32_t& dest) {
  dest = atoiClamped(text);
  return {};
}

std::string parseFloat(const char* text, float& dest) {
  // atof reads a double, which is then narrowed to float; its decimal point follows the C locale.
  dest = static_cast<float>(std::atof(text));
  return {};
}

std::string parseBool(const char* text, bool& dest) {
  if (std::strcmp(text, "false") == 0 || std::strcmp(text, "False") == 0) {
    dest = false;
  } else if (std::strcmp(text, "true") == 0 || std::strcmp(text, "True") == 0) {
    dest = true;
  } else {
    // Other spellings go through the integer read, so "2" and "-1" are true, while "0", "TRUE" and
    // an empty text are false.
    dest = atoiClamped(text) != 0;
  }
  return {};
}

std::string parseVec2(const char* text, AdvVec2& dest) {
  // sscanf stops at the first component it can't read and leaves the rest alone: "5" sets x to 5
  // and keeps the caller's y. Callers must therefore pass an initialized vector.
  std::sscanf(text, "%f,%f", &dest.x, &dest.y);
  return {};
}

std::string parseVec3(const char* text, AdvVec3& dest) {
  std::sscanf(text, "%f,%f,%f", &dest.x, &dest.y, &dest.z);
  return {};
}

std::string parseVec4(const char* text, AdvVec4& dest) {
  std::sscanf(text, "%f,%f,%f,%f", &dest.x, &dest.y, &dest.z, &dest.w);
  return {};
}

std::string parseInt(const std::string& text, int32_t& dest) { return parseInt(text.c_str(), dest); }
std::string parseFloat(const std::string& text, float& dest) { return parseFloat(text.c_str(), dest); }
std::string parseBool(const std::string& text, bool& dest) { return parseBool(text.c_str(), dest); }
std::string parseVec2(const std::string& text, AdvVec2& dest) { return parseVec2(text.c_str(), dest); }
std::string parseVec3(const std::string& text, AdvVec3& dest) { return parseVec3(text.c_str(), dest); }
std::string parseVec4(const std::string& text, AdvVec4& dest) { return parseVec4(text.c_str(), dest); }

std::string replaceAll(std::string text, std::string_view pattern, std::string_view replacement) {
  // An empty pattern matches at every position, so the loop below would not end for it.
  if (pattern.empty()) {
    return text;
  }
  size_t pos = 0;
  while ((pos = text.find(pattern, pos)) != std::string::npos) {
    text.replace(pos, pattern.size(), replacement);
    // Continues behind the inserted text, so a replacement that contains the pattern isn't
    // replaced again: "a" to "aa" ends after one pass.
    pos += replacement.size();
  }
  return text;
}

std::vector<std::string> splitStringByChar(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  size_t begin = 0;
  // A delimiter at the very end puts begin at text.size() and ends the loop: "a,,b," gives "a", ""
  // and "b".
  while (begin < text.size()) {
    size_t end = text.find(delimiter, begin);
    if (end == std::string::npos) {
      pieces.push_back(text.substr(begin));
      break;
    }
    pieces.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return pieces;
}

std::vector<std::string> splitStringByString(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> pieces;
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t begin = 0;
  for (size_t end; (end = text.find(delimiter, begin)) != std::string::npos; begin = end + delimiter.size()) {
    pieces.push_back(text.substr(begin, end - begin));
  }
  // Runs even when the text ends in a delimiter, where begin equals text.size() and substr gives
  // an empty piece: "a," gives "a" and "".
  pieces.push_back(text.substr(begin));
  return pieces;
}

std::vector<std::string> splitString(const std::string& text, const char* delimiter) {
  // A null delimiter is treated as an empty one, which returns the whole text as one piece.
  return splitStringByString(text, delimiter ? std::string(delimiter) : std::string());
}

// Tests the high bits of the lead byte only; the bytes after it aren't checked. For example 0xE3 &
// 0xF0 is 0xE0, so 3, while a continuation byte such as 0x80 gives 0.
int utf8CharLength(unsigned char lead) {
  if ((lead & 0x80) == 0x00) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::string utf8Substring(const std::string& text, int first, int count) {
  if (count == 0 || text.empty() || first < 0) {
    return {};
  }
  size_t begin = std::string::npos;
  size_t end = std::string::npos;
  // Any negative count means the rest of the text. The sum is formed in 64 bits so that a large
  // first plus count can't overflow.
  long long last = count < 0 ? -1 : static_cast<long long>(first) + count;  // exclusive
  long long index = 0;
  size_t pos = 0;
  // Walks to the end of the text even after the range is complete, because an invalid lead byte
  // further on must still empty the result. For the bytes 61 C3 A9 62 with first 1 and count 1,
  // begin becomes 1 and end 3, which is the two-byte character.
  while (pos < text.size()) {
    int length = utf8CharLength(static_cast<unsigned char>(text[pos]));
    if (length == 0) {
      return {};
    }
    if (index == first) {
      begin = pos;
    }
    pos += static_cast<size_t>(length);
    if (pos > text.size()) {
      pos = text.size();  // a cut-off last character ends the text
    }
    if (last < 0 || index < last) {
      end = pos;
    }
    ++index;
  }
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    return {};
  }
  return text.substr(begin, end - begin);
}

namespace {

// Characters of the text; an invalid lead byte counts the whole text as 0.
long long utf8Count(const std::string& text) {
  // A cut-off last character counts as one, in step with utf8Substring, which keeps its bytes.
  long long count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) {
    int length = utf8CharLength(static_cast<unsigned char>(text[pos]));
    if (length == 0) {
      return 0;
    }
    pos += static_cast<size_t>(length);
  }
  return count;
}

}  // namespace

std::vector<std::string> splitUtf8Chunks(const std::string& text, int n) {
  std::vector<std::string> pieces;
  std::string rest = text;
  if (n > 0) {
    // A count above n proves that rest has only valid lead bytes, so both cuts succeed and rest
    // shrinks by n characters each round. Five characters with n = 2 give pieces of 2, 2 and 1;
    // four give 2 and 2, with no empty piece behind. Text with an invalid lead byte counts as 0
    // and stays whole.
    while (utf8Count(rest) > n) {
      pieces.push_back(utf8Substring(rest, 0, n));
      rest = utf8Substring(rest, n, -1);
    }
  }
  pieces.push_back(rest);
  return pieces;
}

std::string stripTextControlCodes(const std::string& text) {
  // The codes are two characters in the text, a backslash and a letter, not control bytes.
  return replaceAll(replaceAll(text, "\\p", ""), "\\f", "");
}

std::string stripAllTextControlCodes(const std::string& text) {
  std::string result = replaceAll(text, "\\w", "");
  result = replaceAll(result, "\\k", "");
  return stripTextControlCodes(result);
}

}  // namespace brisk::game
