#pragma once

#include <cstddef>
#include <cstdint>

#include "zu/foundation/api.h"

// Classifies byte texts as plain ASCII, Shift-JIS (code page 932) or UTF-8 and converts between
// Shift-JIS and UTF-8. Engine text is UTF-8; Shift-JIS arrives in file names, older data files and the
// engine's own Japanese messages. The conversions are table-driven (no operating-system support) and
// may be called from any thread.
//
// Packed character code: the bytes of one character in a u32, first byte in the lowest 8 bits (a
// Shift-JIS pair is lead | trail << 8, a UTF-8 sequence likewise).
class ZU_API zuTextEncoder {
public:
  // Character classes; detectEncoding answers one of them.
  enum : int {
    CLASS_SINGLE = 0,  // ASCII or anything taken as one byte
    CLASS_SJIS = 1,    // a Shift-JIS double-byte character
    CLASS_UTF8 = 2,    // a UTF-8 multi-byte sequence
    CLASS_MIXED = -2,  // both Shift-JIS and UTF-8 found
  };

  // Capacity that always holds the UTF-8 form of `length` Shift-JIS bytes with its terminator: one
  // Shift-JIS byte (a half-width katakana) may become three UTF-8 bytes.
  static constexpr size_t utf8CapacityForSJIS(size_t length) { return 3 * length + 1; }

  // The class of the text; length -1 for a zero-terminated text.
  static int detectEncoding(const char* str, int length = -1);

  // Convert a zero-terminated text into dst (capacity bytes with the terminator); dst or null when the
  // result does not fit. dst may be src itself ("in place"): the conversion then runs through a
  // second buffer and dst receives the finished text.
  static char* encodeSJIStoUTF8(char* dst, const char* src, size_t capacity);
  static char* encodeUTF8toSJIS(char* dst, const char* src, size_t capacity);

  // One character: its packed code and the position after it; at the terminator code 0 and no
  // advance. No reader looks past the terminator, even inside a truncated sequence.
  static const char* decodeSJISChar(uint32_t* code, const char* text);
  static const char* decodeUTF8Char(uint32_t* code, const char* text);

  // The text after a UTF-8 byte-order mark (EF BB BF), else the text.
  static const char* skipBOM(const char* text);

  // Packed UTF-8 of a character of the Shift-JIS table; 0 for any other code point, ASCII included.
  static uint32_t unicodeToPackedUTF8(uint16_t codePoint);

  // The helpers below serve both builds (paths and logs call them from code shared by both); the
  // build without the effects kit differs only in detectEncoding, decodeUTF8Char and the two encode
  // functions above, which there work character by character through the tables.

  // True when the text is well-formed by the lead/continuation pattern; *pureAscii tells whether every
  // byte is below 0x80.
  static bool isUTF8String(const char* text, bool* pureAscii = nullptr);

  // One character with its class (UTF-8 tried first, then a Shift-JIS pair, else one byte).
  static const char* classifyChar(uint32_t* code, const char* text, int* charClass = nullptr);

  // Whole-text conversion between code pages 932 (Shift-JIS), 65001 (UTF-8) and 0 (the system code
  // page, UTF-8 here); srcLength -1 for a zero-terminated source. A result that is empty or does not
  // fit empties dst and gives null. Characters the target lacks become '?' (to Shift-JIS) or U+25A0
  // (to UTF-8).
  static char* convertCodePage(char* dst, size_t dstCapacity, int dstCodePage, const char* src, int srcLength,
                               int srcCodePage);
  static char* sjisToUTF8Buffer(char* dst, size_t capacity, const char* src);
  static char* utf8ToSystemCodePage(char* dst, size_t capacity, const char* src);
  static char* encodeUTF8toSJISBuffer(char* dst, size_t capacity, const char* src);

  // Packed Shift-JIS to packed UTF-8 through the decoding rows (U+25A0 for unassigned cells); a lead
  // byte without a row gives that byte alone.
  static uint32_t sjisToUtf8Char(uint32_t sjis);
  // Packed UTF-8 to the packed code page 932 code; the first byte alone when the table lacks it.
  static uint32_t utf8ToSjisChar(uint32_t utf8);
};
