// The host's pack functions over raw cursors. The TOV_RODUVA build has no dictionary or list writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "zu/foundation/crc.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/pack.h"

namespace {

// Runs `fill` on a fresh writer and hands back the finished pack, so a test can state its bytes as
// a short list of write calls.
zuPackVar written(const std::function<void(zuPackWriter&)>& fill) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { fill(w); });
}

// The raw pointer that the C functions take. It is good for as long as the bytes behind it live,
// so the tests keep the `zuPackVar` in a local while they use its cursor.
const void* at(const zuPackVar& v) { return v.cursor(); }

// One value to write and what tovPackReadOne must report for it. The `what` text is the label
// printed when a check on the row fails.
struct ReadRow {
  const char* what;
  std::function<void(zuPackWriter&)> fill;
  uint8_t type;
  // Compared for types 2 and 9 alone, so the 0 in the null, vector and blob rows is a filler.
  int64_t integer;   // integers, booleans and counts
  // For a list that holds something, the cursor that follows is its own first element; for a
  // scalar it is the next value in the outer list.
  bool followed;     // the cursor that follows is not null
};

// Each value stands alone in a list, followed by a 7 (or by nothing when `last`).
TEST(PackRead, OneValueOfEachKind) {
  const uint8_t blob[3] = {1, 2, 3};
  const std::vector<ReadRow> rows = {
      {"true", [](zuPackWriter& w) { w.writeBool(true); }, 2, 1, true},
      {"false", [](zuPackWriter& w) { w.writeBool(false); }, 2, 0, true},
      {"uint", [](zuPackWriter& w) { w.writeUInt(4000000000u); }, 2, 4000000000, true},
      {"int", [](zuPackWriter& w) { w.writeInt(-5); }, 2, -5, true},
      {"null", [](zuPackWriter& w) { w.writeNull(); }, 0, 0, true},
      {"tagged anchored int",
       [](zuPackWriter& w) {
         // Anchor and tag are set before the value they belong to. The read goes through both and
         // still reports type 2 with 12.
         w.setAnchor(zuKey("a"));
         w.setTag(zuKey("t"));
         w.writeInt(12);
       },
       2, 12, true},
      {"empty list", [](zuPackWriter& w) { zuPackWriter::ListScope l(w); }, 9, 0, false},
      {"list of two",
       [](zuPackWriter& w) {
         zuPackWriter::ListScope l(w);
         w.writeInt(1);
         w.writeInt(2);
       },
       9, 2, true},
      {"vector", [](zuPackWriter& w) { const float v[4] = {1, 2, 3, 4}; w.writeVector(v); }, 255, 0, false},
      {"blob", [&](zuPackWriter& w) { w.writeBlob(blob, 3); }, 7, 0, true},
  };
  for (const ReadRow& r : rows) {
    // Builds the list [value, 7]. Reading starts at `list.begin()`, the first element, and not at
    // the list's own header.
    zuPackVar list = written([&](zuPackWriter& w) {
      zuPackWriter::ListScope l(w);
      r.fill(w);
      w.writeInt(7);
    });
    tovPackReadResult out;
    const void* next = tovPackReadOne(at(list.begin()), &out);
    EXPECT_EQ(out.type, r.type) << r.what;
    // Booleans and integers share type 2, and a list puts its element count in the same field, so
    // one comparison serves them all.
    if (r.type == 2 || r.type == 9) {
      EXPECT_EQ(out.value.i, r.integer) << r.what;
    }
    EXPECT_EQ(next != nullptr, r.followed) << r.what;
    if (r.type == 7) {
      EXPECT_EQ(std::memcmp(out.value.p, blob, 3), 0);
    }
    // A scalar is followed by the 7.
    if (next && r.type != 9) {
      tovPackReadResult seven;
      EXPECT_EQ(tovPackReadOne(next, &seven), nullptr) << r.what;   // only the end marker is left
      EXPECT_EQ(seven.value.i, 7) << r.what;
    }
  }
  tovPackReadResult out;
  // A null cursor is accepted: the result is null and `out` is still filled in, with the same type
  // 255 that the vector row gets.
  EXPECT_EQ(tovPackReadOne(nullptr, &out), nullptr);
  EXPECT_EQ(out.type, 255);
}

