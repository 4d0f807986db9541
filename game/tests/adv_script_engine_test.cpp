// The script engine: stepping, calls, conditions, read history, positions, look-ahead, seeking,
// values and conversions, and the mends of script replacement, runaway steps and deep calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/tests/adv_script_test_support.h"
#include "game/script/adv_script_engine.h"
#include "game/script/flow_commands.h"

namespace brisk::game {
namespace {

using testing::Raise;
using Ids = std::vector<int32_t>;

// Tests load a small script, step the engine and compare what came out. "log" collects the texts
// sent to the engine's sinks, and "handlers" records each raised command id with the line of its
// node, answers the engine's questions and decides when a blocking command ends. Both are built
// from the engine and so must be declared after it. The __line__ attributes in the scripts exist
// so that a raise can be traced to its element.
class AdvEngine : public ::testing::Test {
 protected:
  AdvScriptEngine engine;
  testing::SinkLog log{engine};
  testing::RecordingHandlers handlers{engine};

  // Loads the text under a name and puts the cursor on its root. The returned pointer does not own
  // the node: it stays usable while the engine keeps this script, and a second start() under the
  // same name replaces the script and ends that.
  ScenarioCommand* start(const std::string& text, const char* name = "main") {
    auto root = engine.loadScript(name, text.c_str());
    EXPECT_NE(root, nullptr);
    if (root) {
      EXPECT_TRUE(engine.setCurrentChecked(root.get()));
    }
    return root.get();
  }

