// Whole pictures of the adventure scene through the lane resolver and its timeline lanes on llvmpipe,
// from the demo's data: scripts of the demo's scene commands (its room and street, Mio as demo01
// shows her, the wipe pattern) queued resolve by resolve as the player queues them, the lanes stepped
// a frame at a time, and the screen read at chosen moments of the transitions. Beside them, what a
// lane draws of its two scenes, and how an extra lane fades onto its target.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/scene/timeline/tests/adv_demo_scene_support.h"
#include "gui/tests/nmdw_fixture.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/dataspec/adv_scene_specs.h"
#include "qel_build_paths.h"
#include "game/scene/draw/adv_compositor.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/timing_commands.h"
#include "game/timeline/adv_timeline.h"

namespace brisk::game {
namespace {

using testing::makeSceneTarget;
using Rgba = std::vector<uint8_t>;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr float kFrame = 1.0f / 60.0f;

// A camera at the floor's height, 720 in front of the scene, where the scene's own pictures put
// theirs (the lanes turn a command's y over).
constexpr const char* kCamera = R"(pos="0,1550,-720" zoom="720")";

std::string camera(int line, const std::string& attributes = kCamera) {
  return "<camera __line__=\"" + std::to_string(line) + "\" " + attributes + "/>";
}

// Mio as demo01 brings her in.
constexpr const char* kMio =
    R"(img_base="mio_base" img_mouth="mio_mouth0" img_eye_base="mio_eye_base" img_eye_left="mio_eye_l" )"
    R"(img_eye_right="mio_eye_r")";

// Mio standing on the floor before that camera at x.
std::string mio(int line, int x, const std::string& attributes = {}) {
  return "<chara __line__=\"" + std::to_string(line) + "\" id=\"mio\" " + kMio + " pos=\"" + std::to_string(x) +
         ",-775,0\" " + attributes + "/>";
}

// The mean of each colour channel of a picture.
std::array<double, 3> meanColour(const Rgba& rgba) {
  std::array<double, 3> sum{};
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k) sum[k] += rgba[i + k];
  }
  for (double& channel : sum) channel /= double(rgba.size() / 4);
  return sum;
}

class AdvTimelineFrameTest : public ::testing::Test {
 public:
  void SetUp() override {
    engine = std::make_unique<testing::EngineInstance>(data);
    ASSERT_NE(engine->instance, nullptr);
    ASSERT_TRUE(testing::startScenePlayer(player, screen, kWidth, kHeight));
    ASSERT_TRUE(player.laneResolver);
    player.random->seed(55);
  }
  void TearDown() override {
    setAdvClock(nullptr);
    player.finalize();
    screen.reset();
  }

  AdvLaneResolver& resolver() { return *player.laneResolver; }

  // The frames of a script of the demo's scene commands: each resolve's record with the commands
  // before it (none when the script or its pictures did not load).
  std::vector<std::pair<AdvFrameRecord, AdvFrameCommands>> framesOf(const std::string& body) {
    scripts.emplace_back();
    testing::DemoScript& script = scripts.back();
    const std::string name = "demo/scr/lanes" + std::to_string(scripts.size()) + ".xml";
    std::vector<std::pair<AdvFrameRecord, AdvFrameCommands>> frames;
    if (!script.loadText(player, name, "<node>" + body + "</node>")) return frames;
    // From here on the player clock (the street's light, the effects) moves only with the lanes.
    setAdvClock(&clock);
    AdvFrameCommands batch;
    for (ScenarioCommand* node = script.root->getFirstChild(); node; node = node->getNextSibling()) {
      if (auto* resolve = dynamic_cast<ResolveCommand*>(node)) {
        frames.emplace_back(player.frameRecordOf(*resolve, false), batch);
        batch.clear();
      } else {
        batch.add(node);
      }
    }
    return frames;
  }
  // The script's frames queued resolve by resolve, as the player queues them.
  bool queue(const std::string& body) {
    const auto frames = framesOf(body);
    for (const auto& [frame, commands] : frames) resolver().enqueue(frame, commands);
    return !frames.empty();
  }
  // The lanes and their scenes stepped on by that many seconds, a 60th of a second a frame, the script
  // clock (the animations') with them.
  void play(float seconds) {
    while (seconds > 1e-6f) {
      const float step = std::min(seconds, kFrame);
      clock.step(int64_t(step * float(kAdvTicksPerSecond)));
      player.scriptEngine->scriptTime += step;
      resolver().advance(step);
      resolver().update(step, true);
      seconds -= step;
    }
  }
  // Steps without moving the clocks until every queued resolve is taken (each waits for the one
  // before to have run its time).
  void takeQueued() {
    for (int step = 0; step < 10 && resolver().queueSize() > 0; ++step) {
      resolver().advance(0.0f);
      resolver().update(0.0f, true);
    }
    EXPECT_EQ(resolver().queueSize(), 0u);
  }
  // Steps until the running transition of the resolved image is at f (its duration in milliseconds).
  void playTo(float f) {
    const float duration = resolver().transitionDuration();
    play(std::max(0.0f, f * duration - resolver().transitionElapsed()) * 0.001f);
    // The resolved image takes the elapsed time at the next step.
    resolver().advance(0.0f);
    EXPECT_NEAR(resolver().compositor()->uniforms().effect, f, 0.01f);
  }
  Rgba picture() {
    player.recordCommands("lanes", [this](zvkCommandBufferData* commandBuffer) { resolver().draw(commandBuffer); });
    return nutmeg::testing::readRgba(screen.get());
  }
  void expectPicture(const Rgba& rgba, const std::string& reference) {
    nutmeg::testing::expectMatchesReference(rgba, kWidth, kHeight,
                                            QEL_SOURCE_ROOT + "/game/timeline/tests/data/" + reference);
  }

