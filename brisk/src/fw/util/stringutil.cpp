/*
 * Converts, compares and tidies text for the framework, with UTF-8 as the normal form and
 * Shift-JIS as the other form a byte string may arrive in. The UTF-8 test comes first, and the
 * Shift-JIS walk is asked just where that test fails, since plain ASCII would pass both. The path
 * functions rest on the same decision: separators are normalised in place, then getFullPath makes
 * the path absolute and folds its dots. Nothing is kept between calls, and the functions that take
 * a char pointer read up to the terminator.
 */
#include "brisk/fw/util/stringutil.h"

#include <cctype>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "brisk/fw/util/utf8.h"
#include "platform/os/file.h"
#include "zu/foundation/textencoder.h"

namespace brisk::fw::util {
namespace {

// Stops at the first zero byte, so bytes behind an embedded terminator do not count; consoleToUtf8
// hands the text on as a C string too.
bool hasHighByte(const std::string& text) {
  for (unsigned char c : text) {
    if (c == 0) break;
    if (c >= 0x80) return true;
  }
  return false;
}

// Lead bytes lie on both sides of 0xA1 to 0xDF, the one-byte half-width katakana, which the walk
// below takes singly.
bool isSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }
// Trail bytes reach down into ASCII: the backslash (0x5C) is among them, while '/' (0x2F) is not.
// So replacing backslashes needs a walk by character, but runs of '/' can be collapsed byte by
// byte.
bool isSjisTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The Shift-JIS walk alone, without the UTF-8 test.
bool readsAsShiftJis(const unsigned char* p) {
  while (*p) {
    const unsigned char c = *p;
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
      // A lead byte right before the terminator fails here, because 0 is no trail byte, so the
      // walk cannot step past the end.
      ++p;
    } else if (isSjisLead(c) && isSjisTrail(p[1])) {
      p += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Collapses runs of '/' to one, in place, looking from the second unit on: a leading pair stays.
// Returns the new length.
template <typename Char>
size_t collapseSlashes(Char* text, size_t length) {
  size_t out = 0;
  for (size_t in = 0; in < length; ++in) {
    // out never runs ahead of in, so unread units are not overwritten. "///a//b" becomes "//a/b".
    if (text[in] == Char('/') && out >= 2 && text[out - 1] == Char('/')) continue;
    text[out++] = text[in];
  }
  return out;
}

size_t normalizeInPlace(char* text) {
  const size_t length = std::strlen(text);
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  // In valid UTF-8 the bytes of a multi-byte character are all 0x80 or above, so a 0x5C there is a
  // real backslash and the plain loop will do. Shift-JIS needs the walk by character: 83 5C 5C 61
  // becomes 83 5C 2F 61.
  if (!StringUtil::isValidUtf8(text) && readsAsShiftJis(bytes)) {
    for (size_t i = 0; i < length; ++i) {
      if (isSjisLead(bytes[i])) {
        ++i;  // a trail byte 0x5C is part of its character
      } else if (bytes[i] == '\\') {
        bytes[i] = '/';
      }
    }
  } else {
    for (size_t i = 0; i < length; ++i)
      if (bytes[i] == '\\') bytes[i] = '/';
  }
  const size_t out = collapseSlashes(text, length);
  text[out] = '\0';
  return out;
}

// Folds "." and ".." of an absolute, normalised path.
std::string foldDots(const std::string& path) {
  std::string root = path.compare(0, 2, "//") == 0 ? "//" : "/";
  // The views point into path, which must outlive them; the pieces are copied when out is built.
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  rest.remove_prefix(root.size());
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root is dropped, so "/../a" gives "/a" and "/a/./b/../c/" gives "/a/c/".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  const bool trailing = path.size() > root.size() && path.back() == '/';
  // With no parts left the result is the root, which ends in a slash already.
  if (trailing && !parts.empty()) out += '/';
  return out;
}

}  // namespace

// An empty text is valid and pure ASCII. pureAscii may be null; it is set to false for invalid
// text.
bool StringUtil::isValidUtf8(const char* text, bool* pureAscii) {
  bool ascii = true;
  bool valid = true;
  for (const char* p = text; *p;) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    ascii = false;
    uint32_t codePoint = 0;
    const int length = decodeUtf8(p, &codePoint);
    if (length <= 0) {
      valid = false;
      break;
    }
    p += length;
  }
  if (pureAscii) *pureAscii = ascii && valid;
  return valid;
}

// Steps by the length each lead byte announces and checks the following bytes just for the
// terminator. An invalid lead byte ends the count with what was found before it.
int StringUtil::countUtf8Chars(const char* text) {
  int count = 0;
  for (const char* p = text; *p; ++count) {
    const int length = utf8LeadLength(static_cast<unsigned char>(*p));
    if (length == 0) break;
    int i = 1;
    while (i < length && p[i]) ++i;
    if (i < length) {
      // The break skips the loop's own ++count, so it is done here: 'a' followed by E3 81 and the
      // terminator counts 2.
      ++count;  // a cut last character still counts; the walk ends at the terminator
      break;
    }
    p += length;
  }
  return count;
}

// False for plain ASCII as well, since that is valid UTF-8.
bool StringUtil::isShiftJis(const char* text) {
  if (isValidUtf8(text)) return false;
  return readsAsShiftJis(reinterpret_cast<const unsigned char*>(text));
}

// On a bad or cut sequence the text converted so far is returned; just the bad one is reported.
std::u16string StringUtil::utf8ToUtf16(const char* text) {
  std::u16string out;
  for (const char* p = text; *p;) {
    uint32_t cp = 0;
    const int length = decodeUtf8(p, &cp);
    if (length < 0) break;  // cut by the terminator
    if (length == 0) {
      reportAssertion(__FILE__, __LINE__, "invalid UTF-8 sequence", "false");
      break;
    }
    if (cp <= 0xFFFF) {
      out.push_back(char16_t(cp));
    } else {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits are 0x3D, giving D83D, and the lower
      // ten are 0x200, giving DE00. The low half can skip the subtraction, as 0x10000 has no bits
      // there.
      out.push_back(char16_t(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF)));
      out.push_back(char16_t(0xDC00 | (cp & 0x3FF)));
    }
    p += length;
  }
  return out;
}

