/*
 * Drives buttons through their handlers and through simulated touches, and compares two records:
 * the labels the button plays and the calls its listeners receive. Labels are kept per button,
 * while the behaviour and the manager's click callback append to one list in the fixture, so the
 * order between them is checked too. A test makes a button, empties both records with take, acts,
 * and takes again. Loading from layout and the element generator are tested on nodes without a
 * recorder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/guibuiltinids.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/tests/touch_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using testing::press;
using testing::release;
using Calls = std::vector<std::string>;

// A button that records the labels it plays.
class PlayingButton : public ButtonComponentNode {
public:
  using ButtonComponentNode::ButtonComponentNode;
  using ButtonComponentNode::setButtonFlag;
  // Records the label in place of playing it and answers true, so no timeline runs here; a test
  // that needs a label to end has to report the end itself through onSegmentEnd.
  bool playLabel(const NmQID& label) override {
    played.emplace_back(label.text);
    return true;
  }
  Calls played;
};

class RecordingBehavior : public IGuiButtonBehavior {
public:
  explicit RecordingBehavior(Calls& calls) : calls_(calls) {}
  // The click is the one call recorded with its id, which tells a refusal sent as ravov_beep from
  // one sent with the action parameter.
  void onButtonClicked(GuiNode*, const NmQID* id, int32_t, int32_t) override { add(std::string("clicked ") + id->text); }
  void onButtonLongPressed(GuiNode*, const NmQID*, int32_t, int32_t) override { add("long"); }
  void onButtonDown(GuiNode*, const NmQID*, int32_t, int32_t) override { add("down"); }
  void onButtonUp(GuiNode*, int32_t, int32_t) override { add("up"); }
  void onButtonOver(GuiNode*, int32_t, int32_t) override { add("over"); }
  void onButtonOut(GuiNode*, int32_t, int32_t) override { add("out"); }
  void onButtonTouchEnd(GuiNode*) override { add("touchEnd"); }
  void onButtonToggled(GuiNode*, bool down) override { add(down ? "toggled down" : "toggled up"); }

private:
  void add(const std::string& call) { calls_.push_back(call); }
  Calls& calls_;
};

class ButtonTest : public testing::TouchFixture {
protected:
  ButtonTest() : behavior(calls) {
    manager->setButtonClickCallback(
        [this](ButtonComponentNode*, int32_t sound) { calls.push_back("callback " + std::to_string(sound)); });
  }
  // A button of 100 x 100 at the origin with its own collision, acting "go" with sound 7.
  PlayingButton* makeButton() {
    PlayingButton* button = new PlayingButton(layer.get(), nullptr);
    button->setPosition(0, 0);
    button->setSize(100, 100);
    button->ensureCollision(false);
    button->refresh(0.0f, true);
    button->setActionParam(NmQID("go"));
    button->setSeNo(7);
    button->addBehavior(&behavior);
    button->onSetup();
    // The fixture owns the button from here on; the returned pointer stays good until the test
    // ends.
    buttons.emplace_back(button);
    return button;
  }
  // What was played and called since the last look.
  std::pair<Calls, Calls> take(PlayingButton* button) {
    // Copies first, then clears. The labels belong to this one button but the calls are shared, so
    // with several buttons a take on one also drops the calls of the others.
    std::pair<Calls, Calls> out{button->played, calls};
    button->played.clear();
    calls.clear();
    return out;
  }

  // One GUI update in which the buttons' trees take their frame updates too.
  void step(const std::vector<GuiInputEvent>& events = {}, float dt = 0.1f) {
    frame(events, dt);
    for (const auto& button : buttons) button->update(dt, false);
  }

  // Members are destroyed from the bottom up: the buttons go first, then the behaviour they were
  // given, then the list it writes to. Keep this order.
  Calls calls;
  RecordingBehavior behavior;
  std::vector<std::unique_ptr<PlayingButton>> buttons;
};

// The keys act in the order they are read. IsToggleDown ahead of IsUseToggle meets a button that
// is not a toggle yet and is lost, so the first row ends as a toggle that is up; the second row
// has them the other way round and ends down.
TEST_F(ButtonTest, LayoutKeys) {
  struct Row {
    const char* keys;
    bool toggle, down, back;
  } rows[] = {
      {"<IsToggleDown>true</IsToggleDown><IsUseToggle>true</IsUseToggle>", true, false, false},
      {"<IsUseToggle>true</IsUseToggle><IsToggleDown>true</IsToggleDown><IsBackKey>true</IsBackKey>", true, true, true},
      {"<IsToggleDown>true</IsToggleDown>", false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    ButtonComponentNode button(layer.get(), nullptr);
    button.load(element(std::string("<ButtonComponentNode><Name>b</Name><Children><CollisionNode><Name>hit</Name>"
                                    "</CollisionNode></Children><Label>lib</Label><TextName>none</TextName>"
                                    "<CollisionName>hit</CollisionName><ActionParam>go</ActionParam><SeNo>7</SeNo>") +
                        row.keys + "<Reference>x</Reference></ButtonComponentNode>"));
    ASSERT_NE(button.collision(), nullptr);
    EXPECT_STREQ(button.collision()->getName()->text, "hit");
    EXPECT_EQ(button.textNode(), nullptr);
    EXPECT_STREQ(button.getActionParam().text, "go");
    EXPECT_EQ(button.getSeNo(), 7);
    EXPECT_EQ(button.isToggle(), row.toggle);
    EXPECT_EQ(button.isToggleDown(), row.down);
    EXPECT_EQ(button.isBackKey(), row.back);
    EXPECT_EQ(button.getType(), 9);
  }
}

TEST_F(ButtonTest, TheGeneratorMakesButtonsAndCollisionNodes) {
  for (const char* type : {"ButtonComponentNode", "CollisionNode"}) {
    GuiNode* node = manager->getElementGenerator()->GenerateElement(
        type, element(std::string("<") + type + "><Name>n</Name></" + type + ">"), layer.get(), nullptr);
    ASSERT_NE(node, nullptr) << type;
    EXPECT_EQ(node->getType(), std::string(type) == "CollisionNode" ? 3 : 9);
    // Made with a null parent, so the test has to delete it.
    delete node;
  }
}

// Each row arranges a fresh button and clicks it once. An accepted click tells the behaviour
// before the callback, which gets the button's sound 7; a toggle that changes reports its new
// state ahead of the click. A reported refusal plays no label and gives the callback -1 in place
// of the sound.
TEST_F(ButtonTest, ClicksOfPlainDisabledAndToggleButtons) {
  struct Row {
    const char* name;
    void (*setup)(PlayingButton*);
    Calls played;
    Calls calls;
  } rows[] = {
      {"plain", nullptr, {"on_start"}, {"clicked go", "callback 7"}},
      {"disabled: refused with the beep, no label",
       [](PlayingButton* b) { b->setInputEnabled(false); },
       {},
       {"clicked ravov_beep", "callback -1"}},
      {"disabled, refused with the action parameter",
       [](PlayingButton* b) {
         b->setInputEnabled(false);
         b->setRejectWithActionParam(true);
       },
       {},
       {"clicked go", "callback -1"}},
      {"disabled, refusals not reported",
       [](PlayingButton* b) {
         b->setInputEnabled(false);
         b->setReportRejectedClicks(false);
       },
       {},
       {}},
      {"toggle up goes down", [](PlayingButton* b) { b->setButtonFlag(ButtonComponentNode::kToggle, true); },
       {"on_start"}, {"toggled down", "clicked go", "callback 7"}},
      {"toggle down comes up",
       [](PlayingButton* b) {
         b->setButtonFlag(ButtonComponentNode::kToggle, true);
         b->setToggleDown(true, false);
       },
       {"off"},
       {"toggled up", "clicked go", "callback 7"}},
      {"a locked down toggle refuses",
       [](PlayingButton* b) {
         b->setButtonFlag(ButtonComponentNode::kToggle, true);
         b->setToggleDown(true, false);
         b->setToggleLocked(true);
       },
       {},
       {"clicked ravov_beep", "callback -1"}},
      {"a locked down toggle with bit 4 fires",
       [](PlayingButton* b) {
         b->setButtonFlag(ButtonComponentNode::kToggle, true);
         b->setToggleDown(true, false);
         b->setToggleLocked(true);
         // The click goes through but the toggle does not change, so no toggled call is expected
         // and the label is down_on_start instead of on_start.
         b->setFireWhenLocked(true);
       },
       {"down_on_start"},
       {"clicked go", "callback 7"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PlayingButton* button = makeButton();
    if (row.setup) row.setup(button);
    // Drops whatever the arranging may have recorded, so that the row holds the click alone.
    take(button);
    // Called directly, without a touch: the refusal of a disabled button is decided in onClick
    // itself.
    button->onClick(button->collision(), 5, 6);
    const auto [played, heard] = take(button);
    EXPECT_EQ(played, row.played);
    EXPECT_EQ(heard, row.calls);
  }
}

TEST_F(ButtonTest, PressReleaseAndTheClickAnimationReturningToOff) {
  PlayingButton* button = makeButton();
  take(button);
  button->onPress(button->collision(), 1, 2);
  EXPECT_EQ(take(button), (std::pair<Calls, Calls>{{"down_start"}, {"down"}}));
  EXPECT_NE(button->buttonFlags() & ButtonComponentNode::kPressed, 0);
  button->onRelease(button->collision(), 1, 2);
  EXPECT_EQ(take(button), (std::pair<Calls, Calls>{{"off"}, {"up"}}));
  button->onClick(button->collision(), 1, 2);
  // The recorder never runs on_start, so its end is reported by hand; the button answers by
  // playing off.
  button->onSegmentEnd(button, manager->getBuiltinIds()->onStart);
  EXPECT_EQ(take(button), (std::pair<Calls, Calls>{{"on_start", "off"}, {"clicked go", "callback 7"}}));

  // A locked down toggle without bit 4 presses quietly.
  button->setButtonFlag(ButtonComponentNode::kToggle, true);
  button->setToggleDown(true, false);
  button->setToggleLocked(true);
  take(button);
  button->onPress(button->collision(), 1, 2);
  EXPECT_EQ(take(button), (std::pair<Calls, Calls>{{}, {"down"}}));
  EXPECT_EQ(button->buttonFlags() & ButtonComponentNode::kPressed, 0);
}

TEST_F(ButtonTest, TouchesReachTheButtonThroughItsCollision) {
  PlayingButton* button = makeButton();
  step();
  take(button);
  step({press(50, 50)});
  // A release that ends in a click plays on_start straight after down_start: neither off nor up
  // comes between, unlike the direct onRelease in the test above. The long frame of 1.0 brings no
  // long press either, and touchEnd comes last.
  step({release(50, 50)}, 1.0f);
  EXPECT_EQ(take(button), (std::pair<Calls, Calls>{{"down_start", "on_start"},
                                                   {"down", "clicked go", "callback 7", "touchEnd"}}));
}

}  // namespace
}  // namespace mk::gui
