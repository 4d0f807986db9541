/*
 * Writes packs through zuPackWriter into in-memory streams and compares them with the exact bytes
 * expected, then reads written values back through zuPackVar and compares those with the input.
 * Most tests go through writerBytes, which closes the writer before it takes the bytes. Tests that
 * build their own stream do the same with an inner block, because closing a scope or writer still
 * adds END codes and fills in counts.
 */
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_testutil.h"
#include "zu/pack/key.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace {

using packtest::Bytes;
using packtest::hex;

struct WriterCase {
  const char* name;
  std::function<void(zuPackWriter&)> build;
  const char* bytes;
};

class PackWriterBytes : public ::testing::TestWithParam<WriterCase> {};

TEST_P(PackWriterBytes, ProduceTheExpectedPack) {
  EXPECT_EQ(packtest::writerBytes(GetParam().build), hex(GetParam().bytes));
}

// The last 85 of each row is the top-level END that closing the writer adds. A container has an
// END of its own before it, so an empty list is C0 85 85 in all.
const WriterCase kWriterCases[] = {
    {"untouchedWriterLeavesOneEnd", [](zuPackWriter&) {}, "85"},
    {"explicitEndThenDestructionWritesOneEnd",
     [](zuPackWriter& w) {
       w.writeInt(1);
       w.end();
     },
     "01 85"},
    {"emptyListKnownCount",
     [](zuPackWriter& w) {
       w.beginList(0);
       w.end();
     },
     "C0 85 85"},
    {"listOfUnknownCountPatched",
     [](zuPackWriter& w) {
       // Without a count the list gets the long header A9 with a 32-bit field, which is filled in
       // with 3 when the scope closes at the end of the lambda.
       zuPackWriter::ListScope l(w);
       w.writeInt(1);
       w.writeInt(2);
       w.writeInt(3);
     },
     "A9 03 00 00 00 01 02 03 85 85"},
    {"fixListCodeRewritten",
     [](zuPackWriter& w) {
       // Ten elements are announced but four written. The small form keeps the count in the code
       // byte itself, so end() has to turn CA into C4.
       w.beginList(10);
       for (int i = 0; i < 4; ++i) w.writeInt(i);
       w.end();
     },
     "C4 00 01 02 03 85 85"},
    {"dictUnknownCountTwoItems",
     [](zuPackWriter& w) {
       zuPackWriter::DictScope d(w);
       w.writeKey(zuKey("a"));
       w.writeInt(1);
       w.writeKey(zuKey("b"));
       w.writeBool(true);
     },
     "AF 02 00 00 00 86 61 00 01 86 62 00 81 85 85"},
    {"anchorBeforeTagBeforeValue",
     [](zuPackWriter& w) {
       // Both stay pending until the next value is written. Although the tag is set first, the
       // anchor comes out first, which is the order the validator accepts.
       w.setTag(zuKey("t"));
       w.setAnchor(zuKey("a"));
       w.writeNull();
     },
     "83 04 61 00 83 02 74 00 80 85"},
    {"anchorGoesBeforeAContainerHeader",
     [](zuPackWriter& w) {
       w.setAnchor(zuKey::fromHash(7));
       w.beginList(1);
       w.writeNull();
       w.end();
     },
     "83 05 07 00 00 00 C1 80 85 85"},
    {"unusedAnchorDroppedAtClose",
     [](zuPackWriter& w) {
       // The list closes with an anchor still waiting for a value. It is dropped there and must
       // not stick to the 2 that follows; the count also shrinks from two to one.
       w.beginList(2);
       w.writeInt(1);
       w.setAnchor(zuKey("x"));
       w.end();
       w.writeInt(2);
     },
     "C1 01 85 02 85"},
    {"copyDropsTheValuesAnchor",
     [](zuPackWriter& w) {
       const Bytes src = hex("83 04 61 00 83 02 74 00 05");
       w.writePackVar(zuPackVar(src.data(), src.data() + src.size()));
     },
     "83 02 74 00 05 85"},
    {"copyNullCursorWritesNil", [](zuPackWriter& w) { w.writePackVar(zuPackVar()); }, "80 85"},
    {"copyMalformedWritesNil",
     [](zuPackWriter& w) {
       const Bytes src = hex("C2 01");  // list of two with one element and no END
       w.writePackVar(zuPackVar(src.data(), src.data() + src.size()));
     },
     "80 85"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PackWriterBytes, ::testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackWriter, SortedDictPatchKeepsTheSortedBitInTheSameWidth) {
  const Bytes b = packtest::writerBytes([](zuPackWriter& w) {
    w.beginDict(200, true);
    for (int i = 0; i < 100; ++i) {
      w.writeKey(zuKey::fromHash(uint32_t(i + 1)));
      w.writeNull();
    }
    w.end();
  });
  ASSERT_GE(b.size(), 3u);
  EXPECT_EQ(b[0], 0xAE);
  // 0x8064 is the sorted flag 0x8000 plus the real count 100. That count would fit the one-byte
  // form, but the items already sit behind the 16-bit field chosen for 200, so only the field's
  // value changes.
  EXPECT_EQ(b[1] | b[2] << 8, 0x8064);
}

TEST(PackWriter, MisuseRaisesTheWritersAssertions) {
  packtest::AssertCapture capture;
  packtest::writerBytes([](zuPackWriter& w) {
    // The key inside a list raises the first assertion, and writing more than the one announced
    // element raises the second. The writer carries on after each, so a single run records both.
    w.beginList(1);
    w.writeKey(zuKey("k"));
    w.writeInt(1);
    w.writeInt(2);
    w.end();
  });
  EXPECT_TRUE(capture.saw("zuPackTypes::DICT == current_.type"));
  EXPECT_TRUE(capture.saw("current_.count <= current_.maxsize"));
}

TEST(PackWriter, TwentyEightByteFile) {
  zuPackWriterInline<64, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("id"));
    w.writeInt(5);
  }
  // finish() comes after the block, because closing the dictionary and the writer adds the last
  // two bytes. The size field 1C is 28: the 16-byte header and 12 bytes of pack.
  file.finish();
  const Bytes b(out.data(), out.data() + out.position());
  EXPECT_EQ(b, hex("5A 50 4B 00 03 02 10 00 1C 00 00 00 00 00 00 00 AF 01 00 00 00 86 69 64 00 05 85 85"));
  const zuPackVar root = zuPackVar::fromBytes(b.data(), b.size());
  EXPECT_EQ(root.find(zuKey("id")).toInt(), 5);
}

