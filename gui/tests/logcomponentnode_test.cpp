#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/nodes/textnode.h"
#include "gui/tests/picture_fixture.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"
#include "gui/widgets/logcomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

// A log 300 wide whose view shows 50 units of its lines; each line is 300 x 20 (a bar that gives it
// its size) with a text node tagged "logtext" unless `tagged` is false.
std::string logXml(const std::string& keys, bool tagged = true, bool withView = true) {
  return std::string("<LogComponentNode><Name>log</Name><Size><W>300</W><H>50</H></Size><Children>"
                     "<ListItemComponentNode><Name>line</Name><Size><W>300</W><H>20</H></Size><Children>"
                     "<ComponentNode><Name>bar</Name><Size><W>300</W><H>20</H></Size></ComponentNode>"
                     "<TextNode><Name>text</Name>") +
         (tagged ? "<Tag>logtext</Tag>" : "") +
         "<Size><W>300</W><H>20</H></Size><Children/></TextNode></Children></ListItemComponentNode>"
         "<ScrollviewComponentNode><Name>view</Name><Size><W>300</W><H>50</H></Size><Children>"
         "<ComponentNode><Name>content</Name><Size><W>300</W><H>50</H></Size></ComponentNode></Children>"
         "<ViewName>content</ViewName></ScrollviewComponentNode></Children>"
         "<ItemName>line</ItemName>" +
         (withView ? "<ViewName>view</ViewName>" : "") + keys + "</LogComponentNode>";
}

class LogNodeTest : public ::testing::Test, public testing::PictureFixture {
protected:
  LogComponentNode& make(const std::string& xml) {
    log = std::make_unique<LogComponentNode>(layer.get(), nullptr);
    log->load(element(xml));
    log->setup();
    log->refresh(0.0f, true);
    return *log;
  }
  // The lines shown in the log's view: their texts in order.
  std::vector<std::string> shown() const {
    std::vector<std::string> texts;
    GuiNode* content = log->scrollView()->content();
    for (GuiNode* line = content->firstChild(); line != nullptr; line = line->nextSibling()) {
      GuiNode* text = line->findByName(NmQID("text"));
      texts.emplace_back(text != nullptr && text->asTextNode() != nullptr ? text->asTextNode()->getText() : "?");
    }
    return texts;
  }
  float contentY() const {
    float x = 0.0f, y = 0.0f;
    log->scrollView()->getContentPosition(&x, &y);
    return y;
  }
  // One late update of the log's tree.
  void late(float dt) { log->refresh(dt, false); }

  std::unique_ptr<LogComponentNode> log;
};

TEST_F(LogNodeTest, LayoutKeysAndTheFactory) {
  LogComponentNode& made = make(logXml("<AddInterval>0.5</AddInterval><AddAnim>false</AddAnim><Reference>x</Reference>"));
  EXPECT_FLOAT_EQ(made.addInterval(), 0.5f);
  EXPECT_FALSE(made.addAnim());
  ASSERT_NE(made.itemTemplate(), nullptr);
  EXPECT_FALSE(made.itemTemplate()->isVisible());
  EXPECT_EQ(made.findChildByName(NmQID("line")), nullptr) << "kept by the log, out of its children";
  ASSERT_NE(made.scrollView(), nullptr);
  EXPECT_EQ(made.getType(), 13);
  // Without text the interval is 0 and the animation off; without "AddAnim" it is on.
  EXPECT_FLOAT_EQ(make(logXml("<AddInterval/><AddAnim/>")).addInterval(), 0.0f);
  EXPECT_FALSE(log->addAnim());
  EXPECT_TRUE(make(logXml("")).addAnim());

  GuiNode* generated = manager->getElementGenerator()->GenerateElement("LogComponentNode", element(logXml("")),
                                                                       layer.get(), nullptr);
  ASSERT_NE(generated, nullptr);
  EXPECT_NE(generated->asLogComponentNode(), nullptr);
  delete generated;
}

// Three lines added in one frame appear half a second apart, the first at the next late update; the
// view follows the last line.
TEST_F(LogNodeTest, ThreeLinesAppearHalfASecondApart) {
  make(logXml("<AddInterval>0.5</AddInterval><AddAnim>false</AddAnim>"));
  for (const char* text : {"one", "two", "three"}) ASSERT_NE(log->addLine(text, false), nullptr);
  EXPECT_TRUE(shown().empty());
  const struct {
    float time;
    std::vector<std::string> lines;
    float contentY;
  } rows[] = {
      {0.25f, {"one"}, 0.0f},          {0.5f, {"one"}, 0.0f},
      {0.75f, {"one", "two"}, 0.0f},   {1.0f, {"one", "two"}, 0.0f},
      {1.25f, {"one", "two", "three"}, -10.0f}, {2.5f, {"one", "two", "three"}, -10.0f},
  };
  float time = 0.0f;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.time);
    while (time < row.time - 1e-4f) {
      late(0.25f);
      time += 0.25f;
    }
    EXPECT_EQ(shown(), row.lines);
    EXPECT_FLOAT_EQ(contentY(), row.contentY);
  }
  // Each line below the one before.
  const std::vector<GuiNode*>& items = log->scrollView()->items();
  ASSERT_EQ(items.size(), 3u);
  for (size_t i = 0; i < items.size(); ++i) {
    float x = 0.0f, y = 0.0f;
    items[i]->getPosition(x, y);
    EXPECT_FLOAT_EQ(y, 20.0f * float(i));
  }
}

