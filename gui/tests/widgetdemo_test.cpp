// The widget demo layer read from its XML and from its binary twin: the two element walks are alike,
// every widget is made by its class (one from the widget's library, one from a component file), and the
// same touches, scripted through the touch manager at a fixed frame time, give the same behaviour calls,
// selections and node transforms in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/tools/gutbwriter.h"
#include "gui/input/guitouchmanager.h"
#include "gui/tests/layer_fixture.h"
#include "gui/tests/layer_frame_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "qel_build_paths.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/widgetnode.h"
#include "gui/tests/touch_fixture.h"
#include "gui/tests/widget_demo.h"
#include "gui/widgets/attachmentlistcomponentnode.h"
#include "gui/widgets/autoscrolllistcomponentnode.h"
#include "gui/widgets/buttonsetcomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/guilist.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/magneticslidercomponentnode.h"
#include "gui/widgets/sliderbarcomponentnode.h"
#include "gui/widgets/tabcomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using testing::moveTo;
using testing::press;
using testing::release;

constexpr float kDt = 1.0f / 30.0f;

// What the demo's widgets tell: one line a call.
class Recorder : public IGuiListBehavior,
                 public IGuiTabBehavior,
                 public IGuiSliderBarBehavior,
                 public IGuiMagneticSliderBehavior {
public:
  void onItemClicked(ListItemComponentNode* item) override { add("card clicked " + index(item)); }
  void onItemSelected(ListItemComponentNode* item) override { add("card selected " + index(item)); }
  void onListEnded(GuiNode*) override { add("credits ended"); }
  void onTabChanged(TabComponentNode*, int32_t from, int32_t to) override {
    add("tab " + std::to_string(from) + ">" + std::to_string(to));
  }
  void onSliderValue(SliderBarComponentNode*, float value) override { add("volume " + std::to_string(int(value))); }
  void onSliderSelected(MagneticSliderComponentNode*, int32_t index) override {
    add("mode " + std::to_string(index));
  }
  std::vector<std::string> calls;

private:
  static std::string index(ListItemComponentNode* item) { return std::to_string(item->getDataIndex()); }
  void add(const std::string& line) {
    // A drag tells the slider every frame: only the changes are kept.
    if (calls.empty() || calls.back() != line) calls.push_back(line);
  }
};

// Every node of the tree: name, type, place, scale, alpha and visibility, one line each.
void dump(const GuiNode* node, int depth, std::string& out) {
  float x = 0, y = 0, sx = 0, sy = 0;
  node->getPosition(x, y);
  node->getScale(sx, sy);
  char line[200];
  std::snprintf(line, sizeof line, "%*s%s %d %.2f,%.2f %.3f,%.3f %.3f %d\n", depth * 2, "", node->getName()->text,
                int(node->getType()), double(x), double(y), double(sx), double(sy), double(node->getAlpha()),
                node->isVisible() ? 1 : 0);
  out += line;
  for (const GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling())
    dump(child, depth + 1, out);
}

struct DemoRun {
  std::vector<std::string> calls;
  std::vector<int32_t> selections;
  std::string tree;
};

class WidgetDemoTest : public ::testing::Test, public testing::LayerFileFixture {
protected:
  WidgetDemoTest() {
    access.files["data/components/demo_window.gut"] = testing::demo::windowComponent();
    manager->setScreenRect(1280, 720, 0, 0);
    manager->setPointerTarget(1);
    system->setMouseMode(0);
    system->setCollisionMode(1);
  }

  template <typename T>
  T* find(GuiLayer* layer, const char* name, T* (GuiObject::*cast)()) {
    GuiNode* node = layer->widgets()[0]->findByName(NmQID(name));
    return node != nullptr ? (node->*cast)() : nullptr;
  }

  void frame(GuiLayer* layer, const std::vector<GuiInputEvent>& events = {}) {
    GuiTouchManager* touches = manager->getTouchManager();
    if (!events.empty()) touches->setTouch(events.data(), int32_t(events.size()));
    manager->update(kDt);
    layer->update(kDt, false);
  }

