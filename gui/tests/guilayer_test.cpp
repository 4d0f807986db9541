/*
 * Exercises a GUI layer from reading its file to drawing it: resolution, widgets, perspective, fit
 * to the screen, placement, visibility, labels, shadows, components and copies. Small string
 * helpers assemble the XML, and many tests load it both as text and as its binary twin and hold
 * the two to the same expectations. Tests of pure fit and placement build a layer by hand instead.
 * Matrices are judged by where they send a point, and draws by a recorder or by nodes that log
 * their calls. Setup normally follows loading and precedes checks of laid-out positions, since it
 * fits the layer to the manager's screen.
 */
#include "gui/nodes/guilayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/layout/guilayoutfile.h"
#include "gui/tests/layer_fixture.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/widgetnode.h"
#include "gui/tests/recording_draw_queue.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::testing::countLines;

// A node that notes its draw calls by name.
class TracingNode final : public GuiNode {
public:
  // The log is held by reference, so the vector has to be declared outside the node and stay alive
  // for as long as draws can reach it. Several nodes share one log, which is what makes their
  // relative order visible.
  TracingNode(GuiLayer* layer, GuiNode* parent, std::vector<std::string>& log, const char* name)
      : GuiNode(layer, parent), log_(log) {
    setName(NmQID(name));
  }
  void draw() override { log_.push_back(std::string("draw ") + getName()->text); }
  void drawShadow() override { log_.push_back(std::string("shadow ") + getName()->text); }

private:
  std::vector<std::string>& log_;
};

std::string layerFile(const std::string& body) {
  // The xsi prefix has to be declared at the root because key frame lists and library components
  // further in choose their type with "xsi:type".
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + body + "</Layer>";
}
// Width goes before height because the reader depends on that order: a height placed ahead of the
// width is not read.
std::string resolution(const char* w, const char* h) {
  return std::string("<ResolutionWidth>") + w + "</ResolutionWidth><ResolutionHeight>" + h + "</ResolutionHeight>";
}
// A widget element: its name, keys before "Children", then the widget's own elements after it.
std::string widget(const std::string& name, const std::string& own = "", const std::string& keys = "") {
  // The empty "Children" element is not decoration. The reader stops at a widget without one, so
  // the widget's own elements placed after it would go unread.
  return "<WidgetNode><Name>" + name + "</Name>" + keys + "<Children></Children>" + own + "</WidgetNode>";
}
std::string widgets(const std::string& list) { return "<Widgets>" + list + "</Widgets>"; }
std::string pair(const char* name, const std::string& a, const std::string& b) {
  return std::string("<") + name + "><X>" + a + "</X><Y>" + b + "</Y></" + name + ">";
}
std::string triple(const char* name, const std::string& a, const std::string& b, const std::string& c) {
  return std::string("<") + name + "><X>" + a + "</X><Y>" + b + "</Y><Z>" + c + "</Z></" + name + ">";
}
// A node timeline whose label "name" plays from frame 0 and stops at frame 30 (1 s).
std::string oneLabel(const char* name) {
  return std::string("<TimeLine><Fps>30</Fps><KeyFrameListContainer>") +
         "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
         "<AnimationKey><Frame>0</Frame><LabelType>Play</LabelType><Label>" + name + "</Label></AnimationKey>" +
         "<AnimationKey><Frame>30</Frame><LabelType>Stop</LabelType><Label>end</Label></AnimationKey>" +
         "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
}

// Points are row vectors here, with the translation in elements 12 to 14. The input z is taken as
// 0, so elements 8 to 10 drop out, and there is no division by w, so this suits matrices without a
// projection.
std::array<float, 3> transformed(const GuiNodeMatrix& m, float x, float y) {
  return {x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13], x * m[2] + y * m[6] + m[14]};
}

// Loads layers under fresh names and starts with a 1280 x 720 screen, the same size as the design
// most tests use. Such a layer is fitted 1:1, which lets expectations be written directly in
// design units.
class GuiLayerTest : public ::testing::Test, public testing::LayerFileFixture {
protected:
  GuiLayerTest() { manager->setScreenRect(1280, 720, 0, 0); }

  // The layer of the XML and of its writer-made binary twin, each under a name of its own.
  std::array<GuiLayer*, 2> loadBoth(const std::string& xml) {
    // One number serves both forms, and the suffix "b" tells the binary one apart. The counter
    // keeps a loop that loads several layers from asking the manager for a name it has already
    // used.
    const std::string name = "l" + std::to_string(loads++);
    return {loadLayerFile(name, xml), loadLayerFile(name + "b", xml, true)};
  }
  GuiLayer* loadText(const std::string& xml) { return loadLayerFile("t" + std::to_string(loads++), xml); }
  // A layer of the design size for the manager's screen, not read from a file.
  nutmeg::NmRefCounted<GuiLayer> bareLayer(float w, float h) {
    // Nothing registers this layer or fills it in, so the manager and the design size are set by
    // hand before a test calls fit() or setup(). The returned reference keeps the layer alive.
    nutmeg::NmRefCounted<GuiLayer> layer(new GuiLayer(NmQID("bare")));
    layer->manager = manager;
    layer->resolution = {w, h};
    return layer;
  }

  int loads = 0;
};

TEST_F(GuiLayerTest, ResolutionAndItsScale) {
  struct Row {
    const char* what;
    std::string body;
    std::array<float, 2> resolution;
    float scale;
    int warnings;
  };
  // Landscape and portrait give the same scale of 720. The third row still gives 720 although its
  // height stays 0, so the scale there does not come from the height; with the width absent, both
  // sizes and the scale are 0.
  const Row rows[] = {
      {"16:9 landscape", resolution("1280", "720"), {1280, 720}, 720, 0},
      {"16:9 portrait", resolution("720", "1280"), {720, 1280}, 720, 0},
      {"height before width is not read",
       "<ResolutionHeight>720</ResolutionHeight><ResolutionWidth>1280</ResolutionWidth>", {1280, 0}, 720, 1},
      {"no width", "<ResolutionHeight>720</ResolutionHeight>", {0, 0}, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    nutmeg::testing::captureLog();
    for (GuiLayer* layer : loadBoth(layerFile(row.body))) {
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->resolution, row.resolution);
      EXPECT_FLOAT_EQ(layer->resolutionScale, row.scale);
      EXPECT_TRUE(layer->widgets().empty());
    }
    // The log is captured afresh for each row, and the text and binary forms warn once each, hence
    // twice the row's count.
    EXPECT_EQ(countLines(300, "neither fitted nor drawn"), 2 * row.warnings);
  }
}

