#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/image/guiimageasset.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/menu/guitransition.h"
#include "gui/tests/menu_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/widgetnode.h"
#include "gui/tests/picture_fixture.h"
#include "gui/widgets/guiattachmentlist.h"
#include "gui/widgets/guicollision.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using testing::MenuFixture;

class GuiMenuTest : public MenuFixture {};

// The current definition follows the screen at setup and at each opening, never in between; a menu
// with only a portrait layer shows it in landscape too.
TEST_F(GuiMenuTest, CurrentDefinitionFollowsTheScreenAtOpening) {
  addLayerFile("tall", 720, 1280);
  addMenuFile("portrait", "<vLayer><layer>tall</layer></vLayer>");
  GuiMenu* portrait = load("portrait");
  EXPECT_EQ(portrait->landscapeDefinition, nullptr);
  EXPECT_EQ(portrait->currentDefinition, portrait->portraitDefinition);
  ASSERT_NE(portrait->currentLayer(), nullptr);

  addMenu("both", true);
  GuiMenu* both = load("both");
  EXPECT_EQ(both->currentLayer(), landscapeLayer(both));
  EXPECT_EQ(landscapeLayer(both)->orientation, 1);
  EXPECT_EQ(portraitLayer(both)->orientation, 0);
  EXPECT_EQ(landscapeLayer(both)->menu, both);
  manager->setScreenRect(720, 1280, 0, 0);
  manager->update(0.0);  // no menu is active: no orientation transition
  EXPECT_EQ(both->currentLayer(), landscapeLayer(both));
  ASSERT_TRUE(transitions()->pushMenu(NmQID("both"), 0, 0.0f));
  EXPECT_EQ(both->currentLayer(), portraitLayer(both));
}

// A paused menu is not updated (nor heard by the behaviour) and its layers take no input, landscape
// first; the speed scales the frame time the menu hands on.
TEST_F(GuiMenuTest, PauseResumeAndSpeed) {
  addMenu("m", true);
  GuiMenu* menu = load("m");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("m"), 0, 0.0f));
  manager->update(0.0);
  behavior.recordUpdates = true;
  behavior.take();
  menu->setSpeed(0.5f);
  manager->update(0.1);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"update m"}));
  EXPECT_FLOAT_EQ(menu->getLastFrameTime(), 0.05f);
  menu->pause();
  EXPECT_FALSE(landscapeLayer(menu)->inputActive);
  EXPECT_FALSE(portraitLayer(menu)->inputActive);
  menu->updated = 0;
  manager->update(0.1);
  EXPECT_TRUE(behavior.take().empty());
  EXPECT_EQ(menu->updated, 0);
  menu->resume();
  EXPECT_TRUE(landscapeLayer(menu)->inputActive);
  manager->update(0.1);
  EXPECT_EQ(behavior.take(), (std::vector<std::string>{"update m"}));
}

