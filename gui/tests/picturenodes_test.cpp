/*
 * Drives image, nine-grid and numerical nodes against a drawing layer that records what it
 * receives, and compares strips, colour rows, texts and log lines with expected values. A test
 * fills the layer's asset table, makes a node by setters or from layout text, refreshes it and
 * draws it; `cells()` then turns the recorded strips into rectangles and empties the record.
 * Because the record is shared by everything a test draws, a check sees what was drawn since it
 * was last emptied, and colour rows must be read before the next call that sets them. The
 * nine-grid and numerical fixtures add one picture each to the common one. The last tests go
 * through the element generator and through a whole layer file.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guifitting.h"
#include "gui/tools/gutbwriter.h"
#include "gui/image/guiimageasset.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/nutmeg/nmtexture.h"
#include "gui/tests/picture_fixture.h"
#include "gui/tests/recording_draw_queue.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::testing::countLines;
using testing::plainPicture;
using Rect = std::array<float, 4>;

// A recorded strip's destination (x0, y0, x1, y1 on the screen) and its texture region in pixels of a
// width x height texture.
struct Cell {
  Rect destination;
  Rect region;
  // Floats are compared exactly, which works for textures of 16, 32 or 64 pixels. The 180 pixel
  // digit strip does not divide evenly, so its test rounds instead.
  bool operator==(const Cell&) const = default;
};

// GoogleTest finds this operator in the namespace of Cell and uses it to print a mismatch as
// readable rectangles.
std::ostream& operator<<(std::ostream& out, const Cell& c) {
  out << "(" << c.destination[0] << "," << c.destination[1] << "," << c.destination[2] << "," << c.destination[3]
      << " <- " << c.region[0] << "," << c.region[1] << "," << c.region[2] << "," << c.region[3] << ")";
  return out;
}

class PictureNodeTest : public ::testing::Test, public testing::PictureFixture {
protected:
  // The fixture base is complete before the recording layer is made, and on the way out the
  // recording layer goes first.
  PictureNodeTest() : drawing(nutmeg::testing::sharedInstance()) {}

  // Every strip drawn since the last call, against a width x height texture.
  std::vector<Cell> cells(float width, float height) {
    std::vector<Cell> out;
    // Vertices 1 and 2 are the top left and bottom right corners and give the destination; 0 and 3
    // are the bottom left and top right ones and give the region. So all four vertices have a part
    // in the result. A u of 0.25 in a 64 pixel wide texture becomes 16.
    for (const auto& s : drawing.record.strips)
      out.push_back({{s[1].x, s[1].y, s[2].x, s[2].y},
                     {s[0].u * width, s[3].v * height, s[3].u * width, s[0].v * height}});
    // Strips and call names are dropped, while the last texture and colour rows stay readable.
    // Some tests call `cells(1, 1)` just for this emptying.
    drawing.record.strips.clear();
    drawing.record.calls.clear();
    return out;
  }
  // The three colour rows the drawing layer receives for `matrix` through the manager's filter.
  std::array<zuVector, 3> rowsFor(const GuiNodeMatrix& matrix) {
    // This overwrites the recorded rows and uses the filter mode set at the time, so save the rows
    // of an earlier draw with `lastRows()` first.
    manager->applyColorMatrix(matrix.data());
    std::array<zuVector, 3> rows{drawing.record.rows[0], drawing.record.rows[1], drawing.record.rows[2]};
    drawing.record.calls.clear();
    return rows;
  }
  std::array<zuVector, 3> lastRows() const {
    return {drawing.record.rows[0], drawing.record.rows[1], drawing.record.rows[2]};
  }
  // The layout text and its binary twin, each read into a fresh node of the class; `check` sees both.
  template <typename Node, typename Check>
  void readBoth(const std::string& xml, Check check) {
    std::string error;
    access.files["node.gutb"] = tools::writeBinaryLayout(xml, "GUTL", error);
    // A fatal assertion leaves this helper only, not the calling test; `check` is then not run for
    // the remaining versions.
    ASSERT_EQ(error, "");
    access.files["node.gut"] = xml;
    for (const char* name : {"node.gut", "node.gutb"}) {
      SCOPED_TRACE(name);
      // Declared before the node, so the elements the node reads stay alive until `check` is done.
      GuiLayoutFile layout;
      ASSERT_EQ(layout.load(name, true), 0);
      // A new node for each version, so a key that the binary form failed to deliver can't be
      // hidden by a value left from the text form.
      Node node(layer.get(), nullptr);
      node.load(layout.elements());
      check(node);
    }
  }

  nutmeg::testing::RecordingDrawLayer drawing;
};

bool equalRows(const std::array<zuVector, 3>& a, const std::array<zuVector, 3>& b) {
  // The comparison is exact, so expected rows have to come from the same matrix calculation, as
  // `rowsFor()` gives them, and not from rounded constants.
  for (size_t i = 0; i < 3; ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].w != b[i].w) return false;
  return true;
}

// ---- image node ----

TEST_F(PictureNodeTest, ImageKeysReadTheSameFromTextAndBinary) {
  addTexture("sheet.png", plainPicture(64, 32));
  addAsset("sheet", "sheet.png", {{0, 0, 8, 8}, {8, 0, 8, 8}});
  readBoth<ImageNode>(
      "<ImageNode><Name>i</Name><ImageAssetLabel>sheet</ImageAssetLabel><ChipIndex>7</ChipIndex>"
      "<FlipH>true</FlipH><FlipV>false</FlipV><NoTexture>true</NoTexture><Other>1</Other></ImageNode>",
      [&](ImageNode& node) {
        EXPECT_EQ(node.imageAsset(), layer->imageAssets->find(NmQID("sheet")));
        // The asset has two chips only. Loading takes the index as it stands, whereas
        // `setChipIndex()` refuses one that the asset lacks.
        EXPECT_EQ(node.getChipIndex(), 7);  // read unchecked
        // The false FlipV leaves its bit clear, and the unknown key "Other" changes nothing.
        EXPECT_EQ(node.imageFlags(), ImageNode::kFlipH | ImageNode::kNoTexture);
        EXPECT_EQ(node.getType(), 4);
      });
  // Without "ImageAssetLabel" no image key is read.
  readBoth<ImageNode>("<ImageNode><Name>i</Name><FlipH>true</FlipH></ImageNode>",
                      [](ImageNode& node) { EXPECT_EQ(node.imageFlags(), 0); });
  // Each label was found at once, so nothing was left for the layer to resolve later.
  EXPECT_FALSE(layer->assetsPending);
}

TEST_F(PictureNodeTest, AnUnknownLabelMarksTheLayerAndResolvesLater) {
  ImageNode node(layer.get(), nullptr);
  node.load(element("<ImageNode><Name>i</Name><ImageAssetLabel>later</ImageAssetLabel></ImageNode>"));
  EXPECT_EQ(node.imageAsset(), nullptr);
  EXPECT_TRUE(layer->assetsPending);
  // The label is remembered although no asset was found; the later lookup depends on it.
  EXPECT_EQ(node.getImageAssetId(), NmQID("later"));
  addTexture("later.png", plainPicture(4, 4));
  addAsset("later", "later.png", {});
  // Looks the kept label up again, now that the table has an asset for it.
  node.resolveAssets();
  EXPECT_EQ(node.imageAsset(), layer->imageAssets->find(NmQID("later")));
}

TEST_F(PictureNodeTest, ImagesDrawTheirChipTextureOrPlainRectangle) {
  addTexture("sheet.png", plainPicture(64, 32));
  addAsset("sheet", "sheet.png", {{0, 0, 8, 8}, {16, 8, 16, 8}});
  ImageNode node(layer.get(), nullptr);
  node.setPosition(10, 20);
  node.setSize(40, 20);
  node.refresh(0, false);

  node.setNoTexture(true);
  // A plain rectangle takes its vertex colour from the drawing environment: with green at 0 the
  // corner is (255, 0, 255, 255).
  nutmeg::NmDwApi::getDrawEnv()->color[1] = 0.0f;  // magenta
  node.draw();
  ASSERT_EQ(drawing.record.strips.size(), 1u);
  const nutmeg::NmDwVertex corner = drawing.record.strips[0][0];
  EXPECT_EQ((std::array<int, 4>{corner.r, corner.g, corner.b, corner.a}), (std::array<int, 4>{255, 0, 255, 255}));
  EXPECT_EQ(drawing.record.texture, nullptr);
  // Without a texture only the destination matters, so the size passed here is a dummy. It is
  // position plus size: 10 + 40 and 20 + 20.
  EXPECT_EQ(cells(1, 1)[0].destination, (Rect{10, 20, 50, 40}));

  node.setImageAsset(NmQID("sheet"));
  // Nothing has taken NoTexture back since the plain rectangle, and still the chip is drawn. Chip
  // 1 is given as (16, 8) with size 16 x 8, so its region ends at (32, 16).
  node.setChipIndex(1);
  node.draw();
  EXPECT_EQ(cells(64, 32), (std::vector<Cell>{{{10, 20, 50, 40}, {16, 8, 32, 16}}}));

  // An engine texture comes before the asset.
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> engine = nutmeg::dw::NmTexture::create(0, 16, 16, nullptr, true, false);
  ASSERT_NE(engine.get(), nullptr);
  // The handle is the texture's pointer as an integer. The part used is 8 x 4 of 16 x 16, so the
  // coordinates run to 0.5 and 0.25 and come back from `cells()` as 8 and 4.
  node.setTextureSize(int64_t(uintptr_t(engine->texture())), 8, 4, 16, 16);
  node.draw();
  EXPECT_EQ(drawing.record.texture, engine->texture());
  EXPECT_EQ(cells(16, 16), (std::vector<Cell>{{{10, 20, 50, 40}, {0, 0, 8, 4}}}));
  node.clearImage();
  EXPECT_EQ(node.imageAsset(), nullptr);
  EXPECT_EQ(node.textureHandle(), -1);
  // With neither picture nor handle left, the flag has to go too, since NoTexture alone is enough
  // to draw a rectangle.
  node.setNoTexture(false);
  node.draw();
  EXPECT_TRUE(drawing.record.strips.empty());
}

TEST_F(PictureNodeTest, FlipsSwapTextureCoordinatesOnlyWhenTheyAreGiven) {
  ImageNode node(layer.get(), nullptr);
  // The handle 1 stands for no real texture; that is harmless because this node is never drawn.
  node.setTextureUV(1, 0.1f, 0.2f, 0.3f, 0.4f);
  node.setFlipH(true);
  // The flip was set after the coordinates, so the stored ones are unchanged.
  EXPECT_EQ(*node.sourceRect(), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  node.setFlipV(true);
  node.setTextureUV(1, 0.1f, 0.2f, 0.3f, 0.4f);
  // Given again with both flips on, left changes place with right and top with bottom.
  EXPECT_EQ(*node.sourceRect(), (std::array<float, 4>{0.3f, 0.4f, 0.1f, 0.2f}));
  node.setFlipH(false);
  node.setFlipV(false);
  node.setTextureSize(1, 32, 16, 64, 64);
  // 32 of 64 gives 0.5 and 16 of 64 gives 0.25, stored unswapped because both flips are off again.
  EXPECT_EQ(*node.sourceRect(), (std::array<float, 4>{0.0f, 0.0f, 0.5f, 0.25f}));
}

TEST_F(PictureNodeTest, SourceRectanglesAndChipIndicesOfAnAsset) {
  addTexture("sheet.png", plainPicture(64, 32));
  addAsset("sheet", "sheet.png", {{4, 2, 8, 6}, {16, 8, 16, 8}, {32, 0, 32, 32}});
  ImageNode node(layer.get(), nullptr);
  // The -1 values show whether `getSourceRect()` wrote anything: without an asset it leaves its
  // arguments alone.
  int32_t r[4] = {-1, -1, -1, -1};
  node.setSourceRect(1, 2, 3, 4);  // no asset: nothing kept
  EXPECT_EQ(node.sourceRect(), nullptr);
  node.getSourceRect(r[0], r[1], r[2], r[3]);
  EXPECT_EQ(r[0], -1);
  node.setChipIndex(9);  // without an asset any index is kept
  EXPECT_EQ(node.getChipIndex(), 9);

  node.setImageAsset(NmQID("sheet"));
  // Three chips allow the indices 0 to 2. Both bad values are logged and refused, and the 9 kept
  // from before the asset was set survives.
  node.setChipIndex(3);
  node.setChipIndex(-1);
  EXPECT_EQ(countLines(400, "未解決のチップインデックス : sheet:3"), 1);
  EXPECT_EQ(countLines(400, "未解決のチップインデックス : sheet:-1"), 1);
  EXPECT_EQ(node.getChipIndex(), 9);
  node.getSourceRect(r[0], r[1], r[2], r[3]);  // no such chip: the whole picture
  EXPECT_EQ((std::array<int32_t, 4>{r[0], r[1], r[2], r[3]}), (std::array<int32_t, 4>{0, 0, 64, 32}));
  node.setChipIndex(0);
  node.getSourceRect(r[0], r[1], r[2], r[3]);
  // The chip is listed as x, y, width and height but returned as edges: 4 + 8 = 12 and 2 + 6 = 8.
  EXPECT_EQ((std::array<int32_t, 4>{r[0], r[1], r[2], r[3]}), (std::array<int32_t, 4>{4, 2, 12, 8}));
  // Zeros for the right and bottom are replaced by the edges of the 64 x 32 picture.
  node.setSourceRect(10, 10, 0, 0);
  EXPECT_EQ(*node.sourceRect(), (std::array<float, 4>{10, 10, 64, 32}));
  node.getSourceRect(r[0], r[1], r[2], r[3]);
  EXPECT_EQ((std::array<int32_t, 4>{r[0], r[1], r[2], r[3]}), (std::array<int32_t, 4>{10, 10, 64, 32}));
  node.fitSizeToImage();
  float w = 0, h = 0;
  node.getSize(w, h);
  // The node takes the full 64 x 32, not the 54 x 22 that the source rectangle spans.
  EXPECT_EQ((std::array<float, 2>{w, h}), (std::array<float, 2>{64, 32}));
}

TEST_F(PictureNodeTest, AnExternalPictureFitsItsAspectIntoTheBoxUnlessItIsPortrait) {
  struct Row {
    const char* what;
    int32_t width, height;
    Rect placement;  // x, y, width, height
  };
  // The node is a 100 x 100 box at the origin. The 200 x 100 picture is scaled by 0.5 to 100 x 50,
  // and half of the 50 left over, 25, moves it down to the middle.
  const Row rows[] = {
      {"landscape in a square", 200, 100, {0, 25, 100, 50}},
      {"square", 300, 300, {0, 0, 100, 100}},
      {"portrait keeps the node", 100, 200, {0, 0, 100, 100}},
      {"no size keeps the node", 0, 0, {0, 0, 100, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    manager->setExternalImageSizeCallback([&](int32_t* w, int32_t* h) {
      *w = row.width;
      *h = row.height;
    });
    ImageNode node(layer.get(), nullptr);
    node.setSize(100, 100);
    node.setExternalImage(true);
    // Before the first refresh an update must not place the picture, so the flag has to be clear
    // still.
    node.onUpdate(0);  // anchoring pending: nothing taken yet
    EXPECT_EQ(node.imageFlags() & ImageNode::kExternalPlaced, 0);
    node.refresh(0, false);
    node.onUpdate(0);
    // The second update must leave the placement of the first as it is.
    node.onUpdate(0);
    float x = 0, y = 0, w = 0, h = 0;
    node.getPosition(x, y);
    node.getSize(w, h);
    EXPECT_EQ((Rect{x, y, w, h}), row.placement);
    // The node has been refreshed, yet it offers no colour matrix once the picture is handled;
    // callers must allow for null here.
    EXPECT_EQ(node.getColorMatrix(), nullptr);
  }
}

TEST_F(PictureNodeTest, TheExternalCallbackDrawsIntoTheNodesBox) {
  std::vector<Rect> drawn;
  // The rectangle arrives as edges, so the 30 x 20 box at (5, 6) is reported as (5, 6, 35, 26).
  manager->setExternalImageDrawCallback([&](const float* rect, const float*) {
    drawn.push_back({rect[0], rect[1], rect[2], rect[3]});
  });
  ImageNode node(layer.get(), nullptr);
  node.setPosition(5, 6);
  node.setSize(30, 20);
  node.setExternalImage(true);
  node.refresh(0, false);
  node.draw();
  node.drawShadow();  // never in the shadow pass
  EXPECT_EQ(drawn, (std::vector<Rect>{{5, 6, 35, 26}}));
  // The node sends no strip of its own; one flush is all the queue sees of both passes.
  EXPECT_EQ(drawing.record.calls, (std::vector<std::string>{"flush"}));
}

TEST_F(PictureNodeTest, GreyscaleShadowAndTheOffscreenRule) {
  ImageNode node(layer.get(), nullptr);
  node.setSize(10, 10);
  node.setNoTexture(true);
  node.setMulColor(1.0f, 0.5f, 0.25f);
  node.refresh(0, false);
  // Taken by value, so the expected rows below keep to this colour whatever the later draws do to
  // the node.
  const GuiNodeMatrix color = *node.getColorMatrix();

  node.setGrayscale(true);
  node.draw();
  const auto grey = lastRows();
  // The grey matrix is combined with the node's colour first, and the manager's filter is applied
  // to the product.
  EXPECT_TRUE(equalRows(grey, rowsFor(multiplyMatrix(manager->grayMatrix(), color))));
  manager->setColorFilterMode(2);
  node.draw();
  const auto filtered = lastRows();
  EXPECT_TRUE(equalRows(filtered, rowsFor(multiplyMatrix(manager->grayMatrix(), color))));
  // Makes sure mode 2 really changes the rows; otherwise the comparison above would prove nothing
  // about the filter.
  EXPECT_FALSE(equalRows(filtered, grey));
  manager->setColorFilterMode(0);

  // The shadow: its own colour straight to the drawing layer, moved by the layer's offset.
  layer->shadowOffsetMatrix[12] = 3;
  layer->shadowOffsetMatrix[13] = 4;
  layer->shadowColorMatrix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f};
  // Drops the strips of the two draws above, so that index 0 below is the shadow's.
  cells(1, 1);
  node.drawShadow();
  EXPECT_EQ(cells(1, 1)[0].destination, (Rect{3, 4, 13, 14}));
  // The expected rows are set directly on the drawing layer, past the manager's filter. They use
  // the plain colour although the node is still greyscale, so the shadow pays no heed to either.
  nutmeg::NmDwApi::setColorMatrix(multiplyMatrix(color, layer->shadowColorMatrix).data());
  const auto expected = lastRows();
  node.drawShadow();
  EXPECT_TRUE(equalRows(lastRows(), expected));
  // The record has to be empty before the pass is switched, or the check for no strips would see
  // the shadow's.
  cells(1, 1);

  // Drawing into a widget's texture, a node without an offscreen matrix is skipped in both passes.
  manager->setRenderTargetPass(1);
  node.draw();
  node.drawShadow();
  EXPECT_TRUE(drawing.record.strips.empty());
  manager->setRenderTargetPass(0);
}

TEST_F(PictureNodeTest, AdditiveImagesSwitchTheBlendAroundTheirDraw) {
  ImageNode node(layer.get(), nullptr);
  // The empty label is needed: image keys such as NoTexture are read only when "ImageAssetLabel"
  // is present.
  node.load(element("<ImageNode><Name>i</Name><Size><W>4</W><H>4</H></Size><BlendMode>ADD</BlendMode>"
                    "<ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>"));
  node.refresh(0, false);
  // Removes what loading and refreshing recorded, so only the calls of the draw are compared.
  drawing.record.calls.clear();
  node.draw();
  std::vector<std::string> blends;
  for (const std::string& call : drawing.record.calls)
    if (call == "setBlendFunc" || call == "drawTriStrip") blends.push_back(call);
  // One switch before the strip and one after it, so the next node does not inherit the additive
  // blend. The record has call names only, so the modes themselves are not compared.
  EXPECT_EQ(blends, (std::vector<std::string>{"setBlendFunc", "drawTriStrip", "setBlendFunc"}));
}

TEST_F(PictureNodeTest, CopiesTakeThePictureButNotTheTexture) {
  addTexture("sheet.png", plainPicture(16, 16));
  addAsset("sheet", "sheet.png", {{0, 0, 4, 4}, {4, 0, 4, 4}});
  ImageNode node(layer.get(), nullptr);
  node.setImageAsset(NmQID("sheet"));
  node.setChipIndex(1);
  node.setFlipV(true);
  node.setSourceRect(1, 1, 3, 3);
  // Handle 7 is only a number to look for in the copy, and this call also replaces the source
  // rectangle set one line above.
  node.setTextureUV(7, 0, 0, 1, 1);
  std::unique_ptr<GuiNode> clone(node.clone(nullptr));
  ImageNode* copy = clone->asImageNode();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->imageAsset(), node.imageAsset());
  EXPECT_EQ(copy->getChipIndex(), 1);
  EXPECT_EQ(copy->imageFlags(), ImageNode::kFlipV);
  EXPECT_EQ(*copy->sourceRect(), *node.sourceRect());
  // Equal values at different addresses: the copy owns its rectangle, so changing one node leaves
  // the other alone.
  EXPECT_NE(copy->sourceRect(), node.sourceRect());
  EXPECT_EQ(copy->textureHandle(), -1);

  // A layer that reuses the node gets its own copy of the asset.
  nutmeg::NmRefCounted<GuiLayer> other(new GuiLayer(NmQID("other")));
  other->manager = manager;
  other->imageAssets->setManager(manager);
  ImageNode moved(other.get(), nullptr);
  moved.setImageAsset(NmQID("sheet"));
  // Each layer looks labels up in its own table, and this one does not have "sheet" yet.
  EXPECT_EQ(moved.imageAsset(), nullptr);
  // Puts the node's asset into the other layer's table; `moved` still has to resolve its label to
  // pick it up.
  node.registerAssets(other.get());
  moved.resolveAssets();
  ASSERT_NE(moved.imageAsset(), nullptr);
  EXPECT_EQ(moved.imageAsset()->chipCount(), 2);
  // The chips are carried over, but the asset is a separate object from that of the first layer.
  EXPECT_NE(moved.imageAsset(), node.imageAsset());
}

TEST_F(PictureNodeTest, ChangingTheAssetLoadsTheNewTextureAndReleasesThePrevious) {
  addTexture("a.png", plainPicture(4, 4));
  addTexture("b.png", plainPicture(8, 8));
  addAsset("a", "a.png", {}, true);
  addAsset("b", "b.png", {}, true);
  GuiImageAssetTable& table = *layer->imageAssets.get();
  ImageNode node(layer.get(), nullptr);
  node.changeImageAsset(NmQID("a"));
  EXPECT_TRUE(table.isLoaded(NmQID("a")));
  node.changeImageAsset(NmQID("b"));
  EXPECT_TRUE(table.isLoaded(NmQID("b")));
  // Going from "a" to "b" must leave only the new texture loaded, so a node that changes pictures
  // often does not pile them up.
  EXPECT_FALSE(table.isLoaded(NmQID("a")));
  node.unloadTexture();
  EXPECT_FALSE(table.isLoaded(NmQID("b")));
  // The asset has not changed, but its texture was unloaded, so the call must not return early on
  // an equal label.
  node.changeImageAsset(NmQID("b"));  // the same asset: loaded again
  EXPECT_TRUE(table.isLoaded(NmQID("b")));
  node.changeImageAsset(NmQID("none"));
  EXPECT_EQ(node.imageAsset(), nullptr);
  // An unknown label still releases the previous texture and leaves the node without an asset.
  EXPECT_FALSE(table.isLoaded(NmQID("b")));
}

// ---- nine-grid node ----

class NineGridTest : public PictureNodeTest {
protected:
  // Runs after the base constructors, so the layer and the recording drawing layer are ready when
  // the picture is added.
  NineGridTest() {
    addTexture("frame.png", plainPicture(32, 32));
    addAsset("frame", "frame.png", {});
  }
  std::vector<Cell> drawGrid(const std::string& keys, float width, float height) {
    NineGridNode node(layer.get(), nullptr);
    // `keys` stands before the label on purpose: whatever a nine-grid node reads only from the
    // label onwards has no effect here.
    node.load(element("<NineGridNode><Name>g</Name>" + keys + "<ImageAssetLabel>frame</ImageAssetLabel>" +
                      "</NineGridNode>"));
    // Set after loading, so the size given here wins over one in `keys`.
    node.setSize(width, height);
    node.refresh(0, false);
    node.draw();
    return cells(32, 32);
  }
  static std::string offsets(int32_t l, int32_t t, int32_t r, int32_t b) {
    return "<RectOffset><L>" + std::to_string(l) + "</L><T>" + std::to_string(t) + "</T><R>" + std::to_string(r) +
           "</R><B>" + std::to_string(b) + "</B></RectOffset>";
  }
};

TEST_F(NineGridTest, CornersKeepTheirSizeAndTheRestStretches) {
  const std::string keys = "<Size><W>1</W><H>1</H></Size>";
  NineGridNode node(layer.get(), nullptr);
  node.load(element("<NineGridNode><Name>g</Name><ImageAssetLabel>frame</ImageAssetLabel>" + offsets(8, 8, 8, 8) +
                    "</NineGridNode>"));
  EXPECT_EQ(node.offsets(), (std::array<int16_t, 4>{8, 8, 8, 8}));
  // The strips come row by row. With borders of 8 the middle column fills 8 to 92 of the 100 wide
  // node from pixels 8 to 24 of the picture, and the middle row fills 8 to 32 of the 40.
  const std::vector<Cell> expected = {
      {{0, 0, 8, 8}, {0, 0, 8, 8}},       {{8, 0, 92, 8}, {8, 0, 24, 8}},       {{92, 0, 100, 8}, {24, 0, 32, 8}},
      {{0, 8, 8, 32}, {0, 8, 8, 24}},     {{8, 8, 92, 32}, {8, 8, 24, 24}},     {{92, 8, 100, 32}, {24, 8, 32, 24}},
      {{0, 32, 8, 40}, {0, 24, 8, 32}},   {{8, 32, 92, 40}, {8, 24, 24, 32}},   {{92, 32, 100, 40}, {24, 24, 32, 32}},
  };
  // The offsets come after the label here: the walk reads every key from the label on.
  EXPECT_EQ(drawGrid(offsets(8, 8, 8, 8), 100, 40).size(), 1u);  // before the label: not read
  NineGridNode grid(layer.get(), nullptr);
  grid.load(element("<NineGridNode><Name>g</Name><ImageAssetLabel>frame</ImageAssetLabel>" + offsets(8, 8, 8, 8) +
                    "</NineGridNode>"));
  grid.setSize(100, 40);
  grid.refresh(0, false);
  grid.draw();
  EXPECT_EQ(cells(32, 32), expected);
}

TEST_F(NineGridTest, NarrowZeroHighResolutionAndShortOffsets) {
  struct Row {
    const char* what;
    std::array<int16_t, 4> offsets;
    bool highReso;
    float width, height;
    std::vector<Cell> expect;
  };
  // In the first row the width 12 is less than 8 + 8, so the right column starts at 12 - 8 = 4 and
  // overlaps the left one. In the last row only the left border is set: it is 4 wide on the
  // screen, still 8 wide in the picture, and the empty borders produce no strips.
  const Row rows[] = {
      {"narrower and lower than both borders: no middle column or row",
       {8, 8, 8, 8},
       false,
       12,
       16,
       {{{0, 0, 8, 8}, {0, 0, 8, 8}},
        {{4, 0, 12, 8}, {24, 0, 32, 8}},
        {{0, 8, 8, 16}, {0, 24, 8, 32}},
        {{4, 8, 12, 16}, {24, 24, 32, 32}}}},
      {"no offsets: the whole picture stretched once", {0, 0, 0, 0}, false, 100, 40, {{{0, 0, 100, 40}, {0, 0, 32, 32}}}},
      {"high resolution halves the destination borders only",
       {8, 0, 0, 0},
       true,
       50,
       20,
       {{{0, 0, 4, 20}, {0, 0, 8, 32}}, {{4, 0, 50, 20}, {8, 0, 32, 32}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    NineGridNode node(layer.get(), nullptr);
    node.setImageAsset(NmQID("frame"));
    node.setOffsets(row.offsets);
    // Adds the bit to the flags the node already has, so the defaults needed for drawing are not
    // lost.
    if (row.highReso) node.setFlags(node.flags() | GuiNode::kHighReso);
    node.setSize(row.width, row.height);
    node.refresh(0, false);
    node.draw();
    EXPECT_EQ(cells(32, 32), row.expect);
  }
  // A "RectOffset" of two values reads the missing two as 0; no size or no asset draws nothing.
  NineGridNode node(layer.get(), nullptr);
  node.load(element("<NineGridNode><Name>g</Name><ImageAssetLabel>frame</ImageAssetLabel>"
                    "<RectOffset><L>3</L><T>5</T></RectOffset></NineGridNode>"));
  EXPECT_EQ(node.offsets(), (std::array<int16_t, 4>{3, 5, 0, 0}));
  // The offsets are valid here, but the node was never given a size.
  node.refresh(0, false);
  node.draw();
  // The reverse case: a size, but a label that has no asset.
  node.setImageAsset(NmQID("missing"));
  node.setSize(10, 10);
  node.refresh(0, false);
  node.draw();
  EXPECT_TRUE(cells(1, 1).empty());
}

TEST_F(NineGridTest, LowModeHalvesTheSourceBorders) {
  // Set before the asset is added, so that its 32 x 32 picture is held as 16 x 16.
  manager->setTextureLowMode(1);
  addTexture("low.png", plainPicture(32, 32));
  addAsset("low", "low.png", {});
  NineGridNode node(layer.get(), nullptr);
  node.setImageAsset(NmQID("low"));
  node.setOffsets({8, 0, 0, 0});
  node.setSize(40, 10);
  node.refresh(0, false);
  node.draw();
  // The regions are measured in the 16 x 16 texture. The border of 8 covers 4 pixels there, yet
  // keeps its 8 on the screen.
  EXPECT_EQ(cells(16, 16), (std::vector<Cell>{{{0, 0, 8, 10}, {0, 0, 4, 16}}, {{8, 0, 40, 10}, {4, 0, 16, 16}}}));
}

// ---- numerical node ----

class NumericalTest : public PictureNodeTest {
protected:
  NumericalTest() {
    // 18 glyph cells of 10 x 16.
    addTexture("digits.png", plainPicture(180, 16));
    addAsset("digits", "digits.png", {});
    // A label alone is enough to bind the digits; each test sets figures, widths and flags as it
    // needs them.
    node.load(element("<NumericalNode><Name>n</Name><ImageAssetLabel>digits</ImageAssetLabel></NumericalNode>"));
  }
  // Built after the base, whose layer it uses, and destroyed before it.
  NumericalNode node{layer.get(), nullptr};
};

TEST_F(NumericalTest, NumbersFractionsGroupsAndPricesAsText) {
  struct Row {
    const char* what;
    uint8_t flags;
    uint8_t figures;
    void (*set)(NumericalNode&);
    const char* expect;
  };
  const uint8_t pad = NumericalNode::kZeroPadding;
  // The character 'p' is a padding place, and separators count towards the figures: "1,234" padded
  // to 7 gets two of them. A fraction gives (figures - 1) / 2 places to each side, so 11 figures
  // make 5 and 5, while 2 figures leave 0 and an empty text. Signs are dropped, and INT_MIN must
  // not overflow on the way.
  const Row rows[] = {
      {"-42", 0, 0, [](NumericalNode& n) { n.setInteger(-42); }, "42"},
      {"padded to 5", pad, 5, [](NumericalNode& n) { n.setInteger(42); }, "ppp42"},
      {"padded, already long enough", pad, 2, [](NumericalNode& n) { n.setInteger(123); }, "123"},
      {"padded zero", pad, 3, [](NumericalNode& n) { n.setInteger(0); }, "pp0"},
      {"padded to 0 figures", pad, 0, [](NumericalNode& n) { n.setInteger(42); }, ""},
      {"INT_MIN", 0, 0, [](NumericalNode& n) { n.setInteger(INT_MIN); }, "2147483648"},
      {"price y", 0, 0, [](NumericalNode& n) { n.setPrice(1, 1234.5f); }, "y1,234.50"},
      {"price e", 0, 0, [](NumericalNode& n) { n.setPrice(3, 1234.5f); }, "e1.234,50"},
      {"price u", 0, 0, [](NumericalNode& n) { n.setPrice(0, 100.0f); }, "u100"},
      {"price d, a million", 0, 0, [](NumericalNode& n) { n.setPrice(2, 1000000.0f); }, "d1,000,000"},
      {"price under one", 0, 0, [](NumericalNode& n) { n.setPrice(1, 0.5f); }, "y0.50"},
      {"separated", 0, 0, [](NumericalNode& n) { n.setSeparatedNumber(0, 1234567); }, "1,234,567"},
      {"separated by points", 0, 0, [](NumericalNode& n) { n.setSeparatedNumber(3, -1234); }, "1.234"},
      {"separated and padded", pad, 7, [](NumericalNode& n) { n.setSeparatedNumber(0, 1234); }, "pp1,234"},
      {"fraction", 0, 0, [](NumericalNode& n) { n.setFraction(3, 10); }, "3/10"},
      {"fraction padded", pad, 5, [](NumericalNode& n) { n.setFraction(3, -10); }, "p3/10"},
      {"fraction padded wide", pad, 11, [](NumericalNode& n) { n.setFraction(7, 100); }, "pppp7/pp100"},
      {"fraction padded to 2 figures", pad, 2, [](NumericalNode& n) { n.setFraction(1, 2); }, ""},
      {"19 characters", 0, 0, [](NumericalNode& n) { n.setNumber("1234567890123456789"); }, "1234567890123456789"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A marker text, so a setter that did nothing cannot pass with the result of the row before;
    // rows expecting an empty text rely on this too.
    node.setNumber("x");
    node.setZeroPadding(row.flags & pad);
    node.setFigures(row.figures, 10, 10);
    row.set(node);
    EXPECT_STREQ(node.text(), row.expect);
  }
  // The longest row has exactly 19 characters, the most a text may hold, and must not be logged.
  EXPECT_EQ(countLines(300, "桁数オーバー"), 0);
}

TEST_F(NumericalTest, TextsTooLongAreRefusedAndLogged) {
  node.setNumber("7");
  // Twenty characters, one more than fits.
  node.setNumber("12345678901234567890");
  EXPECT_EQ(countLines(300, "NumericalNode::setNumber 桁数オーバー 20 > 19"), 1);
  node.setZeroPadding(true);
  // Padding counts towards the limit too, so even a single digit is refused at this setting.
  node.setFigures(255, 10, 10);
  node.setInteger(1);  // padded to 255 figures
  EXPECT_EQ(countLines(300, "NumericalNode::setNumber 桁数オーバー 255 > 19"), 1);
  node.setSeparatedNumber(0, 1);
  EXPECT_EQ(countLines(300, "NumericalNode::setSeparatedNumber 桁数オーバー"), 1);
  node.setFraction(1, 1);
  EXPECT_EQ(countLines(300, "NumericalNode::setFraction 桁数オーバー"), 1);
  // The value has 21 digits before any separator is added.
  node.setPrice(1, 1e20f);
  EXPECT_EQ(countLines(300, "NumericalNode::setPrice 桁数オーバー"), 1);
  // Each refusal leaves the text that was there before; nothing is cut short to fit.
  EXPECT_STREQ(node.text(), "7");
}

TEST_F(NumericalTest, KeysAndTheSampleValue) {
  const std::string xml =
      "<NumericalNode><Name>n</Name><ImageAssetLabel>digits</ImageAssetLabel><NumFigure>261</NumFigure>"
      "<NumWidth>10</NumWidth><SendWidth>9</SendWidth><ZeroPadding>true</ZeroPadding><SkipHalftone>true</SkipHalftone>"
      "<IsUsePrice>false</IsUsePrice><Alignment>RightBottom</Alignment><DummyValue>12:34</DummyValue></NumericalNode>";
  readBoth<NumericalNode>(xml, [&](NumericalNode& n) {
    EXPECT_EQ(n.imageAsset(), layer->imageAssets->find(NmQID("digits")));
    // IsUsePrice is present but false, so its bit must be missing here.
    EXPECT_EQ(n.numberFlags(), NumericalNode::kZeroPadding | NumericalNode::kSkipHalftone);
    EXPECT_STREQ(n.text(), "12:34");
    EXPECT_EQ(n.getType(), 6);
  });
  // With this flag at 0 the same sample value is passed over and the text stays empty.
  manager->setUserFlagD(0);
  readBoth<NumericalNode>(xml, [](NumericalNode& n) { EXPECT_STREQ(n.text(), ""); });
  // Flag D is still 0 at this point; loading by layer path gives an empty sample value the text
  // "0".
  manager->setLayerPathLoading(1);
  readBoth<NumericalNode>("<NumericalNode><Name>n</Name><ImageAssetLabel/><DummyValue/></NumericalNode>",
                          [](NumericalNode& n) { EXPECT_STREQ(n.text(), "0"); });
}

TEST_F(NumericalTest, GlyphsByCellAtTheirPitchWithHalfTonePadding) {
  node.setSize(100, 40);
  node.setPosition(0, 0);
  node.refresh(0, false);
  struct Row {
    const char* what;
    uint8_t flags;
    uint8_t figures;
    const char* text;
    std::vector<std::array<float, 2>> cellsAndPositions;  // glyph cell, position
    // The setColorCorrect calls beyond the first one of a draw.
    int halftoneSwitches;
  };
  const uint8_t pad = NumericalNode::kZeroPadding, price = NumericalNode::kPrice;
  // A 'p' shows the zero glyph when padding is on. Outside price mode 'p', '-', 'y' and ',' draw
  // nothing but use up a position, so in "p-1:?" the 1 is at position 2. In price mode 'u' and '-'
  // take no position, so the 1 of "u-100" is at 0.
  const Row rows[] = {
      {"padding at half tone", pad, 5, "ppp42", {{0, 0}, {0, 1}, {0, 2}, {4, 3}, {2, 4}}, 2},
      {"padding without half tone", pad | NumericalNode::kSkipHalftone, 5, "ppp42", {{0, 0}, {0, 1}, {0, 2}, {4, 3}, {2, 4}}, 0},
      {"marks without padding leave gaps", 0, 5, "p-1:?", {{1, 2}, {11, 3}, {12, 4}}, 0},
      {"a price", price, 9, "y1,234.50", {{15, 0}, {1, 1}, {13, 2}, {2, 3}, {3, 4}, {4, 5}, {14, 6}, {5, 7}, {0, 8}}, 0},
      {"no currency takes no place", price, 9, "u-100", {{1, 0}, {0, 1}, {0, 2}}, 0},
      {"price marks outside price mode", 0, 9, "y1,5", {{1, 1}, {5, 3}}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    node.setZeroPadding(false);
    node.load(element("<NumericalNode><Name>n</Name><ImageAssetLabel>digits</ImageAssetLabel><NumWidth>10</NumWidth>"
                      "<SendWidth>12</SendWidth><ZeroPadding>" +
                      std::string(row.flags & pad ? "true" : "false") + "</ZeroPadding><SkipHalftone>" +
                      (row.flags & NumericalNode::kSkipHalftone ? "true" : "false") + "</SkipHalftone><IsUsePrice>" +
                      (row.flags & price ? "true" : "false") + "</IsUsePrice></NumericalNode>"));
    // Glyphs are 10 wide and advance by 12, which is the divisor used for the positions below.
    node.setFigures(row.figures, 10, 12);
    node.setNumber(row.text);
    cells(1, 1);
    node.draw();
    int colours = 0;
    // Counted before `cells()` runs, because that call empties the list of calls.
    for (const std::string& call : drawing.record.calls) colours += call == "setColorCorrect";
    std::vector<std::array<float, 2>> seen;
    for (const Cell& c : cells(180, 16)) {
      EXPECT_EQ(c.destination[1], 0);
      EXPECT_EQ(c.destination[3] - c.destination[1], 16);
      // Rounded, since tenths of 180 pixels do not survive the trip through texture coordinates
      // exactly.
      EXPECT_EQ(std::round(c.region[2] - c.region[0]), 10);
      // The glyph at x = 36 with its region starting at 40 is recorded as cell 4, position 3.
      seen.push_back({std::round(c.region[0] / 10), c.destination[0] / 12});
    }
    EXPECT_EQ(seen, row.cellsAndPositions);
    // One is taken off for the full colour set at the start; padding then adds one change to half
    // tone and one back.
    EXPECT_EQ(colours - 1, row.halftoneSwitches);
  }
}

TEST_F(NumericalTest, TheHalfToneHalvesTheColourOfThePaddingZeros) {
  node.setSize(100, 40);
  node.refresh(0, false);
  node.setZeroPadding(true);
  node.setFigures(3, 10, 10);
  node.setInteger(5);
  const GuiNodeMatrix color = *node.getColorMatrix();
  // Halves the three colours and leaves alpha at 1, so padding zeros get darker and not more
  // transparent.
  const GuiNodeMatrix half{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
  // Both have to be worked out before the draw, as each call overwrites the recorded rows.
  const auto full = rowsFor(color), halved = rowsFor(multiplyMatrix(half, color));
  drawing.record.calls.clear();
  node.draw();
  EXPECT_TRUE(equalRows(lastRows(), full));  // back to full for the digit
  std::vector<std::string> order;
  for (const std::string& call : drawing.record.calls)
    if (call == "setColorCorrect" || call == "drawTriStrip") order.push_back(call == "drawTriStrip" ? "glyph" : "colour");
  // The text is "pp5": full colour, half tone, two zeros, full colour again, then the digit. Both
  // zeros share one change of colour.
  EXPECT_EQ(order, (std::vector<std::string>{"colour", "colour", "glyph", "glyph", "colour", "glyph"}));
  // If halving made no difference, the check for full colour after the draw would be empty.
  EXPECT_FALSE(equalRows(full, halved));
}

TEST_F(NumericalTest, TheTextOriginFollowsTheAlignment) {
  node.setSize(100, 40);
  node.setPosition(10, 20);
  node.setFigures(3, 10, 8);
  node.setNumber("123");
  struct Row {
    int32_t alignment;
    bool highReso;
    std::array<float, 2> origin;
  };
  // The text is 2 x 8 + 10 = 26 wide and 16 high (13 wide and 8 high at high resolution).
  const Row rows[] = {
      {GuiAlignLeftTop, false, {10, 20}},         {GuiAlignCenterMiddle, false, {47, 32}},
      {GuiAlignRightBottom, false, {84, 44}},     {GuiAlignCenterMiddle, true, {49.5f, 36}},
      {GuiAlignRightTop, true, {89, 20}},         {42, false, {10, 20}},
  };
  // The node is 100 x 40 at (10, 20). Centre gives 10 + (100 - 26) / 2 = 47 and right gives 10 +
  // 100 - 26 = 84. At high resolution the origins follow from a width of 21, the two steps of 8
  // unchanged and the last glyph halved to 5: right is 89 and centre 49.5. The unknown alignment
  // 42 acts as left top.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.alignment);
    node.setAlignment(row.alignment);
    // The node is shared by the rows, so the bit has to be cleared as well as set.
    node.setFlags(row.highReso ? node.flags() | GuiNode::kHighReso : node.flags() & ~GuiNode::kHighReso);
    float x = 0, y = 0;
    node.getTextOrigin(x, y);
    EXPECT_EQ((std::array<float, 2>{x, y}), row.origin);
  }
}

TEST_F(NumericalTest, CopiesTakeTheTextAndLayout) {
  node.setFigures(4, 10, 11);
  node.setZeroPadding(true);
  node.setAlignment(GuiAlignCenterBottom);
  node.setInteger(7);
  std::unique_ptr<GuiNode> clone(node.clone(nullptr));
  NumericalNode* copy = clone->asNumericalNode();
  ASSERT_NE(copy, nullptr);
  // The padded text itself is carried over, and its three places also show that 4 figures were in
  // force.
  EXPECT_STREQ(copy->text(), "ppp7");
  EXPECT_EQ(copy->imageAsset(), node.imageAsset());
  EXPECT_EQ(copy->numberFlags(), NumericalNode::kZeroPadding);
  float a = 0, b = 0, c = 0, d = 0;
  node.getTextOrigin(a, b);
  copy->getTextOrigin(c, d);
  // The origin depends on alignment, glyph width and pitch, none of which is read directly here,
  // so equal origins stand in for comparing them.
  EXPECT_EQ((std::array<float, 2>{a, b}), (std::array<float, 2>{c, d}));
}

}  // namespace
}  // namespace mk::gui

namespace mk::gui {
namespace {

TEST_F(PictureNodeTest, TheGeneratorMakesThePictureNodesByTheirTypeNames) {
  addTexture("a.png", plainPicture(4, 4));
  addAsset("a", "a.png", {});
  struct Row {
    const char* type;
    int32_t code;
  };
  for (const Row row : {Row{"ImageNode", 4}, Row{"NineGridNode", 5}, Row{"NumericalNode", 6}}) {
    SCOPED_TRACE(row.type);
    // The element is valid until the next `element()` call, which is in the next pass of the loop,
    // after the node has been generated.
    const GuiElement* e = element(std::string("<") + row.type + "><Name>p</Name><ImageAssetLabel>a</ImageAssetLabel></" +
                                  row.type + ">");
    // The generator hands back a plain pointer, and the test takes over its ownership.
    std::unique_ptr<GuiNode> node(manager->getElementGenerator()->GenerateElement(row.type, e, layer.get(), nullptr));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), row.code);
    EXPECT_EQ(*node->getName(), NmQID("p"));
    // The cast is unchecked; it relies on the three types having this base in common.
    auto* picture = static_cast<GuiPictureNode*>(node.get());
    EXPECT_EQ(picture->imageAsset(), layer->imageAssets->find(NmQID("a")));
  }
  // No type may fall through to the message the generator logs for unsupported ones.
  EXPECT_EQ(countLines(300, "GenerateElement::未対応"), 0);
}

}  // namespace
}  // namespace mk::gui

namespace mk::gui {
namespace {

// A layer file's "ImageAssets" fill the layer's table; a component file's assets join it when the
// component is asked for, and a node read before them finds its asset once the layer is read.
TEST_F(PictureNodeTest, ALayerFileAndItsComponentsFillTheLayersAssets) {
  addTexture("sheet.png", plainPicture(16, 16));
  addTexture("badge.png", plainPicture(8, 8));
  access.files["/data/gui/components/badge.gut"] =
      "<ComponentNode xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"ComponentNode\">"
      "<FilePath>badge</FilePath><Name>badge</Name><Children/><ImageAssetList><ImageAssets>" +
      assetXml("badge", "badge.png", {{0, 0, 8, 8}}) + "</ImageAssets></ImageAssetList></ComponentNode>";
  // Opening and closing tag are built from one string, so they cannot differ.
  const std::string reference = "ComponentRefNodeOfComponentReferenceFile";
  // The node "early" names the badge asset before the component reference that brings it appears,
  // so its label cannot be found when it is first read. The grid's label belongs to the layer's
  // own list, which stands ahead of the widgets.
  access.files["/data/gui/layers/pics.gut"] =
      "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight><ImageAssets>" +
      assetXml("sheet", "sheet.png", {}) +
      "</ImageAssets><Widgets><WidgetNode><Name>w</Name><Children>"
      "<ImageNode><Name>early</Name><ImageAssetLabel>badge</ImageAssetLabel></ImageNode>"
      "<NineGridNode><Name>grid</Name><ImageAssetLabel>sheet</ImageAssetLabel></NineGridNode><" +
      reference + "><Reference><FilePath>badge.gut</FilePath></Reference><Name>ref</Name><Children/></" + reference +
      "></Children></WidgetNode></Widgets></Layer>";
  GuiLayer* loaded = manager->loadLayer("pics", "", true);
  ASSERT_NE(loaded, nullptr);
  GuiImageAssetTable& table = *loaded->imageAssets.get();
  EXPECT_EQ(table.manager(), manager);
  ASSERT_NE(table.find(NmQID("sheet")), nullptr);
  EXPECT_FALSE(table.isLoaded(NmQID("sheet")));  // the layer's own assets wait for their menu
  EXPECT_TRUE(table.isLoaded(NmQID("badge")));   // a component's come loaded
  // Cleared again by the end of the load, because the missing label was resolved once the
  // component's assets had joined the table.
  EXPECT_FALSE(loaded->assetsPending);
  ASSERT_EQ(loaded->widgets().size(), 1u);
  GuiNode* early = loaded->widgets()[0]->firstChild();
  ASSERT_NE(early, nullptr);
  ASSERT_NE(early->asImageNode(), nullptr);
  // Points to the very asset in this layer's table, not to a copy of its own.
  EXPECT_EQ(early->asImageNode()->imageAsset(), table.find(NmQID("badge")));
  EXPECT_EQ(early->nextSibling()->asNineGridNode()->imageAsset(), table.find(NmQID("sheet")));
  // One such line for the entire load, although two nodes ask for an asset by label.
  EXPECT_EQ(countLines(200, "[mkgui] assignImageAsset"), 1);
}

}  // namespace
}  // namespace mk::gui
