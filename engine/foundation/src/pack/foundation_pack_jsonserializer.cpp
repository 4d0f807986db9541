// JSON text to binary packs (a lenient tokenizer feeding a non-recursive builder) and packs back to
// compact JSON text.

#include "zu/pack/jsonserializer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/foundation/src/pack/foundation_pack_textinput.h"
#include "engine/foundation/src/pack/foundation_pack_textoutput.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/stringutil.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packstream.h"
#include "zu/pack/serializeutils.h"

namespace zu::pack {

namespace {

// A string may grow while it holds at most this many bytes, so the longest character (4 bytes) and the
// terminating zero still fit the token text.
constexpr size_t kStringLimit = 2040;

int hexValue(uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

size_t encodeUtf8(uint32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// What the tokenizer's fast loops need to know of a byte.
struct ByteClasses {
  bool word[256];         // ASCII letters and digits, '+', '-', '.', '_'
  bool plainInString[256];  // ASCII copied as it is inside a string: not a control byte, quote or backslash
  int8_t token[256];        // the token a byte starts (a word for word characters), or 0 for the others
  constexpr ByteClasses() : word(), plainInString(), token() {
    using T = zu::pack::zuJsonTokenizer;
    for (int c = 0; c < 256; ++c) {
      word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                c == '.' || c == '_';
      plainInString[c] = c >= 0x20 && c < 0x80 && c != '"' && c != '\'' && c != '\\';
      token[c] = int8_t(c == '{'                ? T::OPEN_DICT
                        : c == '}'              ? T::CLOSE_DICT
                        : c == '['              ? T::OPEN_LIST
                        : c == ']'              ? T::CLOSE_LIST
                        : c == ':'              ? T::COLON
                        : c == ','              ? T::COMMA
                        : c == '"' || c == '\'' ? T::STRING
                        : word[c]               ? T::WORD
                                                : 0);
    }
  }
};
constexpr ByteClasses kBytes;

// Length of the valid UTF-8 sequence of two to four bytes at p, or 0 (overlong forms, surrogates,
// code points above U+10FFFF and cut sequences are not valid).
size_t multiByteLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  const size_t left = size_t(end - p);
  if (b >= 0xC2 && b <= 0xDF) return left >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    if (b == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (b == 0xED && p[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    if (b == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (b == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// The first byte at or after p, before limit, that a string does not take as it is: a control byte,
// either quote, a backslash or a byte beyond ASCII; limit when there is none.
const unsigned char* skipPlainAscii(const unsigned char* p, const unsigned char* limit) {
#if defined(__SSE2__)
  const __m128i doubleQuote = _mm_set1_epi8('"');
  const __m128i singleQuote = _mm_set1_epi8('\'');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (limit - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes beyond ASCII are negative: one comparison finds them and the control bytes.
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, doubleQuote), _mm_cmpeq_epi8(v, singleQuote)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmplt_epi8(v, space)));
    const unsigned mask = unsigned(_mm_movemask_epi8(stop));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < limit && kBytes.plainInString[*p]) ++p;
  return p;
}

}  // namespace

zuJsonTokenizer::zuJsonTokenizer(const char* begin, const char* end)
    : end_(end), cursor_(begin), lineStart_(begin) {
  token_[0] = '\0';
  previous_[0] = '\0';
}

bool zuJsonTokenizer::isWordChar(uint32_t c) { return c < 0x80 && kBytes.word[c]; }

bool zuJsonTokenizer::readChar(uint32_t& c, size_t& length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor_);
  const size_t left = size_t(end_ - cursor_);
  const unsigned char b = p[0];
  uint32_t cp;
  uint32_t min;
  if (b < 0x80) {
    cp = b, length = 1, min = 0;
  } else if (b >= 0xC2 && b <= 0xDF) {
    cp = b & 0x1F, length = 2, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    cp = b & 0x0F, length = 3, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    cp = b & 0x07, length = 4, min = 0x10000;
  } else {
    return false;
  }
  if (length > left) return false;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;

  column_ = cursor_ - lineStart_;
  cursor_ += length;
  if (cp == '\n') {
    ++line_;
    lineStart_ = cursor_;
    column_ = 0;
  }
  c = cp;
  return true;
}

namespace {

// A text that lies in the input, copied into its buffer with a terminating zero.
const char* terminated(char* buffer, const char*& data, size_t length) {
  if (data != buffer) {
    std::memcpy(buffer, data, length);
    buffer[length] = '\0';
    data = buffer;
  }
  return buffer;
}

}  // namespace

const char* zuJsonTokenizer::tokenText() { return terminated(token_, tokenData_, tokenLength_); }

const char* zuJsonTokenizer::previousText() { return terminated(previous_, previousData_, previousLength_); }

void zuJsonTokenizer::pushBack(int token) {
  zuASSERT(zuJsonTokenizer::Token::NONE == queues_);
  queues_ = token;
}

void zuJsonTokenizer::printError(const char* message) {
  zuLogError("<zu::pack::zuJsonTokenizer> json parse failed!");
  const int64_t start = std::max<int64_t>(0, column_ - 80);
  const char* excerpt = lineStart_ + start;
  size_t n = 0;
  while (excerpt + n < end_ && n < 159 && excerpt[n] != '\n' && excerpt[n] != '\0') ++n;
  zuLogError("%.*s", int(n), excerpt);
  zuLogError("%*s^ %s (row=%d,col=%d)", int(column_ - start), "", message, int(line_), int(column_));
}

int zuJsonTokenizer::readString(uint32_t quote) {
  size_t length = 0;
  const unsigned char* const end = reinterpret_cast<const unsigned char*>(end_);
  for (;;) {
    // A run of plain characters is validated and copied whole while the text may still grow; the
    // character that ends it (a quote, an escape, anything in error) takes the careful path below.
    const unsigned char* const run = reinterpret_cast<const unsigned char*>(cursor_);
    const unsigned char* p = run;
    // The text may grow while it holds at most kStringLimit bytes: so many more characters may start.
    const size_t room = length <= kStringLimit ? kStringLimit + 1 - length : 0;
    const unsigned char* const limit = size_t(end - run) < room ? end : run + room;
    while (p < limit) {
      p = skipPlainAscii(p, limit);
      if (p == limit || *p < 0x80) break;
      // A run of characters beyond ASCII (a line of Japanese text), each checked whole; the last one
      // may end past the limit, as it started before it.
      size_t n = 0;
      while ((n = multiByteLength(p, end)) != 0) {
        p += n;
        if (p >= limit || *p < 0x80) break;
      }
      if (n == 0) break;
    }
    if (length == 0 && p < end && *p == quote) {
      // No escape and nothing to check on its own: the text stays where it is in the input.
      tokenData_ = reinterpret_cast<const char*>(run);
      tokenLength_ = size_t(p - run);
      column_ = reinterpret_cast<const char*>(p) - lineStart_;
      cursor_ = reinterpret_cast<const char*>(p) + 1;
      return STRING;
    }
    if (p != run) {
      std::memcpy(token_ + length, run, size_t(p - run));
      length += size_t(p - run);
      const unsigned char* last = p - 1;
      while ((*last & 0xC0) == 0x80) --last;  // the start of the last character copied
      column_ = reinterpret_cast<const char*>(last) - lineStart_;
      cursor_ = reinterpret_cast<const char*>(p);
    }

    uint32_t c = 0;
    size_t n = 0;
    if (atEnd() || !readChar(c, n)) {
      printError("bad character!!");
      return ERROR;
    }
    if (c == quote) break;
    if (c < 0x20) {
      printError("bad character!!");
      return ERROR;
    }
    if (c == '\\') {
      uint32_t e = 0;
      if (atEnd() || !readChar(e, n)) {
        printError("bad character!!");
        return ERROR;
      }
      switch (e) {
        case 'n':
          c = '\n';
          break;
        case 't':
          c = '\t';
          break;
        case 'r':
          c = '\r';
          break;
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        case '"':
        case '\'':
        case '/':
        case '\\':
          c = e;
          break;
        case 'u': {
          // Four hexadecimal digits; a high surrogate takes its low surrogate from a second \u escape.
          auto readHex4 = [&](uint32_t& value) {
            value = 0;
            for (int i = 0; i < 4; ++i) {
              uint32_t h = 0;
              size_t hn = 0;
              if (atEnd() || !readChar(h, hn) || hexValue(h) < 0) return false;
              value = (value << 4) | uint32_t(hexValue(h));
            }
            return true;
          };
          uint32_t cp = 0;
          if (!readHex4(cp) || cp == 0) {
            printError("bad escape sequence!!");
            return ERROR;
          }
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            const char* save = cursor_;
            const char* saveLineStart = lineStart_;
            const int64_t saveLine = line_;
            const int64_t saveColumn = column_;
            uint32_t b1 = 0, b2 = 0, low = 0;
            size_t bn = 0;
            if (!atEnd() && readChar(b1, bn) && b1 == '\\' && !atEnd() && readChar(b2, bn) && b2 == 'u' &&
                readHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              cursor_ = save;  // a lone high surrogate; what follows is read on its own
              lineStart_ = saveLineStart;
              line_ = saveLine;
              column_ = saveColumn;
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone low surrogate
          }
          c = cp;
          break;
        }
        default:
          printError("bad escape sequence!!");
          return ERROR;
      }
    }
    if (length > kStringLimit) {
      printError("string is too long!!");
      return ERROR;
    }
    length += encodeUtf8(c, token_ + length);
  }
  token_[length] = '\0';
  tokenData_ = token_;
  tokenLength_ = length;
  return STRING;
}

int zuJsonTokenizer::readWord() {
  // Spaces between word characters stay in the word; trailing ones do not.
  const char* start = cursor_ - 1;
  const char* wordEnd = cursor_;
  const char* p = cursor_;
  while (p < end_ && *p != '\0') {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (kBytes.word[c]) {
      ++p;
      wordEnd = p;
    } else if (c == ' ') {
      ++p;
    } else {
      break;
    }
  }
  const size_t length = size_t(wordEnd - start);
  column_ = (wordEnd - 1) - lineStart_;
  cursor_ = wordEnd;
  if (length >= kTextSize) {
    printError("word is too long!!");
    return ERROR;
  }
  tokenData_ = start;
  tokenLength_ = length;
  return WORD;
}

int zuJsonTokenizer::readone() {
  // A token right at the cursor is taken at once; blanks, the end and bytes in error go the long way.
  const char* p = cursor_;
  if (p && p < end_) {
    const unsigned char b = static_cast<unsigned char>(*p);
    const int t = kBytes.token[b];
    if (t != 0) {
      column_ = p - lineStart_;
      cursor_ = p + 1;
      if (t == STRING) return readString(b);
      if (t == WORD) return readWord();
      return t;
    }
  }
  return readAfterBlanks();
}

int zuJsonTokenizer::readAfterBlanks() {
  if (!cursor_) return END;
  // Spaces and control bytes (0x01-0x20) are skipped as one run; only line ends are looked at.
  const char* p = cursor_;
#if defined(__SSE2__)
  if (end_ - p >= 16 && static_cast<unsigned char>(*p) - 1u < 0x20u) {
    // Sixteen bytes at a time: the run ends at the first zero byte or byte above 0x20 (signed, bytes
    // beyond ASCII are negative), and the line ends before it are counted.
    const __m128i zero = _mm_setzero_si128();
    const __m128i above = _mm_set1_epi8(0x21);
    const __m128i newline = _mm_set1_epi8('\n');
    while (end_ - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i blank = _mm_and_si128(_mm_cmpgt_epi8(v, zero), _mm_cmplt_epi8(v, above));
      const unsigned stops = ~unsigned(_mm_movemask_epi8(blank)) & 0xFFFFu;
      const int run = stops ? __builtin_ctz(stops) : 16;
      const unsigned lineEnds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline))) & ((1u << run) - 1u);
      if (lineEnds) {
        line_ += __builtin_popcount(lineEnds);
        lineStart_ = p + (31 - __builtin_clz(lineEnds)) + 1;
      }
      p += run;
      if (stops) break;
    }
  }
#endif
  while (p < end_) {
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b == 0 || b > 0x20) break;
    if (b == '\n') {
      ++line_;
      lineStart_ = p + 1;
    }
    ++p;
  }
  if (p != cursor_) {
    column_ = p[-1] == '\n' ? 0 : (p - 1) - lineStart_;
    cursor_ = p;
  }
  if (atEnd()) return END;
  const unsigned char b = static_cast<unsigned char>(*p);
  if (b >= 0x80) {
    // Outside strings every character beyond ASCII is an error; a valid one is stepped over first.
    uint32_t c = 0;
    size_t n = 0;
    if (!readChar(c, n)) column_ = cursor_ - lineStart_;
    zuLogError("<zuJsonTokenizer::readone()> トークンエラー");
    return ERROR;
  }
  column_ = p - lineStart_;
  cursor_ = p + 1;
  switch (b) {
    case '{':
      return OPEN_DICT;
    case '}':
      return CLOSE_DICT;
    case '[':
      return OPEN_LIST;
    case ']':
      return CLOSE_LIST;
    case ':':
      return COLON;
    case ',':
      return COMMA;
    case '"':
    case '\'':
      return readString(b);
    default:
      if (kBytes.word[b]) return readWord();
      zuLogError("<zuJsonTokenizer::readone()> トークンエラー");
      return ERROR;
  }
}

