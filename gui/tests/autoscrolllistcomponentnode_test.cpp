// The auto-scroll list read from a layer file: its keys, a scripted run frame by frame (rows placed
// just before they show, dressed from their "image" child, let go past the top edge and reused), blanks,
// start, pause and the dummy script, and the end-wait cue telling the behaviours when its label ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/layer_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/widgetnode.h"
#include "gui/tests/picture_fixture.h"
#include "gui/widgets/autoscrolllistcomponentnode.h"
#include "gui/widgets/guilist.h"
#include "gui/widgets/listitemcomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

class RecordingListBehavior : public IGuiListBehavior {
public:
  void onListEnded(GuiNode* list) override { calls.push_back(std::string("ended ") + list->getName()->text); }
  std::vector<std::string> calls;
};

// The rows' own behaviour: what the list tells a row it marks or lets go.
class RecordingRowBehavior : public IGuiListItemBehavior {
public:
  void onItemSelected(ListItemComponentNode* row) override {
    calls.push_back(row->isSelected() ? "selected" : "released");
  }
  std::vector<std::string> calls;
};

std::string size(int w, int h) {
  return "<Size><Width>" + std::to_string(w) + "</Width><Height>" + std::to_string(h) + "</Height></Size>";
}

std::string labelKey(int frame, const char* type, const char* label) {
  return "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>" + type + "</LabelType><Label>" +
         label + "</Label></AnimationKey>";
}

// A list of 400 x 300 whose item view starts 300 below it and moves 10 a frame, with a row template
// dressed by an "image" child (chips 200 x 40 and 300 x 60) and a plain one 50 high, beside a node
// tagged "fx" whose label "roll" ends after two frames.
std::string layerXml(const std::string& listKeys) {
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><ImageAssets>" +
         testing::PictureFixture::assetXml("credits", "credits.png", {{0, 0, 200, 40}, {0, 40, 300, 60}}) +
         "</ImageAssets><Widgets><WidgetNode><Name>w</Name><Children>"
         "<AutoScrollListComponentNode><Name>roll</Name>" +
         size(400, 300) +
         "<Children><ListItemComponentNode><Name>row</Name><Position><X>20</X><Y>0</Y></Position>" + size(10, 10) +
         "<Children><ImageNode><Name>image</Name><Children/><ImageAssetLabel>credits</ImageAssetLabel>"
         "<ChipIndex>0</ChipIndex></ImageNode></Children></ListItemComponentNode>"
         "<ListItemComponentNode><Name>plain</Name>" +
         size(400, 50) + "<Children/></ListItemComponentNode></Children>" + listKeys +
         "</AutoScrollListComponentNode>"
         "<ComponentNode><Name>fx</Name><Tag>fx</Tag><Children/><TimeLine><Fps>10</Fps><KeyFrameListContainer>"
         "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
         labelKey(0, "Play", "idle") + labelKey(5, "Play", "roll") + labelKey(7, "Stop", "roll_end") +
         "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine></ComponentNode>"
         "</Children></WidgetNode></Widgets></Layer>";
}

class AutoScrollListTest : public ::testing::Test, public testing::LayerFileFixture {
protected:
  AutoScrollListComponentNode& make(const std::string& keys = "<Dir>0</Dir><StartOffset>300</StartOffset>"
                                                              "<ScrollSpeed>10</ScrollSpeed><ListItemNum>3</ListItemNum>") {
    access.files["data/textures/credits.png"] = testing::plainPicture(300, 100);
    layer = loadLayerFile("credits" + std::to_string(++made), layerXml(keys));
    EXPECT_NE(layer, nullptr);
    widget = layer->widgets()[0];
    widget->setup();
    GuiNode* node = widget->findChildByName(NmQID("roll"));
    list = node != nullptr ? node->asAutoScrollListComponentNode() : nullptr;
    EXPECT_NE(list, nullptr);
    list->addBehavior(&heard);
    return *list;
  }
  void frame() {
    widget->update(0.1f, false);
    widget->refresh(0.1f, false);
  }
  float viewY() const {
    float x = 0, y = 0;
    list->itemView()->getPosition(x, y);
    return y;
  }
  static float rowY(const ListItemComponentNode* row) {
    float x = 0, y = 0;
    row->getPosition(x, y);
    return y;
  }
  static std::string rowSize(const ListItemComponentNode* row) {
    float w = 0, h = 0;
    row->getSize(w, h);
    return std::to_string(int(w)) + "x" + std::to_string(int(h));
  }

