// Runs in both engine builds; the TOV_RODUVA sections check where the builds differ.
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/textencoder.h"

namespace {

using TE = zuTextEncoder;

const char kSquare[] = "\xE2\x96\xA0";  // U+25A0, written for unassigned Shift-JIS codes

// The C library's converter serves as the independent oracle for the generated tables.
std::optional<std::string> viaIconv(const char* to, const char* from, const std::string& in) {
  // An encoding name the library does not know gives no converter; the callers then see the same
  // empty result as for an unassigned code.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Room for four bytes per input byte and a few spare, enough for the short texts converted here,
  // so that running out of space is not mistaken for a refusal.
  std::string out(in.size() * 4 + 4, '\0');
  // iconv takes a pointer to non-const text but only reads it.
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // Input left over also counts as a failure, so half a character is never taken for a result.
  if (r == size_t(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// First bytes of a double-byte Shift-JIS character; the gap from A0 to DF holds single-byte codes,
// among them the half-width katakana.
bool isLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Drops the lead bytes whose rows the tests treat as having no table characters, which leaves 45
// of the 60.
bool hasRow(int b) { return isLead(b) && b != 0x85 && b != 0x86 && b != 0xEB && b != 0xEC && b != 0xEF && (b < 0xF0 || b > 0xF9); }

// Packs the first byte lowest, the order the encoder uses for its codes: 82 A0 becomes 0xA082.
// Takes at most four bytes, as a longer text would shift past the width of the result.
uint32_t packedOf(const std::string& bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes.size(); ++i) v |= uint32_t(uint8_t(bytes[i])) << (8 * i);
  return v;
}

// The capacity includes the terminator. A refused conversion comes back as "<null>", which keeps
// it apart from an empty result.
std::string toUtf8(const std::string& sjis, size_t capacity = 256) {
  std::vector<char> out(capacity);
  const char* r = TE::encodeSJIStoUTF8(out.data(), sjis.c_str(), capacity);
  return r ? std::string(r) : std::string("<null>");
}

std::string toSjis(const std::string& utf8, size_t capacity = 256) {
  std::vector<char> out(capacity);
  const char* r = TE::encodeUTF8toSJIS(out.data(), utf8.c_str(), capacity);
  return r ? std::string(r) : std::string("<null>");
}

// Collects failed assertions in place of letting them end the test, so that a test can check what
// was raised.
class TextEncoderTest : public ::testing::Test {
protected:
  ReturningAssertions assertions_;
  // Refers into assertions_, so it has to be declared after it.
  std::vector<std::string>& failures_ = assertions_.failures;
};

// code holds the character's bytes with the first one lowest, and advance is the number of bytes
// read, 0 at the terminator.
struct DecodeCase {
  const char* text;
  uint32_t code;
  int advance;
};

class SjisDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SjisDecode, ReadsOneCharacter) {
  // A value none of the cases expects, so a decoder that leaves the output unwritten is noticed.
  uint32_t code = 0xDEAD;
  const char* next = TE::decodeSJISChar(&code, GetParam().text);
  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(next - GetParam().text, GetParam().advance);
}

// A lead byte without a valid second byte is read alone: 0x30 lies below the lowest trail byte,
// 0x40. B1 is complete by itself, so the 82 after it is left for the next call.
INSTANTIATE_TEST_SUITE_P(Cases, SjisDecode,
                         ::testing::Values(DecodeCase{"\x82\xA0", 0xA082, 2}, DecodeCase{"\x82\x30", 0x82, 1},
                                           DecodeCase{"\x82", 0x82, 1}, DecodeCase{"A", 0x41, 1},
                                           DecodeCase{"", 0, 0}, DecodeCase{"\xB1\x82", 0xB1, 1}));

TEST(TextEncoder, SkipBOM) {
  const char* withBom = "\xEF\xBB\xBFtext";
  EXPECT_STREQ(TE::skipBOM(withBom), "text");
  const char* plain = "\xEF\xBBtext";
  // Two of the mark's three bytes are not enough; the very same pointer must come back.
  EXPECT_EQ(TE::skipBOM(plain), plain);
}

TEST(TextEncoder, UnicodeToPackedUTF8KnowsOnlyTableCharacters) {
  // Zero means the table lacks the character. ASCII gives zero too, so callers have to deal with
  // it before they look here.
  EXPECT_EQ(TE::unicodeToPackedUTF8(0x0041), 0u);
  EXPECT_EQ(TE::unicodeToPackedUTF8(0x3042), 0x8281E3u);
  EXPECT_EQ(TE::unicodeToPackedUTF8(0x00A7), 0xA7C2u);  // a two-byte sequence
  EXPECT_EQ(TE::unicodeToPackedUTF8(0xFF71), 0u);       // half-width katakana are single bytes
  EXPECT_EQ(TE::unicodeToPackedUTF8(0x20AC), 0u);
}

// Every assigned double-byte code of the code page decodes as the C library says and its character is
// in the table (7,724 codes, 7,326 characters).
TEST(TextEncoder, TableMatchesTheCodePage) {
  int assigned = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!hasRow(lead)) continue;
    // Runs past the last valid trail byte, FC; the C library refuses the extra codes and they are
    // skipped.
    for (int trail = 0x40; trail <= 0xFF; ++trail) {
      const std::string pair{char(lead), char(trail)};
      const auto utf8 = viaIconv("UTF-8", "CP932", pair);
      if (!utf8) continue;
      ++assigned;
      const auto utf32 = viaIconv("UTF-32LE", "UTF-8", *utf8);
      ASSERT_TRUE(utf32);
      // UTF-32LE adds no byte order mark, so the four bytes packed low first are the code point
      // itself. The cast below to 16 bits holds because the code page's characters lie below
      // U+10000.
      const uint32_t cp = packedOf(*utf32);
      ASSERT_EQ(TE::unicodeToPackedUTF8(uint16_t(cp)), packedOf(*utf8)) << std::hex << lead << " " << trail;
      ASSERT_EQ(toUtf8(pair), *utf8) << std::hex << lead << " " << trail;
    }
  }
  // Guards against a pass with nothing compared: without a working CP932 converter every pair
  // would be skipped.
  EXPECT_EQ(assigned, 7724);
}