void zuJsonTokenizer::keepPrevious(bool quoted) {
  quoted_ = quoted;
  if (tokenData_ == token_) {
    std::memcpy(previous_, token_, tokenLength_ + 1);  // the next token may be built in token_
    previousData_ = previous_;
  } else {
    previousData_ = tokenData_;
  }
  previousLength_ = tokenLength_;
}

int zuJsonTokenizer::readFollower(int kind, int& next) {
  next = NONE;
  const int f = readone();
  switch (f) {
    case END:
    case CLOSE_DICT:
    case CLOSE_LIST:
      next = f;
      return kind;
    case COLON:
      if (kind == EVENT_VALUE) return EVENT_VALUE;
      break;
    case COMMA: {
      const int g = readone();
      if (g == OPEN_DICT || g == OPEN_LIST || g == STRING || g == WORD) {
        next = g;
        return kind;
      }
      break;
    }
    default:
      break;
  }
  printError("parse error!!");
  return EVENT_ERROR;
}

int zuJsonTokenizer::expectFollower(int kind) {
  keepPrevious(quoted_);
  int next = NONE;
  const int event = readFollower(kind, next);
  if (next != NONE) pushBack(next);
  return event;
}

int zuJsonTokenizer::nextEvent() {
  quoted_ = false;
  int t = queues_;
  if (t != NONE) {
    queues_ = NONE;
  } else {
    t = readone();
  }
  switch (t) {
    case END:
      return EVENT_END;
    case OPEN_DICT:
      return EVENT_OPEN_DICT;
    case OPEN_LIST:
      return EVENT_OPEN_LIST;
    case CLOSE_DICT:
      return expectFollower(EVENT_CLOSE_DICT);
    case CLOSE_LIST:
      return expectFollower(EVENT_CLOSE_LIST);
    case STRING:
      quoted_ = true;
      return expectFollower(EVENT_VALUE);
    case WORD:
      return expectFollower(EVENT_VALUE);
    default:
      printError("parse error!!");
      return EVENT_ERROR;
  }
}

}  // namespace zu::pack