TEST(PackRead, FloatsAndTexts) {
  zuPackVar list = written([](zuPackWriter& w) {
    zuPackWriter::ListScope l(w);
    w.writeFloat(1.5f);
    w.writeString("abc");
    w.writeString("");
  });
  tovPackReadResult out;
  // Reading the list itself enters it: `c` now stands at 1.5. Each later read reports one element
  // and returns the cursor of the next.
  const void* c = tovPackReadOne(at(list), &out);
  c = tovPackReadOne(c, &out);
  EXPECT_EQ(out.type, 4);
  EXPECT_EQ(out.value.f, 1.5f);
  c = tovPackReadOne(c, &out);
  EXPECT_EQ(out.type, 6);
  EXPECT_STREQ(static_cast<const char*>(out.value.p), "abc");
  // Null here means that nothing follows, not that the read failed: `out` holds the empty string,
  // as a pointer to a terminator and not as null.
  EXPECT_EQ(tovPackReadOne(c, &out), nullptr);
  EXPECT_EQ(out.type, 6);
  EXPECT_STREQ(static_cast<const char*>(out.value.p), "");
}

// Three items whose order the tests count on: "name" with the string "ann" under anchor "n",
// "tagged" with 3 under tag "kind", and "again" with an alias to "n". The anchor and the tag are
// set after the key, so they go to the value and not to the item.
zuPackVar dictionary() {
  return written([](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("name"));
    w.setAnchor(zuKey("n"));
    w.writeString("ann");
    w.writeKey(zuKey("tagged"));
    w.setTag(zuKey("kind"));
    w.writeInt(3);
    w.writeKey(zuKey("again"));
    w.writeAlias(zuKey("n"));
  });
}

TEST(PackRead, ItemsKeysWrappersAndAliases) {
  zuPackVar dict = dictionary();
  tovPackReadResult out;
  // Reading a dictionary works as for a list: `out` gets the type and the count of 3, and the
  // returned cursor is the first item.
  const void* item = tovPackReadOne(at(dict), &out);
  EXPECT_EQ(out.type, 10);
  EXPECT_EQ(out.value.i, 3);

  // An item reads as its key and is not stepped over.
  EXPECT_EQ(tovPackReadOne(item, &out), item);
  EXPECT_EQ(out.type, 12);
  EXPECT_STREQ(out.value.key.text, "name");
  // The hash covers the four characters of the text without its terminator.
  EXPECT_EQ(out.value.key.crc, zuCrc32("name", 4));
  tov::Key key;
  tovPackGetItemKey(item, &key);
  EXPECT_STREQ(key.text, "name");
  // This cursor stands before the value's wrapper, so the anchor can still be read from it.
  // tovPackReadOne then goes through the wrapper to "ann".
  const void* value = tovPackGetItemValue(item);
  tovPackGetAnchor(value, &key);
  EXPECT_STREQ(key.text, "n");
  tovPackReadOne(value, &out);
  EXPECT_STREQ(static_cast<const char*>(out.value.p), "ann");

  // Steps count from the item given: 1 leads from "name" to "tagged", and 2 leads to "again".
  const void* second = tovPackNext(item, 1);
  tovPackGetTag(tovPackGetItemValue(second), &key);
  EXPECT_STREQ(key.text, "kind");
  // `key` still holds "kind" from the call before. A value without an anchor must clear both
  // fields and not leave the old ones standing.
  tovPackGetAnchor(tovPackGetItemValue(second), &key);
  EXPECT_EQ(key.text, nullptr);
  EXPECT_EQ(key.crc, 0u);

  // An alias is reported as type 15 with the name it refers to. It is not followed, so "ann" does
  // not appear here.
  tovPackReadOne(tovPackGetItemValue(tovPackNext(item, 2)), &out);
  EXPECT_EQ(out.type, 15);
  EXPECT_STREQ(out.value.key.text, "n");

  // Past the last value: the end marker, not null.
  const void* end = tovPackNext(item, 10);
  // Ten steps over three items stop at the end marker and do not run on past it. The assertion
  // comes first because the next line reads through the pointer.
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(*static_cast<const uint8_t*>(end), 0x85);
}

