// The button set (radio buttons of toggles), the tab that switches its pages by a button set, and the
// window's links, read from layout elements and driven through their buttons' clicks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/layout/keyframetimeline.h"
#include "gui/tests/picture_fixture.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/buttonsetcomponentnode.h"
#include "gui/widgets/tabcomponentnode.h"
#include "gui/widgets/windowcomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

// Puts button i at x 10 + 110 * i and y i, so three of them stand at 10, 120 and 230 with a gap of
// 10 after each width of 100. The reflow test depends on these numbers and on the y values being
// different.
std::string toggle(int i, bool down) {
  const std::string n = std::to_string(i);
  return "<ButtonComponentNode><Name>b" + n + "</Name><Position><X>" + std::to_string(10 + 110 * i) +
         "</X><Y>" + n + "</Y></Position><Size><Width>100</Width><Height>40</Height></Size><Children>"
         "<CollisionNode><Name>hit</Name><Size><Width>100</Width><Height>40</Height></Size></CollisionNode>"
         "</Children><TextName>none</TextName><CollisionName>hit</CollisionName><IsUseToggle>true</IsUseToggle><IsToggleDown>" +
         (down ? "true" : "false") + "</IsToggleDown></ButtonComponentNode>";
}

std::string buttonSet(int count, int down) {
  std::string buttons;
  for (int i = 0; i < count; ++i) buttons += toggle(i, i == down);
  // A plain button is no member of the set.
  buttons += "<ButtonComponentNode><Name>plain</Name><Children/></ButtonComponentNode>";
  return "<ButtonSetComponentNode><Name>set</Name><Children>" + buttons + "</Children></ButtonSetComponentNode>";
}

// A page whose timeline holds the in and out labels (both directions) unless `labels` is off.
std::string page(int i, bool labels) {
  // Each label gets a Play key and, five frames later, a Stop key: in_start covers 0 to 5,
  // out_start 10 to 15, and the last, out_startR2L, 50 to 55, so the ranges do not overlap.
  std::string keys;
  const char* names[] = {"in_start", "out_start", "in_startL2R", "out_startL2R", "in_startR2L", "out_startR2L"};
  int frame = 0;
  for (const char* name : names) {
    keys += "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>Play</LabelType><Label>" + name +
            "</Label></AnimationKey><AnimationKey><Frame>" + std::to_string(frame + 5) +
            "</Frame><LabelType>Stop</LabelType><Label>" + name + "_end</Label></AnimationKey>";
    frame += 10;
  }
  const std::string timeline =
      "<TimeLine><Fps>30</Fps><KeyFrameListContainer><AnimationKeyFrameListBase "
      "xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
      keys + "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
  return "<ComponentNode><Name>p" + std::to_string(i) + "</Name><Children/>" + (labels ? timeline : "") +
         "</ComponentNode>";
}

// One object listens to both the set and the tab; the prefix in each entry tells their reports
// apart.
class RecordingSetBehavior : public IGuiButtonSetBehavior, public IGuiTabBehavior {
public:
  void onSelectionChanged(ButtonSetComponentNode*, int32_t oldIndex, int32_t newIndex) override {
    calls.push_back("set " + std::to_string(oldIndex) + ">" + std::to_string(newIndex));
  }
  void onTabChanged(TabComponentNode*, int32_t oldIndex, int32_t newIndex) override {
    calls.push_back("tab " + std::to_string(oldIndex) + ">" + std::to_string(newIndex));
  }
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
  std::vector<std::string> calls;
};