// A resolution the file gives must be a finite number above 0: any other refuses the layer whole
// (the manager then has no such layer), with a line naming the file, the layer and the element.
TEST_F(GuiLayerTest, AGivenResolutionThatIsNoFiniteNumberAboveZeroRefusesTheLayer) {
  // In the first row both values are bad, but the expected line names the width, because that is
  // the element read first. "1e999" is well formed yet too large for a floating-point number, so
  // it counts as infinite.
  const struct {
    const char* what;
    const char* width;
    const char* height;
    const char* element;
  } rows[] = {
      {"0 x -5", "0", "-5", "ResolutionWidth <0>"},
      {"a negative height", "1280", "-5", "ResolutionHeight <-5>"},
      {"not a number", "1280", "nan", "ResolutionHeight <nan>"},
      {"infinite", "1e999", "720", "ResolutionWidth <1e999>"},
      {"no number at all", "wide", "720", "ResolutionWidth <wide>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = "r" + std::to_string(loads++);
    nutmeg::testing::captureLog();
    const std::string xml = layerFile(resolution(row.width, row.height) + widgets(widget("w")));
    EXPECT_EQ(loadLayerFile(name, xml), nullptr);
    EXPECT_EQ(loadLayerFile(name + "b", xml, true), nullptr);
    // A refusal must be reported exactly once per form, with the path of the form that was loaded:
    // ".gut" for text and ".gutb" for the binary twin.
    EXPECT_EQ(countLines(400, "data/layers/" + name + ".gut: layer " + name + ": " + row.element +
                                  " is not a finite number above 0: the layer is refused"),
              1);
    EXPECT_EQ(countLines(400, "data/layers/" + name + "b.gutb: layer " + name + "b: " + row.element), 1);
  }
}

// A node size must be finite and within 2^24 design units either way: beyond, the node keeps its
// default size, with a line naming the file, the layer and the node; the rest of the layer loads.
TEST_F(GuiLayerTest, ANodeSizeBeyondTwoToTheTwentyFourthLeavesTheNodeAtItsDefaultSize) {
  // The limit itself is allowed: 16777216 passes and -16777217 does not. As a float, -16777217
  // would round to -16777216, so the limit has to be checked before the value is narrowed.
  // Accepted fractions are cut towards zero, as 832.7 to 832.
  const struct {
    const char* what;
    const char* width;
    const char* height;
    std::array<float, 2> size;  // empty: the default size, as a node without "Size" has it
    bool refused;
  } rows[] = {
      {"2^31-1 wide", "2147483647", "100", {}, true},
      {"one beyond -2^24 high", "100", "-16777217", {}, true},
      {"infinite", "1e999", "100", {}, true},
      {"not a number", "100", "nan", {}, true},
      {"2^24 itself", "16777216", "-16777216", {16777216, -16777216}, false},
      {"an ordinary size, cut to whole units", "832.7", "160", {832, 160}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    nutmeg::testing::captureLog();
    const std::string size = pair("Size", row.width, row.height);
    const std::string child = "<ComponentNode><Name>box</Name>" + size + "<Children/></ComponentNode>";
    const std::string plain = "<ComponentNode><Name>plain</Name><Children/></ComponentNode>";
    // The size under test is given to a widget and to a component inside it, because both must
    // follow the same rule. "plain" and "other" have no size and supply the default to compare
    // with, so no default number is written into the test.
    const std::string xml = layerFile(resolution("1280", "720") + widgets(
        "<WidgetNode><Name>w</Name>" + size + "<Children>" + child + plain + "</Children></WidgetNode>" + widget("other")));
    const auto sizeOf = [](const GuiNode* node) {
      float width = -1, height = -1;
      node->getSize(width, height);
      return std::array<float, 2>{width, height};
    };
    const std::array<GuiLayer*, 2> layers = loadBoth(xml);
    for (GuiLayer* layer : layers) {
      ASSERT_NE(layer, nullptr);
      ASSERT_EQ(layer->widgets().size(), 2u) << "the layer loads";
      GuiNode* w = layer->widgets()[0];
      GuiNode* box = w->firstChild();
      ASSERT_NE(box, nullptr);
      // The unsized sibling is dereferenced below for the default size, so the test stops here if
      // the tree was not read as expected.
      ASSERT_NE(box->nextSibling(), nullptr);
      EXPECT_EQ(sizeOf(w), row.refused ? sizeOf(layer->widgets()[1]) : row.size) << "the widget";
      EXPECT_EQ(sizeOf(box), row.refused ? sizeOf(box->nextSibling()) : row.size) << "the node in it";
    }
    const std::string id = std::string(layers[0]->getId().text);
    // Two nodes are refused in each of two forms, which makes four lines. The two checks after it
    // make sure that the component and the widget are each named, one in the text form and one in
    // the binary form.
    EXPECT_EQ(countLines(400, "the node keeps its default size"), row.refused ? 4 : 0);
    EXPECT_EQ(countLines(400, "data/layers/" + id + ".gut: layer " + id + ": node box: Size"), row.refused ? 1 : 0);
    EXPECT_EQ(countLines(400, "data/layers/" + id + "b.gutb: layer " + id + "b: node w: Size"), row.refused ? 1 : 0);
  }
}

TEST_F(GuiLayerTest, ALayerWithoutResolutionIsNeitherFittedNorDrawn) {
  for (GuiLayer* layer : loadBoth(layerFile("<ResolutionHeight>720</ResolutionHeight>" + widgets(widget("w"))))) {
    ASSERT_NE(layer, nullptr);
    layer->setup(1, false, false, false);
    // Fitting divides by the design size in the ordinary case. With a resolution of 0 the matrix
    // must still hold finite numbers, and the scale stays 1.
    for (float value : layer->worldMatrix) EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(layer->fitScale, 1.0f);
    nutmeg::testing::RecordingDrawLayer queue(nullptr);
    layer->draw();
    EXPECT_TRUE(queue.record.calls.empty());
  }
}

TEST_F(GuiLayerTest, WidgetsKeepTheFileOrderAsTheirFirstDrawOrder) {
  // An entry of the list becomes a widget whatever its element is called, so "Anything" yields the
  // widget "a" between the other two. The names are out of alphabetical order to show that file
  // order, not sorting, sets the first draw order.
  for (GuiLayer* layer : loadBoth(layerFile(resolution("1280", "720") +
                                            widgets(widget("c") + "<Anything><Name>a</Name><Children/></Anything>" + widget("b"))))) {
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->widgets().size(), 3u);
    const char* names[] = {"c", "a", "b"};
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(*layer->widgets()[size_t(i)]->getName(), NmQID(names[i]));
      EXPECT_EQ(layer->widgets()[size_t(i)]->drawOrder(), i);
      EXPECT_EQ(layer->widgets()[size_t(i)]->getLayer(), layer);
    }
  }
}