  GuiLayer* layer = nullptr;
  WidgetNode* widget = nullptr;
  AutoScrollListComponentNode* list = nullptr;
  RecordingListBehavior heard;
  int made = 0;
};

TEST_F(AutoScrollListTest, KeysAndTheTemplatesTakenAtSetUp) {
  struct Row {
    const char* keys;
    float speed;
    int32_t dir;
  } rows[] = {{"<ScrollSpeed>0</ScrollSpeed>", 0.1f, 0},
              {"<ScrollSpeed>-4</ScrollSpeed>", 0.1f, 0},
              {"<ScrollSpeed>2.5</ScrollSpeed>", 2.5f, 0},
              {"<Dir>1</Dir>", 0.1f, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    AutoScrollListComponentNode& l = make(row.keys);
    EXPECT_EQ(l.getType(), 24);
    EXPECT_FLOAT_EQ(l.scrollSpeed(), row.speed);
    EXPECT_EQ(l.dir(), row.dir);
    ASSERT_EQ(l.templates().size(), 2u);
    EXPECT_STREQ(l.templates()[0]->getName()->text, "row");
    EXPECT_EQ(l.findChildByName(NmQID("row")), nullptr) << "out of the tree";
    ASSERT_NE(l.itemView(), nullptr);
  }
  // Any direction but up leaves the list inert.
  list->addImage(0, NmQID(), -1);
  list->start();
  frame();
  EXPECT_EQ(viewY(), 0.0f);
  EXPECT_TRUE(list->pool().empty());
}

TEST_F(AutoScrollListTest, ARunPlacesRowsJustBeforeTheyShowAndReusesThemOnceGone) {
  AutoScrollListComponentNode& l = make();
  l.addImage(0, NmQID(), -1);            // the template's chip: 200 x 40
  l.addBlank(0.0f);                      // nothing, yet counted
  l.addImage(0, NmQID("credits"), 1);    // 300 x 60
  l.addImage(1, NmQID(), -1);            // no image child: 400 x 50, undressed
  l.addImage(-1, NmQID(), -1);           // passed over
  l.addBlank(400.0f);
  l.addImage(7, NmQID(), -1);            // past the templates: the first, from the pool
  l.start();
  EXPECT_EQ(l.state(), AutoScrollListComponentNode::kRunning);
  EXPECT_EQ(viewY(), 300.0f);
  EXPECT_EQ(l.nextEntry(), 0) << "nothing inside the list's height yet";
  struct Row {
    int frames;
    float view;
    int32_t next;
    std::vector<int32_t> active;
    size_t pool;
  } rows[] = {
      {1, 290, 1, {0}, 1},             // the first row's top comes inside: placed at 0
      {4, 250, 3, {0, 2}, 2},          // at 40 the blank and the second row
      {6, 190, 4, {0, 2, 3}, 3},       // at 100 the plain row
      {5, 140, 6, {0, 2, 3}, 3},       // at 150 the passed-over entry and the big blank
      {20, -60, 6, {2, 3}, 3},         // the first row's bottom (40) went past the top
      {36, -420, 7, {6}, 3},           // at 550 the last row, reusing the first's
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.view);
    for (int i = 0; i < row.frames; ++i) frame();
    EXPECT_FLOAT_EQ(viewY(), row.view);
    EXPECT_EQ(l.nextEntry(), row.next);
    EXPECT_EQ(l.activeEntries(), row.active);
    EXPECT_EQ(l.pool().size(), row.pool);
    if (row.view == 190) {
      // Placed one below the other, each sized by its image.
      const auto& e = l.entries();
      ASSERT_NE(e[2].row, nullptr);
      ASSERT_NE(e[3].row, nullptr);
      EXPECT_EQ(rowY(e[0].row), 0.0f);
      EXPECT_EQ(rowSize(e[0].row), "200x40");
      EXPECT_EQ(rowY(e[2].row), 40.0f);
      EXPECT_EQ(rowSize(e[2].row), "300x60");
      EXPECT_EQ(rowY(e[3].row), 100.0f);
      EXPECT_EQ(rowSize(e[3].row), "400x50");
    }
  }
  const auto& e = l.entries();
  for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].order, int32_t(i));
  ASSERT_NE(e[6].row, nullptr);
  EXPECT_EQ(e[6].row, l.pool()[0]) << "the free row of the same template";
  EXPECT_EQ(rowY(e[6].row), 550.0f);
  EXPECT_EQ(rowSize(e[6].row), "200x40");
  EXPECT_EQ(e[2].row, nullptr) << "gone past the top";
  EXPECT_EQ(nutmeg::testing::countLines(100, "AutoScrollListComponentNode entryBlank 1 blank[0.000000]"), 1);
  EXPECT_EQ(nutmeg::testing::countLines(100, "AutoScrollListComponentNode entryImage 2 asset:[credits] chip[1]"), 1);
  // It never stops by itself.
  frame();
  EXPECT_FLOAT_EQ(viewY(), -430.0f);
  l.clear();
  EXPECT_EQ(l.state(), AutoScrollListComponentNode::kIdle);
  EXPECT_TRUE(l.entries().empty());
  EXPECT_EQ(l.itemView()->firstChild(), nullptr);
}

