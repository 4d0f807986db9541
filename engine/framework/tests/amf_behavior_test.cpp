// Behaviours in the scene-graph piece's passes: order, life cycle, changes of the tree from hooks,
// timing lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/frameclock.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"

namespace {

using zu::amf::zuBehavior;
using zu::amf::zuSceneManager;
using zu::sg::zuNode;

// Runs a scene manager through its four passes and checks, as one ordered list of strings, which
// behaviour hooks ran and when. The add method builds a node with a behaviour whose hooks append
// to a shared trace, frame drives the passes, and take hands the trace over and empties it. A test
// changes the tree from inside an update by storing an action under the behaviour's name. The
// scene manager is made with the fixture, before the property database, and is deleted first.
class Behaviours : public ::testing::Test {
protected:
  void SetUp() override { db_ = new zu::sg::zuPropertyDatabase(); }
  void TearDown() override {
    // The scene is torn down while the property database still exists, so the order of these calls
    // matters.
    delete scene_;
    scene_ = nullptr;
    db_->destroy();
  }

  // A node under the root (at the tail of its children) with a behaviour whose hooks write
  // "<name>.<hook>" into the trace.
  zuBehavior* add(const std::string& name, uint16_t order = 0, zuNode* parent = nullptr) {
    zuGrab<zuNode> node = zuNode::create();
    node->setName(zuInternedString(name.c_str()));
    zuGrab<zuBehavior> b(new zuBehavior());
    hook(b.get(), name);
    b->setExecutionOrder(order);
    b->setOwner(node.get());
    // Joining the tree comes last, so the behaviour already has its hooks and order when the scene
    // first sees it.
    node->setParent(parent ? parent : scene_->getRoot(), true);
    // The local grabs end here and the tree keeps the behaviour alive. A test that reads it after
    // destroying it must hold a grab of its own.
    return b.get();
  }
  void hook(zuBehavior* b, const std::string& name) {
    b->setOnStart([this, name] { trace_.push_back(name + ".start"); });
    b->setOnUpdate([this, name](int32_t d) {
      // The entry is written before the action runs, so whatever the action causes appears after
      // it in the trace.
      trace_.push_back(name + ".update " + std::to_string(d));
      // A copy: the action may erase itself from the map while it runs.
      if (auto it = onUpdate_.find(name); it != onUpdate_.end()) std::function<void()>(it->second)();
    });
    b->setOnLateUpdate([this, name] { trace_.push_back(name + ".late"); });
    b->setOnPostRender([this, name] { trace_.push_back(name + ".render"); });
    b->setOnPostDraw([this, name] { trace_.push_back(name + ".draw"); });
    b->setOnDestroy([this, name] { trace_.push_back(name + ".destroy"); });
  }
  void frame(int32_t delta = 100) {
    scene_->update(delta);
    scene_->lateUpdate();
    scene_->postRender();
    scene_->postDraw();
  }
  std::vector<std::string> take() {
    std::vector<std::string> t;
    t.swap(trace_);
    return t;
  }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  zuSceneManager* scene_ = new zuSceneManager();
  std::vector<std::string> trace_;
  // Looked up by name at each update, so an action can be set or removed after add.
  std::map<std::string, std::function<void()>> onUpdate_;
  int frames_ = 0;
};

// The value 65535 shows that orders compare as unsigned: read as a signed 16-bit number it would
// be -1 and c would run last. A start comes directly before that behaviour's own first update, not
// in a pass of its own.
TEST_F(Behaviours, HighestOrderFirstTiesInTreeOrder) {
  add("a", 0);
  add("b", 10);
  add("c", 65535);
  zuNode* parent = add("d", 10)->owner();
  add("e", 0, parent);   // below d: after d in tree order
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "c.start", "c.update 100", "b.start", "b.update 100", "d.start", "d.update 100",
                        "a.start", "a.update 100", "e.start", "e.update 100",                     //
                        "c.late", "b.late", "d.late", "a.late", "e.late",                          //
                        "c.render", "b.render", "d.render", "a.render", "e.render",                //
                        "c.draw", "b.draw", "d.draw", "a.draw", "e.draw"}));
  frame(7);
  EXPECT_EQ(take().front(), "c.update 7");   // started once
}