TEST_F(GuiLayerTest, APerspectiveRecordStaysOnlyWhenItsCameraOrTiltIsSet) {
  struct Row {
    const char* what;
    std::string own;
    bool kept;
    // Filled from lambdas without captures, which convert to a plain function pointer. It stays
    // null in rows where the record is dropped and there is nothing to inspect.
    void (*check)(const PerspectiveSettings&);
  };
  // The first rotation value turns the widget within the screen plane and does not count as
  // perspective; the second tilts it and does. A scale, a shadow alpha, a zero aim or the centre
  // alignment leave no record by themselves, but scale and shadow values are kept once a tilt, an
  // aim or an eye is present. Alignments are stored as numbers: LeftTop is 0 and LeftBottom is 6.
  const Row rows[] = {
      {"a screen-plane turn alone", triple("PRot", "30", "0", "0"), false, nullptr},
      {"a tilt", triple("PRot", "0", "20", "0") + pair("PScale", "2", "3") + "<PShadowAlpha>0.5</PShadowAlpha>", true,
       [](const PerspectiveSettings& s) {
         EXPECT_EQ(s.rotation, (std::array<float, 3>{0, 20, 0}));
         EXPECT_EQ(s.scale, (std::array<float, 2>{2, 3}));
         EXPECT_EQ(s.shadowAlpha, 0.5f);
         EXPECT_FALSE(s.aimSet);
       }},
      {"a scale alone", pair("PScale", "2", "2") + "<PShadowAlpha>1</PShadowAlpha>", false, nullptr},
      {"an aim of zero", pair("PAim", "0", "0"), false, nullptr},
      {"an aim", pair("PAim", "0", "-40") + "<PScale><X>2</X></PScale>" + "<PCenterAlignment>LeftTop</PCenterAlignment>",
       true,
       [](const PerspectiveSettings& s) {
         EXPECT_TRUE(s.aimSet);
         EXPECT_EQ(s.aim, (std::array<float, 2>{0, -40}));
         EXPECT_EQ(s.scale, (std::array<float, 2>{2, 1}));  // the missing child keeps its default
         EXPECT_EQ(s.pivotAlignment, 0);
       }},
      {"an eye", triple("PEye", "0", "0", "1.5") + pair("PShadowPosition", "4", "6"), true,
       [](const PerspectiveSettings& s) {
         EXPECT_EQ(s.eye[2], 1.5f);
         EXPECT_EQ(s.shadowOffset, (std::array<float, 2>{4, 6}));
       }},
      {"an aim alignment", "<PAimAlignment>LeftBottom</PAimAlignment>", true,
       [](const PerspectiveSettings& s) { EXPECT_EQ(s.aimAlignment, 6); }},
      {"the centre alignment", "<PAimAlignment>CenterMiddle</PAimAlignment>", false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (GuiLayer* layer : loadBoth(layerFile(resolution("1280", "720") + widgets(widget("w", row.own))))) {
      ASSERT_NE(layer, nullptr);
      ASSERT_EQ(layer->widgets().size(), 1u);
      const WidgetNode* w = layer->widgets()[0];
      // This has to end the test on a mismatch, because the row's check below dereferences the
      // record.
      ASSERT_EQ(w->perspectiveSettings() != nullptr, row.kept);
      EXPECT_EQ(w->isPerspective(), row.kept);
      EXPECT_FALSE(w->isOffscreen());
      if (row.kept && row.check != nullptr) row.check(*w->perspectiveSettings());
    }
  }
}

TEST_F(GuiLayerTest, AnchoringSwitchesAndAWidgetWithoutChildren) {
  struct Row {
    const char* what;
    std::string element;
    uint32_t set;
    uint32_t clear;
  };
  // The value is compared case-sensitively, so "True" does not switch the mode on. In the last row
  // the tilt follows the place where "Children" should stand and is skipped together with the
  // anchor mode, which is why no row ends with perspective settings.
  const Row rows[] = {
      {"AnchorMode true", widget("w", "<AnchorMode>true</AnchorMode><NoAspect>true</NoAspect>"),
       GuiNode::kEdgeOffset | GuiNode::kNoAspect, 0},
      {"AnchorMode True reads as false", widget("w", "<AnchorMode>True</AnchorMode>"), 0, GuiNode::kEdgeOffset},
      {"no Children: nothing after it is read",
       "<WidgetNode><Name>w</Name><AnchorMode>true</AnchorMode>" + triple("PRot", "0", "20", "0") + "</WidgetNode>", 0,
       GuiNode::kEdgeOffset},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (GuiLayer* layer : loadBoth(layerFile(resolution("1280", "720") + widgets(row.element)))) {
      ASSERT_NE(layer, nullptr);
      ASSERT_EQ(layer->widgets().size(), 1u);
      const WidgetNode* w = layer->widgets()[0];
      // Comparing the masked flags with the mask demands all the wanted bits at once. A row whose
      // mask is 0 passes here and relies on the check of the cleared bits.
      EXPECT_EQ(w->flags() & row.set, row.set);
      EXPECT_EQ(w->flags() & row.clear, 0u);
      EXPECT_EQ(w->perspectiveSettings(), nullptr);
    }
  }
}

TEST_F(GuiLayerTest, FitToTheScreen) {
  struct Row {
    const char* what;
    std::array<int32_t, 2> screen;
    std::array<int32_t, 4> limits;  // setAspectLimits
    uint8_t letterboxCheck;
    int32_t orientation;
    std::array<float, 2> design;
    std::array<int32_t, 2> screenSize;
    std::array<int32_t, 2> fittedSize;
    float scale;
    std::array<float, 2> translation;
    std::array<float, 2> fitOffset;
    std::array<float, 4> bounds;
    bool letterboxed;
    std::array<int32_t, 4> scissor;
  };
  // In the first row 1080 lines allow a 16:9 width of 1920, the scale is 1080 / 720 = 1.5, and the
  // remaining 640 columns split into bars of 320. In the odd-sized row the scale is 2342 / 1280,
  // about 1.83, so the design is about 1317 wide on 1082 columns and starts near -118. Cropping
  // shows in the offset instead: (960 - 1024) / 2 = -32.
  const Row rows[] = {
      {"wide screen, limited to 16:9",
       {2560, 1080}, {720, 960, 0, 0}, 0, 1, {1280, 720}, {2560, 1080}, {1920, 1080}, 1.5f, {320, 0}, {0, 0},
       {320, 0, 2240, 1080}, true, {320, 0, 2240, 1080}},
      {"odd sizes round up", {1081, 2341}, {0, 0, 0, 0}, 0, 0, {720, 1280}, {1082, 2342}, {1082, 2342},
       2342.0f / 1280.0f, {(1082.0f - 720.0f * 2342.0f / 1280.0f) / 2.0f, 0}, {0, 0},
       {(1082.0f - 720.0f * 2342.0f / 1280.0f) / 2.0f, 0, (1082.0f + 720.0f * 2342.0f / 1280.0f) / 2.0f, 2342},
       false, {0, 0, 0, 0}},
      {"portrait layer on a landscape screen", {2342, 1082}, {0, 0, 0, 0}, 0, 0, {720, 1280}, {1082, 2342},
       {1082, 2342}, 2342.0f / 1280.0f, {(1082.0f - 720.0f * 2342.0f / 1280.0f) / 2.0f, 0}, {0, 0},
       {(1082.0f - 720.0f * 2342.0f / 1280.0f) / 2.0f, 0, (1082.0f + 720.0f * 2342.0f / 1280.0f) / 2.0f, 2342},
       false, {0, 0, 0, 0}},
      {"a 1280 x 1024 design cropped to 960 lines", {1280, 960}, {720, 960, 0, 0}, 0, 1, {1280, 1024}, {1280, 960},
       {1280, 960}, 1.0f, {0, 0}, {0, -32}, {0, 0, 1280, 960}, false, {0, 0, 0, 0}},
      {"a portrait design cropped to its width", {960, 1280}, {720, 960, 0, 0}, 0, 0, {1000, 1280}, {960, 1280},
       {960, 1280}, 1.0f, {0, 0}, {-20, 0}, {0, 0, 960, 1280}, false, {0, 0, 0, 0}},
      {"letterbox check without a single orientation: no scissor", {2560, 1080}, {720, 960, 0, 0}, 1, 1,
       {1280, 720}, {2560, 1080}, {1920, 1080}, 1.5f, {320, 0}, {0, 0}, {320, 0, 2240, 1080}, true, {0, 0, 0, 0}},
      {"letterbox check, landscape only", {2560, 1080}, {720, 960, -1, -1}, 1, 1, {1280, 720}, {2560, 1080},
       {1920, 1080}, 1.5f, {320, 0}, {0, 0}, {320, 0, 2240, 1080}, true, {320, 0, 2240, 1080}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The manager keeps these settings between rows, so each row writes all three before fit()
    // reads them.
    manager->setScreenRect(row.screen[0], row.screen[1], 0, 0);
    manager->setAspectLimits(row.limits[0], row.limits[1], row.limits[2], row.limits[3]);
    manager->setLetterboxCheck(row.letterboxCheck);
    nutmeg::NmRefCounted<GuiLayer> layer = bareLayer(row.design[0], row.design[1]);
    layer->orientation = row.orientation;
    layer->fit();
    EXPECT_EQ(layer->screenSize, row.screenSize);
    EXPECT_EQ(layer->fittedSize, row.fittedSize);
    EXPECT_NEAR(layer->fitScale, row.scale, 1e-5);
    EXPECT_NEAR(layer->baseMatrix[0], row.scale, 1e-5);
    EXPECT_NEAR(layer->baseMatrix[12], row.translation[0], 1e-3);
    EXPECT_NEAR(layer->baseMatrix[13], row.translation[1], 1e-3);
    // No placement has been set on the layer yet, so its world matrix is the bare fit. The dirty
    // mark expected at the end of the loop leaves the next update to work the placement in.
    EXPECT_EQ(layer->worldMatrix, layer->baseMatrix);
    EXPECT_EQ(layer->fitOffset, row.fitOffset);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(layer->visibleBounds[i], row.bounds[i], 1e-3) << i;
    EXPECT_EQ(layer->letterboxed, row.letterboxed);
    EXPECT_EQ(layer->scissor, row.scissor);
    EXPECT_EQ(layer->transformDirty, 1);
  }
}

TEST_F(GuiLayerTest, PlacementTransformOfTheLayer) {
  nutmeg::NmRefCounted<GuiLayer> layer = bareLayer(1280, 720);
  layer->setup(1, false, false, false);  // fitted 1:1
  // Alignment 4 is the middle, which puts the pivot of a 1280 x 720 design at (640, 360). Scale
  // and rotation work around this point.
  layer->setPivotAlignment(4);
  EXPECT_EQ(layer->pivot, (std::array<float, 2>{640, 360}));
  layer->setScale(2.0f, 2.0f);
  layer->setDefinitionOffset(10.0f, 20.0f);
  layer->setSlideOffset(1.0f, 2.0f);
  layer->update(0.0f, false);
  EXPECT_EQ(layer->transformDirty, 0);
  std::array<float, 3> p = transformed(layer->worldMatrix, 0, 0);
  // Scaling by 2 about the pivot sends the origin to 640 - 2 * 640 = -640 and 360 - 2 * 360 =
  // -360. The two offsets add up afterwards and are not scaled: 10 + 1 = 11 and 20 + 2 = 22.
  EXPECT_NEAR(p[0], -640.0f + 11.0f, 1e-3);
  EXPECT_NEAR(p[1], -360.0f + 22.0f, 1e-3);
  // A scale within a thousandth of 1 and a turn below a thousandth of a degree are none.
  layer->setScale(1.0004f, 1.0f);
  layer->setRotation(0.0005f, 0.0f, 0.0f);
  layer->update(0.0f, false);
  p = transformed(layer->worldMatrix, 100, 0);
  // Compared exactly on purpose. If the scale of 1.0004 were applied, the point would land at 640
  // - 540 * 1.0004 + 11 = 110.784 instead of 111.
  EXPECT_EQ(p[0], 111.0f);
  EXPECT_EQ(p[1], 22.0f);
  // An angle that is no finite number turns nothing.
  layer->setScale(1.0f, 1.0f);
  const float kInf = std::numeric_limits<float>::infinity(), kNaN = std::nanf("");
  // Each of the three angles is hit by at least one bad value. A NaN that reached the matrix would
  // fail the comparisons, since NaN equals nothing.
  const std::array<float, 3> angles[] = {{kInf, 0, 0}, {-kInf, 0, 0}, {kNaN, 0, 0}, {0, kInf, 0}, {0, 0, kNaN}};
  for (const auto& a : angles) {
    SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2]);
    layer->setRotation(a[0], a[1], a[2]);
    layer->update(0.0f, false);
    p = transformed(layer->worldMatrix, 100, 0);
    EXPECT_EQ(p[0], 111.0f);
    EXPECT_EQ(p[1], 22.0f);
  }
  // A turn of 90 degrees about the pivot.
  layer->setRotation(90.0f, 0.0f, 0.0f);
  layer->update(0.0f, false);
  p = transformed(layer->worldMatrix, 640, 0);
  // Seen from the pivot the point lies at (0, -360), and the quarter turn takes it to (360, 0).
  // Adding the pivot and the offsets gives (1011, 382).
  EXPECT_NEAR(p[0], 640.0f + 360.0f + 11.0f, 1e-3);
  EXPECT_NEAR(p[1], 360.0f + 22.0f, 1e-3);
  // A hidden layer waits for a forced update.
  layer->visible = false;
  layer->setDefinitionOffset(0.0f, 0.0f);
  layer->update(0.0f, false);
  // The update leaves a hidden layer's transform pending, so the new offset is not lost; the mark
  // stays until an update does the work.
  EXPECT_EQ(layer->transformDirty, 1);
}