  // Lines of the commands that raised an id, in order.
  std::vector<int> linesRaising(int32_t id) const {
    // One entry per raise, not per node: a command raised in two frames appears twice.
    std::vector<int> lines;
    for (const Raise& raise : handlers.raises) {
      if (raise.id == id) lines.push_back(raise.line);
    }
    return lines;
  }
};

TEST_F(AdvEngine, InstantCommandsRunToTheEndInOneStep) {
  start(R"(<node><branch_item __line__="1"/><branch_item __line__="2"/><branch_item __line__="3"/></node>)");
  // The result of step() is 1 once the script has run out, 0 while it still has something to do
  // and 2 while it waits for resources.
  EXPECT_EQ(engine.step(0.5f), 1);
  EXPECT_EQ(linesRaising(adv_id::kCommandBranchItem), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(engine.getCurrent(), nullptr);
  // A step without a cursor reports the end again but still counts its time: 0.5 + 0.5 gives the
  // 1.0 below.
  EXPECT_EQ(engine.step(0.5f), 1);
  EXPECT_EQ(engine.getTime(), 1.0f);
}

TEST_F(AdvEngine, ABlockingCommandHoldsTheCursorAndItsSuccessorStartsNextFrame) {
  start(R"(<node><sync_direction __line__="1"/><branch_item __line__="2"/></node>)");
  EXPECT_EQ(engine.step(0.1f), 0);
  EXPECT_EQ(engine.step(0.1f), 0);
  // A waiting command is raised again in each frame, which is how its handler gets the chance to
  // end it.
  EXPECT_EQ(linesRaising(adv_id::kCommandSyncDirection), (std::vector<int>{1, 1}));
  handlers.endsCommand[adv_id::kCommandSyncDirection] = true;
  EXPECT_EQ(engine.step(0.1f), 0);  // finished, cursor moved, successor waits a frame
  EXPECT_EQ(engine.getCurrent()->line, 2);
  EXPECT_TRUE(linesRaising(adv_id::kCommandBranchItem).empty());
  EXPECT_EQ(engine.step(0.1f), 1);
  EXPECT_EQ(linesRaising(adv_id::kCommandBranchItem), (std::vector<int>{2}));
}

TEST_F(AdvEngine, CallsReturnOneLevelPerEndOfBlockAndKeepTheirArguments) {
  // By lines: 1 calls 4, 5 calls 7, 9 runs, and the end of block 8 returns to 6; the end of block
  // 4 returns to 2. The flow then enters 3 and 4 by itself, 5 calls 7 again (9, then 6), and since
  // no return is pending after 6, block 7 is entered once more (9).
  start(R"(<node>
    <call __line__="1" id="outer"/>
    <branch_item __line__="2"/>
    <node __line__="3">
      <node __line__="4" label="outer"><call __line__="5" id="inner"/><branch_item __line__="6"/></node>
      <node __line__="7" label="inner"><node __line__="8"><branch_item __line__="9"/></node></node>
    </node>
  </node>)");
  // The arguments are set on the node directly; the cast holds only because the call is the first
  // child of the root.
  auto* call = static_cast<CallCommand*>(engine.getCurrent()->getFirstChild());
  call->arguments = {{"who", "alice"}};
  EXPECT_EQ(engine.step(0.1f), 1);
  // Into outer, into inner, back after the inner call at the end of the nested block, back after the
  // outer call; then the labelled blocks are reached in the flow, the inner call returning once more.
  EXPECT_EQ(linesRaising(adv_id::kCommandBranchItem), (std::vector<int>{9, 6, 2, 9, 6, 9}));
  // A call replaces the whole argument table, even when it brings no arguments of its own, so
  // "who" from the outer call is gone.
  EXPECT_EQ(engine.values.callArguments, (std::map<std::string, std::string>{}));  // the inner call's table
  EXPECT_TRUE(engine.returnStack.empty());
}

TEST_F(AdvEngine, ArgumentsOfASuccessfulCallStayAfterTheReturn) {
  start(R"(<node><call __line__="1" id="block"/><branch_item __line__="2" text="%who%"/>
           <node label="block"><comment __line__="3"/></node></node>)");
  static_cast<CallCommand*>(engine.getCurrent()->getFirstChild())->arguments = {{"who", "alice"}};
  std::string seen;
  // The text is taken at the moment the command is raised, because that is when "%who%" must
  // already have been replaced.
  handlers.extra[adv_id::kCommandBranchItem] = [&](ScenarioCommand* node, void*) {
    seen = static_cast<BranchItemCommand*>(node)->text;
  };
  engine.step(0.1f);
  EXPECT_EQ(seen, "alice");
  // Returning does not restore or clear the table, so code after a call can still read the
  // arguments of that call.
  EXPECT_EQ(engine.getArgument("who"), "alice");
}

TEST_F(AdvEngine, ACallToAMissingLabelIsPassed) {
  start(R"(<node><call __line__="1" id="nowhere"/><branch_item __line__="2"/></node>)");
  EXPECT_EQ(engine.step(0.1f), 1);
  EXPECT_EQ(linesRaising(adv_id::kCommandBranchItem), (std::vector<int>{2}));
  // The script goes on at the next sibling without a message; only the direct calls below tell the
  // caller, by returning false.
  EXPECT_TRUE(log.errors.empty());
  EXPECT_FALSE(engine.callLabel("nowhere"));
  EXPECT_FALSE(engine.jumpToLabel("nowhere"));
}

TEST_F(AdvEngine, ConditionalBlocks) {
  const char* script = R"(<node><node condition="flag,eq,true"><branch_item __line__="1"/></node>
                          <branch_item __line__="2"/></node>)";
  start(script);
  engine.step(0.1f);
  // A variable that is not set does not equal "true", so the block is passed over whole.
  EXPECT_EQ(linesRaising(adv_id::kCommandBranchItem), (std::vector<int>{2}));
  handlers.clear();
  // The text "1" satisfies a comparison with "true". The variable is set before the script is
  // loaded again and is still there afterwards.
  engine.setVariable("flag", "1");
  start(script);
  engine.step(0.1f);
  EXPECT_EQ(linesRaising(adv_id::kCommandBranchItem), (std::vector<int>{1, 2}));
}

TEST_F(AdvEngine, ReadHistoryMarksFirstAndLaterStartsButNoReplay) {
  // The root counts as a line too (-1: it carries none).
  start(R"(<node><comment __line__="14" label="here"/></node>)");
  engine.step(0.1f);
  EXPECT_EQ(linesRaising(adv_id::kMarkLineUnread), (std::vector<int>{-1, 14}));
  EXPECT_TRUE(linesRaising(adv_id::kMarkLineRead).empty());
  handlers.clear();
  // Same name, new nodes: the history goes by script name and line, so the replaced text finds its
  // lines already read.
  start(R"(<node><comment __line__="14" label="here"/></node>)");
  engine.step(0.1f);
  EXPECT_EQ(linesRaising(adv_id::kMarkLineRead), (std::vector<int>{-1, 14}));
  EXPECT_TRUE(linesRaising(adv_id::kMarkLineUnread).empty());
  EXPECT_EQ(engine.values.readLines["main"], (std::set<int>{-1, 14}));
  EXPECT_EQ(engine.values.readLabels["main"], (std::set<std::string>{"here"}));
  handlers.clear();
  ScenarioCommand* root = start(R"(<node><comment __line__="15"/></node>)");
  root->getFirstChild()->advance(true, 0.0f);
  EXPECT_TRUE(handlers.ids().empty());
}

TEST_F(AdvEngine, CursorRecordsThePosition) {
  ScenarioCommand* root = start(R"(<node><comment __line__="3" note="n3"/><comment __line__="4"/></node>)");
  ScenarioCommand* first = root->getFirstChild();
  ScenarioCommand* second = first->getNextSibling();
  // Moving the cursor is enough to write the position variables and the note; no step is needed.
  engine.setCurrent(first);
  EXPECT_EQ(engine.getVariable("__script_path__"), "main");
  EXPECT_EQ(engine.getVariable("__script_pos__"), "3");
  EXPECT_EQ(engine.lastNote, "n3");
  engine.setCurrent(second);
  EXPECT_EQ(engine.lastNote, "n3");  // kept through a node without a note
  engine.positionAnchor = first;
  engine.setCurrent(second);
  EXPECT_EQ(engine.getVariable("__script_pos__"), "3");  // the anchor wins
  engine.positionAnchor = nullptr;
  engine.setRecordPosition(false);
  engine.setCurrent(second);
  EXPECT_EQ(engine.getVariable("__script_pos__"), "3");
  // Clearing the cursor erases both variables even though recording is still off.
  engine.setCurrent(nullptr);
  EXPECT_EQ(engine.values.systemValues.count("__script_path__"), 0u);
  EXPECT_EQ(engine.values.systemValues.count("__script_pos__"), 0u);
}

TEST_F(AdvEngine, ResetValuesKeepsCallArguments) {
  engine.setPlayValue("k", "v");
  engine.setVariable("x", "1");
  engine.values.callArguments["a"] = "b";
  engine.values.readLines["s"].insert(1);
  engine.setInputAllowed(false);
  engine.resetValues();
  EXPECT_TRUE(engine.values.playValues.empty());
  EXPECT_TRUE(engine.values.readLines.empty());
  // The system values are not just emptied: "x" is gone, but the two permission flags are back at
  // "1", so input that was blocked before the reset is allowed again.
  EXPECT_EQ(engine.values.systemValues,
            (std::map<std::string, std::string>{{"__fastforward_allowed__", "1"}, {"__input_allowed__", "1"}}));
  EXPECT_EQ(engine.getArgument("a"), "b");
}

TEST_F(AdvEngine, LookAheadWaitsForResourcesUpToTheNextResolve) {
  start(R"(<node><comment __line__="1"/><bg __line__="2" id="late"/><resolve __line__="3"/>
           <bg __line__="4" id="far"/></node>)");
  // The handler now answers that no background is loaded, which must hold back the whole step,
  // even the comment in front of it that needs nothing.
  handlers.answers[adv_id::kIsLoadedBg] = false;
  EXPECT_EQ(engine.step(0.1f), 2);
  EXPECT_EQ(engine.getCurrent()->line, -1);  // nothing ran: the cursor is still on the root
  EXPECT_EQ(linesRaising(adv_id::kLoadBg), (std::vector<int>{2}));  // the bg after the resolve is not asked
  EXPECT_EQ(engine.collectAhead(1).size(), 3u);
  handlers.answers[adv_id::kIsLoadedBg] = true;
  // Once the answer changes, the same step call runs on from the root; nothing else has to be
  // reset.
  EXPECT_EQ(engine.step(0.1f), 0);
  EXPECT_EQ(engine.countResolvesToTarget(), 1);
  EXPECT_TRUE(engine.preloadAhead(1));
}

TEST_F(AdvEngine, SeekWithoutCurrentNodeDoesNothing) {
  // Having nowhere to seek from counts as success, and not even the usual jump message is logged.
  EXPECT_TRUE(engine.seekToLine(10));
  EXPECT_EQ(engine.replayMode, 0u);
  EXPECT_TRUE(handlers.raises.empty());
  EXPECT_TRUE(log.infos.empty());
}

// The commands before the resolve set the scene up; the messages after it alternate between
// wait="false" (8, 10) and waiting (9, 11). Both seek tests depend on these exact lines.
constexpr const char* kSeekScript = R"(<node>
  <message_box __line__="1" left="100"/>
  <bgm_play __line__="2" id="theme"/>
  <se_play __line__="3" id="rain"/>
  <se_play __line__="4" id="door"/>
  <bg __line__="5" id="room"/>
  <camera __line__="6"/>
  <resolve __line__="7"/>
  <message __line__="8" text="a" wait="false"/>
  <message __line__="9" text="b"/>
  <message __line__="10" text="c" wait="false"/>
  <message __line__="11" text="d"/>
  <comment __line__="12"/>
</node>)";

TEST_F(AdvEngine, SeekForwardLandsOnTheLastSetUpAndReplaysToTheTarget) {
  handlers.loopingSe["rain"] = true;
  handlers.answers[adv_id::kCommandMessageWait] = false;  // the reader has not clicked yet
  start(kSeekScript);
  EXPECT_TRUE(engine.seekToLine(11));
  EXPECT_EQ(log.infos, (std::vector<std::string>{" jump from:-1 => to:11"}));
  EXPECT_EQ(engine.getCurrent()->line, 5);
  EXPECT_EQ(engine.replayTarget->line, 11);
  EXPECT_EQ(engine.replayMode, 1u);
  EXPECT_EQ(engine.getPositionNode()->line, 11);
  EXPECT_EQ(engine.countResolvesToTarget(), 1);
  // Sound restored in normal mode (BGM, then looping effects), then the message box in replay mode.
  EXPECT_EQ(linesRaising(adv_id::kPlayBgm), (std::vector<int>{2}));
  EXPECT_EQ(linesRaising(adv_id::kCommandSePlay), (std::vector<int>{3}));
  EXPECT_EQ(linesRaising(adv_id::kCommandMessageBox), (std::vector<int>{1}));
  handlers.clear();
  // The result is 0 because message 11, once it runs normally, waits for a click that the handler
  // refuses; the cursor therefore stays on 11.
  EXPECT_EQ(engine.step(0.1f), 0);
  // The replay runs without waiting up to the target, which then runs normally.
  EXPECT_EQ(linesRaising(adv_id::kCommandMessageReplay), (std::vector<int>{8, 9, 10}));
  EXPECT_EQ(linesRaising(adv_id::kCommandMessage), (std::vector<int>{11}));
  EXPECT_EQ(engine.replayMode, 0u);
  EXPECT_EQ(engine.getCurrent()->line, 11);
}

TEST_F(AdvEngine, SeekBackwardsFromALaterNode) {
  ScenarioCommand* root = start(kSeekScript);
  ScenarioCommand* last = root;
  while (last->nextInDocument()) last = last->nextInDocument();
  engine.setCurrent(last);
  EXPECT_TRUE(engine.seekToLine(10));
  EXPECT_EQ(log.infos, (std::vector<std::string>{" jump from:12 => to:10"}));
  // The landing point is the same as for a forward seek: it depends on the target and not on where
  // the cursor came from.
  EXPECT_EQ(engine.getCurrent()->line, 5);
  EXPECT_EQ(engine.replayTarget->line, 10);
  // The page of the target: the message that waited (9) ended the page before 10.
  std::vector<int> queued;
  for (ScenarioCommand* node : engine.replayQueue) queued.push_back(node->line);
  EXPECT_TRUE(queued.empty());
}

TEST_F(AdvEngine, SeekToTheCurrentLineLeavesReplayOff) {
  ScenarioCommand* root = start(R"(<node><comment __line__="1"/><comment __line__="2"/></node>)");
  engine.setCurrent(root->getFirstChild()->getNextSibling());
  engine.seekToLine(2);
  EXPECT_EQ(engine.replayMode, 0u);
  EXPECT_EQ(engine.getPositionNode()->line, 2);
}

TEST_F(AdvEngine, ReplacingTheScriptOfAPendingCallDropsItsReturnEntries) {
  start(R"(<node><call __line__="1" id="sys"/><branch_item __line__="2"/></node>)");
  // Labels are shared between loaded scripts: the call in "main" reaches a block in "system", so
  // the return entry points into a script other than the running one.
  ScenarioCommand* system = engine.loadScript("system", R"(<node label="sys"><sync_direction __line__="10"/></node>)").get();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(engine.step(0.1f), 0);  // inside the call, waiting
  ASSERT_EQ(engine.returnStack.size(), 1u);
  // The calling script is replaced while the call runs: its return entry and labels go with it.
  ASSERT_NE(engine.loadScript("main", R"(<node><branch_item __line__="5"/></node>)"), nullptr);
  EXPECT_TRUE(engine.returnStack.empty());
  handlers.endsCommand[adv_id::kCommandSyncDirection] = true;
  EXPECT_EQ(engine.step(0.1f), 1);  // the called block ends the script instead of returning into freed nodes
  EXPECT_TRUE(linesRaising(adv_id::kCommandBranchItem).empty());
}

TEST_F(AdvEngine, ReplacingTheRunningScriptResetsAndReRegistersLabels) {
  start(R"(<node><sync_direction label="old" __line__="1"/></node>)");
  engine.step(0.1f);
  // A record that has nothing to do with the script: its loss below shows that replacing the
  // running script resets the definition tables too.
  engine.animations.store("walk", AdvAnimation{});
  ASSERT_NE(engine.loadScript("main", R"(<node><comment label="new"/></node>)"), nullptr);
  EXPECT_EQ(engine.getCurrent(), nullptr);
  EXPECT_EQ(engine.findLabel("old"), nullptr);
  EXPECT_NE(engine.findLabel("new"), nullptr);
  EXPECT_EQ(engine.findAnimation("walk"), nullptr);
  // The single raise is from the step before the replacement; loading the new text runs nothing.
  EXPECT_EQ(linesRaising(adv_id::kCommandSyncDirection).size(), 1u);
}

TEST_F(AdvEngine, ALabelCallingItselfIsRefusedBeyondTheDepthLimit) {
  start(R"(<node><node label="again"><call __line__="1" id="again"/></node><branch_item __line__="2"/></node>)");
  EXPECT_EQ(engine.step(0.1f), 1);
  // One message for the whole recursion, not one for each level that unwinds.
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find("refused"), std::string::npos);
  EXPECT_TRUE(engine.returnStack.empty());
  EXPECT_EQ(linesRaising(adv_id::kCommandBranchItem), (std::vector<int>{2}));
}

