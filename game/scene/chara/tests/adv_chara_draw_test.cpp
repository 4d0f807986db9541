// A character drawn on llvmpipe: switching composite drawing on and off, its face parts placed by
// their layout records, the eyes clipped to the eye base in the composite, the passes of per-part and
// composite drawing (the composite rendered again only when something changed), and a reference
// picture of both ways.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/objects/adv_camera.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game {
namespace {

using testing::AdvDrawTest;
using testing::Rgba;

// Body 48 x 56; the face parts, each placed by a layout record at its centre relative to the
// body's (x right, y up).
struct PartPicture {
  int32_t index;
  const char* name;
  int w, h;
  uint32_t rgba;
  float x, y;
};
const PartPicture kBody{kAdvCharaBody, "mio_body", 48, 56, 0x3050C0FFu, 0.0f, 0.0f};
const PartPicture kFaceParts[] = {
    {kAdvCharaFace, "mio_face", 32, 32, 0xF0C8A0FFu, 0.0f, 4.0f},
    {kAdvCharaMouth, "mio_mouth", 10, 4, 0xC02030FFu, 0.0f, -4.0f},
    {kAdvCharaEyeBase, "mio_eye_base", 20, 6, 0xFFFFFFFFu, 0.0f, 8.0f},
    {kAdvCharaEyeLeft, "mio_eye_l", 8, 12, 0x101010FFu, -5.0f, 8.0f},
    {kAdvCharaEyeRight, "mio_eye_r", 8, 12, 0x106030FFu, 5.0f, 8.0f},
};

class AdvCharaDrawTest : public AdvDrawTest {
 public:
  void SetUp() override {
    AdvDrawTest::SetUp();
    command.id = "mio";
    command.img_base = kBody.name;
    command.eyeblink = 1;
  }
  void TearDown() override {
    player.loadedImages.clear();
    AdvDrawTest::TearDown();
  }

  // A loaded still of the picture's size and colour, under the path the character asks for (frames:
  // that many copies as an animation at 30 a second).
  AdvImageSource* addImage(const PartPicture& picture, int frameCount = 1) {
    data.writePng("chr/" + std::string(picture.name) + ".png", picture.w, picture.h, picture.rgba);
    std::vector<tovHandleData*> handles;
    for (int i = 0; i < frameCount; ++i) {
      const std::string file = "ws://chr/" + std::string(picture.name) + ".png";
      tovResourceArgs args{tovRESOURCE_ARGS_VERSION, file.c_str(), 7, nullptr, nullptr};
      tovHandleData* handle = nullptr;
      EXPECT_EQ(tovLoadResource(engine->instance, &args, &handle), tovSUCCESS) << file;
      handles.push_back(handle);
    }
    std::shared_ptr<AdvSpriteParams> animation;
    if (frameCount > 1) {
      animation = std::make_shared<AdvSpriteParams>();
      animation->anim_fps = 30.0f;
      animation->anim_loop = true;
    }
    AdvRef<AdvImageSource> source(new AdvImageSource(animation, handles));
    for (int i = 0; i < 2000 && !source->isReady() && !source->hasFailed(); ++i) {
      advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
    }
    EXPECT_TRUE(source->isReady()) << picture.name;
    player.loadedImages[path(picture.name)] = source;
    return source.get();
  }
  std::string path(const std::string& name) { return player.buildCharaPath(&command, name, nullptr); }

  // The character as the scene builds it: the body drawer (sprite shaders, centred), per-part drawing,
  // the body as part 0, and the face parts (but `leftOut`) placed against the body by their layout
  // records.
  AdvRef<AdvChara> build(bool faceParts, int bodyFrames = 1, int32_t leftOut = -1) {
    AdvImageSource* body = addImage(kBody, bodyFrames);
    AdvRef<AdvChara> chara(new AdvChara(&player, &command));
    AdvRef<AdvSprite> drawer(new AdvSprite(&player, kBody.name));
    drawer->setShaders(advSpriteVertexShader(&player), advSpritePixelShader(&player, kAdvSpriteShaderPlain));
    const AdvVec2 size{float(kBody.w), float(kBody.h)};
    const AdvVec2 centre{size.x / 2.0f, size.y / 2.0f};
    drawer->setSize(size.x, size.y);
    drawer->setOrigin(centre.x, centre.y);
    chara->setComposite(drawer.get(), kBody.w, kBody.h, false);
    chara->setPart(kAdvCharaBody, body, size, {}, centre, {});
    if (faceParts) {
      const AdvCharaLayout layout{centre, size, nullptr};
      for (const PartPicture& part : kFaceParts) {
        if (part.index == leftOut) continue;
        addImage(part);
        // The centre that puts the part's middle at (x, y) from the body's middle.
        const std::string spec = "<sprite sprite_w='" + std::to_string(part.w) + "' sprite_h='" +
                                 std::to_string(part.h) + "' center_x='" + std::to_string(part.w / 2.0f - part.x) +
                                 "' center_y='" + std::to_string(part.h / 2.0f + part.y) + "'/>";
        EXPECT_TRUE(readSpriteParams(*player.scriptEngine, path(part.name), spec.c_str()));
        chara->placeFacePart(layout, &command, part.index, part.name, {});
      }
    }
    return chara;
  }

