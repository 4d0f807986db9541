// A timeline scene driven as a lane drives it, through its setters and its frame, on llvmpipe: the
// characters a "chara" key makes, keeps or replaces, which of them are drawn, the mask, the record
// order of the picture's parts, the background change with and without "inherit", the camera roll and
// the effect keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/chara/tests/adv_effect_test_support.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/chara/adv_effect_fade.h"
#include "game/scene/chara/adv_effect_flash.h"
#include "game/scene/chara/adv_effect_tear.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/scene/objects/adv_background.h"
#include "game/scene/timeline/adv_particle.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"
#include "game/scene/timeline/adv_item_sprite.h"
#include "game/scene/timeline/adv_staff_roll.h"
#include "game/shooting/adv_shooting.h"
#include "game/shooting/adv_shooting_hud.h"

namespace brisk::game {
namespace {

using testing::AdvEffectTest;
using testing::Rgba;

// Keys are built as script commands, handed to a scene through its setters and followed by a
// frame; the tests then read the scene's state, its draw list, or the labels and pixels of a
// recorded picture. Setters act at once, while the draw and mask lists, the camera roll and the
// value of a fade are read after a frame. Fixture and scene share two textures: the picture is
// recorded into the first and the character mask into the second. The tests compare commands by
// address, so the fixture keeps the ones it makes until its scene is gone.
constexpr float kTimelineSceneFrame = 1.0f / 32.0f;
// The height a character stands at to be seen in the middle of the screen by a camera at rest.
constexpr float kEyeLevel = 1550.0f;

// A render target of the fixture's screen size, held as the player holds its shared textures.
AdvTexture makeTarget(const char* name) {
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc.code = zvkTEXTURE_DESC_CODE;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  args.desc.extent = {AdvEffectTest::kWidth, AdvEffectTest::kHeight, 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  args.name = name;
  zvkTextureData* texture = nullptr;
  // An EXPECT, because a fatal ASSERT may only stand in a function that returns void. A failed
  // creation is therefore reported and the function still returns a holder.
  EXPECT_EQ(zvkCreateTexture(advDrawInstance(), &args, &texture), zvkSUCCESS);
  return AdvTexture(texture);
}

// The lane of a resolver that owns two scenes and drops their fades when the resolver asks its
// layers to.
class RecordingLane : public AdvStandInLane {
 public:
  RecordingLane(const AdvLaneArgs& args, const AdvTexture* first, const AdvTexture* second)
      : AdvStandInLane(args) {
    // Both scenes get this lane and its resolver, so a key set on one of them can reach the scenes
    // of the other lane through the resolver. The base is already constructed when "this" is
    // handed out.
    for (auto& scene : scenes) scene = makeAdvTimelineScene(args.player, this, first, second, args.resolver);
  }
  void releaseLayerEffects() override {
    // Counted so that a test can tell one call for the lane from a call for each of its scenes.
    ++releases;
    for (auto& scene : scenes) scene->dropFade();
  }
  AdvHolder<AdvTimelineScene> scenes[2];
  int releases = 0;
};

// Adds to the effect fixture two targets, one scene standing alone, and helpers that make
// definitions and keys. Tests that need lanes build their own scenes over the same two targets.
class AdvTimelineSceneTest : public AdvEffectTest {
 public:
  void SetUp() override {
    AdvEffectTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // targets would be created on a device that may not have come up.
    if (HasFatalFailure()) return;
    first = makeTarget("first");
    second = makeTarget("second");
    // Neither a lane nor a resolver. The scene takes the addresses of the two texture holders,
    // which is why both are filled before it is made.
    scene = makeAdvTimelineScene(&player, nullptr, &first, &second, nullptr);
    ASSERT_TRUE(scene);
  }
  void TearDown() override {
    // The order matters: characters and effects hand back pointers to their commands, so the scene
    // goes before the definitions, and the textures it draws into go after it. All of them go
    // before the base takes down what they were created on.
    scene.reset();
    definitions.clear();
    second.reset();
    first.reset();
    AdvEffectTest::TearDown();
  }

  // A "chara" definition of the id with a loaded body picture of that name (none: no image).
  CharaCommand* definition(const std::string& id, const std::string& image, uint32_t rgba = 0x3050C0FFu) {
    auto* made = command<CharaCommand>();
    made->id = id;
    made->img_base = image;
    // Comes after the id and image name are set, because the path under which the picture is filed
    // is built from the command.
    if (!image.empty()) addBody(*made, image, 24, 32, rgba);
    return made;
  }
  void addBody(CharaCommand& command, const std::string& image, int w, int h, uint32_t rgba) {
    data.writePng("chr/" + image + ".png", w, h, rgba);
    AdvRef<AdvImageSource> source = loadImage("ws://chr/" + image + ".png");
    ASSERT_TRUE(source) << image;
    // Filing the source under the path the player builds for this command makes the picture count
    // as loaded. A picture that fails to load stops only this helper; definition() still returns
    // its command.
    player.loadedImages[player.buildCharaPath(&command, image, nullptr)] = source;
  }
  // Makes a command with its default values and keeps it until TearDown. The returned pointer
  // stays good while the vector grows, since only the owning pointers move. Two calls give two
  // addresses, which is how the tests tell "the same key" from "another key" with equal contents.
  template <typename T>
  T* command() {
    auto made = std::make_unique<T>();
    T* raw = made.get();
    definitions.push_back(std::move(made));
    return raw;
  }
  // Depth comes first and the sideways position second: keyAt(300, 40) stands at x 40, y 1550, z
  // 300.
  static AdvCharaKey keyAt(float z, float x = 0.0f) {
    AdvCharaKey key;
    key.position = {x, kEyeLevel, z};
    return key;
  }
  // The step is in seconds. Tests call this before they read the draw list or the mask list, since
  // applying a key alone is not what they rely on to fill them.
  void frame(float dt = kTimelineSceneFrame) { scene->update(dt, 0, false); }
  std::vector<std::string> recordMarkers() {
    // The trace has to exist before the submit to collect its calls. It yields the labels in the
    // order they were recorded, and a failed call fails the test even when the labels are right.
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) { scene->record(commandBuffer); });
    testing::expectAllSucceeded(trace);
    return trace.markers;
  }

