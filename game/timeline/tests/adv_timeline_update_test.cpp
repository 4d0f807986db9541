// A lane's evaluation over its two real scenes: what each scene holds at a tick (camera pose, the
// charas' places and opacities, effects, gunfire) read back through the scene, the order in which the
// tracks are applied, and the composition fade of named sub-lanes.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/chara/tests/adv_effect_test_support.h"
#include "game/dataspec/adv_game_config.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/chara/adv_effect_flash.h"
#include "game/scene/chara/adv_effect_gaussian.h"
#include "game/scene/objects/adv_animation.h"
#include "game/scene/objects/adv_background.h"
#include "game/script/image_commands.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"
#include "game/script/scene_commands.h"
#include "game/shooting/adv_shooting.h"
#include "game/timeline/adv_timeline.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;

AdvFrameRecord timelineUpdateFrameOf(int32_t duration) {
  AdvFrameRecord frame;
  frame.duration = duration;
  return frame;
}

class AdvTimelineUpdateTest : public testing::AdvEffectTest {
 public:
  void SetUp() override {
    AdvEffectTest::SetUp();
    advTitleCode = 0;
  }
  void TearDown() override {
    lanes.clear();
    roots.clear();
    advTitleCode = 0;
    AdvEffectTest::TearDown();
  }

  // Each block is a script of its own, so that the commands of earlier blocks stay the engine's.
  AdvFrameCommands block(const std::string& body) {
    roots.push_back(engine.loadScript("game/scr/update" + std::to_string(roots.size()) + ".xml",
                                      ("<node>" + body + "</node>").c_str()));
    AdvFrameCommands gathered;
    for (ScenarioCommand* node = roots.back() ? roots.back()->getFirstChild() : nullptr; node;
         node = node->getNextSibling()) {
      node->readParameters();
      gathered.add(node);
    }
    return gathered;
  }
  AdvTimeline* makeLane(const std::string& name = {}, bool isSubLane = false) {
    lanes.push_back(makeAdvTimeline(&player, isSubLane, name, {0, 0, 1, 1}, {0, 0, 0, 0}, nullptr, nullptr));
    return lanes.back().get();
  }
  // The lane's clock brought to the tick and evaluated there.
  static void evaluateAt(AdvTimeline& lane, int32_t tick) {
    lane.update(static_cast<float>(tick) * 0.001f - lane.time());
    lane.update(0.0f);
  }

  AdvScriptEngine engine;
  std::vector<std::shared_ptr<ScenarioCommand>> roots;
  std::vector<AdvHolder<AdvTimeline>> lanes;
};

TEST_F(AdvTimelineUpdateTest, CameraEasingMoveWayAndCut) {
  struct Row {
    const char* attributes;
    int32_t tick;
    float layer0Y;  // NAN: layer 0's camera is left as it was
    float layer1Y;
    bool blur;
  };
  // From y 100 to y 200 over the second frame (1000 to 2000); the layers' y is negated.
  const Row rows[] = {
      {R"(interp="pow3")", 1500, -106.25f, -106.25f, false},       // 0.5 to the fourth power
      {R"(interp="pow_div2")", 1500, -175.0f, -175.0f, false},     // 1 - 0.5 squared
      {R"(interp="linear")", 1500, -150.0f, -150.0f, false},
      {R"(interp="none")", 1500, -100.0f, -200.0f, false},         // a cut: each layer its end
      {R"(interp="linear" move_way="in")", 1500, NAN, -150.0f, false},
      {R"(interp="linear" move_way="blur")", 1500, -150.0f, -150.0f, true},
      {R"(interp="linear")", 9000, -200.0f, -200.0f, false},       // held at the lane's end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.attributes) + " at " + std::to_string(row.tick));
    AdvTimeline* lane = makeLane();
    lane->push(timelineUpdateFrameOf(1000), block(R"(<camera __line__="2" pos="0,100,0"/>)"), false, nullptr);
    lane->push(timelineUpdateFrameOf(1000), block(std::string(R"(<camera __line__="4" pos="0,200,0" )") + row.attributes + "/>"),
               false, nullptr);
    lane->update(static_cast<float>(row.tick) * 0.001f);
    lane->layer(0)->camera().setBasePosition({0.0f, 7.0f, 0.0f});
    lane->update(0.0f);
    const float y0 = lane->layer(0)->camera().basePosition().y;
    if (std::isnan(row.layer0Y)) {
      EXPECT_FLOAT_EQ(y0, 7.0f);
    } else {
      EXPECT_FLOAT_EQ(y0, row.layer0Y);
    }
    EXPECT_FLOAT_EQ(lane->layer(1)->camera().basePosition().y, row.layer1Y);
    EXPECT_EQ(lane->blurRequested(), row.blur);
  }
}