TEST(PackWriter, StructuredCopyTurnsHashedNamesIntoText) {
  // {KEYHASH(crc "pos"): 1, KEYHASH(unknown): 2} tagged by hash, through a table that knows "pos" and
  // the tag name.
  zuPackNameTable names;
  names.add("pos", 3);
  names.add("Tg", 2);
  const uint32_t pos = zuKey("pos").hash;
  const uint32_t tg = zuKey("Tg").hash;
  Bytes src = {0x83, 0x03, 0, 0, 0, 0, 0xD2, 0x87, 0, 0, 0, 0, 0x01, 0x87, 0x44, 0x33, 0x22, 0x11, 0x02, 0x85};
  std::memcpy(&src[2], &tg, 4);
  std::memcpy(&src[8], &pos, 4);
  const Bytes b = packtest::writerBytes(
      [&](zuPackWriter& w) { w.writePackVar(zuPackVar(src.data(), src.data() + src.size()), &names); });
  // Names found in the table replace the hashes: the tag becomes the text Tg and the first key
  // pos. The hash 0x11223344 is not in it, so its key comes out as an empty text (86 00) with the
  // value 2 kept.
  EXPECT_EQ(b, hex("83 02 54 67 00 D2 86 70 6F 73 00 01 86 00 02 85 85"));
}

