/*
 * Checks how image assets are read, stored, drawn and released by a table that finds them by
 * label. Pictures and XML are put into the fixture's in-memory files, assets are built from them,
 * and each draw goes to a recording layer whose strips are turned back into pixel regions of the
 * texture. Expected values can therefore be written as plain rectangles instead of texture
 * coordinates. Order matters in several tests: low mode and atlas descriptions are set up before
 * the assets that depend on them, and texture counts are compared before and after releases.
 */
#include "gui/image/guiimageasset.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gui/tools/gutbwriter.h"
#include "gui/menu/guitexturemanager.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/picture_fixture.h"
#include "gui/tests/recording_draw_queue.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using Rect = std::array<float, 4>;
using testing::plainPicture;

// The texture region (x0, y0, x1, y1 in pixels) a recorded strip samples from a width x height
// texture: (u, v) of its first corner belong to (x0, y1), those of its last to (x1, y0).
Rect regionOf(const std::vector<nutmeg::NmDwVertex>& strip, float width, float height) {
  // A flip shows up as swapped edges, not as a separate flag. The chip {32, 8, 16, 24} covers x 32
  // to 48 and y 8 to 32; flipped both ways it comes back as {48, 32, 32, 8}.
  return {strip[0].u * width, strip[3].v * height, strip[3].u * width, strip[0].v * height};
}

class GuiImageAssetTest : public ::testing::Test, public testing::PictureFixture {
protected:
  GuiImageAssetTest() : drawing(nutmeg::testing::sharedInstance()) {}

  // Draws the asset into a 10 x 10 rectangle; the region of the one strip drawn, or nothing.
  std::vector<Rect> drawn(const GuiImageAsset& asset, const Rect& source, int32_t chip, bool flipH = false,
                          bool flipV = false) {
    // The record keeps growing across draws, so it is emptied first; otherwise a row of a table
    // test would also see the strips of the rows before it.
    drawing.record.strips.clear();
    const float rect[4] = {0, 0, 10, 10};
    asset.draw(source.data(), rect, kGuiIdentity.data(), nullptr, chip, flipH, flipV);
    std::vector<Rect> out;
    // The texture is read only once a strip exists, so an asset that draws nothing gives an empty
    // vector without its texture being dereferenced.
    for (const auto& strip : drawing.record.strips)
      out.push_back(regionOf(strip, float(asset.texture()->width), float(asset.texture()->height)));
    return out;
  }

  nutmeg::testing::RecordingDrawLayer drawing;
};

TEST_F(GuiImageAssetTest, AnAssetReadsItsChipsLabelAndPathInBothLayoutForms) {
  const std::string xml = assetXml("strip", "strip.png", {{0, 0, 16, 8}, {16, 0, 16, 8}, {32, 4, 8, 4}},
                                   "<Convert16bit>1</Convert16bit>");
  std::string error;
  // The binary form is written from the same XML string, so one set of expectations can hold for
  // both. The writer reports problems through the string, which is checked before the file is
  // loaded.
  access.files["asset.gutb"] = tools::writeBinaryLayout(xml, "GUTL", error);
  ASSERT_EQ(error, "");
  access.files["asset.gut"] = xml;
  for (const char* name : {"asset.gut", "asset.gutb"}) {
    SCOPED_TRACE(name);
    GuiLayoutFile layout;
    ASSERT_EQ(layout.load(name, true), 0);
    GuiImageAsset asset(manager);
    asset.readFromElement(layout.elements(), true);
    EXPECT_EQ(asset.label(), NmQID("strip"));
    EXPECT_EQ(asset.path(), "strip.png");
    EXPECT_EQ(asset.filePath(), "strip.png");
    EXPECT_TRUE(asset.convert16Bit());
    ASSERT_EQ(asset.chipCount(), 3);
    EXPECT_EQ((std::array<int, 4>{asset.chip(2)->x, asset.chip(2)->y, asset.chip(2)->width, asset.chip(2)->height}),
              (std::array<int, 4>{32, 4, 8, 4}));
    EXPECT_FALSE(asset.isLoaded());  // load only
  }
}

TEST_F(GuiImageAssetTest, TheTableKeepsTheFirstAssetOfALabelAndStoresOneWithoutChipList) {
  addTexture("a.png", plainPicture(8, 8));
  addTexture("b.png", plainPicture(4, 4));
  addAsset("pic", "a.png", {});
  // The second asset under a known label is dropped. The pictures differ in size, so the path
  // "a.png" and the size 8 x 8 both show which of the two was kept.
  addAsset("pic", "b.png", {});
  GuiImageAsset* asset = layer->imageAssets->find(NmQID("pic"));
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->path(), "a.png");
  EXPECT_TRUE(asset->isLoaded());
  int32_t w = 0, h = 0;
  asset->getSize(w, h);
  EXPECT_EQ((std::array<int32_t, 2>{w, h}), (std::array<int32_t, 2>{8, 8}));

  // Without a chip list the entry is stored under its label, yet the asset itself keeps an empty
  // label and path. The table's key and the asset's own label can thus differ, which matters when
  // searching by one and comparing by the other.
  layer->imageAssets->addFromElement(element("<ImageAsset><Label>bare</Label><Path>a.png</Path></ImageAsset>"), false);
  GuiImageAsset* bare = layer->imageAssets->find(NmQID("bare"));
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->label().isEmpty());
  EXPECT_TRUE(bare->path().empty());
  // An empty ID finds nothing, even though the asset stored as "bare" has an empty label of its
  // own.
  EXPECT_EQ(layer->imageAssets->find(NmQID()), nullptr);
  EXPECT_EQ(layer->imageAssets->count(), 2);
}

