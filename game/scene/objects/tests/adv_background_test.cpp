// The background: its placement from the "bg" command and the image's layout record, the screen-plane
// matrix with its fitting and the rotation shift it asks of the camera, the billboard and floor
// planes, the correction of a timeline's camera keys, the movie hold of an opening movie, and the
// demo's street under each projection on llvmpipe.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/scene/draw/tests/adv_movie_test_support.h"
#include "game/dataspec/adv_game_config.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/objects/adv_background.h"
#include "game/scene/objects/adv_camera.h"
#include "game/scene/objects/adv_camera_key.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using testing::AdvDrawTest;
using testing::AdvLogCapture;
using testing::EpisodeScope;
using testing::ManualMovies;

// The matrix the sprite was given, row-major (its block keeps it transposed).
AdvMat4 spriteMatrix(const AdvBackground& background) {
  AdvMat4 m;
  const float* stored = background.sprite()->uniforms().matrix;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) m.m[row][column] = stored[column * 4 + row];
  }
  return m;
}

// Where a point of the sprite's quad (pixels, y up) lands in normalised device coordinates.
AdvVec2 ndc(const AdvMat4& m, float x, float y) {
  const AdvVec4 v = mat4TransformVec4(m, {x, y, 0.0f, 1.0f});
  return {v.x / v.w, v.y / v.w};
}

bool isFinite(const AdvMat4& m) {
  for (const auto& row : m.m) {
    for (float value : row) {
      if (!std::isfinite(value)) return false;
    }
  }
  return true;
}

// A camera at its defaults (distance 720, 1024 x 600) given a placement and updated once.
void place(AdvCamera& camera, const AdvVec3& position, const AdvVec3& rotation) {
  camera.setBasePosition(position);
  camera.setBaseRotation(rotation);
  camera.update(0.0f, false);
}

std::unique_ptr<BgCommand> bgCommand(const std::string& id) {
  auto command = std::make_unique<BgCommand>();
  command->id = id;
  return command;
}

class AdvBackgroundTest : public AdvDrawTest {
 public:
  void TearDown() override {
    player.loadedImages.clear();
    AdvDrawTest::TearDown();
  }

  // A still image of w x h as the command's background, loaded and ready in the player.
  void addImage(BgCommand& command, uint32_t w, uint32_t h) {
    data.writePng("bg/" + command.id + ".png", int(w), int(h), 0x406080FFu);
    addImageFile(command, "ws://bg/" + command.id + ".png");
  }
  void addImageFile(BgCommand& command, const std::string& path) {
    AdvRef<AdvImageSource> source = loadImage(path);
    ASSERT_TRUE(source) << path;
    player.loadedImages[player.buildBackgroundPath(&command)] = source;
  }
  // The image's layout record, as the engine keeps it by the image's path.
  void addSpec(BgCommand& command, const std::string& xml) {
    ASSERT_TRUE(readSpriteParams(*player.scriptEngine, player.buildBackgroundPath(&command), xml.c_str()));
  }
};

// ---- placement