TEST_F(AdvTimelineUpdateTest, AfterItsLastKeyTheCameraHoldsItsPoseOnBothLayers) {
  AdvTimeline* lane = makeLane();
  lane->push(timelineUpdateFrameOf(1000), block(R"(<camera __line__="2" pos="0,100,0" zoom="500" exposure="1.5"/>)"), false,
             nullptr);
  ASSERT_FALSE(lane->cameraToBothLayers());
  evaluateAt(*lane, 4000);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(lane->layer(i)->camera().basePosition().y, -100.0f) << i;
    EXPECT_FLOAT_EQ(lane->layer(i)->camera().distance(), 500.0f) << i;
  }
  EXPECT_FLOAT_EQ(lane->compositor()->uniforms().cameraValue, 1.5f);
}

TEST_F(AdvTimelineUpdateTest, CharasCrossFadeMoveOrStepBetweenTheLayers) {
  struct Row {
    const char* transition;
    float layer0X;
    float layer1X;
  };
  // x 0 to x 100 at half the transition.
  const Row rows[] = {
      {"fade", 0.0f, 100.0f},  // each layer its own end, the compositor blends them
      {"move", 50.0f, 50.0f},
      {"step", 100.0f, 100.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.transition);
    AdvTimeline* lane = makeLane();
    lane->push(timelineUpdateFrameOf(1000), block(R"(<bg __line__="1" id="room"/><chara __line__="2" id="mio" pos="0,0,100"/>)"),
               false, nullptr);
    lane->push(timelineUpdateFrameOf(1000),
               block(std::string(R"(<chara __line__="4" id="mio" pos="100,0,100" transition=")") + row.transition +
                     R"("/>)"),
               false, nullptr);
    evaluateAt(*lane, 1500);
    AdvChara* from = lane->layer(0)->chara("mio");
    AdvChara* to = lane->layer(1)->chara("mio");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    EXPECT_FLOAT_EQ(from->basePosition().x, row.layer0X);
    EXPECT_FLOAT_EQ(to->basePosition().x, row.layer1X);
    EXPECT_FLOAT_EQ(lane->blendValue(), 0.5f);
  }
}

TEST_F(AdvTimelineUpdateTest, CharaOpacityBlendsUnlessImmediate) {
  struct Row {
    const char* transition;
    float opacity;
  };
  const Row rows[] = {{"", 0.6f}, {"immediate", 0.2f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.transition);
    AdvTimeline* lane = makeLane();
    lane->push(timelineUpdateFrameOf(1000), block(R"(<bg __line__="1" id="room"/><chara __line__="2" id="mio" opacity="1"/>)"),
               false, nullptr);
    lane->push(timelineUpdateFrameOf(1000),
               block(std::string(R"(<chara_opacity __line__="4" id="mio" opacity="0.2" transition=")") +
                     row.transition + R"("/>)"),
               false, nullptr);
    evaluateAt(*lane, 1500);
    ASSERT_NE(lane->layer(1)->chara("mio"), nullptr);
    EXPECT_NEAR(lane->layer(1)->chara("mio")->opacity, row.opacity, 1e-5f);
  }
}