TEST(PackRead, FindByHashOnly) {
  zuPackVar dict = dictionary();
  tovPackReadResult out;
  // The text is wrong on purpose and the hash is that of "tagged". Finding 3 shows that the lookup
  // compares hashes and ignores the text.
  const tov::Key sameHash("different text", zuCrc32("tagged", 6));
  tovPackReadOne(tovPackFind(at(dict), &sameHash), &out);
  EXPECT_EQ(out.value.i, 3);
  const tov::Key absent("absent");
  EXPECT_EQ(tovPackFind(at(dict), &absent), nullptr);
  EXPECT_EQ(tovPackFind(nullptr, &absent), nullptr);
}

TEST(PackRead, MisuseIsLoggedAndYieldsNothing) {
  zuPackVar dict = dictionary();
  CapturedLog log;
  tov::Key key("x");
  // `key` starts out as "x", so the null text and zero hash below show that a refused call clears
  // it.
  tovPackGetItemKey(at(dict), &key);   // a dictionary, not an item
  EXPECT_EQ(key.text, nullptr);
  EXPECT_EQ(key.crc, 0u);
  EXPECT_EQ(tovPackGetItemValue(at(dict)), nullptr);
  // A null output pointer is turned away before the cursor is looked at. That is why the "item"
  // message below is counted once, although tovPackGetItemKey is called twice on a dictionary.
  tovPackGetItemKey(at(dict), nullptr);
  tovPackGetAnchor(at(dict), nullptr);
  tovPackGetTag(at(dict), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"<zuPackVar::key()> itemではないためkeyを持っていません\""), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"<zuPackVar::value()> valueを持っていません\""), 1);
  for (const char* fn : {"tovPackGetItemKey", "tovPackGetAnchor", "tovPackGetTag"})
    EXPECT_EQ(log.count(zuLOG_ERROR, std::string("<") + fn + "> key は必ず有効なポインタを指定してください"), 1) << fn;
}

TEST(PackRead, SkipFindsTheRootOfAFile) {
  zuPackVar value = written([](zuPackWriter& w) { w.writeInt(42); });
  // A file header with the root right after it, then the value behind a padding byte.
  std::vector<uint8_t> file(16, 0);
  // Four bytes are copied from a three-letter literal, so its terminating zero is part of the
  // magic.
  std::memcpy(file.data(), "ZPK", 4);
  file[4] = 2;
  // The root's offset: 16 is the first byte after the header. The padding byte goes there and the
  // value starts at 17, so the skip has to pass both.
  file[6] = 16;
  file.push_back(0x84);
  file.insert(file.end(), value.cursor(), value.cursor() + 2);
  tovPackReadResult out;
  tovPackReadOne(tovPackSkip(file.data()), &out);
  EXPECT_EQ(out.value.i, 42);
  file[4] = 4;   // not a header of a version this reads: the bytes themselves
  EXPECT_EQ(tovPackSkip(file.data()), file.data());
  EXPECT_EQ(tovPackSkip(nullptr), nullptr);
}