TEST_F(AutoScrollListTest, RowsAreMarkedWhenPlacedAndFreedWhenGone) {
  AutoScrollListComponentNode& l = make("<StartOffset>0</StartOffset><ScrollSpeed>20</ScrollSpeed>");
  l.addImage(0, NmQID(), -1);
  l.addBlank(300.0f);
  l.start();
  ASSERT_EQ(l.pool().size(), 1u);
  ListItemComponentNode* row = l.pool()[0];
  EXPECT_TRUE(row->isSelected());
  EXPECT_EQ(row->getParent(), l.itemView());
  RecordingRowBehavior told;
  row->addBehavior(&told);
  frame();
  frame();
  frame();  // bottom at 40 - 60 < 0
  EXPECT_FALSE(row->isSelected());
  EXPECT_TRUE(told.calls.empty()) << "told only in own-font mode";
  EXPECT_EQ(l.itemView()->firstChild(), nullptr);
}

TEST_F(AutoScrollListTest, StartTwicePauseAndTheDummyScript) {
  AutoScrollListComponentNode& l = make();
  EXPECT_FALSE(l.playDummyList());
  EXPECT_EQ(nutmeg::testing::countLines(100, "ダミーリスト項目数で再生 3"), 1);
  ASSERT_EQ(l.entries().size(), 3u);
  for (const auto& entry : l.entries()) {
    EXPECT_EQ(entry.kind, AutoScrollListComponentNode::kImage);
    EXPECT_EQ(entry.templateIndex, 0);
    EXPECT_EQ(entry.chip, -1);
    EXPECT_TRUE(entry.assetOrTag.isEmpty());
  }
  l.start();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_FLOAT_EQ(viewY(), 250.0f);
  const int32_t next = l.nextEntry();
  l.start();
  EXPECT_FLOAT_EQ(viewY(), 250.0f) << "running: nothing happens";
  l.pause();
  frame();
  EXPECT_FLOAT_EQ(viewY(), 250.0f);
  l.start();
  EXPECT_EQ(l.nextEntry(), next) << "goes on without a reset";
  frame();
  EXPECT_FLOAT_EQ(viewY(), 240.0f);

  AutoScrollListComponentNode& none = make("<ListItemNum>0</ListItemNum>");
  EXPECT_TRUE(none.playDummyList());
  EXPECT_TRUE(none.entries().empty());
  none.start();
  EXPECT_EQ(none.state(), AutoScrollListComponentNode::kIdle) << "an empty script does not run";
}

TEST_F(AutoScrollListTest, TheEndWaitCueTellsTheBehavioursWhenItsLabelEnds) {
  AutoScrollListComponentNode& l = make("<StartOffset>0</StartOffset>");
  GuiNode* fx = widget->findChildByName(NmQID("fx"));
  ASSERT_NE(fx, nullptr);
  l.addAnimation(NmQID("fx"), NmQID("idle"));
  l.addAnimation(NmQID("fx"), NmQID());  // no label: nothing
  l.addAnimation(NmQID("fx"), NmQID("roll"));
  l.setEndWait(NmQID("fx"), NmQID("roll"));
  EXPECT_EQ(nutmeg::testing::countLines(100, "end wait tag:[fx] label:[roll]"), 1);
  l.start();
  EXPECT_EQ(fx->getTimeline()->getLabel(), NmQID("roll"));
  EXPECT_TRUE(heard.calls.empty());
  for (int i = 0; i < 4 && heard.calls.empty(); ++i) frame();
  EXPECT_EQ(heard.calls, std::vector<std::string>{"ended roll"});
}

}  // namespace
}  // namespace mk::gui
