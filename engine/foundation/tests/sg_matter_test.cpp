/*
 * Covers the base object class: how class names are cut out of compiler signature text, how type
 * records chain to their bases and are looked up by key, how reference counting behaves across
 * threads, and how properties are resolved. A property lookup starts in the table of the object's
 * own class, goes on to the base classes and ends in the virtual fallbacks. The property tables
 * live in a process-wide database, so one test runs without it and another replaces it to see the
 * tables filled again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/foundation/tests/sg_testutil.h"
#include "zu/sg/piece.h"
#include "zu/sg/rootpiece.h"
#include "zu/sg/transformpiece.h"

using namespace zu::sg;

namespace {

struct NameCase {
  const char* signature;
  const char* name;
};

class TypeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TypeNameTest, ParsesSignatureText) {
  // The size of this buffer is part of the test: the longest case has a class name of 70
  // characters, and 63 of them plus the terminator fit.
  char name[64];
  zuMatter::TypeInfo::parseName(GetParam().signature, name);
  EXPECT_STREQ(name, GetParam().name);
}

// The signatures cover the spellings of several compilers, with "class X," as well as "T = X;"
// forms. Namespaces or outer classes are dropped, and a leading "zu" goes too where there is one,
// so zuPiece becomes "Piece" while InstanceMatter and _SpotLightPiece stay as they are. Text
// without a signature is returned unchanged, and null gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Signatures, TypeNameTest,
    ::testing::Values(
        NameCase{"zu::sg::zuMatterTrait<class zu::sg::zuPiece,class zu::sg::zuMatter>::getTypeInfoStatic", "Piece"},
        NameCase{"zu::sg::zuMatterTrait<class tovInstanceData::InstanceMatter,class zu::sg::zuMatter>::getTypeInfoStatic",
                 "InstanceMatter"},
        NameCase{"zu::sg::zuMatterTrait<class tov::zuConstraintPiece,class zu::amf::zuBehavior>::getTypeInfoStatic",
                 "ConstraintPiece"},
        NameCase{"zu::sg::zuMatterTrait<class zu::amf::_SpotLightPiece,class zu::amf::zuLightPiece>::getTypeInfoStatic",
                 "_SpotLightPiece"},
        NameCase{"zuMatterTrait<T,B>::getTypeInfoStatic [CLASS = zu::sg::zuPiece; B = zu::sg::zuMatter]", "Piece"},
        NameCase{"static const zu::sg::zuMatter::TypeInfo* zu::sg::zuMatterTrait<T, Base>::getTypeInfoStatic() "
                 "[with T = zu::sg::zuTransformPiece; Base = zu::sg::zuPiece]",
                 "TransformPiece"},
        NameCase{"static const zu::sg::zuMatter::TypeInfo* zu::sg::zuMatterTrait<T, Base>::getTypeInfoStatic() "
                 "[with T = tovInstanceData::InstanceMatter; Base = zu::sg::zuMatter]",
                 "InstanceMatter"},
        NameCase{"Matter", "Matter"}, NameCase{"", ""}, NameCase{nullptr, ""},
        NameCase{"zu::sg::zuMatterTrait<class zu::Abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij,"
                 "class zu::sg::zuMatter>::getTypeInfoStatic",
                 "Abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabc"}));

// Classes of the engine's hierarchy stand-ins, to test kind tests below the piece.
class zuCollisionPiece : public zuMatterTrait<zuCollisionPiece, zuPiece> {};
// Sits two levels below zuPiece, so a kind test has to follow more than one base link.
class zuRigidBodyPiece : public zuMatterTrait<zuRigidBodyPiece, zuCollisionPiece> {};

TEST(MatterTypeInfo, CompiledClassesCarryTheirNames) {
  EXPECT_STREQ(zuMatter::getTypeInfoStatic()->name(), "Matter");
  EXPECT_STREQ(zuPiece::getTypeInfoStatic()->name(), "Piece");
  EXPECT_STREQ(zuNode::getTypeInfoStatic()->name(), "Node");
  EXPECT_STREQ(zuTransformPiece::getTypeInfoStatic()->name(), "TransformPiece");
  EXPECT_STREQ(zuRootPiece::getTypeInfoStatic()->name(), "RootPiece");
  EXPECT_STREQ(zuRigidBodyPiece::getTypeInfoStatic()->name(), "RigidBodyPiece");
  // The signature constant is the checksum of the root class's name, so renaming that class would
  // break the match.
  EXPECT_EQ(zuMatter::getTypeInfoStatic()->nameCrc(), zuMatter::kSignature);
  EXPECT_EQ(zuTransformPiece::getTypeInfoStatic()->base(), zuPiece::getTypeInfoStatic());
  // The null base of the root class ends every walk up the chain.
  EXPECT_EQ(zuMatter::getTypeInfoStatic()->base(), nullptr);
  EXPECT_EQ(zuMatter::TypeInfo::find(zuKey("TransformPiece")), zuTransformPiece::getTypeInfoStatic());
  EXPECT_EQ(zuMatter::TypeInfo::find(zuKey("NoSuchClass")), nullptr);
}

TEST(MatterTypeInfo, SetNameKeepsTextAndNewestRecordIsFoundFirst) {
  // A record built from a null signature has no name and a checksum of 0 until setName() is
  // called.
  zuMatter::TypeInfo own(zuPiece::getTypeInfoStatic(), nullptr);
  EXPECT_STREQ(own.name(), "");
  EXPECT_EQ(own.nameCrc(), 0u);
  own.setName("zuPiece#0x1234");  // no prefix stripping here
  EXPECT_STREQ(own.name(), "zuPiece#0x1234");
  zuMatter::TypeInfo shadow(zuMatter::getTypeInfoStatic(), nullptr);
  shadow.setName("zuPiece#0x1234");
  // Both records carry the same name at this point, and the lookup returns the later one.
  EXPECT_EQ(zuMatter::TypeInfo::find(zuKey("zuPiece#0x1234")), &shadow);
}

TEST(MatterKind, ChainsToBases) {
  zuGrab<zuRigidBodyPiece> body(new zuRigidBodyPiece);
  zuGrab<zuCollisionPiece> collision(new zuCollisionPiece);
  EXPECT_TRUE(zuIsKindOf(body.get(), zuCollisionPiece::getTypeInfoStatic()));
  EXPECT_TRUE(zuIsKindOf(body.get(), zuMatter::getTypeInfoStatic()));
  EXPECT_FALSE(zuIsKindOf(collision.get(), zuRigidBodyPiece::getTypeInfoStatic()));
  // A null object and a null type both answer false instead of being dereferenced.
  EXPECT_FALSE(zuIsKindOf(nullptr, zuMatter::getTypeInfoStatic()));
  EXPECT_FALSE(zuIsKindOf(body.get(), nullptr));
  EXPECT_EQ(zuMatter::cast<zuNode>(body.get()), nullptr);
  EXPECT_EQ(zuMatter::cast<zuPiece>(body.get()), body.get());
}

class CountedMatter : public zuMatterTrait<CountedMatter, zuMatter> {
public:
  // The counter is atomic because either thread may run the destructor.
  explicit CountedMatter(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~CountedMatter() override { destroyed_->fetch_add(1); }

private:
  std::atomic<int>* destroyed_;
};

TEST(MatterCount, LastReleaseDestroysOnceAcrossThreads) {
  // Repeating the race gives the two threads many chances to interleave differently.
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> destroyed{0};
    auto* m = new CountedMatter(&destroyed);
    EXPECT_EQ(m->referenceCount(), 0);
    EXPECT_EQ(m->signature(), zuMatter::kSignature);
    // Both references are taken before the thread starts, one for each side. The thread adds a
    // third and drops two, this side drops one, so three grabs meet three releases and whichever
    // comes last destroys the object.
    m->grab();
    m->grab();
    std::thread other([&] {
      m->grab();
      m->release();
      m->release();
    });
    m->release();
    // The lambda refers to locals of this round, and the counter is final only once the thread has
    // ended.
    other.join();
    EXPECT_EQ(destroyed.load(), 1);
  }
}

// Properties through the class chain, with fallbacks for keys no table serves.
class FallbackPiece : public zuMatterTrait<FallbackPiece, zuPiece> {
public:
  // Makes sure the table of this class exists in the current database and is filled by
  // registerProperties().
  FallbackPiece() { ensurePropertyTable<FallbackPiece>(); }
  static void registerProperties(zuPropertyTable* table) {
    // Hides the piece's own "name" with a fixed text.
    table->add(zuPropertyDescriptor("name", zuPropertyType::STRING,
                                    [](zuMatter*, const zuPropertyDescriptor*) {
                                      return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("hidden"); });
                                    },
                                    nullptr));
    // This constructor form describes a method: it takes a callable with an argument and has no
    // getter or setter.
    table->add(zuPropertyDescriptor("act", [](zuMatter*, const zuPropertyDescriptor*, const zuPackVar&) {
      return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(1); });
    }));
  }
  zuPackVar getPropertyFallback(const zuKey& key) override {
    // Keeping the hash lets the tests tell a fallback call from a table hit.
    lastFallback = key.hash;
    return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(99); });
  }
  bool setPropertyFallback(const zuKey& key, const zuPackVar&) override {
    lastFallback = key.hash;
    return true;
  }
  uint32_t lastFallback = 0;
};

using MatterProperties = SgDatabaseTest;

TEST_F(MatterProperties, OwnClassHidesBaseAndFallbacksServeTheRest) {
  zuGrab<FallbackPiece> p(new FallbackPiece);
  EXPECT_STREQ(p->getProperty(zuKey("name")).toString(), "hidden");
  // The path still ends in "piece", so it is built from the stored name and not from the hidden
  // "name" property. Without an owner nothing stands before the colon.
  EXPECT_STREQ(p->getProperty(zuKey("path")).toString(), ":piece");  // the piece class's entry
  EXPECT_EQ(p->getProperty(zuKey("act")).toInt(), 99);                 // a method has no getter
  EXPECT_EQ(p->lastFallback, zuKey("act").hash);
  // The result is whatever the fallback returns, true here; the plain node below has no such
  // override and returns false.
  EXPECT_TRUE(p->setProperty(zuKey("nothing"), zuPackVar()));
  EXPECT_EQ(p->lastFallback, zuKey("nothing").hash);
  zuGrab<zuNode> n = zuNode::create();
  EXPECT_FALSE(n->setProperty(zuKey("nothing"), zuPackVar()));
  EXPECT_EQ(n->getProperty(zuKey("nothing")).cursor(), nullptr);
}

TEST(MatterPropertiesWithoutDatabase, EveryKeyGoesToTheFallbacks) {
  // The database is a process-wide instance, so this fails early if an earlier test left one
  // behind.
  ASSERT_EQ(zuPropertyDatabase::instance(), nullptr);
  zuGrab<zuNode> n = zuNode::create();
  EXPECT_EQ(n->getProperty(zuKey("name")).cursor(), nullptr);
  EXPECT_FALSE(n->setProperty(zuKey("name"), zuPackVar()));
  EXPECT_FALSE(n->findPropertyHandle(zuKey("name")));
}

TEST_F(MatterProperties, TablesAreFilledOncePerGeneration) {
  zuGrab<zuNode> a = zuNode::create();
  // Creating the first node has already registered its table; a second node must find it and add
  // no entries.
  zuPropertyTable* first = db_->findTable(zuKey("Node"));
  ASSERT_NE(first, nullptr);
  const size_t size = first->size();
  zuGrab<zuNode> b = zuNode::create();
  EXPECT_EQ(db_->findTable(zuKey("Node")), first);
  EXPECT_EQ(first->size(), size);
  // Read before destroy(), because the old database is gone afterwards.
  const uint32_t generation = db_->generation();
  db_->destroy();
  db_ = new zuPropertyDatabase();
  EXPECT_EQ(db_->generation(), generation + 1);
  // The new database starts without tables. The next node has to fill one again even though its
  // class was registered before, which is what the generation number makes possible.
  EXPECT_EQ(db_->findTable(zuKey("Node")), nullptr);
  zuGrab<zuNode> c = zuNode::create();
  ASSERT_NE(db_->findTable(zuKey("Node")), nullptr);
  EXPECT_STREQ(c->getProperty(zuKey("name")).toString(), "node");
}

}  // namespace
