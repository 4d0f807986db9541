// Message progression and the handlers of messages, choices, waits and lanes, on the real command map
// with the stand-in (or a scripted) lane resolver and a stepping player clock.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/player/tests/adv_player_test_support.h"
#include "game/dataspec/adv_game_config.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/message_commands.h"

namespace brisk::game {
namespace {

using Lines = testing::AdvLogCapture;

// Counts the captured lines that start with the prefix and have exactly this level; the comparison
// adds 1 for a match and 0 otherwise.
int countStarting(const Lines& lines, int32_t level, const std::string& prefix) {
  int n = 0;
  for (const auto& [l, line] : lines.startingWith(prefix)) n += l == level;
  return n;
}

// What the message window is told, in order.
class RecordingListener : public AdvMessageListener {
 public:
  void reset(AdvPlayer*) override { calls.push_back("reset"); }
  void setWait(bool wait) override { calls.push_back(wait ? "setWait(1)" : "setWait(0)"); }
  // The two questions, this one and canFinishWithoutWait, answer from the fields below and leave
  // no entry in calls, so the expected lists hold notifications only.
  bool isHoldingInput(ScenarioCommand*) override { return holding; }
  void replayDone() override { calls.push_back("replayDone"); }
  bool canFinishWithoutWait(AdvPlayer*) override { return finishWithoutWait; }
  void onAdvance(AdvPlayer*) override { calls.push_back("onAdvance"); }
  void replayShown(AdvPlayer*) override { calls.push_back("replayShown"); }

  std::vector<std::string> calls;
  bool holding = false;
  bool finishWithoutWait = true;
};

// A lane resolver whose answers the test sets.
class PlayerMessageScriptedLanes : public AdvLaneResolver {
 public:
  using AdvLaneResolver::AdvLaneResolver;
  // The answers come straight from the fields below, whatever the base class holds, so a test can
  // put the lanes into a state without running a timeline.
  bool isFinished() const override { return directionFinished; }
  bool isLooping() const override { return timelineHeld; }
  // The field has the opposite sense: the lanes run as long as timelineAtEnd is false.
  bool isRunning() const override { return !timelineAtEnd; }
  // With getTime() fixed at 0, the duration is also the time still left, which the auto-advance
  // test relies on.
  float getDuration() const override { return remaining; }
  float getTime() const override { return 0.0f; }
  bool areScenesIdle() const override { return effectsIdle; }
  bool isSettled() const override { return allFinished; }
  // Every name counts as finished except busyName. With the default empty busyName, every
  // non-empty name is finished.
  bool isFinishedFor(const std::string& name) const override { return busyName != name; }
  void removeLane(const std::string& name) override { stops.push_back(name); }
  // The "*:" prefix keeps a stop of everything, with its mode, apart from the stop of one named
  // lane in the same list.
  void stopAll(int32_t mode) override { stops.push_back("*:" + std::to_string(mode)); }
  size_t queueSize() const override { return static_cast<size_t>(pending); }
  // Notes the frame and then lets the base class do its normal work, so the request is seen
  // without changing what happens to it.
  void enqueue(const AdvFrameRecord& frame, const AdvFrameCommands& commands) override {
    resolveRequests.push_back(frame);
    AdvLaneResolver::enqueue(frame, commands);
  }
  // Adds up the time the player moves the lanes on by; a negative step is left out of the sum.
  void advance(float seconds) override {
    if (seconds >= 0.0f) elapsed += seconds;
  }

  // The defaults describe idle lanes with nothing running or queued, so a test sets only the
  // condition that should hold something back.
  bool directionFinished = true;
  bool timelineHeld = false;
  bool timelineAtEnd = true;
  float remaining = 0.0f;
  bool effectsIdle = true;
  bool allFinished = true;
  std::string busyName;
  int pending = 0;
  float elapsed = 0.0f;
  std::vector<std::string> stops;
  std::vector<AdvFrameRecord> resolveRequests;
};

// Drives a player without an engine instance: the script engine, the command handlers and the
// scripted lanes are put in by hand, and time moves only when a test steps the clock.
class AdvMessages : public ::testing::Test {
 public:
  // Also called inside tests to start a row with a new player, engine and lanes. Fields set on the
  // old player are lost and must be set again, while the clock keeps its time.
  void SetUp() override {
    setAdvClock(&clock);
    root.reset();
    player = std::make_unique<AdvPlayer>();
    player->scriptEngine = std::make_unique<AdvScriptEngine>();
    player->registerHandlers();
    // The player's reference keeps the resolver; lanes is a plain pointer to it, usable only as
    // long as this player holds it.
    lanes = new PlayerMessageScriptedLanes(player.get());
    player->laneResolver = AdvRef<AdvLaneResolver>(lanes);
  }
  // The player goes first, while the clock is still installed. The global clock is then cleared
  // because it points to a member of this fixture.
  void TearDown() override {
    player.reset();
    setAdvClock(nullptr);
  }
  // Loads the body as a script and makes its first command current, without stepping.
  void load(const std::string& body) {
    root = engine().loadScript("game/scr/test.xml", ("<node>" + body + "</node>").c_str());
    // An ASSERT in a helper returns from the helper only; the test body goes on after the failure.
    ASSERT_NE(root, nullptr) << body;
    ASSERT_NE(root->getFirstChild(), nullptr) << body;
    engine().setCurrentChecked(root->getFirstChild());
  }
  // One frame: the clock and the engine move on by 1/60 s, the input edge as given.
  void frame(bool input = false) {
    clock.step(kAdvTicksPerSecond / 60);
    player->inputEdge = input;
    // The guard is cleared once per frame, so whatever sets it during a frame counts for the rest
    // of that frame only.
    player->advanceGuard = false;
    // A message already on show is stepped before the engine. One that starts in the engine step
    // below is therefore first stepped here in the next frame, and one that is ready is not
    // stepped here at all.
    if (player->currentMessage && !player->messageReady) player->stepMessage(player->currentMessage);
    engine().step(1.0f / 60.0f);
    player->countMessageFrame();
  }
  // Ends early when the script has no current command left, so the frame count is an upper limit.
  void run(const std::string& body, int frames = 4) {
    load(body);
    for (int i = 0; i < frames && engine().getCurrent(); ++i) frame();
  }
  // Gives an empty string once the script has ended, so a check that the current command is not
  // some name also holds at the end of the script.
  std::string current() const {
    ScenarioCommand* node = player->scriptEngine->getCurrent();
    return node ? node->getName() : "";
  }
  AdvScriptEngine& engine() { return *player->scriptEngine; }

