// The prefab piece: a new piece reads empty texts and an empty set; "filename" and "source" are
// read-only through the property interface; "modified" only adds the non-empty texts it is given,
// kept once each in byte order, until clearModified; findOrCreate finds the node's first prefab
// piece or attaches a new one at the head.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "zu/amf/prefabpiece.h"
#include "zu/pack/packwriter.h"

namespace {

using zu::amf::zuPrefabPiece;
using zu::sg::zuNode;

zuPackVar textValue(const char* text) {
  return zuPackVar::fromWriter([text](zuPackWriter& w) { w.writeString(text); });
}

// A list of texts; a null entry is written as the integer 7.
zuPackVar textList(const std::vector<const char*>& texts) {
  return zuPackVar::fromWriter([&texts](zuPackWriter& w) {
    w.beginList();
    for (const char* t : texts) {
      if (t) {
        w.writeString(t);
      } else {
        // The integer puts an element into the list that is no text, which a list of strings alone
        // could not express. The "non-texts are skipped" row needs it.
        w.writeInt(7);
      }
    }
    w.end();
  });
}

class PrefabTest : public SgDatabaseTest {};

// All three properties are described as COMPOUND, although the first two read as plain texts and
// only "modified" as a list. An unset name has to read as "" so that callers can use toString
// without a check.
TEST_F(PrefabTest, ANewPieceReadsEmptyTextsAndAnEmptySet) {
  zuGrab<zuPrefabPiece> prefab = zuPrefabPiece::create();
  EXPECT_STREQ(prefab->name().str(), "prefab");
  EXPECT_STREQ(prefab->getTypeInfo()->name(), "PrefabPiece");
  EXPECT_STREQ(prefab->getProperty(zuKey("filename")).toString(), "");
  EXPECT_STREQ(prefab->getProperty(zuKey("source")).toString(), "");
  const zuPackVar modified = prefab->getProperty(zuKey("modified"));
  EXPECT_TRUE(modified.isList());
  EXPECT_TRUE(sgStrings(modified).empty());
  for (const char* key : {"filename", "source", "modified"})
    EXPECT_EQ(prefab->findPropertyDescription(zuKey(key))->type, zu::sg::zuPropertyType::COMPOUND) << key;
}

TEST_F(PrefabTest, FilenameAndSourceAreReadOnlyProperties) {
  zuGrab<zuPrefabPiece> prefab = zuPrefabPiece::create();
  prefab->setFilename(zuInternedString("ws://prefabs/door.prefab"));
  prefab->setSource(zuInternedString("editor"));
  for (const char* key : {"filename", "source"}) {
    // A refused write returns false and leaves the value alone: after "changed" is tried on both
    // keys, the reads below still give what the setters stored. The setters are thus the way in
    // used here, past the read-only flag.
    EXPECT_FALSE(prefab->setProperty(zuKey(key), textValue("changed"))) << key;
    const zu::sg::zuPropertyDescriptor* d = prefab->findPropertyDescription(zuKey(key));
    EXPECT_EQ(d->flags & zu::sg::zuPropertyFlags::WRITABLE, 0u) << key;
  }
  EXPECT_STREQ(prefab->getProperty(zuKey("filename")).toString(), "ws://prefabs/door.prefab");
  EXPECT_STREQ(prefab->getProperty(zuKey("source")).toString(), "editor");
  // Setting an empty interned string clears the name, which then reads as "" again.
  prefab->setFilename(zuInternedString());
  EXPECT_STREQ(prefab->getProperty(zuKey("filename")).toString(), "");
}

TEST_F(PrefabTest, ModifiedOnlyAddsNonEmptyTextsInByteOrder) {
  zuGrab<zuPrefabPiece> prefab = zuPrefabPiece::create();
  // The rows share one piece and build on each other, so their order matters and "after" is the
  // whole set so far. Byte order puts "B" (0x42) before "a" (0x61), and "node:piece" before the
  // longer "node:piece.x".
  struct Row {
    const char* what;
    zuPackVar value;
    std::vector<std::string> after;
  } rows[] = {
      {"duplicates and empty texts are dropped", textList({"b", "a", "b", ""}), {"a", "b"}},
      {"a second write adds to the first", textList({"node:piece.x", "B"}), {"B", "a", "b", "node:piece.x"}},
      {"a text that starts another comes first; non-texts are skipped", textList({"node:piece", nullptr}),
       {"B", "a", "b", "node:piece", "node:piece.x"}},
      {"an empty list changes nothing", textList({}), {"B", "a", "b", "node:piece", "node:piece.x"}},
      {"a single text is no list and changes nothing", textValue("c"), {"B", "a", "b", "node:piece", "node:piece.x"}},
  };
  for (const Row& r : rows) {
    // The write reports success even when it adds nothing, as with the empty list and the single
    // text "c".
    EXPECT_TRUE(prefab->setProperty(zuKey("modified"), r.value)) << r.what;
    EXPECT_EQ(sgStrings(prefab->getProperty(zuKey("modified"))), r.after) << r.what;
  }
  // The direct call follows the same rules as the property: the empty text is dropped and "a" is
  // already there, so the five entries of the last row stay five.
  prefab->addModified(zuInternedString());
  prefab->addModified(zuInternedString("a"));
  EXPECT_EQ(prefab->modified().size(), 5u);
  prefab->clearModified();
  EXPECT_TRUE(sgStrings(prefab->getProperty(zuKey("modified"))).empty());
}

TEST_F(PrefabTest, FindOrCreateReturnsTheNodesFirstPrefabPiece) {
  zuGrab<zuNode> node = zuNode::create();
  EXPECT_EQ(zuPrefabPiece::findOrCreate(nullptr), nullptr);
  zuPrefabPiece* made = zuPrefabPiece::findOrCreate(node.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(node->firstPiece(), made);
  EXPECT_EQ(made->owner(), node.get());
  zuGrab<zu::sg::zuPiece> other(new zu::sg::zuPiece);
  // With another piece at the head, the search has to go past it by type. Looking at the first
  // piece alone would miss the prefab piece and attach a second one, and the count below would be
  // 3.
  other->setOwner(node.get(), false);   // now before the prefab piece
  EXPECT_EQ(zuPrefabPiece::findOrCreate(node.get()), made);
  size_t pieces = 0;
  for (zu::sg::zuPiece* p = node->firstPiece(); p; p = p->next()) ++pieces;
  EXPECT_EQ(pieces, 2u);
  node->destroy();
}

}  // namespace