// tovPackSkip tests four bytes of file magic at any cursor it is given; the API's own blocks keep that
// test inside them (an address-sanitized run stops at a read past one), "90" being the one-byte
// integer 'Z' that begins the magic.
TEST(PackRead, SkipAtAnyCursorOfTheApisBlocksStaysInsideThem) {
  const struct {
    const char* text;
    bool yaml;
    // The integer itself for the bare numbers and the element count for the lists, so "[90, 90]"
    // gives 2.
    int64_t value;
  } rows[] = {{"0", false, 0}, {"90", false, 90}, {"[90]", true, 1}, {"[90, 90]", false, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.text) + (row.yaml ? " (YAML)" : " (JSON)"));
    tov::Memory* block = nullptr;
    // On success the caller owns a reference to the block and gives it back at the end of the
    // round.
    ASSERT_EQ(row.yaml ? tovPackParseYaml(row.text, &block) : tovPackParseJson(row.text, &block), 0);
    void* data = nullptr;
    tovGetMemoryPointer(block, &data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t size = tovGetMemorySize(block);
    const void* root = tovPackCheck(bytes, size);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tovPackSkip(bytes), root);
    tovPackReadResult out;
    tovPackReadOne(root, &out);
    EXPECT_EQ(out.value.i, row.value);
    // The end marker, then at least three zero bytes.
    const auto* end = static_cast<const uint8_t*>(tovPackNext(root, 1));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, 0x85);
    // Checked before the loop, which reads up to `end + 3` and would otherwise leave a block that
    // is too short.
    ASSERT_GE(bytes + size - end, 4);
    for (const uint8_t* p = end + 1; p < end + 4; ++p) EXPECT_EQ(*p, 0);
    // Called for its reads alone; the results are dropped. A 90 right before the marker is
    // followed by 0x85 and at least three zeros, so four bytes from it are still in the block.
    for (uint32_t i = 0; i < size; ++i) (void)tovPackSkip(bytes + i);
    tovMemoryRelease(block);
  }
}

TEST(PackRead, CheckTakesOnlyAWholeValueWithinItsBytes) {
  zuPackVar value = written([](zuPackWriter& w) {
    zuPackWriter::ListScope l(w);
    w.writeString("abc");
    w.writeInt(7);
  });
  // The range up to `end()` includes the marker after the root, which the rows below cut off.
  const std::vector<uint8_t> bytes(value.cursor(), value.end());
  std::vector<uint8_t> file(16, 0);
  std::memcpy(file.data(), "ZPK", 4);
  file[4] = 2;
  file[6] = 16;
  file.insert(file.end(), bytes.begin(), bytes.end());
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    bool found;
  } rows[] = {
      {"a pack file", file, true},
      {"the bare value", bytes, true},
      {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 2), false},
      {"without the end marker after the root", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), false},
      {"a file cut inside its header", std::vector<uint8_t>(file.begin(), file.begin() + 10), false},
      {"a root offset past the end", [&] {
         // Works on a copy so that `file` stays intact. 0xF0 makes the offset 240, while the file
         // holds 16 header bytes and one short list.
         std::vector<uint8_t> far = file;
         far[6] = 0xF0;
         return far;
       }(), false},
      {"one byte", {0x84}, false},
      {"no bytes", {}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const void* root = tovPackCheck(row.data.data(), row.data.size());
    EXPECT_EQ(root != nullptr, row.found);
    // Both accepted rows must lead to the same list of two, so for the file the root returned is
    // the value and not the header.
    if (!root) continue;
    tovPackReadResult out;
    tovPackReadOne(root, &out);
    EXPECT_EQ(out.type, 9);
    EXPECT_EQ(out.value.i, 2);
  }
  EXPECT_EQ(tovPackCheck(nullptr, 4), nullptr);
}

