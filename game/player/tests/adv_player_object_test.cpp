// The player object without an engine instance: construction defaults, destruction without
// initialisation and its order, the handler table on the real command map and its small handlers.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/os/crt_rand.h"
#include "game/player/adv_player.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/flow_commands.h"
#include "game/script/scene_commands.h"

namespace brisk::game {
namespace {

using namespace adv_id;

// No setup call runs before the checks, so each value comes from construction alone. A changed
// default in AdvPlayer has to be changed here too.
TEST(AdvPlayerObject, StartsWithTheDocumentedDefaults) {
  AdvPlayer player;
  EXPECT_EQ(player.playbackState, kAdvPlaybackNormal);
  EXPECT_FALSE(player.autoMode || player.skipMode || player.readSkipMode);
  EXPECT_TRUE(player.messageReady);
  EXPECT_TRUE(player.pageStart);
  EXPECT_EQ(player.selectedBranch, -1);
  EXPECT_EQ(player.messageSpeedMs, -1);
  EXPECT_EQ(player.messageTotalTime, -1);
  EXPECT_EQ(player.messageLayout, 785);
  EXPECT_EQ(player.inputLockTime, -1.0f);
  EXPECT_EQ(player.lookAheadBase, 12);
  EXPECT_EQ(player.lookAheadDepth, 1);
  EXPECT_EQ(player.memoryWindow, 536870912);
  EXPECT_EQ(player.memoryBudget, 536870912);
  EXPECT_EQ(player.concurrentLoadLimit, 4);
  EXPECT_EQ(player.autoWaitBase, 0.5f);
  // EXPECT_EQ compares floats exactly. That works for 0.1f and 0.3f because both sides are rounded
  // to float in the same way; the double literal 0.1 would not be equal.
  EXPECT_EQ(player.autoWaitPerChar, 0.1f);
  EXPECT_EQ(player.waitMarkSeconds, 0.3f);
  EXPECT_EQ(player.duckFactor, 1.0f);
  EXPECT_EQ(player.targetWidth, 1280.0f);
  EXPECT_EQ(player.targetHeight, 720.0f);
  EXPECT_EQ(player.renderScale, 1.0f);
  // Nothing touches the engine, zvk or the sound library before initialisation.
  EXPECT_EQ(player.scriptEngine, nullptr);
  EXPECT_EQ(player.random, nullptr);
  EXPECT_EQ(player.spriteVertexShader.get(), nullptr);
  EXPECT_EQ(player.frameCommandBuffer.get(), nullptr);
  EXPECT_FALSE(player.laneResolver);
  EXPECT_TRUE(player.specRoot.empty() && player.systemRoot.empty() && player.absoluteSpecRoot.empty());
  EXPECT_EQ(player.getScreenWidth(), 1280);
  EXPECT_EQ(player.getScreenHeight(), 720);
  // scriptEngine is null here, so isScriptEnded() has to answer without an engine and reports
  // true.
  EXPECT_TRUE(player.isScriptEnded());
}

TEST(AdvPlayerObject, DestroyedWithoutInitialisationReleasesOnlyItsContainers) {
  auto player = std::make_unique<AdvPlayer>();
  player->messageListener = nullptr;
  player->jumpTarget = "x";
  player.reset();  // every zvk handle is null: no zvk call may happen
  // Records a success but tests nothing by itself. The real condition is that the destructor above
  // returns without crashing.
  SUCCEED();
}

// Writes its label into the shared log when destroyed.
struct Tracker {
  // Shared ownership lets a tracker write from its destructor whichever of the test and the
  // tracked object goes first.
  std::shared_ptr<std::vector<std::string>> log;
  std::string label;
  Tracker(std::shared_ptr<std::vector<std::string>> into, std::string name) : log(std::move(into)), label(std::move(name)) {}
  // Each instance writes once, so a copy of a Tracker would add a second entry. Trackers are
  // therefore direct members of one object or sit behind a shared_ptr.
  ~Tracker() { log->push_back(label); }
};

// An image with null and empty base arguments, whose label is logged when its tracker member is
// destroyed. The player holds it as AdvImageSource, so the entry appears only if deletion through
// that base reaches this class.
class TrackedImage : public AdvImageSource {
 public:
  TrackedImage(std::shared_ptr<std::vector<std::string>> log, std::string label)
      : AdvImageSource(nullptr, std::vector<tovHandleData*>{}), tracker(std::move(log), std::move(label)) {}
  Tracker tracker;
};

class TrackedLanes : public AdvLaneResolver {
 public:
  explicit TrackedLanes(std::shared_ptr<std::vector<std::string>> log) : tracker(std::move(log), "laneResolver") {}
  Tracker tracker;
};

// C++ destroys members in reverse order of declaration, so this test pins the field order inside
// AdvPlayer. Moving one of the tracked fields there changes the log.
TEST(AdvPlayerObject, DestructionRunsInReverseDeclarationOrderWithTheEngineLast) {
  auto log = std::make_shared<std::vector<std::string>>();
  {
    AdvPlayer player;
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    auto engineTracker = std::make_shared<Tracker>(log, "scriptEngine");
    player.scriptEngine->setDebugSink([engineTracker](const char*) {});
    // Leaves the sink's capture as the only owner, so the label is written when the engine lets go
    // of its debug sink.
    engineTracker.reset();
    // Returns a shared_ptr because a callable may be copied when it is stored. All copies then
    // share one Tracker and the label is logged once.
    auto hookTracker = [&](const std::string& label) { return std::make_shared<Tracker>(log, label); };
    player.sceneJumpHook = [t = hookTracker("sceneJumpHook")](ScenarioCommand*, std::string&) { return false; };
    player.languageHook = [t = hookTracker("languageHook")]() { return std::string(); };
    player.laneResolver = AdvRef<AdvLaneResolver>(new TrackedLanes(log));
    // Makes the queue non-empty at destruction. It carries no tracker, so it has no entry in the
    // expected log.
    player.imageRequests.push_back("queued");
    player.loadedImages["a"] = AdvRef<AdvImageSource>(new TrackedImage(log, "loadedImages"));
    player.builtinImages["__white__"] = AdvRef<AdvImageSource>(new TrackedImage(log, "builtinImages"));
    player.releaseList["b"] = AdvRef<AdvImageSource>(new TrackedImage(log, "releaseList"));
    player.messageListener = nullptr;
  }
  // Read backwards this is the declaration order, from scriptEngine to languageHook. It differs
  // from the reverse of the assignments above, where laneResolver was set after both hooks, so
  // assignment order plays no part. The engine being last means that hooks, resolver and images
  // are released while it still exists.
  const std::vector<std::string> expected = {"languageHook", "sceneJumpHook", "laneResolver", "releaseList",
                                             "builtinImages", "loadedImages", "scriptEngine"};
  EXPECT_EQ(*log, expected);
}

TEST(AdvPlayerObject, ReplacingTheHeldPlayerDestroysTheOldOneFirst) {
  auto log = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<AdvPlayer> held = std::make_unique<AdvPlayer>();
  held->languageHook = [t = std::make_shared<Tracker>(log, "old")]() { return std::string(); };
  // The right-hand side is fully built before unique_ptr deletes the object it held, so two
  // players exist for a moment. The log proves that the old one is gone once the assignment
  // returns.
  held = std::make_unique<AdvPlayer>();
  EXPECT_EQ(*log, std::vector<std::string>{"old"});
}

TEST(AdvPlayerObject, AnimationStateNamesGrowAndAreNeverReused) {
  AdvPlayer player;
  AnimationCommand commands[3];
  EXPECT_EQ(player.registerAnimationState(&commands[0]), "a000000");
  EXPECT_EQ(player.registerAnimationState(&commands[1]), "a000001");
  EXPECT_EQ(player.findAnimationState(&commands[1]), &player.getAnimationState("a000001")->play);
  // Empties the states but not the counter behind the names: the next name is a000002, not
  // a000000, so a name kept from before cannot reach a newer state.
  player.animationStates.clear();
  EXPECT_EQ(player.registerAnimationState(&commands[2]), "a000002");
  EXPECT_EQ(player.findAnimationState(&commands[0]), nullptr);
}

// The play state of a command named twice (its lines run again) is that of its latest name; the
// animations of a script are forgotten with the script, the others kept.
TEST(AdvPlayerObject, ACommandPlaysTheStateOfItsLatestNameUntilItsScriptGoes) {
  AdvPlayer player;
  // The scripts are never run; their addresses only tell the two owners apart.
  ScenarioScript first, second;
  AnimationCommand sway, nod;
  sway.script = &first;
  nod.script = &second;
  const std::string old = player.registerAnimationState(&sway);
  player.registerAnimationState(&nod);
  const std::string again = player.registerAnimationState(&sway);
  EXPECT_EQ(player.findAnimationState(&sway), &player.getAnimationState(again)->play);
  // Dereferences the entry of the old name, so naming a command again must add a second state and
  // leave the first in place.
  EXPECT_NE(player.findAnimationState(&sway), &player.getAnimationState(old)->play);
  EXPECT_EQ(player.findAnimationState(nullptr), nullptr);

  // Removes by owning script, not by name: both states of sway go, while nod, owned by the other
  // script, stays.
  player.forgetAnimationStates(&first);
  EXPECT_EQ(player.findAnimationState(&sway), nullptr);
  EXPECT_EQ(player.getAnimationState(old), nullptr);
  EXPECT_NE(player.findAnimationState(&nod), nullptr);
  // A null script means all scripts. The state of nod goes too, although its script pointer is not
  // null.
  player.forgetAnimationStates(nullptr);
  EXPECT_TRUE(player.animationStates.empty());
}

TEST(AdvPlayerObject, HoldHooksRunWhenTheDepthLeavesAndReturnsToZero) {
  AdvPlayer player;
  std::vector<std::string> calls;
  player.holdBeginHook = [&] { calls.push_back("begin"); };
  player.holdEndHook = [&] { calls.push_back("end"); };
  // The depth runs 0, 1, 2, 1, 0, -1. Only the step from 0 to 1 calls the begin hook and only the
  // step from 1 to 0 calls the end hook.
  player.beginHold();
  player.beginHold();
  player.endHold();
  player.endHold();
  player.endHold();  // below zero: no hook
  // The depth is not clamped at zero, so an endHold without its beginHold stays in the count.
  EXPECT_EQ(player.holdDepth, -1);
  EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end"}));
}

// ---- the handler table on the real map

class AdvPlayerHandlers : public ::testing::Test {
 public:
  // Also called by the table tests before each row. It replaces the root, engine, handlers and
  // resolver but keeps the same player, so other player fields carry over from row to row.
  // Handlers must be registered after the engine is created, since they go into its command map.
  void SetUp() override {
    root.reset();
    player.laneResolver.reset();
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    player.registerHandlers();
    player.laneResolver = AdvRef<AdvLaneResolver>(new AdvLaneResolver(&player));
  }
  // Loads the body as a script and runs the engine until it ends or `frames` steps have passed.
  void run(const std::string& body, int frames = 4) {
    // The wrapping node gives the body a single root, so a test can pass several sibling commands.
    root = engine().loadScript("game/scr/test.xml", ("<node>" + body + "</node>").c_str());
    // A fatal assertion returns from run() only; the calling test goes on.
    ASSERT_NE(root, nullptr) << body;
    engine().setCurrentChecked(root.get());
    // A null current command ends the loop early. Otherwise the script is left where it stands
    // after `frames` steps, which lets a test see a command that is still waiting.
    for (int i = 0; i < frames && engine().getCurrent(); ++i) engine().step(0.016f);
  }
  AdvScriptEngine& engine() { return *player.scriptEngine; }