  AdvSteppingClock clock;
  std::unique_ptr<AdvPlayer> player;
  PlayerMessageScriptedLanes* lanes = nullptr;
  std::shared_ptr<ScenarioCommand> root;
};

// ---- text speed

TEST_F(AdvMessages, TextSpeedByTotalTimeWaitCodesAndOverride) {
  struct Case {
    int32_t totalTime;
    const char* text;
    float waitUnit;
    int32_t overrideMs;
    float expected;
    const char* line;  // the level-200 line, or null
  };
  // The speed is characters per second over the time left after the waits. In the first row 4
  // characters share 3000 - 500 = 2500 ms, giving 1.6. In the second the waits take 1000 of 400
  // ms, nothing is left, and the speed is 0. The third counts characters, not bytes: 3 in one
  // second.
  const Case cases[] = {
      {3000, "ab\\wcd", 0.5f, -1, 1.6f, "text len:4 waits:1 wtime:500 <=ab\\wcd"},
      {400, "a\\wb\\wc", 0.5f, -1, 0.0f, "text len:3 waits:2 wtime:1000 <=a\\wb\\wc"},
      {1000, "日本語", 0.3f, -1, 3.0f, "text len:3 waits:0 wtime:0 <=日本語"},
      {0, "abc", 0.5f, -1, 0.0f, nullptr},
      {-1, "abc", 0.5f, -1, 12.0f, nullptr},  // the message speed
      {-1, "abc", 0.5f, 40, 25.0f, nullptr},  // 1000 / the override
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new capture for each row, so the counts never include lines of an earlier one.
    Lines lines;
    player->messageTotalTime = c.totalTime;
    player->messageText = c.text;
    player->waitMarkSeconds = c.waitUnit;
    player->messageSpeedMs = c.overrideMs;
    player->defaultTextSpeed = 12.0f;
    EXPECT_FLOAT_EQ(player->getTextSpeed(), c.expected);
    if (c.line) {
      EXPECT_EQ(lines.count(200, c.line), 1);
    } else {
      // Without a positive total time nothing is measured, and so nothing at all may be logged.
      EXPECT_TRUE(lines.lines.empty());
    }
  }
}

TEST_F(AdvMessages, TheTextSpeedCacheIsKeyedByTextTotalTimeAndWaitUnit) {
  Lines lines;
  // No other test in this file uses this text. The first call must find no entry for it, or its
  // line would be missing from the count.
  player->messageText = "cache\\wkey";
  player->waitMarkSeconds = 0.5f;
  player->messageTotalTime = 2500;
  EXPECT_FLOAT_EQ(player->getTextSpeed(), 4.0f);  // 8 characters over 2000 ms
  // The same key again: the cached speed, nothing logged.
  AdvPlayer other;
  // A second player object finds the entry made by the first, so the cache is shared between
  // players.
  other.messageText = "cache\\wkey";
  other.waitMarkSeconds = 0.5f;
  other.messageTotalTime = 2500;
  EXPECT_FLOAT_EQ(other.getTextSpeed(), 4.0f);
  EXPECT_EQ(countStarting(lines, 200, "text len:"), 1);
  // The same text under another total time or wait unit is measured again.
  player->messageTotalTime = 4500;
  // 4500 ms less one wait of 500 ms leaves 4000 ms for 8 characters, or 2 a second.
  EXPECT_FLOAT_EQ(player->getTextSpeed(), 2.0f);
  player->waitMarkSeconds = 2.5f;
  // The longer wait unit takes 2500 of the 4500 ms, and 8 characters over the remaining 2000 ms
  // give 4 again. The speed equals the first one, so only the log shows that it was measured anew.
  EXPECT_FLOAT_EQ(player->getTextSpeed(), 4.0f);
  EXPECT_EQ(countStarting(lines, 200, "text len:"), 3);
}

// ---- playback state and the advance rules

TEST_F(AdvMessages, PlaybackStateFollowsTheModeFlags) {
  struct Case {
    int32_t state;
    bool autoMode, skip, readSkip, read;
    int32_t expected;
  };
  // The rows fix the order of precedence: skip wins over auto, and read-skip on a line already
  // read wins over auto as well. On an unread line read-skip has no effect, which leaves auto or
  // normal play.
  const Case cases[] = {
      {kAdvPlaybackNormal, false, false, false, false, kAdvPlaybackNormal},
      {kAdvPlaybackNormal, true, false, false, false, kAdvPlaybackAuto},
      {kAdvPlaybackAuto, false, false, false, false, kAdvPlaybackNormal},
      {kAdvPlaybackAuto, true, true, false, false, kAdvPlaybackSkip},
      {kAdvPlaybackSkip, false, false, false, false, kAdvPlaybackNormal},
      {kAdvPlaybackNormal, false, false, true, true, kAdvPlaybackReadSkip},
      {kAdvPlaybackNormal, false, false, true, false, kAdvPlaybackNormal},  // stops at an unread line
      {kAdvPlaybackReadSkip, false, false, true, false, kAdvPlaybackNormal},
      {kAdvPlaybackReadSkip, true, false, true, false, kAdvPlaybackAuto},
      {kAdvPlaybackAuto, true, false, true, true, kAdvPlaybackReadSkip},
      {kAdvPlaybackScriptAuto, true, true, true, true, kAdvPlaybackScriptAuto},  // left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.state << " auto " << c.autoMode << " skip " << c.skip << " read-skip "
                                      << c.readSkip << " read " << c.read);
    player->playbackState = c.state;
    player->setAutoMode(c.autoMode);
    player->setSkipMode(c.skip);
    // Written as a field, because setReadSkipMode() can change the playback state itself, as the
    // end of this test shows.
    player->readSkipMode = c.readSkip;
    player->lineAlreadyRead = c.read;
    player->updatePlaybackState();
    EXPECT_EQ(player->playbackState, c.expected);
  }
  // Leaving read-skip ends its state at once.
  player->playbackState = kAdvPlaybackReadSkip;
  player->setReadSkipMode(false);
  EXPECT_EQ(player->playbackState, kAdvPlaybackNormal);
}

TEST_F(AdvMessages, AdvanceDueByPlaybackStateInputVoiceAndTime) {
  // Skip and read-skip are due at once, even when the message is not automatic, whereas auto play
  // on such a message is not due even with input. A voiced line ignores the time per character:
  // 0.6 s is enough against the 0.5 s base. With a total time set, readiness decides and the clock
  // does not: 9 s unready is not due, 0 s ready is.
  struct Case {
    const char* name;
    int32_t state;
    bool edge;
    float lock;
    bool automatic;
    bool voiced;
    int32_t totalTime;
    bool ready;
    double seconds;  // since the start
    bool due;
  };
  // First line "abcd": 4 characters at 0.1 s plus 0.5 s base = 0.9 s.
  const Case cases[] = {
      {"normal without input", kAdvPlaybackNormal, false, 0.0f, true, false, -1, true, 9.0, false},
      {"normal with input", kAdvPlaybackNormal, true, 0.0f, true, false, -1, true, 0.0, true},
      {"input locked", kAdvPlaybackNormal, true, 0.5f, true, false, -1, true, 0.0, false},
      {"skip", kAdvPlaybackSkip, false, 0.0f, true, false, -1, true, 0.0, true},
      {"read-skip, not automatic", kAdvPlaybackReadSkip, false, 0.0f, false, false, -1, true, 0.0, true},
      {"auto, not automatic", kAdvPlaybackAuto, true, 0.0f, false, false, -1, true, 9.0, false},
      {"script auto with input", kAdvPlaybackScriptAuto, true, 0.0f, true, false, -1, true, 0.0, true},
      {"auto, text time not yet", kAdvPlaybackAuto, false, 0.0f, true, false, -1, true, 0.85, false},
      {"auto, text time passed", kAdvPlaybackAuto, false, 0.0f, true, false, -1, true, 0.95, true},
      {"auto, voiced past the base", kAdvPlaybackAuto, false, 0.0f, true, true, -1, true, 0.6, true},
      {"auto, voiced within the base", kAdvPlaybackAuto, false, 0.0f, true, true, -1, true, 0.4, false},
      {"auto, timed text not finished", kAdvPlaybackAuto, false, 0.0f, true, false, 3000, false, 9.0, false},
      {"auto, timed text finished", kAdvPlaybackAuto, false, 0.0f, true, false, 3000, true, 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->playbackState = c.state;
    player->inputEdge = c.edge;
    player->inputLockTime = c.lock;
    // Only the flag is set and no voice is started, so the voiced rows look like a message whose
    // voice is already over.
    player->voiceStartedWithMessage = c.voiced;
    player->messageTotalTime = c.totalTime;
    player->messageReady = c.ready;
    player->autoWaitBase = 0.5f;
    player->autoWaitPerChar = 0.1f;
    player->autoWaitsForInput = true;
    // The text time is worked out from these lines. The rows at 0.85 and 0.95 s keep clear of the
    // 0.9 s limit on both sides, so rounding cannot decide them.
    player->messageLines.assign(1, AdvMessageLine{});
    player->messageLines[0].text = "abcd";
    // The clock is not reset between rows, so the start is read anew and only the difference from
    // it matters.
    const int64_t start = clock.now;
    clock.step(static_cast<int64_t>(c.seconds * kAdvTicksPerSecond));
    EXPECT_EQ(player->isAdvanceDue(c.automatic, start), c.due);
  }
}

TEST_F(AdvMessages, FastForwardAndWaitingForTheReader) {
  auto listener = std::make_shared<RecordingListener>();
  struct Case {
    const char* name;
    int32_t state;
    bool edge, holding, blocked, recording;
    float lock;
    bool fastForward;
  };
  // A press fast-forwards unless the window still holds text, in which case it completes that text
  // first. Skip needs no press, but it does need position recording to be on, no block and no
  // input lock.
  const Case cases[] = {
      {"input, nothing held", kAdvPlaybackNormal, true, false, false, true, 0.0f, true},
      {"input completes held text", kAdvPlaybackNormal, true, true, false, true, 0.0f, false},
      {"skip", kAdvPlaybackSkip, false, false, false, true, 0.0f, true},
      {"skip while blocked", kAdvPlaybackSkip, false, false, true, true, 0.0f, false},
      {"skip while not recording", kAdvPlaybackSkip, false, false, false, false, 0.0f, false},
      {"skip while locked", kAdvPlaybackSkip, false, false, false, true, 0.2f, false},
      {"normal without input", kAdvPlaybackNormal, false, false, false, true, 0.0f, false},
  };
  player->setMessageListener(listener);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->playbackState = c.state;
    player->inputEdge = c.edge;
    listener->holding = c.holding;
    player->fastForwardBlocked = c.blocked;
    engine().setRecordPosition(c.recording);
    player->inputLockTime = c.lock;
    EXPECT_EQ(player->isFastForwarding(), c.fastForward);
  }
  // Waiting for the reader: shown, normal play, and state 4 or state 2 with held text.
  player->playbackState = kAdvPlaybackNormal;
  player->messageWindowVisible = true;
  listener->holding = false;
  player->messageState = 4;
  EXPECT_TRUE(player->isWaitingForReader());
  // In state 2 the same player waits for the reader or not depending only on whether the window
  // holds text.
  player->messageState = 2;
  EXPECT_FALSE(player->isWaitingForReader());
  listener->holding = true;
  EXPECT_TRUE(player->isWaitingForReader());
  player->playbackState = kAdvPlaybackAuto;
  // State and held text are unchanged from the check before, so it is auto play alone that makes
  // the answer false.
  EXPECT_FALSE(player->isWaitingForReader());
}

// ---- messages through the script

TEST_F(AdvMessages, AMessageWaitsForTheReaderAndANoWaitMessageContinuesThePage) {
  auto listener = std::make_shared<RecordingListener>();
  player->setMessageListener(listener);
  load(R"(<message text="first" speaker="hero" wait="false"/><message text="second"/><comment/>)");
  frame();
  // The first message does not wait: the script went on, and the second added to the same page.
  EXPECT_EQ(current(), "message");
  // Both lines are there after a single frame: the first message ended without waiting and left
  // its line for the second to add to.
  ASSERT_EQ(player->messageLines.size(), 2u);
  EXPECT_EQ(player->messageLines[0].text, "first");
  EXPECT_EQ(player->messageLines[0].speaker, "hero");
  EXPECT_EQ(player->messageLines[1].text, "second");
  EXPECT_FALSE(player->pageStart);
  // There is one reset for two messages, because only the first began a page; each message still
  // reports its own wait setting.
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"reset", "setWait(0)", "setWait(1)"}));
  EXPECT_TRUE(player->isMessageShown());
  // The second waits for the reader.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(current(), "message");
  EXPECT_EQ(player->messageState, 4);
  EXPECT_TRUE(player->isWaitingForReader());
  // One frame carries the press and one follows without it, after which the page has been cleared
  // and the state is back at 0.
  frame(true);
  frame();
  EXPECT_NE(current(), "message");
  EXPECT_EQ(player->messageState, 0);
  EXPECT_TRUE(player->messageLines.empty());
  // This flag is what a later scene command uses to move a running direction on, as the lane tests
  // show.
  EXPECT_TRUE(player->autoAdvanced);
}

