// Layers drawn for real into a 1280 x 540 back buffer on the software GPU (a 2560 x 1080 screen's
// aspect), read back and compared with the reference pictures in tests/data/frames (each channel
// within 8, at most 0.5 % of the pixels off; QEL_UPDATE_GOLDEN=1 writes them and fails): a letterboxed
// layer's debug frames with widgets anchored to the real screen edges, a node moved by its timeline at
// two times, a widget tilted in perspective drawn directly and through its offscreen texture, and its
// drop shadow. A layer file and its binary twin give the same trees and the same frame.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/tests/layer_frame_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "qel_build_paths.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

constexpr uint16_t kWidth = 1280, kHeight = 540;

std::string vec(const char* name, float x, float y) {
  return std::string("<") + name + "><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></" + name + ">";
}
std::string vec3(const char* name, float x, float y, float z) {
  return std::string("<") + name + "><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y><Z>" +
         std::to_string(z) + "</Z></" + name + ">";
}
std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
std::string frameNode(const char* name, int x, int y, int w, int h, const std::string& children = "") {
  return std::string("<ComponentNode><Name>") + name + "</Name>" + place(x, y, w, h) + "<Children>" + children +
         "</Children></ComponentNode>";
}
// A plain rectangle in a colour.
std::string guilayerRenderRect(const char* name, int x, int y, int w, int h, float r, float g, float b,
                 const std::string& keys = "", const std::string& after = "") {
  return std::string("<ImageNode><Name>") + name + "</Name>" + place(x, y, w, h) + keys +
         vec3("MulColor", r, g, b) + "<Children/><ImageAssetLabel/><NoTexture>true</NoTexture>" + after +
         "</ImageNode>";
}
std::string widget(const char* name, const std::string& keys, const std::string& children,
                   const std::string& own = "") {
  return std::string("<WidgetNode><Name>") + name + "</Name>" + keys + "<Children>" + children + "</Children>" + own +
         "</WidgetNode>";
}
std::string layerFile(int w, int h, const std::string& widgets) {
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>" + std::to_string(w) +
         "</ResolutionWidth><ResolutionHeight>" + std::to_string(h) + "</ResolutionHeight><Widgets>" + widgets +
         "</Widgets></Layer>";
}
std::string labelKey(int frame, const char* type, const char* label) {
  return "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>" + type + "</LabelType><Label>" +
         label + "</Label></AnimationKey>";
}
std::string timeline(const std::string& lists) {
  return "<TimeLine><Fps>30</Fps><KeyFrameListContainer>" + lists + "</KeyFrameListContainer></TimeLine>";
}
std::string list(const char* type, const std::string& keys) {
  return std::string("<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOf") + type + "\"><Keys>" + keys +
         "</Keys></AnimationKeyFrameListBase>";
}

class LayerFramesTest : public ::testing::Test, public testing::LayerFrameFixture {
protected:
  LayerFramesTest() { manager->setScreenRect(kWidth, kHeight, 0, 0); }

  GuiLayer* load(const std::string& name, const std::string& xml, bool binary = false) {
    GuiLayer* layer = loadLayerFile(name, xml, binary);
    EXPECT_NE(layer, nullptr) << name;
    if (layer != nullptr) layer->setup(1, false, false, false);
    return layer;
  }
  static void expectReference(const std::vector<uint8_t>& frame, const char* name) {
    nutmeg::testing::expectMatchesReference(frame, kWidth, kHeight,
                                            std::string(GUI_PICTURE_FRAME_DIR) + "/" + name + ".png");
  }
  // The share of pixels with a channel more than 8 apart.
  static double differingShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t off = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
      for (size_t k = 0; k < 3; ++k)
        if (std::abs(int(a[i + k]) - int(b[i + k])) > 8) {
          ++off;
          break;
        }
    return double(off) / double(a.size() / 4);
  }
  static std::array<int, 3> at(const std::vector<uint8_t>& rgba, int x, int y) {
    return nutmeg::testing::pixelAt(rgba, kWidth, x, y);
  }
};

