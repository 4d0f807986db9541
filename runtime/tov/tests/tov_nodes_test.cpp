// Handles of existing objects and the flat property functions over them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "engine/foundation/tests/captured_log.h"
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/src/tov_propertykeys.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"
#include "zu/tov/tov.h"

namespace {

using zu::sg::zuNode;

// The pack bytes of one value (kept alive by the returned value's buffer).
zuPackVar packed(std::function<void(zuPackWriter&)> write) { return zuPackVar::fromWriter(write); }

std::string json(tov::Memory* block) {
  std::string text;
  zuPackJsonSerializer::dumpToString(text, zuPackVar::fromBuffer(reinterpret_cast<zuMemoryBuffer*>(block)), nullptr,
                                     false);
  return text;
}

// Root's child "a" with child "b" and a transform piece "transform"; a handle on "a".
class NodeHandles : public tovtest::RunningInstanceTest {
protected:
  void SetUp() override {
    RunningInstanceTest::SetUp();
    if (!in_) return;
    tovFrameLockGuard frame(in_);
    a_ = zuNode::create();
    a_->setName(zuInternedString("a"));
    zuGrab<zuNode> b = zuNode::create();
    b->setName(zuInternedString("b"));
    b->setParent(a_.get());
    zuGrab<zu::sg::zuTransformPiece> t = zu::sg::zuTransformPiece::create();
    t->setName(zuInternedString("transform"));
    t->setOwner(a_.get());
    in_->m.sceneManager->addNode(a_.get());
    root_ = tovHandleOf(in_, tovResourceKind::ANYTHING, in_->m.sceneManager->getRoot(), false);
  }
  void TearDown() override {
    tovReleaseReference(root_);
    a_.reset();
    RunningInstanceTest::TearDown();
  }
  tovHandleData* instanceHandle() {
    tovResourceArgs args{tovRESOURCE_ARGS_VERSION, nullptr, -2, nullptr, nullptr};
    tovHandleData* h = nullptr;
    EXPECT_EQ(tovGetNode(in_, &args, &h), tovSUCCESS);
    return h;
  }
  zuGrab<zuNode> a_;
  tovHandleData* root_ = nullptr;
};

TEST_F(NodeHandles, KeysResolveByWhatTheHandleNames) {
  tovHandleData* self = instanceHandle();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(tovGetInstance(self), in_);
  tov::Memory* out = nullptr;
  struct Case {
    tovHandleData* handle;
    const char* key;
    tovStatus status;
    const char* value;   // JSON of what was read
  };
  in_->m.paused.store(1);
  const Case cases[] = {
      {self, ".paused", tovSUCCESS, "true"},
      {root_, "a/b.name", tovSUCCESS, "\"b\""},
      {root_, "a.name", tovSUCCESS, "\"a\""},
      {root_, "a:transform.local.extra", tovSUCCESS, nullptr},
      {root_, "a.name:x", tovERROR_NOT_FOUND, nullptr},      // ':' after the '.'
      {root_, "a/b", tovERROR_NOT_FOUND, nullptr},           // no property part
      {root_, "a/c.name", tovERROR_NOT_FOUND, nullptr},
      {root_, "a:none.local", tovERROR_NOT_FOUND, nullptr},
      {root_, "a.nothing", tovERROR_NOT_FOUND, nullptr},
      {self, ".nothing", tovERROR_NOT_FOUND, nullptr},
      {nullptr, ".paused", tovERROR_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tovGetPropertyValue(c.handle, c.key, &out), c.status) << c.key;
    if (c.status != tovSUCCESS) {
      EXPECT_EQ(out, nullptr) << c.key;
      continue;
    }
    ASSERT_NE(out, nullptr) << c.key;
    if (c.value) {
      EXPECT_EQ(json(out), c.value) << c.key;
    }
    tovMemoryRelease(out);
  }
  EXPECT_EQ(tovGetPropertyValue(self, ".paused", nullptr), tovERROR_INVALID_ARGS);

  // A target that is not a node takes "." and the property.
  zu::sg::zuPiece* piece = a_->getPiece(zuKey("transform"));
  tovHandleData* pieceHandle = tovHandleOf(in_, tovResourceKind::ANYTHING, piece, false);
  EXPECT_EQ(tovGetPropertyValue(pieceHandle, ".local", &out), tovSUCCESS);
  tovMemoryRelease(out);
  EXPECT_EQ(tovGetPropertyValue(pieceHandle, "local", &out), tovERROR_NOT_FOUND);
  tovReleaseReference(pieceHandle);
  tovReleaseReference(self);
}

// Getters of a test property: a value in a buffer of its own, the value a holder keeps, and the first
// item of a list whose buffer only the item holds.
zuPackVar kept;
zuPackVar freshValue(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(7); });
}
zuPackVar keptValue(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) { return kept; }
zuPackVar firstItem(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) {
           w.beginList();
           w.writeInt(7);
           w.writeInt(8);
           w.end();
         })
      .begin();
}