// One press advances one message: the press that ends a message does not also advance the next one
// when that one starts in the same frame; a press in the frame a message starts, that ended nothing,
// still reaches the window.
TEST_F(AdvMessages, APressAdvancesOneMessageWhenTheNextStartsInTheSameFrame) {
  // In the first row the press is used up by the message it ends, so the new one gets no
  // onAdvance. In the second row nothing was waiting, and the press goes on to the message that
  // starts.
  const struct {
    const char* body;
    bool endsOne;  // the press ends a message waiting for the reader
    std::vector<std::string> afterPress;
  } rows[] = {
      {R"(<message text="first"/><message text="second"/>)", true, {"reset", "setWait(1)"}},
      {R"(<comment/><message text="second"/>)", false, {"reset", "setWait(1)", "onAdvance"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    // Each row needs a new player, and with it a new listener, since the old one was set on the
    // player now replaced.
    SetUp();
    auto listener = std::make_shared<RecordingListener>();
    player->setMessageListener(listener);
    load(row.body);
    if (row.endsOne) {
      // Five frames without input bring the first message to state 4, where it waits for the
      // reader.
      for (int i = 0; i < 5; ++i) frame();
      ASSERT_EQ(player->messageState, 4);
    }
    // Dropping the calls made so far leaves only those of the frame with the press.
    listener->calls.clear();
    // The second message starts within the engine steps of the press's frame (its step and a step
    // of 0 at a lane event), after the message progression of that frame.
    clock.step(kAdvTicksPerSecond / 60);
    // The frame is written out here instead of calling frame(), because the engine has to be
    // stepped twice while the same press and guard stay in force.
    player->inputEdge = true;
    player->advanceGuard = false;
    if (player->currentMessage && !player->messageReady) player->stepMessage(player->currentMessage);
    engine().step(0.0f);
    engine().step(0.0f);
    // The cast gives null when there is no current message, so it is asserted before the text is
    // read.
    auto* shown = dynamic_cast<MessageCommand*>(player->currentMessage);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text[0], "second");
    EXPECT_EQ(listener->calls, row.afterPress);
  }
}

TEST_F(AdvMessages, AutoPlayAdvancesAfterTheTextTimeAndSkipDoesNotWait) {
  struct Case {
    int32_t state;
    int framesToAdvance;  // frames after the first
  };
  // "abcd" at 0.1 s a character plus 0.5 s: past 0.9 s, the 55th frame.
  const Case cases[] = {{kAdvPlaybackAuto, 55}, {kAdvPlaybackSkip, 1}, {kAdvPlaybackReadSkip, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    SetUp();
    // The state is set after SetUp(), which replaced the player, and before the message starts.
    player->playbackState = c.state;
    player->autoWaitBase = 0.5f;
    player->autoWaitPerChar = 0.1f;
    load(R"(<message text="abcd"/><comment/>)");
    frame();
    int frames = 0;
    // The limit of 200 frames ends the loop if the message never advances; the count then differs
    // from every expected value and the row fails.
    while (current() == "message" && frames < 200) {
      frame();
      ++frames;
    }
    EXPECT_EQ(frames, c.framesToAdvance);
  }
}

TEST_F(AdvMessages, StyleColoursAndTheirFallbacks) {
  AdvGameConfig& config = engine().getConfig();
  // With no entry for the name and none called default, the lookup falls back to fixed colours:
  // white for the first and a mid grey for the second. These checks must come before the default
  // style is added.
  EXPECT_EQ(lookupStyleColour(&config, "nobody"), (std::array<float, 4>{255, 255, 255, 255}));
  EXPECT_EQ(lookupStyleColour2(&config, "nobody"), (std::array<float, 4>{127, 127, 127, 255}));
  // Once a default style exists it replaces the fixed colours for unknown names, while a name with
  // its own entry keeps that one.
  config.fontStyles["default"] = {AdvVec4{1, 2, 3, 4}, AdvVec4{5, 6, 7, 8}, ""};
  config.fontStyles["hero"] = {AdvVec4{10, 20, 30, 255}, AdvVec4{10, 20, 30, 255}, ""};
  EXPECT_EQ(lookupStyleColour(&config, "nobody"), (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(lookupStyleColour2(&config, "nobody"), (std::array<float, 4>{5, 6, 7, 8}));
  EXPECT_EQ(lookupStyleColour(&config, "hero"), (std::array<float, 4>{10, 20, 30, 255}));
  // The lines take the colours of the speaker the colour-key hook names.
  player->colourKeyHook = [](const std::string& s) { return s == "masked" ? std::string("hero") : s; };
  player->textHook = [](const std::string& s) { return "[" + s + "]"; };
  player->speakerHook = [](const std::string& s) { return "<" + s + ">"; };
  // One frame is enough: the message is waiting for the reader, so its lines can still be looked
  // at.
  run(R"(<message text="hi" speaker="masked" text1="yo" ruby1="r"/>)", 1);
  ASSERT_EQ(player->messageLines.size(), 2u);
  // The colours follow the name from the colour-key hook, hero, while the speaker shown comes from
  // the speaker hook and stays masked.
  EXPECT_EQ(player->messageLines[0].colour, (std::array<float, 4>{10, 20, 30, 255}));
  EXPECT_EQ(player->messageLines[0].speaker, "<masked>");
  EXPECT_EQ(player->messageLines[0].text, "[hi]");
  // The second line has no speaker, so it takes the colours of the default style.
  EXPECT_EQ(player->messageLines[1].colour2, (std::array<float, 4>{5, 6, 7, 8}));
  EXPECT_EQ(player->messageLines[1].ruby, "r");
  EXPECT_EQ(player->messageLines[1].speaker, "");  // empty fields are not hooked
}

// ---- backlog

TEST_F(AdvMessages, BacklogDropsRepeatsKeepsAHundredAndSkipsTheBlankFirstLine) {
  player->speakerHook = [](const std::string& s) { return s + "!"; };
  player->specRoot = "/spec/";
  player->absoluteSpecRoot = "/spec/";
  // In skip the messages do not wait, so the script runs through without input.
  player->playbackState = kAdvPlaybackSkip;
  run(R"(<message text="same" speaker="a" __line__="5"/><message text="same" speaker="a" __line__="5"/>)"
      R"(<message text="　\n" text1="under" voice="v1" __line__="6"/>)", 20);
  // Three messages leave two records: the second has the same text, speaker and line number as the
  // first and is dropped, and the last files only its second line.
  ASSERT_EQ(player->backlog.size(), 2u);
  EXPECT_EQ(player->backlog[0].speaker, "a!");
  EXPECT_EQ(player->backlog[0].lineNumber, 5);
  EXPECT_EQ(player->backlog[0].scriptName, "game/scr/test.xml");
  EXPECT_EQ(player->backlog[1].text, "under");
  EXPECT_TRUE(player->backlog[1].voices.empty());  // the voice belongs to the blank line 0
  // 101 distinct records keep the last 100.
  std::string body;
  for (int i = 0; i < 101; ++i) body += "<message text=\"m" + std::to_string(i) + "\"/>";
  // The new player starts with an empty backlog, so the records above do not count towards the
  // hundred; the skip state has to be set again on it.
  SetUp();
  player->playbackState = kAdvPlaybackSkip;
  // The 400 frames are a limit for 101 messages; run() stops as soon as the script has ended.
  run(body, 400);
  ASSERT_EQ(player->backlog.size(), 100u);
  // m0 to m100 are 101 records, so exactly the oldest one, m0, has been dropped from the front.
  EXPECT_EQ(player->backlog.front().text, "m1");
  EXPECT_EQ(player->backlog.back().text, "m100");
}

// A message is recorded when it is taken, before the window has shown it: while the window stands at
// the first key-wait stop, the backlog already holds the whole text, what follows the stop too.
TEST_F(AdvMessages, ATakenMessageIsInTheBacklogWholeWhileItsWindowStandsAtAKeyWaitStop) {
  auto listener = std::make_shared<RecordingListener>();
  // While the window says it holds text, the message cannot finish, which keeps it standing during
  // the three frames.
  listener->holding = true;
  player->setMessageListener(listener);
  run(R"(<message text="I can see a rainbow. \kSee you tomorrow." speaker="Mio" text1="\kYes."/><comment/>)", 3);
  EXPECT_EQ(current(), "message") << "the message still stands";
  ASSERT_EQ(player->backlog.size(), 2u);
  EXPECT_EQ(player->backlog[0].speaker, "Mio");
  // The stop code itself stays in the recorded text; the doubled backslash here is the single one
  // of the raw string above.
  EXPECT_EQ(player->backlog[0].text, "I can see a rainbow. \\kSee you tomorrow.");
  EXPECT_EQ(player->backlog[1].text, "\\kYes.");
}

// ---- message box, sync and replay

TEST_F(AdvMessages, MessageBoxFractions) {
  // Left and width are divided by 1024, top and height by 600: 512 / 1024 = 0.5, 300 / 600 = 0.5,
  // 256 / 1024 = 0.25 and 150 / 600 = 0.25.
  run(R"(<message_box left="512" top="300" width="256" height="150"/>)");
  ASSERT_NE(player->messageBox, nullptr);
  EXPECT_EQ(*player->messageBox, (std::array<float, 4>{0.5f, 0.5f, 0.25f, 0.25f}));
  // A message_box without any values removes the box set before instead of making an empty one.
  run(R"(<message_box/>)");
  EXPECT_EQ(player->messageBox, nullptr);
}

TEST_F(AdvMessages, MessageSyncAndReplay) {
  auto listener = std::make_shared<RecordingListener>();
  player->setMessageListener(listener);
  player->messageLines.assign(2, AdvMessageLine{});
  adv_call::Sync nowait{true};
  // The handler is called directly and without a command. With nowait it clears the lines and
  // leaves state 0, while without it the state becomes 4, waiting for the reader.
  player->CommandMessageSync(nullptr, &nowait);
  EXPECT_EQ(player->messageState, 0);
  EXPECT_TRUE(player->messageLines.empty());
  EXPECT_TRUE(player->messageWindowVisible);
  adv_call::Sync wait{false};
  player->CommandMessageSync(nullptr, &wait);
  EXPECT_EQ(player->messageState, 4);
  // Replays: a waiting message rebuilds its lines hidden; a no-wait one runs and tells the window.
  load(R"(<message text="w"/><message text="n" wait="false"/>)");
  ScenarioCommand* waiting = root->getFirstChild();
  ScenarioCommand* noWait = waiting->getNextSibling();
  // The script is loaded but never stepped here, so the parameters must be read by hand before the
  // handlers use them.
  waiting->readParameters();
  noWait->readParameters();
  listener->calls.clear();
  adv_call::Command first{waiting};
  player->CommandMessageReplay(waiting, &first);
  EXPECT_FALSE(player->messageWindowVisible);
  EXPECT_EQ(player->messageState, 0);
  ASSERT_EQ(player->messageLines.size(), 1u);
  adv_call::Command second{noWait};
  player->CommandMessageReplay(noWait, &second);
  EXPECT_EQ(player->messageState, 0);
  // Still one line: the second replay does not add to the line left by the first.
  EXPECT_EQ(player->messageLines.size(), 1u);
  // setWait(1) belongs to the waiting message. The closing replayShown and replayDone come after
  // setWait(0), from the replay that does not wait.
  EXPECT_EQ(listener->calls,
            (std::vector<std::string>{"reset", "reset", "setWait(1)", "reset", "setWait(0)", "replayShown", "replayDone"}));
}

// ---- branches

TEST_F(AdvMessages, ChoicesSetTheirValuesAndAChoiceOutsideTheRecordsIsIgnored) {
  Lines lines;
  load(R"(<branch_item text="left" select_id="went_left"/><branch_item text="right"/><branch_exec/><comment/>)");
  frame();
  EXPECT_EQ(current(), "branch_exec");
  // The two items do not wait, so a single frame collects both and reaches branch_exec, which
  // does.
  ASSERT_EQ(player->getBranchRecords().size(), 2u);
  // True while the choice is still open and no index has been set; it turns false at the end, once
  // a choice was taken and the records are gone.
  EXPECT_TRUE(player->isBranchChosen());
  // Choices count from 0, so with two records 2 is the first index outside them.
  player->setSelectedBranch(2);
  frame();
  EXPECT_EQ(current(), "branch_exec");
  EXPECT_EQ(countStarting(lines, 400, "branch_exec: choice 2"), 1);
  // The refused choice is reset to -1, and the command keeps waiting for another one.
  EXPECT_EQ(player->selectedBranch, -1);
  player->setSelectedBranch(0);
  frame();
  EXPECT_NE(current(), "branch_exec");
  // The index of the choice goes into __var__ as text. The item's select_id is set to 1 both as a
  // variable and as a play value.
  EXPECT_EQ(engine().getVariable("__var__"), "0");
  EXPECT_EQ(engine().getVariable("went_left"), "1");
  EXPECT_EQ(engine().getPlayValue("went_left"), "1");
  EXPECT_TRUE(player->getBranchRecords().empty());
  EXPECT_FALSE(player->isBranchChosen());
}

TEST_F(AdvMessages, LvalRows) {
  struct Case {
    const char* param;
    const char* name;
    const char* expected;
    int32_t level;
    const char* line;
  };
  // A parameter of the form %name;value writes true or false as 1 or 0 into the named variable. A
  // plain name is looked up instead, and __var__ becomes 1 for the stored 7 and 0 for the stored
  // 0. An empty parameter, or a % name without a value, sets __var__ to 0 and logs at level 400.
  const Case cases[] = {
      {"%flagA;true", "flagA", "1", 200, "lval:flagA key_id:true"},
      {"%flagB;false", "flagB", "0", 200, "lval:flagB key_id:false"},
      {"seen", "__var__", "1", 200, "lval:__var__ key_id:seen"},
      {"unseen", "__var__", "0", 200, "lval:__var__ key_id:unseen"},
      {"", "__var__", "0", 400, "lval: param <> names no entry; __var__ is 0"},
      {"%flagC", "__var__", "0", 400, "lval: param <%flagC> names no entry; __var__ is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    SetUp();
    Lines lines;
    engine().setVariable("seen", "7");
    engine().setVariable("unseen", "0");
    // Starting from 9 shows that a 0 found afterwards was really written by the command.
    engine().setVariable("__var__", "9");
    run(std::string(R"(<branch_exec command="get_user_select_history" param=")") + c.param + "\"/>", 3);
    // Unlike a branch_exec with choices, this form does not wait for the reader, so the script is
    // over within three frames.
    EXPECT_TRUE(player->isScriptEnded());
    EXPECT_EQ(engine().getVariable(c.name), c.expected);
    EXPECT_EQ(lines.count(c.level, c.line), 1);
  }
}

// ---- waits

TEST_F(AdvMessages, WaitRows) {
  struct Case {
    const char* script;
    int32_t state;
    bool edge;
    const char* playValue;
    int framesToEnd;  // -1: still waiting after 120 frames
    bool blocksFastForward;
  };
  // Half a second is thirty steps of 1/60 s, and the wait is expected to end on the frame after
  // them, 31. A press or skip ends it on the first frame unless stop_by_user is false or the play
  // value of its key is still 0; those waits also block fast-forward. Without a timeout nothing
  // but the reader or skip can end it.
  const Case cases[] = {
      {R"(<wait timeout="500"/>)", kAdvPlaybackNormal, false, nullptr, 31, false},
      {R"(<wait timeout="500"/>)", kAdvPlaybackNormal, true, nullptr, 1, false},
      {R"(<wait timeout="500"/>)", kAdvPlaybackSkip, false, nullptr, 1, false},
      {R"(<wait timeout="500" stop_by_user="false"/>)", kAdvPlaybackNormal, true, nullptr, 31, true},
      {R"(<wait timeout="500" cant_skip_first_time="true" key="k"/>)", kAdvPlaybackNormal, true, "0", 31, true},
      {R"(<wait timeout="500" cant_skip_first_time="true" key="k"/>)", kAdvPlaybackNormal, true, "1", 1, false},
      {R"(<wait/>)", kAdvPlaybackNormal, false, nullptr, -1, false},
      {R"(<wait stop_by_user="false"/>)", kAdvPlaybackSkip, true, nullptr, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.script << " state " << c.state << " edge " << c.edge);
    SetUp();
    // Play values belong to the engine that SetUp() has just made, so they are set after it and
    // before the wait starts.
    if (c.playValue) engine().setPlayValue("k", c.playValue);
    player->playbackState = c.state;
    load(std::string(c.script) + "<comment/>");
    int frames = 0;
    bool blocked = false;
    while (current() == "wait" && frames < 120) {
      frame(c.edge);
      // Collected over all frames, so a block that is lifted when the wait ends is still seen.
      blocked = blocked || player->fastForwardBlocked;
      ++frames;
    }
    // A wait that is still current after the limit is turned into -1, the mark used in the rows.
    EXPECT_EQ(current() == "wait" ? -1 : frames, c.framesToEnd);
    EXPECT_EQ(blocked, c.blocksFastForward);
  }
}

TEST_F(AdvMessages, WaitableTimerRows) {
  // The script time after each step is 1/60 s more; the timer's start and length decide when it ends.
  load(R"(<waitable_timer set_time="0"/><waitable_timer add_time="100"/><comment/>)");
  for (int i = 0; i < 30; ++i) frame();  // 0.5 s of script time before the set
  // A value no running timer would have here, so the later check shows that set_time wrote a new
  // start.
  player->timerStart = -1.0f;
  load(R"(<waitable_timer set_time="0"/><waitable_timer add_time="100"/><comment/>)");
  frame();
  EXPECT_TRUE(player->timerActive);
  EXPECT_FALSE(engine().isRecordingPosition());
  // The script time is already past 0.5 s, so a start near the current time cannot be mistaken for
  // a start at 0.
  EXPECT_NEAR(player->timerStart, engine().getTime(), 1e-6);  // restarted at the current script time
  EXPECT_FLOAT_EQ(player->timerLength, 0.1f);
  int frames = 0;
  while (current() == "waitable_timer" && frames < 60) {
    frame();
    ++frames;
  }
  EXPECT_EQ(current(), "comment");
  // 100 ms are six frames of 1/60 s; the range leaves room for the starting frame and for
  // rounding.
  EXPECT_GE(frames, 5);
  EXPECT_LE(frames, 8);
  // reset: start now, length 0; a direction still running holds the timer.
  SetUp();
  lanes->directionFinished = false;
  lanes->timelineAtEnd = false;
  run(R"(<waitable_timer reset="true"/><waitable_timer add_time="0"/><comment/>)", 10);
  // The length is 0, so the timer itself has run out, and what still holds the command is the
  // running direction.
  EXPECT_EQ(player->timerLength, 0.0f);
  EXPECT_EQ(current(), "waitable_timer");
  // Only the running state changes, while directionFinished stays false, so it is isRunning() that
  // held the timer.
  lanes->timelineAtEnd = true;
  frame();
  EXPECT_NE(current(), "waitable_timer");
}

// ---- lanes

TEST_F(AdvMessages, SceneCommandsReachTheLaneBatchSlots) {
  Lines lines;
  load(R"(<bg name="a"/><bg name="b"/><composition_create name="c"/><composition_remove target_name="c"/>)"
       R"(<chara name="x"/><movie_speed id="m" fps="29.97"/>)");
  ScenarioCommand* nodes[6];
  ScenarioCommand* node = root->getFirstChild();
  // The nodes are kept in script order so that the slots can be compared by pointer; their
  // parameters are read by hand because the handlers are called without stepping the script.
  for (auto& slot : nodes) {
    slot = node;
    node->readParameters();
    node = node->getNextSibling();
  }
  for (int i = 0; i < 5; ++i) player->CommandExecute(nodes[i], nullptr);
  adv_call::Command movie{nodes[5]};
  player->CommandMovieSpeed(nodes[5], &movie);
  // The batch has one slot for the new background, so the second bg takes it and moves the first
  // to prevBg.
  EXPECT_EQ(player->laneBatch.newBg, nodes[1]);
  EXPECT_EQ(player->laneBatch.prevBg, nodes[0]);
  EXPECT_EQ(player->laneBatch.extCreate, nodes[2]);
  EXPECT_EQ(player->laneBatch.extRemove, nodes[3]);
  // Commands without a slot of their own are kept in the order they were called.
  EXPECT_EQ(player->laneBatch.commands, (std::vector<ScenarioCommand*>{nodes[4], nodes[5]}));
  // The rate is logged with one decimal, so 29.97 appears as 30.0.
  EXPECT_EQ(lines.count(200, "movie_speed id:m : 30.0frame/s"), 1);
  // After an auto advance a running direction is moved on by its remaining time.
  player->autoAdvanced = true;
  lanes->directionFinished = false;
  lanes->remaining = 1.5f;
  player->CommandExecute(nodes[4], nullptr);
  EXPECT_FALSE(player->autoAdvanced);
  // The lanes advance by duration less time, 1.5 - 0 s, and the flag is cleared so that this
  // happens once for each auto advance.
  EXPECT_FLOAT_EQ(lanes->elapsed, 1.5f);
  player->autoAdvanced = true;
  lanes->timelineHeld = true;
  player->CommandExecute(nodes[4], nullptr);
  EXPECT_FALSE(player->autoAdvanced);
  // A looping direction is not moved on, so the sum stays at 1.5, but the flag is cleared all the
  // same.
  EXPECT_FLOAT_EQ(lanes->elapsed, 1.5f);
}

TEST_F(AdvMessages, ResolveHandsTheBatchOverOrWaitsWhileTheLanesAreFull) {
  Lines lines;
  const std::string forced = "レーン同期が一定期間見つかりませんでした（メモリ消費量抑制のため強制リゾルブ待ちします）。";
  lanes->directionFinished = false;
  // The lanes count as full as soon as the queue reaches lookAheadBase; one entry less, set
  // further down, lets the resolve through.
  lanes->pending = player->lookAheadBase;
  run(R"(<resolve time="300" way="3"/>)", 3);
  EXPECT_EQ(current(), "resolve");
  // At least once, since the command is tried again in each frame it waits.
  EXPECT_GE(lines.count(300, forced), 1);
  EXPECT_TRUE(lanes->resolveRequests.empty());
  lanes->pending = player->lookAheadBase - 1;
  frame();
  EXPECT_TRUE(player->isScriptEnded());
  ASSERT_EQ(lanes->resolveRequests.size(), 1u);
  // The time of the command, 300, arrives as the duration of the frame handed over.
  EXPECT_EQ(lanes->resolveRequests[0].duration, 300);
  // A named or trimmed transition is handed over whatever the lanes hold.
  for (const char* script : {R"(<resolve name="n"/>)", R"(<resolve trim_left="0.1"/>)", R"(<resolve pos_end_y="2"/>)"}) {
    SCOPED_TRACE(script);
    SetUp();
    lanes->directionFinished = false;
    // Far more than the limit that held the plain resolve above, yet a name, a trim or an end
    // position lets each of these through.
    lanes->pending = 1000;
    run(script, 3);
    EXPECT_TRUE(player->isScriptEnded());
    EXPECT_EQ(lanes->resolveRequests.size(), 1u);
  }
}

TEST_F(AdvMessages, SyncMediaAgainstTheLanes) {
  struct Case {
    const char* script;
    bool directionFinished, effectsIdle, allFinished;
    const char* busyName;
    bool edge;
    bool ends;
    std::vector<std::string> stops;
  };
  // With a name the command waits while that name is busy, or while the direction is unfinished
  // even if the name is idle. Without one it waits until everything has finished, and then stops
  // nothing. A press or nowait ends a busy wait early and stops the media, and the through mode
  // ends without stopping it.
  const Case cases[] = {
      {R"(<sync_media media="door"/>)", true, true, true, "", false, true, {"door"}},
      {R"(<sync_media media="door"/>)", true, true, true, "door", false, false, {}},
      {R"(<sync_media media="door"/>)", true, true, true, "door", true, true, {"door"}},  // the reader stops it
      {R"(<sync_media media="door" stop_by_user="false"/>)", true, true, true, "door", true, false, {}},
      {R"(<sync_media media="door" nowait="true"/>)", true, true, true, "door", false, true, {"door"}},
      {R"(<sync_media media="door"/>)", false, true, true, "", false, false, {}},
      {R"(<sync_media/>)", true, true, false, "", false, false, {}},
      {R"(<sync_media/>)", true, true, true, "", false, true, {}},
      {R"(<sync_media media="door" stop_mode="through"/>)", true, true, true, "", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.script << " busy " << c.busyName << " edge " << c.edge);
    // New lanes for each row, so the stops recorded by an earlier row are gone and the answers are
    // back at their idle defaults.
    SetUp();
    lanes->directionFinished = c.directionFinished;
    lanes->effectsIdle = c.effectsIdle;
    lanes->allFinished = c.allFinished;
    lanes->busyName = c.busyName;
    load(std::string(c.script) + "<comment/>");
    // Three frames are enough for the rows that end, and the rows that must hold are still waiting
    // after them.
    for (int i = 0; i < 3 && current() == "sync_media"; ++i) frame(c.edge);
    EXPECT_EQ(current() != "sync_media", c.ends);
    // The list is compared as a whole, so a row that stops the same name twice, or stops anything
    // while still waiting, fails.
    EXPECT_EQ(lanes->stops, c.stops);
  }
}

}  // namespace
}  // namespace brisk::game
