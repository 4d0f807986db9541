/*
 * Exercises the properties and methods through which an object describes itself: keys, addr,
 * class, dump and uispecs. The fixture's helper packs filter arguments into a dictionary and calls
 * the "keys" method through its property handle, and the tests compare the returned names.
 * Argument errors are checked twice, by the null cursor of the result and by the captured log
 * text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "zu/sg/transformpiece.h"

using namespace zu::sg;

namespace {

class IntrospectionTest : public SgDatabaseTest {
protected:
  // The keys method with a dictionary of arguments built by fn.
  template <class F>
  zuPackVar keys(zuMatter* m, F&& fn) {
    // The callback writes only key and value pairs, since the dictionary is opened and closed
    // here. A callback that writes nothing yields an empty dictionary, which means no filter.
    const zuPackVar args = zuPackVar::fromWriter([&](zuPackWriter& w) {
      w.beginDict();
      fn(w);
      w.end();
    });
    return m->findPropertyHandle(zuKey("keys")).call(args);
  }
};

TEST_F(IntrospectionTest, KeysWithoutArgumentsListsOwnClassFirstMatterLast) {
  zuGrab<zuTransformPiece> t = zuTransformPiece::create();
  const std::vector<std::string> all = sgStrings(keys(t.get(), [](zuPackWriter&) {}));
  ASSERT_EQ(all.size(), 10u);
  // Of the ten entries the first two are the transform's own and the last five are the base
  // matter's, which leaves three in between. The groups are compared as sets, so the order inside
  // a class is left open.
  const std::vector<std::string> own(all.begin(), all.begin() + 2);
  EXPECT_EQ(std::set<std::string>(own.begin(), own.end()), (std::set<std::string>{"world", "local"}));
  const std::set<std::string> last(all.end() - 5, all.end());
  EXPECT_EQ(last, (std::set<std::string>{"addr", "class", "uispecs", "dump", "keys"}));
}

TEST_F(IntrospectionTest, KeysFilterAndSort) {
  zuGrab<zuTransformPiece> t = zuTransformPiece::create();
  zuGrab<zuNode> n = zuNode::create();
  const std::vector<std::string> visible = sgStrings(keys(t.get(), [](zuPackWriter& w) {
    w.writeKey(zuKey("hidden"));
    w.writeBool(false);
    w.writeKey(zuKey("callable"));
    w.writeBool(false);
    w.writeKey(zuKey("orderBy"));
    w.writeString("NAME");
  }));
  // With hidden and callable both false, "world" and "uispecs" drop out as well as the methods.
  EXPECT_EQ(visible, (std::vector<std::string>{"local"}));
  const std::vector<std::string> methods = sgStrings(keys(n.get(), [](zuPackWriter& w) {
    w.writeKey(zuKey("callable"));
    w.writeBool(true);
    w.writeKey(zuKey("orderBy"));
    w.writeString("NAME");
  }));
  // Sorting by name runs across classes: "dump" and "keys" come from the base matter, yet stand
  // first and last around the node's own methods.
  EXPECT_EQ(methods, (std::vector<std::string>{"dump", "getNode", "getNodeByPath", "getPiece", "getPieceByPath",
                                               "getPieceByTypeName", "keys"}));
  const std::vector<std::string> compound = sgStrings(keys(t.get(), [](zuPackWriter& w) {
    w.writeKey(zuKey("type"));
    w.writeString("COMPOUND");
    w.writeKey(zuKey("hidden"));
    w.writeString("not a flag");  // sets no condition
  }));
  // A string given for "hidden" is ignored instead of being read as true or false, so "world" and
  // "uispecs" appear here although the visible list above lacks them.
  EXPECT_EQ(std::set<std::string>(compound.begin(), compound.end()),
            (std::set<std::string>{"world", "local", "uispecs"}));
  const std::vector<std::string> ordered = sgStrings(keys(n.get(), [](zuPackWriter& w) {
    w.writeKey(zuKey("serializable"));
    // An integer 1 works as a flag just like a bool; the last call of the next test passes true
    // and gets the same single entry.
    w.writeInt(1);
    w.writeKey(zuKey("orderBy"));
    w.writeString("ORDER");
  }));
  EXPECT_EQ(ordered, (std::vector<std::string>{"class"}));
}

TEST_F(IntrospectionTest, KeysArgumentErrors) {
  zuGrab<zuNode> n = zuNode::create();
  CapturedLog log;
  // An unknown type name gives a result without a cursor, which differs from an empty list, and
  // logs one error.
  EXPECT_EQ(keys(n.get(), [](zuPackWriter& w) {
              w.writeKey(zuKey("type"));
              w.writeString("UNDEFINED");
            }).cursor(),
            nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuMatter.keys()> 不明なタイプが指定されました(UNDEFINED)"), 1);
  EXPECT_EQ(keys(n.get(), [](zuPackWriter& w) {
              w.writeKey(zuKey("orderBy"));
              w.writeString("SIZE");
            }).cursor(),
            nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuMatter.keys()> 不明なソート順が指定されました(SIZE)"), 1);
  // With fewer than two kept entries the order is never looked at.
  const zuPackVar one = keys(n.get(), [](zuPackWriter& w) {
    w.writeKey(zuKey("serializable"));
    w.writeBool(true);
    w.writeKey(zuKey("orderBy"));
    w.writeString("SIZE");
  });
  EXPECT_EQ(sgStrings(one), (std::vector<std::string>{"class"}));
  // The count is still 1 from the call before, which proves that the bad order went unnoticed this
  // time.
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuMatter.keys()> 不明なソート順が指定されました(SIZE)"), 1);
}

TEST_F(IntrospectionTest, AddrClassDumpAndUiSpecs) {
  zuGrab<zuNode> n = zuNode::create();
  zuGrab<zuTransformPiece> t = zuTransformPiece::create();
  t->setOwner(n.get());
  // The address is published as a plain 64-bit integer.
  EXPECT_EQ(t->getProperty(zuKey("addr")).toUInt(), uint64_t(reinterpret_cast<uintptr_t>(t.get())));
  EXPECT_STREQ(t->getProperty(zuKey("class")).toString(), "TransformPiece");
  EXPECT_STREQ(n->getProperty(zuKey("class")).toString(), "Node");
  const zuPackVar dump = t->findPropertyHandle(zuKey("dump")).call(zuPackVar());
  EXPECT_STREQ(dump.tag().text, "TransformPiece");
  // The tag carries the class name, while "name" is the piece's own name.
  EXPECT_STREQ(dump.findValue(zuKey("name")).toString(), "transform");

  // Only visible entries with a getter and a spec: "local" for a transform, name/uid/path for a node.
  const zuPackVar specs = t->getProperty(zuKey("uispecs"));
  ASSERT_EQ(specs.size(), 1);
  const zuPackVar local = specs.at(0);
  EXPECT_STREQ(local.findValue(zuKey("path")).toString(), "local");
  EXPECT_STREQ(local.findValue(zuKey("label")).toString(), "Local");
  EXPECT_STREQ(local.findValue(zuKey("type")).toString(), "COMPOUND");
  // The fallback is true, so a missing "readonly" entry would fail the check too.
  EXPECT_FALSE(local.findValue(zuKey("readonly")).toBool(true));
  EXPECT_STREQ(local.findValue(zuKey("control")).toString(), "matrix44");
  const zuPackVar nodeSpecs = n->getProperty(zuKey("uispecs"));
  std::vector<std::string> paths;
  // The iterator is itself a pack value that moves from item to item, and isok() turns false past
  // the last one.
  for (zuPackVar it = nodeSpecs.begin(); it.isok(); ++it) paths.emplace_back(it.findValue(zuKey("path")).toString(""));
  EXPECT_EQ(paths, (std::vector<std::string>{"name", "path", "uid"}));
  // Index 1 is "path" in the list above, which can be read but not set.
  EXPECT_TRUE(nodeSpecs.at(1).findValue(zuKey("readonly")).toBool());
}

}  // namespace