TEST_F(NodeHandles, ReadValuesAreBlocksOfTheHostsOwn) {
  kept = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(7); });
  const zu::sg::zuPropertyGetterFn getters[] = {freshValue, keptValue, firstItem};
  for (zu::sg::zuPropertyGetterFn getter : getters) {
    const zu::sg::zuPropertyDescriptor entry("v", zu::sg::zuPropertyType::INT, getter, nullptr);
    const zu::sg::zuPropertyAccessor property(a_.get(), &entry);
    tov::Memory* first = nullptr;
    tov::Memory* second = nullptr;
    ASSERT_EQ(tovReadProperty(property, &first), tovSUCCESS);
    ASSERT_EQ(tovReadProperty(property, &second), tovSUCCESS);
    EXPECT_NE(first, second);
    EXPECT_EQ(json(first), "7");
    EXPECT_EQ(tovGetMemorySize(first), tovGetMemorySize(second)) << "every read makes the same pack";
    // The host may write its block: neither the object's value nor another read sees it.
    void* bytes = nullptr;
    ASSERT_EQ(tovMemoryLock(first, &bytes), tovSUCCESS);
    std::memset(bytes, 0x80, tovGetMemorySize(first));
    tovMemoryUnlock(first);
    EXPECT_EQ(json(second), "7");
    EXPECT_EQ(kept.toInt(), 7);
    tovMemoryRelease(first);
    tovMemoryRelease(second);
  }
  kept.reset();
}

// Getters of the kinds of value the host reads one at a time.
zuPackVar integerValue(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(300); });
}
zuPackVar floatValue(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(2.5f, zuPackPrecision::FLOAT32); });
}
zuPackVar stringValue(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("abc"); });
}
zuPackVar listValue(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) {
    w.beginList();
    w.writeInt(7);
    w.writeString("x");
    w.end();
  });
}
// A list that is an item's value: only the list is the property's value, the dictionary after it not.
zuPackVar innerList(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) {
           w.beginDict();
           w.writeKey(zuKey("v"));
           w.beginList();
           w.writeInt(7);
           w.writeString("x");
           w.end();
           w.writeKey(zuKey("w"));
           w.writeInt(1);
           w.end();
         })
      .find(zuKey("v"));
}

// A string under an anchor and a tag: the host's block leaves the anchor out and keeps the tag.
zuPackVar anchoredValue(zu::sg::zuMatter*, const zu::sg::zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([](zuPackWriter& w) {
    w.setAnchor(zuKey("here"));
    w.setTag(zuKey("Name"));
    w.writeString("abc");
  });
}

// What the host's one-value read finds in a block the engine answered with: the value, and nothing
// after it (the read returns null) without looking past the block.
void expectOneValue(tov::Memory* block, uint8_t type, const std::string& what) {
  ASSERT_NE(block, nullptr) << what;
  void* data = nullptr;
  ASSERT_EQ(tovGetMemoryPointer(block, &data), tovSUCCESS) << what;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint32_t size = tovGetMemorySize(block);
  // The block is a whole pack: checked within its size, the value is followed by the end marker.
  EXPECT_EQ(tovPackCheck(bytes, size), bytes) << what;
  tovPackReadResult r{};
  const void* after = tovPackReadOne(bytes, &r);
  EXPECT_EQ(r.type, type) << what;
  if (type != 9) {
    EXPECT_EQ(after, nullptr) << what;
    return;
  }
  // A list: its elements one after the other, then nothing; stepped over whole, the end marker that
  // closes the pack.
  EXPECT_EQ(r.value.i, 2) << what;
  after = tovPackReadOne(after, &r);
  EXPECT_EQ(r.type, 2) << what;
  EXPECT_EQ(r.value.i, 7) << what;
  EXPECT_EQ(tovPackReadOne(after, &r), nullptr) << what;
  EXPECT_STREQ(static_cast<const char*>(r.value.p), "x") << what;
  // The end marker, then nothing (the getter's own pack handed over) or the three zero bytes a copy
  // made for the host keeps after its pack.
  const auto* end = static_cast<const uint8_t*>(tovPackNext(bytes, 1));
  ASSERT_NE(end, nullptr) << what;
  EXPECT_EQ(*end, 0x85) << what;
  const ptrdiff_t tail = bytes + size - (end + 1);
  EXPECT_TRUE(tail == 0 || tail == 3) << what << ": " << tail;
  for (const uint8_t* p = end + 1; p < bytes + size; ++p) EXPECT_EQ(*p, 0) << what;
}