  AdvTexture first;
  AdvTexture second;
  AdvHolder<AdvTimelineScene> scene;
  std::vector<std::unique_ptr<ScenarioCommand>> definitions;
};

// ---- fog

TEST(AdvTimelineSceneFogTest, FogAlphaRampsBetweenItsDepthsAndStepsWhenTheyAreEqual) {
  struct Row {
    const char* label;
    float depthNear, depthFar, depth, expected;
  };
  // Half way: depth 200 is (200 - 100) / (300 - 100) = 0.5 along the ramp, so alpha is 0.2 + 0.5 *
  // (0.8 - 0.2) = 0.5. Outside the ramp alpha holds the nearer or farther density. With equal
  // depths the step belongs to the far side: 199 gives 0.2 and 200 already gives 0.8.
  const Row rows[] = {
      {"before the ramp", 100.0f, 300.0f, 50.0f, 0.2f},
      {"half way", 100.0f, 300.0f, 200.0f, 0.5f},
      {"past the ramp", 100.0f, 300.0f, 900.0f, 0.8f},
      {"equal depths, nearer", 200.0f, 200.0f, 199.0f, 0.2f},
      {"equal depths, at the depth", 200.0f, 200.0f, 200.0f, 0.8f},
      {"equal depths, farther", 200.0f, 200.0f, 500.0f, 0.8f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    AdvTimelineScene::Fog fog;
    fog.on = true;
    fog.densityNear = 0.2f;
    fog.densityFar = 0.8f;
    fog.depthNear = row.depthNear;
    fog.depthFar = row.depthFar;
    const float alpha = AdvTimelineScene::fogAlpha(fog, row.depth);
    // With both depths at 200 the ramp has no width, and a plain ramp formula at depth 200 would
    // divide 0 by 0.
    EXPECT_FALSE(std::isnan(alpha));
    EXPECT_NEAR(alpha, row.expected, 1e-6f);
  }
}

TEST_F(AdvTimelineSceneTest, AFogKeyTintsCharactersByDepthAndNoKeyTurnsItOff) {
  auto* bg = command<BgCommand>();
  bg->id = "room";
  ASSERT_TRUE(scene->setBackground(bg));
  auto* fogKey = command<FogCommand>();
  // Colour components run from 0 to 255 and reach the character as 0 to 1, so 51 becomes 0.2. The
  // fourth component of the character's colour is the fog's alpha at its depth, not this 255.
  fogKey->color = {255.0f, 0.0f, 51.0f, 255.0f};
  fogKey->density_near = 0.25f;
  fogKey->density_far = 0.75f;
  fogKey->depth_near = 300.0f;
  fogKey->depth_far = 300.0f;  // a step, no ramp
  scene->setFogKey(fogKey);
  CharaCommand* nearer = definition("near", "near");
  CharaCommand* farther = definition("far", "far");
  // As a lane does, the keys come again every frame (the fog takes the depth of the frame before).
  for (int i = 0; i < 2; ++i) {
    scene->applyCharaKey(nearer, keyAt(100.0f), false, 0);
    scene->applyCharaKey(farther, keyAt(400.0f), false, 0);
    frame();
  }
  const auto& nearColour = scene->chara("near")->addColor;
  EXPECT_FLOAT_EQ(nearColour[0], 1.0f);
  EXPECT_FLOAT_EQ(nearColour[2], 0.2f);
  // Depth 100 lies before the step at 300 and takes the near density; the other character, at 400,
  // takes the far one.
  EXPECT_FLOAT_EQ(nearColour[3], 0.25f);
  EXPECT_FLOAT_EQ(scene->chara("far")->addColor[3], 0.75f);
  scene->setFogKey(nullptr);
  EXPECT_FALSE(scene->fog().on);
  // Taking the key away resets the fog's values as well as its switch, so the old 0.75 does not
  // linger.
  EXPECT_EQ(scene->fog().densityFar, 0.0f);
}

// ---- characters

TEST_F(AdvTimelineSceneTest, AKeyOfTheSameDefinitionMovesItsCharacterAndAnotherDefinitionReplacesIt) {
  CharaCommand* mio = definition("mio", "mio_a");
  scene->applyCharaKey(mio, keyAt(200.0f), false, 0);
  AdvChara* made = scene->chara("mio");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->command(), mio);
  ASSERT_TRUE(made->partDrawers().count(kAdvCharaBody));
  EXPECT_EQ(made->partDrawers().at(kAdvCharaBody)->debugName(), "mio_a");
  // The quad takes the width of the body picture, which definition() writes as 24 by 32.
  EXPECT_EQ(made->partDrawers().at(kAdvCharaBody)->quadWidth(), 24.0f);

  AdvCharaKey moved = keyAt(300.0f, 40.0f);
  moved.opacity = 0.5f;
  moved.sortOffset = 7.0f;
  scene->applyCharaKey(mio, moved, false, 0);
  EXPECT_EQ(scene->chara("mio"), made) << "the same definition keeps its character";
  // Read without a frame in between: applying a key places the character at once.
  EXPECT_EQ(made->basePosition(), (AdvVec3{40.0f, kEyeLevel, 300.0f}));
  EXPECT_EQ(made->opacity, 0.5f);
  EXPECT_EQ(made->sortOffset, 7.0f);
  moved.opacity = 0.25f;
  // Only the flag and the opacity differ from the call before. With the flag set, the key's 0.25
  // is not taken and the 0.5 already there stands.
  scene->applyCharaKey(mio, moved, true, 0);
  EXPECT_EQ(made->opacity, 0.5f) << "the first scene keeps its opacity";

  // Same id, other command. Characters are filed by id, so this takes the place of the first one
  // instead of standing beside it. From here "made" is only compared, because the scene no longer
  // holds that character.
  CharaCommand* other = definition("mio", "mio_b");
  other->opacity = 0.75f;
  scene->applyCharaKey(other, keyAt(200.0f), false, 0);
  ASSERT_NE(scene->chara("mio"), made);
  EXPECT_EQ(scene->chara("mio")->command(), other);
  EXPECT_EQ(scene->charas().size(), 1u);
  // The base opacity comes from the definition in use. The second argument is what an id without a
  // character gives back, so -1 tells "not found" from a real opacity.
  EXPECT_EQ(scene->getBaseOpacity("mio", -1.0f), 0.75f);
  EXPECT_EQ(scene->getBaseOpacity("ren", -1.0f), -1.0f);
}

TEST_F(AdvTimelineSceneTest, KeysWithoutAnImageFallBackOnThePlaceholderOrTheCharacterInUse) {
  // No image: a 16 x 16 "no texture" placeholder through the composite.
  scene->applyCharaKey(definition("ghost", ""), keyAt(200.0f), false, 0);
  AdvChara* ghost = scene->chara("ghost");
  ASSERT_NE(ghost, nullptr);
  ASSERT_NE(ghost->compositeTexture(), nullptr);
  EXPECT_EQ(ghost->compositeWidth(), 16);
  ASSERT_NE(ghost->sprite(), nullptr);
  EXPECT_EQ(ghost->sprite()->quadWidth(), 16.0f);

  // ignore_image with nobody to fall back on: ignored.
  CharaCommand* nobody = definition("nobody", "");
  nobody->ignore_image = true;
  scene->applyCharaKey(nobody, keyAt(200.0f), false, 0);
  EXPECT_EQ(scene->chara("nobody"), nullptr);

  // rotation_only over a character in use: the same character, turned by the key, kept in place.
  CharaCommand* mio = definition("mio", "mio_a");
  scene->applyCharaKey(mio, keyAt(200.0f, 10.0f), false, 0);
  AdvChara* used = scene->chara("mio");
  // Another command with the id of a character in use would normally replace it; rotation_only
  // prevents that. Of the key only the 30 degree rotation is taken, while its x of 99 and depth of
  // 500 are ignored.
  CharaCommand* turn = definition("mio", "");
  turn->rotation_only = true;
  AdvCharaKey turned = keyAt(500.0f, 99.0f);
  turned.rotation = {0.0f, 0.0f, 30.0f};
  scene->applyCharaKey(turn, turned, false, 0);
  EXPECT_EQ(scene->chara("mio"), used);
  EXPECT_EQ(used->basePosition(), (AdvVec3{10.0f, kEyeLevel, 200.0f}));
  EXPECT_EQ(used->baseRotation(), (AdvVec3{0.0f, 0.0f, 30.0f}));
}

// The limit includes its own value: 63.9 is left out and 64.0 is drawn. The two characters at 300
// check that the list keeps entries with equal keys, where a map of unique keys would lose one.
TEST_F(AdvTimelineSceneTest, CharactersNearerThanDepth64AreNotDrawnAndEqualKeysAreBothDrawn) {
  scene->applyCharaKey(definition("a", "a"), keyAt(63.9f), false, 0);
  scene->applyCharaKey(definition("b", "b"), keyAt(64.0f), false, 0);
  scene->applyCharaKey(definition("c", "c"), keyAt(300.0f), false, 0);
  scene->applyCharaKey(definition("d", "d"), keyAt(300.0f), false, 0);
  frame();
  const AdvDrawList& list = scene->drawList();
  ASSERT_EQ(list.size(), 3u);
  std::vector<AdvObject*> order;
  // The list runs from the nearest to the farthest, so it is walked backwards. Equal keys keep
  // their filing order, which the backward walk turns round: d was filed after c and comes out
  // before it.
  for (auto it = list.rbegin(); it != list.rend(); ++it) order.push_back(it->second.get());
  // From the farthest: the later filed of the two at 300 first, then the one at 64.
  EXPECT_EQ(order[0], scene->chara("d"));
  EXPECT_EQ(order[1], scene->chara("c"));
  EXPECT_EQ(order[2], scene->chara("b"));
  EXPECT_EQ(list.begin()->first, 64.0f);
}

// Goes through both states of one scene in turn, so the second half also shows that the white mask
// of the first picture is not left over.
TEST_F(AdvTimelineSceneTest, WithoutAMaskCharacterTheMaskIsWhiteAndAMaskCharacterDrawsIntoItFirst) {
  scene->applyCharaKey(definition("mio", "mio", 0xFF0000FFu), keyAt(200.0f), false, 0);
  frame();
  std::vector<std::string> markers = recordMarkers();
  EXPECT_EQ(std::count(markers.begin(), markers.end(), "StencilMask"), 0);
  // The character shows in the middle of the picture, unmasked.
  EXPECT_EQ(pixel(read(first.get()), kWidth, kWidth / 2, kHeight / 2), (std::array<int, 4>{255, 0, 0, 255}));
  const Rgba mask = read(second.get());
  // All four channels of all pixels are checked, since a mask that was white only in the middle
  // would still pass the pixel test above.
  for (size_t i = 0; i < mask.size(); ++i) ASSERT_EQ(mask[i], 255) << i;

  CharaCommand* cut = definition("cut", "cut", 0xFFFFFFFFu);
  AdvCharaKey maskKey = keyAt(200.0f);
  maskKey.mask = true;
  scene->applyCharaKey(cut, maskKey, false, 0);
  frame();
  ASSERT_EQ(scene->maskList().size(), 1u);
  EXPECT_EQ(scene->drawList().size(), 1u) << "a mask character is not in the draw list";
  markers = recordMarkers();
  ASSERT_FALSE(markers.empty());
  // The mask has to come before the picture in the same recording, as the picture's parts are
  // drawn with it.
  EXPECT_EQ(markers.front(), "StencilMask");
  const Rgba cutMask = read(second.get());
  // The mask holds the cut's square in the middle and nothing in the corner.
  EXPECT_EQ(pixel(cutMask, kWidth, 0, 0)[3], 0);
  EXPECT_GT(pixel(cutMask, kWidth, kWidth / 2, kHeight / 2)[3], 0);
}

TEST_F(AdvTimelineSceneTest, ThePictureIsRecordedInItsOrder) {
  auto* bg = command<BgCommand>();
  bg->id = "room";
  ASSERT_TRUE(scene->setBackground(bg));
  scene->applyCharaKey(definition("mio", "mio"), keyAt(200.0f), false, 0);
  auto* flashKey = command<EffectFlashCommand>();
  flashKey->duration = 100;
  flashKey->interval = 100;
  auto* waveKey = command<EffectWaveFlashCommand>();
  auto* tearKey = command<EffectTearCommand>();
  tearKey->type = 2;
  tearKey->duration = 500;
  auto* fadeKey = command<EffectFadeCommand>();
  fadeKey->type = "fadein";
  fadeKey->pattern = "wipe";
  fadeKey->time = 500;
  addPattern(fadeKey, "wipe", 16, 16, testing::solidPixels(16, 16, 0x808080FFu));
  // The gunfire of a run begun, as a lane's shooting keys leave it.
  scene->shooting()->setEnvironment(command<ShootingEnvCommand>());
  scene->shooting()->setBegin(command<ShootingBeginCommand>());
  // With the clock stopped, the effects advance only by the step below. At 40 milliseconds the 500
  // millisecond fade is still running, so it has something to record.
  stopClock();
  scene->setFlashKey(flashKey);
  scene->setTearKey(tearKey);
  scene->setFadeKey(fadeKey);
  scene->setWaveFlashKey(waveKey);
  stepMilliseconds(40);
  frame();
  frame();  // the flash's first pulse

  const std::vector<std::string> markers = recordMarkers();
  const auto at = [&](const std::string& label) {
    // The index of the first such label, or the size of the list when there is none. The loop
    // therefore checks for presence first; a missing label would otherwise count as standing after
    // all the others.
    return std::find(markers.begin(), markers.end(), label) - markers.begin();
  };
  // The white mask, the background, the characters, the gunfire, then the screen effects.
  const std::vector<std::string> expected = {"clearTexture",      "room",        "mio",        "AdvShooting",
                                             "effect_flash",      "wave_flash_copy", "effect_wave_flash",
                                             "effect_tear",       "effect_mask"};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    ASSERT_LT(at(expected[i]), static_cast<std::ptrdiff_t>(markers.size()));
    if (i > 0) {
      // Only neighbours in the expected list are compared, which is enough to fix the whole order
      // and leaves room for other labels between them.
      EXPECT_LT(at(expected[i - 1]), at(expected[i]));
    }
  }
}

