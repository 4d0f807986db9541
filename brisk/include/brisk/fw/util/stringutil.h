#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace brisk::fw::util {

// The framework's text helpers. Texts are byte strings (UTF-8 unless stated) that end at their first
// NUL; wide texts are strings of 16-bit units. UTF-8 is read strictly: overlong forms, surrogates,
// code points above U+10FFFF, five- and six-byte forms and bad continuation bytes are invalid. The
// console code page is UTF-8; console text that is not valid UTF-8 is read as Shift-JIS (CP932).
class StringUtil {
public:
  // Encodings.
  static bool isValidUtf8(const char* text, bool* pureAscii = nullptr);
  // Characters by lead bytes; stops at the terminator (also inside a cut sequence) or at a byte that
  // starts no character, which is not counted.
  static int countUtf8Chars(const char* text);
  // True when the text is not valid UTF-8 and reads as Shift-JIS.
  static bool isShiftJis(const char* text);
  // Conversion ends at the terminator (also inside a cut sequence) or, with an assertion report, at
  // an invalid sequence, keeping what was converted before it.
  static std::u16string utf8ToUtf16(const char* text);
  // A surrogate pair becomes one character; a lone surrogate is written as its own three bytes, so
  // the conversion loses nothing; a high surrogate right before the terminator ends it.
  static std::string utf16ToUtf8(const char16_t* text);
  static std::u16string utf8ToUtf16(const std::string& text) { return utf8ToUtf16(text.c_str()); }
  static std::string utf16ToUtf8(const std::u16string& text) { return utf16ToUtf8(text.c_str()); }
  static std::string utf8ToConsole(const std::string& text);
  static std::string consoleToUtf8(const std::string& text);
  static std::u16string consoleToUtf16(const std::string& text);
  static std::string utf16ToConsole(const std::u16string& text);
  static std::string ensureUtf8(const std::string& text);
  static std::string ensureConsoleText(const std::string& text);

  // Paths. Backslashes become slashes (except a Shift-JIS trail byte 0x5C) and runs of slashes
  // collapse to one, a leading pair ("//server") kept; in place.
  static void normalizeSeparators(char* text);
  static void normalizeSeparators(std::string& text);
  static void normalizeSeparators(std::u16string& text);
  // The absolute form, found lexically: relative paths go under the current folder; "." and ".."
  // are folded; links are not followed and nothing need exist. A result over 1023 bytes keeps the
  // input (with its separators normalised).
  static constexpr size_t kFullPathCapacity = 1023;
  static std::string getFullPath(const std::string& path);
  static std::u16string getFullPath(const std::u16string& path);

  // Text helpers.
  static std::vector<std::string> split(const std::string& text, const std::string& delimiter);
  // 0 when equal ignoring ASCII case; else the difference of the first differing lower-cased bytes
  // (as signed bytes); -1 when the first is a proper prefix of the second, 1 the other way round.
  static int compareIgnoreCase(std::string_view a, std::string_view b);
  static std::string toLower(const std::string& text);
  static std::string repeat(const std::string& text, int count);
  // Every occurrence replaced, searching on after the inserted replacement; an empty search text
  // replaces nothing.
  static std::string replaceAll(const std::string& text, const std::string& search,
                                const std::string& replacement, int* count = nullptr);
  static std::string toForwardSlashes(const std::string& text, int* count = nullptr);
  static void replaceCharWithNewline(char* text, char byte);
  // "true", "yes", "on" (any case) are true, "false", "no", "off" false; anything else reads an
  // integer and answers whether it is non-zero (a text with no number is false).
  static bool parseBool(std::istream& stream);
  static int toInt(const std::string& text);
  static std::string formatZeroPadded(int value, int width);
};

// Copy without leading and trailing spaces and tabs.
std::string stringTrim(const std::string& text);

}  // namespace brisk::fw::util

namespace brisk::fw {

// The framework's assertion report; silent while the debug switch is off. Writes
// "<brisk assertion failed>" and the report to the standard error stream, shows it in a message box
// when the caller is the main thread of a process with a display, and stops in the debugger when one
// is attached. Never ends the process.
void reportAssertion(const char* file, int line, const char* message, const char* expression);

}  // namespace brisk::fw