  testing::DemoTreeRoot data;
  std::unique_ptr<testing::EngineInstance> engine;
  AdvPlayer player;
  AdvTexture screen;
  AdvSteppingClock clock;
  std::vector<testing::DemoScript> scripts;
};

TEST_F(AdvTimelineFrameTest, TwoBackgroundsCrossFade) {
  ASSERT_TRUE(queue(R"(<bg __line__="2" id="room"/><resolve __line__="3" way="cross_fade" time="0"/>)"
                    R"(<bg __line__="4" id="street"/><resolve __line__="5" way="cross_fade" time="1000"/>)"));
  takeQueued();
  ASSERT_EQ(resolver().transitionDuration(), 1000.0f);
  ASSERT_EQ(resolver().resolvedWay(), 3);
  playTo(0.0f);
  const Rgba start = picture();
  playTo(0.5f);
  const Rgba half = picture();
  playTo(1.0f);
  const Rgba end = picture();
  expectPicture(start, "lanes_crossfade_0.png");
  expectPicture(half, "lanes_crossfade_half.png");
  expectPicture(end, "lanes_crossfade_1.png");
  // Half way is the mean of its ends.
  const std::array<double, 3> a = meanColour(start), b = meanColour(half), c = meanColour(end);
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(b[k], (a[k] + c[k]) / 2.0, 3.0) << k;
  EXPECT_GT(nutmeg::testing::countOffPixels(start, end), size_t(kWidth * kHeight / 2));
}

TEST_F(AdvTimelineFrameTest, ThePatternedWayWipesTheStreetIn) {
  ASSERT_TRUE(queue(R"(<bg __line__="2" id="room"/><resolve __line__="3" way="cross_fade" time="0"/>)"
                    R"(<bg __line__="4" id="street"/><resolve __line__="5" way="pattern" pattern="wipe" time="1000"/>)"));
  takeQueued();
  ASSERT_EQ(resolver().resolvedWay(), 19);
  playTo(0.5f);
  expectPicture(picture(), "lanes_pattern_half.png");
}

TEST_F(AdvTimelineFrameTest, TheCameraMovesAcrossMio) {
  ASSERT_TRUE(queue(R"(<bg __line__="2" id="room"/>)" + camera(3) + mio(4, 0) +
                    R"(<resolve __line__="5" way="cross_fade" time="0"/>)" +
                    camera(6, R"(pos="200,1550,-720" zoom="720" interp="linear")") +
                    R"(<resolve __line__="7" time="1000"/>)"));
  takeQueued();
  const Rgba start = picture();
  play(0.5f);
  const Rgba half = picture();
  play(0.6f);
  const Rgba end = picture();
  expectPicture(start, "lanes_camera_start.png");
  expectPicture(half, "lanes_camera_half.png");
  expectPicture(end, "lanes_camera_end.png");
  EXPECT_GT(nutmeg::testing::countOffPixels(start, half), size_t(kWidth * kHeight / 50));
  EXPECT_GT(nutmeg::testing::countOffPixels(half, end), size_t(kWidth * kHeight / 50));
}