// ---- background

TEST_F(AdvTimelineSceneTest, ABackgroundWithInheritKeepsTheSceneAndOneWithoutClearsItButAPatternFade) {
  auto* room = command<BgCommand>();
  room->id = "room";
  ASSERT_TRUE(scene->setBackground(room));
  // The result tells whether the background changed, so the one in use and null both give false
  // and leave the scene as it is.
  EXPECT_FALSE(scene->setBackground(room)) << "the background in use";
  EXPECT_FALSE(scene->setBackground(nullptr));
  ASSERT_NE(scene->lighting(), nullptr);

  // Puts one of each thing a background change can clear into the scene. The fade's pattern is the
  // parameter because it decides whether the fade survives: "black" is a colour, "wipe" an image.
  const auto fill = [&](const char* pattern) {
    scene->applyCharaKey(definition("mio", "mio"), keyAt(200.0f), false, 0);
    auto* flashKey = command<EffectFlashCommand>();
    auto* tearKey = command<EffectTearCommand>();
    auto* waveKey = command<EffectWaveFlashCommand>();
    // One key serves both blurs, since the background and the characters keep separate effects
    // even for the same command.
    auto* gaussianKey = command<EffectGaussianCommand>();
    auto* fadeKey = command<EffectFadeCommand>();
    fadeKey->pattern = pattern;
    auto* rotation = command<CameraRotationCommand>();
    scene->setFlashKey(flashKey);
    scene->setTearKey(tearKey);
    scene->setWaveFlashKey(waveKey);
    scene->setBackgroundGaussianKey(gaussianKey);
    scene->setCharaGaussianKey(gaussianKey);
    scene->setFadeKey(fadeKey);
    scene->setCameraRotationKey(rotation);
  };
  // The fade is left out, because it follows a rule of its own and is checked by itself.
  const auto full = [&]() {
    return scene->chara("mio") && scene->flash() && scene->tear() && scene->waveFlash() &&
           scene->backgroundGaussian() && scene->charaGaussian() && scene->cameraRotation();
  };

  fill("black");
  ASSERT_TRUE(full());
  auto* kept = command<BgCommand>();
  kept->id = "kept";
  kept->inherit = true;
  // Taken before the change, so that the comparison shows the same lighting object was kept and
  // not an equal one made anew.
  AdvLighting* lighting = scene->lighting();
  ASSERT_TRUE(scene->setBackground(kept));
  EXPECT_EQ(scene->background()->command(), kept);
  EXPECT_TRUE(full());
  EXPECT_NE(scene->fade(), nullptr);
  EXPECT_EQ(scene->lighting(), lighting) << "inherit keeps the lighting too";

  auto* cleared = command<BgCommand>();
  cleared->id = "cleared";
  ASSERT_TRUE(scene->setBackground(cleared));
  EXPECT_TRUE(scene->charas().empty());
  EXPECT_EQ(scene->flash(), nullptr);
  EXPECT_EQ(scene->tear(), nullptr);
  EXPECT_EQ(scene->waveFlash(), nullptr);
  EXPECT_EQ(scene->backgroundGaussian(), nullptr);
  EXPECT_EQ(scene->charaGaussian(), nullptr);
  EXPECT_EQ(scene->cameraRotation(), nullptr);
  EXPECT_EQ(scene->fade(), nullptr) << "a colour fade goes";

  // The change before has emptied the scene, so everything is put back, this time with the image
  // pattern. What stays afterwards can then be put down to the pattern alone.
  fill("wipe");
  auto* again = command<BgCommand>();
  again->id = "again";
  ASSERT_TRUE(scene->setBackground(again));
  EXPECT_TRUE(scene->charas().empty());
  EXPECT_NE(scene->fade(), nullptr) << "a fade with an image pattern stays";
}

