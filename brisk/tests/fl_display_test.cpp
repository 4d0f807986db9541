/*
 * Builds trees of display objects and checks what moving, removing, broadcasting and dumping do to
 * them. Objects can be given listeners that append their name and the event type to one shared
 * log, so the order of announcements is compared as a string. Tests start with an empty stage; a
 * container added to it is on the stage together with its children, while one left loose is not.
 * Children often have single letters as names, so their order reads as a short word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisk/src/fl/FLError_impl.h"
#include "brisk/src/fl/flash/display/FLStage_impl.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/tests/fl_test_support.h"

namespace brisk::fl::flash::display {
namespace {

using events::FLEvent_impl;
using events::FLFunction;
namespace event_type = events::event_type;

class FlDisplayTest : public fltest::FlRuntimeTest {
protected:
  void SetUp() override {
    FlRuntimeTest::SetUp();
    stage = fl_make_shared<FLStage_impl>(1280, 720);
  }
  void TearDown() override {
    stage.reset();
    listeners.clear();
    FlRuntimeTest::TearDown();
  }

  fl_shared_ptr<FLDisplayObjectContainer_impl> container(const char* name) {
    auto made = fl_make_shared<FLDisplayObjectContainer_impl>();
    made->name_ = FLString(name);
    return made;
  }
  fl_shared_ptr<FLDisplayObject_impl> leaf(const char* name) {
    auto made = fl_make_shared<FLDisplayObject_impl>();
    made->name_ = FLString(name);
    return made;
  }
  // Logs "name.type" for each of the given types reaching the object.
  void watch(const fl_shared_ptr<FLDisplayObject_impl>& object, std::vector<FLString> types) {
    // The name is copied here, so a later change of name_ does not show in the log.
    const std::string name = object->name_.text;
    for (const FLString& type : types) {
      auto fn = fl_make_shared<FLFunction>([this, name](const fl_shared_ptr<FLEvent_impl>& event) {
        log += (log.empty() ? "" : " ") + name + "." + event->type.text;
      });
      // False asks for a strong hold. No one else keeps fn once the loop moves on, so a weak entry
      // would die at once.
      bool weak = false;
      object->addListener(type, fn, false, 0, weak);
    }
  }
  void watchMembership(const fl_shared_ptr<FLDisplayObject_impl>& object) {
    watch(object, {event_type::added, event_type::addedToStage, event_type::removed, event_type::removedFromStage});
  }
  static std::string names(const FLDisplayObjectContainer_impl& parent) {
    std::string text;
    for (int32_t i = 0; i < parent.numChildren(); ++i) text += parent.childAt(i)->name_.text;
    return text;
  }

  fl_shared_ptr<FLStage_impl> stage;
  std::vector<fl_shared_ptr<FLFunction>> listeners;
  std::string log;
};

TEST_F(FlDisplayTest, ANewStage) {
  EXPECT_EQ(stage->getWidth(), 1280.0);
  EXPECT_EQ(stage->getHeight(), 720.0);
  EXPECT_EQ(stage->name_.text, "flash_Stage");
  EXPECT_EQ(stage->numChildren(), 0);
  ASSERT_TRUE(sStage3Ds);
  EXPECT_EQ(sStage3Ds->size(), 1u);
  auto second = fl_make_shared<FLStage_impl>(1, 1);
  // The list starts empty, the first stage brings one entry and a second stage adds none.
  EXPECT_EQ(sStage3Ds->size(), 1u);
  EXPECT_EQ(stage->toString().text, "[object class brisk::fl::flash::display::FLStage_impl]");
  EXPECT_EQ(stage->stage().get(), stage.get());
  EXPECT_TRUE(stage->loaderInfo());
  auto loose = leaf("loose");
  EXPECT_FALSE(loose->loaderInfo());
  stage->addChild(loose);
  // loaderInfo comes from the stage: the loose object had none, and once added it gives the
  // stage's own.
  EXPECT_EQ(loose->loaderInfo().get(), stage->loaderInfo().get());

  // Every runtime construction makes a new list.
  auto* before = sStage3Ds.get();
  flcore::fl_ctor_dtor_run_destruct();
  EXPECT_FALSE(sStage3Ds);
  flcore::fl_ctor_dtor_run_construct();
  EXPECT_NE(sStage3Ds.get(), before);
  // The new list starts empty; the stages still alive are not entered again.
  EXPECT_TRUE(sStage3Ds->empty());
}

TEST_F(FlDisplayTest, AddingAnnouncesToTheChildOnly) {
  watchMembership(stage);
  auto x = leaf("x");
  watchMembership(x);
  stage->addChild(x);
  EXPECT_EQ(log, "x.added x.addedToStage");
  EXPECT_EQ(x->parent().get(), stage.get());

  auto a = leaf("a"), b = leaf("b");
  auto box = container("box");
  box->addChild(a);
  box->addChild(b);
  // x leaves the stage for a box that is not on it, so it gets removed, removedFromStage and
  // added, but no second addedToStage.
  box->addChildAt(x, 0);
  EXPECT_EQ(names(*box), "xab");
  EXPECT_EQ(log, "x.added x.addedToStage x.removed x.removedFromStage x.added") << "moved off the stage";
  log.clear();
  // The index counts without x: taking it out of xab leaves ab, and place 2 is then the end.
  box->addChildAt(x, 2);
  EXPECT_EQ(names(*box), "abx");
  EXPECT_EQ(log, "") << "a move inside one container fires nothing";
  // With three children, 4 is past the last valid index. y is not added, and the call returns the
  // container instead of the child.
  EXPECT_EQ(box->addChildAt(leaf("y"), 4).get(), box.get());
  EXPECT_EQ(names(*box), "abx");
}

struct MoveRow {
  int32_t from;
  int32_t to;
  const char* order;
};

TEST_F(FlDisplayTest, SetChildIndexMoves) {
  // The child is taken out first and the target index applies to the rest: moving a from 0 to 2 in
  // abcd gives bcd, then bcad. An index equal to the child count, 4, means the end, while 5 and -1
  // change nothing.
  const MoveRow rows[] = {{0, 2, "bcad"}, {3, 1, "adbc"}, {1, 4, "acdb"}, {1, 5, "abcd"}, {2, -1, "abcd"}, {2, 2, "abcd"}};
  for (const MoveRow& row : rows) {
    auto box = container("box");
    for (const char* name : {"a", "b", "c", "d"}) box->addChild(leaf(name));
    box->setChildIndex(box->childAt(row.from), row.to);
    EXPECT_EQ(names(*box), row.order) << row.from << " -> " << row.to;
  }
}

TEST_F(FlDisplayTest, RemovingAnnouncesAndDetaches) {
  auto box = container("box");
  stage->addChild(box);
  std::vector<fl_shared_ptr<FLDisplayObject_impl>> kids;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    kids.push_back(leaf(name));
    box->addChild(kids.back());
  }
  watchMembership(kids[0]);
  EXPECT_FALSE(box->removeChildAt(5, false));
  EXPECT_EQ(box->removeChildAt(0, false).get(), kids[0].get());
  EXPECT_EQ(log, "a.removed a.removedFromStage");
  EXPECT_FALSE(kids[0]->parent());
  EXPECT_EQ(names(*box), "bcde");
  EXPECT_EQ(box->removeChild(kids[0], false).get(), kids[0].get()) << "not a child: nothing changes";
  EXPECT_EQ(names(*box), "bcde");
}

TEST_F(FlDisplayTest, BroadcastReachesListeningObjectsDepthFirst) {
  auto box = container("box");
  auto inner = container("inner");
  auto a = leaf("a"), b = leaf("b"), quiet = leaf("quiet");
  // Has to happen before watch, which copies the name.
  stage->name_ = FLString("stage");
  stage->addChild(box);
  stage->addChild(b);
  box->addChild(inner);
  box->addChild(quiet);
  inner->addChild(a);
  // Listeners are added in an order unlike the expected one, so the log shows that the tree
  // decides. box has no listener, yet the walk still goes on to inner and a below it.
  for (auto& object : std::vector<fl_shared_ptr<FLDisplayObject_impl>>{b, a, inner, stage})
    watch(object, {event_type::enterFrame});
  stage->broadcastEvent(fl_make_shared<FLEvent_impl>(event_type::enterFrame));
  EXPECT_EQ(log, "stage.enterFrame inner.enterFrame a.enterFrame b.enterFrame");

  log.clear();
  try {
    stage->broadcastEvent(fl_make_shared<FLEvent_impl>(event_type::enterFrame, true));
    FAIL() << "nothing thrown";
  } catch (const fl_shared_ptr<FLError_impl>& error) {
    EXPECT_EQ(error->toString().text, "ArgumentError: Broadcast of bubbling events is prohibited");
  }
  // The bubbling event is refused before any listener runs.
  EXPECT_EQ(log, "");
}

TEST_F(FlDisplayTest, DumpTreeWritesOneLinePerObject) {
  auto a = leaf("a");
  stage->addChild(a);
  stage->addChild(container("b"));
  int depth = 0;
  fltest::CapturedFlLog captured;
  stage->dumpTree(depth);
  EXPECT_EQ(depth, 1);
  // Depth shows as one leading space per level. a has two references, the local pointer and the
  // stage's own, while b is held by the stage alone.
  const std::vector<std::string> expected = {
      "name=\"flash_Stage\", type=class brisk::fl::flash::display::FLStage_impl, ref=1",
      " name=\"a\", type=class brisk::fl::flash::display::FLDisplayObject_impl, ref=2",
      " name=\"b\", type=class brisk::fl::flash::display::FLDisplayObjectContainer_impl, ref=1",
  };
  EXPECT_EQ(captured.lines(), expected);
}

TEST_F(FlDisplayTest, InsertPlaceIsCheckedAgainAfterTheOldParentsListeners) {
  auto old = container("old");
  auto box = container("box");
  auto x = leaf("x");
  old->addChild(x);
  for (const char* name : {"a", "b", "c"}) box->addChild(leaf(name));
  // x's "removed" listener empties the new container before x is inserted at index 3.
  auto fn = fl_make_shared<FLFunction>([&](const fl_shared_ptr<FLEvent_impl>&) {
    while (box->numChildren() > 1) box->removeChildAt(0, false);
  });
  bool weak = false;
  x->addListener(event_type::removed, fn, false, 0, weak);
  // 3 is a valid place when the call starts, as the box has three children. The listener cuts them
  // to one, so index 3 no longer exists and x goes in after c.
  box->addChildAt(x, 3);
  EXPECT_EQ(names(*box), "cx");
  EXPECT_EQ(x->parent().get(), box.get());
}

TEST_F(FlDisplayTest, ACycleIsRefused) {
  auto top = container("top");
  auto middle = container("middle");
  top->addChild(middle);
  stage->addChild(top);
  fltest::CapturedReports reports;
  top->addChild(top);
  middle->addChild(top);
  EXPECT_NE(reports.text().find("child is neither this container nor one of its ancestors"), std::string::npos);
  EXPECT_EQ(names(*top), "middle");
  EXPECT_EQ(middle->numChildren(), 0);
  // top is still on the stage, so the refusal comes before the old parent lets go of the child.
  EXPECT_EQ(top->parent().get(), stage.get());
  EXPECT_EQ(middle->root().get(), stage.get());
}

TEST_F(FlDisplayTest, ScenarioLeavesNoBlockBehind) {
  fltest::CapturedFlLog captured;
  int dumpDepth = 0;
  stage->dumpTree(dumpDepth);
  EXPECT_EQ(captured.lines().size(), 1u);
  fltest::EngineBlockCounter blocks;
  {
    auto box = container("box");
    auto a = leaf("a");
    watchMembership(a);
    watch(box, {event_type::enterFrame});
    box->addChild(a);
    stage->addChild(box);
    // a went into the box while that was loose, so addedToStage came only when the box itself was
    // added.
    EXPECT_EQ(log, "a.added a.addedToStage");
    stage->broadcastEvent(fl_make_shared<FLEvent_impl>(event_type::enterFrame));
    EXPECT_EQ(log, "a.added a.addedToStage box.enterFrame");

    std::string phases;
    for (auto& [object, capture] : std::vector<std::pair<fl_shared_ptr<FLDisplayObject_impl>, bool>>{
             {stage, true}, {box, true}, {a, false}, {box, false}, {stage, false}}) {
      auto fn = fl_make_shared<FLFunction>([&phases, name = object->name_.text](const fl_shared_ptr<FLEvent_impl>& e) {
        phases += name + ":" + std::to_string(e->eventPhase) + " ";
      });
      bool weak = false;
      object->addListener(FLString("poke"), fn, capture, 0, weak);
    }
    EXPECT_TRUE(a->dispatch(fl_make_shared<FLEvent_impl>(FLString("poke"), true)));
    EXPECT_EQ(phases, "flash_Stage:1 box:1 a:2 box:3 flash_Stage:3 ");
    stage->removeChild(box, false);
    stage.reset();
    // Swapping with an empty temporary gives the buffer back, where clear may keep it. log and
    // stage are members and outlive this block, so both have to be released by hand before the
    // count.
    std::string().swap(log);
  }
  EXPECT_EQ(blocks.liveCount(), 0u);
}

}  // namespace
}  // namespace brisk::fl::flash::display