TEST_F(AdvTimelineFrameTest, MioIsShownMovedAndFaded) {
  ASSERT_TRUE(queue(R"(<bg __line__="10" id="room"/>)" + camera(11) + mio(12, -200) +
                    R"(<resolve __line__="13" way="cross_fade" time="500"/>)" + mio(14, 200, R"(transition="move")") +
                    R"(<resolve __line__="15" time="1000"/>)" +
                    R"(<chara_opacity __line__="16" id="mio" opacity="0.3"/><resolve __line__="17" time="500"/>)"));
  // Each resolve is taken when the one before has run its time.
  play(0.25f);
  expectPicture(picture(), "lanes_mio_showing.png");
  play(0.35f);
  const Rgba shown = picture();
  play(0.5f);
  expectPicture(picture(), "lanes_mio_moving.png");
  play(0.6f);
  const Rgba moved = picture();  // and fading
  play(0.6f);
  const Rgba faded = picture();
  expectPicture(shown, "lanes_mio_shown.png");
  expectPicture(moved, "lanes_mio_fading.png");
  expectPicture(faded, "lanes_mio_faded.png");
  EXPECT_GT(nutmeg::testing::countOffPixels(moved, faded), size_t(kWidth * kHeight / 50));
}

TEST_F(AdvTimelineFrameTest, ALoopingFrameShowsTheSamePictureInEachLoop) {
  // The camera swings across Mio and back over a second, again and again.
  ASSERT_TRUE(queue(R"(<bg __line__="2" id="room"/>)" + camera(3) + mio(4, 0) +
                    R"(<resolve __line__="5" way="cross_fade" time="0"/>)" +
                    camera(6, R"(pos="200,1550,-720" zoom="720" interp="linear")") +
                    R"(<resolve __line__="7" time="500" loop="true"/>)" +
                    camera(8, R"(pos="0,1550,-720" zoom="720" interp="linear")") +
                    R"(<resolve __line__="9" time="500" loop="true"/>)"));
  takeQueued();
  auto* lane = dynamic_cast<AdvTimeline*>(resolver().lane(1));
  ASSERT_NE(lane, nullptr);
  ASSERT_TRUE(lane->isLooping());
  // A loop runs from its start to one past its end; the first pass is the second frame itself.
  const float loop = float(lane->endTick() + 1 - lane->loopStart()) * 0.001f;
  ASSERT_GT(loop, 0.9f);
  play(loop + 0.25f);  // the middle of the swing out, in the second pass and the third
  const Rgba first = picture();
  play(loop);
  const Rgba second = picture();
  play(loop / 4.0f);  // the far end of the swing
  const Rgba other = picture();
  expectPicture(first, "lanes_loop_quarter.png");
  expectPicture(second, "lanes_loop_quarter.png");
  EXPECT_GT(nutmeg::testing::countOffPixels(first, other), size_t(kWidth * kHeight / 50));
}

// An animation slides Mio 400 to the right over a second (evenly: a key's path is a cubic through
// its control points); the pictures a quarter and three quarters of the way.
TEST_F(AdvTimelineFrameTest, AnAnimationSlidesMioAcrossTheRoom) {
  ASSERT_TRUE(readAnimationSpec(*player.scriptEngine, "slide",
                                R"(<anim><channel id="position"><curve><key time="0" value="0,0,0"/>)"
                                R"(<key time="1000" value="400,0,0" control_point_0="133.3333,0,0" )"
                                R"(control_point_1="266.6667,0,0"/></curve></channel></anim>)"));
  ASSERT_TRUE(queue(R"(<bg __line__="2" id="room"/>)" + camera(3) + mio(4, -200) +
                    R"(<animation __line__="5" id="mio" animdata="slide"/>)"
                    R"(<resolve __line__="6" way="cross_fade" time="0"/>)"));
  takeQueued();
  play(0.25f);
  const Rgba quarter = picture();
  play(0.5f);
  const Rgba threeQuarters = picture();
  expectPicture(quarter, "lanes_animation_quarter.png");
  expectPicture(threeQuarters, "lanes_animation_three_quarters.png");
  EXPECT_GT(nutmeg::testing::countOffPixels(quarter, threeQuarters), size_t(kWidth * kHeight / 50));
}