// A 1280 x 720 design letterboxed into 960 x 540 with the letterbox check on: no scissor, and widgets
// anchored left and right in edge mode with the insets reach the real screen edges.
const std::string& letterboxedLayer() {
  static const std::string xml = layerFile(
      1280, 720,
      widget("design", place(0, 0, 1280, 720), frameNode("inner", 40, 40, 1200, 640)) +
          widget("left", place(20, 40, 240, 640) + "<Anchor>Left</Anchor>",
                 frameNode("l1", 20, 20, 200, 100) + frameNode("l2", 20, 520, 200, 100),
                 "<AnchorMode>true</AnchorMode><NoAspect>true</NoAspect>") +
          widget("right", place(1020, 40, 240, 640) + "<Anchor>Right</Anchor>", frameNode("r1", 20, 20, 200, 600),
                 "<AnchorMode>true</AnchorMode><NoAspect>true</NoAspect>") +
          widget("centre", place(440, 160, 400, 400), frameNode("c1", 50, 50, 300, 300, frameNode("c2", 100, 100, 100, 100))));
  return xml;
}

TEST_F(LayerFramesTest, DebugFramesOfALetterboxedLayer) {
  manager->setAspectLimits(720, 960, 0, 0);
  manager->setLetterboxCheck(1);
  manager->setUserFlagC(1);
  GuiLayer* layer = load("boxed", letterboxedLayer());
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->letterboxed);
  EXPECT_EQ(layer->screenRect(), (std::array<int32_t, 4>{}));
  // The design covers 160-1120; the anchored widgets move by the 160-pixel bars.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  layer->widgets()[1]->getRect(x0, y0, x1, y1);
  EXPECT_NEAR(x0, 15.0f, 1e-3);
  EXPECT_NEAR(y0, 30.0f, 1e-3);
  layer->widgets()[2]->getRect(x0, y0, x1, y1);
  EXPECT_NEAR(x1, 1265.0f, 1e-3);
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  expectReference(drawFrame(target, layer, 0xFF302820u), "layer_letterboxed");
}

TEST_F(LayerFramesTest, ATimelineMovesANode) {
  manager->setAspectLimits(720, 960, 0, 0);
  const std::string move =
      list("TransformKey", "<AnimationKey><Frame>0</Frame><InterpolationType>Linear</InterpolationType>" +
                               vec("Position", 100, 100) + vec("Rotate", 0, 0) +
                               vec("Scale", 1, 1) + "</AnimationKey><AnimationKey><Frame>30</Frame>" +
                               vec("Position", 900, 400) + vec("Rotate", 45, 0) + vec("Scale", 2, 1) +
                               "</AnimationKey>");
  const std::string xml = layerFile(
      1280, 720,
      widget("w", place(0, 0, 1280, 720),
             guilayerRenderRect("box", 100, 100, 120, 80, 1.0f, 0.2f, 0.1f, "<Center><X>60</X><Y>40</Y></Center>", timeline(move)) +
                 guilayerRenderRect("still", 1100, 600, 100, 60, 0.2f, 0.6f, 1.0f),
             timeline(list("LabelKey", labelKey(0, "Play", "go") + labelKey(30, "Stop", "go_end")))));
  GuiLayer* layer = load("moving", xml);
  ASSERT_NE(layer, nullptr);
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  expectReference(drawFrame(target, layer, 0xFF302820u), "layer_timeline_0");
  layer->update(0.5f, false);
  float x = 0, y = 0;
  layer->widgets()[0]->firstChild()->getPosition(x, y);
  EXPECT_NEAR(x, 500.0f, 1e-3);
  EXPECT_NEAR(y, 250.0f, 1e-3);
  expectReference(drawFrame(target, layer, 0xFF302820u), "layer_timeline_half");
}