TEST_F(NodeHandles, ReadValuesEndInTheEndMarker) {
  struct Case {
    const char* what;
    zu::sg::zuPropertyGetterFn getter;
    uint8_t type;
  };
  const Case cases[] = {
      {"integer", integerValue, 2}, {"float", floatValue, 4},       {"string", stringValue, 6},
      {"list", listValue, 9},       {"list inside", innerList, 9}, {"first item of a list", firstItem, 2},
      {"anchored and tagged string", anchoredValue, 6},
  };
  for (const Case& c : cases) {
    const zu::sg::zuPropertyDescriptor entry("v", zu::sg::zuPropertyType::COMPOUND, c.getter, nullptr);
    const zu::sg::zuPropertyAccessor property(a_.get(), &entry);
    tov::Memory* block = nullptr;
    ASSERT_EQ(tovReadProperty(property, &block), tovSUCCESS) << c.what;
    expectOneValue(block, c.type, c.what);
    if (c.getter == anchoredValue) {
      void* bytes = nullptr;
      tovGetMemoryPointer(block, &bytes);
      tov::Key key{};
      tovPackGetAnchor(bytes, &key);
      EXPECT_EQ(key.crc, 0u);
      tovPackGetTag(bytes, &key);
      EXPECT_EQ(key.crc, zuKey("Name").hash);
    }
    tovMemoryRelease(block);
  }

  // The engine's own properties, as the game reads them.
  tovHandleData* self = instanceHandle();
  struct Named {
    tovHandleData* handle;
    const char* key;
    uint8_t type;
  };
  const Named named[] = {{self, ".targetFramerate", 2}, {self, ".deltaTick", 2}, {self, ".timeScale", 4},
                         {root_, "a.name", 6}};
  for (const Named& n : named) {
    tov::Memory* block = nullptr;
    ASSERT_EQ(tovGetPropertyValue(n.handle, n.key, &block), tovSUCCESS) << n.key;
    expectOneValue(block, n.type, n.key);
    tovMemoryRelease(block);
  }

  // The class API hands out the same blocks.
  tov::Matter* node = reinterpret_cast<tov::Matter*>(static_cast<zu::sg::zuMatter*>(a_.get()));
  tov::Memory* block = tov::Matter::_getPropertyValue(node, tov::Key("name"));
  expectOneValue(block, 6, "Matter name");
  tovMemoryRelease(block);
  tov::PackVar frame = tov::Instance::castTo(in_)->getPropertyValue(".targetFramerate");
  ASSERT_NE(frame.memory(), nullptr);
  expectOneValue(frame.memory(), 2, "Instance targetFramerate");
  EXPECT_EQ(reinterpret_cast<zuMemoryBuffer*>(frame.memory())->referenceCount(), 1) << "the value's alone";

  // A call without a result answers with the pack's null alone, and reading it stops there too.
  tov::Memory* none = nullptr;
  ASSERT_EQ(tovCallPropertyMethod(self, ".clearLog", nullptr, &none), tovSUCCESS);
  void* data = nullptr;
  tovGetMemoryPointer(none, &data);
  tovPackReadResult r{};
  EXPECT_EQ(tovPackReadOne(data, &r), nullptr);
  EXPECT_EQ(r.type, 0);
  tovMemoryRelease(none);
  tovReleaseReference(self);
}