TEST_F(AdvEngine, OneStepRunsAtMostTheNodeLimit) {
  std::string text = "<node>";
  // Ten comments more than a step may run. None of them blocks, so only the limit can stop the
  // first step.
  for (int i = 0; i < AdvScriptEngine::kMaxNodesPerStep + 10; ++i) text += "<comment/>";
  text += "</node>";
  start(text);
  // The step gives up with one message but keeps its cursor, so the next one finishes the rest and
  // returns 1.
  EXPECT_EQ(engine.step(0.1f), 0);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(engine.step(0.1f), 1);
}

TEST_F(AdvEngine, JumpAndSetCurrentRefuseNodesOfAnotherEngine) {
  AdvScriptEngine other;
  auto foreign = other.loadScript("x", R"(<node><comment label="f"/></node>)");
  // The foreign node is put into the label table by hand. Without it the lookup would find
  // nothing, and the jump would be refused for the wrong reason.
  engine.labels["f"] = foreign->getFirstChild();
  EXPECT_FALSE(engine.jumpToLabel("f"));
  EXPECT_FALSE(engine.setCurrentChecked(foreign.get()));
  // A refused node must leave the cursor as it was, here still empty.
  EXPECT_EQ(engine.getCurrent(), nullptr);
}

TEST_F(AdvEngine, DefinitionRecordsAreOverwrittenInPlaceAndOutliveReset) {
  AdvLightSpec light;
  light.power = 1.0f;
  auto first = engine.lights.store("glow", light);
  light.power = 2.0f;
  auto again = engine.lights.store("glow", light);
  // Storing under a used key returns the same record with new contents, so a holder of the first
  // pointer sees power go from 1 to 2.
  EXPECT_EQ(first, again);
  EXPECT_EQ(first->power, 2.0f);
  engine.reset(nullptr);
  EXPECT_EQ(engine.findLight("glow"), nullptr);
  EXPECT_EQ(first->power, 2.0f);  // the holder's record is still alive
  // The tables can be filled again after a reset.
  engine.voiceInfos.store("voice/v001.kwd", AdvVoiceInfo{{0x10}, "mio"});
  ASSERT_NE(engine.findVoiceInfo("voice/v001.kwd"), nullptr);
  EXPECT_EQ(engine.findVoiceInfo("voice/v001.kwd")->targetName, "mio");
  EXPECT_EQ(engine.findSoundLoopByName("rain"), nullptr);
}