// Where the code page has several codes for one character the highest wins.
struct DuplicateCase {
  const char* utf8;
  const char* sjis;
};

class SjisDuplicates : public ::testing::TestWithParam<DuplicateCase> {};

// U+2252, for example, stands at both 81 E0 and 87 90, and the conversion must give 87 90.
TEST_P(SjisDuplicates, HighestCodeWins) { EXPECT_EQ(toSjis(GetParam().utf8), GetParam().sjis); }

INSTANTIATE_TEST_SUITE_P(Cases, SjisDuplicates,
                         ::testing::Values(DuplicateCase{"\xE2\x89\x92", "\x87\x90"},   // U+2252
                                           DuplicateCase{"\xE2\x85\xA0", "\xFA\x4A"},   // U+2160
                                           DuplicateCase{"\xEF\xBF\xA2", "\xFA\x54"},   // U+FFE2
                                           DuplicateCase{"\xE2\x88\xB5", "\xFA\x5B"})); // U+2235, three codes

struct RoundTripCase {
  const char* utf8;
  const char* sjis;
};

class TextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TextRoundTrip, ConvertsBothWays) {
  EXPECT_EQ(toUtf8(GetParam().sjis), GetParam().utf8);
  EXPECT_EQ(toSjis(GetParam().utf8), GetParam().sjis);
}

// Some second bytes here are ASCII characters, such as 7B for '{' and 4C for 'L', so the converter
// must step by whole characters and not byte by byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRoundTrip,
    ::testing::Values(RoundTripCase{"", ""}, RoundTripCase{"plain ascii", "plain ascii"},
                      RoundTripCase{"\xE3\x81\x82", "\x82\xA0"},
                      RoundTripCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x93\xFA\x96\x7B\x8C\xEA"},
                      RoundTripCase{"file_\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88.txt",
                                    "file_\x83\x65\x83\x4C\x83\x58\x83\x67.txt"}));

