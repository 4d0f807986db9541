// Frames on llvmpipe with the stand-ins and a scripted lane double: the update's steps, stop and
// recovery requests, the draw pass, render targets, shared textures, scene clearing and finalize.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <set>

#include "game/player/tests/adv_player_test_support.h"
#include "game/script/adv_handler_call.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/draw/adv_draw_state.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"
#include "game/script/timing_commands.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::EngineInstance;
using testing::TempDataRoot;

// Lanes answering from settings and writing down what they are asked to do.
class ScriptedLanes : public AdvLaneResolver {
 public:
  explicit ScriptedLanes(std::vector<std::string>* into) : log(into) {}
  void reset() override {
    log->push_back("reset");
    AdvLaneResolver::reset();
  }
  void advance(float seconds) override {
    log->push_back("advance " + std::to_string(seconds));
    AdvLaneResolver::advance(seconds);
    blocked = !blocks.empty() && blocks.front();
    if (!blocks.empty()) blocks.pop_front();
  }
  void update(float seconds, bool advanced) override {
    log->push_back("update " + std::to_string(seconds) + (advanced ? " advanced" : ""));
  }
  void settleBackLane() override {
    log->push_back("settle");
    blocked = false;
  }
  void enqueue(const AdvFrameRecord& frame, const AdvFrameCommands& commands) override {
    log->push_back("request");
    AdvLaneResolver::enqueue(frame, commands);
  }
  void draw(zvkCommandBufferData*) override { log->push_back("draw"); }
  void setTarget(zvkTextureData* texture) override {
    log->push_back("target");
    target = texture;
    AdvLaneResolver::setTarget(texture);
  }
  bool isIdle() const override { return idle; }
  bool isBlocked() const override { return blocked; }
  bool isRunning() const override { return running; }
  float getDuration() const override { return duration; }
  float getTime() const override { return time; }

  std::vector<std::string>* log;
  zvkTextureData* target = nullptr;
  bool idle = true;
  bool running = false;
  // Whether each advance, in turn, leaves the lanes blocked; a settle lifts the block.
  std::deque<bool> blocks;
  bool blocked = false;
  float duration = 0.0f;
  float time = 0.0f;
};

class AdvPlayerFrames : public ::testing::Test {
 public:
  AdvPlayerFrames() : engine(data) {}
  void SetUp() override {
    setAdvClock(&clock);
    AdvPlayer::laneResolverFactory() = [this](AdvPlayer* owner) {
      lanes = new ScriptedLanes(&calls);
      lanes->player = owner;
      return lanes;
    };
    player.initialize();
    data.write("data_spec/adv/game/scr/a.xml", "<node>\n<wait_user_input/>\n</node>");
    ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
    player.resourcePassDone = true;
    calls.clear();
  }
  void TearDown() override {
    player.finalize();
    AdvPlayer::laneResolverFactory() = nullptr;
    setAdvClock(nullptr);
  }

  TempDataRoot data;
  EngineInstance engine;
  AdvSteppingClock clock;
  std::vector<std::string> calls;
  ScriptedLanes* lanes = nullptr;
  AdvPlayer player;
};

TEST_F(AdvPlayerFrames, TheStepTimeIsClampedToOneSecond) {
  const float before = player.scriptEngine->getTime();
  EXPECT_FALSE(player.update(3.0f));
  EXPECT_FLOAT_EQ(player.scriptEngine->getTime() - before, 1.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"advance 1.000000", "update 1.000000 advanced"}));
}