TEST_F(AdvBackgroundTest, PlacementFromTheCommandAndTheLayoutRecord) {
  const char* kSpec =
      "<sprite scale='2' center_x='10' center_y='20' offset_x='5' offset_y='6' offset_z='7' sprite_w='400'"
      " sprite_h='200' tex_u='0.25' tex_v='0.5' tex_s='0.75' tex_t='1' anim_scale='0.5' fog_color='255,0,51,255'"
      " fog_ratio_near='0.1' fog_ratio_far='0.9' fog_dist_near='100' fog_dist_far='2000'/>";
  struct Case {
    const char* label;
    bool spec;
    float scale;
    float z;  // the command's pos.z
    int32_t episode;
    AdvVec3 position;
    float width, height, originX, originY;
  };
  // With the record: s = 1.5 x 2; size (400 - (100 + 100), 200 - (0 + 100)) x s; centre (10, 20) x s;
  // x = 5 s + 400 x 0.25, y = 6 s + 200 x 0.5.
  const Case cases[] = {
      {"no record", false, 1.0f, 0.0f, 7, {0, 0, 720}, 64, 32, 32, 16},
      {"no record, scaled", false, 1.5f, 0.0f, 7, {0, 0, 720}, 96, 48, 48, 24},
      {"no record, a depth", false, 1.0f, 300.0f, 7, {0, 0, 300}, 64, 32, 32, 16},
      {"a record", true, 1.5f, 0.0f, 7, {115, 118, 727}, 600, 300, 30, 60},
      {"a record and a depth", true, 1.5f, 100.0f, 7, {115, 118, 0.5f * 100 + 720 + 7}, 600, 300, 30, 60},
      {"a record and a depth in qel00", true, 1.5f, 100.0f, 3, {115, 118, 50}, 600, 300, 30, 60},
      {"a record without a depth in qel01", true, 1.5f, 0.0f, 4, {115, 118, 727}, 600, 300, 30, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EpisodeScope episode(c.episode);
    auto command = bgCommand(std::string("placed") + (c.spec ? "_spec" : ""));
    command->scale = c.scale;
    command->pos.z = c.z;
    if (!player.loadedImages.count(player.buildBackgroundPath(command.get()))) addImage(*command, 64, 32);
    if (c.spec) addSpec(*command, kSpec);
    AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
    EXPECT_EQ(background->basePosition(), c.position);
    EXPECT_EQ(background->sprite()->debugName(), command->id);
    EXPECT_FLOAT_EQ(background->sprite()->uniforms().size[0], c.width);
    EXPECT_FLOAT_EQ(background->sprite()->uniforms().size[1], c.height);
    background->prepare(nullptr);
    const AdvVertex& topLeft = background->sprite()->quadVertices()[0];
    EXPECT_FLOAT_EQ(topLeft.position[0], -c.originX);
    EXPECT_FLOAT_EQ(topLeft.position[1], c.originY);
    AdvImageSource* image = player.findImageSource(player.buildBackgroundPath(command.get()), true);
    EXPECT_EQ(background->sprite()->passState().texture0, image->getTexture(0));
    EXPECT_EQ(background->sprite()->uniforms().stillImage, 1.0f);
    EXPECT_EQ(background->sprite()->passState().blendMode, kAdvBlendNormal);
    if (c.spec) {
      EXPECT_FLOAT_EQ(background->animationScale(), 0.5f);
      EXPECT_EQ(background->fogColor(), (std::array<float, 4>{1.0f, 0.0f, 0.2f, 1.0f}));
      EXPECT_FLOAT_EQ(background->fogRatioNear(), 0.1f);
      EXPECT_FLOAT_EQ(background->fogRatioFar(), 0.9f);
      EXPECT_FLOAT_EQ(background->fogDistanceNear(), 100.0f);
      EXPECT_FLOAT_EQ(background->fogDistanceFar(), 2000.0f);
    } else {
      EXPECT_EQ(background->animationScale(), 1.0f);
      EXPECT_EQ(background->fogColor(), (std::array<float, 4>{}));
    }
  }
}

TEST_F(AdvBackgroundTest, AnImageThePlayerDoesNotHaveShowsTheBackgroundErrorImage) {
  auto command = bgCommand("missing");
  AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
  AdvImageSource* error = player.getErrorImage(true);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(background->sprite()->passState().texture0, error->getTexture(0));
  EXPECT_FLOAT_EQ(background->sprite()->uniforms().size[0], float(error->getWidth()));
  EXPECT_TRUE(background->isMovieFinished());
}

// ---- the screen plane

TEST_F(AdvBackgroundTest, ScreenPlaneFitsThePictureToTheViewAndShiftsTheCamera) {
  EpisodeScope episode(7);
  struct Case {
    const char* label;
    uint32_t width, height;
    bool squeeze;
    AdvVec3 cameraRotation;
    // The picture's left, right, top and bottom edges in device coordinates.
    float left, right, top, bottom;
    AdvVec2 requestedShift;
    int logLines;
  };
  const Case cases[] = {
      // h = max(180, 720) = 720, sdr 1: the 1280 x 720 quad 1:1 in the 1024 x 600 view.
      {"1280 x 720 at 1:1", 1280, 720, false, {}, -1.25f, 1.25f, 1.2f, -1.2f, {}, 0},
      // Narrower than the view: scaled by 1024 / 800 = 1.28, centred.
      {"800 wide, fitted", 800, 720, false, {}, -1.0f, 1.0f, 1.536f, -1.536f, {}, 0},
      // Panned 10 degrees left: X = 10 x 720 / 45 = 160, so the left edge (-480) shows; the picture is
      // moved by sx = 640 - 160 - 512 = -32 onto the view's edge, and the pan turns back by 45 x 32 / 720.
      {"the left edge shows", 1280, 720, false, {0, -10, 0}, -1.0f, 1.5f, 1.2f, -1.2f, {0, 2}, 7},
      // Tilted 5 degrees up: Y = 80, the bottom edge (-280) shows: sy = 360 - 80 - 300 = -20, and the
      // tilt turns back by 45 x 20 / 720.
      {"the bottom edge shows", 1280, 720, false, {5, 0, 0}, -1.25f, 1.25f, 1.4f, -1.0f, {-1.25f, 0}, 7},
      {"squeezed: neither fitted nor shifted", 1280, 720, true, {0, -10, 0}, -0.9375f, 1.5625f, 1.2f, -1.2f, {}, 0},
      {"squeezed and narrow", 800, 720, true, {}, -0.78125f, 0.78125f, 1.2f, -1.2f, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AdvLogCapture log;
    auto command = bgCommand("plane_" + std::to_string(c.width));
    command->squeeze = c.squeeze;
    if (!player.loadedImages.count(player.buildBackgroundPath(command.get()))) addImage(*command, c.width, c.height);
    AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
    AdvCamera camera;
    place(camera, {}, c.cameraRotation);
    background->applyCamera(camera);
    const AdvMat4 m = spriteMatrix(*background);
    const float hw = c.width / 2.0f, hh = c.height / 2.0f;
    EXPECT_NEAR(ndc(m, -hw, 0).x, c.left, 1e-5f);
    EXPECT_NEAR(ndc(m, hw, 0).x, c.right, 1e-5f);
    EXPECT_NEAR(ndc(m, 0, hh).y, c.top, 1e-5f);
    EXPECT_NEAR(ndc(m, 0, -hh).y, c.bottom, 1e-5f);
    EXPECT_NEAR(camera.requestedShift().x, c.requestedShift.x, 1e-5f);
    EXPECT_NEAR(camera.requestedShift().y, c.requestedShift.y, 1e-5f);
    EXPECT_EQ(log.startingWith("").size(), size_t(c.logLines));
  }
}

TEST_F(AdvBackgroundTest, TheShiftIsLoggedAndAppliedOnceAtATime) {
  EpisodeScope episode(7);
  AdvLogCapture log;
  auto command = bgCommand("wide");
  addImage(*command, 1280, 720);
  AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
  AdvCamera camera;
  place(camera, {}, {0, -10, 0});
  background->applyCamera(camera);
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {200, "camRot  0.00,-10.00"}, {200, "base  0.00, 0.00"},         {200, "shiftByBgClip -32.00, 0.00"},
      {200, "distance 720.00"},     {200, "sdr  1.00"},                {200, "sftRotByBgClip  0.00, 2.00"},
      {200, "-----------"}};
  EXPECT_EQ(log.lines, expected);
  // While that correction is in flight, no other is asked for.
  background->applyCamera(camera);
  EXPECT_EQ(log.lines.size(), expected.size());
  EXPECT_EQ(camera.requestedShift(), (AdvVec2{0, 2}));
  // The camera's next update turns it; the picture then lies on the view's edge and nothing more is
  // asked.
  camera.update(1.0f / 30, false);
  EXPECT_EQ(camera.currentRotation(), (AdvVec3{0, -8, 0}));
  background->applyCamera(camera);
  EXPECT_NEAR(ndc(spriteMatrix(*background), -640, 0).x, -1.0f, 1e-5f);
  EXPECT_EQ(log.lines.size(), expected.size());
  EXPECT_EQ(camera.requestedShift(), (AdvVec2{0, 2}));
}

TEST_F(AdvBackgroundTest, ABackgroundAtTheCameraDepthGivesFiniteValues) {
  // qel00 to qel02 keep the correction's distance as it is: a camera standing at the background's
  // depth gives a distance of 0, which counts as 1.
  auto command = bgCommand("near");
  addImage(*command, 1280, 720);
  for (int32_t code : {3, 4, 5}) {
    SCOPED_TRACE(code);
    EpisodeScope episode(code);
    AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
    AdvCamera camera;
    place(camera, {40, 0, 720}, {0, 3, 0});
    background->applyCamera(camera);
    EXPECT_TRUE(isFinite(spriteMatrix(*background)));
    // sdr = 720: the picture is 720 times its size, far past every edge.
    EXPECT_NEAR(ndc(spriteMatrix(*background), -640, 0).x, (-640 * 720 - 40 * 720 - 3 * 720 / 45.0f) / 512, 1.0f);
    EXPECT_EQ(camera.requestedShift(), (AdvVec2{}));
    // A key there: with zoom 1 the picture keeps its size (sdr 1), X = 200, so the left edge shows:
    // sx = 640 - 200 - 512 = -72 and the pan turns by 45 x 72.
    AdvCameraKey key;
    key.position = {-200, 0, 720};
    key.zoom = 1.0f;
    background->fitCameraKey(key);
    ASSERT_NE(key.rotationOverride, nullptr);
    EXPECT_FLOAT_EQ(key.rotationOverride->x, 0.0f);
    EXPECT_FLOAT_EQ(key.rotationOverride->y, 3240.0f);
  }
}

// ---- the billboard and the floor plane

TEST_F(AdvBackgroundTest, EachProjectionPicksItsPlane) {
  EpisodeScope episode(7);
  auto command = bgCommand("projected");
  addImage(*command, 1280, 720);
  AdvCamera camera;
  place(camera, {}, {4, 12, 0});
  auto matrixFor = [&](int32_t projection, bool model) {
    command->projection = projection;
    command->model_implace = model;
    AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
    AdvCamera copy;
    copy = camera;
    background->applyCamera(copy);
    return spriteMatrix(*background);
  };
  const AdvMat4 screen = matrixFor(kAdvProjectionDefault, false);
  const AdvMat4 billboard = matrixFor(kAdvProjectionBillboard, false);
  for (int32_t projection : {kAdvProjectionScroll, kAdvProjectionScrollChara, kAdvProjectionBillboardChara,
                             kAdvProjectionPolygonChara}) {
    EXPECT_EQ(matrixFor(projection, false), screen) << projection;
  }
  EXPECT_EQ(matrixFor(kAdvProjectionPolygon, false), billboard);
  EXPECT_NE(billboard, screen);
  const AdvMat4 floor = matrixFor(kAdvProjectionBillboard, true);
  EXPECT_NE(floor, billboard);
  EXPECT_EQ(matrixFor(kAdvProjectionDefault, true), floor);

  const struct {
    int32_t projection;
    bool billboard, polygon;
  } kinds[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, false, true},
               {4, false, false}, {5, true, false},  {6, false, true}};
  for (const auto& kind : kinds) {
    command->projection = kind.projection;
    AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
    EXPECT_EQ(background->isBillboard(), kind.billboard) << kind.projection;
    EXPECT_EQ(background->isPolygon(), kind.polygon) << kind.projection;
  }
}