// ---- camera rotation

TEST_F(AdvTimelineSceneTest, TheCameraRollReachesItsEndAfterTheDurationAndStays) {
  auto* key = command<CameraRotationCommand>();
  key->rot = 90.0f;
  key->duration = 500.0f;
  scene->setCameraRotationKey(key);
  AdvCameraRotation* rotation = scene->cameraRotation();
  ASSERT_NE(rotation, nullptr);
  // The key gives degrees and the camera holds radians: 90 degrees is about 1.5708.
  const float quarter = 90.0f * 0.0174532924f;
  // A frame shows the time that had passed before it. Of the 500 milliseconds the first frame
  // shows 0, the second 250, which is half of the roll, and the third 500.
  frame(0.25f);
  EXPECT_FLOAT_EQ(scene->camera().roll(), 0.0f);
  frame(0.25f);
  EXPECT_FLOAT_EQ(scene->camera().roll(), quarter * 0.5f);
  scene->setCameraRotationKey(key);
  EXPECT_EQ(scene->cameraRotation(), rotation) << "the same key does not restart";
  scene->setCameraRotationKey(nullptr);
  EXPECT_EQ(scene->cameraRotation(), rotation) << "no key keeps the rotation";
  // The first of these four frames reaches the end and the other three run past it, so a roll that
  // was not held at its end would show more than a quarter turn.
  for (int i = 0; i < 4; ++i) frame(0.25f);
  EXPECT_FLOAT_EQ(scene->camera().roll(), quarter);
  EXPECT_EQ(scene->camera().viewWidth(), 1024.0f);

  // Without a duration the roll is at its end at once.
  auto* sudden = command<CameraRotationCommand>();
  // 45 degrees is half of the quarter turn. The step of zero seconds shows that the end is reached
  // without any time passing, and that a zero duration is not divided by.
  sudden->rot = 45.0f;
  scene->setCameraRotationKey(sudden);
  frame(0.0f);
  EXPECT_FLOAT_EQ(scene->camera().roll(), quarter * 0.5f);
}