TEST_F(GuiLayerTest, ThreeDFlagAndShadow) {
  nutmeg::NmRefCounted<GuiLayer> layer = bareLayer(1280, 720);
  layer->updateThreeDFlag();
  EXPECT_FALSE(layer->threeD);
  layer->setEye3D(0, 0, 1);
  // The setters do not refresh the flag, so it is recomputed before each check. It can also fall
  // back to false once the eye returns to zero.
  layer->updateThreeDFlag();
  EXPECT_TRUE(layer->threeD);
  layer->setEye3D(0, 0, 0);
  layer->setRotation(30, 0, 0);  // the screen-plane turn is no 3-D
  layer->updateThreeDFlag();
  EXPECT_FALSE(layer->threeD);
  layer->setAimAlignment3D(6);
  layer->updateThreeDFlag();
  EXPECT_TRUE(layer->threeD);

  layer->setShadow(4, 6, 0.5f, 0.25f, 0, 0.8f, true);
  EXPECT_TRUE(layer->shadowEnabled);
  EXPECT_EQ(layer->shadowOffsetMatrix[12], 4.0f);
  EXPECT_EQ(layer->shadowOffsetMatrix[13], 6.0f);
  // The colour sits on the diagonal as red, green, blue and alpha, so element 15 is the shadow's
  // alpha.
  EXPECT_EQ(layer->shadowColorMatrix, (GuiNodeMatrix{0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.8f}));
  layer->setShadow(9, 9, 1, 1, 1, 1, false);  // the offset stays
  EXPECT_EQ(layer->shadowOffsetMatrix[12], 4.0f);
  // Switching the shadow on with an alpha of 0 counts as off, and the offset of 4 from the first
  // call is left alone just as it is when the shadow is switched off.
  layer->setShadow(9, 9, 1, 1, 1, 0, true);
  EXPECT_FALSE(layer->shadowEnabled);
  EXPECT_EQ(layer->shadowOffsetMatrix[12], 4.0f);
}