// A lane on its own: its first scene is drawn only while the blend of its frame runs.
TEST_F(AdvTimelineFrameTest, ALaneDrawsItsFirstSceneOnlyWhileItsBlendRuns) {
  const auto frames = framesOf(R"(<bg __line__="2" id="room"/><resolve __line__="3" time="0"/>)"
                               R"(<bg __line__="4" id="street"/><resolve __line__="5" time="1000"/>)");
  ASSERT_EQ(frames.size(), 2u);
  AdvHolder<AdvTimeline> lane = makeAdvTimeline(&player, false, {}, {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  for (const auto& [frame, commands] : frames) lane->push(frame, commands, false, nullptr);
  const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
  struct Row {
    float seconds;
    float blend;
    bool firstDrawn;
  };
  for (const Row& row : {Row{0.5f, 0.5f, true}, Row{1.2f, 1.0f, false}}) {
    SCOPED_TRACE(row.seconds);
    lane->update(row.seconds - lane->time());
    lane->update(0.0f);
    lane->updateLayers(0.0f, true);
    ASSERT_FLOAT_EQ(lane->blendValue(), row.blend);
    player.recordCommands("lane", [&](zvkCommandBufferData* commandBuffer) {
      clearTextureToColor(&player, commandBuffer, player.sharedRenderTextures[0].get(), magenta);
      lane->draw(commandBuffer);
    });
    const Rgba first = nutmeg::testing::readRgba(player.sharedRenderTextures[0].get());
    EXPECT_EQ(nutmeg::testing::pixelAt(first, kWidth, 10, 10) == (std::array<int, 3>{255, 0, 255}), !row.firstDrawn);
  }
  // At the end the lane shows the street alone.
  const std::array<double, 3> shown = meanColour(nutmeg::testing::readRgba(lane->target()));
  const std::array<double, 3> street = meanColour(nutmeg::testing::readRgba(player.sharedRenderTextures[1].get()));
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(shown[k], street[k], 2.0) << k;
}

// An extra lane draws its picture onto the texture it is given: faded in over its first frame, whole
// after it, faded out by its removal, and not at all once removed.
TEST_F(AdvTimelineFrameTest, AnExtraLaneFadesOntoItsTarget) {
  const auto frames = framesOf(R"(<composition_create __line__="1" name="over"/>)"
                               R"(<bg __line__="2" id="room"/><resolve __line__="3" time="1000"/>)"
                               R"(<resolve __line__="4" time="1000"/>)"
                               R"(<composition_remove __line__="5"/><resolve __line__="6" time="1000"/>)");
  ASSERT_EQ(frames.size(), 3u);
  ScenarioCommand* create = frames[0].second.extCreate;
  ASSERT_NE(create, nullptr);
  AdvHolder<AdvTimeline> lane = makeAdvTimeline(&player, false, "over", {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr);
  lane->attachExtLane(create, nullptr, nullptr);
  AdvTexture onto = makeSceneTarget(kWidth, kHeight, "onto");
  lane->setExtTarget(onto.get());
  for (const auto& [frame, commands] : frames) lane->push(frame, commands, false, nullptr);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  struct Row {
    float seconds;
    float alpha;
  };
  for (const Row& row : {Row{0.5f, 0.5f}, Row{1.5f, 1.0f}, Row{2.25f, 0.75f}}) {
    SCOPED_TRACE(row.seconds);
    lane->updateLayers(row.seconds - lane->time(), true);
    lane->updateLayers(0.0f, true);
    player.recordCommands("lane", [&](zvkCommandBufferData* commandBuffer) {
      clearTextureToColor(&player, commandBuffer, onto.get(), black);
      lane->draw(commandBuffer);
    });
    const std::array<double, 3> drawn = meanColour(nutmeg::testing::readRgba(onto.get()));
    const std::array<double, 3> picture = meanColour(nutmeg::testing::readRgba(lane->target()));
    ASSERT_GT(picture[0] + picture[1] + picture[2], 100.0) << "the lane shows the room";
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(drawn[k], picture[k] * row.alpha, 2.0) << k;
  }
  lane->updateLayers(3.5f - lane->time(), true);
  lane->updateLayers(0.0f, true);
  ASSERT_TRUE(lane->isRemoved());
  AdvGpuCallTrace trace;
  player.recordCommands("lane", [&](zvkCommandBufferData* commandBuffer) { lane->draw(commandBuffer); });
  EXPECT_EQ(trace.markers, (std::vector<std::string>{"Draw Timeline"}));
  EXPECT_EQ(trace.calls.size(), 2u);
}

}  // namespace
}  // namespace brisk::game