TEST_F(AdvTimelineUpdateTest, EffectsAndGunfireAreSplitToTheLayers) {
  AdvTimeline* lane = makeLane();
  lane->push(timelineUpdateFrameOf(1000), block(R"(<bg __line__="1" id="room"/><effect_flash __line__="2" duration="100"/>)"),
             false, nullptr);
  lane->push(timelineUpdateFrameOf(1000), block(R"(<effect_flash __line__="3" duration="100"/><shooting_env __line__="4"/><shooting_begin __line__="5"/>)"),
             false, nullptr);
  evaluateAt(*lane, 1500);
  // Layer 0 shows the picture before the running transition, layer 1 the one after it; a track of one
  // key gives it to both.
  ASSERT_NE(lane->layer(0)->flash(), nullptr);
  ASSERT_NE(lane->layer(1)->flash(), nullptr);
  EXPECT_EQ(lane->layer(0)->flash()->command()->line, 2);
  EXPECT_EQ(lane->layer(1)->flash()->command()->line, 3);
  EXPECT_TRUE(lane->layer(0)->shooting()->isActive());
  EXPECT_TRUE(lane->layer(1)->shooting()->isActive());
  ASSERT_NE(lane->layer(0)->background(), nullptr);
  EXPECT_EQ(lane->layer(0)->background()->command()->id, "room");
}

// Each gaussian track is read in its own window: half way through the second frame the background's
// blur is the first frame's on layer 0 and the second's on layer 1, while the characters' blur, one
// key alone, is that key on both.
TEST_F(AdvTimelineUpdateTest, TheCharaGaussianTakesItsOwnTracksWindow) {
  AdvTimeline* lane = makeLane();
  lane->push(timelineUpdateFrameOf(1000), block(R"(<bg __line__="1" id="room"/><effect_gaussian __line__="2" apply_bg="true"/>)"),
             false, nullptr);
  lane->push(timelineUpdateFrameOf(1000), block(R"(<effect_gaussian __line__="3" apply_char="true"/>)"
                                  R"(<effect_gaussian __line__="4" apply_bg="true"/>)"),
             false, nullptr);
  evaluateAt(*lane, 1500);
  ASSERT_NE(lane->layer(0)->backgroundGaussian(), nullptr);
  ASSERT_NE(lane->layer(1)->backgroundGaussian(), nullptr);
  EXPECT_EQ(lane->layer(0)->backgroundGaussian()->command()->line, 2);
  EXPECT_EQ(lane->layer(1)->backgroundGaussian()->command()->line, 4);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(lane->layer(i)->charaGaussian(), nullptr) << i;
    EXPECT_EQ(lane->layer(i)->charaGaussian()->command()->line, 3) << i;
  }
}

TEST_F(AdvTimelineUpdateTest, ValuesThatAreNoNumbersReachTheScenesAsTheirDefaults) {
  AdvTimeline* lane = makeLane();
  lane->push(timelineUpdateFrameOf(1000), block(R"(<bg __line__="1" id="room"/><camera __line__="2" pos="nan,1,inf" zoom="nan"/>)"
                                  R"(<chara __line__="3" id="mio" pos="1,nan,2" opacity="nan" scale="inf"/>)"),
             false, nullptr);
  AdvFrameRecord frame = timelineUpdateFrameOf(1000);
  frame.effEnd = NAN;
  frame.positions = {NAN, 0.0f, 0.0f, INFINITY};
  lane->push(frame, block(R"(<camera __line__="5" pos="-3e38,0,0" interp="linear"/>)"
                          R"(<camera __line__="6" pos="3e38,0,0" interp="linear"/>)"),
             false, nullptr);
  evaluateAt(*lane, 1500);
  const AdvVec3& camera = lane->layer(1)->camera().basePosition();
  EXPECT_EQ(camera.x, 0.0f);  // half way from -3e38 to 3e38 overflows on the way
  EXPECT_EQ(lane->layer(0)->camera().distance(), 720.0f);
  AdvChara* chara = lane->layer(1)->chara("mio");
  ASSERT_NE(chara, nullptr);
  EXPECT_EQ(chara->basePosition().y, 0.0f);
  EXPECT_EQ(chara->baseScale(), 1.0f);
  EXPECT_EQ(chara->opacity, 1.0f);
  EXPECT_EQ(lane->blendValue(), 1.0f);
  for (const AdvCompositorVertex& vertex : lane->compositor()->vertices()) {
    for (float value : vertex.position) EXPECT_TRUE(std::isfinite(value));
  }
  EXPECT_TRUE(std::isfinite(lane->compositor()->uniforms().cameraValue));
}