TEST_F(GuiLayerTest, SetupMakesTheBackAndFrontWidgetsOnce) {
  GuiLayer* layer = loadText(layerFile(resolution("1280", "720") + widgets(widget("w"))));
  ASSERT_NE(layer, nullptr);
  layer->setup(1, true, true, false);
  WidgetNode* back = layer->backWidget();
  WidgetNode* front = layer->frontWidget();
  ASSERT_NE(back, nullptr);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(*back->getName(), NmQID("ravov_back_w"));
  // The back widget carries its name as its tag too, so lookups by tag reach it; the front widget
  // has no tag.
  EXPECT_EQ(*back->getTag(), NmQID("ravov_back_w"));
  EXPECT_EQ(*front->getName(), NmQID("ravov_front_w"));
  EXPECT_TRUE(front->getTag()->isEmpty());
  float w = 0, h = 0;
  back->getSize(w, h);
  EXPECT_EQ(w, 1280.0f);
  EXPECT_EQ(h, 720.0f);
  // Repeating the setup must hand back the same two objects, since callers may hold pointers to
  // them from the first time.
  layer->setup(1, true, true, false);
  EXPECT_EQ(layer->backWidget(), back);
  EXPECT_EQ(layer->frontWidget(), front);
}

TEST_F(GuiLayerTest, WidgetsShownAndHiddenById) {
  // Widget "a" deliberately shares the back widget's tag, to show that a request for that ID goes
  // to the back widget alone. "b" and "c" share a tag so that one request can reach two widgets.
  GuiLayer* layer = loadText(layerFile(resolution("1280", "720") +
                                       widgets(widget("a", "", "<Tag>ravov_back_w</Tag>") +
                                               widget("b", "", "<Tag>grp</Tag>") + widget("c", "", "<Tag>grp</Tag>"))));
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, true, false);
  WidgetNode* back = layer->backWidget();
  const std::vector<WidgetNode*>& w = layer->widgets();
  // Captures by reference and reads the state at each call, in the order back widget, "a", "b",
  // "c".
  const auto visible = [&] {
    return std::vector<bool>{back->isVisible(), w[0]->isVisible(), w[1]->isVisible(), w[2]->isVisible()};
  };
  layer->setWidgetsVisible(false, NmQID("ravov_back_w"));  // the back widget alone, though "a" has its tag
  EXPECT_EQ(visible(), (std::vector<bool>{false, true, true, true}));
  EXPECT_NE(back->ownDisableMask() & WidgetNode::kHiddenByRequest, 0);
  layer->setWidgetsVisible(false, NmQID("grp"));
  EXPECT_EQ(visible(), (std::vector<bool>{false, true, false, false}));
  // An empty ID addresses every widget, the back widget included, and clears the hidden-by-request
  // bit set earlier.
  layer->setWidgetsVisible(true, NmQID());
  EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(back->ownDisableMask() & WidgetNode::kHiddenByRequest, 0);
  layer->setWidgetsVisibleByName(false, NmQID("c"));
  EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, false}));
  layer->setNodesVisible(false, NmQID("grp"));
  EXPECT_EQ(visible(), (std::vector<bool>{true, true, false, false}));

  layer->setWidgetsDrawOrder(7, NmQID("grp"));
  EXPECT_EQ(w[0]->drawOrder(), 0);
  EXPECT_EQ(w[1]->drawOrder(), 7);

  std::vector<IGuiNode*> nodes;
  layer->collectNodes(nodes, NmQID("grp"));
  EXPECT_EQ(nodes, (std::vector<IGuiNode*>{w[1], w[2]}));
  std::vector<WidgetNode*> typed;
  layer->collect(typed, NmQID(), &GuiObject::asWidgetNode);
  // The result starts with the back widget and continues in file order. The member function passed
  // in acts as the type filter.
  EXPECT_EQ(typed, (std::vector<WidgetNode*>{back, w[0], w[1], w[2]}));

  struct Observer final : IGuiWidgetObserver {};
  Observer first, second;
  layer->addWidgetObserver(&first, NmQID("grp"));
  layer->addWidgetObserver(&second, NmQID());  // a widget keeps the observer it has
  // The group was claimed first, so the later registration for everything reaches "a" but not "b".
  // Removing the second observer likewise clears only the widgets that hold that very observer.
  EXPECT_EQ(w[1]->observer(), &first);
  EXPECT_EQ(w[0]->observer(), &second);
  layer->removeWidgetObserver(&second, NmQID());
  EXPECT_EQ(w[1]->observer(), &first);
  EXPECT_EQ(w[0]->observer(), nullptr);
}

