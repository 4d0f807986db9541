/*
 * Pins down the exact bytes the stream's token writers emit and how its inline buffer grows. A
 * table pairs a write callback with hex bytes, and one parameterised test runs every entry on a
 * stream and compares the result. Separate tests cover blob class changes, refused arguments and a
 * FLOAT8N value out of range. The inline-buffer tests then follow capacity, the move to the heap,
 * the size cap and seeking, where positions must keep counting from the start of the data.
 */
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_testutil.h"
#include "zu/pack/packstream.h"

namespace {

using packtest::Bytes;
using packtest::hex;

struct TokenCase {
  // Becomes the suffix of the generated test name, so it must be unique and use only characters
  // valid there.
  const char* name;
  std::function<void(zuPackStream&)> write;
  const char* bytes;
};

class PackTokenWriters : public ::testing::TestWithParam<TokenCase> {};

TEST_P(PackTokenWriters, WriteTheCanonicalBytes) {
  EXPECT_EQ(packtest::streamBytes(GetParam().write), hex(GetParam().bytes));
}

// Every component is exact in half precision, so the 16-bit vector form is chosen; the 0.1 in the
// next array forces 32 bits.
const float kVecSmall[4] = {1.0f, 2.0f, -0.5f, 0.0f};
const float kVecWide[4] = {0.1f, 0.0f, 0.0f, 1.0f};
// The -300 needs 16 bits and so sets the width for the whole array.
const int64_t kI16[3] = {1, -300, 2};
const uint8_t kBlob[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Integers take the narrowest form, unsigned where that saves space: 40000 fits 8B in two bytes,
// while -40000 needs four. Small negatives are their own two's complement byte down to -30 = E2;
// -31 would be E1, which already marks a 64-bit unsigned value, so it needs a prefix. Short arrays
// put their count in the prefix as 96 plus the count. Empty ones are still padded as if elements
// followed. A forced width keeps low bytes, so -300 (FE D4) becomes D4.
const TokenCase kTokenCases[] = {
    {"int127", [](zuPackStream& s) { s.writeInt(127); }, "7F"},
    {"int128", [](zuPackStream& s) { s.writeInt(128); }, "89 80"},
    {"intMinus30", [](zuPackStream& s) { s.writeInt(-30); }, "E2"},
    {"intMinus31", [](zuPackStream& s) { s.writeInt(-31); }, "88 E1"},
    {"intMinus1", [](zuPackStream& s) { s.writeInt(-1); }, "FF"},
    {"int40000", [](zuPackStream& s) { s.writeInt(40000); }, "8B 40 9C"},
    {"intMinus40000", [](zuPackStream& s) { s.writeInt(-40000); }, "8C C0 63 FF FF"},
    {"int300", [](zuPackStream& s) { s.writeInt(300); }, "8A 2C 01"},
    {"intMinus200", [](zuPackStream& s) { s.writeInt(-200); }, "8A 38 FF"},
    {"int3e9", [](zuPackStream& s) { s.writeInt(3000000000); }, "8D 00 5E D0 B2"},
    {"int2pow32", [](zuPackStream& s) { s.writeInt(4294967296); }, "E0 00 00 00 00 01 00 00 00"},
    {"intMin32Minus1", [](zuPackStream& s) { s.writeInt(-2147483649LL); }, "E0 FF FF FF 7F FF FF FF FF"},
    {"uint0", [](zuPackStream& s) { s.writeUInt(0); }, "89 00"},
    {"uint5", [](zuPackStream& s) { s.writeUInt(5); }, "89 05"},
    {"uint200", [](zuPackStream& s) { s.writeUInt(200); }, "89 C8"},
    {"uint2pow32", [](zuPackStream& s) { s.writeUInt(4294967296ull); }, "E1 00 00 00 00 01 00 00 00"},
    {"null", [](zuPackStream& s) { s.writeNull(); }, "80"},
    {"true", [](zuPackStream& s) { s.writeBool(true); }, "81"},
    {"false", [](zuPackStream& s) { s.writeBool(false); }, "82"},
    {"end", [](zuPackStream& s) { s.writeEnd(); }, "85"},
    {"float1", [](zuPackStream& s) { s.writeFloat(1.0f); }, "8F 38"},
    {"float0", [](zuPackStream& s) { s.writeFloat(0.0f); }, "8F 00"},
    {"float256", [](zuPackStream& s) { s.writeFloat(256.0f); }, "90 00 5C"},
    {"float01", [](zuPackStream& s) { s.writeFloat(0.1f); }, "91 CD CC CC 3D"},
    {"double01", [](zuPackStream& s) { s.writeDouble(0.1); }, "92 9A 99 99 99 99 99 B9 3F"},
    {"doubleHalf", [](zuPackStream& s) { s.writeDouble(0.5); }, "8F 30"},
    {"float8n1", [](zuPackStream& s) { s.writeFloat(1.0f, 0); }, "8E FF"},
    {"float8nHalf", [](zuPackStream& s) { s.writeFloat(0.5f, 0); }, "8E 7F"},
    {"float64FromFloat", [](zuPackStream& s) { s.writeFloat(1.5f, 4); }, "92 00 00 00 00 00 00 F8 3F"},
    {"vector16", [](zuPackStream& s) { s.writeVector(kVecSmall); }, "83 00 00 3C 00 40 00 B8 00 00"},
    {"vector32", [](zuPackStream& s) { s.writeVector(kVecWide); },
     "83 01 CD CC CC 3D 00 00 00 00 00 00 00 00 00 00 80 3F"},
    {"stringNull", [](zuPackStream& s) { s.writeString(nullptr); }, "A6 00"},
    {"stringEmpty", [](zuPackStream& s) { s.writeString(""); }, "A6 00"},
    {"stringAb", [](zuPackStream& s) { s.writeString("ab"); }, "A6 61 62 00"},
    {"stringCutAtZero", [](zuPackStream& s) { s.writeString("ab\0cd", 5, 0); }, "A6 61 62 00"},
    {"stringSjis", [](zuPackStream& s) { s.writeString("\x82\xa0", 1); }, "A6 E3 81 82 00"},
    {"stringDetectSjis", [](zuPackStream& s) { s.writeString("\x82\xa0", -1); }, "A6 E3 81 82 00"},
    {"keyText", [](zuPackStream& s) { s.writeKey(zuKey("id")); }, "86 69 64 00"},
    {"keyHashZero", [](zuPackStream& s) { s.writeKey(zuKey::fromHash(0)); }, "87 00 00 00 00"},
    {"keyHash", [](zuPackStream& s) { s.writeKey(zuKey::fromHash(0xFEEE8227)); }, "87 27 82 EE FE"},
    {"tagText", [](zuPackStream& s) { s.writeTag(zuKey("t")); }, "83 02 74 00"},
    {"tagHash", [](zuPackStream& s) { s.writeTag(zuKey::fromHash(1)); }, "83 03 01 00 00 00"},
    {"anchorText", [](zuPackStream& s) { s.writeAnchor(zuKey("a")); }, "83 04 61 00"},
    {"aliasHash", [](zuPackStream& s) { s.writeAlias(zuKey::fromHash(2)); }, "83 07 02 00 00 00"},
    {"list0", [](zuPackStream& s) { s.beginList(0); }, "C0"},
    {"list15", [](zuPackStream& s) { s.beginList(15); }, "CF"},
    {"list16", [](zuPackStream& s) { s.beginList(16); }, "A7 10"},
    {"list256", [](zuPackStream& s) { s.beginList(256); }, "A8 00 01"},
    {"list65536", [](zuPackStream& s) { s.beginList(65536); }, "A9 00 00 01 00"},
    {"dict15Sorted", [](zuPackStream& s) { s.beginDict(15, true); }, "DF"},
    {"dict16Sorted", [](zuPackStream& s) { s.beginDict(16, true); }, "AD 90"},
    {"dict128Sorted", [](zuPackStream& s) { s.beginDict(128, true); }, "AE 80 80"},
    {"dict32768", [](zuPackStream& s) { s.beginDict(32768, false); }, "AF 00 80 00 00"},
    {"int16ArrayAt0", [](zuPackStream& s) { s.writeIntArray(kI16, 3); }, "99 8A 01 00 D4 FE 02 00"},
    {"int16ArrayAt1",
     [](zuPackStream& s) {
       // Shifts the array to offset 1, where the two-byte header would end at 3; one padding byte
       // moves the 16-bit data to 4.
       s.writeNull();
       s.writeIntArray(kI16, 3);
     },
     "80 84 99 8A 01 00 D4 FE 02 00"},
    {"float32ArrayAt5",
     [](zuPackStream& s) {
       const float f[3] = {0.1f, 0.1f, 0.1f};
       // Five filler bytes, one padding byte and a two-byte header place the 32-bit floats at
       // offset 8.
       s.write("\x80\x80\x80\x80\x80", 5);
       s.writeFloatArray(f, 3);
     },
     "80 80 80 80 80 84 99 91 CD CC CC 3D CD CC CC 3D CD CC CC 3D"},
    {"int8ArrayForced", [](zuPackStream& s) { s.writeIntArray(kI16, 3, 1); }, "99 88 01 D4 02"},
    {"uintArrayWidths",
     [](zuPackStream& s) {
       // 70000 does not fit 16 bits, so the 1 is stored in four bytes too.
       const uint32_t u[2] = {1, 70000};
       s.writeUIntArray(u, 2);
     },
     "84 84 98 8D 01 00 00 00 70 11 01 00"},
    {"uint64ArrayWide",
     [](zuPackStream& s) {
       // This value needs 64 bits, so six padding bytes and the header bring the data to offset 8.
       const uint64_t u[1] = {1ull << 40};
       s.writeUInt64Array(u, 1);
     },
     "84 84 84 84 84 84 97 E1 00 00 00 00 00 01 00 00"},
    {"emptyIntArray", [](zuPackStream& s) { s.writeIntArray(nullptr, 0); }, "84 84 96 8C"},
    {"emptyFloatArray", [](zuPackStream& s) { s.writeFloatArray(nullptr, 0); }, "84 84 96 91"},
    {"emptyDoubleArray", [](zuPackStream& s) { s.writeDoubleArray(nullptr, 0); }, "84 84 84 84 84 84 96 92"},
    {"emptyVectorArray", [](zuPackStream& s) { s.writeVectorArray(nullptr, 0); }, "84 84 84 84 84 84 96 00"},
    {"float8Array",
     [](zuPackStream& s) {
       // Both values fit the one-byte float form, which needs no alignment and therefore no
       // padding.
       const float f[2] = {1.0f, -2.5f};
       s.writeFloatArray(f, 2);
     },
     "98 8F 38 C2"},
    {"halfArrayFromDoubles",
     [](zuPackStream& s) {
       // 1.0 alone would fit one byte, but 256 does not, so both elements are written as halves.
       const double d[2] = {1.0, 256.0};
       s.writeDoubleArray(d, 2);
     },
     "98 90 00 3C 00 5C"},
    {"boolArray",
     [](zuPackStream& s) {
       const uint8_t b[3] = {1, 0, 1};
       s.writeBoolArray(b, 3);
     },
     "99 81 01 00 01"},
    {"vector16Array", [](zuPackStream& s) { s.writeVectorArray(kVecSmall, 1); },
     "84 84 84 84 84 84 97 00 00 3C 00 40 00 B8 00 00"},
    {"blobFix10", [](zuPackStream& s) { s.writeBlob(kBlob, 10, 0); }, "BA 01 02 03 04 05 06 07 08 09 0A"},
    {"blob8Class1", [](zuPackStream& s) { s.writeBlob(kBlob, 10, 1); }, "84 84 AA 4A 01 02 03 04 05 06 07 08 09 0A"},
};

// Names each generated test after its table entry, so a failure points at the case and not at an
// index.
INSTANTIATE_TEST_SUITE_P(Cases, PackTokenWriters, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A request for class 0 can come back as 1, so callers must use the returned class and not the one
// they asked for.
TEST(PackTokenWriters, BlobOfHundredBytesRaisesItsClassToOne) {
  uint8_t data[100] = {};
  int cls = -1;
  const Bytes b = packtest::streamBytes([&](zuPackStream& s) {
    // One byte first makes the three-byte blob header end exactly at offset 4.
    s.writeNull();
    cls = s.writeBlob(data, 100, 0);
  });
  EXPECT_EQ(cls, 1);
  ASSERT_EQ(b.size(), 1u + 0u + 3u + 100u);  // 1 + 3 = 4: already aligned, no padding
  // The AB prefix is followed by the length in two little-endian bytes, so 100 is stored as 64 00.
  EXPECT_EQ(b[1], 0xAB);
  EXPECT_EQ(b[2], 100);
  EXPECT_EQ(b[3], 0x00);
}

TEST(PackTokenWriters, RefusalsWriteNothing) {
  packtest::AssertCapture capture;
  const float f[1] = {0.5f};
  const int64_t i[1] = {1};
  const Bytes b = packtest::streamBytes([&](zuPackStream& s) {
    // Scalars accept precisions 0 to 4, as the table shows for 0 and 4, so 7 is refused.
    s.writeFloat(1.0f, 7);
    // Precisions 0 and 4 both work for a single float but are refused for an array of floats.
    s.writeFloatArray(f, 1, 0);
    s.writeFloatArray(f, 1, 4);
    s.writeIntArray(i, 1, 3);
    s.writeVector(f, 1);
    // Refused on length alone with -1 in place of a class, so the null source does not matter.
    EXPECT_EQ(s.writeBlob(nullptr, 0x40000000u, 5), -1);
  });
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(capture.saw("FLOAT8Nは配列には非対応"));
  EXPECT_TRUE(capture.saw("floatingが想定外"));
  EXPECT_TRUE(capture.saw("BLOBが長すぎる"));
}

TEST(PackTokenWriters, Float8NOutOfRangeAssertsAndStillWritesTheLowByte) {
  packtest::AssertCapture capture;
  // Scaling by 255 gives 510, or 1FE in hex, and the low byte FE is still written after the
  // assertion. Inside the range, 0.5 gives 127.5, which is cut to 7F.
  const Bytes b = packtest::streamBytes([](zuPackStream& s) { s.writeFloat(2.0f, 0); });
  EXPECT_EQ(b, hex("8E FE"));
  EXPECT_TRUE(capture.saw("Float8N"));
}

// Data starts at a multiple of 16 within the object, and what the alignment leaves over counts as
// capacity. The exact figure varies with the object's address, so the test checks a range from
// 4096 + 1 to 4096 + 16.
TEST(PackInlineStream, InlineCapacityDependsOnTheStartAddress) {
  zuPackWriterInline<4096, 16> s;
  const uintptr_t start = reinterpret_cast<uintptr_t>(s.data());
  EXPECT_EQ(start % 16, 0u);
  EXPECT_GE(s.inlineCapacity(), 4097u);
  EXPECT_LE(s.inlineCapacity(), 4112u);
  EXPECT_FALSE(s.onHeap());
}

TEST(PackInlineStream, SpillGrowsByHalvesRoundedAndKeepsTheData) {
  // Half is added and the result rounded up to a multiple of 16: 4112 grows to 6168, then 6176,
  // and 4104 to 6156, then 6160. Both already exceed the 5000 bytes needed.
  EXPECT_EQ(zuPackStreamGrowCapacity(4112, 5000), 6176u);
  EXPECT_EQ(zuPackStreamGrowCapacity(4104, 5000), 6160u);
  zuPackWriterInline<4096, 16> s;
  std::vector<uint8_t> data(5000);
  // Neighbouring bytes differ, so a copy shifted by one position would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  EXPECT_EQ(s.write(data.data(), 5000), 5000);
  EXPECT_TRUE(s.onHeap());
  // The expected size is computed from the actual inline capacity, because that depends on where
  // the object lies.
  EXPECT_EQ(s.capacity(), zuPackStreamGrowCapacity(s.inlineCapacity(), 5000));
  EXPECT_EQ(std::memcmp(s.data(), data.data(), 5000), 0);
  EXPECT_EQ(s.tell(), 5000);
}

TEST(PackInlineStream, GrowthIsComputedIn64BitsWithACap) {
  // The result stops at the largest multiple of 16 below 2^31.
  EXPECT_EQ(zuPackStreamGrowCapacity(0x7F000000u, 0x7FFFFFF0u), 0x7FFFFFF0u);  // 1.5x would pass 2^31
  // A need of 2^31 bytes or more cannot be met, and 0 reports that.
  EXPECT_EQ(zuPackStreamGrowCapacity(16, 0x80000000ull), 0u);
  EXPECT_EQ(zuPackStreamGrowCapacity(16, 1ull << 40), 0u);
  zuPackWriterInline<16, 16> s;
  s.write("ab", 2);
  packtest::AssertCapture capture;
  // The position 2 plus this length passes the cap, so the write is refused: it returns the
  // unchanged position and sets the overflow flag.
  EXPECT_EQ(s.write(nullptr, int32_t(0x7FFFFFFF)), 2);
  EXPECT_TRUE(s.overflowed());
  EXPECT_EQ(s.tell(), 2);
}

TEST(PackInlineStream, ZeroLengthWritesChangeNothing) {
  zuPackWriterInline<16, 16> s;
  s.write("abc", 3);
  // A zero length returns the current position whether or not the source is null.
  EXPECT_EQ(s.write("x", 0), 3);
  EXPECT_EQ(s.write(nullptr, 0), 3);
  EXPECT_EQ(std::memcmp(s.data(), "abc", 3), 0);
}

TEST(PackInlineStream, HeaderPatternSeeksBackAndForth) {
  zuPackWriterInline<16, 16> s;
  // A null source reserves the 16 header bytes by advancing the position, so the body can be
  // written before the header is known.
  EXPECT_EQ(s.write(nullptr, 16), 16);
  s.writeInt(5);
  // The end must be saved before seeking back; without the later seek to it, the next write would
  // land on the body byte at offset 16.
  const int32_t end = s.tell();
  s.seek(0);
  s.write("0123456789abcdef", 16);
  s.seek(end);
  EXPECT_EQ(s.tell(), 17);
  EXPECT_EQ(std::memcmp(s.data(), "0123456789abcdef\x05", 17), 0);
  // After a spill positions still count from the start of the data.
  std::vector<uint8_t> more(100, 0x80);
  // Position 17 plus 100 bytes exceeds the small inline buffer, so the data moves to the heap, and
  // the header and body written earlier must move with it.
  s.write(more.data(), 100);
  EXPECT_TRUE(s.onHeap());
  EXPECT_EQ(s.tell(), 117);
  EXPECT_EQ(std::memcmp(s.data(), "0123456789abcdef\x05", 17), 0);
}

}  // namespace