// A card tilted 20 degrees about its vertical axis; the screen-sized design keeps the fit 1:1, so the
// flat texture and the direct drawing coincide.
std::string tiltedCard(const std::string& backgroundKeys, const std::string& own) {
  return layerFile(
      1280, 540,
      widget("card", place(0, 0, 1280, 540),
             guilayerRenderRect("back", 340, 70, 600, 400, 0.25f, 0.4f, 0.8f, backgroundKeys) +
                 guilayerRenderRect("stripe", 380, 110, 520, 60, 1.0f, 0.85f, 0.2f) + guilayerRenderRect("dot", 590, 250, 100, 100, 0.9f, 0.2f, 0.2f),
             vec3("PRot", 0, 20, 0) + own));
}

TEST_F(LayerFramesTest, ATiltedWidgetDirectAndThroughItsTexture) {
  // The drawing layer makes the offscreen texture when the layer loads.
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  GuiLayer* direct = load("direct", tiltedCard("", ""));
  GuiLayer* masked = load("masked", tiltedCard("<ChildMask>true</ChildMask>", ""));
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(masked, nullptr);
  ASSERT_TRUE(direct->widgets()[0]->isPerspective());
  EXPECT_FALSE(direct->widgets()[0]->isOffscreen());
  ASSERT_TRUE(masked->widgets()[0]->isOffscreen());
  ASSERT_NE(masked->widgets()[0]->offscreenTexture(), nullptr);
  const std::vector<uint8_t> flat = drawFrame(target, direct, 0xFF000000u);
  // The card turns its right edge towards the eye: that edge is the taller one.
  EXPECT_NE(at(flat, 960, 50), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(at(flat, 400, 60), (std::array<int, 3>{0, 0, 0}));
  expectReference(flat, "widget_tilted");
  const std::vector<uint8_t> textured = drawFrame(target, masked, 0xFF000000u);
  expectReference(textured, "widget_tilted_offscreen");
  // Both ways give one picture (filtering aside).
  EXPECT_LE(differingShare(textured, flat), 0.02);
}

TEST_F(LayerFramesTest, TheDropShadowOfATiltedWidget) {
  GuiLayer* layer = load("shadow", tiltedCard("", vec("PShadowPosition", 24, 24) + vec3("PShadowColor", 0, 0, 0.2f) +
                                                  "<PShadowAlpha>0.6</PShadowAlpha>"));
  ASSERT_NE(layer, nullptr);
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  expectReference(drawFrame(target, layer, 0xFFB0B0B0u), "widget_shadow");
  EXPECT_TRUE(layer->shadowEnabled);
}

// What a layer's trees hold, node by node.
std::string describe(const GuiNode* node, int depth = 0) {
  float x = 0, y = 0, w = 0, h = 0;
  node->getPosition(x, y);
  node->getSize(w, h);
  std::string out = std::string(size_t(depth) * 2, ' ') + node->getName()->text + " type " +
                    std::to_string(node->getType()) + " at " + std::to_string(x) + "," + std::to_string(y) + " size " +
                    std::to_string(w) + "," + std::to_string(h) + " flags " + std::to_string(node->flags()) +
                    (node->getTimeline() != nullptr ? " timeline" : "") + "\n";
  for (const GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling())
    out += describe(child, depth + 1);
  return out;
}

TEST_F(LayerFramesTest, ALayerFileAndItsBinaryTwinGiveOneTreeAndOneFrame) {
  manager->setAspectLimits(720, 960, 0, 0);
  manager->setLetterboxCheck(1);
  manager->setUserFlagC(1);
  GuiLayer* text = load("twin", letterboxedLayer());
  GuiLayer* binary = load("twinb", letterboxedLayer(), true);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(binary, nullptr);
  ASSERT_EQ(text->widgets().size(), binary->widgets().size());
  for (size_t i = 0; i < text->widgets().size(); ++i)
    EXPECT_EQ(describe(binary->widgets()[i]), describe(text->widgets()[i]));
  nutmeg::testing::RealDrawLayer target(kWidth, kHeight);
  EXPECT_EQ(drawFrame(target, binary, 0xFF302820u), drawFrame(target, text, 0xFF302820u));
}

}  // namespace
}  // namespace mk::gui