TEST(PackCopy, ElementTypesAndSizes) {
  // A typed array is copied from the first index, a list from its first element.
  zuPackVar array = written([](zuPackWriter& w) {
    const int64_t v[3] = {10, 20, 30};
    w.writeIntArray(v, 3);
  });
  zuPackVar list = written([](zuPackWriter& w) {
    zuPackWriter::ListScope l(w);
    w.writeInt(1);
    w.writeFloat(2.5f);
    w.writeInt(3);
  });
  int32_t i32[4] = {};
  int64_t i64[4] = {};
  float f32[4] = {};
  double f64[4] = {};
  tovPackCopyArgs a{};
  // Starting at index 1 of three elements leaves two. The result is the number copied, 2, and not
  // the room of 4.
  a.first = 1;
  a.maxCount = 4;
  // Element types use the codes that reading reports: 2 for integers, 4 for floats, 6 for strings.
  // The size is the width in bytes of one destination element.
  a.elementType = 2, a.elementSize = 4, a.destination = i32;
  EXPECT_EQ(tovPackCopyTo(at(array), &a), 2);
  EXPECT_EQ(i32[0], 20);
  EXPECT_EQ(i32[1], 30);
  a.elementSize = 8, a.destination = i64;
  EXPECT_EQ(tovPackCopyTo(at(array), &a), 2);
  EXPECT_EQ(i64[1], 30);
  a.first = 0;
  // Here the limit decides: the list has three elements and two are copied. The first is the
  // integer 1, which goes into a float array and is counted like the rest.
  a.maxCount = 2;
  a.elementType = 4, a.elementSize = 4, a.destination = f32;
  EXPECT_EQ(tovPackCopyTo(at(list), &a), 2);
  EXPECT_EQ(f32[1], 2.5f);
  a.elementSize = 8, a.destination = f64;
  EXPECT_EQ(tovPackCopyTo(at(list), &a), 2);
  EXPECT_EQ(f64[1], 2.5);
  // Two-byte floats, two-byte integers and type 3 are refused with -100. The sign tells a refusal
  // from a count, so a caller must look at it before using the result as one.
  for (auto [type, size] : {std::pair{4, 2}, std::pair{2, 2}, std::pair{3, 4}}) {
    a.elementType = uint8_t(type), a.elementSize = size;
    EXPECT_EQ(tovPackCopyTo(at(list), &a), -100) << type << "/" << size;
  }

  zuPackVar texts = written([](zuPackWriter& w) {
    zuPackWriter::ListScope l(w);
    w.writeString("x");
    w.writeString("yz");
  });
  const char* strings[2] = {};
  // Starts again from zeros so that no field of the earlier copies carries over.
  a = tovPackCopyArgs{};
  // Strings arrive as `const char*` elements, and an element size of 0 is accepted for them.
  a.elementType = 6, a.elementSize = 0, a.maxCount = 2, a.destination = strings;
  EXPECT_EQ(tovPackCopyTo(at(texts), &a), 2);
  EXPECT_STREQ(strings[1], "yz");
}

TEST(PackWrite, FormatResults) {
  // With no buffer the call just measures: it returns the bytes needed, which the second call then
  // writes and returns again.
  const int32_t need = tovPackFormatWrite(nullptr, 0, "{'name':s, 'size':i}", "a long enough name", 3);
  // More than 16 is needed so that the 16-byte buffer further down is surely too short. Stopping
  // here also keeps a negative result from becoming a huge vector size.
  ASSERT_GT(need, 16);
  std::vector<uint8_t> buffer(size_t(need), 0);
  EXPECT_EQ(tovPackFormatWrite(buffer.data(), buffer.size(), "{'name':s, 'size':i}", "a long enough name", 3), need);
  const tov::Key size("size");
  tovPackReadResult out;
  tovPackReadOne(tovPackFind(buffer.data(), &size), &out);
  EXPECT_EQ(out.value.i, 3);

  CapturedLog quiet;
  uint8_t small[16];
  // Too little room is an error code here and not the size needed, unlike tovPackWriteDict.
  EXPECT_EQ(tovPackFormatWrite(small, sizeof small, "{'name':s, 'size':i}", "a long enough name", 3), -93);
  // The unknown letter `z` gives its own code, -100, though the buffer is the same short one.
  EXPECT_EQ(tovPackFormatWrite(small, sizeof small, "{'name':z}", 1), -100);
}