TEST(PackWriter, StructuredCopyRefusesNestingBeyondTheLimit) {
  Bytes deep(300, 0xC1);  // 300 nested one-element lists
  deep.push_back(0x80);
  deep.insert(deep.end(), 300, 0x85);
  zuPackNameTable names;
  const Bytes b = packtest::writerBytes(
      [&](zuPackWriter& w) { w.writePackVar(zuPackVar(deep.data(), deep.data() + deep.size()), &names); });
  EXPECT_EQ(b, hex("80 85"));
}

TEST(PackWriter, ReplyScopeBuildsValueUnderRootDict) {
  zuPackWriterInline<64, 16> out;
  {
    zuPackWriterScope reply(&out);
    // Holding the scope in a variable keeps the list open for writeInt. It is declared after
    // reply, so it is destroyed first and the list closes before the root dictionary.
    auto list = reply.valueList();
    reply.writer().writeInt(1);
  }
  const Bytes b(out.data(), out.data() + out.position());
  EXPECT_EQ(b, hex("AF 01 00 00 00 86 76 61 6C 75 65 00 A9 01 00 00 00 01 85 85 85"));
}

TEST(PackWriter, FromWriterGivesAValueThatOwnsItsBuffer) {
  const zuPackVar v = zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("name"));
    w.writeString("node");
  });
  ASSERT_NE(v.buffer(), nullptr);
  EXPECT_TRUE(v.isDict());
  EXPECT_STREQ(v.find(zuKey("name")).toString(), "node");
}

}  // namespace

