// Tap and select buttons, toggles, check groups, sliders, collision areas and linked value groups over
// the real nodes of the "menucontrols" fixture screen, driven through the HID queue and the GUI's
// routing (a panel bound to "main" holds the controller under test as a part, as the screens do).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menus/uibuttongroup.h"
#include "game/menus/uilinkedvaluegroup.h"
#include "game/menus/uislider.h"
#include "game/menus/uitapbutton.h"
#include "game/menus/uitogglebutton.h"
#include "game/menus/uitoucharea.h"
#include "game/tests/menus_input_fixture.h"
#include "gui/nodes/numericalnode.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/sliderbarcomponentnode.h"

namespace brisk::game {
namespace {

using Calls = std::vector<std::string>;
using mk::gui::GuiNode;
using nutmeg::NmQID;

// Key codes for keyDown and keyUp. A control answers a key when its hotKey or keyCode holds the
// same number.
constexpr int32_t kMenusButtonsEnter = 257, kSpace = 32;

// Tests add the control under test to the panel as a part. Where a loop makes a new local control
// for each pass, it also removes that part before the pass ends.
class Buttons : public ControlsOnGui {
protected:
  // A fatal failure in here makes gtest skip the test body, so the tests use the menu without
  // checking it for null again.
  void SetUp() override {
    ControlsOnGui::SetUp();
    menu = open("menucontrols");
    ASSERT_NE(menu, nullptr);
    panel.bindInMenu(menu, "main");
    host.target = &panel;
  }
  // Looks at the part's first node alone. A part bound to no node counts as not visible, and the
  // empty check keeps index 0 from being read then.
  bool visible(const UiNodeHandle& part) const { return !part.nodes().empty() && part.nodes()[0]->isVisible(); }
  // Searches below the panel through a temporary handle, so nothing stays bound. Several nodes may
  // share a name: "check" has three, so which = 2 gives the last and 3 gives null.
  mk::gui::ButtonComponentNode* button(const char* name, int which = 0) const {
    UiPartHandle found;
    found.bindInNodes(panel.nodes(), name);
    return size_t(which) < found.nodes().size() ? found.nodes()[size_t(which)]->asButtonComponentNode() : nullptr;
  }