// demo02's street and camera, values changed: the street's picture asks the camera to turn so that
// its edges stay out of view, and a placement beyond what that turn can take (a camera turned by
// 1e37 degrees, or far aside, over the picture at a depth that is no number) gives no turn: the line,
// once for each scene, and the scenes' cameras keep finite placements.
TEST_F(AdvTimelineUpdateTest, ACameraCorrectionThatIsNoNumberIsRefusedWithItsLine) {
  const struct {
    const char* bg;
    const char* camera;
  } rows[] = {{"", R"(pos="0,0,-720" rot="1e37,0,0" zoom="720")"},
              {R"( pos="0,0,nan")", R"(pos="0,0,-720" rot="0,1e37,0" zoom="720")"},
              {R"( pos="0,0,nan")", R"(pos="3e38,0,-720" zoom="720")"}};
  data.writePng("bg/street.png", 1600, 900, 0x406080FFu);
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.bg) + " " + row.camera);
    AdvLogCapture log;
    const AdvFrameCommands commands = block(std::string(R"(<bg __line__="7" id="street" light="sincurve")") + row.bg +
                                            R"(/><camera __line__="11" )" + row.camera + "/>");
    auto* street = dynamic_cast<BgCommand*>(roots.back()->getFirstChild());
    ASSERT_NE(street, nullptr);
    AdvRef<AdvImageSource> picture = loadImage("ws://bg/street.png");
    ASSERT_TRUE(picture);
    player.loadedImages[player.buildBackgroundPath(street)] = picture;
    AdvTimeline* lane = makeLane();
    lane->push(timelineUpdateFrameOf(1000), commands, false, nullptr);
    for (int frame = 0; frame < 30; ++frame) {
      lane->update(1.0f / 60.0f);
      lane->updateLayers(1.0f / 60.0f, true);
      for (int i = 0; i < 2; ++i) {
        const AdvCamera& camera = lane->layer(i)->camera();
        ASSERT_TRUE(std::isfinite(camera.currentRotation().x) && std::isfinite(camera.currentRotation().y))
            << "frame " << frame << ", layer " << i;
      }
    }
    EXPECT_EQ(log.count(400, "bg <street>: the camera's turn that keeps the picture's edges out of view is no number: "
                             "it is not applied"),
              2)
        << "once for the background of each scene";
    player.loadedImages.clear();
    lanes.clear();
  }
}

TEST_F(AdvTimelineUpdateTest, TheTracksAreAppliedInTheirOrder) {
  AdvLogCapture log;
  AdvTimeline::traceEvaluation = true;
  AdvTimeline* lane = makeLane();
  lane->push(timelineUpdateFrameOf(100), AdvFrameCommands(), false, nullptr);
  lane->update(0.0f);
  AdvTimeline::traceEvaluation = false;
  std::vector<std::string> applied;
  for (const auto& [level, line] : log.startingWith("apply ")) {
    EXPECT_EQ(level, 100);
    applied.push_back(line.substr(6));
  }
  EXPECT_EQ(applied, (std::vector<std::string>{"background", "camera rotation", "camera", "charas", "animations",
                                               "chara opacity", "movie speed", "chara removal", "effects", "gaussian",
                                               "fog", "hud", "shooting", "staff roll", "compositor",
                                               "composition fade"}));
}

