/*
 * Tests references to live objects that travel as plain data. A reference stores an address, and
 * reading it back gives a counted pointer only if a live, held object is found at that address.
 * The tests pin the byte layout, the result codes for malformed or forged input, the shallow and
 * deep dump forms, and the tagged form, which also checks the class. The last test sends a forged
 * reference through the "owner" and "parent" setters, which must leave the tree as it was.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "zu/pack/packstream.h"
#include "zu/pack/yamlserializer.h"
#include "zu/sg/transformpiece.h"

using namespace zu::sg;

namespace {

// A matter that is neither node nor piece, like a texture resource.
class zuTextureResource : public zuMatterTrait<zuTextureResource, zuMatter> {};

// Takes a plain function pointer, so only lambdas without captures fit; cases that need a local
// address call fromWriter() directly.
zuPackVar packOf(void (*fn)(zuPackWriter&)) { return zuPackVar::fromWriter(fn); }

TEST(MatterRef, ThirtyBytesAndBack) {
  zuGrab<zuNode> node = zuNode::create();
  zuPackWriterInline<64, 16> stream;
  {
    zuPackWriter w(stream);
    zuWriteMatterRef(w, node.get());
  }
  // The reference takes 21 fixed bytes, 8 address bytes and one closing byte.
  ASSERT_GE(stream.position(), 30);
  const uint8_t* b = stream.data();
  const uint8_t head[21] = {0xAD, 0x02, 0x87, 0x29, 0x57, 0xDE, 0x8C, 0xA6, 'M',  'A', 'T',
                            'T',  'E',  'R',  0x00, 0x87, 0x35, 0x92, 0x9A, 0x52, 0xE1};
  EXPECT_EQ(std::memcmp(b, head, 21), 0);
  const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(node.get()));
  // The address is stored with its lowest byte first: i = 1 compares byte 22 with bits 8 to 15.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[21 + i], uint8_t(address >> (8 * i))) << i;
  EXPECT_EQ(b[29], 0x85);
  zuGrab<zuMatter> back;
  EXPECT_EQ(zuMatter::fromPack(zuPackVar::fromBytes(b, size_t(stream.position())), &back), 0);
  EXPECT_EQ(back.get(), node.get());
  EXPECT_EQ(node->referenceCount(), 2);  // the resolved object is held while in use
}

TEST(MatterRef, FromPackCases) {
  // Three outcomes are told apart: 0 for a null, a missing address or a resolved object, -1 for a
  // value that is no reference, and kRefusedAddress for a reference whose address leads to no live
  // object.
  struct Case {
    const char* label;
    zuPackVar value;
    int result;
  };
  const Case cases[] = {
      {"null", packOf([](zuPackWriter& w) { w.writeNull(); }), 0},
      {"list", packOf([](zuPackWriter& w) { w.beginList(); w.end(); }), -1},
      {"string", packOf([](zuPackWriter& w) { w.writeString("MATTER"); }), -1},
      {"integer", packOf([](zuPackWriter& w) { w.writeInt(5); }), -1},
      {"no cursor", zuPackVar(), -1},
      {"other type", packOf([](zuPackWriter& w) {
         w.beginDict();
         w.writeKey(zuKey("type"));
         w.writeString("NODE");
         w.writeKey(zuKey("addr"));
         w.writeUInt(1234);
         w.end();
       }), -1},
      {"no addr", packOf([](zuPackWriter& w) {
         w.beginDict();
         w.writeKey(zuKey("type"));
         w.writeString("MATTER");
         w.end();
       }), 0},
      {"forged addr", packOf([](zuPackWriter& w) {
         w.beginDict();
         w.writeKey(zuKey("type"));
         w.writeString("MATTER");
         w.writeKey(zuKey("addr"));
         w.writeUInt(0x12345678);
         w.end();
       }), zuMatter::kRefusedAddress},
  };
  CapturedLog log;
  for (const Case& c : cases) {
    // The output starts out holding a node, so the null check below proves that every outcome
    // clears it, failures included.
    zuGrab<zuMatter> out(zuNode::create());
    EXPECT_EQ(zuMatter::fromPack(c.value, &out), c.result) << c.label;
    EXPECT_EQ(out.get(), nullptr) << c.label;
  }
  // Only the forged address is logged; the malformed values are turned down without a warning.
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuMatter::fromPack()> refused address 0x12345678: no live matter"), 1);
}

TEST(MatterRef, DestroyedOrUnheldMattersAreRefused) {
  zuPackVar ref;
  {
    zuGrab<zuNode> gone = zuNode::create();
    // The value keeps the address but no reference, so the node dies at the end of this block.
    ref = zuMatterRefValue(gone.get());
  }
  zuGrab<zuMatter> out;
  EXPECT_EQ(zuMatter::fromPack(ref, &out), zuMatter::kRefusedAddress);
  // A matter nobody holds is not revived by a reference (holding it would destroy it afterwards).
  zuNode* unheld = new zuNode();
  const zuPackVar loose = zuMatterRefValue(unheld);
  EXPECT_EQ(zuMatter::fromPack(loose, &out), zuMatter::kRefusedAddress);
  // Once the node is held, the very same reference value resolves, since the liveness check
  // happens when it is read.
  zuGrab<zuNode> adopt(unheld);
  EXPECT_EQ(zuMatter::fromPack(loose, &out), 0);
  EXPECT_EQ(out.get(), unheld);
}

class MatterDump : public SgDatabaseTest {};

TEST_F(MatterDump, ShallowAndDeepForms) {
  zuGrab<zuNode> top = zuTransformPiece::createTransformNode();
  zuNode* a = sgChild(top.get(), "a");
  zuGrab<zuTransformPiece> t = zuTransformPiece::create();
  t->setOwner(a);
  zuGrab<zuTextureResource> tex(new zuTextureResource);

  const zuPackVar piece0 = zuMatter::dumpToPack(t.get(), 0);
  EXPECT_STREQ(piece0.tag().text, "TransformPiece");
  // At depth 0 a piece is reduced to two entries, its path and its address under "this".
  EXPECT_EQ(piece0.size(), 2);
  EXPECT_STREQ(piece0.findValue(zuKey("path")).toString(), "/a:transform");
  EXPECT_EQ(piece0.findValue(zuKey("this")).toUInt(), uint64_t(reinterpret_cast<uintptr_t>(t.get())));

  const zuPackVar tex0 = zuMatter::dumpToPack(tex.get(), 0);
  EXPECT_STREQ(tex0.tag().text, "TextureResource");
  // An object that is neither node nor piece has no path, so its shallow form is just the address
  // with a class tag.
  EXPECT_EQ(tex0.toUInt(), uint64_t(reinterpret_cast<uintptr_t>(tex.get())));

  const zuPackVar null = zuMatter::dumpToPack(nullptr, 1);
  // A null object still gets a tag, that of the root class, with a null as the value.
  EXPECT_STREQ(null.tag().text, "Matter");
  EXPECT_TRUE(null.isNull());

  // At depth 1 the text has to mention the node itself, its piece and its child's path.
  const std::string yaml = zuPackYamlSerializer::dumpToString(zuMatter::dumpToPack(top.get(), 1));
  EXPECT_NE(yaml.find("!Node"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("!TransformPiece"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("/a"), std::string::npos) << yaml;
}

TEST_F(MatterDump, FromPackVarChecksTagClassAndLiveness) {
  zuGrab<zuNode> n = zuNode::create();
  zuGrab<zuTransformPiece> t = zuTransformPiece::create();
  t->setOwner(n.get());
  const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(t.get()));
  struct Case {
    const char* label;
    zuPackVar value;
    bool found;
  };
  // The tag must name the exact class: "Piece" is refused although the object derives from it, and
  // an address without a tag is refused as well.
  const Case cases[] = {
      {"tagged integer", zuPackVar::fromWriter([&](zuPackWriter& w) {
         w.setTag(zuKey("TransformPiece"));
         w.writeUInt(address);
       }), true},
      {"reference", zuMatter::referenceToPack(t.get()), true},
      {"shallow dump", zuMatter::dumpToPack(t.get(), 0), true},
      {"untagged integer", zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeUInt(address); }), false},
      {"untagged dict", zuPackVar::fromWriter([&](zuPackWriter& w) {
         w.beginDict();
         w.writeKey(zuKey("this"));
         w.writeUInt(address);
         w.end();
       }), false},
      {"base class tag", zuPackVar::fromWriter([&](zuPackWriter& w) {
         w.setTag(zuKey("Piece"));
         w.writeUInt(address);
       }), false},
      {"forged address", zuPackVar::fromWriter([&](zuPackWriter& w) {
         w.setTag(zuKey("TransformPiece"));
         // Points 8 bytes past the start of the object, so being close to a live object is not
         // enough.
         w.writeUInt(address + 8);
       }), false},
  };
  for (const Case& c : cases) {
    const zuGrab<zuMatter> m = zuMatter::fromPackVar(c.value);
    EXPECT_EQ(m.get(), c.found ? t.get() : nullptr) << c.label;
  }
}

TEST_F(MatterDump, ForgedOwnerAndParentAreRefused) {
  zuGrab<zuNode> x = zuNode::create();
  zuNode* a = sgChild(x.get(), "a");
  zuGrab<zuPiece> p(new zuPiece);
  p->setOwner(a);
  const zuPackVar forged = zuPackVar::fromWriter([](zuPackWriter& w) {
    w.beginDict();
    w.writeKey(zuKey("type"));
    w.writeString("MATTER");
    w.writeKey(zuKey("addr"));
    w.writeUInt(0xDEADBEEF0);
    w.end();
  });
  CapturedLog log;
  // A refused reference leaves the old owner in place and logs a warning. This differs from a
  // value that is no reference at all, which detaches a node when given as "parent".
  p->setProperty(zuKey("owner"), forged);
  a->setProperty(zuKey("parent"), forged);
  EXPECT_EQ(p->owner(), a);
  EXPECT_EQ(a->parent(), x.get());
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuPiece.owner> refused a reference to an address that is no live matter"), 1);
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuNode.parent> refused a reference to an address that is no live matter"), 1);
}

}  // namespace