using zu::pack::zuJsonTokenizer;

namespace {

// isFloatText over a range (a word in the input is not zero-terminated).
bool isFloatWord(const char* p, const char* end) {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  bool point = false;
  for (; p < end; ++p) {
    if (*p >= '0' && *p <= '9') continue;
    if (*p == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (*p == 'e' || *p == 'E') {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
      }
      return true;
    }
    return false;
  }
  return point;
}

}  // namespace

bool zuPackJsonSerializer::isFloatText(const char* text) {
  return text && isFloatWord(text, text + std::strlen(text));
}

void zuPackJsonSerializer::writeKeyText(zuPackStream& stream, const char* text) {
  if (!std::strncmp(text, "UINT(0x", 7)) {
    stream.writeKey(zuKey::fromHash(uint32_t(std::strtoull(text + 7, nullptr, 16))));
  } else if (!std::strncmp(text, "UINT(", 5)) {
    stream.writeKey(zuKey::fromHash(uint32_t(std::strtoull(text + 5, nullptr, 10))));
  } else {
    stream.writeKey(zuKey(text));
  }
}

namespace {

// An optional single sign followed only by decimal digits (none at all included).
bool isIntegerWord(std::string_view word) {
  size_t i = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
  }
  return true;
}

// The value of a word isFloatText accepts, as the C library's atof reads it (no digits give 0);
// false when it lies beyond the range of doubles, which the C library rounds (to infinity or a tiny
// value) and the caller leaves to it.
bool floatWordValue(std::string_view word, double& value) {
  const char* p = word.data();
  const char* end = p + word.size();
  if (*p == '+') ++p;  // from_chars takes no plus sign
  value = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, value);
  if (r.ec == std::errc::invalid_argument) value = 0.0;
  return r.ec != std::errc::result_out_of_range;
}