// ---- effect keys

TEST_F(AdvTimelineSceneTest, ACompletedFadeOutIsDroppedByTheNextFadeKeyAndTheNewFadeStartsAFrameLater) {
  stopClock();
  auto* fadeOut = command<EffectFadeCommand>();
  fadeOut->type = "fadeout";
  fadeOut->time = 100;
  scene->setFadeKey(fadeOut);
  AdvEffectFade* running = scene->fade();
  ASSERT_NE(running, nullptr);
  scene->setFadeKey(nullptr);
  EXPECT_EQ(scene->fade(), running) << "a fade outlives frames without a key";
  // 50 and then 60 milliseconds make 110, past the fade's 100. The clock alone is not enough: the
  // frame after each step is what brings the fade up to date.
  stepMilliseconds(50);
  frame();
  scene->setFadeKey(fadeOut);
  EXPECT_EQ(scene->fade(), running) << "half way, the same key goes on";
  stepMilliseconds(60);
  frame();
  EXPECT_EQ(running->value(), 0.0f);
  // Dropping the finished fade uses up this call, and the same key starts a new fade only on the
  // next one. Code that sets the key once per frame therefore has one frame without a fade.
  scene->setFadeKey(fadeOut);
  EXPECT_EQ(scene->fade(), nullptr) << "complete, even its own key drops it";
  scene->setFadeKey(fadeOut);
  ASSERT_NE(scene->fade(), nullptr);
  EXPECT_EQ(scene->fade()->command(), fadeOut);
  frame();

  auto* fadeIn = command<EffectFadeCommand>();
  fadeIn->type = "fadein";
  // The fade begun just above is not complete, since the clock has not moved, so the new key takes
  // its place in this same call.
  scene->setFadeKey(fadeIn);
  ASSERT_NE(scene->fade(), nullptr);
  EXPECT_EQ(scene->fade()->command(), fadeIn) << "another key replaces a running fade";
}