TEST_F(GuiLayerTest, InputPausesAndNotifications) {
  GuiLayer* layer = loadText(layerFile(resolution("1280", "720") + widgets(widget("a", oneLabel("in_start")))));
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  WidgetNode* a = layer->widgets()[0];
  std::vector<std::string> log;
  // Records the notifications that reach a node below the widget, which shows that the layer
  // passes them down its trees and does not stop at the widgets.
  struct Hook final : GuiNode {
    Hook(GuiLayer* layer, GuiNode* parent, std::vector<std::string>& log) : GuiNode(layer, parent), log_(log) {}
    void onMenuPaused() override { log_.push_back("paused"); }
    void onMenuResumed() override { log_.push_back("resumed"); }
    void onMenuOpened() override { log_.push_back("opened"); }
    void onMenuCloseStart() override { log_.push_back("close start"); }
    std::vector<std::string>& log_;
  };
  a->addChild(new Hook(layer, a, log));
  layer->enableInput();  // unchanged: nothing
  // Disabling is a state, not a count: two calls in a row give one "paused", and a single enable
  // gives one "resumed". An enable on a layer that already takes input is silent.
  layer->disableInput();
  layer->disableInput();
  layer->enableInput();
  layer->notifyOpened();
  EXPECT_TRUE(layer->opened);
  layer->notifyCloseStart();
  EXPECT_FALSE(layer->opened);
  EXPECT_EQ(log, (std::vector<std::string>{"paused", "resumed", "opened", "close start"}));
  // The open start plays "in_start" on a visible widget.
  layer->notifyOpenStart();
  EXPECT_EQ(a->getTimeline()->getLabel(), NmQID("in_start"));
  layer->pauseTimelines(true);
  EXPECT_TRUE(a->getTimeline()->isPaused());
  layer->pauseTimelines(false);
  EXPECT_FALSE(a->getTimeline()->isPaused());
}

TEST_F(GuiLayerTest, DrawOrderAndTheShadowPass) {
  GuiLayer* layer = loadText(layerFile(
      resolution("1280", "720") +
      widgets(widget("two") + widget("one") +
              widget("tilted", triple("PRot", "0", "20", "0") + "<PShadowAlpha>0.5</PShadowAlpha>") +
              widget("plain", triple("PRot", "0", "20", "0")))));
  ASSERT_NE(layer, nullptr);
  std::vector<std::string> log;
  // Each widget gets a child that logs under the widget's name, so the log shows the order in
  // which the trees were visited and not just which widgets were drawn.
  for (WidgetNode* w : layer->widgets()) w->addChild(new TracingNode(layer, w, log, w->getName()->text));
  // The file order is two, one, tilted, plain; the new orders 2, 1, 3, 4 swap the first two.
  // Drawing must follow these numbers, while widgets() keeps the file order.
  layer->widgets()[0]->setDrawOrder(2);
  layer->widgets()[1]->setDrawOrder(1);
  layer->widgets()[2]->setDrawOrder(3);
  layer->widgets()[3]->setDrawOrder(4);
  layer->setup(1, false, false, false);
  nutmeg::testing::RecordingDrawLayer queue(nullptr);
  layer->draw();
  // Only the widget with a perspective shadow draws a shadow in a layer that is not 3-D.
  EXPECT_EQ(log, (std::vector<std::string>{"shadow tilted", "draw one", "draw two", "draw tilted", "draw plain"}));
  EXPECT_TRUE(layer->shadowEnabled);
  // The widget's shadow alpha of 0.5 ends up in the layer's own shadow colour, even though the
  // test never called setShadow by this point.
  EXPECT_EQ(layer->shadowColorMatrix[15], 0.5f);
  EXPECT_EQ(layer->drawList()[0], layer->widgets()[1]);

  // A 3-D layer with its shadow on: every widget with IsShadow casts one.
  log.clear();
  layer->setEye3D(0, 0, 1);
  layer->setShadow(2, 2, 0, 0, 0, 1, true);
  // Taking the shadow flag from "plain" removes it from the shadow pass only; it still appears
  // among the ordinary draws.
  layer->widgets()[3]->setFlags(layer->widgets()[3]->flags() & ~GuiNode::kShadow);
  layer->draw();
  EXPECT_EQ(log, (std::vector<std::string>{"shadow one", "shadow two", "shadow tilted", "draw one", "draw two",
                                           "draw tilted", "draw plain"}));
  // A hidden or transparent layer draws nothing.
  log.clear();
  layer->alpha = 0.0f;
  layer->draw();
  EXPECT_TRUE(log.empty());
}

TEST_F(GuiLayerTest, ScissorOfTheDraw) {
  // The screen and its limits are set before the layer is set up, because that is when the fit and
  // the scissor are worked out. The region from 320 to 2240 becomes x 320 with a width of 1920.
  manager->setScreenRect(2560, 1080, 0, 0);
  manager->setAspectLimits(720, 960, 0, 0);
  GuiLayer* layer = loadText(layerFile(resolution("1280", "720")));
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  nutmeg::testing::RecordingDrawLayer queue(nullptr);
  layer->draw();
  ASSERT_FALSE(queue.record.calls.empty());
  EXPECT_EQ(queue.record.calls[0], "setScissor");
  EXPECT_EQ(queue.record.scissor.x, 320);
  EXPECT_EQ(queue.record.scissor.width, 1920u);
  EXPECT_EQ(queue.record.scissor.height, 1080u);
}