// Image assets of both layers: their texture state per layer, kept by a resident menu when the
// textures are let go; image nodes collected from both layers, the portrait layer's first.
TEST_F(GuiMenuTest, ImageAssetsAndImageNodesOfBothLayers) {
  nutmeg::testing::RealDrawLayer drawLayer;  // textures need the GPU
  access.files["/gui/textures/pic.png"] = testing::plainPicture(8, 8);
  for (const char* side : {"h", "v"}) {
    access.files[std::string("/gui/layers/pics_") + side + ".gut"] =
        std::string("<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight>"
                    "<ImageAssets><ImageAsset><ChipList></ChipList><Label>pic</Label><Path>pic.png</Path>"
                    "</ImageAsset></ImageAssets><Widgets><WidgetNode><Name>w</Name><Children><ImageNode><Name>img_") +
        side + "</Name><ImageAssetLabel>pic</ImageAssetLabel></ImageNode></Children></WidgetNode></Widgets></Layer>";
  }
  for (const char* name : {"pics", "kept"})
    addMenuFile(name, "<hLayer><layer>pics_h</layer></hLayer><vLayer><layer>pics_v</layer></vLayer>");
  GuiMenu* menu = load("pics");
  EXPECT_EQ(menu->imageTextureState(NmQID("pic")), 3);
  EXPECT_EQ(menu->imageTextureState(NmQID("none")), 0);
  std::vector<ImageNode*> images;
  menu->collect(images, NmQID(), &GuiObject::asImageNode);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_STREQ(images[0]->getName()->text, "img_v");
  EXPECT_STREQ(images[1]->getName()->text, "img_h");

  menu->resident = 1;
  menu->releaseImageTextures();
  EXPECT_EQ(menu->imageTextureState(NmQID("pic")), 3);
  menu->resident = 0;
  menu->releaseImageTextures();
  EXPECT_EQ(menu->imageTextureState(NmQID("pic")), 0);
  menu->loadImageTexture(NmQID("pic"));
  EXPECT_EQ(menu->imageTextureState(NmQID("pic")), 3);
  portraitLayer(menu)->imageAssets->release(NmQID("pic"));
  EXPECT_EQ(menu->imageTextureState(NmQID("pic")), 1);
  menu->releaseImageTexture(NmQID("pic"));
  menu->loadImageTextures();
  EXPECT_EQ(menu->imageTextureState(NmQID("pic")), 3);
}

// The speed scales the time the layer's timeline advances.
TEST_F(GuiMenuTest, SpeedScalesTheLayerTimeline) {
  access.files["/gui/layers/timed.gut"] =
      "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
      "<ResolutionHeight>720</ResolutionHeight><TimeLine><Fps>30</Fps><KeyFrameListContainer>"
      "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>"
      "<AnimationKey><Frame>0</Frame><LabelType>Play</LabelType><Label>run</Label></AnimationKey>"
      "<AnimationKey><Frame>3000</Frame><LabelType>Stop</LabelType><Label>run_end</Label></AnimationKey>"
      "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine></Layer>";
  addMenuFile("timed", "<hLayer><layer>timed</layer></hLayer>");
  GuiMenu* menu = load("timed");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("timed"), 0, 0.0f));
  manager->update(0.0);
  const KeyFrameTimeline* timeline = landscapeLayer(menu)->timeline;
  ASSERT_NE(timeline, nullptr);
  ASSERT_TRUE(timeline->isPlaying());
  float before = timeline->time();
  manager->update(0.2);
  const float full = timeline->time() - before;
  EXPECT_GT(full, 0.0f);
  menu->setSpeed(0.5f);
  before = timeline->time();
  manager->update(0.2);
  EXPECT_FLOAT_EQ(timeline->time() - before, full * 0.5f);
}

