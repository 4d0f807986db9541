// Host behaviours in the frame, the kinds of the host interface, and the scene-graph classes. Kinds
// differ in the TOV_RODUVA build.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "runtime/tov/src/tov_userbehavior.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/thread.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/behavior.h"

namespace {

using tovtest::RuntimeTest;

// Drives host behaviours first through a scene manager the test owns and then through a running
// instance, checking hook order, property fallback, kind answers and node handling. Engine objects
// are reinterpreted as host classes and back without conversion, so both sides work on the same
// object and pointer comparisons between them hold. The Bridge tests call update and lateUpdate
// themselves on one thread. The RuntimeTest tests share their objects with the instance's frames,
// so they poll atomics or hold the frame lock.
tov::Node* host(zu::sg::zuNode* n) { return reinterpret_cast<tov::Node*>(static_cast<zu::sg::zuMatter*>(n)); }
tov::Matter* hostMatter(zu::sg::zuMatter* m) { return reinterpret_cast<tov::Matter*>(m); }

// Packs one integer for the host side. The extra grab keeps the buffer alive once the local engine
// pack is gone, since the returned pack points into that same buffer.
tov::PackVar intValue(int64_t v) {
  zuPackVar engine = zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
  engine.buffer()->grab();
  return tov::PackVar(reinterpret_cast<tov::Memory*>(engine.buffer()), engine.cursor());
}

// The inverse of intValue(). The end is counted from the start of the buffer, not from the cursor,
// because the cursor may stand inside it. A pack without memory reads -1, the same as one whose
// value is not an integer.
int64_t intOf(const tov::PackVar& v) {
  auto* buffer = reinterpret_cast<zuMemoryBuffer*>(v.memory());
  if (!buffer) return -1;
  const uint8_t* end = static_cast<const uint8_t*>(buffer->data()) + buffer->size();
  return zuPackVar(static_cast<const uint8_t*>(v.cursor()), end, buffer).toInt(-1);
}

// A host behaviour that counts its hooks and answers the property "speed".
class Counter : public tov::UserBehavior<Counter> {
public:
  // The update count is read before anything else, so startedFirst stays false if a frame ran
  // onUpdate ahead of this hook.
  void onStart() override {
    if (updates.load() == 0) startedFirst = true;
    starts.fetch_add(1);
    tov::UserBehavior<Counter>::onStart();
  }
  void onUpdate() override { updates.fetch_add(1); }
  void onDestroy() override {
    destroys.fetch_add(1);
    tov::UserBehavior<Counter>::onDestroy();
  }
  // An empty pack tells the piece that the key is not answered here; the caller then sees a null
  // cursor.
  tov::PackVar getPropertyValue(const tov::Key& key) override {
    return std::string(key.text) == "speed" ? intValue(speed) : tov::PackVar();
  }
  // False for a foreign key makes the piece's setProperty fail as well, and speed keeps its value.
  bool setPropertyValue(const tov::Key& key, const tov::PackVar& value) override {
    if (std::string(key.text) != "speed") return false;
    speed = intOf(value);
    return true;
  }

  // Atomic because frames run the hooks while the test thread polls the counts. speed can stay
  // plain: only the single-threaded Bridge test touches it.
  std::atomic<int> starts{0}, updates{0}, destroys{0};
  std::atomic<bool> startedFirst{false};
  int64_t speed = 7;
};

// Overrides nothing, so the template's own answers are what gets tested.
class Plain : public tov::UserBehavior<Plain> {};

// ---- without an instance: a scene manager of its own ---------------------------------------------

class Bridge : public ::testing::Test {
protected:
  void SetUp() override { db_ = new zu::sg::zuPropertyDatabase(); }
  // The scene goes before the property database, so nodes still in it are torn down while the
  // database exists.
  void TearDown() override {
    delete scene_;
    db_->destroy();
  }
  // The local reference ends on return. The node then lives by the scene's reference, and the raw
  // pointer is good only while the scene holds it.
  tov::Node* newNode() {
    zuGrab<zu::sg::zuNode> n = zu::sg::zuNode::create();
    scene_->addNode(n.get());
    return host(n.get());
  }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  zu::amf::zuSceneManager* scene_ = new zu::amf::zuSceneManager();
};

// Larger execution orders run first. The behaviour with order 10 is created and connected before
// the other, so plain creation order would give the opposite trace.
TEST_F(Bridge, HooksInExecutionOrderAndConnectedOnce) {
  std::vector<std::string> trace;
  zuCallback<void()> first([&] { trace.push_back("65535"); });
  zuCallback<void()> second([&] { trace.push_back("10"); });
  tov::Behavior* low = tov::Behavior::createBehavior(nullptr, nullptr, newNode(), nullptr);
  tov::Behavior* high = tov::Behavior::createBehavior(nullptr, nullptr, newNode(), "framework");
  EXPECT_STREQ(low->name(), "userbehavior");
  EXPECT_STREQ(high->name(), "framework");
  low->setExecutionOrder(10);
  high->setExecutionOrder(uint16_t(-1));
  low->_connectTo_onUpdate(second.get());
  high->_connectTo_onUpdate(first.get());
  high->_connectTo_onUpdate(first.get());   // the same hook again: still one reference held
  // One reference is the test's own and one belongs to the update connection; the late-update
  // connection below makes it three.
  EXPECT_EQ(first.get()->referenceCount(), 2);
  low->_connectTo_onLateUpdate(second.get());
  high->_connectTo_onLateUpdate(first.get());
  high->_connectTo_onLateUpdate(first.get());
  EXPECT_EQ(first.get()->referenceCount(), 3);
  // One update and one late update, each running both hooks, give the four trace entries.
  scene_->update(1);
  scene_->lateUpdate();
  EXPECT_EQ(trace, (std::vector<std::string>{"65535", "10", "65535", "10"}));
  // Connecting null drops the hook and its reference. The other behaviour stays connected, so the
  // next update traces only "10".
  high->_connectTo_onUpdate(nullptr);
  high->_connectTo_onLateUpdate(nullptr);
  EXPECT_EQ(first.get()->referenceCount(), 1);
  trace.clear();
  scene_->update(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"10"}));
}

