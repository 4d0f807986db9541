// The backlog panel's lines in a real list of the GUI, and the choice buttons of both layout sets.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/scene/message/tests/adv_message_fixture.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"

namespace brisk::game {
namespace {

using mk::gui::GuiNode;
using mk::gui::ListComponentNode;
using testing::MessageWindowFixture;

std::string repeat(const std::string& character, int32_t n) {
  std::string s;
  for (int32_t i = 0; i < n; ++i) s += character;
  return s;
}

AdvBacklogRecord record(const std::string& speaker, const std::string& text) {
  AdvBacklogRecord r;
  r.speaker = speaker;
  r.text = text;
  return r;
}

// A backlog panel as the layout has it: "root_backlog" holding the one-column list "backlog" of
// 1000 x 400 whose 30-pixel rows carry one text node each.
constexpr float kRowHeight = 30.0f, kListHeight = 400.0f;
std::string backlogListXml() {
  return "<ListComponentNode xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Name>backlog</Name>"
         "<Size><W>1000</W><H>400</H></Size><Children>"
         "<ListItemComponentNode><Name>row</Name><Size><W>1000</W><H>30</H></Size><Children>"
         "<TextNode><Name>line</Name><Size><W>1000</W><H>30</H></Size><Children/><FontName>Common</FontName>"
         "<FontSize>20</FontSize></TextNode></Children></ListItemComponentNode>"
         "<ScrollviewComponentNode><Name>view</Name><Size><W>1000</W><H>400</H></Size><Children>"
         "<ComponentNode><Name>content</Name><Size><W>1000</W><H>400</H></Size></ComponentNode></Children>"
         "<ViewName>content</ViewName></ScrollviewComponentNode></Children>"
         "<ItemName>row</ItemName><ViewName>view</ViewName><DefaultXNum>1</DefaultXNum></ListComponentNode>";
}

class AdvMessageLists : public ::testing::Test, public MessageWindowFixture {
protected:
  void SetUp() override {
    window->bindLayout(roots);
    for (int i = 0; i < 2; ++i) {
      auto* panel = new GuiNode(layer.get(), top.get());
      top->addChild(panel);
      panel->setName(nutmeg::NmQID("root_backlog"));
      panel->hide();
      auto* list = new ListComponentNode(layer.get(), panel);
      list->load(element(backlogListXml()));
      panel->addChild(list);
      list->setup();
      window->backlogPanels.push_back(panel);
      lists.push_back(list);
    }
  }
  // The texts of the list's rows, in order.
  std::vector<std::string> rows(size_t panel) const {
    std::vector<std::string> texts;
    auto* view = lists[panel]->scrollView();
    for (int32_t i = 0; i < view->itemCount(); ++i) texts.push_back(textOf(view->item(i)));
    return texts;
  }