TEST_F(AdvTimelineUpdateTest, ANamedSubLaneFadesInOnlyInTheTitlesThatAskForIt) {
  struct Row {
    const char* title;
    float fade;
  };
  const Row rows[] = {{"qel01", 1.0f}, {"qel02", 0.5f}, {"qel03", 0.5f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    player.getGameConfig()->setTitle(row.title);
    AdvTimeline* lane = makeLane("over", true);
    lane->push(timelineUpdateFrameOf(1000), AdvFrameCommands(), false, nullptr);
    evaluateAt(*lane, 500);
    EXPECT_FLOAT_EQ(lane->fadeValue(), row.fade);
    EXPECT_EQ(lane->fadingIn(), row.fade < 1.0f);
  }
  player.getGameConfig()->setTitle("");
}

// Pushed commands that reach the script and the player: a timer's length from "__var__", and the
// instance name an animation is known by, handed to the variable it names.
TEST_F(AdvTimelineUpdateTest, ATimersLengthAndAnAnimationsNameReachTheScript) {
  AdvLogCapture log;
  player.scriptEngine->setVariable("__var__", "2500");
  AdvTimeline* lane = makeLane();
  lane->push(timelineUpdateFrameOf(100),
             block(R"(<waitable_timer __line__="2" set_timer_accum_value="true"/>)"
                   R"(<animation __line__="3" id="mio" animdata="sway" pw_key_name="sway_name"/>)"),
             false, nullptr);
  EXPECT_EQ(log.count(200, "setTimerAccumValue L2 val:2500"), 1);
  EXPECT_FLOAT_EQ(player.timerLength, 2.5f);
  const std::string instance = player.scriptEngine->getVariable("sway_name");
  ASSERT_EQ(instance.size(), 7u);
  EXPECT_EQ(instance[0], 'a');
  ASSERT_NE(player.getAnimationState(instance), nullptr);
  EXPECT_EQ(player.getAnimationState(instance)->command->line, 3);
  // A timer that does not ask for the value leaves the length alone.
  lane->push(timelineUpdateFrameOf(100), block(R"(<waitable_timer __line__="5" add_time="100"/>)"), false, nullptr);
  EXPECT_FLOAT_EQ(player.timerLength, 2.5f);
}

// Animations attached by hand to a scene's camera from a looping "sway".
class SwayHost : public AdvAnimationHost {
 public:
  SwayHost() {
    auto channel = std::make_shared<AdvAnimChannel>();
    channel->id = "position";
    channel->loop = true;
    AdvTimeKey start, end;
    end.time = 1000;
    end.value = {50.0f, 0.0f, 0.0f};
    channel->curve->keys = {start, end};
    sway->channels[channel->id] = channel;
  }
  float scriptTime() const override { return 0.0f; }
  std::shared_ptr<AdvAnimation> findAnimation(const std::string& name) const override {
    return name == "sway" ? sway : nullptr;
  }
  AdvAnimState* findAnimationState(const AnimationCommand* command) override { return &states[command]; }

  std::shared_ptr<AdvAnimation> sway = std::make_shared<AdvAnimation>();
  std::map<const AnimationCommand*, AdvAnimState> states;
};

// In "qel00" a new scene carries on the animations the lane before it still runs (not those that
// no longer run); other titles start the new scene without them.
TEST_F(AdvTimelineUpdateTest, InQel00ANewSceneCarriesOnTheAnimationsStillRunning) {
  SwayHost host;
  for (const char* title : {"qel00", "qel01"}) {
    SCOPED_TRACE(title);
    player.getGameConfig()->setTitle(title);
    const bool carries = std::string(title) == "qel00";
    AdvLogCapture log;
    AdvTimeline* before = makeLane();
    AdvFrameCommands first = block(R"(<bg __line__="1" id="room"/>)"
                                   R"(<animation __line__="2" id="背景" animdata="sway"/>)"
                                   R"(<animation __line__="3" id="背景" animdata="sway"/>)");
    before->push(timelineUpdateFrameOf(1000), first, false, nullptr);
    auto* running = dynamic_cast<AnimationCommand*>(first.commands[0]);
    ASSERT_NE(running, nullptr);
    before->layer(1)->attachObjectAnimations(kBackgroundAnimationTrack, host, {running});
    ASSERT_TRUE(before->isAnimationRunning(running, nullptr));

    AdvTimeline* after = makeLane();
    after->push(timelineUpdateFrameOf(500), block(R"(<bg __line__="5" id="street"/>)"), false, before);
    EXPECT_EQ(log.count(200, "copy L2: key:背景"), carries ? 1 : 0);
    EXPECT_EQ(log.startingWith("copy L3").size(), 0u);
    const AdvKeyTrack<AdvCommandSet>& track = after->keys().animationByName.at(kBackgroundAnimationTrack);
    ASSERT_FALSE(track.empty());
    EXPECT_EQ(track.back().payload, carries ? AdvCommandSet{running} : AdvCommandSet{});
  }
  player.getGameConfig()->setTitle("");
}

// ---- the animation sets on the scenes, the player their host

// "slide" moves its object 100 along x over a second, evenly (a key's path is a cubic through its
// two control points), and holds there; "sway" does the same again and again.
#define QEL_SLIDE_KEYS \
  R"(<key time="0" value="0,0,0"/>)" \
  R"(<key time="1000" value="100,0,0" control_point_0="33.33333,0,0" control_point_1="66.66667,0,0"/>)"
constexpr const char* kSlide = R"(<anim><channel id="position"><curve>)" QEL_SLIDE_KEYS "</curve></channel></anim>";
constexpr const char* kSway =
    R"(<anim><channel id="position" loop="true"><curve>)" QEL_SLIDE_KEYS "</curve></channel></anim>";
#undef QEL_SLIDE_KEYS

class AdvTimelineAnimationTest : public AdvTimelineUpdateTest {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  void SetUp() override {
    AdvTimelineUpdateTest::SetUp();
    ASSERT_TRUE(readAnimationSpec(*player.scriptEngine, "slide", kSlide));
    ASSERT_TRUE(readAnimationSpec(*player.scriptEngine, "sway", kSway));
  }
  // A lane showing Mio in the room for two seconds, the animation of those attributes played on her.
  AdvTimeline* laneWithMio(const std::string& animation) {
    AdvTimeline* lane = makeLane();
    AdvFrameCommands commands = block(R"(<bg __line__="1" id="room"/><chara __line__="2" id="mio" pos="0,0,100"/>)"
                                      R"(<animation __line__="3" id="mio" )" + animation + "/>");
    for (ScenarioCommand* command : commands.commands) {
      if (auto* found = dynamic_cast<AnimationCommand*>(command)) this->animation = found;
    }
    lane->push(timelineUpdateFrameOf(2000), commands, false, nullptr);
    return lane;
  }
  // Frames of a 60th of a second as the player runs them: the script clock, the lane's evaluation,
  // then its scenes.
  void play(float seconds, std::initializer_list<AdvTimeline*> lanes) {
    for (; seconds > 1e-4f; seconds -= kFrame) {
      const float step = std::min(seconds, kFrame);
      player.scriptEngine->scriptTime += step;
      for (AdvTimeline* lane : lanes) lane->update(step);
      for (AdvTimeline* lane : lanes) lane->updateLayers(step, true);
    }
  }
  static float mioX(const AdvTimeline& lane, int layer) {
    const AdvChara* mio = lane.layer(layer)->chara("mio");
    return mio ? mio->currentPosition().x : NAN;
  }

  AnimationCommand* animation = nullptr;
};

// Played on both scenes from the lane's first frame on, over one play state: its offset, its end,
// and a looping one's count of passes.
TEST_F(AdvTimelineAnimationTest, TheSetPlaysOnBothScenesOnTheScriptClock) {
  struct Row {
    const char* attributes;
    float seconds;
    float x;
    bool running;
    uint8_t looping;
  };
  const Row rows[] = {
      {R"(animdata="slide")", kFrame, 1.0f, true, 0},                   // its first frame
      {R"(animdata="slide")", 0.5f, 50.0f, true, 0},
      {R"(animdata="slide")", 1.5f, 100.0f, false, 0},                  // ended, its last key held
      {R"(animdata="slide" offsettime="500")", 0.25f, 0.0f, true, 0},   // not started yet
      {R"(animdata="slide" offsettime="500")", 1.0f, 50.0f, true, 0},
      {R"(animdata="sway")", 1.5f, 50.0f, true, 1},                     // the second pass
      {R"(animdata="sway" repeat="2")", 1.5f, 50.0f, true, 1},
      {R"(animdata="sway" repeat="2")", 2.5f, 100.0f, true, 1},         // two passes, then its end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.attributes) + " after " + std::to_string(row.seconds));
    AdvTimeline* lane = laneWithMio(row.attributes);
    ASSERT_NE(animation, nullptr);
    // Its play state is the player's from the push on, and still at its start.
    const AdvAnimState* state = player.findAnimationState(animation);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->time, 0.0f);
    play(row.seconds, {lane});
    EXPECT_NEAR(state->time, row.seconds, 1e-4f);
    for (int layer : {0, 1}) {
      EXPECT_NEAR(mioX(*lane, layer), row.x, 1.0f) << "layer " << layer;
      EXPECT_EQ(lane->layer(layer)->chara("mio")->animationKeys(), std::set<const AnimationCommand*>{animation});
    }
    uint8_t looping = 9;
    EXPECT_EQ(lane->isAnimationRunning(animation, &looping), row.running);
    EXPECT_EQ(looping, row.running ? row.looping : 0);
  }
}