TEST_F(GuiLayerTest, PerspectiveTransformPivotAndAim) {
  struct Row {
    const char* what;
    std::string keys;
    std::string own;
    std::array<float, 3> corner;  // where (0, 0) of the widget lands
  };
  // The factor turns degrees into radians, because the files give angles in degrees and the
  // library functions take radians.
  const float c = std::cos(20.0f * 0.017453292f), s = std::sin(20.0f * 0.017453292f);
  // In the first row the corner lies at (-100, -50) from the middle. The tilt turns x into -100c
  // and z into 100s and leaves y alone; adding the middle (100, 50) and the position (100, 50)
  // gives x = 200 - 100c and y = 50. In the last row the tiny tilt counts as none, and the scale
  // of 2 about the right bottom corner gives x = -400 + 200 + 105 = -95.
  const Row rows[] = {
      {"about the middle", pair("Position", "100", "50") + pair("Size", "200", "100"),
       triple("PRot", "0", "20", "0") + "<PCenterAlignment>CenterMiddle</PCenterAlignment>",
       {-100.0f * c + 200.0f, 50.0f, 100.0f * s}},
      {"LeftTop turns about the node's centre", pair("Position", "100", "50") + pair("Size", "200", "100") +
                                                  pair("Center", "20", "10"),
       triple("PRot", "0", "20", "0") + "<PCenterAlignment>LeftTop</PCenterAlignment>",
       {-20.0f * c + 120.0f, 50.0f, 20.0f * s}},
      {"offsets and scale", pair("Position", "100", "50") + pair("Size", "200", "100"),
       triple("PRot", "0", "0.0005", "0") + pair("PAim", "1", "0") + pair("POffsetPosition", "5", "7") +
           pair("PScale", "2", "2") + "<PCenterAlignment>RightBottom</PCenterAlignment>",
       {-200.0f * 2 + 200 + 105, -100.0f * 2 + 100 + 57, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GuiLayer* layer = loadText(layerFile(resolution("1280", "720") + widgets(widget("w", row.own, row.keys))));
    ASSERT_NE(layer, nullptr);
    layer->setup(1, false, false, false);
    const WidgetNode* w = layer->widgets()[0];
    ASSERT_TRUE(w->isPerspective());
    // The screen matches the design, so the fit adds nothing and the world matrix can be checked
    // in design units.
    const std::array<float, 3> p = transformed(*w->getWorldMatrix(), 0, 0);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(p[i], row.corner[i], 1e-3) << i;
  }

  // Without an aim the alignment places it from the widget's centre.
  GuiLayer* layer = loadText(layerFile(resolution("1280", "720") +
                                       widgets(widget("w", "<PAimAlignment>LeftBottom</PAimAlignment>" +
                                                               triple("PEye", "0", "0", "1"),
                                                      pair("Size", "200", "100")))));
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  // The aim is measured from the widget's centre with y pointing down, so LeftBottom of a 200 x
  // 100 widget is minus half the width and plus half the height.
  EXPECT_EQ(WidgetNode::aimOf(6, 200, 100), (std::array<float, 2>{-100, 50}));
  nutmeg::testing::RecordingDrawLayer queue(nullptr);
  manager->draw(0, nullptr);  // the manager's projection values
  layer->draw();
  const WidgetNode* w = layer->widgets()[0];
  ASSERT_TRUE(w->perspectiveSettings()->matrixCached);
  // The cached matrix must equal one made from the derived aim (-100, 50) and the eye (0, 0, 1).
  // Both depend on the manager's projection values, so the manager draws before the layer does.
  EXPECT_EQ(w->perspectiveSettings()->viewProjection, manager->makeLookAtViewProjection(-100, 50, 0, 0, 1, 0));
  // The next update lays the tree out again with the fresh projection.
  layer->update(0.0f, false);
  EXPECT_EQ(w->flags() & GuiNode::kTransformDirty, 0u);
}

TEST_F(GuiLayerTest, ShowAndHideWithLabels) {
  GuiLayer* layer = loadText(layerFile(resolution("1280", "720") + widgets(widget("w", oneLabel("out")))));
  ASSERT_NE(layer, nullptr);
  layer->setup(1, false, false, false);
  WidgetNode* w = layer->widgets()[0];
  // A label the widget lacks hides it at once.
  w->hideWithLabel(NmQID("missing"));
  EXPECT_FALSE(w->isVisible());
  EXPECT_NE(w->ownDisableMask() & WidgetNode::kHiddenByRequest, 0);
  w->showWithLabel(NmQID("out"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->ownDisableMask() & WidgetNode::kHiddenByRequest, 0);
  // Ends the label started by the show request, so that the hide request below begins from a
  // widget with nothing pending.
  w->getTimeline()->stop();
  EXPECT_TRUE(w->pendingInLabel().isEmpty());
  // With a label the widget stays visible until the label ends.
  w->hideWithLabel(NmQID("out"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->pendingOutLabel(), NmQID("out"));
  // The label lasts 1 s. Half a second leaves it running, and the further 0.6 s carries the total
  // to 1.1 s, past the end.
  layer->update(0.5f, false);
  EXPECT_TRUE(w->isVisible());
  layer->update(0.6f, false);  // the label reaches its end ...
  layer->update(0.0f, false);  // ... and stops in the next frame
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->pendingOutLabel().isEmpty());
  // A visible widget asked to show again changes nothing.
  w->show();
  w->showWithLabel(NmQID("out"));
  EXPECT_TRUE(w->pendingInLabel().isEmpty());
}

}  // namespace
}  // namespace mk::gui

namespace mk::gui {
namespace {

// The opening and closing tags are passed separately because the opening one may carry an
// "xsi:type" attribute that the closing one cannot repeat. "Label" follows "Children", as the
// other elements of a node's own do.
std::string component(const std::string& open, const std::string& close, const std::string& name,
                      const std::string& label, const std::string& keys = "") {
  return open + "<Name>" + name + "</Name>" + keys + "<Children/><Label>" + label + "</Label>" + close;
}

TEST_F(GuiLayerTest, TheComponentLibraryAndTheChildrenOfAWidget) {
  // Four entries probe the rules for a library: two share a label, one names an unknown type by
  // attribute, and one is itself an unknown element.
  const std::string library =
      "<Components>" + component("<ComponentNode>", "</ComponentNode>", "first", "shared") +
      component("<ComponentNode>", "</ComponentNode>", "second", "shared") +
      component("<Piece xsi:type=\"NoSuchNode\">", "</Piece>", "fallback", "other") +
      component("<NoSuchNode>", "</NoSuchNode>", "lost", "third") + "</Components>";
  const std::string children =
      "<ComponentRefNodeOfComponentReferenceWidget><Name>copy</Name><Children/>"
      "<Reference><Label>shared</Label></Reference></ComponentRefNodeOfComponentReferenceWidget>"
      "<ComponentNode><Name>plain</Name><Children/></ComponentNode>"
      "<WidgetNode><Name>inner</Name><Children/></WidgetNode>";
  nutmeg::testing::captureLog();
  const std::string xml = layerFile(resolution("1280", "720") +
                                    widgets("<WidgetNode><Name>w</Name><Children>" + children + "</Children>" +
                                            library + "</WidgetNode>"));
  for (GuiLayer* layer : loadBoth(xml)) {
    ASSERT_NE(layer, nullptr);
    const WidgetNode* w = layer->widgets()[0];
    // The first of two components with one label stays; an unknown "xsi:type" falls back to a plain
    // component; an element that names no type makes nothing.
    ASSERT_EQ(w->components().size(), 2u);
    EXPECT_EQ(*w->components()[0]->getName(), NmQID("first"));
    EXPECT_EQ(*w->components()[1]->getName(), NmQID("fallback"));
    // Type 10 is the plain component, the fallback for the unknown attribute type.
    EXPECT_EQ(w->components()[1]->getType(), 10);
    // Components are not children; the children came from "Children", the reference copying "first".
    const GuiNode* copy = w->firstChild();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy->getName(), NmQID("copy"));
    ASSERT_NE(copy->nextSibling(), nullptr);
    EXPECT_EQ(*copy->nextSibling()->getName(), NmQID("plain"));
    // A widget may stand anywhere a node can.
    const GuiNode* inner = copy->nextSibling()->nextSibling();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getType(), WidgetNode::kType);
    EXPECT_EQ(inner->getParent(), w);
    EXPECT_EQ(inner->nextSibling(), nullptr);
  }
  // One such element in each of the two forms makes two lines. The other message comes twice per
  // form, once for the attribute's type and once for the element called "NoSuchNode", which makes
  // four.
  EXPECT_EQ(countLines(400, "未解決のアトリビュート : <Piece xsi:type='NoSuchNode'>"), 2);
  EXPECT_EQ(countLines(300, "GenerateElement::未対応 NoSuchNode"), 4);  // the type, then the element's name
}

TEST_F(GuiLayerTest, AClippingTreeSendsAPerspectiveWidgetOffscreen) {
  struct Row {
    const char* what;
    std::string own;
    std::string children;
    bool perspective;
    bool offscreen;
  };
  const std::string mask = "<ComponentNode><Name>m</Name><ChildMask>true</ChildMask><Children/></ComponentNode>";
  const std::string flat = "<ComponentNode><Name>m</Name><Children/></ComponentNode>";
  // Going offscreen takes both conditions: a perspective widget and a clipping node in its tree.
  // Either one alone leaves the widget drawn directly.
  const Row rows[] = {
      {"tilted, no clip", triple("PRot", "0", "20", "0"), flat, true, false},
      {"tilted with a clipping child", triple("PRot", "0", "20", "0"), mask, true, true},
      {"a clipping child without perspective", "", mask, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (GuiLayer* layer : loadBoth(layerFile(resolution("1280", "720") +
                                              widgets("<WidgetNode><Name>w</Name><Children>" + row.children +
                                                      "</Children>" + row.own + "</WidgetNode>")))) {
      ASSERT_NE(layer, nullptr);
      WidgetNode* w = layer->widgets()[0];
      EXPECT_EQ(w->isPerspective(), row.perspective);
      EXPECT_EQ(w->isOffscreen(), row.offscreen);
      // This is checked before setup(), so the decision and the matrix for the texture must
      // already be there when loading ends. The children's matrices are checked after setup() has
      // laid out the tree.
      EXPECT_EQ(w->offscreenTextureMatrix() != nullptr, row.offscreen);
      layer->setup(1, false, false, false);
      // The nodes of an offscreen widget keep their flat place for the texture.
      const GuiNode* child = w->firstChild();
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(child->getOffscreenMatrix() != nullptr, row.offscreen);
      if (row.offscreen) {
        // In an offscreen widget the tilt belongs to drawing the finished texture, so a child's
        // world matrix stays flat and equals the one kept for the texture.
        EXPECT_EQ(*child->getOffscreenMatrix(), *child->getWorldMatrix());
      }
    }
  }
}

}  // namespace
}  // namespace mk::gui