  std::vector<ListComponentNode*> lists;
};

TEST_F(AdvMessageLists, BacklogLinesFollowTheRecords) {
  const std::string a300 = repeat("あ", 300);
  struct Row {
    const char* name;
    std::deque<AdvBacklogRecord> backlog;
    std::vector<std::string> lines;
  };
  const Row table[] = {
      {"empty", {}, {}},
      {"300 characters", {record("", a300)}, {repeat("あ", 112), repeat("あ", 112), repeat("あ", 76)}},
      {"speaker then text", {record("A", "B\\nC")}, {"AB", "C"}},
      {"page and flush codes removed", {record("", "x\\py\\f\\nz")}, {"xy", "z"}},
      {"wait and key-wait codes removed", {record("", "a\\wb\\kc")}, {"abc"}},
      {"oldest first", {record("", "one"), record("名", "二")}, {"one", "名二"}},
      {"112 exactly", {record("", repeat("x", 112))}, {repeat("x", 112)}},
      // A byte that begins no character counts as one; nothing is read past the text.
      {"bad byte", {record("", std::string("\xff") + repeat("x", 112))}, {std::string("\xff") + repeat("x", 111), "x"}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AdvMessageWindow::backlogLines(row.backlog), row.lines);
  }
}

TEST_F(AdvMessageLists, AnEmptyBacklogShowsOneEmptyLine) {
  window->showBacklog({});
  for (size_t p = 0; p < 2; ++p) {
    EXPECT_TRUE(window->backlogPanels[p]->isVisible());
    EXPECT_EQ(rows(p), std::vector<std::string>{""});
  }
}

TEST_F(AdvMessageLists, TheBacklogFillsEveryPanelWhiteAndScrollsToTheLastLine) {
  // Rows cloned from a red template come out white.
  for (ListComponentNode* list : lists) AdvTextNode::textComponent(list->itemTemplate())->setTextColorBytes(255, 0, 0);
  std::deque<AdvBacklogRecord> backlog{record("", repeat("あ", 300)), record("A", "B\\nC")};
  window->showBacklog(backlog);
  const std::vector<std::string> expected{repeat("あ", 112), repeat("あ", 112), repeat("あ", 76), "AB", "C"};
  for (size_t p = 0; p < 2; ++p) {
    EXPECT_TRUE(window->backlogPanels[p]->isVisible());
    EXPECT_EQ(rows(p), expected);
    for (int32_t i = 0; i < lists[p]->scrollView()->itemCount(); ++i)
      EXPECT_EQ(AdvTextNode::textComponent(lists[p]->scrollView()->item(i))->color(), (std::array<uint8_t, 3>{255, 255, 255}));
  }

  // Forty lines overflow the panel: the list stands at its last row; showing again starts afresh.
  std::deque<AdvBacklogRecord> many;
  for (int i = 0; i < 40; ++i) many.push_back(record("", std::to_string(i)));
  window->showBacklog(many);
  ASSERT_EQ(rows(0).size(), 40u);
  EXPECT_EQ(rows(0).back(), "39");
  float x = 0.0f, y = 0.0f;
  lists[0]->getContentPosition(&x, &y);
  EXPECT_FLOAT_EQ(y, -(40 * kRowHeight - kListHeight));
}

TEST_F(AdvMessageLists, ChoicesStandInAColumnCentredOnTheRoot) {
  struct Row {
    size_t choices;
    std::vector<float> ys;  // of the buttons shown; the rest hidden
  };
  const Row table[] = {
      {3, {-90, -30, 30}},
      {1, {-30}},
      {7, {-180, -120, -60, 0, 60, 120}},  // six buttons: the seventh choice is not shown
      {0, {}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.choices);
    std::vector<AdvBranchRecord> choices;
    for (size_t i = 0; i < row.choices; ++i) choices.push_back({"choice " + std::to_string(i), "v"});
    window->showChoices(choices);
    for (const AdvMessageLayoutSet& set : window->layoutSets) {
      EXPECT_TRUE(set.branchRoot->isVisible());
      ASSERT_EQ(set.branches.size(), 6u);
      for (size_t j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        const bool shown = j < row.ys.size();
        EXPECT_EQ(set.branches[j]->isVisible(), shown);
        if (!shown) continue;
        EXPECT_EQ(position(set.branches[j])[1], row.ys[j]);
        EXPECT_EQ(textOf(set.branches[j]), "choice " + std::to_string(j));
        EXPECT_EQ(set.branchTexts[j], "choice " + std::to_string(j));
      }
    }
  }
}

TEST_F(AdvMessageLists, AnUnchangedLabelIsNotWrittenAgain) {
  window->showChoices({{"はい", "a"}, {"いいえ", "b"}});
  GuiNode* button = window->layoutSets[1].branches[0];
  // Written behind the window's back: the same label again leaves it, a new one replaces it.
  AdvTextNode::textComponent(button)->setText("other");
  window->showChoices({{"はい", "a"}, {"いいえ", "b"}});
  EXPECT_EQ(textOf(button), "other");
  window->showChoices({{"もう一度", "a"}, {"いいえ", "b"}});
  EXPECT_EQ(textOf(button), "もう一度");
}

}  // namespace
}  // namespace brisk::game
