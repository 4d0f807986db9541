// Script loading on a temporary data root: companion files, the script-path hook, reloads of saved
// positions (and the saved paths refused), save and system data, scene jumps and labels; a script's
// animations on the scenes, and what a reload leaves of them.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_script_engine.h"
#include "game/timeline/adv_timeline.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::EngineInstance;
using testing::TempDataRoot;

class AdvPlayerScripts : public ::testing::Test {
 public:
  AdvPlayerScripts() : engine(data) {}
  void SetUp() override {
    setAdvClock(&clock);
    player.initialize();
  }
  void TearDown() override {
    player.finalize();
    setAdvClock(nullptr);
  }
  // A script that waits for input on its second line.
  void writeScript(const std::string& rel, const std::string& label = "") {
    data.write("data_spec/adv/" + rel, "<node>\n<comment" + (label.empty() ? "" : " label=\"" + label + "\"") +
                                           "/>\n<wait_user_input/>\n<wait_user_input/>\n</node>");
  }
  AdvScriptEngine& script() { return *player.scriptEngine; }

  TempDataRoot data;
  EngineInstance engine;
  AdvSteppingClock clock;
  AdvPlayer player;
};

TEST_F(AdvPlayerScripts, LoadReadsTheSystemScriptBeforeTheScriptAndStartsIt) {
  writeScript("game/scr/a.xml");
  data.write("data_spec/adv/game/scr/__system__.xml", "<node><comment label=\"sys\"/></node>");
  std::vector<std::string> opened;
  player.scriptPathHook = [&opened](const std::string& path) {
    opened.push_back(path);
    return path;
  };
  player.resourcePassDone = true;
  ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
  EXPECT_EQ(opened, (std::vector<std::string>{"ws://data_spec/adv/game/scr/__system__.xml",
                                              "ws://data_spec/adv/game/scr/a.xml"}));
  ASSERT_NE(script().findScript("game/scr/__system__.xml"), nullptr);
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/a.xml");
  EXPECT_FALSE(player.resourcePassDone);
  EXPECT_NE(script().findLabel("sys"), nullptr);  // registered, not started
}

TEST_F(AdvPlayerScripts, AScriptThatDoesNotLoadLeavesTheSceneAlone) {
  writeScript("game/scr/a.xml");
  ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
  data.write("data_spec/adv/game/scr/broken.xml", "<node><unclosed></node>");
  AdvLogCapture log;
  EXPECT_FALSE(player.loadScriptRelative("game/scr/broken.xml", true));
  EXPECT_FALSE(player.loadScriptRelative("game/scr/none.xml", true));
  EXPECT_EQ(log.startingWith("FAILED TO LOAD SCRIPT: ").size(), 2u);
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/a.xml");
}

TEST_F(AdvPlayerScripts, AHookedScriptKeepsTheRequestedNameAndFolder) {
  data.write("data_spec/adv/other/b.xml", "<node>\n<bg id=\"sky\"/>\n</node>");
  player.scriptPathHook = [](const std::string& path) {
    return path == "ws://data_spec/adv/game/scr/a.xml" ? std::string("ws://data_spec/adv/other/b.xml") : path;
  };
  ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/a.xml");
  ScenarioCommand* bg = script().getCurrent()->getFirstChild();
  ASSERT_NE(bg, nullptr);
  bg->readParameters();
  EXPECT_EQ(player.buildBackgroundPath(bg), "ws://data_spec/adv/game/scr/../bg/sky.png");
  // A hook answer that cannot be made absolute gives no content.
  player.scriptPathHook = [](const std::string&) { return std::string("nowhere.xml"); };
  AdvLogCapture log;
  EXPECT_FALSE(player.loadScriptRelative("game/scr/a.xml", true));
  EXPECT_EQ(log.startingWith("FAILED TO LOAD SCRIPT: ").size(), 1u);
}