// The effects differ in what counts as the same key: a tear goes by its type, while a flash goes
// by the command itself. Unlike a fade, all three are dropped as soon as their key is null.
TEST_F(AdvTimelineSceneTest, FlashTearAndGaussianKeysKeepReplaceOrDropTheirEffects) {
  auto* tear3 = command<EffectTearCommand>();
  tear3->type = 3;
  auto* alsoTear3 = command<EffectTearCommand>();
  alsoTear3->type = 3;
  auto* tear7 = command<EffectTearCommand>();
  tear7->type = 7;
  scene->setTearKey(tear3);
  AdvEffectTear* tear = scene->tear();
  // A different command with an equal type. The pointer comparison shows that the running tear was
  // kept and not restarted.
  scene->setTearKey(alsoTear3);
  EXPECT_EQ(scene->tear(), tear) << "a key of the same type lets the tear go on";
  scene->setTearKey(tear7);
  ASSERT_NE(scene->tear(), nullptr);
  EXPECT_EQ(scene->tear()->command(), tear7);
  scene->setTearKey(nullptr);
  EXPECT_EQ(scene->tear(), nullptr);

  auto* flashA = command<EffectFlashCommand>();
  auto* flashB = command<EffectFlashCommand>();
  scene->setFlashKey(flashA);
  AdvEffectFlash* flash = scene->flash();
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->drawer()->debugName(), "effect_flash");
  // The flash draws onto the picture and reads the second texture, the one with the mask, over a
  // quad as wide as the screen.
  EXPECT_EQ(flash->drawer()->passState().target, first.get());
  EXPECT_EQ(flash->drawer()->passState().texture1, second.get());
  EXPECT_EQ(flash->drawer()->passState().extraUniformBuffer, scene->frameColor(1).buffer.get());
  EXPECT_EQ(flash->drawer()->quadWidth(), float(kWidth));
  scene->setFlashKey(flashA);
  EXPECT_EQ(scene->flash(), flash);
  // Both flash keys hold the same default values, so only their addresses can tell them apart, and
  // that is enough to replace the effect.
  scene->setFlashKey(flashB);
  EXPECT_EQ(scene->flash()->command(), flashB);
  scene->setFlashKey(nullptr);
  EXPECT_EQ(scene->flash(), nullptr);

  auto* blur = command<EffectGaussianCommand>();
  scene->setBackgroundGaussianKey(blur);
  AdvEffectGaussian* gaussian = scene->backgroundGaussian();
  scene->setBackgroundGaussianKey(blur);
  EXPECT_EQ(scene->backgroundGaussian(), gaussian);
  EXPECT_EQ(scene->charaGaussian(), nullptr) << "each track has its own slot";
  scene->setBackgroundGaussianKey(nullptr);
  EXPECT_EQ(scene->backgroundGaussian(), nullptr);
}