TEST_F(Bridge, PropertiesFallBackToTheUserBehaviour) {
  zuGrab<Counter> counter(new Counter());
  tov::Behavior* b = tov::Behavior::createBehavior(nullptr, counter.get(), newNode(), nullptr);
  auto* piece = reinterpret_cast<zu::sg::zuMatter*>(b);
  EXPECT_EQ(b->_getUserBehavior(), counter.get());
  // The fallback -1 differs from the stored 7, so a missing answer could not pass for the value.
  EXPECT_EQ(piece->getProperty(zuKey("speed")).toInt(-1), 7);
  EXPECT_TRUE(piece->setProperty(zuKey("speed"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(9); })));
  EXPECT_EQ(counter->speed, 9);
  // The null cursor is what tells an unanswered key from a value that happens to be zero.
  EXPECT_FALSE(piece->getProperty(zuKey("other")).cursor());
  EXPECT_FALSE(piece->setProperty(zuKey("other"), zuPackVar()));
  EXPECT_EQ(piece->getProperty(zuKey("executionOrder")).toUInt(9), 0u);   // the piece's own table first

  // The template's defaults: no properties of its own.
  zuGrab<Plain> plain(new Plain());
  tov::Behavior* p = tov::Behavior::createBehavior(nullptr, plain.get(), newNode(), nullptr);
  EXPECT_FALSE(reinterpret_cast<zu::sg::zuMatter*>(p)->getProperty(zuKey("speed")).cursor());
  EXPECT_FALSE(reinterpret_cast<zu::sg::zuMatter*>(p)->setProperty(zuKey("speed"), zuPackVar()));
  // Without a user behaviour.
  tov::Behavior* none = tov::Behavior::createBehavior(nullptr, nullptr, newNode(), nullptr);
  EXPECT_FALSE(reinterpret_cast<zu::sg::zuMatter*>(none)->getProperty(zuKey("speed")).cursor());
  b->destroy();   // lets the user behaviour go
  // Only the test's own reference is left once the piece has dropped its one.
  EXPECT_EQ(counter->referenceCount(), 1);
  p->destroy();
  none->destroy();
}

// Each row expects one of three outcomes: a match, a quiet false, or false with one error line.
// Inside the range a kind without a class is quiet, and so is -1, while -5 and 22 are logged. The
// upper end depends on the build: 21 is logged in one and quiet in the other.
TEST_F(Bridge, KindsOfTheHostInterface) {
  tov::Node* node = newNode();
  zuGrab<Plain> plain(new Plain());
  tov::Behavior* b = tov::Behavior::createBehavior(nullptr, plain.get(), node, nullptr);
  zuGrab<zu::sg::zuTransformPiece> t = zu::sg::zuTransformPiece::create();
  t->setOwner(reinterpret_cast<zu::sg::zuNode*>(node), true);
  tov::Matter* transform = hostMatter(t.get());
  struct Row {
    tov::Matter* matter;
    int kind;
    bool is;
    const char* line;   // the error line, when one is logged
  } rows[] = {
      {b, tov::USER_BEHAVIOR, true, nullptr},
      {b, tov::PIECE, true, nullptr},
      {b, tov::MATTER, true, nullptr},
      {b, tov::NODE, false, nullptr},
      {node, tov::NODE, true, nullptr},
      {transform, tov::TRANSFORM_PIECE, true, nullptr},
      {b, tov::TRANSFORM_PIECE, false, nullptr},
      {node, 12, false, nullptr},   // no class
      {b, 12, false, nullptr},
      {b, tov::CAMERA_PIECE, false, nullptr},   // its class has not come yet
      {b, -1, false, nullptr},
      {b, -5, false, "<tovMatter_isKindOf()> typeが範囲外(-5)。値が壊れているかtovのバージョン不整合の可能性があります。"},
      {b, 22, false, "<tovMatter_isKindOf()> typeが範囲外(22)。値が壊れているかtovのバージョン不整合の可能性があります。"},
#ifdef TOV_RODUVA
      {b, 21, false, "<tovMatter_isKindOf()> typeが範囲外(21)。値が壊れているかtovのバージョン不整合の可能性があります。"},
#else
      {b, tov::MESH, false, nullptr},
#endif
  };
  for (const Row& r : rows) {
    // A fresh log for each row keeps an earlier row's error from being counted again.
    CapturedLog log;
    EXPECT_EQ(tov::Matter::_isKindOf(r.matter, tov::MatterType(r.kind)), r.is) << r.kind;
    auto lines = log.startingWith("<tovMatter_isKindOf()>");
    if (r.line) {
      ASSERT_EQ(lines.size(), 1u) << r.kind;
      EXPECT_EQ(lines[0], std::make_pair(int(zuLOG_ERROR), std::string(r.line)));
    } else {
      EXPECT_TRUE(lines.empty()) << r.kind;
    }
  }
  EXPECT_EQ(node->_getPieceByTypeImpl(tov::TRANSFORM_PIECE), transform);
  EXPECT_EQ(node->_getPieceByTypeImpl(tov::USER_BEHAVIOR), b);
  EXPECT_EQ(node->_getPieceByTypeImpl(tov::MatterType(40)), nullptr);
  EXPECT_STREQ(b->typeName(), "UserBehavior");   // the engine names classes without their prefix
  node->destroy();
}