  // The demo from one form, driven by the same script.
  DemoRun drive(bool binary) {
    DemoRun run;
    GuiLayer* layer = loadLayerFile(binary ? "demob" : "demo", testing::demo::layer(), binary);
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr) return run;
    layer->opened = true;
    layer->setup(1, false, false, false);
    auto* carousel = find(layer, "carousel", &GuiObject::asAttachmentListComponentNode);
    auto* credits = find(layer, "credits", &GuiObject::asAutoScrollListComponentNode);
    auto* tab = find(layer, "tab", &GuiObject::asTabComponentNode);
    auto* volume = find(layer, "volume", &GuiObject::asSliderBarComponentNode);
    auto* mode = find(layer, "mode", &GuiObject::asMagneticSliderComponentNode);
    EXPECT_TRUE(carousel && credits && tab && volume && mode);
    if (!(carousel && credits && tab && volume && mode)) return run;
    Recorder recorder;
    carousel->addBehavior(&recorder);
    credits->addBehavior(&recorder);
    tab->addBehavior(&recorder);
    volume->addBehavior(&recorder);
    mode->addBehavior(&recorder);
    volume->gauge()->applyDefaults();
    volume->setValue(50.0f);
    carousel->resetToDefaultCount();
    credits->addAnimation(NmQID("fx"), NmQID("roll"));
    credits->setEndWait(NmQID("fx"), NmQID("roll"));
    for (int i = 0; i < 12; ++i) credits->addImage(i % 2, NmQID(), -1);
    credits->start();
    const auto selected = [&] {
      GuiNode* item = carousel->getSelectedItem();
      run.selections.push_back(item != nullptr ? item->asListItemComponentNode()->getDataIndex() : -1);
    };
    const auto rest = [&](int frames) {
      for (int i = 0; i < frames; ++i) frame(layer);
    };
    selected();
    // The carousel dragged a card's pitch to the left, held, let go: the next card.
    frame(layer, {press(420, 150)});
    frame(layer, {moveTo(375, 150)});
    frame(layer, {moveTo(330, 150)});
    frame(layer, {moveTo(285, 150)});
    frame(layer, {moveTo(240, 150)});
    rest(4);
    frame(layer, {release(240, 150)});
    rest(20);
    selected();
    // A flick to the right.
    frame(layer, {press(200, 150)});
    frame(layer, {moveTo(500, 150)});
    frame(layer, {release(700, 150)});
    rest(60);
    selected();
    // A click on the selected card.
    frame(layer, {press(380, 120)});
    frame(layer, {release(380, 120)});
    rest(2);
    // The tab's third head; the slider's knob dragged; the magnetic slider's last stop clicked.
    frame(layer, {press(535, 345)});
    frame(layer, {release(535, 345)});
    frame(layer, {press(960, 350)});
    frame(layer, {moveTo(1030, 350)});
    frame(layer, {moveTo(1100, 350)});
    frame(layer, {release(1100, 350)});
    frame(layer, {press(1050, 420)});
    frame(layer, {release(1050, 420)});
    rest(30);
    // What a menu's priority does on a layer marked as holding attachment lists.
    if (layer->attachmentLists) carousel->setItemTouchGroup(7);
    for (const auto& item : carousel->items())
      if (item.node->collision()->layerPriority() != 7) run.calls.push_back("a card kept its priority");
    run.calls.insert(run.calls.end(), recorder.calls.begin(), recorder.calls.end());
    dump(layer->widgets()[0], 0, run.tree);
    // The layer's touch areas leave the collision manager for the next run's.
    layer->notifyCloseStart();
    layer->opened = false;
    carousel->removeBehavior(&recorder);
    credits->removeBehavior(&recorder);
    tab->removeBehavior(&recorder);
    volume->removeBehavior(&recorder);
    mode->removeBehavior(&recorder);
    return run;
  }
};

TEST_F(WidgetDemoTest, TheTextAndBinaryFormsWalkAlike) {
  const std::string xml = testing::demo::layer();
  std::string error;
  access.files["walk.gut"] = xml;
  access.files["walk.gutb"] = tools::writeBinaryLayout(xml, "GUTL", error);
  ASSERT_EQ(error, "");
  GuiLayoutFile text, binary;
  ASSERT_EQ(text.load("walk.gut", true), 0);
  ASSERT_EQ(binary.load("walk.gutb", true), 0);
  ASSERT_GT(text.elementCount(), 500u);
  ASSERT_EQ(binary.elementCount(), text.elementCount());
  for (size_t i = 0; i < text.elementCount(); ++i) {
    const GuiElement& x = text.elements()[i];
    const GuiElement& b = binary.elements()[i];
    ASSERT_STREQ(b.name(), x.name()) << i;
    ASSERT_EQ(b.hasChildren, x.hasChildren) << x.name();
    ASSERT_EQ(b.nextSibling, x.nextSibling) << x.name();
    if (!x.hasChildren) {
      ASSERT_STREQ(b.getText(), x.getText()) << x.name();
      ASSERT_EQ(b.getFloat(-7.0f), x.getFloat(-7.0f)) << x.name();
    }
  }
}