TEST_F(AdvTimelineSceneTest, AWaveFlashStopDropsEveryFadeOfBothLanes) {
  // Borrowed pointers: the resolver owns the lanes it gets from the factory. The list is declared
  // before the resolver because the factory holds a reference to it.
  std::vector<RecordingLane*> lanes;
  AdvHolder<AdvLaneResolver> resolver(new AdvLaneResolver(&player, [&](const AdvLaneArgs& args) {
    auto* lane = new RecordingLane(args, &first, &second);
    lanes.push_back(lane);
    return AdvHolder<AdvLane>(lane);
  }));
  ASSERT_EQ(lanes.size(), 2u);
  auto* fadeKey = command<EffectFadeCommand>();
  fadeKey->pattern = "wipe";
  for (RecordingLane* lane : lanes) {
    for (auto& laneScene : lane->scenes) laneScene->setFadeKey(fadeKey);
  }
  AdvTimelineScene& own = *lanes[0]->scenes[1];
  auto* wave = command<EffectWaveFlashCommand>();
  own.setWaveFlashKey(wave);
  ASSERT_NE(own.waveFlash(), nullptr);
  EXPECT_NE(own.fade(), nullptr) << "a wave flash without stop leaves the fades";

  auto* stop = command<EffectWaveFlashCommand>();
  stop->stop = true;
  // The stop travels from this one scene to the resolver, from there to releaseLayerEffects of
  // both lanes, and so to all four scenes. The key itself starts no wave flash and ends the
  // running one.
  own.setWaveFlashKey(stop);
  EXPECT_EQ(own.waveFlash(), nullptr);
  for (RecordingLane* lane : lanes) {
    // Exactly one, for two reasons: the earlier wave flash without stop must not have asked for a
    // release, and the stop must ask each lane once.
    EXPECT_EQ(lane->releases, 1);
    for (auto& laneScene : lane->scenes) EXPECT_EQ(laneScene->fade(), nullptr);
  }
}