// ---- with a running instance -----------------------------------------------------------------------

bool waitUntil(const std::function<bool()>& done) {
  // Sleeps at least 10 seconds in total (20000 times 500 microseconds) before giving up. The
  // condition is evaluated once more for the result, so a change during the last sleep still
  // counts.
  for (int i = 0; i < 20000 && !done(); ++i) zuThread::sleepMicroseconds(500);
  return done();
}

// A host thread creates its behaviour while unpaced frames run and another writes properties: the
// frame never sees the behaviour before its hooks are connected, so onStart comes first, once.
TEST_F(RuntimeTest, HostBehaviourMadeWhileFramesRun) {
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  // Zero leaves the frames unpaced; the writer below stores the same value, so its writes do not
  // bring pacing back.
  in->m.targetFramerate.store(0);
  tov::Instance* instance = tov::Instance::castTo(in);
  // Meanwhile another host thread writes the instance's frame values by key.
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    zuPackVar scale = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(1.0f); });
    zuPackVar rate = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeUInt(0); });
    for (uint8_t i = 0; writing.load(); ++i) {
      in->matter->setProperty(zuKey("timeScale"), scale);
      in->matter->setProperty(zuKey("targetFramerate"), rate);
      instance->setClearColor(tovColor{i, 0, 0, 255});
    }
  });
  // Repeated because creation meets the running frame at a different point each time. No frame
  // lock is taken around create(), which is the case under test.
  for (int round = 0; round < 20; ++round) {
    zuGrab<Counter> c(new Counter());
    c->create(instance);
    // Waiting for three updates gives a wrongly repeated onStart time to show in the count.
    ASSERT_TRUE(waitUntil([&] { return c->updates.load() >= 3; }));
    EXPECT_EQ(c->starts.load(), 1);
    EXPECT_TRUE(c->startedFirst.load());
    EXPECT_EQ(c->behavior()->itov(), instance);
    c->destroy();
    // Read without waiting: onDestroy has to have run by the time destroy() returns.
    EXPECT_EQ(c->destroys.load(), 1);
    EXPECT_EQ(c->behavior(), nullptr);
  }
  // The writer uses the instance, so it is stopped and joined before the instance is destroyed.
  writing.store(false);
  writer.join();
  // One the scene still holds at the end is destroyed with the scene.
  zuGrab<Counter> left(new Counter());
  left->create(instance);
  tovDestroyInstance(in);
  EXPECT_EQ(left->destroys.load(), 1);
}

TEST_F(RuntimeTest, NodesOfTheHostInterface) {
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  tov::Instance* instance = tov::Instance::castTo(in);
  {
    // Holds the frames off while the tree changes. The block ends before tovDestroyInstance, so
    // the lock is free by then.
    tovFrameLockGuard guard(in);
    tov::Node* top = tov::Node::createEmptyNode(instance, nullptr);
    EXPECT_EQ(reinterpret_cast<zu::sg::zuNode*>(top)->parent(), in->m.sceneManager->getRoot());
    EXPECT_STREQ(top->name(), "node");
    // With a parent given, the instance may be null; without one, as for top, the node goes under
    // the scene root.
    tov::Node* child = tov::Node::createEmptyNode(nullptr, top);
    child->setName("child");
    EXPECT_EQ(child->parent(), top);
    EXPECT_EQ(top->getNode("child"), child);
    EXPECT_FALSE(top->empty());
    EXPECT_TRUE(child->empty());
    top->setActive(false);
    // Deactivating a parent leaves the child's own flag alone; only the hierarchy answer changes.
    EXPECT_TRUE(child->isActive());
    EXPECT_FALSE(child->isActiveInHierarchy());
    top->destroy();
  }
  tovDestroyInstance(in);
}

}  // namespace