TEST_F(WidgetDemoTest, EveryWidgetIsMadeAndBothFormsBehaveAlike) {
  const DemoRun text = drive(false);
  GuiLayer* layer = manager->loadLayer("demo", "", false);
  ASSERT_NE(layer, nullptr);
  const struct {
    const char* name;
    int32_t type;
  } widgets[] = {{"carousel", 20}, {"credits", 24}, {"tab", 23},   {"heads", 19}, {"volume", 17},
                 {"mode", 18},     {"name", 25},    {"icon", 12},  {"window", 16}};
  for (const auto& w : widgets) {
    GuiNode* node = layer->widgets()[0]->findByName(NmQID(w.name));
    ASSERT_NE(node, nullptr) << w.name;
    EXPECT_EQ(node->getType(), w.type) << w.name;
  }
  EXPECT_NE(layer->widgets()[0]->findByName(NmQID("inner")), nullptr) << "the icon's library children";
  EXPECT_NE(layer->widgets()[0]->findByName(NmQID("close")), nullptr) << "the window's file children";
  EXPECT_TRUE(layer->attachmentLists);

  ASSERT_EQ(text.selections.size(), 3u);
  EXPECT_EQ(text.selections[0], 0);
  EXPECT_EQ(text.selections[1], 1);
  EXPECT_NE(text.selections[2], 1) << "the flick moved the carousel on";
  const std::vector<std::string> expected = {"volume 50", "card selected 0", "card selected 1"};
  ASSERT_GE(text.calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(text.calls.begin(), text.calls.begin() + 3), expected);
  const auto has = [&](const std::string& line) {
    return std::find(text.calls.begin(), text.calls.end(), line) != text.calls.end();
  };
  EXPECT_TRUE(has("card clicked " + std::to_string(text.selections[2])));
  EXPECT_TRUE(has("tab 0>2"));
  EXPECT_TRUE(has("volume 76"));
  EXPECT_TRUE(has("mode 2"));
  EXPECT_TRUE(has("credits ended"));
  EXPECT_FALSE(has("a card kept its priority"));

  const DemoRun binary = drive(true);
  EXPECT_EQ(binary.calls, text.calls);
  EXPECT_EQ(binary.selections, text.selections);
  EXPECT_EQ(binary.tree, text.tree);
}

// The demo drawn for real into a 1280 x 720 back buffer on the software GPU and compared with the
// references in tests/data/frames: the carousel at rest and half way through a step, the tab switched
// to its third page, and the credits half way up. The cards are told apart by their tints.
class WidgetDemoFramesTest : public ::testing::Test, public testing::LayerFrameFixture {
protected:
  WidgetDemoFramesTest() {
    access.files["data/components/demo_window.gut"] = testing::demo::windowComponent();
    manager->setScreenRect(1280, 720, 0, 0);
  }
  void expectFrame(nutmeg::testing::RealDrawLayer& target, GuiLayer* layer, const char* name) {
    manager->update(0.0f);
    layer->update(0.0f, false);
    nutmeg::testing::expectMatchesReference(drawFrame(target, layer, 0xFF000000u), 1280, 720,
                                            std::string(GUI_PICTURE_FRAME_DIR) + "/" + name + ".png");
  }
};

TEST_F(WidgetDemoFramesTest, CarouselTabAndCreditsAsDrawn) {
  nutmeg::testing::RealDrawLayer target(1280, 720);
  GuiLayer* layer = loadLayerFile("demo", testing::demo::layer());
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  GuiNode* root = layer->widgets()[0];
  auto* carousel = root->findByName(NmQID("carousel"))->asAttachmentListComponentNode();
  auto* credits = root->findByName(NmQID("credits"))->asAutoScrollListComponentNode();
  auto* heads = root->findByName(NmQID("heads"))->asButtonSetComponentNode();
  ASSERT_TRUE(carousel && credits && heads);
  carousel->resetToDefaultCount();
  const float tints[6][3] = {{1, 0.4f, 0.4f}, {1, 0.8f, 0.3f}, {0.5f, 1, 0.4f},
                             {0.3f, 0.9f, 1},  {0.5f, 0.5f, 1}, {1, 0.5f, 1}};
  for (const auto& item : carousel->items()) {
    const float* tint = tints[item.node->getDataIndex()];
    item.node->findChildByName(NmQID("face"))->setMulColor(tint[0], tint[1], tint[2]);
  }
  for (int i = 0; i < 10; ++i) layer->update(kDt, false);
  expectFrame(target, layer, "widgets_carousel_rest");

  // Half way: the glide's sine at a quarter turn of its 0.3 s.
  ASSERT_TRUE(carousel->step(true));
  carousel->update(0.15f, false);
  EXPECT_NEAR(carousel->commonFraction(), 1.0f - std::sin(0.25f * 3.14159265f), 1e-4);
  expectFrame(target, layer, "widgets_carousel_glide");

  heads->select(2);
  for (int i = 0; i < 10; ++i) layer->update(kDt, false);
  expectFrame(target, layer, "widgets_tab_switched");

  for (int i = 0; i < 12; ++i) credits->addImage(i % 2, NmQID(), -1);
  credits->start();
  for (int i = 0; i < 150; ++i) credits->update(kDt, false);
  expectFrame(target, layer, "widgets_credits_rolling");
}

}  // namespace
}  // namespace mk::gui