TEST_F(AdvEngine, IntAndFloatConversions) {
  struct Case {
    const char* text;
    int32_t asInt;
    bool intWarns;
    float asFloat;
    bool floatWarns;
  };
  // A leading number is enough ("12abc" is 12), and empty text gives the fallback silently.
  // 2147483648 is one above the largest int32_t, so only the int read warns. For "1e99" the int
  // read stops at the "e" and gives 1, while the float read overflows and falls back with a
  // warning.
  const Case cases[] = {
      {"12", 12, false, 12.0f, false},
      {"12abc", 12, false, 12.0f, false},
      {" -7", -7, false, -7.0f, false},
      {"abc", 99, true, 9.5f, true},
      {"", 99, false, 9.5f, false},
      {"2147483648", 99, true, 2147483648.0f, false},
      {"1e99", 1, false, 9.5f, true},
      {"0.25", 0, false, 0.25f, false},
  };
  for (const auto& c : cases) {
    engine.setVariable("v", c.text);
    // The same text goes into both stores, so the expected results do not depend on which one the
    // conversions read.
    engine.setPlayValue("v", c.text);
    log.errors.clear();
    // The fallbacks 99 and 9.5 appear in none of the texts, so a fallback cannot be mistaken for a
    // converted value.
    EXPECT_EQ(engine.getInt("v", 99), c.asInt) << c.text;
    EXPECT_EQ(log.errors.size(), c.intWarns ? 1u : 0u) << c.text;
    if (c.intWarns) {
      EXPECT_EQ(log.errors[0], "データをint型に変換できませんでした (v)");
    }
    log.errors.clear();
    EXPECT_EQ(engine.getFloat("v", 9.5f), c.asFloat) << c.text;
    EXPECT_EQ(log.errors.size(), c.floatWarns ? 1u : 0u) << c.text;
    if (c.floatWarns) {
      EXPECT_EQ(log.errors[0], "データをfloat型に変換できませんでした (v)");
    }
  }
}