// Stopped half way: every animation of the scenes by the stop mode, their tracks dropped; one command
// of one track, which its scene then lets go of at the next evaluation.
TEST_F(AdvTimelineAnimationTest, StoppedHalfWayItEndsAsItsStopModeSays) {
  struct Row {
    const char* how;
    int32_t mode;
    float layer0X;  // a quarter of a second after the stop
    float layer1X;
  };
  const Row rows[] = {
      {"all", kAdvStopFinish, 100.0f, 100.0f},   // the final pose
      {"all", kAdvStopStop, 50.0f, 50.0f},       // frozen
      {"all", kAdvStopThrough, 75.0f, 75.0f},    // playing on
      {"one", kAdvStopStop, 50.0f, 0.0f},        // its key gone: the back scene drops it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.how) + " " + std::to_string(row.mode));
    AdvTimeline* lane = laneWithMio(R"(animdata="slide")");
    play(0.5f, {lane});
    if (std::string(row.how) == "all") {
      lane->setStopMode(row.mode);
    } else {
      lane->stopAnimation(animation, row.mode);
    }
    EXPECT_FALSE(lane->isAnimationRunning(animation, nullptr));
    EXPECT_EQ(player.findAnimationState(animation)->stopMode, row.mode);
    play(0.25f, {lane});
    EXPECT_NEAR(mioX(*lane, 0), row.layer0X, 1.0f);
    EXPECT_NEAR(mioX(*lane, 1), row.layer1X, 1.0f);
    // Its track no longer holds the command, a scene still plays it: a script replaced now finds the
    // command among the lane's, and the lane goes with it.
    std::set<ScenarioCommand*> held;
    lane->collectCommands(held);
    EXPECT_EQ(held.count(animation), 1u);
  }
}