// The value of a word isIntegerWord accepts, as strtoll reads it: a sign alone is 0, and a value
// beyond 64 bits saturates.
int64_t integerWordValue(std::string_view word) {
  const char* p = word.data();
  const char* end = p + word.size();
  if (p < end && *p == '+') ++p;
  int64_t value = 0;
  const std::from_chars_result r = std::from_chars(p, end, value);
  if (r.ec == std::errc::result_out_of_range) return word[0] == '-' ? INT64_MIN : INT64_MAX;
  return r.ec == std::errc() ? value : 0;
}

// What a word reads as when a single pass can tell: kUnknown leaves it to the general rules (a word
// that is no plain number, an integer of more than 18 digits, a float whose value is not exact in one
// correctly rounded step).
enum class QuickNumber { kUnknown, kInt, kFloat };

// Powers of ten that doubles hold exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A word of the form [sign] digits [. digits] [e [sign] digits] read in one pass. Integers are
// exact up to 18 digits. For a float whose digits make an integer of at most 2^53 and whose scale
// is at most 22 either way, both numbers are exact doubles, so one multiplication or division gives
// the correctly rounded value, which is what the general conversion gives too.
QuickNumber quickNumber(const char* p, const char* end, int64_t& integer, double& real) {
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  uint64_t mantissa = 0;  // wraps past 19 digits, which are then left to the general rules
  const char* q = p;
  for (; q < end && unsigned(*q - '0') <= 9; ++q) mantissa = mantissa * 10 + unsigned(*q - '0');
  int digits = int(q - p);
  int fraction = 0;
  bool isFloat = false;
  if (q < end && *q == '.') {
    isFloat = true;
    const char* first = ++q;
    for (; q < end && unsigned(*q - '0') <= 9; ++q) mantissa = mantissa * 10 + unsigned(*q - '0');
    fraction = int(q - first);
    digits += fraction;
  }
  if (digits == 0 || digits > 19) return QuickNumber::kUnknown;
  int exponent = 0;
  if (q < end && (*q == 'e' || *q == 'E')) {
    isFloat = true;
    ++q;
    const bool negativeExponent = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    const char* first = q;
    for (; q < end && unsigned(*q - '0') <= 9 && q - first < 4; ++q) exponent = exponent * 10 + int(*q - '0');
    if (q == first) return QuickNumber::kUnknown;
    if (negativeExponent) exponent = -exponent;
  }
  if (q != end) return QuickNumber::kUnknown;
  if (!isFloat) {
    if (digits > 18) return QuickNumber::kUnknown;
    integer = negative ? -int64_t(mantissa) : int64_t(mantissa);
    return QuickNumber::kInt;
  }
  const int scale = exponent - fraction;
  if (mantissa > (uint64_t(1) << 53) || scale < -22 || scale > 22) return QuickNumber::kUnknown;
  const double value =
      scale < 0 ? double(mantissa) / kExactPowersOfTen[-scale] : double(mantissa) * kExactPowersOfTen[scale];
  real = negative ? -value : value;
  return QuickNumber::kFloat;
}