TEST(TextEncoder, ClassOfSimpleTexts) {
  EXPECT_EQ(TE::detectEncoding("plain"), TE::CLASS_SINGLE);
  EXPECT_EQ(TE::detectEncoding(""), TE::CLASS_SINGLE);
  EXPECT_EQ(TE::detectEncoding("\x82\xA0"), TE::CLASS_SJIS);
  // The first two of these bytes would also form a Shift-JIS pair; the complete UTF-8 sequence
  // takes precedence.
  EXPECT_EQ(TE::detectEncoding("\xE3\x81\x82"), TE::CLASS_UTF8);
  // A byte order mark with no text after it is enough to make the text UTF-8.
  EXPECT_EQ(TE::detectEncoding("\xEF\xBB\xBF"), TE::CLASS_UTF8);
  // A length ends the text before the pair is complete.
  EXPECT_EQ(TE::detectEncoding("a\x82\xA0", 2), TE::CLASS_SINGLE);
  EXPECT_EQ(TE::detectEncoding("a\x82\xA0", 3), TE::CLASS_SJIS);
  // A zero byte inside the length is a character like any other (the text goes on after it).
  EXPECT_EQ(TE::detectEncoding("{}\0", 3), TE::CLASS_SINGLE);
  EXPECT_EQ(TE::detectEncoding("a\0\x82\xA0", 4), TE::CLASS_SJIS);
}

TEST_F(TextEncoderTest, ResultThatDoesNotFitIsRefusedWithoutWritingPastTheCapacity) {
  const std::string sjis = "ab\x82\xA0";  // becomes 5 bytes + terminator
  // 6 is the exact fit. The smaller sizes must be refused, and the bytes beyond the stated
  // capacity must keep their 'Z'.
  for (size_t capacity : {6u, 5u, 3u, 1u}) {
    char out[16];
    std::memset(out, 'Z', sizeof out);
    const char* r = TE::encodeSJIStoUTF8(out, sjis.c_str(), capacity);
    if (capacity >= 6) {
      EXPECT_STREQ(r, "ab\xE3\x81\x82");
    } else {
      EXPECT_EQ(r, nullptr) << capacity;
      for (size_t i = capacity; i < sizeof out; ++i) ASSERT_EQ(out[i], 'Z') << capacity;
    }
  }
  char out[4];
  // Two characters need 2 * 2 + 1 = 5 bytes, one more than there is; the single character below
  // fits its 3 exactly.
  EXPECT_EQ(TE::encodeUTF8toSJIS(out, "\xE3\x81\x82\xE3\x81\x82", 4), nullptr);
  EXPECT_NE(TE::encodeUTF8toSJIS(out, "\xE3\x81\x82", 3), nullptr);
}

TEST(TextEncoder, InPlaceConversionUsesASecondBuffer) {
  char text[32] = "x\x93\xFA\x96\x7B";
  // The text grows from 5 to 7 bytes, so writing straight over the source would destroy characters
  // not yet read.
  ASSERT_EQ(TE::encodeSJIStoUTF8(text, text, sizeof text), text);
  EXPECT_STREQ(text, "x\xE6\x97\xA5\xE6\x9C\xAC");
  ASSERT_EQ(TE::encodeUTF8toSJIS(text, text, sizeof text), text);
  EXPECT_STREQ(text, "x\x93\xFA\x96\x7B");
  // Too small: the text stays as it was.
  EXPECT_EQ(TE::encodeSJIStoUTF8(text, text, 6), nullptr);
  EXPECT_STREQ(text, "x\x93\xFA\x96\x7B");
}

// The UTF-8 capacity rule holds for the worst texts: every double-byte code, and single-byte
// half-width katakana (three UTF-8 bytes each where they are converted).
TEST(TextEncoder, UTF8CapacityRuleAlwaysFits) {
  std::string sjis;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLead(lead)) continue;
    // Takes every second byte in the range, including 7F, which is no valid trail byte, so
    // unassigned codes are covered as well.
    for (int trail = 0x40; trail <= 0xFC; ++trail) sjis += {char(lead), char(trail)};
  }
  for (int b = 0xA1; b <= 0xDF; ++b) sjis += char(b);
  // The capacity is worked out from the byte count alone, before the content is known, so it has
  // to cover the worst mix.
  const size_t capacity = TE::utf8CapacityForSJIS(sjis.size());
  std::vector<char> out(capacity);
  EXPECT_NE(TE::encodeSJIStoUTF8(out.data(), sjis.c_str(), capacity), nullptr);
  // Where katakana are converted, 40 source bytes become 120, and the terminator makes 121.
  const std::string katakana(40, '\xB1');
  std::vector<char> small(TE::utf8CapacityForSJIS(katakana.size()));
  EXPECT_NE(TE::encodeSJIStoUTF8(small.data(), katakana.c_str(), small.size()), nullptr);
}