// A new placement of the object after its animation has ended files an empty set: the scene lets the
// animation go and the object stands where placed. While the animation runs, it plays on.
TEST_F(AdvTimelineAnimationTest, ANewPlacementResetsOnlyAnAnimationThatHasEnded) {
  struct Row {
    float before;  // seconds played before the new placement
    bool kept;
  };
  for (const Row& row : {Row{1.5f, false}, Row{0.5f, true}}) {
    SCOPED_TRACE(row.before);
    AdvTimeline* lane = laneWithMio(R"(animdata="slide")");
    // The placement's frame starts where the first ends (2000), however long the first had played.
    play(row.before, {lane});
    lane->push(timelineUpdateFrameOf(1000), block(R"(<chara __line__="5" id="mio" pos="300,0,100"/>)"), false, nullptr);
    play(2.25f - row.before, {lane});
    const AdvChara* mio = lane->layer(1)->chara("mio");
    ASSERT_NE(mio, nullptr);
    EXPECT_EQ(mio->animationKeys().empty(), !row.kept);
    if (!row.kept) {
      EXPECT_NEAR(mio->currentPosition().x, mio->basePosition().x, 1e-3f);
    }
  }
}

// The resolver's copy of a lane plays its running set on from the shared play state, after the lane
// it was copied from is gone (under the address sanitizer, a read of the freed lane fails).
TEST_F(AdvTimelineAnimationTest, ALaneCopyCarriesOnARunningSet) {
  AdvTimeline* source = laneWithMio(R"(animdata="slide")");
  play(0.5f, {source});
  AdvTimeline* copy = makeLane();
  copy->copyStateFrom(*source);
  lanes.front() = AdvHolder<AdvTimeline>();  // the source released
  play(0.25f, {copy});
  EXPECT_NEAR(mioX(*copy, 1), 75.0f, 1.0f);
  EXPECT_TRUE(copy->isAnimationRunning(animation, nullptr));
  play(0.5f, {copy});
  EXPECT_NEAR(mioX(*copy, 1), 100.0f, 1.0f);
  EXPECT_FALSE(copy->isAnimationRunning(animation, nullptr));
}