// The three characters cover the two conditions: the first has a mouth image and a layout, the
// second a layout but no mouth, the third a mouth but no layout.
TEST_F(AdvTimelineSceneTest, OnlyCharactersWithAMouthAndALayoutRecordBreathe) {
  CharaCommand* talker = definition("talker", "talker");
  talker->img_mouth = "talker_mouth";
  CharaCommand* silent = definition("silent", "silent");
  CharaCommand* unlaid = definition("unlaid", "unlaid");
  unlaid->img_mouth = "unlaid_mouth";
  ASSERT_TRUE(readSpriteParams(*player.scriptEngine, player.buildCharaPath(talker, "talker", nullptr),
                               "<sprite sprite_w='24' sprite_h='32' center_x='12' center_y='16' mouth_x='12' mouth_y='20' "
                               "dir='0.5,1,0'/>"));
  ASSERT_TRUE(readSpriteParams(*player.scriptEngine, player.buildCharaPath(silent, "silent", nullptr),
                               "<sprite sprite_w='24' sprite_h='32' center_x='12' center_y='16'/>"));
  // The characters have to be in the scene before the breath key is set, as the emitter is looked
  // for right after that call without a frame.
  for (CharaCommand* d : {talker, silent, unlaid}) scene->applyCharaKey(d, keyAt(200.0f), false, 0);

  scene->setBreathKey(nullptr);
  EXPECT_FALSE(scene->chara("talker")->hasEmitter(AdvChara::kBreathEmitter)) << "no key, no breath";
  auto* breath = command<EffectBreathCommand>();
  scene->setBreathKey(breath);
  EXPECT_EQ(scene->breathKey(), breath);
  ASSERT_TRUE(scene->chara("talker")->hasEmitter(AdvChara::kBreathEmitter));
  EXPECT_FALSE(scene->chara("silent")->hasEmitter(AdvChara::kBreathEmitter));
  EXPECT_FALSE(scene->chara("unlaid")->hasEmitter(AdvChara::kBreathEmitter));
  AdvParticle* emitter = scene->chara("talker")->emitters().at(AdvChara::kBreathEmitter).get();
  // The emitter sits at the mouth, measured from the layout's centre with y pointing up: x is 12 -
  // 12 = 0 and y is 16 - 20 = -4.
  EXPECT_EQ(emitter->param().gen_pos, (AdvVec3{0.0f, -4.0f, 0.0f}));
  EXPECT_EQ(emitter->param().force_vector, (AdvVec3{50.0f, 90.0f, 0.0f}));
  EXPECT_EQ(emitter->param().quantity, 0);
  EXPECT_EQ(emitter->param().lifetime, 3000);

  scene->setBreathKey(command<EffectBreathCommand>());
  EXPECT_EQ(scene->chara("talker")->emitters().at(AdvChara::kBreathEmitter).get(), emitter)
      << "a character keeps the breath it has";
  // A null key gives no new breath, but it does not take away one that a character already has.
  scene->setBreathKey(nullptr);
  EXPECT_TRUE(scene->chara("talker")->hasEmitter(AdvChara::kBreathEmitter));
}

TEST_F(AdvTimelineSceneTest, HudAndStaffRollSpritesAreFiledInFrontOfTheCamera) {
  scene->placeCamera(1024.0f, 600.0f, {0.0f, -1550.0f, -720.0f}, {}, 720.0f, 0.0f);
  ASSERT_NE(scene->hud()->createImageAt(kHudGaugeFrame, "frame", nullptr, nullptr, {}, 1.0f), nullptr);
  ASSERT_NE(scene->hud()->createImageAt(kHudRadar, "radar", nullptr, nullptr, {}, 1.0f), nullptr);

  auto root = player.scriptEngine->loadScript("game/scr/roll.xml", "<node><staffroll id='credits'/></node>");
  ASSERT_TRUE(root);
  // This points into the tree held by root, so root has to stay in scope while the scene uses the
  // key.
  auto* roll = dynamic_cast<StaffrollCommand*>(root->getFirstChild());
  ASSERT_NE(roll, nullptr);
  roll->readParameters();
  // Set after readParameters so that reading the attributes cannot replace it. The span is in
  // milliseconds, which puts the frame of 0.5 seconds half way through the roll.
  roll->timespanValue = 1000;
  // The credits must be filed under this path before the key is set: a roll whose file is not
  // loaded is cleared and counts as done.
  ASSERT_TRUE(readStaffrollSpec(*player.scriptEngine, player.buildStaffrollPath(roll, roll->id),
                                "<staffroll><images><image name='logo'/></images>"
                                "<items><item mode='9' pos='0' data='0'/></items></staffroll>"));
  scene->setStaffRollKey(roll);
  EXPECT_FALSE(scene->isStaffRollDone());
  EXPECT_FALSE(scene->isSettled());
  frame(0.5f);  // half way up: the line is on the screen

  std::vector<std::pair<float, AdvObject*>> filed;
  for (const auto& [key, object] : scene->drawList()) filed.emplace_back(key, object.get());
  ASSERT_EQ(filed.size(), 3u);
  // |camera z| less a hundredth for each step of the element's key.
  EXPECT_EQ(filed[0], (std::pair<float, AdvObject*>{720.0f - 54 * 0.01f, scene->hud()->element(kHudRadar)}));
  // The gauge frame is one step in front of the camera's 720 and gets 719.99; the radar is 54
  // steps in front and gets 719.46. The list is sorted by rising key, so the radar comes first and
  // the roll's line, at 720, last.
  EXPECT_EQ(filed[1], (std::pair<float, AdvObject*>{720.0f - 0.01f, scene->hud()->element(kHudGaugeFrame)}));
  EXPECT_EQ(filed[2].first, 720.0f) << "the staff roll's line";
  for (const auto& [key, object] : scene->drawList()) {
    // HUD images and the roll share the frame colour with index 3, apart from the one with index 1
    // that the flash uses.
    EXPECT_EQ(object->sprite()->passState().extraUniformBuffer, scene->frameColor(3).buffer.get());
  }

  scene->setStaffRollKey(nullptr);
  // Taking the key away ends the roll half way through its span, and with nothing else running the
  // scene is settled again.
  EXPECT_TRUE(scene->isStaffRollDone());
  EXPECT_TRUE(scene->isSettled());
}

}  // namespace
}  // namespace brisk::game