class JsonLoader {
public:
  // The top level reads as a list of values.
  JsonLoader(const char* begin, const char* end, bool withHeader) : tokenizer_(begin, end), pack_(withHeader, false) {
    pack_.expect(size_t(end - begin) + 64);
  }

  // The tokenizer's events (see nextEvent) taken straight from its tokens: a value or a closing
  // bracket has what follows it read and checked first, then it is written, and a token read ahead
  // is taken up next.
  zuMemoryBuffer::Handle run() {
    using T = zuJsonTokenizer;
    int token = T::NONE;
    for (;;) {
      const int t = token != T::NONE ? token : tokenizer_.readone();
      token = T::NONE;
      switch (t) {
        case T::END:
          return finish();
        case T::OPEN_DICT:
        case T::OPEN_LIST:
          if (!open(t == T::OPEN_DICT)) return nullptr;
          break;
        case T::STRING:
        case T::WORD:
          tokenizer_.keepPrevious(t == T::STRING);
          if (tokenizer_.readFollower(T::EVENT_VALUE, token) == T::EVENT_ERROR || !value()) return nullptr;
          break;
        case T::CLOSE_DICT:
        case T::CLOSE_LIST: {
          tokenizer_.keepPrevious(false);
          const bool dict = t == T::CLOSE_DICT;
          const int kind = dict ? T::EVENT_CLOSE_DICT : T::EVENT_CLOSE_LIST;
          if (tokenizer_.readFollower(kind, token) == T::EVENT_ERROR || !close(dict)) return nullptr;
          break;
        }
        default:
          tokenizer_.printError("parse error!!");
          return nullptr;
      }
    }
  }

private:
  // A key is written as soon as it is read: whatever follows it (its value, a container, or the
  // dictionary's end, which gives it a null value) is written after it, or the load fails.
  void writeKey(std::string_view text) {
    if (!text.empty() && text[0] == 'U') {
      zuPackJsonSerializer::writeKeyText(out_, tokenizer_.previousText());  // may be a key known by its hash
    } else {
      pack_.writeText(zuPackCode::KEY, text.data(), text.size());
    }
    hasKey_ = true;
  }

  bool open(bool dict) {
    if (hasKey_) {
      hasKey_ = false;
    } else if (pack_.top().dict) {
      // A container where a key is expected would leave an item without its key.
      tokenizer_.printError("parse error!!");
      return false;
    }
    if (pack_.depth() > size_t(zuPACK_MAX_DEPTH)) {
      tokenizer_.printError("nesting is too deep!!");
      return false;
    }
    pack_.open(dict);
    return true;
  }

  bool close(bool dict) {
    if (pack_.depth() <= 1 || pack_.top().dict != dict) {
      zuLogError("JSON解析エラー（閉じカッコの対応が取れていない）");
      return false;
    }
    zuPackTextOutput::Container& top = pack_.top();
    if (top.dict && hasKey_) {
      // A key left without its value keeps a null value, inside its own dictionary.
      hasKey_ = false;
      pack_.writeCode(zuPackCode::NIL);
      ++top.count;
    }
    return pack_.close();
  }

  bool value() {
    zuPackTextOutput::Container& top = pack_.top();
    const std::string_view text = tokenizer_.previousView();
    if (top.dict) {
      if (!hasKey_) {
        writeKey(text);
        return true;
      }
      hasKey_ = false;
    } else {
      zuASSERT(!hasKey_ && "何かがおかしい");
    }
    if (!writeValue(text)) return false;
    ++top.count;
    return true;
  }

  bool writeValue(std::string_view text) {
    if (tokenizer_.quoted()) {
      if (!text.empty() && text.back() == ')' && text.find('(') != std::string_view::npos) {
        out_.writeScalarText(tokenizer_.previousText());
      } else {
        pack_.writeText(zuPackCode::STRING, text.data(), text.size());  // the text is UTF-8 (or ASCII) by now
      }
      return true;
    }
    const char first = text.empty() ? '\0' : text[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.') {
      int64_t integer = 0;
      double real = 0.0;
      switch (quickNumber(text.data(), text.data() + text.size(), integer, real)) {
        case QuickNumber::kInt:
          pack_.writeInt(integer);
          return true;
        case QuickNumber::kFloat:
          pack_.writeDouble(real);
          return true;
        case QuickNumber::kUnknown:
          break;
      }
    }
    if (zuStringEqualsNoCase(text, "true")) {
      pack_.writeCode(zuPackCode::TRUE);
    } else if (zuStringEqualsNoCase(text, "false")) {
      pack_.writeCode(zuPackCode::FALSE);
    } else if (zuStringEqualsNoCase(text, "null")) {
      pack_.writeCode(zuPackCode::NIL);
    } else if (isFloatWord(text.data(), text.data() + text.size())) {
      double value = 0.0;
      if (!floatWordValue(text, value)) value = std::strtod(tokenizer_.previousText(), nullptr);
      pack_.writeDouble(value);
    } else if (isIntegerWord(text)) {
      pack_.writeInt(integerWordValue(text));
    } else {
      tokenizer_.printError("(prev token) parse error!! value text is invalid.");
      return false;
    }
    return true;
  }