TEST_F(AdvPlayerFrames, FastForwardRunsTheLanesToTheEndOfTheirTransition) {
  // Skipping with a transition running: the lanes move on by what is left of it, then settle.
  player.setSkipMode(true);
  lanes->idle = false;
  lanes->running = true;
  lanes->duration = 2.0f;
  lanes->time = 0.5f;
  player.update(0.016f);
  EXPECT_EQ(calls, (std::vector<std::string>{"advance 1.500000", "update 1.500000 advanced", "settle"}));
  // Nothing running: a frame's step, and the skip flushes the lanes instead.
  calls.clear();
  lanes->running = false;
  player.update(0.016f);
  EXPECT_EQ(calls.front(), "advance 0.016000");
  EXPECT_TRUE(player.skipFlush || std::count(calls.begin(), calls.end(), "advance 10.000000") > 0);
}

// The lanes advance by the frame's step until they stand at an event: then they are settled, the
// script steps by 0 and the rest of the step (past the event, 0.01 s away) goes on.
TEST_F(AdvPlayerFrames, TheLanesGoOnPastAnEventWithTheRestOfTheStep) {
  const struct {
    const char* what;
    bool blockedBefore;
    std::deque<bool> blocks;
    std::vector<std::string> calls;
    float lastEngineStep;
  } rows[] = {
      {"no event", false, {false}, {"advance 0.050000", "update 0.050000 advanced"}, 0.05f},
      {"an event",
       false,
       {true, false},
       {"advance 0.050000", "settle", "advance 0.040000", "update 0.050000 advanced"},
       0.0f},
      {"an event in the rest too",
       false,
       {true, true, false},
       {"advance 0.050000", "settle", "advance 0.040000", "settle", "advance 0.030000", "update 0.050000 advanced"},
       0.0f},
      {"standing at an event already", true, {}, {"update 0.050000"}, 0.05f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    lanes->idle = false;
    lanes->duration = 1.0f;
    lanes->time = 0.99f;
    lanes->blocked = row.blockedBefore;
    lanes->blocks = row.blocks;
    calls.clear();
    player.update(0.05f);
    EXPECT_EQ(calls, row.calls);
    EXPECT_FLOAT_EQ(player.scriptEngine->frameDelta, row.lastEngineStep);
  }
}

TEST_F(AdvPlayerFrames, AnEventForgetsTheFastForward) {
  // Skipping to the end of the transition, which is the event: the lanes are settled there once, not
  // again as the fast-forward would.
  player.setSkipMode(true);
  lanes->idle = false;
  lanes->running = true;
  lanes->duration = 2.0f;
  lanes->time = 0.5f;
  lanes->blocks = {true};
  player.update(0.016f);
  EXPECT_EQ(calls, (std::vector<std::string>{"advance 1.500000", "settle", "update 1.500000 advanced"}));
}

// The choices stay while a branch_exec is the current command; another command clears them, the
// selection and the chosen flag; with no command at all (the lanes still busy) nothing touches them.
TEST_F(AdvPlayerFrames, TheChoicesStayOnlyUnderABranchExec) {
  data.write("data_spec/adv/game/scr/exec.xml", "<node>\n<branch_exec/>\n</node>");
  data.write("data_spec/adv/game/scr/empty.xml", "<node>\n</node>");
  // (A selection under the branch_exec would be taken by it: it waits for one there.)
  const struct {
    const char* script;
    int32_t selected;
    bool kept;
  } rows[] = {{"game/scr/a.xml", 0, false}, {"game/scr/exec.xml", -1, true}, {"game/scr/empty.xml", 0, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    ASSERT_TRUE(player.loadScriptRelative(row.script, true));
    player.resourcePassDone = true;
    ASSERT_NE(lanes, nullptr);
    lanes->idle = false;
    player.branchRecords = {{"yes", "v"}};
    player.selectedBranch = row.selected;
    player.branchChosen = true;
    player.update(0.016f);
    EXPECT_EQ(player.branchRecords.size(), row.kept ? 1u : 0u);
    EXPECT_EQ(player.selectedBranch, row.kept ? row.selected : -1);
    EXPECT_EQ(player.branchChosen, row.kept);
  }
}

TEST_F(AdvPlayerFrames, AStopWaitsForTheImageStillLoading) {
  data.writePng("data/adv/img.png");
  tovDebugLoadResourceStop(1);
  tovResourceArgs args{tovRESOURCE_ARGS_VERSION, "ws://data/adv/img.png", 7, nullptr, nullptr};
  tovHandleData* handle = nullptr;
  ASSERT_EQ(tovLoadResource(engine.instance, &args, &handle), tovSUCCESS);
  player.loadedImages["img"] = AdvRef<AdvImageSource>(new AdvImageSource(nullptr, std::vector<tovHandleData*>{handle}));
  player.requestStop();
  EXPECT_FALSE(player.update(0.016f));
  EXPECT_FALSE(player.update(0.016f));
  tovDebugLoadResourceStop(0);
  bool finished = false;
  for (int i = 0; i < 500 && !finished; ++i) {
    finished = player.update(0.016f);
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(player.stopRequested);
  EXPECT_FALSE(player.update(0.016f));  // once
}

TEST_F(AdvPlayerFrames, TenFailuresEndTheRecoveryRequests) {
  std::vector<bool> requested;
  for (int frame = 0; frame < 12; ++frame) {
    player.loadedImages["broken"] = AdvRef<AdvImageSource>(new AdvImageSource(nullptr, std::vector<tovHandleData*>{nullptr}));
    player.recoveryRequested = false;
    player.highResRequested = false;
    // Only the texture check: a stop request keeps the update from going further.
    player.stopRequested = true;
    player.update(0.016f);
    requested.push_back(player.recoveryRequested);
  }
  EXPECT_EQ(player.textureFailures, 12);
  EXPECT_EQ(requested, (std::vector<bool>{true, true, true, true, true, true, true, true, true, false, false, false}));
  // The end of the script resets the count.
  player.stopRequested = false;
  player.loadedImages.clear();
  player.scriptEngine->reset(nullptr);
  EXPECT_TRUE(player.update(0.016f));
  EXPECT_EQ(player.textureFailures, 0);
}

TEST_F(AdvPlayerFrames, ARecoveryRestartsAtThePositionInLowResolution) {
  player.recoveryRequested = true;
  player.update(0.016f);
  EXPECT_TRUE(player.lowResolution);
  EXPECT_FALSE(player.recoveryRequested);
  EXPECT_EQ(player.getCurrentScriptPath(), "game/scr/a.xml");
  player.highResRequested = true;
  player.update(0.016f);
  EXPECT_FALSE(player.lowResolution);
}

TEST_F(AdvPlayerFrames, ADrawDuringAReloadDrawsNothing) {
  player.draw();
  EXPECT_EQ(calls, (std::vector<std::string>{"draw"}));
  EXPECT_NE(player.frameCommandBuffer.get(), nullptr);
  calls.clear();
  player.reloadRequested = true;
  player.draw();
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(player.frameCommandBuffer.get(), nullptr);
  player.waitForFrame();
  EXPECT_EQ(player.frameCommandBuffer.get(), nullptr);
}

// Each draw begins the record of the frame before once that frame has been waited for, rather
// than making a new one; the adventure's end releases it.
TEST_F(AdvPlayerFrames, DrawsBeginTheLastFramesRecordAgain) {
  player.draw();
  zvkCommandBufferData* first = player.frameCommandBuffer.get();
  ASSERT_NE(first, nullptr);
  player.draw();
  EXPECT_EQ(player.frameCommandBuffer.get(), first);
  EXPECT_EQ(player.spareCommandBuffer.get(), nullptr);
  player.waitForFrame();
  EXPECT_EQ(player.frameCommandBuffer.get(), nullptr);
  EXPECT_EQ(player.spareCommandBuffer.get(), first);
  player.finalize();
  EXPECT_EQ(player.spareCommandBuffer.get(), nullptr);
}

TEST_F(AdvPlayerFrames, TheTargetIsClearedAndSizesTheScreen) {
  zvkInstanceData* device = tovGetDrawHandle(engine.instance);
  std::vector<uint8_t> pixels(64 * 32 * 4, 0xAB);
  zvkTextureData* target = testing::makeFilledTarget(device, 64, 32, pixels);
  ASSERT_NE(target, nullptr);
  player.setRenderTarget(target);
  EXPECT_EQ(player.getScreenTexture(), target);
  EXPECT_EQ(player.getScreenWidth(), 64);
  EXPECT_EQ(player.getScreenHeight(), 32);
  EXPECT_EQ(lanes->target, target);
  EXPECT_EQ(testing::readTexels(target), std::vector<uint8_t>(pixels.size(), 0));
  player.setRenderTarget(nullptr);
  EXPECT_EQ(player.getScreenWidth(), 1280);
  zvkDestroyTexture(target);
}

TEST_F(AdvPlayerFrames, SharedTexturesFollowTheConfigOnlyWhenBothSizesDiffer) {
  AdvGameConfig& config = player.scriptEngine->getConfig();
  ScriptedLanes* first = lanes;
  config.screen_height = 800.0f;  // the width still matches
  ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
  EXPECT_EQ(lanes, first);
  config.screen_width = 960.0f;
  ASSERT_TRUE(player.loadScriptRelative("game/scr/a.xml", true));
  EXPECT_NE(lanes, first);
  EXPECT_EQ(player.targetWidth, 960.0f);
  EXPECT_EQ(player.targetHeight, 800.0f);
  // The textures are made at the target's size.
  EXPECT_EQ(zvkGetTextureDesc(player.sharedRenderTextures[0].get())->extent.width, 1280u);
}

TEST_F(AdvPlayerFrames, ClearingTheSceneResetsInOrderAndReportsImagesStillLoading) {
  tovDebugLoadResourceStop(1);
  data.writePng("data/adv/slow.png");
  tovResourceArgs args{tovRESOURCE_ARGS_VERSION, "ws://data/adv/slow.png", 7, nullptr, nullptr};
  tovHandleData* handle = nullptr;
  ASSERT_EQ(tovLoadResource(engine.instance, &args, &handle), tovSUCCESS);
  player.loadedImages["slow"] = AdvRef<AdvImageSource>(new AdvImageSource(nullptr, std::vector<tovHandleData*>{handle}));
  player.sePreloads["se"] = "se";
  player.branchRecords.push_back({"a", "b"});
  player.lookAheadDepth = 3;
  player.messageLayout = 3;
  player.registerAnimationState(nullptr);
  AdvLogCapture log;
  player.clearScene(false);
  tovDebugLoadResourceStop(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "target"}));
  EXPECT_EQ(log.count(400, "テクスチャの読み込みが終了していません slow"), 1);
  EXPECT_TRUE(player.loadedImages.empty() && player.sePreloads.empty() && player.branchRecords.empty());
  EXPECT_TRUE(player.animationStates.empty());
  EXPECT_EQ(player.lookAheadDepth, 1);
  EXPECT_EQ(player.messageLayout, 785);
  EXPECT_TRUE(player.isScriptEnded());
  EXPECT_TRUE(player.isPositionRecording());
}

TEST_F(AdvPlayerFrames, TheLaneFlushGivesUpAfterAHundredRounds) {
  lanes->idle = false;
  AdvLogCapture log;
  player.flushLanes();
  EXPECT_EQ(log.startingWith("lane flush stopped after 100 rounds").size(), 1u);
  int advances = 0;
  for (const std::string& call : calls) advances += call == "advance 10.000000";
  EXPECT_EQ(advances, 100);
}

TEST(AdvPlayerFinalize, LeavesNoGraphicsObjectOfThePlayer) {
  TempDataRoot data;
  data.installSystemShaders();
  data.installBuiltinImages();
  EngineInstance engine(data, true);
  ASSERT_NE(engine.instance, nullptr);
  const auto objects = [&engine] {
    tovMemoryUtilizationStatus status{};
    status.version = tovMEMORY_UTILIZATION_STATUS_VERSION;
    EXPECT_EQ(tovGetMemoryUtilizationStatus(engine.instance, &status), tovSUCCESS);
    return status.graphicsObjects;
  };
  const uint32_t before = objects();
  {
    AdvPlayer player;
    player.initialize();
    for (int i = 0; i < 2000 && !player.areBuiltinImagesReady(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    player.update(0.016f);
    player.draw();
    EXPECT_GT(objects(), before);
    player.finalize();
  }
  // The textures of the built-in images go with the frame's collection.
  uint32_t after = objects();
  for (int i = 0; i < 200 && after > before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = objects();
  }
  EXPECT_EQ(after, before);
}

// A script that only waits, on the real lanes: nothing of the scene changes after its first frame,
// so a frame then clears, composes and draws nothing (the textures hold what they held).
TEST(AdvPlayerIdle, AnEmptySceneDrawsNothingAfterItsFirstFrame) {
  TempDataRoot data;
  data.installSystemShaders();
  data.installBuiltinImages();
  EngineInstance engine(data);
  ASSERT_NE(engine.instance, nullptr);
  AdvPlayer player;
  player.initialize();
  data.write("data_spec/adv/game/scr/idle.xml", "<node>\n<wait_user_input/>\n</node>");
  ASSERT_TRUE(player.loadScriptRelative("game/scr/idle.xml", true));
  for (int frame = 0; frame < 3; ++frame) {
    player.update(1.0f / 60.0f);
    player.draw();
  }
  AdvGpuCallTrace trace;
  player.update(1.0f / 60.0f);
  player.draw();
  player.waitForFrame();
  EXPECT_EQ(trace.count(AdvGpuCall::ClearTexture), 0u);
  EXPECT_EQ(trace.count(AdvGpuCall::BeginRenderPass), 0u);
  EXPECT_EQ(trace.count(AdvGpuCall::Draw), 0u);
  EXPECT_FALSE(player.isScriptEnded());
  player.finalize();
}

}  // namespace
}  // namespace brisk::game

// ---- the demo scenario on the real handler map

namespace brisk::game {
namespace {

// The commands that hand themselves to the scene (handler 58): the scene, effect and camera commands, the
// image commands and the timing commands that the scene runs.
bool handsItselfToTheScene(ScenarioCommand* node) {
  return dynamic_cast<AdvSceneCommand*>(node) || dynamic_cast<AdvEffectCommand*>(node) ||
         dynamic_cast<BgCommand*>(node) || dynamic_cast<CharaCommand*>(node) ||
         dynamic_cast<StaffrollCommand*>(node) || dynamic_cast<WaitableTimerCommand*>(node) ||
         dynamic_cast<ComputeCommand*>(node) || dynamic_cast<SyncMediaCommand*>(node);
}

TEST(AdvPlayerDemo, TheDemoRunsOnTheRealMapAndEveryRaiseComesFromItsCommand) {
  TempDataRoot data;
  data.installSystemShaders();
  data.installBuiltinImages();
  const testing::fs::path demo = testing::fs::path(QEL_SOURCE_ROOT) / "game/tests/data/demo";
  testing::fs::copy(demo, data.root / "data_spec/adv/demo", testing::fs::copy_options::recursive);
  EngineInstance engine(data, false, testing::kUnseenScreen);
  AdvLogCapture log;
  AdvPlayer player;
  player.initialize();
  struct Raise {
    int32_t id;
    std::string element;
  };
  std::vector<Raise> raises;
  // The scene hand-over is raised by a family of commands rather than by named ones: kept apart, by class.
  std::vector<std::string> strayExecutes;
  for (auto& [id, handler] : player.scriptEngine->commands) {
    if (!handler) continue;
    handler = [&raises, &strayExecutes, id = id, real = handler](ScenarioCommand* node, void* record) {
      if (id == adv_id::kCommandExecute) {
        if (!handsItselfToTheScene(node)) strayExecutes.push_back(node ? node->getName() : "");
      } else {
        raises.push_back({id, node ? node->getName() : ""});
      }
      real(node, record);
    };
  }
  ASSERT_TRUE(player.loadScriptRelative("demo/scr/demo01.xml", true));
  for (int frame = 0; frame < 120; ++frame) {
    player.update(1.0f / 60.0f);
    player.draw();
  }
  player.waitForFrame();
  ASSERT_FALSE(raises.empty());
  std::set<int32_t> ids;
  for (const Raise& raise : raises) {
    ids.insert(raise.id);
    if (raise.id == adv_id::kMarkLineRead || raise.id == adv_id::kMarkLineUnread) continue;
    const std::string raisedBy = advHandlerRaisedBy(raise.id);
    EXPECT_NE(raisedBy.find(raise.element), std::string::npos) << raise.id << " from " << raise.element;
  }
  EXPECT_TRUE(strayExecutes.empty()) << strayExecutes.front();
  EXPECT_TRUE(ids.count(adv_id::kLoadBg));
  EXPECT_FALSE(player.isScriptEnded());
  player.finalize();
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

struct DebugLines {
  DebugLines() {
    setAdvDebugTextWriter([this](const std::string& text, uint32_t colour) { lines.emplace_back(text, colour); });
  }
  ~DebugLines() { setAdvDebugTextWriter(nullptr); }
  std::vector<std::pair<std::string, uint32_t>> lines;
};

TEST_F(AdvPlayerFrames, TheDebugOverlayAndTheUpdatesRedLines) {
  player.update(0.016f);
  {
    DebugLines debug;
    player.drawDebugOverlay();
    ASSERT_EQ(debug.lines.size(), 6u);
    EXPECT_EQ(debug.lines[0].first, "VRAM：");
    EXPECT_EQ(debug.lines[1].first, "先読：1 Resolve");
    EXPECT_EQ(debug.lines[2].first.rfind("位置：game/scr/a.xml ", 0), 0u);
    EXPECT_NE(debug.lines[2].first.find("(wait_user_input)"), std::string::npos);
    EXPECT_EQ(debug.lines[3].first, "注釈：");
    EXPECT_EQ(debug.lines[4].first.rfind("状態：通常再生 (", 0), 0u);
    EXPECT_EQ(debug.lines[5].first, "画像：高解像度モード HwSpecGen(0)");
    for (const auto& [text, colour] : debug.lines) EXPECT_EQ(colour, 0xFFFFFFFFu) << text;
  }
  {
    DebugLines debug;
    player.playbackState = kAdvPlaybackSkip;
    player.lowResolution = true;
    player.setHwSpecGen(2);
    player.drawDebugOverlay();
    EXPECT_EQ(debug.lines[4].first, "状態：スキップ");
    EXPECT_EQ(debug.lines[5].first, "画像：低解像度モード HwSpecGen(2)");
    player.playbackState = kAdvPlaybackNormal;
  }
  {
    // A breakpoint's note stays in red while the input lock lasts.
    DebugLines debug;
    player.breakpointText = "bp";
    player.inputLockTime = 0.5f;
    player.update(0.25f);
    EXPECT_EQ(debug.lines, (std::vector<std::pair<std::string, uint32_t>>{{"bp", 0xFF0000FFu}}));
    EXPECT_FLOAT_EQ(player.inputLockTime, 0.25f);
  }
  {
    DebugLines debug;
    player.inputLockTime = -1.0f;
    player.scriptEngine->reset(nullptr);
    EXPECT_TRUE(player.update(0.016f));
    EXPECT_EQ(debug.lines, (std::vector<std::pair<std::string, uint32_t>>{{"スクリプトが終了しました.", 0xFF0000FFu}}));
  }
}

}  // namespace
}  // namespace brisk::game