namespace mk::gui {
namespace {

TEST_F(GuiLayerTest, ACopiedWidgetListsItsComponentChildrenWithoutOwningThemTwice) {
  GuiLayer* layer = loadText(layerFile(
      resolution("1280", "720") +
      widgets("<WidgetNode><Name>w</Name><Children><ComponentNode><Name>part</Name><Children/><Label>p</Label>"
              "</ComponentNode></Children>" + triple("PRot", "0", "20", "0") + pair("PScale", "2", "2") +
              "</WidgetNode>")));
  ASSERT_NE(layer, nullptr);
  WidgetNode* original = layer->widgets()[0];
  // Reading a labelled component from "Children" does not put it in the library; the entry found
  // in the copy below is added by cloning.
  EXPECT_TRUE(original->components().empty());
  // Cloned without a parent, so no tree owns the copy and the test has to delete it.
  GuiNode* made = original->clone(nullptr);
  ASSERT_NE(made, nullptr);
  WidgetNode* copy = made->asWidgetNode();
  ASSERT_NE(copy, nullptr);
  // The component child is listed in the copy's library and stays a child of its tree.
  ASSERT_EQ(copy->components().size(), 1u);
  EXPECT_EQ(copy->components()[0], copy->firstChild());
  ASSERT_NE(copy->perspectiveSettings(), nullptr);
  // The settings are duplicated with the widget, and their back pointer must name the copy; one
  // still naming the original would tie the copy to another widget's lifetime.
  EXPECT_EQ(copy->perspectiveSettings()->owner, copy);
  EXPECT_EQ(copy->perspectiveSettings()->scale, (std::array<float, 2>{2, 2}));
  delete copy;  // the child goes once, with the tree
}

}  // namespace
}  // namespace mk::gui
