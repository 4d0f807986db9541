/*
 * Drives a byte array through typed writes and reads, text reads, copies between arrays and
 * refused operations, and checks the stored bytes, the length and the position afterwards. One
 * position serves reads and writes alike, so a case fills an array, moves the position back and
 * then reads. Small helpers build such an array, copy out its content and turn a thrown error into
 * its text. Cases of one shape sit in a table, and each row gets new arrays, so no row depends on
 * the one before.
 */
#include "brisk/src/fl/flash/utils/FLByteArray_impl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brisk/tests/fl_test_support.h"

namespace brisk::fl::flash::utils {
namespace {

using Bytes = std::vector<uint8_t>;

class FlByteArrayTest : public fltest::FlRuntimeTest {
protected:
  // Takes the full content from index 0, not just what follows the position, and leaves the
  // position as it was.
  static Bytes bytesOf(const FLByteArray_impl& array) {
    return Bytes(reinterpret_cast<const uint8_t*>(array.data()),
                 reinterpret_cast<const uint8_t*>(array.data()) + array.length());
  }
  // writeRaw leaves the position behind the last byte, so it has to be set back, or a read would
  // find nothing left. A position past the end is pulled back to the length.
  static fl_shared_ptr<FLByteArray_impl> arrayOf(const Bytes& bytes, uint32_t position = 0) {
    auto array = fl_make_byte_array();
    array->writeRaw(bytes.data(), static_cast<uint32_t>(bytes.size()));
    array->setPosition(static_cast<int32_t>(position));
    return array;
  }
  // An empty result means that the call threw nothing. Only a thrown FLString is turned into text;
  // an exception of another type passes through and fails the test.
  static std::string errorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const FLString& error) {
      return error.text;
    }
    return "";
  }
};

TEST_F(FlByteArrayTest, ANewArrayIsEmpty) {
  auto array = fl_make_byte_array();
  EXPECT_EQ(array->length(), 0u);
  EXPECT_EQ(array->position(), 0u);
  EXPECT_EQ(array->bytesAvailable(), 0u);
  EXPECT_FALSE(array->toString().isNull);
  EXPECT_EQ(array->toString().text, "");
  const FLString read = array->readString();
  EXPECT_FALSE(read.isNull);
  EXPECT_EQ(read.text, "");
}