TEST_F(Behaviours, ABehaviourMadeDuringAFrameStartsInTheNextUpdate) {
  add("a");
  onUpdate_["a"] = [this] {
    // Without the erase, each later update of a would add another node.
    onUpdate_.erase("a");
    add("late");
  };
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"a.start", "a.update 100", "a.late", "a.render", "a.draw"}));
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"a.update 100", "late.start", "late.update 100", "a.late", "late.late",
                                              "a.render", "late.render", "a.draw", "late.draw"}));
}

TEST_F(Behaviours, DestroyedOnceWhateverTheState) {
  zuBehavior* ready = add("ready");
  // Destruction takes the behaviour off its node, so this grab keeps it readable for the state and
  // owner checks below.
  zuGrab<zuBehavior> keep(ready);
  ready->destroy();   // never started: onDestroy, no onStart
  EXPECT_EQ(ready->state(), zuBehavior::State::DESTROYED);
  // The second call must leave no further entry in the trace.
  ready->destroy();
  EXPECT_EQ(take(), (std::vector<std::string>{"ready.destroy"}));
  EXPECT_EQ(ready->owner(), nullptr);

  zuBehavior* active = add("active");
  frame();
  take();
  EXPECT_EQ(active->state(), zuBehavior::State::ACTIVE);
  active->owner()->destroy();   // the node's destruction tears its pieces down
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"active.destroy"}));
}

TEST_F(Behaviours, AHookMayDestroyItsOwnNode) {
  // Orders 2, 1 and 0 put the destroyed behaviour in the middle, so the trace shows both a
  // neighbour already run and one still to run.
  add("a", 2);
  add("self", 1);
  add("c", 0);
  onUpdate_["self"] = [this] {
    for (zuNode* n = scene_->getRoot()->firstChild(); n; n = n->nextSibling())
      if (std::string(n->name().str()) == "self") {
        // The return must follow at once, because the loop step would otherwise read the next
        // sibling of a destroyed node.
        n->destroy();
        return;
      }
  };
  frame();
  // The pass finishes with the rest; the destroyed behaviour leaves the later passes.
  EXPECT_EQ(take(), (std::vector<std::string>{"a.start", "a.update 100", "self.start", "self.update 100",
                                              "self.destroy", "c.start", "c.update 100", "a.late", "c.late",
                                              "a.render", "c.render", "a.draw", "c.draw"}));
  zu::amf::zuSceneStatistics stats;
  scene_->getStatistics(&stats);
  EXPECT_EQ(stats.behaviors, 2);
  // Only a and c remain; the root is not in this count.
  EXPECT_EQ(stats.nodes, 2);
}

// Notes its release in a trace: what a hook's captured state would be.
struct Capture {
  Capture(std::vector<std::string>* t, std::string n) : trace(t), name(std::move(n)) {}
  std::vector<std::string>* trace;
  std::string name;
  ~Capture() { trace->push_back(name + " released"); }
};

TEST_F(Behaviours, AHookMayReplaceOrDropItselfWhileItRuns) {
  zuBehavior* b = add("b");
  // Copies of a hook share one Capture through the shared pointer, so the release is noted once,
  // when the last copy goes. A Capture held by value would note one for each copy.
  const auto capture = [this](const char* name) { return std::make_shared<Capture>(&trace_, name); };
  b->setOnUpdate([this, b, c = capture("update")](int32_t) {
    // The replacement first runs in the next frame. Reading c afterwards shows that the running
    // hook's captures outlive the assignment.
    b->setOnUpdate([this](int32_t) { trace_.push_back("new update"); });
    trace_.push_back(c->name + " still here");
  });
  b->setOnLateUpdate([this, b, c = capture("late")] {
    b->setOnLateUpdate({});
    trace_.push_back(c->name + " still here");
  });
  frame();
  // A replaced or dropped hook lives until its own call returns.
  EXPECT_EQ(take(), (std::vector<std::string>{"b.start", "update still here", "update released", "late still here",
                                              "late released", "b.render", "b.draw"}));
  b->setOnPostDraw([this, b, c = capture("draw")] {
    // The destroy hook runs inside this call, so its entry comes before the line written below.
    b->destroy();
    trace_.push_back(c->name + " still here");
  });
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"new update", "b.render", "b.destroy", "draw still here",
                                              "draw released"}));
}