TEST_F(AdvPlayerScripts, ReloadOfTheSavedPosition) {
  writeScript("game/scr/a.xml");
  AdvValueStore saved;
  saved.systemValues["__script_path__"] = "game/scr/a.xml";
  saved.systemValues["__script_pos__"] = "3";
  saved.playValues["kept"] = "1";
  AdvLogCapture log;
  player.backlog.push_back({"s", 1, "speaker", "t", {}});
  player.setSaveData(saved);
  EXPECT_TRUE(player.reloadRequested);
  EXPECT_TRUE(player.backlog.empty());
  EXPECT_EQ(log.count(300, "setSaveData"), 1);
  player.update(0.016f);  // nothing loading: the reload runs now
  EXPECT_FALSE(player.reloadRequested);
  EXPECT_EQ(log.count(300, "reload pos game/scr/a.xml:3"), 1);
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/a.xml");
  EXPECT_EQ(script().getPlayValue("kept"), "1");
  EXPECT_EQ(clock.sleeps, 1);
  EXPECT_EQ(clock.now, 100 * kAdvTicksPerMillisecond);
}

TEST_F(AdvPlayerScripts, ReloadPathsFromSavesAreCheckedFirst) {
  writeScript("game/scr/a.xml");
  data.write("data_spec/escape.xml", "<node><comment/></node>");
  struct Case {
    std::string path;
    bool refused;
    int sleeps;
  };
  const Case cases[] = {
      {"", false, 0},
      {"../escape.xml", true, 0},
      {"game/../../escape.xml", true, 0},
      {"/tmp/a.xml", true, 0},
      {"game\\scr\\a.xml", true, 0},
      {"ws://data_spec/adv/game/scr/a.xml", true, 0},
      {"game/scr/a.txt", true, 0},
      {std::string("game/scr/a.xml\0.xml", 19), true, 0},
      {"game/scr/missing.xml", false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    clock.sleeps = 0;
    AdvLogCapture log;
    AdvValueStore saved;
    saved.systemValues["__script_path__"] = c.path;
    player.setSaveData(saved);
    player.reloadScript();
    EXPECT_EQ(log.startingWith("refused saved script path").size(), c.refused ? 1u : 0u);
    EXPECT_EQ(clock.sleeps, c.sleeps);
    EXPECT_EQ(log.startingWith("failed to reload <").size(), c.sleeps == 10 ? 1u : 0u);
    EXPECT_TRUE(player.isScriptEnded());
    EXPECT_FALSE(player.reloadRequested);
  }
}

TEST_F(AdvPlayerScripts, SystemDataSetsValuesAndTheTextSpeed) {
  AdvValueStore system;
  system.playValues["__message_speed__"] = "24.5";
  system.systemValues["volume"] = "3";
  player.applySystemData(system);
  EXPECT_EQ(player.defaultTextSpeed, 24.5f);
  EXPECT_EQ(script().getVariable("volume"), "3");
  EXPECT_FALSE(player.reloadRequested);
  system.playValues["__message_speed__"] = "fast";
  player.applySystemData(system);
  EXPECT_EQ(player.defaultTextSpeed, 0.0f);
}

TEST_F(AdvPlayerScripts, SceneJumpsAndLabels) {
  writeScript("game/scr/a.xml", "start");
  writeScript("game/scr/b.xml", "second");
  ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
  ASSERT_TRUE(player.openScriptRelative("game/scr/b.xml"));
  player.textureFailures = 4;
  player.lowResolution = true;
  EXPECT_TRUE(player.jumpToScene("second"));
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/b.xml");
  EXPECT_EQ(player.textureFailures, 0);
  EXPECT_FALSE(player.lowResolution);
  // An unknown name: the hook may load it and ask again; the scene-left hook hears of it.
  std::vector<std::string> left;
  player.sceneLeftHook = [&left](const std::string& path) { left.push_back(path); };
  EXPECT_FALSE(player.jumpToScene("third"));
  player.sceneJumpHook = [](ScenarioCommand*, std::string& name) {
    name = "start";
    return true;
  };
  EXPECT_TRUE(player.jumpToScene("third"));
  EXPECT_EQ(left, (std::vector<std::string>{"game/scr/b.xml"}));
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/a.xml");
  // A label start is a call: the position goes on the return stack.
  EXPECT_TRUE(player.startAtLabel("second"));
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/b.xml");
  EXPECT_FALSE(player.startAtLabel("nowhere"));
  // The update performs a pending jump and reports an unknown target.
  player.sceneJumpHook = nullptr;
  AdvLogCapture log;
  player.jumpTarget = "nowhere";
  EXPECT_TRUE(player.update(0.016f));
  EXPECT_EQ(log.count(400, "ジャンプ先ノードが読み込まれていません <nowhere>"), 1);
  EXPECT_TRUE(player.jumpTarget.empty());
}

}  // namespace
}  // namespace brisk::game