TEST_F(AdvBackgroundTest, BillboardStandsInTheFixedPerspective) {
  auto command = bgCommand("billboard");
  command->projection = kAdvProjectionBillboard;
  addImage(*command, 1280, 720);
  AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
  // Facing the camera at the screen depth, the fixed perspective shows the picture as the flat view
  // does: 2 x 720 / 1024 x 640 / 720 = 1.25.
  AdvCamera camera;
  place(camera, {}, {});
  background->applyCamera(camera);
  EXPECT_NEAR(ndc(spriteMatrix(*background), -640, 0).x, -1.25f, 1e-5f);
  EXPECT_NEAR(ndc(spriteMatrix(*background), 0, 360).y, 1.2f, 1e-5f);
  // A closer focal distance scales it; a panned camera turns it, so one side stands nearer than the
  // other; no shift is asked of the camera.
  camera.setDistance(360);
  background->applyCamera(camera);
  EXPECT_NEAR(ndc(spriteMatrix(*background), -640, 0).x, -0.625f, 1e-5f);
  AdvCamera panned;
  place(panned, {}, {0, 20, 0});
  background->applyCamera(panned);
  const AdvMat4 m = spriteMatrix(*background);
  const float leftHeight = ndc(m, -640, 360).y - ndc(m, -640, -360).y;
  const float rightHeight = ndc(m, 640, 360).y - ndc(m, 640, -360).y;
  EXPECT_GT(std::fabs(leftHeight - rightHeight), 0.1f);
  EXPECT_EQ(panned.requestedShift(), (AdvVec2{}));
}

