/*
 * Lays zuPackVar cursors over hand-written byte sequences and checks how they are read, walked,
 * searched, copied and validated. Most tests turn hex text into a Bytes local, wrap it with over()
 * and compare the results with known values. The PackMalformed tests near the end feed broken,
 * deeply nested or heavily wrapped packs to the validator and the readers. Where an assertion is
 * expected, an AssertCapture is created first, so that the message is recorded and the test goes
 * on.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_testutil.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packvar.h"

namespace {

using packtest::Bytes;
using packtest::hex;

// Passes raw pointers into b, so the caller keeps the bytes in a named local for as long as the
// cursor is read; a temporary would leave it pointing at freed storage.
zuPackVar over(const Bytes& b) { return zuPackVar(b.data(), b.data() + b.size()); }

// Lenient readers: one value, the four readings with defaults 7 / 7 / 7.0 / true.
struct ReadCase {
  const char* name;
  const char* bytes;
  int type;
  // Here and in the next two fields a 7 means that the default came back because the value has no
  // numeric reading.
  int64_t asInt;
  uint64_t asUInt;
  float asFloat;
  bool asBool;
};

class PackVarLenientReaders : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PackVarLenientReaders, ReadAndCoerce) {
  const ReadCase c = GetParam();
  const Bytes b = hex(c.bytes);
  const zuPackVar v = over(b);
  EXPECT_EQ(v.type(), c.type);
  EXPECT_EQ(v.toInt(7), c.asInt);
  EXPECT_EQ(v.toUInt(7), c.asUInt);
  EXPECT_FLOAT_EQ(v.toFloat(7.0f), c.asFloat);
  EXPECT_EQ(v.toBool(true), c.asBool);
}

// Multi-byte values are little-endian: 8A 38 FF is 0xFF38, or -200 as a signed 16-bit number.
// Integers keep their bits, so the largest uint64 reads as -1 through toInt. Floats are cut toward
// zero (-2.5 gives -2), and 2 to the 63rd is held at INT64_MAX by toInt while toUInt returns it
// exactly.
const ReadCase kReadCases[] = {
    {"negfixint", "FF", zuPackTypes::INT, -1, 0xFFFFFFFFFFFFFFFFull, -1.0f, true},
    {"posfixint", "05", zuPackTypes::INT, 5, 5, 5.0f, true},
    {"uint64Max", "E1 FF FF FF FF FF FF FF FF", zuPackTypes::UINT, -1, 0xFFFFFFFFFFFFFFFFull, 1.8446744e19f, true},
    {"uint64TwoPow63", "E1 00 00 00 00 00 00 00 80", zuPackTypes::UINT, INT64_MIN, 1ull << 63, 9.223372e18f, true},
    {"int16", "8A 38 FF", zuPackTypes::INT, -200, uint64_t(-200), -200.0f, true},
    {"true", "81", zuPackTypes::BOOL, 1, 1, 1.0f, true},
    {"false", "82", zuPackTypes::BOOL, 0, 0, 0.0f, false},
    {"float8", "8F C2", zuPackTypes::FLOAT, -2, uint64_t(-2), -2.5f, true},
    {"halfMinusZero", "90 00 80", zuPackTypes::FLOAT, 0, 0, -0.0f, false},
    {"float8n", "8E 80", zuPackTypes::FLOAT, 0, 0, 0.50196081f, true},
    {"float8nFull", "8E FF", zuPackTypes::FLOAT, 1, 1, 1.0f, true},
    {"float64", "92 00 00 00 00 00 00 F8 3F", zuPackTypes::FLOAT, 1, 1, 1.5f, true},
    {"floatBig", "91 00 00 00 5F", zuPackTypes::FLOAT, INT64_MAX, 1ull << 63, 9.223372e18f, true},
    {"string", "A6 61 00", zuPackTypes::STRING, 7, 7, 7.0f, true},
    {"list", "C0 85", zuPackTypes::LIST, 7, 7, 7.0f, true},
    {"nil", "80", zuPackTypes::NONE, 7, 7, 7.0f, true},
    {"anchorTagWrapped", "83 04 61 00 83 02 74 00 0A", zuPackTypes::INT, 10, 10, 10.0f, true},
    {"truncatedInt32", "8C 01 02", zuPackTypes::END, 7, 7, 7.0f, true},
    {"danglingTag", "83 02 74 00", zuPackTypes::END, 7, 7, 7.0f, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PackVarLenientReaders, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackVar, NaNReadsAsFalseAndNullCursorGivesDefaults) {
  const Bytes nan = hex("91 00 00 C0 7F");
  // The bytes are the float 0x7FC00000. NaN compares unequal to zero, so a plain test against zero
  // would give true; false is expected here even with a true default.
  EXPECT_FALSE(over(nan).toBool(true));
  const zuPackVar none;
  EXPECT_EQ(none.type(), zuPackTypes::END);
  EXPECT_EQ(none.toInt(7), 7);
  const char* d = "default";
  const Bytes i = hex("05");
  // EXPECT_EQ on char pointers compares addresses, so this demands the very pointer passed as the
  // default, not an equal text.
  EXPECT_EQ(over(i).toString(d), d);
}

TEST(PackVar, StrictReadersAssertOnAnotherType) {
  packtest::AssertCapture capture;
  const Bytes s = hex("A6 61 62 00");
  const zuPackVar v = over(s);
  // The strict readers take no default: on a wrong type they raise an assertion and then yield
  // zero or false.
  EXPECT_EQ(v.asInt64(), 0);
  EXPECT_FALSE(v.asBool());
  EXPECT_EQ(v.size(), 2);  // a string gives its text length after the assertion
  EXPECT_TRUE(capture.saw("var.isFixed()"));
  EXPECT_TRUE(capture.saw("var.isBool()"));
  EXPECT_TRUE(capture.saw("var.isBlob() || var.isList() || var.isDict() || var.isArray()"));
  const Bytes u = hex("E1 FF FF FF FF FF FF FF FF");
  EXPECT_EQ(over(u).asInt64(), -1);
}

TEST(PackVar, SizeStrideAndSubtype) {
  struct Row {
    const char* bytes;
    int64_t size;
    int stride;
    int subtype;
  };
  // AE carries a 16-bit count whose top bit is the sorted flag, so 05 80 means five items, and
  // size() needs just that header. In 98 8B the element code 8B stands for two-byte unsigned
  // numbers, hence stride 2. Empty arrays still report the stride and subtype of their element
  // code.
  const Row rows[] = {
      {"B3 01 02 03", 3, -1, 0},
      {"AE 05 80", 5, -1, 0},
      {"98 8B 01 00 02 00", 2, 2, zuPackSubTypes::UINT},
      {"96 01", 0, 16, zuPackSubTypes::VECTOR},
      {"96 81", 0, 1, zuPackSubTypes::BOOL},
  };
  for (const Row& r : rows) {
    const Bytes b = hex(r.bytes);
    const zuPackVar v = over(b);
    EXPECT_EQ(v.size(), r.size) << r.bytes;
    EXPECT_EQ(v.stride(), r.stride) << r.bytes;
    EXPECT_EQ(v.subtype(), r.subtype) << r.bytes;
  }
  const Bytes scalar = hex("8C 00 00 00 00");
  EXPECT_EQ(over(scalar).stride(), 4);
  EXPECT_EQ(over(scalar).subtype(), 0);
}

TEST(PackVar, WrappersAndItems) {
  // One item: key k, anchor a, a tag given only by its hash (29 57 DE 8C is 0x8CDE5729), value 5,
  // END.
  const Bytes b = hex("D1 86 6B 00 83 04 61 00 83 03 29 57 DE 8C 05 85");
  const zuPackVar dict = over(b);
  const zuPackVar item = dict.begin();
  EXPECT_TRUE(item.isItem());
  EXPECT_STREQ(item.key().text, "k");
  EXPECT_EQ(item.key().hash, zuKey("k").hash);
  const zuPackVar value = item.value();
  EXPECT_STREQ(value.anchor().text, "a");
  EXPECT_EQ(value.tag().text, nullptr);
  EXPECT_EQ(value.tag().hash, 0x8CDE5729u);
  EXPECT_EQ(value.toInt(), 5);
  EXPECT_EQ(value.key().hash, 0u);  // not at a key
  const Bytes tagOnly = hex("83 02 74 00 05");
  EXPECT_EQ(over(tagOnly).anchor().hash, 0u);
}

TEST(PackVar, NavigationOfListsAndDicts) {
  const Bytes list = hex("C3 01 A6 78 00 C1 02 85 85");
  const zuPackVar l = over(list);
  EXPECT_EQ(l.at(0).toInt(), 1);
  EXPECT_STREQ(l.at(1).toString(), "x");
  EXPECT_TRUE(l.at(2).isList());
  // Walking past the last element leaves a non-null cursor of type END, and a negative index gives
  // the first element. The zuPackListIndex below differs: out of range it returns a null cursor.
  EXPECT_EQ(l.at(7).type(), zuPackTypes::END);
  EXPECT_TRUE(l.at(7).cursor() != nullptr);
  EXPECT_EQ(l.at(-3).toInt(), 1);
  int n = 0;
  for (zuPackVar e = l.begin(); e.isok(); ++e) ++n;
  EXPECT_EQ(n, 3);
  zuPackListIndex index(l);
  EXPECT_EQ(index.at(2).begin().toInt(), 2);
  EXPECT_EQ(index.at(7).cursor(), nullptr);

  const Bytes empty = hex("C0 85");
  const zuPackVar e = over(empty).begin();
  // begin() of an empty list is not null but sits on the END code, so loops must test isok()
  // rather than the pointer.
  EXPECT_EQ(*e.cursor(), 0x85);
  EXPECT_FALSE(e.isok());
}

TEST(PackVar, CountMismatchAssertsAndStillStepsOver) {
  packtest::AssertCapture capture;
  // The header claims three items but two follow before END. next() reports the mismatch and goes
  // by the END code, so the cursor lands on the 07 behind it.
  const Bytes b = hex("AF 03 00 00 00 86 61 00 01 86 62 00 02 85 07");
  const zuPackVar after = over(b).next();
  EXPECT_TRUE(capture.saw("!curs.isok() && !num"));
  EXPECT_EQ(after.toInt(), 7);
}

// Dictionaries with keys whose hashes are 5, 9 and 20 (hash forms).
Bytes dictWithHashes(uint8_t code, uint8_t countByte) {
  Bytes b = {code};
  // Codes from 0xD0 up hold the count themselves (0xD3 is three items), so countByte is used just
  // for the forms below.
  if (code < 0xD0) b.push_back(countByte);
  for (uint32_t h : {5u, 9u, 20u}) {
    b.push_back(0x87);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(h >> (8 * i)));
    b.push_back(uint8_t(h));
  }
  b.push_back(0x85);
  return b;
}

TEST(PackVar, FindStopsEarlyOnlyInSortedDicts) {
  const Bytes sorted = dictWithHashes(0xAD, 0x83);
  EXPECT_TRUE(pack_dict_ishashsorted(sorted.data(), sorted.data() + sorted.size()));
  EXPECT_EQ(over(sorted).find(zuKey::fromHash(9)).toInt(), 9);
  EXPECT_EQ(over(sorted).find(zuKey::fromHash(10)).cursor(), nullptr);
  // The sorted walk never reads past the key above the wanted hash: the rest may be garbage.
  Bytes cut = sorted;
  // Drops the END and overwrites the value 20 with a pad byte, leaving the key 20 whole. A search
  // for 10 passes 5 and 9, meets 20 and stops before the damage.
  cut.resize(cut.size() - 1);
  cut.back() = 0x84;
  EXPECT_EQ(over(cut).find(zuKey::fromHash(10)).cursor(), nullptr);
  const Bytes fix = dictWithHashes(0xD3, 0);
  EXPECT_FALSE(pack_dict_ishashsorted(fix.data(), fix.data() + fix.size()));
  EXPECT_EQ(over(fix).find(zuKey::fromHash(20)).toInt(), 20);
  zuPackDictIndex index(over(fix));
  EXPECT_EQ(index.find(zuKey::fromHash(9)).toInt(), 9);
  EXPECT_EQ(index.find(zuKey::fromHash(5)).toInt(), 5);
  EXPECT_EQ(index.find(zuKey::fromHash(99)).cursor(), nullptr);
}

TEST(PackVar, FindWithTheEmptyKeyAsserts) {
  packtest::AssertCapture capture;
  const Bytes d = dictWithHashes(0xD3, 0);
  over(d).find(zuKey());
  EXPECT_TRUE(capture.saw("pack_dict_find: key.hash is invalid."));
}

TEST(PackVar, TypedCopies) {
  const Bytes u16 = hex("9B 8B 01 00 02 00 03 00 04 00 05 00");
  float f[10] = {};
  EXPECT_EQ(over(u16).copyTo(f, 3, 10), 2);
  EXPECT_FLOAT_EQ(f[0], 4.0f);
  EXPECT_FLOAT_EQ(f[1], 5.0f);
  EXPECT_EQ(over(u16).copyTo(f, 6, 10), 0);

  const Bytes mixed = hex("C5 01 91 9A 99 39 40 81 A6 73 00 80 85");  // 1, 2.9f, true, "s", null
  // On a list the start index has no effect: 0 and 2 both copy all five elements. 2.9 is cut to 2,
  // and text and null are written as 0, so each element keeps its slot.
  for (int start : {0, 2}) {
    int32_t out[10] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(over(mixed).copyTo(out, start, 10), 5);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 9);
  }
  const Bytes big = hex("96 E1");  // placeholder replaced below
  // The low 32 bits of this number are zero, so a copy that passes through 32 bits gives 0 instead
  // of the full value.
  const uint64_t wide = 0x500000000ull;
  Bytes arr = hex("97 E1");
  arr.resize(2 + 8);
  std::memcpy(&arr[2], &wide, 8);
  int64_t i64 = 0;
  EXPECT_EQ(over(arr).copyTo(&i64, 0, 1), 1);
  EXPECT_EQ(i64, int64_t(wide));
  Bytes lst = hex("C1 E1");
  lst.resize(2 + 8);
  std::memcpy(&lst[2], &wide, 8);
  lst.push_back(0x85);
  EXPECT_EQ(pack_list_copyto_int64(&i64, lst.data(), lst.data() + lst.size(), 1), 1);
  EXPECT_EQ(i64, 0);
  (void)big;
}

TEST(PackVar, CopyToMemoryKeepsTheTagAndDropsTheAnchor) {
  const Bytes b = hex("83 04 61 00 83 02 74 00 C1 05 85");
  const zuPackVar copy = over(b).copyToMemory();
  ASSERT_NE(copy.buffer(), nullptr);
  EXPECT_EQ(Bytes(copy.cursor(), copy.end()), hex("83 02 74 00 C1 05 85"));
  EXPECT_EQ(copy.at(0).toInt(), 5);
}

TEST(PackVar, RootOfBuffers) {
  const Bytes end = hex("85");
  EXPECT_EQ(zuPackVar::fromBytes(end.data(), end.size()).cursor(), nullptr);
  const Bytes padded = hex("84 84 05");
  EXPECT_EQ(zuPackVar::fromBytes(padded.data(), padded.size()).toInt(), 5);
  const zuPackVar owned = zuPackVar::copyOf(padded.data(), padded.size());
  zuPackVar copy = owned;
  zuPackVar moved = std::move(copy);
  // Reading the moved-from cursor is deliberate: the move has to take the buffer away from it.
  EXPECT_EQ(copy.buffer(), nullptr);
  EXPECT_EQ(moved.toInt(), 5);
}

// Packs that point outside their buffer are refused: every read stays within [begin, end).
struct MalformedCase {
  const char* name;
  const char* bytes;
};

class PackMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(PackMalformed, IsRefusedWithoutReadingPastTheEnd) {
  packtest::AssertCapture capture;  // malformed codes raise "false"; the reads must still be bounded
  const Bytes src = hex(GetParam().bytes);
  // A heap copy of exactly the bytes, so a read past the end is caught by the sanitizer builds.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[src.size()]);
  std::memcpy(exact.get(), src.data(), src.size());
  const uint8_t* b = exact.get();
  const uint8_t* e = b + src.size();
  const zuPackVar v(b, e);
  EXPECT_FALSE(v.validate());
  EXPECT_EQ(pack_validate(b, e), nullptr);
  // Every reader stays inside and gives no value or its default.
  (void)v.toInt(1);
  (void)v.toString(nullptr);
  (void)v.next();
  for (zuPackVar it = v.begin(); it.isok(); ++it) {
    (void)it.toInt();
    (void)it.at(3);
  }
  if (v.isDict()) (void)v.find(zuKey("x"));
  int32_t out[4];
  (void)v.copyTo(out, 0, 4);
  const zuPackVar root = zuPackVar::fromBytes(b, src.size());
  (void)root.toInt();
}

// Some rows run out of bytes: array16PastEnd announces 16 elements of four bytes, so 64 bytes, and
// has two. Others are complete but break the structure, such as an item outside a dictionary or a
// value with two tags; a length check alone would accept these.
const MalformedCase kMalformed[] = {
    {"stringWithoutZero", "A6 61 62"},
    {"keyWithoutZero", "D1 86 61 62"},
    {"listCountNoEnd", "C3 01 02"},
    {"listWithoutElements", "A9 FF FF FF 7F"},
    {"arrayCountPastEnd", "95 FF FF FF FF 91 00 00"},
    {"array16PastEnd", "94 10 00 8C 00 00"},
    {"blob32PastEnd", "AC FF FF FF 3F 00"},
    {"blob8PastEnd", "AA 3F 00"},
    {"vectorCut", "83 01 00 00 00"},
    {"extKindUnknown", "83 09"},
    {"tagTextCut", "83 02 74"},
    {"padOnly", "84 84"},
    {"dictElementNotItem", "D1 05 06 85"},
    {"itemWithoutValue", "D1 86 61 00 85"},
    {"listCountTooLarge", "C3 01 85"},
    {"unknownArrayElement", "97 86 00"},
    {"int64Cut", "E0 01 02 03"},
    {"dictInsideCut", "D1 86 61 00 C2 01"},
    {"itemAsRoot", "86 61 00 01 85"},
    {"itemInList", "A9 01 00 00 00 86 61 00 01 85 85"},
    {"itemAsAnchoredValue", "D1 86 61 00 83 04 61 00 86 62 00 01 85"},
    {"anchorOfAnAnchor", "D1 86 6B 00 83 04 61 00 83 04 62 00 05 85"},
    {"tagBeforeAnchor", "83 02 74 00 83 04 61 00 05"},
    {"twoTags", "C1 83 03 01 00 00 00 83 03 02 00 00 00 05 85"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PackMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackMalformed, NestingBeyondTheLimitIsRefused) {
  for (int depth : {255, 256, 257, 5000}) {
    Bytes deep(size_t(depth), 0xC1);
    deep.push_back(0x01);
    deep.insert(deep.end(), size_t(depth), 0x85);
    deep.push_back(0x85);  // the top-level END
    const zuPackVar v(deep.data(), deep.data() + deep.size());
    // A depth equal to zuPACK_MAX_DEPTH still passes. Stepping over the value means walking its
    // nested lists, so next() keeps to the same limit and returns a null cursor above it.
    EXPECT_EQ(v.validate(), depth <= zuPACK_MAX_DEPTH) << depth;
    EXPECT_EQ(v.next().cursor() == nullptr, depth > zuPACK_MAX_DEPTH) << depth;
  }
}

TEST(PackMalformed, WrapperChainsDoNotRecurse) {
  Bytes chain;
  // Each round adds a six-byte tag wrapper. Code that called itself once per wrapper would need
  // 100000 stack frames here.
  for (int i = 0; i < 100000; ++i) chain.insert(chain.end(), {0x83, 0x03, 1, 0, 0, 0});
  chain.push_back(0x05);
  const zuPackVar v(chain.data(), chain.data() + chain.size());
  EXPECT_FALSE(v.validate());   // a value carries one tag
  // Skipping is more lenient than validation: it steps over all the tags and the 05.
  EXPECT_EQ(pack_skip_value(chain.data(), chain.data() + chain.size()), chain.data() + chain.size());
}

TEST(PackMalformed, ValidPacksPassTheValidator) {
  // Guards against a validator that refuses too much. In the fourth pack two pads, the array code
  // and the element code take four bytes, so the three floats start at offset 4.
  for (const char* bytes : {"05", "C0 85", "D1 86 61 00 83 02 74 00 C1 05 85 85", "84 84 99 91 00 00 00 00 00 00 00 00 00 00 80 3F",
                            "AD 82 87 05 00 00 00 05 87 09 00 00 00 09 85", "83 07 01 00 00 00",
                            "C1 D1 86 61 00 01 85 85", "D1 86 61 00 83 04 62 00 83 02 74 00 05 85"}) {
    const Bytes b = hex(bytes);
    EXPECT_NE(pack_validate(b.data(), b.data() + b.size()), nullptr) << bytes;
  }
}

}  // namespace