TEST_F(AdvEngine, BoolReads) {
  engine.setVariable("one", "1");
  engine.setVariable("zero", "0");
  // A variable with this text is treated as if it were not set: the read gives the fallback and
  // reports "not found".
  engine.setVariable("sentinel", "-32586");
  const std::tuple<const char*, bool, bool, bool> cases[] = {
      // name, default, value, found
      {"true", false, true, true},
      {"false", true, false, true},
      {"True", true, true, false},  // read as a variable name, which is not set
      {"one", false, true, true},
      {"zero", true, false, true},
      {"sentinel", true, true, false},
      {"missing", false, false, false},
  };
  for (const auto& [name, fallback, value, found] : cases) {
    // The pair tells a found value from a fallback: "missing" and "false" both read as false, but
    // only "false" counts as found.
    EXPECT_EQ(engine.getBool(name, fallback), std::make_pair(value, found)) << name;
  }
}

TEST_F(AdvEngine, InputAllowedOnlyBlocksOnZero) {
  // The text is compared as it stands, not converted: only "0" blocks, while "00" and " 0", which
  // are zero as numbers, do not.
  const std::pair<const char*, bool> cases[] = {{"0", false}, {"00", true}, {" 0", true}, {"false", true}, {"", true}};
  for (const auto& [text, allowed] : cases) {
    engine.setVariable("__input_allowed__", text);
    EXPECT_EQ(engine.isInputAllowed(), allowed) << text;
  }
  // Without the variable, input is allowed.
  engine.values.systemValues.erase("__input_allowed__");
  EXPECT_TRUE(engine.isInputAllowed());
}