std::string StringUtil::utf16ToUtf8(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; *p; ++p) {
    uint32_t cp = *p;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (p[1] == 0) break;  // a high surrogate cut by the terminator
      if (p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        // Reverses the split: D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, plus 0x10000 is
        // U+1F600. The extra ++p consumes the second unit.
        cp = (((cp & 0x3FF) << 10) | (p[1] & 0x3FF)) + 0x10000;
        ++p;
      }
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string StringUtil::utf8ToConsole(const std::string& text) { return text; }

std::string StringUtil::consoleToUtf8(const std::string& text) {
  // Text that is ASCII or already UTF-8 comes back unchanged, so converting twice does no harm.
  if (!hasHighByte(text) || isValidUtf8(text.c_str())) return text;
  std::string out(zuTextEncoder::utf8CapacityForSJIS(text.size()), '\0');
  if (!zuTextEncoder::convertCodePage(out.data(), out.size(), 65001, text.c_str(), -1, 932)) return {};
  // The buffer was sized for the largest result and filled with zeros; this cuts it to the
  // converted text.
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::u16string StringUtil::consoleToUtf16(const std::string& text) { return utf8ToUtf16(consoleToUtf8(text)); }
std::string StringUtil::utf16ToConsole(const std::u16string& text) { return utf16ToUtf8(text); }

std::string StringUtil::ensureUtf8(const std::string& text) {
  return isValidUtf8(text.c_str()) ? text : consoleToUtf8(text);
}

std::string StringUtil::ensureConsoleText(const std::string& text) { return utf8ToConsole(text); }

void StringUtil::normalizeSeparators(char* text) { normalizeInPlace(text); }

void StringUtil::normalizeSeparators(std::string& text) {
  // Cuts at an embedded zero byte first, so that the string's size agrees with the strlen taken in
  // normalizeInPlace.
  text.resize(std::strlen(text.c_str()));
  text.resize(normalizeInPlace(text.data()));
}

// A UTF-16 unit equal to a backslash is one, so no encoding test is needed. Embedded zero units
// are kept here.
void StringUtil::normalizeSeparators(std::u16string& text) {
  for (char16_t& unit : text)
    if (unit == u'\\') unit = u'/';
  text.resize(collapseSlashes(text.data(), text.size()));
}

// Purely textual: the path need not exist. If the current directory is unknown, or the result
// exceeds kFullPathCapacity, the normalised input is returned, which may still be relative.
std::string StringUtil::getFullPath(const std::string& path) {
  std::string input(path.c_str());
  normalizeSeparators(input);
  if (input.empty()) return input;
  std::string absolute = input;
  if (input[0] != '/') {
    absolute = platform::os::currentDirectory();
    if (absolute.empty()) return input;
    absolute += '/';
    absolute += input;
    normalizeSeparators(absolute);
  }
  std::string full = foldDots(absolute);
  return full.size() > kFullPathCapacity ? input : full;
}

std::u16string StringUtil::getFullPath(const std::u16string& path) {
  return utf8ToUtf16(getFullPath(utf16ToUtf8(path)));
}

// The result has at least one element: an empty text gives one empty string. "a,,b," split at ","
// gives "a", "", "b", "". An empty delimiter splits into single bytes, not characters.
std::vector<std::string> StringUtil::split(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> out;
  if (text.empty()) {
    out.emplace_back();
    return out;
  }
  if (delimiter.empty()) {
    for (char c : text) out.emplace_back(1, c);
    return out;
  }
  size_t start = 0;
  for (size_t at; (at = text.find(delimiter, start)) != std::string::npos; start = at + delimiter.size())
    out.push_back(text.substr(start, at - start));
  // The rest after the last delimiter, or one empty text when the text ends with it.
  out.push_back(text.substr(start));
  return out;
}

// Returns the difference of the first unequal bytes, so callers may rely on its sign but not on -1
// or 1. When one text is a prefix of the other, the shorter sorts first.
int StringUtil::compareIgnoreCase(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // tolower needs an unsigned value; the cast back to signed makes bytes from 0x80 up sort
    // before ASCII.
    const auto ca = static_cast<signed char>(std::tolower(static_cast<unsigned char>(a[i])));
    const auto cb = static_cast<signed char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string StringUtil::toLower(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string StringUtil::repeat(const std::string& text, int count) {
  std::string out;
  if (text.empty() || count <= 0) return out;
  out.reserve(text.size() * size_t(count));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

std::string StringUtil::replaceAll(const std::string& text, const std::string& search,
                                   const std::string& replacement, int* count) {
  std::string out(text);
  int replaced = 0;
  if (!search.empty()) {
    // Searching resumes behind the inserted text, so a replacement that contains the search text
    // cannot loop: "a" to "aa" turns "aba" into "aabaa" with count 2. An empty search would match
    // without end, hence the guard.
    for (size_t at = 0; (at = out.find(search, at)) != std::string::npos; at += replacement.size()) {
      out.replace(at, search.size(), replacement);
      ++replaced;
    }
  }
  if (count) *count = replaced;
  return out;
}

std::string StringUtil::toForwardSlashes(const std::string& text, int* count) {
  return replaceAll(text, "\\", "/", count);
}

void StringUtil::replaceCharWithNewline(char* text, char byte) {
  for (char* p = text; *p; ++p)
    if (*p == byte) *p = '\n';
}

// Consumes the whole stream, and a word must match all of it. Otherwise a leading number decides:
// "2" is true, while "0" and text without a number are false.
bool StringUtil::parseBool(std::istream& stream) {
  std::string whole((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  for (const char* word : {"true", "yes", "on"})
    if (compareIgnoreCase(whole, word) == 0) return true;
  for (const char* word : {"false", "no", "off"})
    if (compareIgnoreCase(whole, word) == 0) return false;
  std::istringstream number(whole);
  int32_t value = 0;
  number >> value;
  return number.fail() ? false : value != 0;
}

// Skips leading white space and stops at the first character that is no digit: "12px" gives 12. No
// number, or one out of range, gives 0.
int StringUtil::toInt(const std::string& text) {
  std::istringstream stream(text);
  int32_t value = 0;
  stream >> value;
  return stream.fail() ? 0 : value;
}

// width is a minimum: 7 at width 3 gives "007", and longer values are not cut.
std::string StringUtil::formatZeroPadded(int value, int width) {
  std::ostringstream stream;
  stream << std::setw(width) << std::setfill('0') << value;
  return stream.str();
}

// Removes spaces and tabs but leaves line breaks. " a b\t" has first 1 and last 3, so three
// characters are kept.
std::string stringTrim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace brisk::fw::util