  AdvPlayer player;
  // Declared after the player, so the command tree is released before the player and its engine.
  std::shared_ptr<ScenarioCommand> root;
};

TEST_F(AdvPlayerHandlers, SeventySixIdsAreRegisteredAndTheFourUnusedStayEmpty) {
  const std::set<int32_t> unused = {12, 36, 53, 54};
  int registered = 0;
  for (int32_t id = 0; id < kCount; ++id) {
    // Uses find() because operator[] would insert an empty entry and spoil the check for unused
    // ids.
    auto it = engine().commands.find(id);
    if (unused.count(id)) {
      EXPECT_EQ(it, engine().commands.end()) << id;
    } else {
      ASSERT_NE(it, engine().commands.end()) << id;
      // An entry can exist and still hold an empty function, so presence alone is not enough.
      EXPECT_TRUE(static_cast<bool>(it->second)) << id;
      ++registered;
    }
  }
  // Together with the four unused ids this fixes kCount at 80.
  EXPECT_EQ(registered, 76);
  // Raising an unused id does nothing and leaves an empty entry behind.
  for (const char* script : {R"(<hud_option_setup os="main"/>)", "<no_property_begin/>", "<no_property_end/>"}) {
    run(script);
  }
  for (int32_t id : unused) {
    // The three scripts above do not raise id 12, so no entry is expected for it.
    if (id == 12) continue;
    auto it = engine().commands.find(id);
    ASSERT_NE(it, engine().commands.end()) << id;
    EXPECT_FALSE(static_cast<bool>(it->second)) << id;
  }
}

struct SmallHandlerCase {
  const char* script;
  std::function<void(AdvPlayer&)> before;
  std::function<void(const AdvPlayer&)> check;
};

TEST_F(AdvPlayerHandlers, SmallHandlers) {
  const SmallHandlerCase cases[] = {
      {R"(<autoplay_begin input="false"/>)", nullptr,
       [](const AdvPlayer& p) {
         EXPECT_EQ(p.playbackState, kAdvPlaybackScriptAuto);
         EXPECT_FALSE(p.autoWaitsForInput);
         EXPECT_FALSE(p.scriptEngine->isRecordingPosition());
       }},
      {R"(<autoplay_begin/><autoplay_end/>)", [](AdvPlayer& p) { p.timerActive = true; },
       [](const AdvPlayer& p) {
         EXPECT_EQ(p.playbackState, kAdvPlaybackNormal);
         EXPECT_FALSE(p.timerActive);  // cleared by autoplay_begin
         EXPECT_TRUE(p.scriptEngine->isRecordingPosition());
       }},
      {R"(<message_layout mode="3"/>)", nullptr, [](const AdvPlayer& p) { EXPECT_EQ(p.messageLayout, 3); }},
      {R"(<message_speed ticktime="40"/><message_speed ticktime="0"/>)", nullptr,
       [](const AdvPlayer& p) { EXPECT_EQ(p.messageSpeedMs, 40); }},
      {R"(<message_show/>)", nullptr, [](const AdvPlayer& p) { EXPECT_TRUE(p.messageWindowVisible); }},
      {R"(<message_hide/>)", [](AdvPlayer& p) { p.messageWindowVisible = true; },
       [](const AdvPlayer& p) { EXPECT_FALSE(p.messageWindowVisible); }},
      {R"(<jump id="scene2"/>)", nullptr, [](const AdvPlayer& p) { EXPECT_EQ(p.jumpTarget, "scene2"); }},
      {R"(<breakpoint note="look here"/>)", [](AdvPlayer& p) { p.scriptEngine->setVariable("__debug_enable_breakpoint__", "1"); },
       [](const AdvPlayer& p) {
         EXPECT_EQ(p.breakpointText, "look here");
         EXPECT_EQ(p.inputLockTime, 0.0f);
       }},
      {R"(<breakpoint/>)",
       [](AdvPlayer& p) {
         p.scriptEngine->setVariable("__debug_enable_breakpoint__", "1");
         // Stale text shows that a breakpoint without a note overwrites it with an empty string.
         p.breakpointText = "old";
       },
       [](const AdvPlayer& p) { EXPECT_EQ(p.breakpointText, ""); }},
      {R"(<branch_exec command="init_user_select_history"/>)",
       [](AdvPlayer& p) {
         // Only names that start with "BranchDB/" are erased, at any depth below it. The bare
         // "BranchDB" has no slash and "x/BranchDB/a" has the prefix in the wrong place, so both
         // survive.
         for (const char* name : {"BranchDB/a", "BranchDB/b/c", "x/BranchDB/a", "BranchDB", "other"}) {
           p.scriptEngine->setVariable(name, "1");
         }
       },
       [](const AdvPlayer& p) {
         std::vector<std::string> names;
         for (const auto& [name, value] : p.scriptEngine->values.systemValues) {
           // rfind with position 0 matches only at the start. It skips double-underscore names,
           // which this row did not set.
           if (name.rfind("__", 0) != 0) names.push_back(name);
         }
         EXPECT_EQ(names, (std::vector<std::string>{"BranchDB", "other", "x/BranchDB/a"}));
       }},
      {R"(<sync_direction/>)", nullptr, [](const AdvPlayer& p) { EXPECT_TRUE(p.isScriptEnded()); }},
      {R"(<message_frame/>)", nullptr, [](const AdvPlayer& p) { EXPECT_TRUE(p.isScriptEnded()); }},
  };
  for (const SmallHandlerCase& c : cases) {
    SCOPED_TRACE(c.script);
    SetUp();
    // A nullptr in the table becomes an empty std::function, and calling that would throw.
    if (c.before) c.before(player);
    run(c.script);
    c.check(player);
  }
}

TEST_F(AdvPlayerHandlers, ReadMarksFollowTheReadHistory) {
  run(R"(<comment __line__="14"/>)");
  EXPECT_FALSE(player.lineAlreadyRead);
  // Same path, same line number and same engine as the first run. The flag tells whether the line
  // was in the history before this pass, so it turns true only now.
  run(R"(<comment __line__="14"/>)");
  EXPECT_TRUE(player.lineAlreadyRead);
}

TEST_F(AdvPlayerHandlers, WaitUserInputPassesByPlaybackStateInputAndLock) {
  struct Case {
    int32_t state;
    bool waitsForInput;
    bool edge;
    float lock;
    bool ends;
  };
  // A lock above zero blocks every state, even skipping. With no lock, normal play needs an input
  // edge, script auto needs the edge and autoWaitsForInput, auto ignores the edge, and both skip
  // states pass without one.
  const Case cases[] = {
      {kAdvPlaybackNormal, false, false, 0.0f, false}, {kAdvPlaybackNormal, false, true, 0.0f, true},
      {kAdvPlaybackNormal, false, true, 0.5f, false},  {kAdvPlaybackScriptAuto, true, true, -1.0f, true},
      {kAdvPlaybackScriptAuto, false, true, 0.0f, false}, {kAdvPlaybackAuto, false, true, 0.0f, false},
      {kAdvPlaybackSkip, false, false, 0.0f, true},    {kAdvPlaybackReadSkip, false, false, -1.0f, true},
      {kAdvPlaybackSkip, false, false, 0.1f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << " edge " << c.edge << " lock " << c.lock);
    SetUp();
    player.playbackState = c.state;
    player.autoWaitsForInput = c.waitsForInput;
    player.inputEdge = c.edge;
    player.inputLockTime = c.lock;
    // Three steps cover 0.048 seconds, less than the shortest lock of 0.1, so a lock could not run
    // out here even if it counted down.
    run(R"(<wait_user_input/>)", 3);
    EXPECT_EQ(player.isScriptEnded(), c.ends);
  }
}

TEST_F(AdvPlayerHandlers, BranchExecInReplayEndsAtOnceAndClearsTheChoices) {
  run(R"(<branch_exec/>)", 1);
  ScenarioCommand* exec = root->getFirstChild();
  ASSERT_NE(exec, nullptr);
  // Gives the replay something to clear; with no record the empty check below would prove nothing.
  player.branchRecords.push_back({"yes", "v"});
  adv_call::Branch replay{exec, 1};
  // The handler is called directly rather than through the engine, so the phase is set by hand to
  // make its change visible.
  exec->phase = ScenarioCommand::kRunning;
  player.CommandBranchExec(exec, &replay);
  EXPECT_EQ(exec->phase, ScenarioCommand::kFinishing);
  EXPECT_FALSE(player.branchChosen);
  EXPECT_TRUE(player.branchRecords.empty());
  // A normal start offers the choices and keeps running.
  adv_call::Branch normal{exec, 0};
  exec->phase = ScenarioCommand::kRunning;
  player.CommandBranchExec(exec, &normal);
  EXPECT_TRUE(player.branchChosen);
  EXPECT_EQ(exec->phase, ScenarioCommand::kRunning);
}

TEST_F(AdvPlayerHandlers, ReadyAtOnceHandlersAndTheHudOptionWithoutAHud) {
  for (int32_t id : {kIsLoadedAnimation, kIsLoadedLight, kIsLoadedVoiceInfo}) {
    // A new query for each id, so a ready flag set by one handler cannot pass for the next.
    adv_call::NameQuery query{"x"};
    engine().raiseHandler(id, nullptr, &query);
    EXPECT_TRUE(query.ready) << id;
  }
  run(R"(<hud_option_setup os="main"/>)", 1);
  adv_call::CommandQuery query{root->getFirstChild()};
  engine().raiseHandler(kIsLoadedHudOption, root->getFirstChild(), &query);
  EXPECT_TRUE(query.ready);
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

TEST(AdvPlayerRandom, HelpersFollowTheRuntimeGeneratorAndStayInTheirRanges) {
  AdvPlayer player;
  platform::os::crtSrand(42);
  const int first = platform::os::crtRand();
  // The first draw advanced the generator. Seeding it again makes randomUnit() consume the same
  // number.
  platform::os::crtSrand(42);
  // The player's own generator is still null here, so randomUnit() works from the runtime one.
  // Dividing by 32768 keeps a draw of 32767 below 1, at about 0.99997.
  EXPECT_EQ(player.randomUnit(), static_cast<float>(first) / 32768.0f);
  player.random = std::make_unique<std::mt19937>(7);
  player.randomRange = std::make_unique<std::uniform_real_distribution<float>>(-1.0f, 1.0f);
  for (int i = 0; i < 2000; ++i) {
    const float unit = player.randomUnit();
    EXPECT_TRUE(unit >= 0.0f && unit < 1.0f) << unit;
    const float half = player.randomHalf();
    EXPECT_TRUE(half >= -0.5f && half < 0.5f) << half;
    const float signed_ = player.randomSigned();
    EXPECT_TRUE(signed_ >= -1.0f && signed_ < 1.0f) << signed_;
    const float range = player.randomInRange();
    EXPECT_TRUE(range >= -1.0f && range < 1.0f) << range;
    const float rangeUnit = player.randomRangeUnit();
    // The upper bound is closed here, unlike in the checks above, so callers must allow for
    // exactly 1.0.
    EXPECT_TRUE(rangeUnit >= 0.0f && rangeUnit <= 1.0f) << rangeUnit;
  }
}

}  // namespace
}  // namespace brisk::game