TEST(TextEncoder, TruncatedUTF8StopsAtTheTerminator) {
  const char text[] = "\xE3\x81\0XYZ";
  uint32_t code = 0;
  const char* p = text;
  // The count bounds the loop because a decoder may return the same pointer for a broken sequence,
  // which would otherwise repeat for ever.
  for (int i = 0; i < 4 && *p; ++i) p = TE::decodeUTF8Char(&code, p);
  // The terminator is at offset 2; going further would mean it was taken as the third byte of the
  // sequence.
  EXPECT_LE(p - text, 2);
  const std::string sjis = toSjis(text);
  EXPECT_EQ(sjis.find("XYZ"), std::string::npos);
  EXPECT_LE(sjis.size(), 2u);
}

// charClass is 0 for a single byte, 1 for a Shift-JIS pair and 2 for a UTF-8 sequence.
struct ClassCase {
  const char* text;
  int charClass;
  uint32_t code;
  int advance;
};

class ClassifyChar : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassifyChar, GivesClassCodeAndLength) {
  uint32_t code = 0xDEAD;
  int c = -9;
  const char* next = TE::classifyChar(&code, GetParam().text, &c);
  EXPECT_EQ(c, GetParam().charClass);
  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(next - GetParam().text, GetParam().advance);
}

// A complete UTF-8 sequence is tried before a Shift-JIS pair: E3 81 82 is class 2, but E3 81 alone
// falls back to class 1. 82 followed by 7F is neither, so only the first byte is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyChar,
    ::testing::Values(ClassCase{"\x82\xA0", 1, 0xA082, 2}, ClassCase{"\xE3\x81\x82", 2, 0x8281E3, 3},
                      ClassCase{"A", 0, 0x41, 1}, ClassCase{"", 0, 0, 0}, ClassCase{"\x82\x7F", 0, 0x82, 1},
                      ClassCase{"\xC3\xA9", 2, 0xA9C3, 2}, ClassCase{"\xF0\x9F\x98\x80", 2, 0x80989FF0, 4},
                      ClassCase{"\xE3\x81", 1, 0x81E3, 2}, ClassCase{"\x88\xA0", 1, 0xA088, 2}));

struct Utf8StringCase {
  const char* text;
  bool utf8;
  bool ascii;
};

class IsUTF8String : public ::testing::TestWithParam<Utf8StringCase> {};

TEST_P(IsUTF8String, Classifies) {
  // Starts as the opposite of the expected answer, so the check fails if the call does not write
  // it.
  bool ascii = !GetParam().ascii;
  EXPECT_EQ(TE::isUTF8String(GetParam().text, &ascii), GetParam().utf8);
  // The ASCII answer is checked only for texts accepted as UTF-8.
  if (GetParam().utf8) {
    EXPECT_EQ(ascii, GetParam().ascii);
  }
}

// The literal with 80 is split because "abc" are hex digits and would otherwise become part of the
// escape.
INSTANTIATE_TEST_SUITE_P(Cases, IsUTF8String,
                         ::testing::Values(Utf8StringCase{"", true, true}, Utf8StringCase{"abc", true, true},
                                           Utf8StringCase{"\x80" "abc", false, false},
                                           Utf8StringCase{"a\xE3\x81\x82", true, false},
                                           Utf8StringCase{"\xE3\x81", false, false}));

// In the cases 932 stands for Shift-JIS, 65001 for UTF-8 and 0 for the system's own code page.
struct CodePageCase {
  int dst;
  int src;
  const char* in;
  const char* out;  // null: refused
  size_t capacity;
};