// A clear while lines wait: none of them appears, the view is back at its start, and a line added
// afterwards appears at the next late update.
TEST_F(LogNodeTest, AClearDropsTheWaitingLines) {
  make(logXml("<AddInterval>0.5</AddInterval><AddAnim>false</AddAnim>"));
  for (const char* text : {"a", "b", "c", "d"}) log->addLine(text, false);
  for (int i = 0; i < 9; ++i) late(0.25f);
  ASSERT_EQ(shown().size(), 4u);
  EXPECT_FLOAT_EQ(contentY(), -30.0f);
  for (const char* text : {"e", "f"}) log->addLine(text, false);
  log->clear();
  EXPECT_EQ(log->nextIndex(), -1);
  EXPECT_TRUE(log->scrollView()->items().empty());
  EXPECT_FLOAT_EQ(contentY(), 0.0f);
  for (int i = 0; i < 8; ++i) late(0.25f);
  EXPECT_TRUE(shown().empty());
  log->addLine("after", false);
  late(0.01f);
  EXPECT_EQ(shown(), std::vector<std::string>{"after"});
}

// An added line is set up as the rows of a list are: a label of its timeline plays on to its Stop key,
// and a node fitted to its parent takes the parent's size once the parent has grown.
TEST_F(LogNodeTest, AnAddedLinePlaysItsLabelsToTheirEndAndItsFittedNodesFollowTheirParent) {
  const std::string labels =
      "<TimeLine><Fps>30</Fps><KeyFrameListContainer><AnimationKeyFrameListBase "
      "xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>"
      "<AnimationKey><Frame>0</Frame><LabelType>Play</LabelType><Label>off</Label></AnimationKey>"
      "<AnimationKey><Frame>1</Frame><LabelType>Stop</LabelType><Label>off_end</Label></AnimationKey>"
      "<AnimationKey><Frame>10</Frame><LabelType>Play</LabelType><Label>lit</Label></AnimationKey>"
      "<AnimationKey><Frame>40</Frame><LabelType>Stop</LabelType><Label>lit_end</Label></AnimationKey>"
      "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
  make("<LogComponentNode><Name>log</Name><Size><W>300</W><H>50</H></Size><Children>"
       "<ListItemComponentNode><Name>line</Name><Size><W>300</W><H>20</H></Size><Children>"
       "<ComponentNode><Name>box</Name><Size><W>300</W><H>20</H></Size><Children>"
       "<CollisionNode><Name>hit</Name><Size><W>300</W><H>20</H></Size><IsFit>true</IsFit><Children/></CollisionNode>"
       "</Children></ComponentNode></Children>" +
       labels +
       "</ListItemComponentNode>"
       "<ScrollviewComponentNode><Name>view</Name><Size><W>300</W><H>50</H></Size><Children>"
       "<ComponentNode><Name>content</Name><Size><W>300</W><H>50</H></Size></ComponentNode></Children>"
       "<ViewName>content</ViewName></ScrollviewComponentNode></Children>"
       "<ItemName>line</ItemName><ViewName>view</ViewName><AddInterval>0</AddInterval></LogComponentNode>");
  ASSERT_NE(log->addLine("", false), nullptr);
  GuiNode* line = log->scrollView()->item(0);
  ASSERT_NE(line, nullptr);
  line->findByName(NmQID("box"))->setSize(300.0f, 45.0f);
  late(0.0f);
  float w = 0.0f, h = 0.0f;
  line->findByName(NmQID("hit"))->getSize(w, h);
  EXPECT_FLOAT_EQ(w, 300.0f);
  EXPECT_FLOAT_EQ(h, 45.0f);

  ASSERT_NE(line->getTimeline(), nullptr);
  ASSERT_TRUE(line->playLabel(NmQID("lit")));
  const auto frame = [this](float dt) {
    log->update(dt, false);
    late(dt);
  };
  frame(0.5f);
  EXPECT_TRUE(line->getTimeline()->isPlaying()) << "half a second of the label is left";
  EXPECT_NEAR(line->getTimeline()->time(), 10.0f / 30.0f + 0.5f, 1e-5f);
  frame(1.0f);
  frame(0.1f);
  EXPECT_FALSE(line->getTimeline()->isPlaying());
  EXPECT_NEAR(line->getTimeline()->time(), 40.0f / 30.0f, 1e-5f) << "held at its Stop key";
}

// A template without text nodes tagged "logtext" still adds its (empty) lines; without a view or a
// template nothing is added.
TEST_F(LogNodeTest, LinesWithoutLogTextAndLogsWithoutAView) {
  make(logXml("<AddInterval>0</AddInterval>", false));
  ASSERT_NE(log->addLine("lost", false), nullptr);
  late(0.0f);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_STREQ(log->scrollView()->item(0)->findByName(NmQID("text"))->asTextNode()->getText(), "");

  make(logXml("", true, false));
  EXPECT_EQ(log->scrollView(), nullptr);
  EXPECT_EQ(log->addLine("nowhere", false), nullptr);
  log->clear();
}

}  // namespace
}  // namespace mk::gui