#ifndef TOV_RODUVA
TEST(PackWrite, DictionariesAndListsOfCopies) {
  zuPackVar dict = dictionary();
  const tov::Key name("name");
  const void* nameValue = tovPackFind(at(dict), &name);
  zuPackVar three = written([](zuPackWriter& w) { w.writeInt(3); });
  // The items point at values in two other packs, which must stay alive until the writing is done.
  // A null value is allowed and is written as a null, read back below as type 0.
  const tovPackDictItem items[] = {{"first", at(three)}, {"second", nameValue}, {"none", nullptr}};

  const int32_t need = tovPackWriteDict(nullptr, 0, items, 3);
  // The buffer is 32 bytes larger than needed and filled with 0xEE, so the call must return the
  // bytes it wrote and not the capacity, and stale bytes cannot pass for zeros.
  std::vector<uint8_t> buffer(size_t(need) + 32, 0xEE);
  EXPECT_EQ(tovPackWriteDict(buffer.data(), buffer.size(), items, 3), need);
  tovPackReadResult out;
  EXPECT_NE(tovPackReadOne(buffer.data(), &out), nullptr);
  EXPECT_EQ(out.type, 10);
  EXPECT_EQ(out.value.i, 3);   // the real count, though opened with the largest
  const tov::Key second("second");
  tovPackReadOne(tovPackFind(buffer.data(), &second), &out);
  EXPECT_STREQ(static_cast<const char*>(out.value.p), "ann");
  const tov::Key none("none");
  tovPackReadOne(tovPackFind(buffer.data(), &none), &out);
  EXPECT_EQ(out.type, 0);

  uint8_t small[4];
  // The result is the same as on success, so a caller must compare it with the capacity to learn
  // whether anything usable was written.
  EXPECT_EQ(tovPackWriteDict(small, sizeof small, items, 3), need);   // still the size it needs

  const void* values[] = {at(three), nullptr};
  const int32_t listNeed = tovPackWriteList(nullptr, 0, values, 2);
  std::vector<uint8_t> listBytes(static_cast<size_t>(listNeed));
  EXPECT_EQ(tovPackWriteList(listBytes.data(), listBytes.size(), values, 2), listNeed);
  // The cursor returned for the list is its first element, the copied 3.
  const void* first = tovPackReadOne(listBytes.data(), &out);
  EXPECT_EQ(out.type, 9);
  EXPECT_EQ(out.value.i, 2);
  tovPackReadOne(first, &out);
  EXPECT_EQ(out.value.i, 3);
}
#endif

TEST(PackText, ParsedTextsAndTheJson5Form) {
  tov::Memory* block = nullptr;
  ASSERT_EQ(tovPackParseJson("{\"a\": [1, 2], \"b\": \"x\"}", &block), 0);
  void* bytes = nullptr;
  tovGetMemoryPointer(block, &bytes);
  const tov::Key a("a");
  tovPackReadResult out;
  tovPackReadOne(tovPackFind(tovPackSkip(bytes), &a), &out);
  EXPECT_EQ(out.type, 9);
  EXPECT_EQ(out.value.i, 2);

  // From here `value` owns the block, so there is no release call for it, while `text` and `yaml`
  // are released by hand.
  tov::PackVar value(block, tovPackSkip(bytes));   // takes the block's reference
  tov::Memory* text = tovPackVar_toJson5(&value);
  ASSERT_NE(text, nullptr);
  void* chars = nullptr;
  tovGetMemoryPointer(text, &chars);
  const std::string json5(static_cast<const char*>(chars));
  EXPECT_NE(json5.find('a'), std::string::npos);
  EXPECT_NE(json5.find('x'), std::string::npos);
  // The block's size counts the terminating zero, which also makes it right to build the string
  // from the bare pointer above.
  EXPECT_EQ(tovGetMemorySize(text), json5.size() + 1);
  tovMemoryRelease(text);

  tov::Memory* yaml = nullptr;
  ASSERT_EQ(tovPackParseYaml("base: &b 5\ncopy: *b\n", &yaml), 0);
  tovGetMemoryPointer(yaml, &bytes);
  const tov::Key copy("copy");
  // The alias comes back as type 15 with the name "b" and not as the 5 it refers to.
  tovPackReadOne(tovPackFind(tovPackSkip(bytes), &copy), &out);
  EXPECT_EQ(out.type, 15);
  EXPECT_STREQ(out.value.key.text, "b");
  tovMemoryRelease(yaml);

  CapturedLog quiet;
  tov::Memory* bad = nullptr;
  EXPECT_EQ(tovPackParseJson("{\"a\": ", &bad), -98);
  // A failed parse leaves the output null, so there is nothing to release.
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(tovPackParseJson("{}", nullptr), -100);
}