// ---- with the game's data readers

#include "game/dataspec/adv_game_config.h"
#include "game/dataspec/adv_sound_specs.h"

namespace brisk::game {
namespace {

TEST_F(AdvPlayerScripts, TheDataFolderConfigurationIsReadAndSizesTheTextures) {
  writeScript("game/scr/a.xml");
  data.write("data_spec/adv/game/config.xml",
             R"(<config screen_width="960" screen_height="540" reso_pixel_ratio_high="2.0" title="qel01"/>)");
  const AdvLaneResolver* lanesBefore = player.laneResolver.get();
  ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
  EXPECT_EQ(player.getGameConfig()->screen_width, 960.0f);
  EXPECT_EQ(player.getGameConfig()->reso_pixel_ratio_high, 2.0f);
  EXPECT_EQ(advTitleCode, 4);
  EXPECT_EQ(player.targetWidth, 960.0f);
  EXPECT_EQ(player.targetHeight, 540.0f);
  EXPECT_NE(player.laneResolver.get(), lanesBefore);
  advTitleCode = 0;
}

TEST_F(AdvPlayerScripts, TheOpeningScriptIsRedirectedOnlyForTheFirstTitleWithBothFlags) {
  writeScript("game/scr/open.xml", "opening");
  writeScript("game/scr/alt.xml", "replacement");
  AdvRouteRedirect& redirect = AdvPlayer::routeRedirect();
  const AdvRouteRedirect saved = redirect;
  redirect = {"game/scr/open.xml", "game/scr/alt.xml", "route_a", "route_b"};
  struct Case {
    const char* title;
    const char* first;
    const char* second;
    const char* loaded;
  };
  const Case cases[] = {
      {"sorvel", "1", "1", "game/scr/alt.xml"},
      {"sorvel", "1", "0", "game/scr/open.xml"},
      {"sorvel", "", "1", "game/scr/open.xml"},
      {"zaf", "1", "1", "game/scr/open.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + c.first + " " + c.second);
    data.write("data_spec/adv/game/config.xml", std::string("<config title=\"") + c.title + "\"/>");
    script().setPlayValue("route_a", c.first);
    script().setPlayValue("route_b", c.second);
    ASSERT_TRUE(player.loadScriptRelative("game/scr/open.xml", true));
    EXPECT_EQ(player.getCurrentScriptPath(), c.loaded);
  }
  // An empty opening path redirects nothing.
  redirect = {"", "game/scr/alt.xml", "route_a", "route_b"};
  data.write("data_spec/adv/game/config.xml", "<config title=\"sorvel\"/>");
  script().setPlayValue("route_b", "1");
  ASSERT_TRUE(player.loadScriptRelative("game/scr/open.xml", true));
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/open.xml");
  redirect = saved;
  advTitleCode = 0;
}

TEST_F(AdvPlayerScripts, ASoundsSideFileIsItsPathWithTheExtensionReplaced) {
  const std::string bgm = data.write("data_spec/adv/game/bgm/theme.kwd", "kwd");
  data.write("data_spec/adv/game/bgm/theme.xml", R"(<sound loop="true"/>)");
  data.write("data_spec/adv/game/bgm/theme.kwd.xml", R"(<sound loop="false"/>)");
  player.createBgm(bgm);  // no sound manager: no object, but the side file is read
  ASSERT_NE(script().findSoundLoopByPath(bgm), nullptr);
  EXPECT_TRUE(*script().findSoundLoopByPath(bgm));
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

TEST_F(AdvPlayerScripts, PointersIntoAReplacedScriptAreDropped) {
  writeScript("game/scr/a.xml");
  ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
  ScenarioCommand* node = script().getCurrent()->getFirstChild();
  ASSERT_NE(node, nullptr);
  player.currentMessage = node;
  player.laneBatch.add(node);
  player.setPositionAnchor(node);
  // Opening another script keeps them; opening the same one again frees its nodes and drops them.
  writeScript("game/scr/b.xml");
  ASSERT_TRUE(player.openScriptRelative("game/scr/b.xml"));
  EXPECT_EQ(player.currentMessage, node);
  EXPECT_FALSE(player.laneBatch.empty());
  ASSERT_TRUE(player.openScriptRelative("game/scr/a.xml"));
  EXPECT_EQ(player.currentMessage, nullptr);
  EXPECT_TRUE(player.laneBatch.empty());
  EXPECT_EQ(script().positionAnchor, nullptr);
}

// The lanes hold commands handed to them frames ago; a script replaced under them must not leave those
// behind for the next look-ahead or resolve to read.
TEST_F(AdvPlayerScripts, TheLanesLetGoOfTheCommandsOfAReplacedScript) {
  writeScript("game/scr/a.xml");
  writeScript("game/scr/b.xml");
  data.write("data_spec/adv/game/scr/__system__.xml", "<node><comment label=\"sys\"/></node>");
  data.write("data_spec/adv/game/scr/broken.xml", "<node><unclosed></node>");
  struct Case {
    const char* held;  // the script whose first command the lanes hold
    std::function<void(AdvPlayer&)> replace;
    size_t heldAfter;
  };
  const Case cases[] = {
      {"game/scr/a.xml", [](AdvPlayer& p) { EXPECT_TRUE(p.openScriptRelative("game/scr/b.xml")); }, 1},
      {"game/scr/a.xml", [](AdvPlayer& p) { EXPECT_TRUE(p.openScriptRelative("game/scr/a.xml")); }, 0},
      {"game/scr/a.xml", [](AdvPlayer& p) { EXPECT_TRUE(p.loadScriptRelative("game/scr/a.xml", false)); }, 0},
      // The system script is reopened, then the script fails: the scene runs on without the old commands.
      {"game/scr/__system__.xml",
       [](AdvPlayer& p) { EXPECT_FALSE(p.loadScriptRelative("game/scr/broken.xml", true)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
    ASSERT_TRUE(player.openScriptRelative("game/scr/b.xml"));
    AdvFrameCommands batch;
    batch.add(script().findScript(c.held)->root->getFirstChild());
    player.laneResolver->enqueue(AdvFrameRecord{}, batch);
    AdvLogCapture log;
    c.replace(player);
    std::set<ScenarioCommand*> held;
    player.laneResolver->collectCommands(held);
    EXPECT_EQ(held.size(), c.heldAfter);
  }
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/a.xml");
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

// The lanes have keyed and evaluated the running script's scene when it is loaded again under them
// (a saved position reloaded): the lanes start again from the new script's commands and the frames
// after read nothing of the old one (run under the address sanitizer, a read of a freed command fails).
TEST_F(AdvPlayerScripts, AReloadOfTheRunningScriptMidSceneLeavesTheLanesNothingOfTheOldOne) {
  data.write("data_spec/adv/game/scr/scene.xml",
             "<node __line__=\"1\">\n<effect_flash __line__=\"2\"/>\n"
             "<chara __line__=\"3\" id=\"mio\" pos=\"-200,0,0\"/>\n<camera __line__=\"4\" pos=\"0,0,-720\"/>\n"
             "<resolve __line__=\"5\" time=\"1000\"/>\n"
             "<chara __line__=\"6\" id=\"mio\" pos=\"200,0,0\" transition=\"move\"/>\n"
             "<resolve __line__=\"7\" time=\"1000\"/>\n<wait_user_input __line__=\"8\"/>\n"
             "<wait_user_input __line__=\"9\"/>\n</node>");
  ASSERT_TRUE(player.loadScriptRelative("game/scr/scene.xml", true));
  player.resourcePassDone = true;
  const auto run = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      clock.step(kAdvTicksPerSecond / 60);
      player.update(1.0f / 60.0f);
      player.draw();
    }
  };
  const auto heldScripts = [&] {
    std::set<ScenarioCommand*> held;
    player.laneResolver->collectCommands(held);
    std::set<const ScenarioScript*> scripts;
    for (const ScenarioCommand* command : held) scripts.insert(command->script);
    return std::make_pair(held.size(), scripts);
  };
  run(40);  // into the first transition
  const auto [heldBefore, scriptsBefore] = heldScripts();
  ASSERT_GT(heldBefore, 0u);
  const std::shared_ptr<ScenarioScript> before = script().findScript("game/scr/scene.xml");
  ASSERT_TRUE(before);
  EXPECT_EQ(scriptsBefore, (std::set<const ScenarioScript*>{before.get()}));

  AdvValueStore saved;
  saved.systemValues["__script_path__"] = "game/scr/scene.xml";
  saved.systemValues["__script_pos__"] = "6";
  player.setSaveData(saved);
  run(1);  // the reload
  ASSERT_FALSE(player.reloadRequested);
  const std::shared_ptr<ScenarioScript> after = script().findScript("game/scr/scene.xml");
  ASSERT_TRUE(after);
  ASSERT_NE(after.get(), before.get());
  for (const ScenarioScript* held : heldScripts().second) EXPECT_EQ(held, after.get());
  run(90);  // the lanes play on from what the reloaded script gives them
  const auto [heldAfter, scriptsAfter] = heldScripts();
  EXPECT_GT(heldAfter, 0u);
  EXPECT_EQ(scriptsAfter, (std::set<const ScenarioScript*>{after.get()}));
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

// A scene whose animation slides Mio 100 along x over a second (evenly: a key's path is a cubic
// through its control points), the script waiting on the animation by the name it gave it.
void writeSlidingScene(TempDataRoot& data) {
  data.write("data_spec/adv/game/anim/slide.xml",
             R"(<anim><channel id="position"><curve><key time="0" value="0,0,0"/>)"
             R"(<key time="1000" value="100,0,0" control_point_0="33.33333,0,0" control_point_1="66.66667,0,0"/>)"
             R"(</curve></channel></anim>)");
  data.write("data_spec/adv/game/scr/slide.xml",
             "<node __line__=\"1\">\n<chara __line__=\"2\" id=\"mio\" pos=\"0,0,0\"/>\n"
             "<animation __line__=\"3\" id=\"mio\" animdata=\"slide\" pw_key_name=\"姿勢モーメント戻り値1\"/>\n"
             "<resolve __line__=\"4\" time=\"100\"/>\n"
             "<sync_media __line__=\"5\" media=\"姿勢モーメント戻り値1\" stop_by_user=\"false\"/>\n"
             "<wait_user_input __line__=\"6\"/>\n<wait_user_input __line__=\"7\"/>\n</node>");
}

class AdvPlayerAnimations : public AdvPlayerScripts {
 public:
  void run(float seconds) {
    for (; seconds > 1e-4f; seconds -= 1.0f / 60.0f) {
      clock.step(kAdvTicksPerSecond / 60);
      player.update(1.0f / 60.0f);
      player.draw();
    }
  }
  int32_t line() { return script().getCurrent() ? script().getCurrent()->line : -1; }
  // Mio on the back lane's back scene (layer 1).
  const AdvChara* mio() {
    auto* lane = dynamic_cast<AdvTimeline*>(player.laneResolver->lane(1));
    return lane && lane->layer(1) ? lane->layer(1)->chara("mio") : nullptr;
  }
};

// The script's animation moves Mio on the scene by the script clock, and the wait on it lasts as long
// as the animation, well past the lane's own tenth of a second.
TEST_F(AdvPlayerAnimations, AScriptsAnimationMovesItsObjectAndItsWaitLastsAsLongAsIt) {
  writeSlidingScene(data);
  ASSERT_TRUE(player.loadScriptRelative("game/scr/slide.xml", true));
  run(0.5f);
  ASSERT_NE(mio(), nullptr);
  EXPECT_NEAR(mio()->currentPosition().x, 50.0f, 3.0f);
  EXPECT_TRUE(player.laneResolver->isFinished());
  EXPECT_EQ(line(), 5);  // still waiting
  const AdvAnimationState* named = player.getAnimationState(script().getVariable("姿勢モーメント戻り値1"));
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(player.laneResolver->isAnimationPlaying(named->command));
  run(0.6f);
  EXPECT_EQ(line(), 6);
  EXPECT_FALSE(player.laneResolver->isAnimationPlaying(named->command));
  // The wait's end stopped the animation ("finish"), which took it out of the lane's set: the scene
  // let go of it and Mio stands where she was placed.
  ASSERT_NE(mio(), nullptr);
  EXPECT_TRUE(mio()->animationKeys().empty());
  EXPECT_NEAR(mio()->currentPosition().x, 0.0f, 1e-3f);
}

// The running script opened again mid-animation, the scene left as it is: the animations named for
// its old commands go with them, so a wait by the old name finds nothing (under the address sanitizer,
// a read of the freed command fails); another script's animations stay.
TEST_F(AdvPlayerAnimations, AReplacedScriptTakesTheAnimationsNamedForItsCommands) {
  writeSlidingScene(data);
  writeScript("game/scr/other.xml");
  ASSERT_TRUE(player.loadScriptRelative("game/scr/slide.xml", true));
  ASSERT_TRUE(player.openScriptRelative("game/scr/other.xml"));
  const std::string other = player.registerAnimationState(script().findScript("game/scr/other.xml")->root.get());
  run(0.5f);
  const std::string name = script().getVariable("姿勢モーメント戻り値1");
  ASSERT_NE(player.getAnimationState(name), nullptr);
  ASSERT_TRUE(player.openScriptRelative("game/scr/slide.xml"));
  EXPECT_EQ(player.getAnimationState(name), nullptr);
  EXPECT_NE(player.getAnimationState(other), nullptr);
  EXPECT_FALSE(player.isMediaPlaying(name, false, false, true));
}

// The running script loaded again mid-animation (a saved position reloaded): the animations named for
// the old script's commands go with it (under the address sanitizer, a read of a freed command by the
// wait or the scenes fails); the scene brought back plays the new script's animation from its start.
TEST_F(AdvPlayerAnimations, AReloadMidAnimationForgetsTheOldScriptsAnimations) {
  writeSlidingScene(data);
  ASSERT_TRUE(player.loadScriptRelative("game/scr/slide.xml", true));
  run(0.5f);
  const std::string name = script().getVariable("姿勢モーメント戻り値1");
  ASSERT_NE(player.getAnimationState(name), nullptr);
  AdvValueStore saved = player.getScriptValues();
  saved.systemValues["__script_path__"] = "game/scr/slide.xml";
  saved.systemValues["__script_pos__"] = "5";
  player.setSaveData(saved);
  run(1.0f / 60.0f);  // the reload
  ASSERT_FALSE(player.reloadRequested);
  const std::shared_ptr<ScenarioScript> reloaded = script().findScript("game/scr/slide.xml");
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(player.getAnimationState(name), nullptr);
  for (const auto& [kept, state] : player.animationStates) {
    ASSERT_NE(state.command, nullptr) << kept;
    EXPECT_EQ(state.command->script, reloaded.get()) << kept;
  }
  const std::string renamed = script().getVariable("姿勢モーメント戻り値1");
  EXPECT_NE(renamed, name);
  run(0.5f);
  EXPECT_EQ(line(), 5);
  ASSERT_NE(mio(), nullptr);
  EXPECT_NEAR(mio()->currentPosition().x, 50.0f, 3.0f);
  run(0.6f);
  EXPECT_EQ(line(), 6);
}

}  // namespace
}  // namespace brisk::game