TEST_F(Behaviours, HooksOnlyWhereConnected) {
  zuBehavior* b = add("b");
  // An empty function disconnects a hook; the start still happens with no update hook set.
  b->setOnUpdate({});
  b->setOnLateUpdate({});
  b->setOnPostRender({});
  frame();
  EXPECT_EQ(take(), (std::vector<std::string>{"b.start", "b.draw"}));
  b->setOnStart([this] { trace_.push_back("again"); });   // stored, never called: started already
  b->setOnPostDraw({});
  frame();
  EXPECT_TRUE(take().empty());
}

TEST_F(Behaviours, ExecutionOrderProperty) {
  zuBehavior* b = add("b");
  b->setExecutionOrder(300);
  EXPECT_EQ(b->getProperty(zuKey("executionOrder")).toUInt(0), 300u);
  // 0x12345 is accepted although it exceeds 16 bits: masked with 0xFFFF it becomes 0x2345.
  EXPECT_TRUE(b->setProperty(zuKey("executionOrder"),
                             zuPackVar::fromWriter([](zuPackWriter& w) { w.writeUInt(0x12345); })));
  EXPECT_EQ(b->executionOrder(), 0x2345);   // low 16 bits
  b->setProperty(zuKey("executionOrder"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("x"); }));
  EXPECT_EQ(b->executionOrder(), 0x2345);   // not a number: kept
}

// Hooks are timed with the frame clock: over 3000 ticks a debug line, over 60000 a notice.
class SteppedClock final : public zuFrameClock {
public:
  // Time stands still unless a test changes t, so measured spans are exact.
  int64_t now() override { return t; }
  void sleepMicroseconds(int64_t) override {}
  int64_t t = 0;
};

TEST_F(Behaviours, SlowHooksAreNamed) {
  SteppedClock clock;
  zuFrameClock::setForTesting(&clock);
  zuBehavior* b = add("slow");
  // Clock spans: 4000, 61000 and 3000 ticks, then the longest span still under 3001 ticks and the
  // shortest one that reaches it.
  static const int64_t spans[] = {4000 * 1000000000LL / 60000, 61000 * 1000000000LL / 60000,
                                  3000 * 1000000000LL / 60000, 50016666, 50016667};
  // The clock advances inside the hook, so the whole span counts as that hook's running time.
  onUpdate_["slow"] = [&clock, this] { clock.t += spans[frames_++]; };
  CapturedLog log;
  for (size_t i = 0; i < std::size(spans); ++i) frame();
  // The clock lives on this stack frame, so it is uninstalled before the assertion below can leave
  // the test early.
  zuFrameClock::setForTesting(nullptr);
  char prefix[256];
  std::snprintf(prefix, sizeof(prefix), "%s(0x%p).update: ", b->path().str(), static_cast<void*>(b));
  auto lines = log.startingWith(prefix);
  ASSERT_EQ(lines.size(), 3u);
  // Milliseconds are cut, not rounded: 66666666 ns reads as 66.
  EXPECT_EQ(lines[0], std::make_pair(int(zuLOG_DEBUG), std::string(prefix) + "66 msec"));
  EXPECT_EQ(lines[1], std::make_pair(int(zuLOG_NOTICE), std::string(prefix) + "1016 msec"));
  EXPECT_EQ(lines[2], std::make_pair(int(zuLOG_DEBUG), std::string(prefix) + "50 msec"));
}

}  // namespace