TEST_F(FlByteArrayTest, WritesStoreLittleEndianBytes) {
  // Values are stored low byte first: 1.5 as a float32 is 0x3FC00000, so the bytes are 00 00 C0
  // 3F. writeInt8 keeps the low eight bits, so 0x1234 stores 34. Strings go in as their UTF-8
  // bytes with no length in front and no zero behind.
  const struct {
    const char* name;
    std::function<void(FLByteArray_impl&)> write;
    Bytes bytes;
  } rows[] = {
      {"int32 1", [](auto& a) { a.writeInt32(1); }, {0x01, 0x00, 0x00, 0x00}},
      {"int16 -2", [](auto& a) { a.writeInt16(-2); }, {0xFE, 0xFF}},
      {"int8 -1", [](auto& a) { a.writeInt8(-1); }, {0xFF}},
      {"int8 low bits", [](auto& a) { a.writeInt8(0x1234); }, {0x34}},
      {"bool", [](auto& a) { a.writeBool(true); a.writeBool(false); }, {0x01, 0x00}},
      {"uint32", [](auto& a) { a.writeUint32(0xA1B2C3D4u); }, {0xD4, 0xC3, 0xB2, 0xA1}},
      {"float32 1.5", [](auto& a) { a.writeFloat32(FLNumber(1.5)); }, {0x00, 0x00, 0xC0, 0x3F}},
      {"float64 -2", [](auto& a) { a.writeFloat64(FLNumber(-2.0)); }, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
      {"string", [](auto& a) { a.writeString(FLString("ab\xE3\x81\x82")); }, {'a', 'b', 0xE3, 0x81, 0x82}},
      {"empty and null texts", [](auto& a) { a.writeStringBytes(FLString("")); a.writeStringBytes(FLString()); }, {}},
  };
  for (const auto& row : rows) {
    auto array = fl_make_byte_array();
    row.write(*array);
    EXPECT_EQ(bytesOf(*array), row.bytes) << row.name;
    EXPECT_EQ(array->position(), row.bytes.size()) << row.name;
  }
}

TEST_F(FlByteArrayTest, ReservingKeepsTheBytesAndThePositionAndLaterWritesStayInPlace) {
  for (const uint32_t position : {0u, 2u, 5u}) {
    auto array = arrayOf({1, 2, 3, 4, 5}, position);
    array->reserve(4096);
    EXPECT_EQ(bytesOf(*array), (Bytes{1, 2, 3, 4, 5})) << position;
    EXPECT_EQ(array->position(), position);
    // Taken after reserve, which may move the bytes. The 5 + 4000 bytes in the array at the end
    // fit into the 4096 reserved, so the pointer has to stay the same.
    const char* storage = array->data();
    array->setPosition(5);
    const Bytes more(4000, 7);
    array->writeRaw(more.data(), uint32_t(more.size()));
    EXPECT_EQ(array->data(), storage) << "no second block";
    EXPECT_EQ(array->length(), 4005u);
    array->setPosition(0);
    EXPECT_EQ(array->readInt32(), 0x04030201);
  }
  auto empty = fl_make_byte_array();
  empty->reserve(16);
  EXPECT_EQ(empty->length(), 0u);
  empty->writeInt8(9);
  EXPECT_EQ(bytesOf(*empty), (Bytes{9}));
}

TEST_F(FlByteArrayTest, ReadsConvertAsTheirTypes) {
  auto ffff = [] { return arrayOf({0xFF, 0xFF}); };
  EXPECT_EQ(ffff()->readInt16(), -1);
  EXPECT_EQ(ffff()->readUint16(), 65535u);
  EXPECT_EQ(arrayOf({0x80})->readInt8(), -128);
  EXPECT_EQ(arrayOf({0x80})->readUint8(), 128u);
  EXPECT_TRUE(arrayOf({0x02})->readBool());
  EXPECT_EQ(arrayOf({0xFF, 0xFF, 0xFF, 0xFF})->readUint32(), 0xFFFFFFFFu);

  auto array = fl_make_byte_array();
  array->writeInt32(1);
  array->writeFloat32(FLNumber(0.1));
  array->writeFloat64(FLNumber(0.1));
  array->setPosition(0);
  EXPECT_EQ(array->readInt32(), 1);
  const double single = array->readFloat32().value;
  // 0.1 has no exact binary form. The float32 round trip gives 0.1f widened to double, about
  // 0.1000000015, while the float64 keeps the double bit for bit.
  EXPECT_EQ(single, static_cast<double>(0.1f));
  EXPECT_NE(single, 0.1);
  EXPECT_EQ(array->readFloat64().value, 0.1);
  EXPECT_EQ(array->bytesAvailable(), 0u);
}

TEST_F(FlByteArrayTest, TextReads) {
  // A byte-order mark at the position is skipped, also when it is all that remains.
  const struct {
    Bytes bytes;
    uint32_t at;
    std::string text;
  } marks[] = {
      {{'x', 0xEF, 0xBB, 0xBF, 'h', 'i', 0, '!'}, 1, std::string("hi\0!", 4)},
      {{0xEF, 0xBB, 0xBF}, 0, ""},
      {{'x', 0xEF, 0xBB, 0xBF}, 1, ""},
      {{0xEF, 0xBB}, 0, "\xEF\xBB"},  // too short for a mark
  };
  for (const auto& m : marks) {
    auto array = arrayOf(m.bytes, m.at);
    EXPECT_EQ(array->readString().text, m.text) << m.bytes.size() << " bytes from " << m.at;
    EXPECT_EQ(array->position(), m.bytes.size());
    // toString starts at index 0 whatever the position is, so a mark is dropped only when it opens
    // the content. In the first row it sits at index 1 and stays in the text.
    EXPECT_EQ(arrayOf(m.bytes, 2)->toString().text, m.at == 0 ? m.text : std::string(m.bytes.begin(), m.bytes.end()));
  }

  auto bytes = arrayOf({'a', 'b', 'c', 'd'}, 1);
  EXPECT_EQ(bytes->readStringBytes(0).text, "");
  EXPECT_EQ(bytes->position(), 1u);
  EXPECT_EQ(bytes->readStringBytes(2).text, "bc");
  EXPECT_EQ(bytes->readStringBytes(100).text, "d");
  EXPECT_EQ(bytes->position(), 4u);

  // The whole content, the position left alone.
  auto partly = arrayOf({0xEF, 0xBB, 0xBF, 'o', 'k'}, 4);
  EXPECT_EQ(partly->toString().text, "ok");
  EXPECT_EQ(partly->position(), 4u);
}

// The target index is its position plus offset: 4 + 2 puts three bytes at 6 to 8 and leaves the
// position at 9. If the sum lies past the end, as 1 + 5 does with two bytes, the bytes follow the
// last one and no gap is filled. A length above what the source has left is cut, 99 becoming 5.
TEST_F(FlByteArrayTest, ReadBytesLandsAtTheTargetsPositionPlusOffset) {
  const struct {
    const char* name;
    uint32_t targetLength, targetPosition, offset, length;
    Bytes targetAfter;
    uint32_t targetPositionAfter, sourcePositionAfter;
  } rows[] = {
      {"inside", 10, 4, 2, 3, {0, 0, 0, 0, 0, 0, 1, 2, 3, 0}, 9, 3},
      {"past the end: appended at the end", 2, 1, 5, 2, {0, 0, 1, 2}, 4, 2},
      {"length 0", 3, 0, 0, 0, {0, 0, 0}, 0, 0},
      {"more than is left", 0, 0, 0, 99, {1, 2, 3, 4, 5}, 5, 5},
  };
  for (const auto& row : rows) {
    auto source = arrayOf({1, 2, 3, 4, 5});
    auto target = arrayOf(Bytes(row.targetLength, 0), row.targetPosition);
    source->readBytes(target, row.offset, row.length);
    EXPECT_EQ(bytesOf(*target), row.targetAfter) << row.name;
    EXPECT_EQ(target->position(), row.targetPositionAfter) << row.name;
    EXPECT_EQ(source->position(), row.sourcePositionAfter) << row.name;
  }
}

// Copying starts at the source's position plus offset and is cut at its end: from position 2 with
// offset 1, a length of 5 yields just 4 and 5.
TEST_F(FlByteArrayTest, WriteBytesNeverMovesTheSource) {
  const struct {
    const char* name;
    uint32_t offset, length;
    Bytes written;
  } rows[] = {
      {"two after the position", 0, 2, {3, 4}},
      {"offset", 1, 5, {4, 5}},
      {"length 0", 0, 0, {}},
      {"offset beyond what is left", 3, 1, {}},
  };
  for (const auto& row : rows) {
    auto source = arrayOf({1, 2, 3, 4, 5}, 2);
    auto target = fl_make_byte_array();
    target->writeBytes(source, row.offset, row.length);
    EXPECT_EQ(bytesOf(*target), row.written) << row.name;
    EXPECT_EQ(source->position(), 2u) << row.name;
  }
  auto source = arrayOf({1, 2, 3, 4, 5}, 1);
  auto target = fl_make_byte_array();
  target->writeBytes(source, 2);  // the rest after position + offset
  target->writeBytes(source);     // everything after the position
  EXPECT_EQ(bytesOf(*target), (Bytes{4, 5, 2, 3, 4, 5}));
}

TEST_F(FlByteArrayTest, CopiesWithinOneArrayTakeTheBytesFirst) {
  auto self = arrayOf({1, 2, 3, 4}, 0);
  // Bytes 2, 3, 4 from index 1 go to index 0, and the old last 4 stays. The array is source and
  // target at once, so its position moves by the three bytes written.
  self->writeBytes(self, 1, 3);  // overlapping source and destination
  EXPECT_EQ(bytesOf(*self), (Bytes{2, 3, 4, 4}));
  EXPECT_EQ(self->position(), 3u);

  Bytes hundred(100);
  for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = uint8_t(i);
  auto reader = arrayOf(hundred, 0);
  reader->readBytes(reader, 100, 100);  // into itself past its end: the storage grows and moves
  Bytes twice = hundred;
  twice.insert(twice.end(), hundred.begin(), hundred.end());
  EXPECT_EQ(bytesOf(*reader), twice);
  EXPECT_EQ(reader->position(), 200u);
}

TEST_F(FlByteArrayTest, AShortReadConsumesNothingAndLaterWritesStore) {
  auto array = arrayOf({1, 2, 3}, 1);
  // Four bytes are asked for and two are left. The refusal uses none of them and leaves the stream
  // good, so they can still be read as 0x0302.
  EXPECT_EQ(errorOf([&] { array->readInt32(); }), "FLByteArray_impl::StreamBuff::read error");
  EXPECT_EQ(array->position(), 1u);
  EXPECT_TRUE(array->good());
  EXPECT_EQ(array->readInt16(), 0x0302);
  EXPECT_EQ(errorOf([&] { array->readUint8(); }), "FLByteArray_impl::StreamBuff::read error");
  array->writeInt32(0x0A0B0C0D);
  EXPECT_EQ(bytesOf(*array), (Bytes{1, 2, 3, 0x0D, 0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(array->position(), 7u);
}

TEST_F(FlByteArrayTest, PositionsAndTheLengthLimit) {
  auto array = arrayOf({1, 2, 3});
  array->setPosition(2);
  EXPECT_EQ(array->bytesAvailable(), 1u);
  array->setPosition(99);  // kept inside the bytes
  EXPECT_EQ(array->position(), 3u);
  array->setPosition(-5);
  EXPECT_EQ(array->position(), 0u);
  // A mismatch of the two stream sides is refused.
  array->get();  // through the stream: only the read side moves
  EXPECT_EQ(errorOf([&] { array->position(); }), "FLByteArray_impl::StreamBuff::getPos error");
  // Setting the position brings the read and write sides back together, after which position()
  // answers again.
  array->setPosition(0);
  EXPECT_EQ(array->position(), 0u);
  // A write that would pass 2^32 - 1 bytes changes nothing.
  const char byte = 0;
  array->setPosition(3);
  // 3 + 0xFFFFFFFF passes the limit. Only one byte stands behind the pointer, so the refusal has
  // to come before the source is read.
  EXPECT_EQ(errorOf([&] { array->writeRaw(&byte, 0xFFFFFFFFu); }), "FLByteArray_impl::StreamBuff::overflow  error");
  EXPECT_EQ(array->length(), 3u);
  EXPECT_EQ(array->position(), 3u);
}

}  // namespace
}  // namespace brisk::fl::flash::utils
