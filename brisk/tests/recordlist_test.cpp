/*
 * Checks the byte form of saved objects and who owns a thumbnail's pixels. The helpers build
 * records by hand, byte by byte, so the expected lists do not come from the writer under test.
 * Objects go into an area under a name, are written as one list, are read back and, in the first
 * test, written again; the reader also gets hand-made lists with records it must skip or stop at.
 * The last test leaves lists aside and follows a pixel block through assigning, copying and
 * taking.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brisk/fw/db/databaseobject.h"

namespace brisk::fw::db {
namespace {

using Bytes = std::vector<uint8_t>;

// Puts the highest byte first: 0x0102 becomes six zero bytes, then 1, then 2.
void appendBig64(Bytes& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// One record as stored: type, version and size as 8-byte numbers, the name and NUL, the payload.
Bytes record(uint64_t type, uint64_t version, uint64_t size, const std::string& name, const Bytes& payload) {
  Bytes out;
  appendBig64(out, type);
  appendBig64(out, version);
  // The size is the caller's number and is not measured from the payload, so a test can state one
  // that disagrees with the bytes that follow.
  appendBig64(out, size);
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The NUL counts towards a payload's size: "abc" takes 4 bytes and an empty text 1.
Bytes textBytes(const std::string& text) {
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A thumbnail payload: three texts, value, block length and block.
Bytes thumbnailPayload(const std::string& a, const std::string& b, const std::string& c, uint64_t value,
                       uint64_t blockLength, const Bytes& block) {
  // With empty texts and no block this is 3 NULs and two 8-byte numbers, 19 bytes. "A", "", "CC"
  // and a block of 3 give 2 + 1 + 3 + 16 + 3 = 25. As with a record's size, `blockLength` may
  // differ from the real length of `block`.
  Bytes out = concat({textBytes(a), textBytes(b), textBytes(c)});
  appendBig64(out, value);
  appendBig64(out, blockLength);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

TEST(RecordList, WritesTheByteFormOfEachKind) {
  struct Row {
    const char* what;
    std::function<DatabaseObjectPtr()> make;
    Bytes bytes;
  };
  const Row rows[] = {
      {"integer -1", [] {
         auto o = std::make_unique<DatabaseObjectInteger>();
         o->value = -1;
         return DatabaseObjectPtr(std::move(o));
       },
       record(1, 1, 8, "n", Bytes(8, 0xff))},
      {"empty text", [] { return DatabaseObjectPtr(std::make_unique<DatabaseObjectString>()); },
       record(2, 1, 1, "n", Bytes{0})},
      {"text", [] {
         auto o = std::make_unique<DatabaseObjectString>();
         o->text = "abc";
         return DatabaseObjectPtr(std::move(o));
       },
       record(2, 1, 4, "n", textBytes("abc"))},
      {"empty thumbnail", [] { return DatabaseObjectPtr(std::make_unique<DatabaseObjectThumbnail>()); },
       record(3, 1, 19, "n", thumbnailPayload("", "", "", 0, 0, {}))},
      {"thumbnail", [] {
         auto o = std::make_unique<DatabaseObjectThumbnail>();
         ThumbnailInfo info;
         std::strcpy(info.texts[0], "A");
         std::strcpy(info.texts[2], "CC");
         info.value = 0x0102;
         // This array ends with the lambda while the object lives on, so the expected bytes depend
         // on `assign` having copied it.
         uint8_t pixels[3] = {7, 8, 9};
         info.pixels = pixels;
         info.pixelLength = 3;
         o->assign(info);
         return DatabaseObjectPtr(std::move(o));
       },
       record(3, 1, 25, "n", thumbnailPayload("A", "", "CC", 0x0102, 3, {7, 8, 9}))},
  };
  for (const Row& row : rows) {
    AreaMap area;
    // The record's name comes from the map key; the objects made above are given none.
    area["n"] = row.make();
    EXPECT_EQ(writeRecordList(area), row.bytes) << row.what;
    std::vector<DatabaseObjectPtr> back = readRecordList(row.bytes.data(), row.bytes.size());
    ASSERT_EQ(back.size(), 1u) << row.what;
    EXPECT_EQ(back[0]->name(), "n");
    // Writing the object that was read and comparing bytes again covers the fields of each kind
    // without a comparison per kind: a field lost in reading would change the second list.
    AreaMap again;
    again["n"] = std::move(back[0]);
    EXPECT_EQ(writeRecordList(again), row.bytes) << row.what;
  }
}

TEST(RecordList, ObjectsAreWrittenInByteOrderOfTheirNames) {
  AreaMap area;
  // Put in out of order on purpose. By first byte the order is B (0x42), a (0x61), b (0x62), then
  // 0xe3; a comparison of signed chars would take 0xe3 as negative and put that name first.
  area["b"] = createObject(DatabaseObject::kInteger);
  area["a"] = createObject(DatabaseObject::kString);
  area["\xe3\x81\x82"] = createObject(DatabaseObject::kInteger);  // above every ASCII name
  area["B"] = createObject(DatabaseObject::kInteger);
  Bytes list = writeRecordList(area);
  std::vector<DatabaseObjectPtr> back = readRecordList(list.data(), list.size());
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0]->name(), "B");
  EXPECT_EQ(back[1]->name(), "a");
  EXPECT_EQ(back[2]->name(), "b");
  EXPECT_EQ(back[3]->name(), "\xe3\x81\x82");
}

TEST(RecordList, RawPixelsRoundTripWordByWord) {
  AreaMap area;
  auto pixels = std::make_unique<DatabaseObjectRawPixel>();
  // Eight different bytes show the byte order: the first must land as 1 and the last as 8. The
  // value in the last word shows that the whole array is carried.
  pixels->words[0] = 0x0102030405060708;
  pixels->words.back() = ~uint64_t(0) - 1;
  area["img"] = std::move(pixels);
  Bytes list = writeRecordList(area);
  // Three 8-byte numbers and "img" with its NUL put the payload at byte 28, so the first word
  // fills bytes 28 to 35.
  ASSERT_EQ(list.size(), 24 + 4 + DatabaseObjectRawPixel::kBytes);
  EXPECT_EQ(list[28], 1);
  EXPECT_EQ(list[35], 8);
  std::vector<DatabaseObjectPtr> back = readRecordList(list.data(), list.size());
  ASSERT_EQ(back.size(), 1u);
  ASSERT_NE(back[0]->asRawPixel(), nullptr);
  EXPECT_EQ(back[0]->asRawPixel()->words, area["img"]->asRawPixel()->words);
}

// Records that this program does not read are stepped over; records that leave the list end it.
TEST(RecordList, ReadsOnlyRecordsThatFitTheirKindAndTheList) {
  // Behind a bad record, "ok" shows that the reader stepped over it by its stated size; in front
  // of one, that what was read before the list ended is kept.
  const Bytes good = record(1, 1, 8, "ok", Bytes(8, 1));
  const std::string longText(128, 'x');
  struct Row {
    const char* what;
    Bytes list;
    std::vector<std::string> names;  // the objects read, in order
  };
  // Sizes follow the 19 bytes of an empty thumbnail: 128 more characters make 147, and blocks of 1
  // and 2 bytes make 20 and 21 while their length fields say 2 and 1. A header's numbers take 24
  // bytes, so 23 cannot hold one. In the last row the low halves are 1, 1 and 8, a plain integer
  // record.
  const Row rows[] = {
      {"unknown type 7, then a good record", concat({record(7, 1, 3, "x", {1, 2, 3}), good}), {"ok"}},
      {"version 2", concat({record(1, 2, 8, "v", Bytes(8, 0)), good}), {"ok"}},
      {"duplicate names both read", concat({good, good}), {"ok", "ok"}},
      {"integer of 4 bytes", concat({record(1, 1, 4, "i", Bytes(4, 0)), good}), {"ok"}},
      {"integer of 9 bytes", concat({record(1, 1, 9, "i", Bytes(9, 0)), good}), {"ok"}},
      {"text without its NUL", concat({record(2, 1, 3, "t", {'a', 'b', 'c'}), good}), {"ok"}},
      {"text with bytes after its NUL", concat({record(2, 1, 4, "t", {'a', 0, 'c', 0}), good}), {"t", "ok"}},
      {"thumbnail text of 128 characters",
       concat({record(3, 1, 147, "th", thumbnailPayload(longText, "", "", 0, 0, {})), good}), {"ok"}},
      {"thumbnail block longer than the rest",
       concat({record(3, 1, 20, "th", thumbnailPayload("", "", "", 0, 2, {1})), good}), {"ok"}},
      {"thumbnail block shorter than the rest",
       concat({record(3, 1, 21, "th", thumbnailPayload("", "", "", 0, 1, {1, 2})), good}), {"ok"}},
      {"thumbnail cut inside its value", concat({record(3, 1, 10, "th", Bytes{0, 0, 0, 1, 2, 3, 4, 5, 6, 7}), good}),
       {"ok"}},
      {"raw pixels of 8 bytes", concat({record(4, 1, 8, "r", Bytes(8, 0)), good}), {"ok"}},
      {"list cut inside a header", concat({good, Bytes(23, 0)}), {"ok"}},
      {"name without its NUL", concat({good, record(1, 1, 0, "", {}), Bytes{'n', 'a', 'm', 'e'}}), {"ok"}},
      {"payload past the list", concat({good, record(1, 1, 8, "p", Bytes(7, 0))}), {"ok"}},
      {"payload size with high bits", concat({good, record(1, 1, 0xffffffff, "p", Bytes(8, 0))}), {"ok"}},
      {"high 32 bits ignored", concat({record(0x100000001, 0x700000001, 0x900000008, "h", Bytes(8, 0))}), {"h"}},
  };
  for (const Row& row : rows) {
    std::vector<DatabaseObjectPtr> back = readRecordList(row.list.data(), row.list.size());
    std::vector<std::string> names;
    for (const auto& object : back) names.push_back(object->name());
    EXPECT_EQ(names, row.names) << row.what;
  }
}

TEST(SaveObjects, CopiesOwnTheirPixels) {
  auto original = std::make_unique<DatabaseObjectThumbnail>();
  ThumbnailInfo info;
  std::strcpy(info.texts[1], "slot");
  uint8_t pixels[4] = {1, 2, 3, 4};
  info.pixels = pixels;
  info.pixelLength = 4;
  original->assign(info);
  ASSERT_NE(original->pixels(), pixels);
  // Given a source object, `createObject` makes a copy with a pixel block of its own, so the two
  // can be changed or destroyed independently.
  DatabaseObjectPtr copy = createObject(DatabaseObject::kThumbnail, original.get());
  ASSERT_NE(copy->asThumbnail(), nullptr);
  EXPECT_NE(copy->asThumbnail()->pixels(), original->pixels());
  EXPECT_EQ(std::memcmp(copy->asThumbnail()->pixels(), pixels, 4), 0);
  EXPECT_STREQ(copy->asThumbnail()->text(1), "slot");
  uint32_t length = 0;
  // Taking hands the block to the caller, who must give it back through `releasePixels`. The
  // object keeps its texts but counts no pixels: its size is the fixed 19 bytes and the 4 letters
  // of "slot".
  uint8_t* taken = original->takePixels(&length);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(original->pixelLength(), 0u);
  EXPECT_EQ(original->getSize(), 19u + 4);
  DatabaseObjectThumbnail::releasePixels(taken);
  EXPECT_EQ(createObject(5), nullptr);
  EXPECT_EQ(createObject(0), nullptr);
}

}  // namespace
}  // namespace brisk::fw::db