TEST_F(NodeHandles, WritesAndCallsGoThroughTheSameKeys) {
  tovHandleData* self = instanceHandle();
  const zuPackVar framerate = packed([](zuPackWriter& w) { w.writeInt(48); });
  EXPECT_EQ(tovSetPropertyValue(self, ".targetFramerate", framerate.cursor()), tovSUCCESS);
  EXPECT_EQ(in_->m.targetFramerate.load(), 48u);
  EXPECT_EQ(tovSetPropertyValue(self, ".targetFramerate", nullptr), tovERROR_INVALID_ARGS);
  EXPECT_EQ(tovSetPropertyValue(self, ".deltaTick", framerate.cursor()), tovERROR_NOT_FOUND);   // read-only

  tov::Memory* out = nullptr;
  EXPECT_EQ(tovCallPropertyMethod(self, ".paused", nullptr, &out), tovERROR_NO_INSTANCE);   // not a method
  EXPECT_EQ(out, nullptr);
  in_->appendLogLine(zuLOG_ERROR, "line");
  ASSERT_EQ(tovCallPropertyMethod(self, ".clearLog", nullptr, &out), tovSUCCESS);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(tovGetMemorySize(out), 1u);   // no result: the pack's null
  void* bytes = nullptr;
  tovGetMemoryPointer(out, &bytes);
  EXPECT_EQ(*static_cast<uint8_t*>(bytes), 0x80);
  tovMemoryRelease(out);
  EXPECT_EQ(in_->logLineCount(), 0u);

  const zuPackVar name = packed([](zuPackWriter& w) { w.writeString("b"); });
  ASSERT_EQ(tovCallPropertyMethod(root_, "a.getNodeByPath", name.cursor(), &out), tovSUCCESS);
  EXPECT_NE(json(out), "null");   // the child found
  tovMemoryRelease(out);
  EXPECT_EQ(tovCallPropertyMethod(root_, "a.getNodeByPath", name.cursor(), nullptr), tovERROR_INVALID_ARGS);
  tovReleaseReference(self);
}

TEST_F(NodeHandles, NodesAreFoundByLiveAddressesOnly) {
  CapturedLog log;
  tovHandleData* h = reinterpret_cast<tovHandleData*>(&h);
  tovResourceArgs args{tovRESOURCE_ARGS_VERSION, "a", -2, a_.get(), nullptr};
  EXPECT_EQ(tovGetNode(in_, &args, &h), tovERROR_INVALID_ARGS);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(log.startingWith("<tovGetNode(a,").size(), 1u);

  args.path = nullptr;
  EXPECT_EQ(tovGetNode(in_, &args, &h), tovERROR_NOT_FOUND);   // a plain node is none of the kinds
  uint64_t forged[8] = {};
  args.addr = forged;
  EXPECT_EQ(tovGetNode(in_, &args, &h), tovERROR_INVALID_DATA);
  args.addr = nullptr;
  args.path = "a";
  EXPECT_EQ(tovGetNode(in_, &args, &h), tovERROR_NOT_FOUND);
  EXPECT_EQ(tovGetNode(in_, &args, nullptr), tovERROR_INVALID_ARGS);

  // The older record reads the same fields.
  struct Args1301 {
    uint32_t version;
    const char* path;
    int32_t kind;
    void* addr;
  } old{1301, nullptr, -2, nullptr};
  tovHandleData* viaOld = nullptr;
  ASSERT_EQ(tovGetNode(in_, reinterpret_cast<const tovResourceArgs*>(&old), &viaOld), tovSUCCESS);
  tovHandleData* viaNew = instanceHandle();
  EXPECT_EQ(viaOld, viaNew);
  old.version = 1300;
  EXPECT_EQ(tovGetNode(in_, reinterpret_cast<const tovResourceArgs*>(&old), &h), tovERROR_VERSION_MISMATCH);
  tovReleaseReference(viaOld);
  tovReleaseReference(viaNew);
}

TEST_F(NodeHandles, TheHandlesNodeAndKind) {
  EXPECT_EQ(reinterpret_cast<zuNode*>(tovHandle_node(root_)), in_->m.sceneManager->getRoot());
  EXPECT_TRUE(tovIsKindOfResource(root_, tovResourceKind::ANYTHING));
  EXPECT_FALSE(tovIsKindOfResource(root_, tovResourceKind::CAMERA));
  EXPECT_FALSE(tovIsKindOfResource(nullptr, tovResourceKind::ANYTHING));
  tovHandleData* self = instanceHandle();
  EXPECT_EQ(tovHandle_node(self), nullptr);
  tovReleaseReference(self);

  // A handle whose load has not settled gives nothing and says so.
  CapturedLog log;
  root_->flags.fetch_or(tovResourceFlags::LOADING);
  EXPECT_EQ(tovHandle_node(root_), nullptr);
  tov::Memory* out = nullptr;
  EXPECT_EQ(tovGetPropertyValue(root_, "a.name", &out), tovERROR_NOT_FOUND);
  root_->flags.fetch_and(~tovResourceFlags::LOADING);
  EXPECT_EQ(log.startingWith("まだリソースにアクセスできない <Resource(0x").size(), 2u);
}

}  // namespace
