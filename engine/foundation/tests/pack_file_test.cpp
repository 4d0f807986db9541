#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_testutil.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/fs/path.h"
#include "zu/pack/key.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packfile.h"
#include "zu/pack/packvar.h"

namespace {

using packtest::Bytes;
using packtest::hex;

TEST(PackKey, HashesAreTheCommonCrc32) {
  EXPECT_EQ(zuKey("this").hash, 0xFEEE8227u);
  EXPECT_EQ(zuKey("type").hash, 0x8CDE5729u);
  EXPECT_EQ(zuKey("").hash, 0u);
  EXPECT_EQ(zuKey(nullptr).hash, 0u);
  EXPECT_EQ(zuKey("type"), zuKey::fromHash(0x8CDE5729u));
  EXPECT_STREQ(zuKey::fromHash(1).str(), "");
}

TEST(PackKey, FromAnInternedStringTakesItsTextAndStoredHash) {
  const zuInternedString s("node");
  const zuKey k(s);
  EXPECT_EQ(k.text, s.str());
  EXPECT_EQ(k.hash, zuKey("node").hash);
  const zuKey none{zuInternedString()};
  EXPECT_STREQ(none.text, "");
  EXPECT_EQ(none.hash, 0u);
}

TEST(PackNameTable, RegistersEveryTextOfTheTable) {
  // Header with root offset 26: the table "pos", "", "rot", 0x1A, then the root.
  const Bytes file = hex("5A 50 4B 00 02 02 1A 00 00 00 00 00 00 00 00 00 70 6F 73 00 00 72 6F 74 00 1A 05");
  zuPackNameTable names;
  names.addPack(file.data(), file.size());
  EXPECT_EQ(names.size(), 3u);
  EXPECT_STREQ(names.find(zuKey("pos").hash), "pos");
  EXPECT_STREQ(names.find(zuKey("rot").hash), "rot");
  EXPECT_TRUE(names.contains(0));
  EXPECT_TRUE(names.findString(0).isNull());
  EXPECT_STREQ(names.find(0), "");
  EXPECT_EQ(names.findString(zuKey("pos").hash).hash(), zuKey("pos").hash);
  EXPECT_STREQ(names.find(12345), "");
}

TEST(PackNameTable, StaysInsideTheTableAndTheBlock) {
  // The root offset points past the end and the table has no 0x1A: nothing is read past the block.
  const Bytes file = hex("5A 50 4B 00 03 02 FF 00 00 00 00 7F 00 00 00 00 61 62 00 63 64");
  zuPackNameTable names;
  names.addPack(file.data(), file.size());
  EXPECT_STREQ(names.find(zuKey("ab").hash), "ab");
  EXPECT_FALSE(names.contains(zuKey("cd").hash));  // no terminator before the end
  zuPackNameTable none;
  const Bytes noHeader = hex("05");
  none.addPack(noHeader.data(), noHeader.size());
  EXPECT_EQ(none.size(), 0u);
}

// A version-2 file with a name table, a hash-sorted dictionary keyed by hash and PAD bytes between
// tokens: forms the engine reads but never writes.
Bytes foreignFile() {
  Bytes b = hex("5A 50 4B 00 02 07 1E 00 00 00 00 00 00 00 00 00");
  const Bytes table = hex("70 6F 73 00 72 6F 74 00 1A");  // "pos", "rot"
  b.insert(b.end(), table.begin(), table.end());
  b.push_back(0x84);  // padding before the root
  while (b.size() < 0x1E) b.push_back(0x84);
  uint32_t hp = zuKey("pos").hash, hr = zuKey("rot").hash;
  if (hp > hr) std::swap(hp, hr);
  b.insert(b.end(), {0xAD, 0x82});  // DICT8, sorted, 2 items
  b.push_back(0x87);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(hp >> (8 * i)));
  b.insert(b.end(), {0x84, 0x84, 0x01, 0x84});
  b.push_back(0x87);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(hr >> (8 * i)));
  b.insert(b.end(), {0x02, 0x84, 0x85, 0x85});
  return b;
}

TEST(PackRoot, ReadsForeignFormsAndFillsTheNameTable) {
  const Bytes file = foreignFile();
  zuPackNameTable names;
  const uint8_t* root = pack_root(file.data(), file.size(), &names);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root - file.data(), 0x1E);
  EXPECT_STREQ(names.find(zuKey("pos").hash), "pos");
  const zuPackVar v(root, file.data() + file.size());
  EXPECT_TRUE(v.validate());
  const bool posFirst = zuKey("pos").hash < zuKey("rot").hash;
  EXPECT_EQ(v.find(zuKey("pos")).toInt(), posFirst ? 1 : 2);
  EXPECT_EQ(v.find(zuKey("rot")).toInt(), posFirst ? 2 : 1);
  // Copying through the table gives text keys.
  const Bytes copied = packtest::writerBytes([&](zuPackWriter& w) { w.writePackVar(v, &names); });
  const zuPackVar c(copied.data(), copied.data() + copied.size());
  EXPECT_STREQ(c.begin().key().text, posFirst ? "pos" : "rot");
}