TEST_F(AdvEngine, PlayValuesLoadIntoVariables) {
  engine.setPlayValue("key", "saved");
  // The arguments are the variable to write, the play value to read and the default.
  engine.loadPlayValue("target", "key", "dflt");
  // The short form takes only the key and the default and writes to "__var__". "absent" is not
  // stored, so the default arrives there.
  engine.loadPlayValue("absent", "dflt");
  engine.loadPlayValue("empty", "absent", "");
  EXPECT_EQ(engine.getVariable("target"), "saved");
  EXPECT_EQ(engine.getVariable("__var__"), "dflt");
  // An empty default still creates the variable, which the count shows and a plain read might not.
  EXPECT_EQ(engine.values.systemValues.count("empty"), 1u);
  AdvValueStore copy;
  engine.copyValues(copy);
  EXPECT_EQ(copy.playValues, engine.values.playValues);
}

TEST_F(AdvEngine, SinksCutTextsAt1023Characters) {
  std::string longText(2000, 'x');
  engine.logError("%s", longText.c_str());
  ASSERT_EQ(log.errors.size(), 1u);
  // The 2000 characters are cut to 1023 without a second message about the loss.
  EXPECT_EQ(log.errors[0].size(), 1023u);
  AdvScriptEngine quiet;
  quiet.logError("dropped %d", 1);  // no sink installed: nothing happens
}