  // Pixels of the target from the character's centre at (x, y), y up, scale 1.
  static void placeOn(AdvChara& chara, uint32_t width, uint32_t height, float x, float y) {
    const AdvMat4 view = orthoMatrix(-float(width) / 2.0f, float(width) / 2.0f, -float(height) / 2.0f,
                                     float(height) / 2.0f, -100.0f, 100.0f);
    const AdvMat4 m = mat4Multiply(view, mat4Translate(AdvMat4{}, {x, y, 0.0f}));
    if (chara.sprite()) chara.sprite()->setMatrix(&m.m[0][0]);
    for (const auto& [index, drawer] : chara.partDrawers()) drawer->setMatrix(&m.m[0][0]);
  }

  static size_t countOf(const std::vector<std::string>& markers, const std::string& label) {
    size_t n = 0;
    for (const std::string& marker : markers) n += marker == label;
    return n;
  }

  CharaCommand command;
};

TEST_F(AdvCharaDrawTest, FacePartsArePlacedByTheirLayoutRecords) {
  AdvRef<AdvChara> chara = build(true);
  ASSERT_EQ(chara->parts().size(), 6u);
  for (const PartPicture& part : kFaceParts) {
    SCOPED_TRACE(part.name);
    const AdvCharaPart& placed = chara->parts().at(part.index);
    EXPECT_FLOAT_EQ(placed.size.x, float(part.w));
    EXPECT_FLOAT_EQ(placed.size.y, float(part.h));
    EXPECT_FLOAT_EQ(placed.position.x, part.x);
    EXPECT_FLOAT_EQ(placed.position.y, part.y);
    // Per-part drawing puts the part's origin at its layout centre.
    const AdvSprite& drawer = *chara->partDrawers().at(part.index);
    EXPECT_EQ(drawer.debugName(), "AdvCharaParts");
    EXPECT_FLOAT_EQ(drawer.originX(), part.w / 2.0f - part.x);
    EXPECT_FLOAT_EQ(drawer.originY(), part.h / 2.0f + part.y);
  }
  // An empty name places nothing.
  chara->placeFacePart({}, &command, kAdvCharaCheek, "", {});
  EXPECT_EQ(chara->parts().count(kAdvCharaCheek), 0u);
}

TEST_F(AdvCharaDrawTest, CompositeSwitchesWithOpacityAndCopiesTheBodyDrawer) {
  AdvRef<AdvChara> chara = build(true);
  AdvSprite* body = chara->partDrawers().at(kAdvCharaBody).get();
  chara->refreshComposite();
  EXPECT_EQ(chara->compositeTexture(), nullptr);
  EXPECT_EQ(chara->sprite(), nullptr);

  chara->opacity = 0.5f;
  chara->refreshComposite();
  ASSERT_NE(chara->compositeTexture(), nullptr);
  const zvkTextureDesc* desc = zvkGetTextureDesc(chara->compositeTexture());
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->extent.width, 48u);
  EXPECT_EQ(desc->extent.height, 56u);
  AdvSprite* all = chara->sprite();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->debugName(), "AdvCharaAll");
  EXPECT_EQ(all->referenceCount(), 1);
  EXPECT_EQ(all->passState().vertexShader, body->passState().vertexShader);
  EXPECT_EQ(all->passState().fragmentShader, body->passState().fragmentShader);
  EXPECT_EQ(all->passState().blendMode, body->passState().blendMode);
  EXPECT_EQ(all->passState().texture0, chara->compositeTexture());
  EXPECT_FLOAT_EQ(all->quadWidth(), 48.0f);
  EXPECT_FLOAT_EQ(all->originY(), 28.0f);
  // An existing composite is left alone.
  zvkTextureData* texture = chara->compositeTexture();
  chara->refreshComposite();
  EXPECT_EQ(chara->compositeTexture(), texture);
  EXPECT_EQ(chara->sprite(), all);

  chara->opacity = 1.0f;
  chara->refreshComposite();
  EXPECT_EQ(chara->compositeTexture(), nullptr);
  EXPECT_EQ(chara->sprite(), nullptr);
  EXPECT_EQ(chara->partDrawers().at(kAdvCharaBody).get(), body);
  EXPECT_TRUE(chara->isPartsDirty());
}