  zuMemoryBuffer::Handle finish() {
    if (pack_.depth() > 1) {
      zuLogError("JSON解析エラー（閉じカッコが足りない）");
      return nullptr;
    }
    out_.writeEnd();
    return pack_.finish("<zuPackJsonSerializer::load()> pack is too large");
  }

  zuJsonTokenizer tokenizer_;
  zuPackTextOutput pack_;
  zuPackStream& out_ = pack_.stream();
  bool hasKey_ = false;  // a key was written and waits for its value (an empty key text is still a key)
};

}  // namespace

zuMemoryBuffer::Handle zuPackJsonSerializer::load(const char* text, int64_t length, bool withHeader, int encoding) {
  zuPackTextInput input;
  if (!input.prepare(text, length, encoding, "<zuPackJsonSerializer::load()>")) return nullptr;
  JsonLoader loader(input.begin(), input.end(), withHeader);
  return loader.run();
}

namespace {

// The name of a key known only by its hash: the table's text, else empty.
const char* tableName(const zuPackNameTable* names, uint32_t hash) {
  if (!names) return "";
  const char* n = names->find(hash);
  return n ? n : "";
}

template <class Out>
void writeEscaped(Out& out, const char* text) {
  zuPackWriteEscapedTextTo(out, text, std::strlen(text));
}

// A dictionary key and its colon: the key's text, else its name in the table, else UINT(0x<hash>).
template <class Out>
void writeKeyName(Out& out, const zuKey& key, const zuPackNameTable* names) {
  out.put('"');
  if (key.text) {
    writeEscaped(out, key.text);
  } else if (*tableName(names, key.hash)) {
    writeEscaped(out, tableName(names, key.hash));
  } else {
    char hex[24];
    const int n = std::snprintf(hex, sizeof(hex), "UINT(0x%x)", unsigned(key.hash));
    out.write(hex, size_t(n));
  }
  out.write("\":", 2);
}

// The anchored value an alias is written as, when it may be expanded: its anchor was written in this
// dump, is not being written now, and the expansion budget is not spent (that is logged).
bool aliasTarget(zuPackJsonSerializer::Anchors& anchors, const zuKey& alias, zuPackVar& target) {
  auto found = anchors.positions.find(alias.hash);
  const bool expandable = found != anchors.positions.end() && found->second.isok() &&
                          !anchors.inProgress.count(alias.hash) &&
                          anchors.expandedValues < zuPackJsonSerializer::kAliasExpansionBudget;
  if (!expandable) {
    if (anchors.expandedValues >= zuPackJsonSerializer::kAliasExpansionBudget && found != anchors.positions.end()) {
      zuLogWarn("<zuPackJsonSerializer::dump()> alias expansion budget spent; alias left as text");
    }
    return false;
  }
  target = found->second;
  return true;
}

template <class Out>
void dumpAliasText(Out& out, const zuKey& alias, const zuPackNameTable* names) {
  out.write("\"*", 2);
  if (alias.text) {
    writeEscaped(out, alias.text);
  } else if (*tableName(names, alias.hash)) {
    writeEscaped(out, tableName(names, alias.hash));
  } else {
    out.write("id", 2);
    out.number(alias.hash);
  }
  out.put('"');
}

template <class Out>
void dumpValue(Out& out, const zuPackVar& var, const zuPackNameTable* names, zuPackJsonSerializer::Anchors& anchors,
               bool plain, int depth) {
  if (anchors.expanding > 0) ++anchors.expandedValues;
  const zuKey anchor = var.anchor();
  if (anchor.hash) {
    anchors.positions[anchor.hash] = var;
    anchors.inProgress.insert(anchor.hash);
  }
  switch (var.type()) {
    case zuPackTypes::LIST:
    case zuPackTypes::DICT:
      if (depth >= zuPACK_MAX_DEPTH) {
        zuLogError("<zuPackJsonSerializer::dump()> nesting deeper than %d is written as null", zuPACK_MAX_DEPTH);
        out.write("null", 4);
        break;
      }
      if (var.isList()) {
        out.put('[');
        bool first = true;
        for (zuPackVar e = var.begin(); e.isok(); ++e) {
          if (!first) out.put(',');
          first = false;
          dumpValue(out, e, names, anchors, plain, depth + 1);
        }
        out.put(']');
      } else {
        out.put('{');
        bool first = true;
        for (zuPackVar item = var.begin(); item.isok(); ++item) {
          const zuKey key = item.key();
          if (key.hash == 0) continue;
          if (!first) out.put(',');
          first = false;
          writeKeyName(out, key, names);
          dumpValue(out, item.value(), names, anchors, plain, depth + 1);
        }
        out.put('}');
      }
      break;
    case zuPackTypes::ALIAS: {
      const zuKey alias = var.alias();
      zuPackVar target;
      if (!aliasTarget(anchors, alias, target)) {
        dumpAliasText(out, alias, names);
        break;
      }
      ++anchors.expanding;
      dumpValue(out, target, names, anchors, plain, depth);
      --anchors.expanding;
      break;
    }
    default:
      if (zuPackDumpScalarTo(out, var, zuPackTextStyle::JSON, plain) != 0) {
        zuASSERT(false && "<zuPackJsonSerializer::dump()> 型が想定外");
      }
      break;
  }
  if (anchor.hash) anchors.inProgress.erase(anchor.hash);
}

// The hashes of the key texts a dump met last: a document repeats a few keys many times, and each
// key's hash is needed (an item whose key hashes to 0 is left out) though its text is written.
class KeyHashCache {
public:
  uint32_t hash(const char* text, size_t length) {
    if (length == 0) return 0;
    // The first eight bytes stand for a short key whole; a longer one compares the rest too.
    constexpr size_t kHead = sizeof(uint64_t);
    uint64_t head = 0;
    std::memcpy(&head, text, std::min(length, kHead));
    Entry& e = entries_[((head ^ length) * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
    if (e.head != head || e.length != length ||
        (length > kHead && std::memcmp(e.text + kHead, text + kHead, length - kHead) != 0)) {
      e = Entry{text, length, head, zuCrc32(text, length)};
    }
    return e.hash;
  }

private:
  static constexpr int kBits = 6;
  struct Entry {
    const char* text = nullptr;
    size_t length = 0;
    uint64_t head = 0;
    uint32_t hash = 0;
  };
  Entry entries_[1 << kBits];
};

// The dump in one pass over the tokens, each read once, that checks what pack_validate checks on the
// way: every token fits, a dictionary's elements are items, wrappers are at most one anchor and then
// one tag, counts agree with the elements, and nesting stays within the limit. For a value that passes
// it writes what dumpValue writes. On the first failed check it gives up (value() returns null) having
// logged nothing and changed nothing but the output and the anchors, and the caller starts over with
// the general walk. Whatever could log (aliases, deep nesting through them, the rarer scalar types)
// first has the whole value validated at once, so nothing is logged for a value that is given up.
template <class Out>
class CheckedDump {
public:
  CheckedDump(Out& out, const uint8_t* root, const uint8_t* end, const zuPackNameTable* names,
              zuPackJsonSerializer::Anchors& anchors, bool plain)
      : out_(out), root_(root), end_(end), names_(names), anchors_(anchors), plain_(plain) {}

  // Writes the value whose element starts at p (its wrappers first) and returns the position after it,
  // or null when the value is not well-formed.
  const uint8_t* value(const uint8_t* p, int depth) {
    if (!p || p >= end_) return nullptr;
    if (anchors_.expanding > 0) ++anchors_.expandedValues;
    const uint8_t* v = p;
    uint32_t anchor = 0;
    int type = pack_type(v, end_);
    if (type == zuPackTypes::ANCHOR) {
      const int64_t n = pack_token_length(v, end_);
      if (n < 0) return nullptr;
      pack_keylike(v, end_, anchor);
      if (anchor) {
        anchors_.positions[anchor] = zuPackVar(p, end_, nullptr);
        anchors_.inProgress.insert(anchor);
      }
      v = pack_skip_padding(v + n, end_);
      type = pack_type(v, end_);
    }
    if (type == zuPackTypes::TAG) {
      const int64_t n = pack_token_length(v, end_);
      if (n < 0) return nullptr;
      v = pack_skip_padding(v + n, end_);
      type = pack_type(v, end_);
    }
    const uint8_t* after = nullptr;
    switch (type) {
      case zuPackTypes::END:  // a missing value
      case zuPackTypes::ITEM:
      case zuPackTypes::ANCHOR:
      case zuPackTypes::TAG:
        return nullptr;
      case zuPackTypes::LIST:
      case zuPackTypes::DICT:
        if (depth < zuPACK_MAX_DEPTH) {
          after = container(v, type, depth);
        } else if (validated()) {
          // Reached only through an alias expanded deep down; the element is stepped over as the
          // general walk steps over it.
          zuLogError("<zuPackJsonSerializer::dump()> nesting deeper than %d is written as null", zuPACK_MAX_DEPTH);
          out_.write("null", 4);
          after = pack_skip_value(p, end_);
        }
        break;
      case zuPackTypes::STRING: {
        // The text is read once: written escaped up to its end, which must lie inside the buffer.
        out_.put('"');
        const char* zero = writeTextToZero(v + 1);
        if (!zero) return nullptr;
        out_.put('"');
        after = pack_skip_padding(reinterpret_cast<const uint8_t*>(zero) + 1, end_);
        break;
      }
      case zuPackTypes::INT:
      case zuPackTypes::UINT:
      case zuPackTypes::FLOAT:
      case zuPackTypes::BOOL:
      case zuPackTypes::NONE: {
        // Printing these cannot fail or log once the token fits.
        const int64_t n = pack_token_length(v, end_);
        if (n < 0) return nullptr;
        zuPackDumpScalarAt(out_, v, end_, type, zuPackTextStyle::JSON, plain_);
        after = pack_skip_padding(v + n, end_);
        break;
      }
      case zuPackTypes::ALIAS:
        if (!validated()) return nullptr;
        alias(v, depth);
        after = pack_next(v, end_);
        break;
      default:
        if (!validated()) return nullptr;
        if (zuPackDumpScalarAt(out_, v, end_, type, zuPackTextStyle::JSON, plain_) != 0) {
          zuASSERT(false && "<zuPackJsonSerializer::dump()> 型が想定外");
        }
        after = pack_next(v, end_);
        break;
    }
    if (anchor) anchors_.inProgress.erase(anchor);
    return after;
  }

private:
  // Whether the whole value is well-formed, checked once when first asked.
  bool validated() {
    if (validity_ == 0) validity_ = pack_validate(root_, end_) ? 1 : -1;
    return validity_ > 0;
  }

  const uint8_t* container(const uint8_t* v, int type, int depth) {
    int64_t count = pack_size(v, end_);
    const int64_t header = pack_token_length(v, end_);
    if (header < 0) return nullptr;
    const bool isDict = type == zuPackTypes::DICT;
    out_.put(isDict ? '{' : '[');
    const uint8_t* q = pack_skip_padding(v + header, end_);
    bool first = true;
    for (;; --count) {
      if (!q || q >= end_) return nullptr;
      const int elementType = pack_type(q, end_);
      if (elementType == zuPackTypes::END) break;
      if (!isDict) {
        if (!first) out_.put(',');
        first = false;
        q = value(q, depth + 1);
        continue;
      }
      if (elementType != zuPackTypes::ITEM) return nullptr;
      uint32_t hash = 0;
      const uint8_t* valueStart;
      const size_t mark = out_.size();
      if (!first) out_.put(',');
      if (*q == zuPackCode::KEY) {
        // A key by text, read once: written as writeKeyName writes it, then hashed as pack_keylike
        // hashes it; the key and its comma are taken back when the item is left out.
        const char* text = reinterpret_cast<const char*>(q + 1);
        out_.put('"');
        const char* zero = writeTextToZero(q + 1);
        if (!zero) return nullptr;
        out_.write("\":", 2);
        hash = keyHashes_.hash(text, size_t(zero - text));
        valueStart = pack_skip_padding(reinterpret_cast<const uint8_t*>(zero) + 1, end_);
      } else {
        const int64_t n = pack_token_length(q, end_);
        if (n < 0) return nullptr;
        const char* text = pack_keylike(q, end_, hash);
        if (hash) writeKeyName(out_, zuKey::withHash(text, hash), names_);
        valueStart = pack_skip_padding(q + n, end_);
      }
      if (hash == 0) {
        // An item with an empty key is left out, value and all; the value is still checked (at its
        // depth in the value, which is this one while no alias has been expanded).
        out_.truncate(mark);
        q = validity_ > 0 ? pack_skip_value(q, end_) : pack_validate(valueStart, end_, zuPACK_MAX_DEPTH - (depth + 1));
        continue;
      }
      first = false;
      q = value(valueStart, depth + 1);
    }
    if (count != 0) return nullptr;
    out_.put(isDict ? '}' : ']');
    return pack_skip_padding(q + 1, end_);
  }

  // Writes the zero-terminated text at p escaped; the position of its zero, or null when the text
  // runs past the buffer.
  const char* writeTextToZero(const uint8_t* p) {
    return zuPackWriteEscapedTextToZero(out_, reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end_));
  }

  void alias(const uint8_t* v, int depth) {
    zuKey alias;
    alias.text = pack_keylike(v, end_, alias.hash);
    zuPackVar target;
    if (!aliasTarget(anchors_, alias, target)) {
      dumpAliasText(out_, alias, names_);
      return;
    }
    ++anchors_.expanding;
    value(target.cursor(), depth);
    --anchors_.expanding;
  }

  Out& out_;
  const uint8_t* root_;
  const uint8_t* end_;
  const zuPackNameTable* names_;
  zuPackJsonSerializer::Anchors& anchors_;
  bool plain_;
  int validity_ = 0;  // 0 not known yet, 1 well-formed, -1 not
  KeyHashCache keyHashes_;
};

}  // namespace

void zuPackJsonSerializer::dump(std::ostream& out, const zuPackVar& value, const zuPackNameTable* nameTable,
                                Anchors& anchors, bool plainNumbers) {
#ifdef TOV_RODUVA
  plainNumbers = false;  // this build always writes the typed forms, also on the JSON-RPC wire
#endif
  zuPackStreamText sink(out);
  dumpValue(sink, value, nameTable, anchors, plainNumbers, 0);
}

int zuPackJsonSerializer::dumpToString(std::string& out, const zuPackVar& value, const zuPackNameTable* nameTable,
                                       bool plainNumbers) {
  out.clear();
  if (!value.isok()) return -1;
#ifdef TOV_RODUVA
  plainNumbers = false;
#endif
  zuPackTextBuffer text(out);
  const uint8_t* p = value.cursor();
  if (pack_skip_padding(p, value.end()) == p) {
    Anchors anchors;
    if (CheckedDump<zuPackTextBuffer>(text, p, value.end(), nameTable, anchors, plainNumbers).value(p, 0)) {
      text.finish();
      return 0;
    }
    text.truncate(0);
  }
  Anchors anchors;
  dumpValue(text, value, nameTable, anchors, plainNumbers, 0);
  text.finish();
  return 0;
}