// ---- camera keys

TEST_F(AdvBackgroundTest, FitCameraKeyCorrectsTheKeysRotation) {
  EpisodeScope episode(7);
  struct Case {
    const char* label;
    uint32_t width;
    int32_t projection;
    bool squeeze, model;
    AdvVec3 position, rotation;
    const AdvVec3* override;
    bool corrected;
    AdvVec3 result;
  };
  const AdvVec3 kOverride{0, -10, 0};
  const Case cases[] = {
      // X = 160: sx = -32, pan -10 + 32 x 45 / 720 = -8.
      {"panned past the left edge", 1280, 0, false, false, {}, {0, -10, 0}, nullptr, true, {0, -8, 0}},
      {"the override stands in for the rotation", 1280, 0, false, false, {}, {0, 30, 0}, &kOverride, true, {0, -8, 0}},
      // The key's y runs opposite to the camera's: y 100 gives Y = 100, the bottom edge at -260 shows,
      // sy = -40, tilt -2.5.
      {"the bottom edge shows", 1280, 0, false, false, {0, 100, 0}, {}, nullptr, true, {-2.5f, 0, 0}},
      {"inside the picture", 1280, 0, false, false, {}, {0, -2, 0}, nullptr, false, {}},
      {"narrower than the view", 800, 0, false, false, {}, {0, -10, 0}, nullptr, false, {}},
      {"billboard", 1280, 2, false, false, {}, {0, -10, 0}, nullptr, false, {}},
      {"polygon", 1280, 3, false, false, {}, {0, -10, 0}, nullptr, false, {}},
      {"squeezed", 1280, 0, true, false, {}, {0, -10, 0}, nullptr, false, {}},
      {"floor plane", 1280, 0, false, true, {}, {0, -10, 0}, nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto command = bgCommand("keyed_" + std::to_string(c.width));
    command->projection = c.projection;
    command->squeeze = c.squeeze;
    command->model_implace = c.model;
    if (!player.loadedImages.count(player.buildBackgroundPath(command.get()))) addImage(*command, c.width, 720);
    AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), true));
    AdvCameraKey key;
    key.position = c.position;
    key.rotation = c.rotation;
    if (c.override) key.rotationOverride = std::make_shared<AdvVec3>(*c.override);
    const std::shared_ptr<AdvVec3> before = key.rotationOverride;
    background->fitCameraKey(key);
    EXPECT_EQ(key.rotation, c.rotation);
    if (!c.corrected) {
      EXPECT_EQ(key.rotationOverride, before);
      continue;
    }
    ASSERT_NE(key.rotationOverride, nullptr);
    EXPECT_NE(key.rotationOverride, before);  // a new value: the old one's holders keep theirs
    EXPECT_NEAR(key.rotationOverride->x, c.result.x, 1e-5f);
    EXPECT_NEAR(key.rotationOverride->y, c.result.y, 1e-5f);
    EXPECT_EQ(key.rotationOverride->z, 0.0f);
  }
}

