// Scalar texts of the pack text forms: number syntax, number parsers, and the stream writers that
// turn one scalar text (a word, a number or a typed NAME SIZE ( CONTENT ) form) into pack tokens.

#include "zu/pack/parseutils.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <string>

#include "zu/foundation/array.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/base64.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/stringutil.h"
#include "zu/pack/packstream.h"

namespace {

// NUL doesn't count as blank, so loops over blanks stop at the end of the text.
inline bool isBlank(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 0x20;
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool onlyBlanks(const char* p) {
  for (; *p; ++p) {
    if (!isBlank(*p)) return false;
  }
  return true;
}

const char* skipSigns(const char* p) {
  while (*p == '+' || *p == '-') ++p;
  return p;
}

// After a sign run: "1.#" [QqSs] nan|ind|inf, or nan.0 / inf.0. Returns 'n' for a NaN form, 'i' for an
// infinity form, 0 when the text is no special number.
char specialKind(const char* text) {
  const char* p = skipSigns(text);
  char kind = 0;
  if (p[0] == '1' && p[1] == '.' && p[2] == '#') {
    p += 3;
    if (*p == 'Q' || *p == 'q' || *p == 'S' || *p == 's') ++p;
    if (zuStringStartsWithNoCase(p, "nan") || zuStringStartsWithNoCase(p, "ind")) {
      kind = 'n';
    } else if (zuStringStartsWithNoCase(p, "inf")) {
      kind = 'i';
    } else {
      return 0;
    }
    // The three words have the same length. "-1.#QNAN" is read as sign, "1.#", Q and "NAN" and
    // gives 'n'; anything but blanks behind it gives 0.
    p += 3;
  } else if (zuStringStartsWithNoCase(p, "nan.0")) {
    kind = 'n';
    p += 5;
  } else if (zuStringStartsWithNoCase(p, "inf.0")) {
    kind = 'i';
    p += 5;
  } else {
    return 0;
  }
  return onlyBlanks(p) ? kind : 0;
}

double specialValue(const char* text, char kind) {
  if (kind == 'n') return std::numeric_limits<double>::quiet_NaN();
  return text[0] == '-' ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
}

void reportNotNumber(const char* text) {
  zuLogError("<%s> is not number.", text);
  zuDEBUG_ASSERT(false);
}

constexpr int64_t kSpecialInteger = std::numeric_limits<int64_t>::min();  // 0x8000000000000000

int64_t truncateToInt64(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exact as a double while INT64_MAX is not, so the upper test is >=; -2^63 itself still
  // fits, so the lower one is <. A cast from outside the range would be undefined behaviour.
  // Inside it the fraction is dropped: -3.9 gives -3.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

uint64_t truncateToUInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  // The upper half of the range doesn't fit int64_t, so 2^63 is taken off before the cast and
  // added back as an integer. Below that, negatives keep their two's-complement bits: -1.0 gives
  // 0xFFFFFFFFFFFFFFFF.
  if (d >= 9223372036854775808.0) {
    return static_cast<uint64_t>(d - 9223372036854775808.0) + 0x8000000000000000ull;
  }
  return static_cast<uint64_t>(truncateToInt64(d));
}

// First component, then the rest after the first comma. Compiled on first use (a thread-safe
// static); afterwards it is only read, from any thread.
const std::regex& vectorPattern() {
  // Group 1 is the first component, perhaps with blanks around it, and group 2 is the text behind
  // the first comma. A text without a comma doesn't match, which is how zuPackParseVector
  // recognises the last component.
  static const std::regex pattern("^[ \t]*([ \t]*[^ \t,]+[ \t]*)[ \t]*,(.*)$", std::regex::ECMAScript);
  return pattern;
}

const char* skipBlanks(const char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

}  // namespace

bool zuPackIsSpecialNumber(const char* text) { return text && specialKind(text) != 0; }

// Needs a point or an exponent, and at least one digit before the exponent: "1.", ".5" and "2e3"
// pass, while "12", "." and "1e" don't. Blanks may follow the number but not precede it.
bool zuPackIsFloatNumber(const char* text) {
  if (!text) return false;
  const char* p = skipSigns(text);
  int digits = 0;
  while (isDigit(*p)) ++p, ++digits;
  if (onlyBlanks(p)) return false;  // a plain integer
  bool point = false;
  if (*p == '.') {
    point = true;
    ++p;
    while (isDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    p = skipSigns(p + 1);
    if (!isDigit(*p)) return false;
    while (isDigit(*p)) ++p;
  } else if (!point) {
    return false;
  }
  return onlyBlanks(p);
}

// No digit is required, so an empty text or a lone sign passes too, and classify reads it as 0.
// writeScalarText therefore tests hasDigit before it asks.
bool zuPackIsIntegerNumber(const char* text) {
  if (!text) return false;
  const char* p = skipSigns(text);
  while (isDigit(*p)) ++p;
  return onlyBlanks(p);
}

bool zuPackIsHexNumber(const char* text) {
  if (!text || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  const char* p = text + 2;
  while (isHexDigit(*p)) ++p;
  return onlyBlanks(p);
}

namespace {

// The shared core of the parsers: classifies the text and gives its value in the widest form.
enum class NumberForm { none, special, floating, hex, integer };

// d is set for each numeric form, i for each but floating, so integer callers truncate d
// themselves in that case. strtoll clamps: a hex text above 0x7FFFFFFFFFFFFFFF gives INT64_MAX
// here, and zuPackParseUInt64 reads such a text again as unsigned.
NumberForm classify(const char* text, double& d, int64_t& i) {
  if (!text) return NumberForm::none;
  if (char kind = specialKind(text)) {
    d = specialValue(text, kind);
    i = kSpecialInteger;
    return NumberForm::special;
  }
  if (zuPackIsFloatNumber(text)) {
    d = std::atof(text);
    return NumberForm::floating;
  }
  if (zuPackIsHexNumber(text)) {
    i = std::strtoll(text + 2, nullptr, 16);
    d = static_cast<double>(i);
    return NumberForm::hex;
  }
  if (zuPackIsIntegerNumber(text)) {
    i = std::strtoll(text, nullptr, 10);
    d = static_cast<double>(i);
    return NumberForm::integer;
  }
  return NumberForm::none;
}

}  // namespace

// out is left untouched on failure, here and in the other parsers.
bool zuPackParseDouble(const char* text, double& out) {
  double d = 0;
  int64_t i = 0;
  if (classify(text, d, i) == NumberForm::none) {
    reportNotNumber(text ? text : "");
    return false;
  }
  out = d;
  return true;
}

bool zuPackParseFloat(const char* text, float& out) {
  double d = 0;
  if (!zuPackParseDouble(text, d)) return false;
  out = static_cast<float>(d);
  return true;
}

bool zuPackParseInt64(const char* text, int64_t& out) {
  double d = 0;
  int64_t i = 0;
  switch (classify(text, d, i)) {
    case NumberForm::none:
      reportNotNumber(text ? text : "");
      return false;
    // "2.9" gives 2. A special number takes the default case and gives kSpecialInteger.
    case NumberForm::floating:
      out = truncateToInt64(d);
      return true;
    default:
      out = i;
      return true;
  }
}

bool zuPackParseUInt64(const char* text, uint64_t& out) {
  double d = 0;
  int64_t i = 0;
  switch (classify(text, d, i)) {
    case NumberForm::none:
      reportNotNumber(text ? text : "");
      return false;
    case NumberForm::floating:
      out = truncateToUInt64(d);
      return true;
    // Unsigned texts are read in the unsigned range, so every UINT64 the writer prints (up to
    // 18446744073709551615) reads back as itself; a negative text gives its two's-complement bits.
    case NumberForm::hex:
      out = std::strtoull(text + 2, nullptr, 16);
      return true;
    case NumberForm::integer:
      out = std::strtoull(text, nullptr, 10);
      return true;
    default:
      out = static_cast<uint64_t>(i);
      return true;
  }
}

// Reads up to four components; those not given keep their default, 0 for the first three and 1 for
// the fourth. For "1,2,3" the first match gives v[0] = 1 and the rest "2,3"; the loop's match sets
// v[1] = 2 and leaves "3", which has no comma and goes to v[2]. The result is 1, 2, 3, 1. Text
// after a fourth component and its comma is ignored.
bool zuPackParseVector(const char* text, float out[4]) {
  float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!text) return false;
  std::cmatch m;
  if (!std::regex_match(text, m, vectorPattern())) return false;
  int i = 0;
  // The temporary string lives to the end of the full expression, long enough for the parser.
  // skipBlanks is needed because the number parsers refuse leading blanks.
  if (!zuPackParseFloat(skipBlanks(m[1].str().c_str()), v[0])) return false;
  std::string rest = m[2].str();
  while (!rest.empty() && i < 3) {
    std::smatch r;
    if (std::regex_match(rest, r, vectorPattern())) {
      ++i;
      if (!zuPackParseFloat(skipBlanks(r[1].str().c_str()), v[i])) return false;
      // r points into rest, so its text is copied out before rest changes; r must not be read
      // after this.
      rest = r[2].str();
    } else {
      // i is at most 2 here, so i + 1 stays inside v.
      if (!zuPackParseFloat(skipBlanks(rest.c_str()), v[i + 1])) return false;
      break;
    }
  }
  std::memcpy(out, v, sizeof(v));
  return true;
}

// The results have to agree with the zuPackPrecision constants that writeFloatText compares them
// with. A null or unlisted size gives -1.
int zuPackFloatPrecisionOfSize(const char* size) {
  if (!size) return -1;
  if (!std::strcmp(size, "8N") || !std::strcmp(size, "8n")) return 0;
  if (!std::strcmp(size, "8")) return 1;
  if (!std::strcmp(size, "16")) return 2;
  if (!std::strcmp(size, "32")) return 3;
  if (!std::strcmp(size, "64")) return 4;
  return -1;
}

// The width is in bytes, with 0 for a null or unlisted size.
int zuPackIntWidthOfSize(const char* size) {
  if (!size) return 0;
  if (!std::strcmp(size, "8")) return 1;
  if (!std::strcmp(size, "16")) return 2;
  if (!std::strcmp(size, "32")) return 4;
  if (!std::strcmp(size, "64")) return 8;
  return 0;
}

namespace {

// CONTENT ";" alone (blanks after it allowed) is the empty list.
bool isEmptyList(const char* content) { return content[0] == ';' && onlyBlanks(content + 1); }

// One ';' is enough: "5;" is an array of one element, not a scalar.
bool isList(const char* content) { return std::strchr(content, ';') != nullptr; }

// Calls fn(element) for each ';'-separated element; blanks after a ';' are skipped and an empty
// remainder after the last ';' ends the list. False when an element is longer than 1023 bytes or fn
// refuses one.
template <class F>
bool forEachElement(const char* content, F&& fn) {
  char element[1024];
  const char* p = content;
  while (*p) {
    const char* semi = std::strchr(p, ';');
    const size_t length = semi ? size_t(semi - p) : std::strlen(p);
    // One byte is kept for the terminator, which the parsers need because an element in the source
    // ends at ';'.
    if (length > sizeof(element) - 1) return false;
    std::memcpy(element, p, length);
    element[length] = '\0';
    if (!fn(static_cast<const char*>(element))) return false;
    if (!semi) break;
    // For "1; 2;" p moves to "2;" and then to the terminator, so two elements are delivered.
    p = skipBlanks(semi + 1);
  }
  return true;
}

template <class T>
using zuNumberList = zuArray<T, 64>;

// The elements of a list text ("1;2;3", or ";" for none) through `parse`; false when one is refused.
template <class T, class Parse>
bool parseNumberList(const char* content, zuNumberList<T>& values, Parse parse) {
  if (isEmptyList(content)) return true;
  return forEachElement(content, [&](const char* e) {
    T v{};
    return parse(e, v) && values.emplace_back(v) != nullptr;
  });
}

}  // namespace

// Only the first letter counts: "true;F;t" gives 1, 0, 1, and whatever doesn't start with T or t
// is false, "1" included.
bool zuPackStream::writeBoolText(const char* content, const char* /*size*/) {
  auto truth = [](const char* t) -> uint8_t { return (t[0] == 'T' || t[0] == 't') ? 1 : 0; };
  if (isEmptyList(content)) {
    writeBoolArray(nullptr, 0);
    return true;
  }
  if (!isList(content)) {
    writeBool(truth(content) != 0);
    return true;
  }
  zuNumberList<uint8_t> values;
  if (!forEachElement(content, [&](const char* e) { return values.emplace_back(truth(e)) != nullptr; })) return false;
  writeBoolArray(values.data(), uint32_t(values.size()));
  return true;
}

// False means nothing has been written, since the whole list is parsed before the stream call;
// writeScalarText relies on this when it falls back to a string. The size matters for arrays
// alone: "1;2" with size "16" gives a width of 2 bytes, while a single value goes to writeInt
// without it.
bool zuPackStream::writeIntText(const char* content, const char* size) {
  if (!isEmptyList(content) && !isList(content)) {
    int64_t v = 0;
    if (!zuPackParseInt64(content, v)) return false;
    writeInt(v);
    return true;
  }
  zuNumberList<int64_t> values;
  if (!parseNumberList(content, values, zuPackParseInt64)) return false;
  writeIntArray(values.data(), uint32_t(values.size()), zuPackIntWidthOfSize(size));
  return true;
}

bool zuPackStream::writeUIntText(const char* content, const char* size) {
  if (!isEmptyList(content) && !isList(content)) {
    uint64_t v = 0;
    if (!zuPackParseUInt64(content, v)) return false;
    writeUInt(v);
    return true;
  }
  zuNumberList<uint64_t> values;
  if (!parseNumberList(content, values, zuPackParseUInt64)) return false;
  writeUInt64Array(values.data(), uint32_t(values.size()), zuPackIntWidthOfSize(size));
  return true;
}

// The range test for a single FLOAT8N also declines NaN, which fails both comparisons.
bool zuPackStream::writeFloatText(const char* content, const char* size) {
  const int precision = zuPackFloatPrecisionOfSize(size);
  if (!isEmptyList(content) && !isList(content)) {
    double v = 0;
    if (!zuPackParseDouble(content, v)) return false;
    // A FLOAT8N outside 0..1 has no encoding: the form is declined (kept as its text) rather than
    // written as a wrapped byte.
    if (precision == zuPackPrecision::FLOAT8N && !(v >= 0.0 && v <= 1.0)) return false;
    writeDouble(v, precision);
    return true;
  }
  if (precision == zuPackPrecision::FLOAT8N) return false;  // FLOAT8N arrays do not exist
  zuNumberList<double> values;
  if (!parseNumberList(content, values, zuPackParseDouble)) return false;
  // Float arrays are stored at most as FLOAT32; an empty list without a size is a FLOAT32 array.
  int arrayPrecision = precision == zuPackPrecision::FLOAT64 ? zuPackPrecision::FLOAT32 : precision;
  if (values.empty() && arrayPrecision == zuPackPrecision::SMALLEST) arrayPrecision = zuPackPrecision::FLOAT32;
  writeDoubleArray(values.data(), uint32_t(values.size()), arrayPrecision);
  return true;
}

// A comma separates components and a ';' separates vectors: "1,2,3;4,5,6" fills eight floats, as
// each vector is completed to four, and is written with a count of 2. Sizes other than 16 and 32
// leave the precision at SMALLEST.
bool zuPackStream::writeVectorText(const char* content, const char* size) {
  int precision = zuPackPrecision::SMALLEST;
  if (size && !std::strcmp(size, "16")) precision = zuPackPrecision::FLOAT16;
  if (size && !std::strcmp(size, "32")) precision = zuPackPrecision::FLOAT32;
  if (!isEmptyList(content) && !isList(content)) {
    float v[4];
    if (!zuPackParseVector(content, v)) return false;
    writeVector(v, precision);
    return true;
  }
  zuArray<float, 256> values;
  if (!isEmptyList(content) && !forEachElement(content, [&](const char* e) {
        float v[4];
        if (!zuPackParseVector(e, v)) return false;
        for (float c : v) {
          if (!values.emplace_back(c)) return false;
        }
        return true;
      })) {
    return false;
  }
  writeVectorArray(values.data(), uint32_t(values.size() / 4), precision);
  return true;
}

bool zuPackStream::writeBlobText(const char* content, const char* size) {
  static const char* const kClassSizes[6] = {"", "4", "16", "128", "256", "1024"};
  int alignClass = 0;
  // The index is the class, so "16" gives 2. A null or unlisted size stays at class 0.
  for (int c = 0; c < 6; ++c) {
    if (!std::strcmp(size ? size : "", kClassSizes[c])) alignClass = c;
  }
  zuMemoryBuffer::Handle bytes = zuBase64::decode(content);
  if (!bytes) return false;  // malformed Base64 keeps the form as its text
  writeBlob(bytes->data(), bytes->size(), alignClass);
  return true;
}

// Leading blanks go first, because the list tests and parsers look at the first character of
// content. An unknown name, or a crc size other than 32 or 16, returns false.
bool zuPackStream::writeTypedText(const char* content, const char* name, const char* size) {
  content = skipBlanks(content ? content : "");
  name = name ? name : "";
  size = size ? size : "";
  if (zuStringEqualsNoCase(name, "blob")) return writeBlobText(content, size);
  if (zuStringEqualsNoCase(name, "bool")) return writeBoolText(content, size);
  if (zuStringEqualsNoCase(name, "int")) return writeIntText(content, size);
  if (zuStringEqualsNoCase(name, "uint")) return writeUIntText(content, size);
  if (zuStringEqualsNoCase(name, "float")) return writeFloatText(content, size);
  if (zuStringEqualsNoCase(name, "vector")) return writeVectorText(content, size);
  if (zuStringEqualsNoCase(name, "crc")) {
    if (!std::strcmp(size, "32")) {
      // The checksum runs over the text itself, trailing blanks included, and is stored as a plain
      // unsigned number.
      writeUInt(zuCrc32(content, std::strlen(content)));
      return true;
    }
    if (!std::strcmp(size, "16")) {
      writeUInt(zuCrc16(content, std::strlen(content)));
      return true;
    }
  }
  return false;
}

namespace {

// NAME SIZE ( CONTENT ) at the start of t (blanks skipped): true with the three parts when the form
// is complete and CONTENT is not empty.
bool splitTypedForm(const char* t, std::string& name, std::string& size, std::string& content) {
  // "float 16 (1;2)" splits into "float", "16" and "1;2". The size may be missing and is then
  // empty; the optional N allows "8N". CONTENT ends at the first ')', and what follows it isn't
  // looked at.
  const char* p = t;
  while (std::isalpha(static_cast<unsigned char>(*p)) && static_cast<unsigned char>(*p) < 0x80) ++p;
  if (p == t) return false;
  name.assign(t, p);
  p = skipBlanks(p);
  const char* sizeStart = p;
  while (isDigit(*p)) ++p;
  if (*p == 'N' || *p == 'n') ++p;
  size.assign(sizeStart, p);
  p = skipBlanks(p);
  if (*p != '(') return false;
  p = skipBlanks(p + 1);
  const char* close = std::strchr(p, ')');
  if (!close || close == p) return false;
  content.assign(p, close);
  return true;
}

bool hasHighByte(const char* t) {
  for (; *t; ++t) {
    if (static_cast<unsigned char>(*t) >= 0x80) return true;
  }
  return false;
}

// The special forms hold a digit too, as in "inf.0" and "1.#NAN", so a text without one can skip
// the number tests.
bool hasDigit(const char* t) {
  for (; *t; ++t) {
    if (isDigit(*t)) return true;
  }
  return false;
}

}  // namespace

// Tries the readings in a fixed order: typed form, non-ASCII string, number, keyword, and string
// as the last resort. A '(' anywhere rules out number and keyword, even when the typed form fails.
// A null or blank text becomes an empty string, not a null token, and leading blanks are dropped
// in each case.
int32_t zuPackStream::writeScalarText(const char* text) {
  const char* t = skipBlanks(text ? text : "");
  if (std::strchr(t, '(')) {
    std::string name, size, content;
    if (splitTypedForm(t, name, size, content) && writeTypedText(content.c_str(), name.c_str(), size.c_str())) {
      return tell();
    }
    return writeString(t, zuPackEncoding::DETECT);
  }
  if (hasHighByte(t)) return writeString(t, zuPackEncoding::DETECT);
  if (hasDigit(t)) {
    if (char kind = specialKind(t)) return writeDouble(specialValue(t, kind), zuPackPrecision::SMALLEST);
    if (zuPackIsFloatNumber(t)) return writeDouble(std::atof(t), zuPackPrecision::SMALLEST);
    if (zuPackIsIntegerNumber(t)) return writeInt(std::strtoll(t, nullptr, 10));
    if (zuPackIsHexNumber(t)) {
      // Read as unsigned so that all 64 bits survive, as in "0xFFFFFFFFFFFFFFFF". The parser's
      // result needs no check, since the text has just passed the hex test.
      uint64_t v = 0;
      zuPackParseUInt64(t, v);
      return writeUInt(v);
    }
    return writeString(t, zuPackEncoding::DETECT);
  }
  // Unlike numbers, keywords must match the whole text: "true" with a blank behind it becomes a
  // string.
  if (zuStringEqualsNoCase(t, "null") || zuStringEqualsNoCase(t, "none") || !std::strcmp(t, "~")) return writeNull();
  if (zuStringEqualsNoCase(t, "true")) return writeBool(true);
  if (zuStringEqualsNoCase(t, "false")) return writeBool(false);
  return writeString(t, zuPackEncoding::DETECT);
}