// A chara moving between two placements: every field runs from the first command's value to the
// second's (y negated, fog read as 0-255).
TEST(AdvCharaBlend, EveryFieldRunsFromTheFirstPlacementToTheSecond) {
  CharaCommand from, to;
  from.pos = {0, 100, -20};
  to.pos = {80, -100, 20};
  from.rot = {0, 0, 0};
  to.rot = {40, 80, -120};
  from.scale = 1.0f;
  to.scale = 3.0f;
  from.opacity = 1.0f;
  to.opacity = 0.2f;
  from.zsort = 0.0f;
  to.zsort = 8.0f;
  from.fog = {0, 0, 0, 255};
  to.fog = {255, 255, 0, 0};
  struct Row {
    float f;
    AdvVec3 position, rotation;
    float scale, opacity, zsort;
    std::array<float, 4> fog;
  };
  const Row rows[] = {
      {0.25f, {20, -50, -10}, {10, 20, -30}, 1.5f, 0.8f, 2.0f, {0.25f, 0.25f, 0, 0.75f}},
      {0.75f, {60, 50, 10}, {30, 60, -90}, 2.5f, 0.4f, 6.0f, {0.75f, 0.75f, 0, 0.25f}},
  };
  constexpr float kNear = 1e-4f;
  const auto parts = [](const AdvVec3& v) { return std::array<float, 3>{v.x, v.y, v.z}; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.f);
    const AdvCharaState state = blendCharaState(&from, &to, row.f);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(parts(state.position)[i], parts(row.position)[i], kNear) << "position " << i;
      EXPECT_NEAR(parts(state.rotation)[i], parts(row.rotation)[i], kNear) << "rotation " << i;
    }
    EXPECT_NEAR(state.scale, row.scale, kNear);
    EXPECT_NEAR(state.opacity, row.opacity, kNear);
    EXPECT_NEAR(state.zsort, row.zsort, kNear);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(state.fog[i], row.fog[i], kNear) << "fog " << i;
  }
}

}  // namespace
}  // namespace brisk::game