class ConvertCodePage : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(ConvertCodePage, Converts) {
  const CodePageCase c = GetParam();
  char out[64];
  std::memset(out, 'Z', sizeof out);
  // A length of -1 means the text runs to its terminator.
  const char* r = TE::convertCodePage(out, c.capacity, c.dst, c.in, -1, c.src);
  if (c.out) {
    EXPECT_STREQ(r, c.out);
  } else {
    EXPECT_EQ(r, nullptr);
    // A refusal also leaves an empty string, so the 'Z' filled in above must be gone from the
    // first byte.
    EXPECT_EQ(out[0], '\0');
  }
}

// A character the target lacks becomes one '?', however many bytes it had. Empty input is refused
// like a result that does not fit, and the capacity includes the terminator: 82 A0 needs 3 + 1
// bytes, so 3 are too few.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCodePage,
    ::testing::Values(CodePageCase{65001, 932, "\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F", 64},  // half-width kana
                      CodePageCase{932, 65001, "\xEF\xBD\xB1", "\xB1", 64},
                      CodePageCase{932, 65001, "caf\xC3\xA9", "caf?", 64},  // not in the code page
                      CodePageCase{932, 65001, "\xF0\x9F\x98\x80!", "?!", 64},
                      CodePageCase{65001, 932, "\x81\x7F", kSquare, 64},
                      CodePageCase{65001, 932, "\x85\x40", kSquare, 64},  // lead byte without characters
                      CodePageCase{0, 65001, "/tmp/\xE3\x81\x82", "/tmp/\xE3\x81\x82", 64},  // system = UTF-8
                      CodePageCase{0, 65001, "/a/long/path", nullptr, 8},  // never cut short
                      CodePageCase{932, 65001, "", nullptr, 64},
                      CodePageCase{65001, 932, "\x82\xA0", nullptr, 3}));

TEST(TextEncoderFull, WholeTextHelpers) {
  char out[32];
  // These helpers take the capacity before the text, while encodeSJIStoUTF8 and encodeUTF8toSJIS
  // take it last.
  EXPECT_STREQ(TE::sjisToUTF8Buffer(out, sizeof out, "\x82\xA0"), "\xE3\x81\x82");
  EXPECT_STREQ(TE::encodeUTF8toSJISBuffer(out, sizeof out, "\xE3\x81\x82"), "\x82\xA0");
  EXPECT_STREQ(TE::utf8ToSystemCodePage(out, sizeof out, "\xE3\x81\x82"), "\xE3\x81\x82");
}

TEST(TextEncoder, CharacterConversionsFollowTheCodePage) {
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!hasRow(lead)) continue;
    for (int trail = 0x40; trail <= 0xFF; ++trail) {
      const std::string pair{char(lead), char(trail)};
      const auto utf8 = viaIconv("UTF-8", "CP932", pair);
      const uint32_t packed = TE::sjisToUtf8Char(packedOf(pair));
      // Codes the C library refuses must give the square, so the loop also checks the holes within
      // each row.
      ASSERT_EQ(packed, packedOf(utf8 ? *utf8 : std::string(kSquare))) << std::hex << lead << " " << trail;
      if (utf8) {
        // The character converts back to this code or to a higher duplicate.
        const uint32_t back = TE::utf8ToSjisChar(packed);
        // Swaps the packed bytes so that the lead byte weighs more: 0xA082 becomes 0x82A0, and
        // codes compare in code page order.
        const int backCode = int(back & 0xFF) << 8 | int(back >> 8);
        ASSERT_GE(backCode, lead << 8 | trail);
        // Even where a higher duplicate was chosen, it must stand for the same character.
        ASSERT_EQ(viaIconv("UTF-8", "CP932", std::string{char(back & 0xFF), char(back >> 8)}), utf8);
      }
    }
  }
  // A pair from the F0 row, and below a character outside the code page, come back as their first
  // byte alone.
  EXPECT_EQ(TE::sjisToUtf8Char(0x40F0), 0xF0u);
  EXPECT_EQ(TE::utf8ToSjisChar('A'), uint32_t('A'));
  EXPECT_EQ(TE::utf8ToSjisChar(0xAC82E2), 0xE2u);  // U+20AC is not in the code page
}

#ifndef TOV_RODUVA

