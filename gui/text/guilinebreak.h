#pragma once

// Where a line of GUI text may break: splitBreakSegments cuts a UTF-8 text into segments between
// which a text node may place its line breaks (a "\n" segment is a forced break). The rules are made
// for Japanese, which has no spaces between words: phrases end where a run of attaching characters
// (kana particles, closing punctuation) meets the next word; Latin text breaks at spaces and, for
// long words, at hyphens. The segments always join back into the text.
// Also the small UTF-8 helpers the rest of the program uses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mk::gui {

// The segments of `text` for the GUI language `language` (0 cuts long segments into pieces of four
// characters, 1 and any other index at hyphens).
std::vector<std::string> splitBreakSegments(int32_t language, std::string_view text);

// The length of the UTF-8 sequence that begins with `byte` (1 to 6); 0 for a continuation byte, 0xFE
// and 0xFF.
int32_t utf8SequenceLength(uint8_t byte);
// The characters of the text, by lead bytes of 1 to 4 bytes; 0 for an empty text, and as soon as a
// byte where a character should begin is not such a lead byte.
int32_t countUtf8Chars(std::string_view text);
// Characters first .. first + count - 1 of the text (count -1: up to the end; fewer when the text ends
// first). Empty for an empty text, a first at or past the end, or a bad lead byte on the way.
std::string utf8Slice(std::string_view text, int32_t first, int32_t count);
// Whether the character at the start of `bytes` belongs to the word before it (never begins a phrase).
bool isAttachingChar(std::string_view bytes);
// The pieces of the text between occurrences of the separator (removed); the last piece is always
// there, even when empty.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);
std::vector<std::string> splitLines(std::string_view text);

}  // namespace mk::gui