// A list that announces four values and holds one integer, inside a container that goes on after it
// (a list [damaged, 7], a dictionary {a: damaged, b: 7}), as a damaged file or a host's own bytes may
// hold it. Stepping over it, the inner layer's check stops at the missing values; no exception reaches
// the host: each function gives its own failure value and says so in one line.
TEST(PackDamaged, EachFunctionAnswersItsFailureValue) {
  // Builds the pack undamaged with the writer and then patches one byte, since the scopes write
  // the count that matches what was put in.
  const auto around = [](bool dict) {
    zuPackVar whole = written([&](zuPackWriter& w) {
      const auto damaged = [&] {
        zuPackWriter::ListScope l(w, 1);
        w.writeInt(1);
      };
      if (dict) {
        zuPackWriter::DictScope d(w, 2);
        w.writeKey(zuKey("a"));
        damaged();
        w.writeKey(zuKey("b"));
        w.writeInt(7);
      } else {
        zuPackWriter::ListScope l(w, 2);
        damaged();
        w.writeInt(7);
      }
    });
    std::vector<uint8_t> bytes(whole.cursor(), whole.end());
    // The search starts one byte in, past the outer container's own header, and finds the header
    // of the inner list of one.
    const auto inner = std::find(bytes.begin() + 1, bytes.end(), uint8_t(0xC1));
    EXPECT_NE(inner, bytes.end());
    // 0xC1 becomes 0xC4, so the count goes from one to four while no other byte moves. The test
    // for the end is needed because EXPECT_NE does not stop, and ASSERT_NE cannot be used in a
    // lambda that returns a value.
    if (inner != bytes.end()) *inner = 0xC4;
    bytes.insert(bytes.end(), 8, 0x85);   // end markers after the pack, as blocks end
    return bytes;
  };
  const std::vector<uint8_t> list = around(false), dict = around(true);
  zuSetAssertionHook({});   // no hook: a failed check throws, as before any instance exists
  CapturedLog quiet;
  const tov::Key b("b");
  int32_t ints[8] = {};
  tovPackCopyArgs copy{};
  copy.destination = ints;
  copy.elementType = 2;
  copy.elementSize = 4;
  copy.maxCount = 8;
  // The output may be null when just the cursor is wanted. The result points into `list`, which
  // outlives the rows that use it.
  const void* damaged = tovPackReadOne(list.data(), nullptr);   // the damaged list, read without stepping over it
  // The functions that step over a value; the others read a header or a key, or copy tokens.
  struct Row {
    const char* function;
    std::function<bool()> failed;   // the call answered its failure value
  };
  const std::vector<Row> rows = {
      {"tovPackNext", [&] { return tovPackNext(damaged, 1) == nullptr; }},
      {"tovPackFind", [&] { return tovPackFind(dict.data(), &b) == nullptr; }},
      {"tovPackCopyTo", [&] { return tovPackCopyTo(list.data(), &copy) == 0; }},
      {"tovPackVar_toJson5",
       [&] {
         tov::Memory* block = nullptr;
         EXPECT_EQ(tovMemoryReference(list.data(), uint32_t(list.size()), &block), 0);
         // Takes over the reference made above, so the block is let go when the row returns, while
         // `list` still lives.
         const tov::PackVar value(block, list.data());
         return tovPackVar_toJson5(&value) == nullptr;
       }},
  };
  for (const Row& row : rows) {
    // Starts as false so that a call that throws also fails the next check.
    bool failed = false;
    EXPECT_NO_THROW(failed = row.failed()) << row.function;
    EXPECT_TRUE(failed) << row.function;
    // One log serves all rows. The function's name in the message keeps the counts apart, so each
    // must be exactly 1.
    EXPECT_EQ(quiet.count(zuLOG_ERROR, std::string("<") + row.function + "> the pack is damaged: assertion failure!!"), 1)
        << row.function;
  }
}

}  // namespace