  mk::gui::GuiMenu* menu = nullptr;
  UiController panel;
  Calls calls;
};

// Each row drives a newly bound button through a short script of input steps, then compares the
// press picture and the reported id. A click needs the release to land on the button, while a
// release of the hot key counts even without its press.
TEST_F(Buttons, TheTapButtonShowsItsPressAndReportsItsClickOnce) {
  // "item" lies at (100, 100) to (300, 180); (600, 650) is outside everything.
  const struct Row {
    const char* name;
    const char* steps;  // p press on it, m move off it, r release on it, R release off it, k/K Enter down/up
    bool tapShown;
    // The id the click reports, which is the button's "start" and not the node name "item". Empty
    // stands for no click.
    const char* clicked;
  } rows[] = {
      {"pressed", "p", true, ""},
      {"pressed and released", "pr", false, "start"},
      {"pressed, left, released outside", "pmR", false, ""},
      {"Enter pressed", "k", true, ""},
      {"Enter pressed and released", "kK", false, "start"},
      {"Enter released without its press", "K", false, "start"},
  };
  for (const Row& row : rows) {
    UiTapButton tap;
    panel.addPart(&tap, "item");
    tap.hotKey = kMenusButtonsEnter;
    EXPECT_FALSE(visible(tap.tapPart())) << "hidden when bound";
    // One character is one input. "pmR" presses at (200, 140), moves to (600, 650) and releases
    // there, which leaves no press shown and no click.
    for (const char* step = row.steps; *step != '\0'; ++step) {
      switch (*step) {
        case 'p': press(200, 140); break;
        case 'm': moveTo(600, 650); break;
        case 'r': release(200, 140); break;
        case 'R': release(600, 650); break;
        case 'k': keyDown(kMenusButtonsEnter); break;
        case 'K': keyUp(kMenusButtonsEnter); break;
        default: break;
      }
    }
    EXPECT_EQ(visible(tap.tapPart()), row.tapShown) << row.name;
    // Taking the id also clears it, so this must be the first read. The next line relies on that
    // and expects an empty id.
    EXPECT_EQ(std::string(tap.takeClickedId().text), row.clicked) << row.name;
    EXPECT_TRUE(tap.takeClickedId().isEmpty()) << row.name << ": reported once";
    // Leave the pointer up and away for the next row.
    if (tap.isPressed()) release(600, 650);
    // The panel was given the address of a local that ends with this pass, so the part has to
    // leave before the next row adds its own.
    panel.removeChild(&tap);
  }
}

TEST_F(Buttons, ASecondPressOnlyHoldsAndOtherKeysPressNothing) {
  UiTapButton tap;
  panel.addPart(&tap, "item");
  std::vector<std::string> changes;
  tap.hotKey = kMenusButtonsEnter;
  const NmQID id("start");
  // Calls the handler directly, with no pointer or key event behind it. One call sets both the
  // pressed and the held state, and setPressed(false) then clears the hold.
  tap.onPressed(0, &id, 0, 0);
  EXPECT_TRUE(tap.isPressed());
  EXPECT_TRUE(tap.isHeld());
  tap.setPressed(false);
  EXPECT_FALSE(tap.isHeld()) << "a release clears the hold";
  keyDown(kSpace);
  keyUp(kSpace);
  EXPECT_FALSE(tap.isPressed());
  EXPECT_TRUE(tap.takeClickedId().isEmpty());
}

// The selected state and the visible highlight are separate things. A press hides the highlight
// without ending the selection, and the release shows it again if the item is still selected.
TEST_F(Buttons, TheSelectHighlightGivesWayToThePressAndComesBack) {
  UiSelectButton item;
  panel.addPart(&item, "item");
  EXPECT_FALSE(visible(item.selectPart()));
  moveTo(200, 140);  // the pointer over the button selects it
  EXPECT_TRUE(item.isSelected());
  EXPECT_TRUE(visible(item.selectPart()));
  press(200, 140);
  EXPECT_FALSE(visible(item.selectPart())) << "hidden while pressed";
  EXPECT_TRUE(visible(item.tapPart()));
  release(200, 140);
  EXPECT_TRUE(visible(item.selectPart()));
  EXPECT_EQ(std::string(item.takeClickedId().text), "start");

  // Deselected while pressed: the bit goes at once, the highlight stays away after the release.
  press(200, 140);
  item.setSelected(false);
  EXPECT_FALSE(item.isSelected());
  release(200, 140);
  EXPECT_FALSE(visible(item.selectPart()));
  item.setSelected(true);
  EXPECT_TRUE(visible(item.selectPart()));
}

// With synchronisation on, the node's check equals the on state, or its opposite when inverse is
// set. For inverse = true, off shows the check down and on shows it up.
TEST_F(Buttons, AToggleFlipsOnAClickAndItsCheckStateFollowsOrInverts) {
  for (const bool inverse : {false, true}) {
    UiToggleButton toggle;
    // Set before the part is added, because binding already brings the check state in line with
    // off.
    toggle.setCheckSync(true, inverse);
    panel.addPart(&toggle, "switch");
    mk::gui::ButtonComponentNode* node = button("switch");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->isToggleDown(), inverse) << "synchronised with off when bound";
    toggle.setOn(true);
    EXPECT_TRUE(visible(toggle.selectPart()));
    EXPECT_EQ(node->isToggleDown(), !inverse);
    // The present value changes nothing: neither the highlight nor the check state.
    toggle.selectPart().hide();
    // Puts the node in the state that does not match "on", with the highlight hidden as well. If
    // setOn(true) did its work again for an unchanged value, both would be put right and the
    // checks below would fail.
    node->setToggleDown(inverse, false);
    toggle.setOn(true);
    EXPECT_FALSE(visible(toggle.selectPart()));
    EXPECT_EQ(node->isToggleDown(), inverse);

    click(500, 140);
    EXPECT_FALSE(toggle.isOn()) << "a click flips it";
    EXPECT_EQ(node->isToggleDown(), inverse) << "off: the check follows, or shows the inverse";
    EXPECT_EQ(std::string(toggle.takeClickedId().text), "switch");
    click(500, 140);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(node->isToggleDown(), !inverse);
    // Hovering gives a toggle its pressed look, so the pointer leaves before the next pass binds a
    // new toggle to the same node.
    moveTo(600, 650);
    panel.removeChild(&toggle);
  }
}

// For a toggle, the pointer resting on it is enough to count as pressed, with no button down.
// Synchronisation is on here, so a hover that wrongly flipped the toggle would show in the node's
// check.
TEST_F(Buttons, HoveringAToggleShowsItsPressedLookAndLeavesItsCheckAlone) {
  UiToggleButton toggle;
  toggle.setCheckSync(true, false);
  panel.addPart(&toggle, "switch");
  mk::gui::ButtonComponentNode* node = button("switch");
  moveTo(500, 140);
  EXPECT_TRUE(toggle.isPressed());
  EXPECT_TRUE(visible(toggle.tapPart()));
  EXPECT_FALSE(node->isToggleDown());
  moveTo(600, 650);
  EXPECT_FALSE(toggle.isPressed());
  EXPECT_FALSE(visible(toggle.tapPart()));
  EXPECT_FALSE(node->isToggleDown());
}

TEST_F(Buttons, ACheckGroupCopiesOneNodesStateToTheOthers) {
  class Group : public UiCheckGroup {
  public:
    explicit Group(Calls* calls) : calls_(calls) {}
    // Records the node's place in the group with the old and the new state, so "1: 0 -> 1" means
    // the second box was turned on.
    void onChanged(uint8_t index, int32_t a, int32_t b) override {
      calls_->push_back(std::to_string(index) + ": " + std::to_string(a) + " -> " + std::to_string(b));
    }

  private:
    Calls* calls_;
  };
  Group group(&calls);
  panel.addPart(&group, "check");
  ASSERT_EQ(group.nodes().size(), 3u);
  // Drops whatever binding reported, so that the exact comparison below covers the click alone.
  calls.clear();
  click(800, 210);  // the second check box
  // The reports come in node order although the second box was clicked. Copying the state to the
  // others must not report a node twice.
  EXPECT_EQ(calls, (Calls{"0: 0 -> 1", "1: 0 -> 1", "2: 0 -> 1"}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(button("check", i)->isToggleDown()) << i;
  calls.clear();
  group.setCheckState(false);
  EXPECT_EQ(calls, (Calls{"0: 1 -> 0", "1: 1 -> 0", "2: 1 -> 0"})) << "each node's report once";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(button("check", i)->isToggleDown()) << i;
}

class RecordingSlider : public UiSlider {
public:
  explicit RecordingSlider(Calls* calls) : calls_(calls) {}
  void onValueChanged(int32_t index, int32_t percent, double value) override {
    // The base handler still runs, so the slider behaves as it would without the recording. The
    // double is written with six decimals, hence "0.500000" in the expected calls.
    UiSlider::onValueChanged(index, percent, value);
    calls_->push_back(std::to_string(index) + ": " + std::to_string(percent) + " " + std::to_string(value));
  }

private:
  Calls* calls_;
};

TEST_F(Buttons, ASliderQuantisesToHundredthsAndShowsThePercent) {
  RecordingSlider slider(&calls);
  panel.addPart(&slider, "row");
  auto* number = nodeNamed(menu, "pstg_num")->asNumericalNode();
  auto* first = nodeNamed(menu, "pstg_slider")->asSliderBarComponentNode();
  ASSERT_NE(number, nullptr);
  ASSERT_NE(first, nullptr);
  calls.clear();
  // 0.499 is 49.9 hundredths, which rounds to 50, so both nodes report the rounded 0.5 and not the
  // value set here.
  first->setValue(0.499f);
  EXPECT_EQ(calls, (Calls{"0: 50 0.500000", "1: 50 0.500000"})) << "the twin follows with 0.5";
  EXPECT_STREQ(number->text(), "50");
  calls.clear();
  slider.setValue(1.0);
  EXPECT_STREQ(number->text(), "100");
  EXPECT_EQ(calls, (Calls{"0: 100 1.000000", "1: 100 1.000000"}));
  // Rounding goes to the nearest hundredth, with the half going up: 0.4 gives 0 and 0.5 gives 1.
  EXPECT_EQ(UiSlider::percentOf(0.004), 0);
  EXPECT_EQ(UiSlider::percentOf(0.005), 1);
}

TEST_F(Buttons, ALinkedGroupCopiesADraggedValueAndIgnoresForeignReports) {
  class Group : public UiLinkedValueGroup {
  public:
    explicit Group(Calls* calls) : calls_(calls) {}
    void valueChanged(int32_t index, double value) override {
      calls_->push_back(std::to_string(index) + ": " + std::to_string(value));
      // A report from a node of no group while this one is copying.
      if (foreign != nullptr) onNodeValue(foreign, 0.75);
    }
    GuiNode* foreign = nullptr;

  private:
    Calls* calls_;
  };
  // One node: one report per change.
  Group solo(&calls);
  solo.bindInMenu(menu, "solo");
  solo.setValue(0.25);
  // The calls were not cleared after binding, so this also shows that binding a linked group
  // reports nothing.
  EXPECT_EQ(calls, Calls{"0: 0.250000"});

  // Two nodes: the knob of the first dragged halfway along its 360-pixel travel.
  calls.clear();
  Group row(&calls);
  row.bindInMenu(menu, "pstg_slider");
  row.foreign = nodeNamed(menu, "solo");
  // The pointer travels from x = 120 to 300, which is 180 of the 360 pixels and so a value of 0.5.
  press(120, 360);
  moveTo(300, 360);
  release(300, 360);
  ASSERT_FALSE(calls.empty());
  // The drag may report values on its way, so the comparison covers the last two entries, one for
  // each node.
  EXPECT_EQ(calls.back(), "1: 0.500000");
  EXPECT_EQ(calls[calls.size() - 2], "0: 0.500000");
  EXPECT_EQ(row.nodes()[1]->asSliderBarComponentNode()->gauge()->ratio(), 0.5f);
}

TEST_F(Buttons, TouchAreasRecordWhereTheyWereClickedAndHoverAreasNever) {
  UiTouchArea area;
  UiHoverArea hover;
  area.keyCode = kSpace;
  panel.addPart(&area, "area");
  panel.addPart(&hover, "hover");
  click(150, 520);
  // Press and click are stored apart, and taking one leaves the other in place.
  const auto pressed = area.takePress();
  const auto clicked = area.takeClick();
  ASSERT_TRUE(pressed && clicked);
  EXPECT_EQ(clicked->x, 150);
  EXPECT_EQ(clicked->y, 520);
  EXPECT_EQ(clicked->index, 0);
  EXPECT_FALSE(area.takeClick()) << "read once";
  // The key's release alone makes a click. It has no pointer position, so x is 0.
  keyUp(kSpace);
  const auto keyed = area.takeClick();
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->x, 0);
  area.setAreaEnabled(false);
  click(150, 520);
  EXPECT_FALSE(area.takeClick());

  click(450, 520);
  EXPECT_FALSE(hover.takePress());
  EXPECT_FALSE(hover.takeClick());
  EXPECT_TRUE(nodeNamed(menu, "hover")->asCollisionNode()->isSeeThrough());
}

// The result and the held state are separate. A release sets the result even when nothing was
// held, while onHeldChanged runs when the held state really changes.
TEST_F(Buttons, AHoldAreaFollowsItsKeyAndReportsReleasesAndClicks) {
  class Hold : public UiHoldArea {
  public:
    explicit Hold(Calls* calls) : calls_(calls) {}
    void onHeldChanged(bool held) override { calls_->push_back(held ? "held" : "let go"); }

  private:
    Calls* calls_;
  };
  Hold hold(&calls);
  hold.keyCode = kMenusButtonsEnter;
  panel.addPart(&hold, "hold");
  keyUp(kMenusButtonsEnter);
  EXPECT_EQ(hold.takeResult(), 1) << "a release without its press still counts";
  EXPECT_TRUE(calls.empty());
  keyDown(kMenusButtonsEnter);
  // A repeated key down while already held must not call onHeldChanged again, so the list below
  // has a single "held".
  keyDown(kMenusButtonsEnter);
  EXPECT_TRUE(hold.isHeld());
  EXPECT_FALSE(hold.takeResult());
  keyUp(kMenusButtonsEnter);
  EXPECT_EQ(calls, (Calls{"held", "let go"}));
  EXPECT_EQ(hold.takeResult(), 1);
  click(750, 520);
  EXPECT_EQ(hold.takeResult(), 1);
  EXPECT_FALSE(hold.takeResult());
}

TEST_F(Buttons, AButtonGroupTellsWhichButtonRaisedTheEvent) {
  class Tabs : public UiButtonGroup {
  public:
    explicit Tabs(Calls* calls) : calls_(calls) {}
    void onClicked(uint8_t index, const NmQID* id, int32_t, int32_t) override {
      calls_->push_back("clicked " + std::to_string(index) + " " + id->text);
    }
    void onPointerOut(uint8_t index, int32_t, int32_t) override { calls_->push_back("out " + std::to_string(index)); }

  private:
    Calls* calls_;
  };
  Tabs tabs(&calls);
  // The group is bound by itself and is not added to the panel as a part, yet it still receives
  // its nodes' events.
  tabs.bindInNodes(panel.nodes(), "check");
  moveTo(800, 290);
  moveTo(600, 650);
  click(800, 290);
  click(200, 140);  // a button of no group
  // Index 2 is the third "check" box, counted from 0, and "c2" is the id that box sends with its
  // click.
  EXPECT_EQ(calls, (Calls{"out 2", "clicked 2 c2"}));
}

}  // namespace
}  // namespace brisk::game