namespace {

// Values written by the writer read back equal through the cursor.
class PackRoundTripInt : public ::testing::TestWithParam<int64_t> {};

TEST_P(PackRoundTripInt, SignedAndUnsignedValuesReadBack) {
  const int64_t v = GetParam();
  const packtest::Bytes b = packtest::writerBytes([&](zuPackWriter& w) {
    w.beginList(2);
    w.writeInt(v);
    w.writeUInt(uint64_t(v));
    w.end();
  });
  const zuPackVar l = zuPackVar::fromBytes(b.data(), b.size());
  EXPECT_EQ(l.at(0).asInt64(), v);
  EXPECT_EQ(l.at(1).asUInt64(), uint64_t(v));
  EXPECT_EQ(l.at(1).toInt(), v);
}

// The values sit on both sides of the points where a wider form is needed. For example, -30 fits
// in the single byte E2, but -31 would be E1, which is already the code for a 64-bit unsigned
// number.
INSTANTIATE_TEST_SUITE_P(Cases, PackRoundTripInt,
                         ::testing::Values(0, 1, -1, 127, 128, -30, -31, -128, -129, 255, 256, 32767, 32768, -32768,
                                           -32769, 65535, 65536, INT32_MAX, int64_t(INT32_MAX) + 1, INT32_MIN,
                                           int64_t(INT32_MIN) - 1, int64_t(UINT32_MAX), int64_t(UINT32_MAX) + 1,
                                           INT64_MAX, INT64_MIN));

struct FloatRoundTrip {
  double value;
  int precision;
  double expected;
};

class PackRoundTripFloat : public ::testing::TestWithParam<FloatRoundTrip> {};

TEST_P(PackRoundTripFloat, ReadsBackTheEncodedValue) {
  const FloatRoundTrip c = GetParam();
  const packtest::Bytes b = packtest::writerBytes([&](zuPackWriter& w) { w.writeDouble(c.value, c.precision); });
  const zuPackVar v = zuPackVar::fromBytes(b.data(), b.size());
  ASSERT_TRUE(v.isFloat());
  EXPECT_DOUBLE_EQ(v.toDouble(), c.expected);
  if (c.precision >= 0) {
    EXPECT_EQ(v.floatPrecision(), c.precision);
  }
}

// Precision 0 stores one byte for the range 0 to 1: 0.5 times 255 is 127.5, kept as 127, and reads
// back as about 0.498. Precision 1 turns 1.1 into 1.0 yet holds -240 exactly, and 3 narrows 0.1 to
// a float. With -1 the full double has to survive.
INSTANTIATE_TEST_SUITE_P(Cases, PackRoundTripFloat,
                         ::testing::Values(FloatRoundTrip{0.1, -1, 0.1}, FloatRoundTrip{0.1, 3, double(0.1f)},
                                           FloatRoundTrip{1.5, -1, 1.5}, FloatRoundTrip{-240.0, 1, -240.0},
                                           FloatRoundTrip{1.1, 1, 1.0}, FloatRoundTrip{1000.0, 2, 1000.0},
                                           FloatRoundTrip{0.5, 0, double(127 * 0.003921569f)},
                                           FloatRoundTrip{1e300, -1, 1e300}, FloatRoundTrip{-0.0, -1, -0.0}));

TEST(PackRoundTrip, ArraysVectorsStringsAndBlobsReadBack) {
  const int64_t ints[] = {1, -300, 70000, -5};
  const double doubles[] = {0.5, 0.25, 0.1};
  const float vectors[8] = {1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f};
  const uint8_t blob[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const packtest::Bytes b = packtest::writerBytes([&](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("ints"));
    w.writeIntArray(ints, 4);
    w.writeKey(zuKey("doubles"));
    w.writeDoubleArray(doubles, 3);
    w.writeKey(zuKey("vectors"));
    w.writeVectorArray(vectors, 2);
    w.writeKey(zuKey("vec"));
    w.writeVector(vectors + 4);
    w.writeKey(zuKey("text"));
    w.writeString("日本語");
    w.writeKey(zuKey("blob"));
    w.writeBlob(blob, 20, 2);
  });
  const zuPackVar d = zuPackVar::fromBytes(b.data(), b.size());
  ASSERT_TRUE(d.validate());
  int64_t gotInts[4] = {};
  EXPECT_EQ(d.find(zuKey("ints")).copyTo(gotInts, 0, 4), 4);
  EXPECT_EQ(std::vector<int64_t>(gotInts, gotInts + 4), std::vector<int64_t>(ints, ints + 4));
  // 70000 needs 32 bits, and one element width serves the whole array, so all four numbers take
  // four bytes.
  EXPECT_EQ(d.find(zuKey("ints")).stride(), 4);
  double gotDoubles[3] = {};
  EXPECT_EQ(d.find(zuKey("doubles")).copyTo(gotDoubles, 0, 3), 3);
  EXPECT_EQ(gotDoubles[2], 0.1);
  EXPECT_EQ(d.find(zuKey("vectors")).subtype(), zuPackSubTypes::VECTOR);
  EXPECT_EQ(d.find(zuKey("vectors")).stride(), 16);
  EXPECT_EQ(std::memcmp(d.find(zuKey("vectors")).blobData(), vectors, 32), 0);
  float vec[4];
  EXPECT_TRUE(d.find(zuKey("vec")).asVector(vec));
  EXPECT_EQ(vec[2], 0.3f);
  EXPECT_STREQ(d.find(zuKey("text")).string(), "日本語");
  const zuPackVar bl = d.find(zuKey("blob"));
  EXPECT_EQ(bl.size(), 20);
  EXPECT_EQ(std::memcmp(bl.blobData(), blob, 20), 0);
  EXPECT_EQ((static_cast<const uint8_t*>(bl.blobData()) - b.data()) % 16, 0);  // class 2: 16-byte aligned
}

TEST(PackRoundTrip, DeepNestingSpillsTheFrameStack) {
  const packtest::Bytes b = packtest::writerBytes([](zuPackWriter& w) {
    // All 40 lists are open at once before the first end(), so the writer has to remember 40
    // levels.
    for (int i = 0; i < 40; ++i) w.beginList(1);
    w.writeInt(42);
    for (int i = 0; i < 40; ++i) w.end();
  });
  zuPackVar v = zuPackVar::fromBytes(b.data(), b.size());
  ASSERT_TRUE(v.validate());
  for (int i = 0; i < 40; ++i) v = v.at(0);
  EXPECT_EQ(v.toInt(), 42);
}

}  // namespace
