/*
 * Drives collision nodes with scripted touches, mouse moves and back-key presses, and compares
 * what the listeners hear with an expected log of strings. The tests share the fixture's system,
 * manager and layer: they add nodes, run frames, then take the recorder's log, in which order
 * matters. Most are tables whose rows reuse the same fixture, so each row must undo its modes,
 * touches and nodes before the next one starts. Others check geometry directly: the rectangle of a
 * captured node and the projected rectangle on a 3D layer. The last two follow the back key
 * through one manager and then through two.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/core/guibehavior.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/tests/touch_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace mk::gui {
namespace {

using testing::mouseAt;
using testing::moveTo;
using testing::press;
using testing::release;
using Calls = std::vector<std::string>;

class CollisionNodeTest : public testing::TouchFixture {
protected:
  // One step of a script: the events delivered together and the time that the frame advances. A
  // frame without its own dt takes 0.1 s, which is why a flick of one default frame and two of
  // 0.02 s lasts 0.14 s.
  struct Frame {
    std::vector<GuiInputEvent> events;
    float dt = 0.1f;
  };
  void run(const std::vector<Frame>& frames) {
    for (const Frame& f : frames) frame(f.events, f.dt);
  }
};

// Counts the back presses that no button took, so a test can tell "handled" (0) from "passed on
// exactly once" (1).
class BackBehavior : public IGuiBehavior {
public:
  void onUnhandledBack() override { ++unhandled; }
  int unhandled = 0;
};

// Node "a" covers (100, 100) to (300, 200). Flicks take 0.14 s: a press, then two quick steps.
TEST_F(CollisionNodeTest, ScriptedTouchesAndWhatTheListenersHear) {
  struct Row {
    // The name is more than a trace label: the loop below compares it to pick the two rows that
    // need an extra action.
    const char* name;
    // Runs after the node's first frame and before the scripted ones; null leaves the node at its
    // defaults.
    std::function<void(CollisionNode*)> setup;
    // Long-press times add up over frames: in the row with 5 tenths, the two frames after the
    // press add 0.4 + 0.1 = 0.5 s. That row never releases, so no click follows.
    std::vector<Frame> frames;
    // The whole log in order. Flicks log a direction number and an angle that runs clockwise from
    // up. From (150, 110) to (190, 150) dx and dy are both 40, so the squares tie at 1600: the
    // direction is the vertical 1, while the angle stays the true diagonal, 135.
    Calls calls;
  } rows[] = {
      {"a slow press and release is a click",
       nullptr,
       {{{press(150, 150)}}, {{}, 1.0f}, {{release(150, 150)}}},
       {"press a 150,150", "click a 150,150", "end a"}},
      {"a fast one with bit 7 is only a flick",
       [](CollisionNode* n) { n->setFlickWithoutClick(true); },
       {{{press(150, 150)}}, {{moveTo(220, 150)}, 0.02f}, {{release(290, 150)}, 0.02f}},
       {"press a 150,150", "flick a 3", "angle a 90"}},
      {"without bit 7 the click comes first",
       nullptr,
       {{{press(150, 150)}}, {{moveTo(220, 150)}, 0.02f}, {{release(290, 150)}, 0.02f}},
       {"press a 150,150", "click a 290,150", "end a", "flick a 3", "angle a 90"}},
      {"straight up: angle 0",
       [](CollisionNode* n) { n->setFlickWithoutClick(true); },
       {{{press(200, 190)}}, {{moveTo(200, 150)}, 0.02f}, {{release(200, 110)}, 0.02f}},
       {"press a 200,190", "flick a 2", "angle a 0"}},
      {"straight left: angle 270",
       [](CollisionNode* n) { n->setFlickWithoutClick(true); },
       {{{press(290, 150)}}, {{moveTo(200, 150)}, 0.02f}, {{release(110, 150)}, 0.02f}},
       {"press a 290,150", "flick a 4", "angle a 270"}},
      {"equal dx and dy squared count as vertical",
       [](CollisionNode* n) { n->setFlickWithoutClick(true); },
       {{{press(150, 110)}}, {{moveTo(170, 130)}, 0.02f}, {{release(190, 150)}, 0.02f}},
       {"press a 150,110", "flick a 1", "angle a 135"}},
      {"held still 2.0 s: one long press",
       nullptr,
       {{{press(150, 150)}, 0.5f}, {{}, 0.5f}, {{}, 0.5f}, {{}, 0.5f}, {{}, 0.5f}, {{}, 0.5f}, {{release(150, 150)}}},
       {"press a 150,150", "long a 150,150", "click a 150,150", "end a"}},
      {"a long-press time of 5 tenths",
       [](CollisionNode* n) { n->setLongPressTime(5); },
       {{{press(150, 150)}, 0.5f}, {{}, 0.4f}, {{}, 0.1f}},
       {"press a 150,150", "long a 150,150"}},
      {"leaving ends the press; coming back is a hover",
       nullptr,
       {{{press(150, 150)}}, {{moveTo(400, 150)}}, {{moveTo(150, 150)}}, {{release(150, 150)}}},
       {"press a 150,150", "leave a 400,150", "end a", "enter a 150,150", "release a 150,150", "end a"}},
      {"the mouse's hover enters, moves and leaves without an end",
       [this](CollisionNode*) {
         // The first mouse position inside the node, 150, logs nothing; the enter comes with the
         // next one, 160. Both settings outlive the row and are put back at the end of the loop.
         system->setMouseMode(1);
         recorder.withMoves = true;
       },
       {{{mouseAt(50, 50)}}, {{mouseAt(150, 150)}}, {{mouseAt(160, 150)}}, {{mouseAt(170, 150)}}, {{mouseAt(400, 150)}}},
       {"enter a 160,150", "hover a 170,150", "exit a 400,150"}},
      {"a running transition cancels",
       nullptr,
       {{{press(150, 150)}}, {{}, 0.0f}},  // the transition is added before the second frame
       {"press a 150,150", "cancel a", "end a"}},
      {"key and pad input off cancels",
       nullptr,
       {{{press(150, 150)}}},
       {"press a 150,150", "cancel a", "end a"}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    CollisionNode* a = addNode("a", 100, 100, 200, 100);
    frame();
    if (row.setup) row.setup(a);
    const std::string name = row.name;
    for (size_t i = 0; i < row.frames.size(); ++i) {
      // The transition must start while the press is already held, so it goes in between the two
      // frames. Renaming the row without changing this string would leave the transition out and
      // the expected cancel would not come.
      if (i == 1 && name == "a running transition cancels") {
        manager->getTransitionManager()->addOrientationTransition(1.0f);
        row.frames[i].dt = 0.1f;
      }
      frame(row.frames[i].events, row.frames[i].dt);
    }
    if (name == "key and pad input off cancels") {
      // The frame in between lets the node notice the change and cancel its press. Input goes back
      // on at once because the manager is shared with the other rows.
      manager->setKeyPadInputEnabled(0);
      frame();
      manager->setKeyPadInputEnabled(1);
    }
    EXPECT_EQ(recorder.take(), row.calls);
    // Back to a clean slate for the next row.
    while (manager->getTransitionManager()->isBusy()) manager->update(1.0);
    system->setMouseMode(0);
    recorder.withMoves = false;
    // Some rows end with the finger still down; the touch is dropped before its node is deleted.
    touches()->resetTouches();
    delete a;
    // The list holds plain pointers, so it must be emptied once the node is gone.
    nodes.clear();
  }
}

TEST_F(CollisionNodeTest, TheTopmostOpaqueNodeAndTheSeeThroughOnesAboveItReceiveTheTouch) {
  // Both nodes cover the same square and have equal priority, so the later one, "top", lies above.
  // When it is see-through both hear the press, the lower node first.
  struct Row {
    bool topSeeThrough;
    bool exclusiveBottom;
    Calls calls;
  } rows[] = {
      {false, false, {"press top 50,50"}},
      {true, false, {"press bottom 50,50", "press top 50,50"}},
      {false, true, {"press bottom 50,50"}},  // only the exclusive node is hit
  };
  for (const Row& row : rows) {
    CollisionNode* bottom = addNode("bottom", 0, 0, 100, 100);
    CollisionNode* top = addNode("top", 0, 0, 100, 100);
    top->setSeeThrough(row.topSeeThrough);
    if (row.exclusiveBottom) bottom->makeExclusive();
    frame();
    frame({press(50, 50)});
    EXPECT_EQ(recorder.take(), row.calls) << row.topSeeThrough << row.exclusiveBottom;
    // Exclusivity is held by the manager as well as shown by the node, so it is lifted before the
    // node is deleted.
    manager->clearExclusiveCollision();
    EXPECT_FALSE(bottom->isExclusive());
    touches()->resetTouches();
    for (CollisionNode* node : nodes) delete node;
    nodes.clear();
  }
}

TEST_F(CollisionNodeTest, ACaptureGrowsTheNodeAroundItsCentreAndEachNodeKeepsItsOwnRectangle) {
  // The centre of (100, 100, 40, 20) is (120, 110) and stays put. With 1200 x 600 the corner is
  // 120 - 600 = -480 and 110 - 300 = -190; with 400 x 200 it is -80 and 10.
  struct Row {
    uint8_t ownFont;
    float x, y, w, h;
  } rows[] = {{0, -480, -190, 1200, 600}, {1, -80, 10, 400, 200}};
  for (const Row& row : rows) {
    manager->setOwnFontMode(row.ownFont);
    CollisionNode* a = addNode("a", 100, 100, 40, 20);
    CollisionNode* other = addNode("other", 900, 600, 50, 50);
    frame();
    // This press is held on "other" when "a" captures, so the capture has something to cancel.
    frame({press(920, 620)});
    a->setCaptured(true);
    float x, y, w, h;
    a->getPosition(x, y);
    a->getSize(w, h);
    EXPECT_EQ((std::array<float, 4>{x, y, w, h}), (std::array<float, 4>{row.x, row.y, row.w, row.h}));
    EXPECT_EQ(recorder.take(), (Calls{"press other 920,620", "cancel other", "end other"}));
    EXPECT_EQ(other->ownDisableMask() & CollisionNode::kCapturedAway, CollisionNode::kCapturedAway);
    EXPECT_EQ(manager->getCollisionManager()->capturedNode(), a);

    // A second capture before the first ends: each release restores its own node.
    other->setCaptured(true);
    a->setCaptured(false);
    a->getPosition(x, y);
    a->getSize(w, h);
    EXPECT_EQ((std::array<float, 4>{x, y, w, h}), (std::array<float, 4>{100, 100, 40, 20}));
    other->setCaptured(false);
    other->getPosition(x, y);
    other->getSize(w, h);
    EXPECT_EQ((std::array<float, 4>{x, y, w, h}), (std::array<float, 4>{900, 600, 50, 50}));
    // The bit set by the first capture must be gone once both captures have ended, or the node
    // would stay disabled.
    EXPECT_EQ(other->ownDisableMask() & CollisionNode::kCapturedAway, 0);
    touches()->resetTouches();
    for (CollisionNode* node : nodes) delete node;
    nodes.clear();
  }
}

TEST_F(CollisionNodeTest, OnA3DLayerTheProjectedRectangleIsHit) {
  // The menu's view-projection halves the layer around the screen centre.
  nutmeg::NmRefCounted<GuiMenu> menu(new GuiMenu(nutmeg::NmQID("m")));
  // Each point moves halfway to the centre (640, 360): x = 0 gives 640 - 320 = 320 and x = 400
  // gives 640 - 120 = 520, while y = 0 and 200 give 180 and 280.
  menu->transform = {0.5f / 360, 0, 0, 0, 0, -0.5f / 360, 0, 0, 0, 0, 1, 0, -640 * 0.5f / 360, 0.5f, 0, 1};
  layer->menu = menu.get();
  layer->threeD = true;
  CollisionNode* a = addNode("a", 0, 0, 400, 200);
  EXPECT_EQ(a->projectedRect(), (std::array<float, 4>{320, 180, 520, 280}));
  struct Row {
    // The last two points tell the rectangles apart: (100, 100) lies only in the flat one, (450,
    // 250) only in the projected one.
    int32_t x, y;
    bool hit;
  } rows[] = {{330, 190, true}, {100, 100, false}, {450, 250, true}};
  for (const Row& row : rows) EXPECT_EQ(a->hitTest(row.x, row.y, false), row.hit) << row.x << "," << row.y;
  layer->threeD = false;
  // The menu lives only as long as this test's local handle, so the layer lets go of it first.
  layer->menu = nullptr;
}

TEST_F(CollisionNodeTest, AReusedRecordIsNeverRead) {
  addNode("a", 100, 100, 200, 100);
  frame();
  frame({press(150, 150)});
  const int32_t id = touches()->activeTouches().items[0]->id;
  touches()->resetTouches();
  frame({press(900, 600)});  // the same record, another touch
  // Equal ids prove that the record was reused; without that the test would not exercise the case
  // it is about.
  EXPECT_EQ(touches()->activeTouches().items[0]->id, id);
  EXPECT_EQ(recorder.take(), (Calls{"press a 150,150", "cancel a", "end a"}));
  frame({release(900, 600)});
  EXPECT_EQ(recorder.take(), Calls{});

  // Taken back while held, and reused for a press on the same node: the first press ends first.
  frame();
  frame({press(150, 150)});
  touches()->resetTouches();
  frame({press(160, 150)});
  EXPECT_EQ(recorder.take(), (Calls{"press a 150,150", "cancel a", "end a", "press a 160,150"}));
}

TEST_F(CollisionNodeTest, TheBackKeyPressesTheTopmostUncoveredBackButton) {
  BackBehavior behavior;
  manager->setBehavior(&behavior);
  struct Row {
    const char* name;
    std::function<void(CollisionNode* k1, CollisionNode* k2, CollisionNode* cover)> setup;
    Calls calls;
  } rows[] = {
      {"equal priorities: the later registered", nullptr, {"click k2 50,50", "end k2"}},
      {"a higher layer priority", [](CollisionNode* k1, CollisionNode*, CollisionNode*) { k1->setPriority(2); },
       {"click k1 50,50", "end k1"}},
      {"covered by a higher opaque node",
       [](CollisionNode*, CollisionNode*, CollisionNode* cover) { cover->setPriority(3); },
       {}},
      {"a higher see-through node covers nothing",
       [](CollisionNode*, CollisionNode*, CollisionNode* cover) {
         cover->setPriority(3);
         cover->setSeeThrough(true);
       },
       {"click k2 50,50", "end k2"}},
      {"no back button",
       [](CollisionNode* k1, CollisionNode* k2, CollisionNode*) {
         k1->setCollisionFlag2(CollisionNode::kBackKey, false);
         k2->setCollisionFlag2(CollisionNode::kBackKey, false);
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Added first, so at equal priority it lies below both buttons and covers neither until a row
    // raises it.
    CollisionNode* cover = addNode("cover", 0, 0, 100, 100);
    CollisionNode* k1 = addNode("k1", 0, 0, 100, 100);
    CollisionNode* k2 = addNode("k2", 0, 0, 100, 100);
    for (CollisionNode* k : {k1, k2}) k->setCollisionFlag2(CollisionNode::kBackKey, true);
    if (row.setup) row.setup(k1, k2, cover);
    behavior.unhandled = 0;
    touches()->setKeyUp(256);  // every node still has stacking order 0
    frame();
    EXPECT_EQ(recorder.take(), row.calls);
    // The behaviour hears of the key exactly when no button was clicked.
    EXPECT_EQ(behavior.unhandled, row.calls.empty() ? 1 : 0);
    for (CollisionNode* node : nodes) delete node;
    nodes.clear();
  }
  manager->setBehavior(nullptr);
}

TEST_F(CollisionNodeTest, ABackButtonWithABehaviourShieldsTheLaterManagers) {
  // Comes after the fixture's manager, so it gets the back key only if the first one lets it
  // through.
  GuiManager* second = system->createManager();
  BackBehavior behind;
  second->setBehavior(&behind);
  struct Row {
    bool withBehavior;
    int unhandledBehind;
  } rows[] = {{true, 0}, {false, 1}};
  for (const Row& row : rows) {
    ButtonComponentNode* button = new ButtonComponentNode(layer.get(), nullptr);
    button->setPosition(0, 0);
    button->setSize(100, 100);
    CollisionNode* hit = button->ensureCollision(false);
    ASSERT_NE(hit, nullptr);
    button->refresh(0.0f, true);
    button->setBackKey(true);
    IGuiButtonBehavior listener;
    if (row.withBehavior) button->addBehavior(&listener);
    behind.unhandled = 0;
    // Key and update go through the system, not the fixture's single manager, so that both
    // managers take part.
    system->setKeyUp(256);
    system->update(0.1);
    EXPECT_EQ(behind.unhandled, row.unhandledBehind) << row.withBehavior;
    // The button goes before the listener declared after it leaves scope, so it never holds a dead
    // listener.
    delete button;
  }
  second->setBehavior(nullptr);
  system->destroyManager(&second);
}

}  // namespace
}  // namespace mk::gui