TEST_F(AdvCharaDrawTest, EyesAreClippedToTheEyeBaseInTheComposite) {
  // The left eye (x 19, 12 rows around row 20) is taller than the eye base (rows 17-22).
  struct Case {
    bool eyeBase;
    std::vector<int> blackRows;
  };
  for (const Case& c : {Case{true, {17, 22}}, Case{false, {14, 25}}}) {
    SCOPED_TRACE(c.eyeBase);
    AdvRef<AdvChara> chara = build(true, 1, c.eyeBase ? -1 : kAdvCharaEyeBase);
    chara->opacity = 0.5f;
    chara->refreshComposite();
    ASSERT_NE(chara->compositeTexture(), nullptr);
    submit([&](zvkCommandBufferData* cb) { chara->prepare(cb); });
    const Rgba pixels = read(chara->compositeTexture());
    for (int row = 12; row <= 27; ++row) {
      SCOPED_TRACE(row);
      const bool black = row >= c.blackRows[0] && row <= c.blackRows[1];
      const std::array<int, 4> p = pixel(pixels, 48, 19, row);
      if (black) {
        EXPECT_LE(p[0], 0x14);
      } else {
        EXPECT_GE(p[0], 0xE0);  // the face (or the eye base beside the eye)
      }
    }
    // The body fills the composite, copied as it is.
    EXPECT_EQ(pixel(pixels, 48, 0, 0), (std::array<int, 4>{0x30, 0x50, 0xC0, 0xFF}));
  }
}

TEST_F(AdvCharaDrawTest, PassesOfPerPartAndCompositeDrawing) {
  AdvRef<AdvChara> chara = build(true, 2);
  zvkTextureData* target = makeSolid(96, 96, 0x000000FFu);
  chara->setTarget(target, player.getWhiteTexture());
  placeOn(*chara, 96, 96, 0.0f, 0.0f);

  {
    // Per-part: one pass per part, in index order, and no composite.
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* cb) { chara->draw(cb); });
    EXPECT_EQ(trace.markers, (std::vector<std::string>{"mio_body", "AdvCharaParts", "AdvCharaParts", "AdvCharaParts",
                                                       "AdvCharaParts", "AdvCharaParts"}));
  }
  chara->opacity = 0.5f;
  chara->refreshComposite();
  chara->setTarget(target, player.getWhiteTexture());
  placeOn(*chara, 96, 96, 0.0f, 0.0f);
  {
    // The composite: cleared, the six parts rendered into it, then shown by one drawer.
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* cb) { chara->draw(cb); });
    EXPECT_EQ(countOf(trace.markers, "clearTexture"), 1u);
    EXPECT_EQ(countOf(trace.markers, "update_chara"), 6u);
    EXPECT_EQ(countOf(trace.markers, "AdvCharaAll"), 1u);
    EXPECT_EQ(countOf(trace.markers, "AdvCharaParts"), 0u);
    EXPECT_FALSE(chara->isPartsDirty());
  }
  {
    // Nothing changed: the composite is shown as it is.
    chara->updateAnimation(0.0f);
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* cb) { chara->draw(cb); });
    EXPECT_EQ(trace.markers, (std::vector<std::string>{"AdvCharaAll"}));
  }
  {
    // The body's animation reaches its next frame: the composite is rendered again.
    chara->updateAnimation(1.0f / 30.0f);
    EXPECT_TRUE(chara->isPartsDirty());
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* cb) { chara->draw(cb); });
    EXPECT_EQ(countOf(trace.markers, "update_chara"), 6u);
  }
}

TEST_F(AdvCharaDrawTest, ACompositeCharacterWithFaceParts) {
  // Left: opaque, drawn part by part (the eyes whole). Right: at half opacity with a red tint through
  // the composite (the eyes clipped to the eye base), over grey.
  zvkTextureData* target = makeSolid(128, 64, 0x808080FFu);
  AdvRef<AdvChara> opaque = build(true);
  AdvRef<AdvChara> faded = build(true);
  faded->opacity = 0.5f;
  faded->addColor = {0.25f, 0.0f, 0.0f, 0.0f};
  for (AdvChara* chara : {opaque.get(), faded.get()}) {
    chara->refreshComposite();
    chara->setTarget(target, player.getWhiteTexture());
    chara->applyColours(nullptr);
  }
  placeOn(*opaque, 128, 64, -32.0f, 0.0f);
  placeOn(*faded, 128, 64, 32.0f, 0.0f);
  submit([&](zvkCommandBufferData* cb) {
    opaque->draw(cb);
    faded->draw(cb);
  });
  const zvkTextureDesc* desc = zvkGetTextureDesc(target);
  ASSERT_NE(desc, nullptr);
  nutmeg::testing::expectMatchesReference(read(target), desc->extent.width, desc->extent.height,
                                          std::string(ADV_CHARA_REFERENCE_DIR) + "/chara_composite.png");
}

}  // namespace
}  // namespace brisk::game