TEST(TextEncoderFull, MixedTextIsDetectedAndOnlyTheShiftJisRunConverted) {
  const char mixed[] = "\xE3\x81\x82 and \x82\xA0";
  EXPECT_EQ(TE::detectEncoding(mixed), TE::CLASS_MIXED);
  EXPECT_EQ(toUtf8(mixed), "\xE3\x81\x82 and \xE3\x81\x82");
  // The other direction mirrors this: only the UTF-8 run changes, and the bytes already in
  // Shift-JIS are kept.
  EXPECT_EQ(toSjis(mixed), "\x82\xA0 and \x82\xA0");
}

TEST(TextEncoderFull, DecodeUTF8CharRefusesBrokenSequences) {
  uint32_t code;
  // A stray continuation byte, a sequence cut off by the terminator and a lead byte followed by a
  // letter. The last literal is split because 'A' is a hex digit.
  const char* broken[] = {"\x81rest", "\xE3\x81", "\xC3" "A"};
  for (const char* text : broken) {
    // The pointer does not move on a broken sequence, so a loop over the text has to check for
    // that or it never ends.
    EXPECT_EQ(TE::decodeUTF8Char(&code, text), text);
    EXPECT_EQ(code, 0u);
  }
  const char* ok = "\xE3\x81\x82!";
  EXPECT_EQ(TE::decodeUTF8Char(&code, ok), ok + 3);
  EXPECT_EQ(code, 0x8281E3u);
  EXPECT_EQ(TE::decodeUTF8Char(&code, nullptr), nullptr);
}

TEST(TextEncoderFull, NullTextIsReportedAndGivesZero) {
  // Must exist before the call, since it counts the messages logged while it is alive.
  CapturedLog log;
  EXPECT_EQ(TE::detectEncoding(nullptr), 0);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> str"), 1);
}

#else  // TOV_RODUVA

TEST(TextEncoderRoduva, UnassignedAndUserDefinedCodes) {
  EXPECT_EQ(toUtf8("\x81\x7F"), kSquare);
  // Both bytes of the pair are read but only the first is written.
  EXPECT_EQ(toUtf8("\xF0\x40"), "\xF0");
  EXPECT_EQ(toUtf8("\xB1\xDF"), "\xB1\xDF");  // half-width kana pass through
  // The three source bytes of the euro sign shrink to E2, and reading goes on at the '!'.
  EXPECT_EQ(toSjis("a\xE2\x82\xAC!"), "a\xE2!");  // a character the table lacks: its first byte
  EXPECT_EQ(toSjis("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");  // four-byte sequences pass through
}

TEST(TextEncoderRoduva, DetectionIsByTableLookup) {
  // As the table lacks E2 82 AC, those bytes do not count as UTF-8, and the text is taken for
  // Shift-JIS.
  EXPECT_EQ(TE::detectEncoding("x\xE2\x82\xAC\x82\xA0"), TE::CLASS_SJIS);  // the euro sign is not in the table
  // Here E3 81 82 is in the table and settles the answer; the Shift-JIS pair after it does not
  // make the text mixed.
  EXPECT_EQ(TE::detectEncoding("x\xE3\x81\x82\x82\xA0"), TE::CLASS_UTF8);
}

TEST(TextEncoderRoduva, DepletionIsReported) {
  CapturedLog log;
  char out[4];
  // Needs 6 bytes and a terminator; the plain "abcd" below misses the fit by the terminator alone.
  EXPECT_EQ(TE::encodeSJIStoUTF8(out, "\x82\xA0\x82\xA0", sizeof out), nullptr);
  EXPECT_EQ(TE::encodeUTF8toSJIS(out, "abcd", sizeof out), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuTextEncoder::encodeSJIStoUTF8> buffer is depletion."), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuTextEncoder::encodeUTF8toSJIS> buffer is depletion."), 1);
}

TEST_F(TextEncoderTest, NullTextRaisesAnAssertion) {
  EXPECT_EQ(TE::detectEncoding(nullptr), 0);
  // The fixture's hook lets the call return after the failed assertion, so both the zero result
  // and the recorded expression can be checked.
  EXPECT_EQ(failures_, std::vector<std::string>{"false"});
}

#endif

}  // namespace