// A menu taken into the active list while half faded and slid starts clean.
TEST_F(GuiMenuTest, ActivationStartsAtFullAlphaWithoutOffset) {
  addMenu("m", true);
  GuiMenu* menu = load("m");
  for (GuiLayer* layer : {landscapeLayer(menu), portraitLayer(menu)}) {
    layer->alpha = 0.5f;
    layer->slideOffset = {-300.0f, 20.0f};
    layer->colorDirty = 0;
    layer->transformDirty = 0;
  }
  ASSERT_TRUE(manager->queueActive(menu));
  manager->update(0.0);
  EXPECT_EQ(menu->active, 1);
  for (GuiLayer* layer : {landscapeLayer(menu), portraitLayer(menu)}) {
    EXPECT_FLOAT_EQ(layer->alpha, 1.0f);
    EXPECT_EQ(layer->slideOffset, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(layer->colorDirty, 1);
    EXPECT_EQ(layer->transformDirty, 1);
  }
}

// Enabling works on both layers' menu bit; the answer comes from the current layer's whole word.
TEST_F(GuiMenuTest, EnabledBitOfBothLayers) {
  addMenu("m", true);
  GuiMenu* menu = load("m");
  EXPECT_TRUE(menu->isEnabled());
  menu->setEnabled(false);
  EXPECT_EQ(landscapeLayer(menu)->disableWord, GuiLayer::kDisableMenu);
  EXPECT_EQ(portraitLayer(menu)->disableWord, GuiLayer::kDisableMenu);
  EXPECT_FALSE(menu->isEnabled());
  menu->setEnabled(true);
  EXPECT_TRUE(menu->isEnabled());
  landscapeLayer(menu)->disableWord = GuiLayer::kDisableTransition;
  EXPECT_FALSE(menu->isEnabled());
  addMenuFile("bare", "");
  EXPECT_FALSE(load("bare")->isEnabled());  // no current layer
}

// The priority reaches both layers and re-sorts the active menus, which keep their order when equal.
TEST_F(GuiMenuTest, PriorityReachesTheLayersAndTheActiveOrder) {
  for (const char* name : {"a", "b", "c"}) addMenu(name, true);
  GuiMenu* a = load("a");
  GuiMenu* b = load("b");
  GuiMenu* c = load("c");
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(transitions()->pushMenu(NmQID(name), 0, 0.0f));
  manager->update(0.0);
  nutmeg::testing::captureLog();
  a->setPriority(9);
  EXPECT_EQ(landscapeLayer(a)->priority, 9);
  EXPECT_EQ(portraitLayer(a)->priority, 9);
  EXPECT_EQ(nutmeg::testing::countLines(200, "name : a, priority: 9"), 1);
  std::vector<GuiMenu*> order(manager->activeMenus().begin(), manager->activeMenus().end());
  EXPECT_EQ(order, (std::vector<GuiMenu*>{b, c, a}));
  b->setPriority(9);  // equal to a's: b stays before a, as it stood
  order.assign(manager->activeMenus().begin(), manager->activeMenus().end());
  EXPECT_EQ(order, (std::vector<GuiMenu*>{c, b, a}));
}

// An attachment list that records the priorities it takes.
class ListProbe final : public GuiNode, public IGuiAttachmentList {
public:
  explicit ListProbe(GuiLayer* layer) : GuiNode(layer, nullptr) {}
  IGuiAttachmentList* queryAttachmentList() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  GuiObject* getObject() override { return this; }
  void addBehavior(IGuiListBehavior*) override {}
  void removeBehavior(IGuiListBehavior*) override {}
  void setItemCount(int32_t) override {}
  void clear() override {}
  void resetToDefaultCount() override {}
  void select(int32_t) override {}
  bool step(bool) override { return false; }
  GuiNode* getSelectedItem() override { return nullptr; }
  GuiNode* getCursorAnchor() override { return nullptr; }
  void setItemTouchGroup(int32_t group) override { heard.push_back("list " + std::to_string(group)); }

  std::vector<std::string> heard;
};

// The priority reaches every collision node of the menu, and its attachment lists only once a layer
// carries their mark.
TEST_F(GuiMenuTest, PriorityReachesCollisionNodesAndMarkedAttachmentLists) {
  access.files["/gui/layers/probed.gut"] =
      "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight><Widgets>"
      "<WidgetNode><Name>w</Name><Children></Children></WidgetNode></Widgets></Layer>";
  addMenuFile("probed", "<hLayer><layer>probed</layer></hLayer>");
  GuiMenu* menu = load("probed");
  GuiLayer* layer = landscapeLayer(menu);
  ASSERT_NE(layer, nullptr);
  auto* collision = new CollisionNode(layer, nullptr);
  auto* list = new ListProbe(layer);
  layer->widgets()[0]->addChild(collision);
  layer->widgets()[0]->addChild(list);
  menu->setPriority(300);
  EXPECT_EQ(collision->layerPriority(), 300);
  EXPECT_EQ(list->heard, std::vector<std::string>{});
  layer->attachmentLists = true;
  menu->setPriority(65535);
  EXPECT_EQ(collision->layerPriority(), 65535);
  EXPECT_EQ(list->heard, (std::vector<std::string>{"list 65535"}));
}

}  // namespace
}  // namespace mk::gui