TEST(PackRoot, RefusesRootsOutsideTheBlock) {
  const Bytes far = hex("5A 50 4B 00 03 02 10 00 00 00 00 01 00 00 00 00 05");
  EXPECT_EQ(pack_root(far.data(), far.size(), nullptr), nullptr);
  EXPECT_EQ(zuPackVar::fromBytes(far.data(), far.size()).cursor(), nullptr);
  const Bytes atEnd = hex("5A 50 4B 00 03 02 10 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(pack_root(atEnd.data(), atEnd.size(), nullptr), nullptr);
  const Bytes version1 = hex("5A 50 4B 00 01 02 10 00 00 00 00 00 00 00 00 00 05");
  EXPECT_EQ(pack_root(version1.data(), version1.size(), nullptr), nullptr);
}

std::string writeTemp(const Bytes& b) {
  char name[] = "/tmp/packfileXXXXXX";
  const int fd = mkstemp(name);
  FILE* f = fdopen(fd, "wb");
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
  return name;
}

TEST(PackFile, LoadKeepsOnlyADictionaryRoot) {
  struct Row {
    const char* bytes;
    bool buffer;
    bool root;
  };
  const Row rows[] = {
      {"5A 50 4B 00 03 02 10 00 1C 00 00 00 00 00 00 00 AF 01 00 00 00 86 69 64 00 05 85 85", true, true},
      {"5A 50 4B 00 03 02 10 00 13 00 00 00 00 00 00 00 C1 05 85", true, false},  // root is a list
      {"5A 50 4B 00 01 02 10 00 11 00 00 00 00 00 00 00 D0", true, false},        // version 1
      {"D0 85", true, false},                                                    // no header
  };
  for (const Row& r : rows) {
    const std::string path = writeTemp(hex(r.bytes));
    zuPackFile file;
    EXPECT_TRUE(file.load(path.c_str()));
    EXPECT_EQ(file.buffer() != nullptr, r.buffer) << r.bytes;
    EXPECT_EQ(file.root().cursor() != nullptr, r.root) << r.bytes;
    std::remove(path.c_str());
  }
  zuPackFile missing;
  EXPECT_FALSE(missing.load("/tmp/no/such/pack.zpk"));
  EXPECT_EQ(missing.buffer(), nullptr);
  EXPECT_EQ(missing.root().cursor(), nullptr);
}

TEST(PackFile, RootSurvivesTheFileBeingReplaced) {
  const std::string path = writeTemp(hex("5A 50 4B 00 03 02 10 00 1C 00 00 00 00 00 00 00 AF 01 00 00 00 86 69 64 00 05 85 85"));
  zuPackFile file;
  ASSERT_TRUE(file.load(path.c_str()));
  const zuPackVar id = file.root().find(zuKey("id"));
  file.assign(nullptr);
  EXPECT_EQ(id.toInt(), 5);  // the value holds the buffer
  std::remove(path.c_str());
}

TEST(PackFile, LoadResolvesSchemePaths) {
  const std::string path = writeTemp(hex("5A 50 4B 00 03 02 10 00 1C 00 00 00 00 00 00 00 AF 01 00 00 00 86 69 64 00 05 85 85"));
  const std::string saved = zuPath::schemeDir("ws");
  ASSERT_TRUE(zuPath::setSchemeDir("ws", "/tmp"));
  zuPackFile file;
  const std::string schemePath = "ws://" + path.substr(std::strlen("/tmp/"));
  EXPECT_TRUE(file.load(schemePath.c_str()));
  EXPECT_EQ(file.root().find(zuKey("id")).toInt(), 5);
  zuPath::setSchemeDir("ws", saved.c_str());
  std::remove(path.c_str());
}

TEST(PackShortName16, LongNamesKeepAPrefixAndTheirCrc16) {
  zuShortName16 n15, n16, n40a, n40b;
  n15.assign("abcdefghijklmno");
  EXPECT_EQ(std::string(n15.bytes), "abcdefghijklmno");
  EXPECT_EQ(n15.bytes[15], 0);
  const char* sixteen = "abcdefghijklmnop";
  n16.assign(sixteen);
  EXPECT_EQ(std::string(n16.bytes, 13), "abcdefghijklm");
  EXPECT_EQ(n16.bytes[13], 0);
  const uint16_t crc = zuCrc16(sixteen, 16);
  EXPECT_EQ(uint8_t(n16.bytes[14]), crc & 0xFF);
  EXPECT_EQ(uint8_t(n16.bytes[15]), crc >> 8);
  n40a.assign("abcdefghijklmnopqrstuvwxyz0123456789ABCD");
  n40b.assign("abcdefghijklmnopqrstuvwxyz0123456789ABCE");
  EXPECT_FALSE(n40a == n40b);
  zuShortName16 cut, null;
  cut.assign("abcdefgh", 3);
  EXPECT_EQ(std::string(cut.bytes), "abc");
  null.assign(nullptr);
  EXPECT_EQ(null, zuShortName16());
}

}  // namespace
