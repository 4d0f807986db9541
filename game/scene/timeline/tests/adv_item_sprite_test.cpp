// Text and image items: what their drawers are made with (size, texture, blend), the
// references they keep, and the camera's screen view-projection over their placement.

#include <gtest/gtest.h>

#include <string>

#include "game/scene/timeline/tests/adv_staff_roll_fixture.h"
#include "gui/nutmeg/nmtexture.h"
#include "game/scene/adv_object_support.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/objects/adv_camera.h"
#include "gui/text/guitextimage.h"

namespace brisk::game {
namespace {

// Builds timeline items over the fixture's player and GUI manager and reads back what reached the
// sprite inside each one. The factories return a raw pointer that carries one reference, so each
// test ends by handing it to releaseHandle. Size, origin and blend are checked straight after
// creation, while the matrix is checked only after update, which is where the camera and the
// placement are combined.
class AdvItemSpriteTest : public ::testing::Test, public testing::StaffRollFixture {};

TEST_F(AdvItemSpriteTest, AnImageItemIsItsImagesSizeAboutItsCentre) {
  AdvRef<AdvImageSource> source = testing::readySource();
  // The count is taken first because readySource's own handle is already in it; only the
  // difference of one belongs to the item.
  const int32_t before = source->referenceCount();
  AdvItemSprite* item = AdvItemSprite::makeImage(player.get(), "logo", source.get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->referenceCount(), 1);
  EXPECT_EQ(source->referenceCount(), before + 1);
  EXPECT_EQ(item->name(), "");
  EXPECT_EQ(item->camera(), nullptr);
  EXPECT_EQ(item->textImage(), nullptr);
  EXPECT_EQ(item->sprite()->debugName(), "logo");
  // A still that has not loaded measures 8 x 8.
  EXPECT_EQ(item->width(), 8.0f);
  EXPECT_EQ(item->height(), 8.0f);
  EXPECT_EQ(item->sprite()->uniforms().size[0], 8.0f);
  EXPECT_EQ(item->sprite()->uniforms().size[1], 8.0f);
  EXPECT_EQ(item->sprite()->passState().blendMode, kAdvBlendNormal);
  releaseHandle(item);
  EXPECT_EQ(source->referenceCount(), before) << "the item's reference goes with it";
}

TEST_F(AdvItemSpriteTest, ATextItemTakesItsTexturesSizeAndItsTextAreasCentre) {
  for (const bool premultiplied : {false, true}) {
    SCOPED_TRACE(premultiplied);
    auto text = manager->createTextTexture(nutmeg::NmQID("Common"), "Credits", 24, 0);
    ASSERT_NE(text.get(), nullptr);
    // This is the text's area, not the texture's size. The item reports the area as its width and
    // height, while the sprite's size uniform carries the whole texture, margins included.
    int32_t width = 0, height = 0;
    text->getSize(&width, &height, false);
    ASSERT_GT(width, 0);
    AdvItemSprite* item = AdvItemSprite::makeText(player.get(), "Credits", "line", text.get(), premultiplied);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name(), "Credits");
    EXPECT_EQ(item->textImage(), text.get());
    EXPECT_EQ(item->sprite()->debugName(), "line");
    EXPECT_EQ(item->width(), float(width));
    EXPECT_EQ(item->height(), float(height));
    EXPECT_EQ(item->sprite()->passState().blendMode, premultiplied ? kAdvBlendPremultiplied : kAdvBlendNormal);
    const nutmeg::dw::NmTexture* texture = text->mainTexture.get();
    const float textureWidth = texture ? texture->width() : 0.0f;
    const float textureHeight = texture ? texture->height() : 0.0f;
    EXPECT_EQ(item->sprite()->uniforms().size[0], textureWidth);
    EXPECT_EQ(item->sprite()->uniforms().size[1], textureHeight);
    // The text's area, a margin into the texture, is centred on the item's place.
    EXPECT_EQ(item->sprite()->originX(), float(mk::gui::GuiTextImage::kMainMargin) + float(width) * 0.5f);
    EXPECT_EQ(item->sprite()->originY(), float(mk::gui::GuiTextImage::kMainMargin) + float(height) * 0.5f);
    releaseHandle(item);
  }
}

TEST_F(AdvItemSpriteTest, TheCamerasScreenViewProjectionPlacesTheItem) {
  AdvRef<AdvImageSource> source = testing::readySource();
  AdvItemSprite* item = AdvItemSprite::makeImage(player.get(), "logo", source.get());
  ASSERT_NE(item, nullptr);
  // A position is set before the first update so that an untouched identity matrix proves that
  // placement alone, without a camera, writes nothing to the block.
  item->setBasePosition({100.0f, -50.0f, 0.0f});
  item->update(0.0f);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(item->sprite()->uniforms().matrix[i], identity[i]) << "no camera: left";

  AdvCamera camera;
  camera.setViewSize(1280.0f, 720.0f);
  item->setCamera(&camera);
  // The scale is about the item's own centre, so it changes the matrix but not where the centre
  // lands below.
  item->setBaseScale(2.0f);
  item->update(0.0f);
  const AdvMat4 expected = mat4Multiply(camera.orthographicViewProjection(), item->worldMatrix());
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // The block is column-major and AdvMat4 is indexed by row and then column, so m[0][3], the x
      // translation, is found at element 12.
      EXPECT_FLOAT_EQ(item->sprite()->uniforms().matrix[column * 4 + row], expected.m[row][column]);
    }
  }
  // The item's centre lands at (100, -50) of a 1280 x 720 screen centred on the origin.
  const AdvVec4 centre = mat4TransformVec4(expected, {0.0f, 0.0f, 0.0f, 1.0f});
  // Half of 1280 is 640, so x is 100 / 640 = 0.15625 in clip space; y is -50 / 360, about -0.139,
  // with its sign kept.
  EXPECT_NEAR(centre.x / centre.w, 100.0f / 640.0f, 1e-5f);
  EXPECT_NEAR(centre.y / centre.w, -50.0f / 360.0f, 1e-5f);
  releaseHandle(item);
}

}  // namespace
}  // namespace brisk::game