class ButtonSetTabTest : public ::testing::Test, public testing::PictureFixture {
protected:
  template <typename T>
  std::unique_ptr<T> make(const std::string& xml) {
    auto node = std::make_unique<T>(layer.get(), nullptr);
    // The xsi prefix used by the timelines has to be declared on an enclosing element, hence the
    // root; findChild picks the node inside it. setup follows load, so a test gets the node with
    // its links and first display done.
    node->load(element("<root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + xml + "</root>")
                   ->findChild(nullptr));
    node->setup();
    return node;
  }
  static void click(ButtonComponentNode* button) { button->onClick(button->collision(), 1, 1); }
  // Writes the set as text with x for a checked button: --x means that only the third of three is
  // down.
  static std::string checked(const ButtonSetComponentNode& set) {
    std::string out;
    for (ButtonComponentNode* b : set.buttons()) out += b->isToggleDown() ? "x" : "-";
    return out;
  }
  RecordingSetBehavior heard;
};

TEST_F(ButtonSetTabTest, TheSetChecksOneButtonAtATime) {
  auto set = make<ButtonSetComponentNode>(buttonSet(3, 1));
  EXPECT_EQ(set->getType(), 19);
  ASSERT_EQ(set->getCount(), 3) << "the plain button is left out";
  EXPECT_EQ(set->getSelectedIndex(), 1);
  set->addBehavior(&heard);

  click(set->buttons()[2]);
  EXPECT_EQ(checked(*set), "--x");
  EXPECT_EQ(heard.take(), std::vector<std::string>{"set 1>2"});
  click(set->buttons()[2]);  // a checked member of the set stays checked
  EXPECT_EQ(checked(*set), "--x");
  EXPECT_TRUE(heard.take().empty());

  // The rows run on one set, each from the state the row before left, starting at --x. An index
  // past the end is taken as the last, so 7 becomes 2. Unchecking by -1 is silent and does not
  // replace the old index: the next row still reports 2>1.
  struct Row {
    int32_t index;
    const char* checked;
    std::vector<std::string> heard;
  } rows[] = {
      {7, "--x", {}},  // the last one, which is checked already
      {0, "x--", {"set 2>0"}},
      {7, "--x", {"set 0>2"}},
      {-1, "---", {}},  // all unchecked, nobody told
      {1, "-x-", {"set 2>1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    set->select(row.index);
    EXPECT_EQ(checked(*set), row.checked);
    EXPECT_EQ(heard.take(), row.heard);
  }
  // A disabled button is left as it is.
  set->buttons()[1]->setButtonEnabled(false);
  // Button 1 is the checked one. Being disabled, it is not unchecked when button 0 is chosen, so
  // two stand checked at once.
  set->select(0);
  EXPECT_EQ(checked(*set), "xx-");

  set->setPressedLook(true);
  for (ButtonComponentNode* b : set->buttons()) EXPECT_NE(b->buttonFlags() & ButtonComponentNode::kFireWhenLocked, 0);
}

TEST_F(ButtonSetTabTest, HidingTheFirstButtonReflowsTheOthersFromItsPlace) {
  auto set = make<ButtonSetComponentNode>(buttonSet(3, 0));
  // Button 1 moves from 120 to the hidden button's 10, and button 2 from 230 to 118, which is 108
  // further on and not the layout's 110. The hidden button keeps its own position.
  set->hideAndReflow(0);
  std::vector<float> xs, ys;
  for (ButtonComponentNode* b : set->buttons()) {
    float x = 0, y = 0;
    b->getPosition(x, y);
    xs.push_back(x);
    ys.push_back(y);
  }
  EXPECT_FALSE(set->buttons()[0]->isVisible());
  EXPECT_EQ(xs, (std::vector<float>{10, 10, 118}));
  EXPECT_EQ(ys, (std::vector<float>{0, 1, 2})) << "each keeps its own y";
  // Out of range indices are ignored here, unlike in select: taking 3 as the last button would
  // hide button 2 and fail the check below.
  set->hideAndReflow(3);
  set->hideAndReflow(-1);
  EXPECT_TRUE(set->buttons()[2]->isVisible());
}

TEST_F(ButtonSetTabTest, TheTabSwitchesPagesByDirectionAndKeepsALockedIndexOut) {
  auto tab = make<TabComponentNode>("<TabComponentNode><Name>tab</Name><Children>" + page(0, true) + page(1, true) +
                                    page(2, false) + buttonSet(3, 0) +
                                    "</Children><ButtonSetName>set</ButtonSetName></TabComponentNode>");
  EXPECT_EQ(tab->getType(), 23);
  // The button set is a child of the tab as well but is not counted as a page.
  ASSERT_EQ(tab->pages().size(), 3u);
  const auto label = [&](int i) -> std::string { return tab->pages()[size_t(i)]->getTimeline()->getLabel().text; };
  const auto active = [&](int i) { return (tab->pages()[size_t(i)]->ownDisableMask() & TabComponentNode::kInactive) == 0; };
  // The first display: the selected page comes in, the others go out; a page without labels hides.
  EXPECT_EQ(label(0), "in_start");
  EXPECT_EQ(label(1), "out_start");
  EXPECT_FALSE(tab->pages()[2]->isVisible());
  EXPECT_TRUE(active(0));
  EXPECT_FALSE(active(1));
  tab->addBehavior(&heard);

  // Going to a higher index uses the L2R labels on both pages, going back to a lower one the R2L
  // labels. The first display above used the names without a direction.
  tab->select(1);
  EXPECT_EQ(label(0), "out_startL2R");
  EXPECT_EQ(label(1), "in_startL2R");
  EXPECT_TRUE(active(1));
  EXPECT_FALSE(active(0));
  EXPECT_EQ(heard.take(), std::vector<std::string>{"tab 0>1"});
  tab->select(0);
  EXPECT_EQ(label(0), "in_startR2L");
  EXPECT_EQ(label(1), "out_startR2L");
  // Drops the report of the way back, so that the last check holds only the locked part.
  heard.take();

  // Index 2 is locked: its button is checked, but page 0 stays; from there index 1 comes in over page 0.
  tab->lockIndex(2);
  // Neither 31 nor -1 may leave a trace: the mask has to stay at bit 2 alone, which is 4.
  tab->lockIndex(31);
  tab->lockIndex(-1);
  EXPECT_EQ(tab->lockedMask(), 1u << 2);
  // The selected and the shown index part here: the tab answers 2 and reports 0>2, while page 0
  // keeps its label and stays active.
  tab->select(2);
  EXPECT_EQ(tab->getSelectedIndex(), 2);
  EXPECT_EQ(label(0), "in_startR2L");
  EXPECT_TRUE(active(0));
  EXPECT_FALSE(tab->pages()[2]->isVisible());
  // The step is reckoned from the shown page, not from the checked button: 0 to 1 gives the L2R
  // labels and the report 0>1, where 2 to 1 would have meant R2L and 2>1.
  tab->select(1);
  EXPECT_EQ(label(0), "out_startL2R") << "page 0 leaves, as the one shown";
  EXPECT_EQ(label(1), "in_startL2R");
  EXPECT_EQ(heard.take(), (std::vector<std::string>{"tab 0>2", "tab 0>1"}));
}

TEST_F(ButtonSetTabTest, ATabWithoutItsButtonSetAnswersEmpty) {
  auto tab = make<TabComponentNode>("<TabComponentNode><Name>tab</Name><Children>" + page(0, true) +
                                    "</Children><ButtonSetName>none</ButtonSetName></TabComponentNode>");
  // Without the set the tab collects no pages either, though it has the child p0, and select
  // changes nothing.
  EXPECT_EQ(tab->getCount(), 0);
  EXPECT_EQ(tab->getSelectedIndex(), -1);
  tab->select(0);
  EXPECT_TRUE(tab->pages().empty());
}

TEST_F(ButtonSetTabTest, TheWindowLinksItsBackNodeAndButtonAlsoInCopies) {
  auto window = make<WindowComponentNode>(
      "<WindowComponentNode><Name>win</Name><Children><ImageNode><Name>back</Name><Children/></ImageNode>"
      "<ButtonComponentNode><Name>close</Name><Children/></ButtonComponentNode></Children>"
      "<BackName>back</BackName><ButtonName>close</ButtonName></WindowComponentNode>");
  EXPECT_EQ(window->getType(), 16);
  ASSERT_NE(window->backNode(), nullptr);
  EXPECT_EQ(*window->button()->getName(), NmQID("close"));
  // The copy has to link to its own children. Had it kept the original's pointers, their parent
  // would be window, and they would dangle once window is destroyed.
  std::unique_ptr<GuiNode> copy(window->clone(nullptr));
  WindowComponentNode* c = copy->asWindowComponentNode();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->backNode()->getParent(), copy.get());
  EXPECT_EQ(c->button()->getParent(), copy.get());
  auto bare = make<WindowComponentNode>(
      "<WindowComponentNode><Name>w</Name><Children/><BackName>gone</BackName></WindowComponentNode>");
  // A name that no child has and a key that is left out both end as a null link.
  EXPECT_EQ(bare->backNode(), nullptr);
  EXPECT_EQ(bare->button(), nullptr);
}

}  // namespace
}  // namespace mk::gui