// ---- colours, movies and the hold

TEST_F(AdvBackgroundTest, ColoursComeFromTheObject) {
  auto command = bgCommand("coloured");
  addImage(*command, 64, 32);
  AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
  background->opacity = 0.25f;
  background->addColor = {0.1f, 0.2f, 0.3f, 0.0f};
  frameColour = makeUniformBuffer("frame", advDrawInstance(), sizeof(AdvFrameColorUniforms), nullptr);
  background->applyColours(frameColour.get());
  const AdvSpriteUniforms& block = background->sprite()->uniforms();
  EXPECT_EQ(std::vector<float>(block.mulColor, block.mulColor + 4), (std::vector<float>{1, 1, 1, 0.25f}));
  EXPECT_EQ(std::vector<float>(block.addColor, block.addColor + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.0f}));
  EXPECT_EQ(background->sprite()->passState().extraUniformBuffer, frameColour.get());
}

// The fixture clip's bars, read at its picture's middle row (frame 160 x 96, the picture 3 rows down).
int barsOf(const testing::Rgba& pixels) { return mk_test::barsNumber(pixels.data(), 160 * 4, 4, 3 + 45, 160); }

TEST_F(AdvBackgroundTest, AnOpeningMovieHoldsThePlayerAndStandsOnItsFirstFrame) {
  ManualMovies movies;
  std::vector<std::string> hooks;
  player.holdBeginHook = [&] { hooks.push_back("begin"); };
  player.holdEndHook = [&] { hooks.push_back("end"); };
  auto command = bgCommand("opening");
  command->opening_movie = true;
  mk::movie::IMovieClip* clip = movies.manager->load(mk_test::fixturePath("movie_160.ogv").c_str(), 6145, -1);
  ASSERT_NE(clip, nullptr);
  AdvRef<AdvImageSource> source(new AdvImageSource(clip, true));
  for (int i = 0; i < 300 && !source->isReady(); ++i) movies.step();
  ASSERT_TRUE(source->isReady());
  player.loadedImages[player.buildBackgroundPath(command.get())] = source;
  {
    // A background made only to correct camera keys leaves the hold alone.
    AdvRef<AdvBackground> keysOnly(new AdvBackground(&player, command.get(), true));
    EXPECT_FALSE(keysOnly->holdTaken());
  }
  EXPECT_TRUE(hooks.empty());

  AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
  EXPECT_TRUE(background->holdTaken());
  EXPECT_EQ(hooks, std::vector<std::string>{"begin"});
  // A movie frame is opaque and not a still.
  EXPECT_EQ(background->sprite()->uniforms().stillImage, 0.0f);
  EXPECT_EQ(background->sprite()->passState().blendMode, kAdvBlendOpaque);
  EXPECT_FLOAT_EQ(background->sprite()->uniforms().size[0], 160.0f);
  EXPECT_EQ(background->sprite()->passState().texture0, source->movieTexture());
  EXPECT_FALSE(background->isMovieFinished());

  // Until the scene updates the background, the movie stands on its first frame.
  for (int i = 0; i < 10; ++i) movies.step();
  EXPECT_EQ(barsOf(read(source->movieTexture())), 0);
  // Played by its updates; a frame drawn by the background is the one shown.
  int shown = 0;
  for (int i = 0; i < 30 && shown == 0; ++i) {
    background->update(1.0f / 30);
    movies.step();
    if (!background->imagePlayer()->hasNewFrame()) continue;
    background->prepare(nullptr);
    EXPECT_FALSE(background->imagePlayer()->hasNewFrame());
    shown = barsOf(read(source->movieTexture()));
  }
  EXPECT_GT(shown, 0);
  background->stopMovie();
  EXPECT_TRUE(background->isMovieFinished());
  background = AdvRef<AdvBackground>();
  EXPECT_EQ(hooks, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(player.holdDepth, 0);
  player.loadedImages.clear();
  source = AdvRef<AdvImageSource>();
}

// ---- the demo's street under each projection (llvmpipe)

TEST_F(AdvBackgroundTest, TheDemoStreetUnderEachProjection) {
  EpisodeScope episode(7);
  const fs::path street = fs::path(DEMO_DATA_DIR) / "root/assets/data_spec/adv/demo/bg/street.png";
  ASSERT_TRUE(fs::exists(street)) << street;
  fs::create_directories(data.root / "bg");
  fs::copy_file(street, data.root / "bg/street.png", fs::copy_options::overwrite_existing);
  auto command = bgCommand("street");
  addImageFile(*command, "ws://bg/street.png");
  struct Case {
    const char* reference;
    int32_t projection;
    bool model;
    AdvVec3 cameraRotation;
  };
  // Panned right and tilted up past the picture's edges; the floor plane looked down on.
  const Case cases[] = {
      {"bg_screen_plane.png", kAdvProjectionDefault, false, {5, 15, 0}},
      {"bg_billboard.png", kAdvProjectionBillboard, false, {5, 15, 0}},
      {"bg_floor_plane.png", kAdvProjectionDefault, true, {30, 15, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    command->projection = c.projection;
    command->model_implace = c.model;
    zvkTextureData* target = makeSolid(256, 150, 0x202020FFu);
    AdvRef<AdvBackground> background(new AdvBackground(&player, command.get(), false));
    background->setTarget(target, nullptr);
    AdvCamera camera;
    place(camera, {}, c.cameraRotation);
    background->applyCamera(camera);
    // The screen plane's shift reaches the camera at its next update.
    camera.update(1.0f / 30, false);
    background->applyCamera(camera);
    background->update(1.0f / 30);
    submit([&](zvkCommandBufferData* commandBuffer) { background->draw(commandBuffer); });
    nutmeg::testing::expectMatchesReference(read(target), 256, 150,
                                            std::string(ADV_OBJECTS_REFERENCE_DIR) + "/" + c.reference);
  }
}

}  // namespace
}  // namespace brisk::game