TEST_F(AdvEngine, EraseVariablesRebuildsTheMap) {
  engine.setVariable("BranchDB/a", "1");
  engine.setVariable("xBranchDB/a", "1");
  // rfind with position 0 can only match at the very start, which makes this a prefix test:
  // "xBranchDB/a" contains the prefix one character later and has to survive.
  engine.eraseVariablesIf([](const std::string& name, const std::string&) { return name.rfind("BranchDB/", 0) == 0; });
  EXPECT_EQ(engine.values.systemValues.count("BranchDB/a"), 0u);
  EXPECT_EQ(engine.values.systemValues.count("xBranchDB/a"), 1u);
}

TEST_F(AdvEngine, UnregisteredIdsGetAnEmptyEntryAndDoNothing) {
  AdvScriptEngine bare;
  adv_call::NameQuery query{"x"};
  // The id has no handler here, because the recording handlers belong to the fixture's engine and
  // not to this one.
  bare.raiseHandler(adv_id::kLoadHudOption, nullptr, &query);
  // The query comes back untouched, so a caller has to set its fields to the "no answer" state
  // before it raises.
  EXPECT_FALSE(query.ready);
  // The raise itself adds an entry for the id, but an empty one. Whoever wants to know if an id is
  // handled must test the function and not the presence of the key.
  ASSERT_EQ(bare.commands.count(adv_id::kLoadHudOption), 1u);
  EXPECT_FALSE(bare.commands[adv_id::kLoadHudOption]);
}

}  // namespace
}  // namespace brisk::game