TEST_F(GuiImageAssetTest, SourceRectanglesOfChipsGivenRectanglesAndFlips) {
  addTexture("sheet.png", plainPicture(64, 32));
  addAsset("chips", "sheet.png", {{0, 0, 16, 16}, {16, 0, 16, 8}, {32, 8, 16, 24}});
  addAsset("whole", "sheet.png", {});
  const GuiImageAsset& chips = *layer->imageAssets->find(NmQID("chips"));
  const GuiImageAsset& whole = *layer->imageAssets->find(NmQID("whole"));
  struct Row {
    const char* what;
    const GuiImageAsset* asset;
    // An empty initializer fills this with zeros, which stands for "no rectangle given".
    Rect source;
    int32_t chip;
    bool flipH, flipV;
    std::vector<Rect> expect;
  };
  // Chips are stored as position and size, while regions are written as two corners: {16, 0, 16,
  // 8} becomes {16, 0, 32, 8}. Index 3 is one past the last chip and draws nothing, whereas -1
  // selects the given rectangle.
  const Row rows[] = {
      {"chip 1 of 3", &chips, {}, 1, false, false, {{16, 0, 32, 8}}},
      {"chip 3 of 3 draws nothing", &chips, {}, 3, false, false, {}},
      {"no chip asked: the given rectangle", &chips, {2, 2, 10, 10}, -1, false, false, {{2, 2, 10, 10}}},
      {"no chips, nothing given: the whole picture", &whole, {}, 0, false, false, {{0, 0, 64, 32}}},
      {"no chips, a given rectangle", &whole, {4, 6, 20, 30}, 0, false, false, {{4, 6, 20, 30}}},
      {"flipped both ways", &chips, {}, 2, true, true, {{48, 32, 32, 8}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(drawn(*row.asset, row.source, row.chip, row.flipH, row.flipV), row.expect);
  }
}

TEST_F(GuiImageAssetTest, InLowModeChipsAreHalvedAndTheFullSizeDoubled) {
  // The mode is set before the asset loads its picture, so the 128 x 64 picture arrives as a 64 x
  // 32 texture. The chip {64, 32, 16, 16} is halved to {32, 16, 8, 8}, which is the region from
  // (32, 16) to (40, 24).
  manager->setTextureLowMode(1);
  addTexture("sheet.png", plainPicture(128, 64));
  addAsset("chips", "sheet.png", {{64, 32, 16, 16}});
  const GuiImageAsset& asset = *layer->imageAssets->find(NmQID("chips"));
  ASSERT_EQ(asset.texture()->width, 64);
  EXPECT_EQ(drawn(asset, {}, 0), (std::vector<Rect>{{32, 16, 40, 24}}));
  int32_t w = 0, h = 0;
  asset.getSize(w, h);
  EXPECT_EQ((std::array<int32_t, 2>{w, h}), (std::array<int32_t, 2>{64, 32}));
  asset.getFullSize(w, h);
  EXPECT_EQ((std::array<int32_t, 2>{w, h}), (std::array<int32_t, 2>{128, 64}));
}

TEST_F(GuiImageAssetTest, AnAtlasCellPathDrawsFromTheCellOfTheAtlasImage) {
  addTexture("atlas/ui.png", plainPicture(128, 128));
  access.files["/data/gui/textures/atlas/ui.xml"] =
      "<TextureAtlas><SubTexture name=\"button.png\" x=\"40\" y=\"20\" width=\"30\" height=\"12\"/></TextureAtlas>";
  // The atlas description is loaded before the assets, so that "button.png" resolves to a cell of
  // the atlas image rather than to a file of that name.
  ASSERT_NE(manager->loadAtlasInfo(nullptr, "ui.xml", "ui.png"), nullptr);
  addAsset("button", "button.png", {});
  addAsset("icons", "button.png", {{2, 2, 8, 4}});
  const GuiImageAsset& button = *layer->imageAssets->find(NmQID("button"));
  EXPECT_EQ(button.filePath(), "atlas/ui.png");
  ASSERT_TRUE(button.isLoaded());
  EXPECT_EQ(drawn(button, {}, 0), (std::vector<Rect>{{40, 20, 70, 32}}));
  // Given rectangles and chips count from the cell's corner at (40, 20), not from the atlas
  // image's corner: (2, 2) lands on (42, 22), and (10, 10) on (50, 30).
  EXPECT_EQ(drawn(button, {2, 2, 10, 10}, 0), (std::vector<Rect>{{42, 22, 50, 30}}));
  EXPECT_EQ(drawn(*layer->imageAssets->find(NmQID("icons")), {}, 0), (std::vector<Rect>{{42, 22, 50, 26}}));
  int32_t w = 0, h = 0;
  button.getSize(w, h);
  EXPECT_EQ((std::array<int32_t, 2>{w, h}), (std::array<int32_t, 2>{30, 12}));

  // Releasing the atlas cell's last user lets the atlas description go with the texture.
  const int32_t atlases = manager->getTextureManager()->atlasCount();
  layer->imageAssets->release(NmQID("icons"));
  EXPECT_EQ(manager->getTextureManager()->atlasCount(), atlases);  // "button" still holds the image
  layer->imageAssets->release(NmQID("button"));
  EXPECT_EQ(manager->getTextureManager()->atlasCount(), atlases - 1);
  EXPECT_FALSE(layer->imageAssets->isLoaded(NmQID("button")));
}

TEST_F(GuiImageAssetTest, LabelsSetByCodeAreKeptOrForgottenOnRelease) {
  addTexture("one.png", plainPicture(8, 8));
  addTexture("two.png", plainPicture(4, 4));
  GuiImageAssetTable& table = *layer->imageAssets.get();
  table.set(NmQID("face"), "one.png", false, false);
  table.set(NmQID("face"), "two.png", false, false);  // the same label: nothing changes
  GuiImageAsset* face = table.find(NmQID("face"));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->filePath(), "one.png");
  table.load(NmQID("face"));
  ASSERT_TRUE(face->isLoaded());
  EXPECT_EQ(manager->getTextureManager()->textureCount(), 1);

  face->set(NmQID("other"), "two.png", false, false);  // a new label lets the texture go at once
  EXPECT_FALSE(face->isLoaded());
  EXPECT_EQ(manager->getTextureManager()->textureCount(), 0);

  struct Row {
    bool keep;
    bool reloads;
  };
  for (const Row row : {Row{false, false}, Row{true, true}}) {
    SCOPED_TRACE(row.keep ? "kept" : "forgotten");
    table.set(NmQID("code"), "two.png", row.keep, false);
    // The pointer is used again after releaseAll, which relies on the table keeping the entry. A
    // forgotten entry loses its label and path, so loadAll then has nothing to load for it; a kept
    // one loads again.
    GuiImageAsset* code = table.find(NmQID("code"));
    code->loadTexture();
    ASSERT_TRUE(code->isLoaded());
    table.releaseAll(false);
    EXPECT_EQ(code->label() == NmQID("code"), row.keep);
    EXPECT_EQ(code->filePath().empty(), !row.keep);
    table.loadAll();
    EXPECT_EQ(code->isLoaded(), row.reloads);
    table.releaseAll(false);
    code->set(NmQID(), "", false, false);  // an empty label for the next row's fresh set
  }
}

TEST_F(GuiImageAssetTest, ACopyTakesTheDescriptionAndLoadsItsOwnTexture) {
  addTexture("sheet.png", plainPicture(32, 32));
  // The last argument leaves the source asset unloaded. That way the loaded texture found on the
  // copy further down must have been loaded by the copy itself.
  addAsset("chips", "sheet.png", {{1, 2, 3, 4}, {5, 6, 7, 8}}, true);
  GuiImageAssetTable other(manager);
  other.addCopy(*layer->imageAssets->find(NmQID("chips")));
  other.addCopy(*layer->imageAssets->find(NmQID("chips")));
  ASSERT_EQ(other.count(), 1);
  const GuiImageAsset* copy = other.find(NmQID("chips"));
  EXPECT_EQ(copy->chipCount(), 2);
  EXPECT_EQ(copy->chip(1)->height, 8);
  EXPECT_TRUE(copy->isLoaded());
  EXPECT_FALSE(layer->imageAssets->isLoaded(NmQID("chips")));
}

TEST_F(GuiImageAssetTest, AnAssetWithoutItsPictureDrawsNothingAndHasNoSize) {
  addAsset("lost", "missing.png", {{0, 0, 4, 4}});
  const GuiImageAsset& lost = *layer->imageAssets->find(NmQID("lost"));
  EXPECT_FALSE(lost.isLoaded());
  // Starting from -1 proves that the call writes zeros for a picture that could not be loaded,
  // rather than leaving the arguments alone.
  int32_t w = -1, h = -1;
  lost.getFullSize(w, h);
  EXPECT_EQ((std::array<int32_t, 2>{w, h}), (std::array<int32_t, 2>{0, 0}));
  const float rect[4] = {0, 0, 10, 10};
  lost.draw(nullptr, rect, kGuiIdentity.data(), nullptr, 0, false, false);
  EXPECT_TRUE(drawing.record.strips.empty());
}

}  // namespace
}  // namespace mk::gui
