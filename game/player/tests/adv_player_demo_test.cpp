// The demo scenario end to end through the player's frames: a windowless instance, the sound library
// in manual mode on a 48000 Hz float stereo capture, the player with its stand-ins, the media the
// build made, the message window's presenter revealing the text, the reader's input wherever the
// script waits for it and the second choice taken. Each 1/60 s frame steps the player clock, one pass of the library of that
// length, the player, and lets the image loader finish what the player asked for.
//
// Every handler call is recorded as (frame, id, line) and compared with tests/data/demo_transcript.txt;
// QEL_UPDATE_GOLDEN=1 writes the transcript there instead and fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "game/player/tests/adv_player_demo_support.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::DemoData;
using testing::DemoPlayer;
using testing::DemoRaise;
using testing::EngineInstance;
using testing::toneAmplitude;

constexpr int64_t kFrameTicks = kAdvTicksPerSecond / 60;
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr int kCaptureRate = 48000;
constexpr int kCaptureFramesPerFrame = kCaptureRate / 60;
constexpr int kMaxFrames = 3000;
const char* const kScript = "demo/scr/demo01.xml";

// The demo's data, the library in manual mode on the capture, the stepping player clock, the engine
// instance (its pictures unseen: a small screen) and the log, for one or more players in turn.
class ManualDemo {
 public:
  ManualDemo() : sound(kCaptureRate, true, 2), engine(data, false, testing::kUnseenScreen) { setAdvClock(&clock); }
  ~ManualDemo() { setAdvClock(nullptr); }
  ManualDemo(const ManualDemo&) = delete;
  ManualDemo& operator=(const ManualDemo&) = delete;

  // A player loaded with the demo, its sound files served to the library.
  std::unique_ptr<DemoPlayer> start(const std::string& language = {}) {
    auto demo = std::make_unique<DemoPlayer>(language);
    if (!demo->player.loadScriptRelative(kScript, true)) {
      ADD_FAILURE() << "the demo did not load";
      return demo;
    }
    serveSounds(*demo);
    return demo;
  }
  void serveSounds(DemoPlayer& demo) {
    for (const std::string& path : testing::demoSoundPaths(demo.player)) {
      sound.provider->files[path] = testing::readWholeFile(path);
      EXPECT_FALSE(sound.provider->files[path].empty()) << path;
    }
  }
  // The clock and the library move on by one frame: 17, 17 and 16 ms passes, 800 capture frames.
  void tick() {
    clock.step(kFrameTicks);
    mk::sound::SoundManagerBase::manualStep(ticks % 3 == 2 ? 16 : 17);
    sound.capture.pull(kCaptureFramesPerFrame);
    ++ticks;
  }
  // One frame of the player; true once its script has ended.
  bool frame(DemoPlayer& demo) {
    tick();
    const bool ended = demo.step(kFrameSeconds);
    EXPECT_TRUE(demo.settleLoads()) << "frame " << demo.frame;
    return ended;
  }

  DemoData data;
  mk_test::ManualSound sound;
  AdvSteppingClock clock;
  EngineInstance engine;
  AdvLogCapture log;
  int ticks = 0;
};

// The applied volume of a sound of the map, -1 without one.
float appliedVolume(const std::unordered_map<std::string, AdvSoundEntry>& sounds, const std::string& name) {
  auto it = sounds.find(name);
  if (it == sounds.end() || !it->second.sound) return -1.0f;
  mk::sound::SoundStatus status;
  it->second.sound->getStatus(&status);
  return status.volume;
}

std::vector<float> asFloats(const std::vector<uint8_t>& bytes) {
  std::vector<float> values(bytes.size() / 4);
  std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return values;
}

// The transcript's text: a line for each frame with calls, "frame id:line id:line ..." in call order;
// consecutive frames with the same calls share one line, "first-last id:line ...".
std::string transcriptText(const std::vector<DemoRaise>& raises) {
  std::vector<std::pair<int, std::string>> frames;
  for (const DemoRaise& raise : raises) {
    if (frames.empty() || frames.back().first != raise.frame) frames.emplace_back(raise.frame, std::string());
    frames.back().second += ' ' + std::to_string(raise.id) + ':' + std::to_string(raise.line);
  }
  std::ostringstream out;
  for (size_t i = 0; i < frames.size();) {
    size_t last = i;
    while (last + 1 < frames.size() && frames[last + 1].first == frames[last].first + 1 &&
           frames[last + 1].second == frames[i].second) {
      ++last;
    }
    out << frames[i].first;
    if (last != i) out << '-' << frames[last].first;
    out << frames[i].second << '\n';
    i = last + 1;
  }
  return out.str();
}

void expectMatchesTranscript(const std::string& text, const std::string& path) {
  if (std::getenv("QEL_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    ADD_FAILURE() << "QEL_UPDATE_GOLDEN: wrote " << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string expected((std::istreambuf_iterator<char>(in)), {});
  if (expected == text) return;
  std::istringstream a(expected), b(text);
  std::string left, right;
  for (int line = 1;; ++line) {
    const bool moreLeft = bool(std::getline(a, left)), moreRight = bool(std::getline(b, right));
    if (!moreLeft && !moreRight) break;
    if (!moreLeft || !moreRight || left != right) {
      ADD_FAILURE() << path << " line " << line << ": expected \"" << (moreLeft ? left : "<end>") << "\", got \""
                    << (moreRight ? right : "<end>") << "\"";
      return;
    }
  }
}

// What one frame showed of the sounds.
struct FrameSounds {
  float bgm = -1.0f;  // the music's applied volume, -1 while it has none
  float duck = 1.0f;  // the factor the frame's sweep asked for
  bool voice = false;
  bool rainPlaying = false;
};

// The demo played to its end, with what its frames showed; the values are copied at the message
// inside the conditional block.
struct FirstRun {
  bool ended = false;
  std::vector<FrameSounds> sounds;
  std::set<std::string> images;  // every image loaded, relative to the demo folder
  bool pageContinued = false;
  int seStopFrame = -1;
  int stopAllFrame = -1;
  AdvValueStore saved;
  std::array<float, 4> savedBox{};
  int32_t savedSpeed = -1;
};

FirstRun playToEnd(ManualDemo& demo, DemoPlayer& run) {
  FirstRun result;
  AdvPlayer& player = run.player;
  while (!result.ended && run.frame < kMaxFrames) {
    result.ended = demo.frame(run);
    FrameSounds now;
    now.bgm = appliedVolume(player.bgmSounds, "bgm01");
    now.duck = player.duckFactor;
    now.voice = player.voiceSounds.count("v001") != 0;
    auto rain = player.seSounds.find("se_rain");
    now.rainPlaying = rain != player.seSounds.end() && rain->second.sound->isPlaying();
    result.sounds.push_back(now);
    for (const auto& [path, source] : player.loadedImages) result.images.insert(path.substr(path.rfind("/demo/") + 6));
    const std::vector<AdvMessageLine>& lines = player.getMessageLines();
    result.pageContinued = result.pageContinued || (lines.size() >= 2 && lines[0].message != lines[1].message);
    for (const DemoRaise& raise : run.raises) {
      if (raise.frame != run.frame) continue;
      if (raise.line == 28 && raise.id == adv_id::kCommandSeStop && result.seStopFrame < 0) result.seStopFrame = run.frame;
      if (raise.line == 30 && raise.id == adv_id::kStopBgm && result.stopAllFrame < 0) result.stopAllFrame = run.frame;
    }
    if (result.saved.systemValues.empty() && player.currentMessage && player.currentMessage->line == 19 &&
        player.messageState == 4) {
      result.saved = player.getScriptValues();
      if (player.messageBox) result.savedBox = *player.messageBox;
      result.savedSpeed = player.messageSpeedMs;
    }
  }
  return result;
}

// ---- the first run

// With the second choice and a language hook answering "en": the transcript, values, read history,
// backlog, log lines, images, the music's and the rain's course and what the capture heard.
TEST(AdvPlayerDemoRun, PlaysToItsEndWithTheSecondChoice) {
  ManualDemo demo;
  auto run = demo.start("en");
  AdvPlayer& player = run->player;
  const FirstRun first = playToEnd(demo, *run);
  ASSERT_TRUE(first.ended) << "after " << run->frame << " frames";
  EXPECT_TRUE(player.update(kFrameSeconds));  // and stays ended
  // What the capture hears after the end: three more seconds of the library.
  for (int i = 0; i < 180; ++i) demo.tick();

  expectMatchesTranscript(transcriptText(run->raises),
                          std::string(QEL_SOURCE_ROOT) + "/game/player/tests/data/demo_transcript.txt");

  // Values: the second choice, the value loaded from the save, the immediate compute once.
  AdvScriptEngine& script = *player.scriptEngine;
  EXPECT_EQ(script.getVariable("__var__"), "1");
  EXPECT_EQ(script.getVariable("leave"), "1");
  EXPECT_EQ(script.getPlayValue("leave"), "1");
  EXPECT_EQ(script.getVariable("stay"), "");
  EXPECT_EQ(script.getVariable("seen"), "1");
  EXPECT_EQ(script.getPlayValue("visited"), "1");
  EXPECT_EQ(script.getPlayValue("greeted"), "1");
  EXPECT_EQ(script.getInt("count", 0), 2);
  EXPECT_TRUE(player.getBranchRecords().empty());
  // Read lines and labels: every command run, not the message the jump went over.
  const AdvValueStore values = player.getScriptValues();
  const std::set<int> demoLines = values.readLines.count(kScript) ? values.readLines.at(kScript) : std::set<int>();
  for (int line : {3, 5, 13, 14, 17, 19, 24, 25, 27, 30}) EXPECT_TRUE(demoLines.count(line)) << line;
  EXPECT_FALSE(demoLines.count(26));
  EXPECT_EQ(values.readLines.count("demo/scr/__system__.xml") ? values.readLines.at("demo/scr/__system__.xml")
                                                             : std::set<int>(),
            (std::set<int>{4, 5, 6}));
  EXPECT_EQ(values.readLabels, (std::map<std::string, std::set<std::string>>{
                                   {kScript, {"ending"}}, {"demo/scr/__system__.xml", {"greeting"}}}));
  // The backlog: every message read, the system script's greeting among them, the jumped-over one not;
  // the voiced message with its voice's path.
  std::vector<std::string> texts;
  for (const AdvBacklogRecord& record : player.getBacklog()) texts.push_back(record.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"It is raining.\\wAgain.", "No need to click here.",
                                             "You have been here before.", "Welcome back."}));
  ASSERT_FALSE(player.getBacklog().empty());
  ASSERT_EQ(player.getBacklog().front().voices.size(), 1u);
  EXPECT_NE(player.getBacklog().front().voices[0].find("voice/v001.kwd"), std::string::npos);
  // The message without "wait" continued the voiced one's page.
  EXPECT_TRUE(first.pageContinued);
  // The log: every file found (the system shaders the scene brings aside), the music started and
  // stopped by name, the jump to the chosen label.
  for (const auto& [level, line] : demo.log.lines) {
    if (line.rfind("SHADER NOT FOUND", 0) == 0) continue;
    EXPECT_EQ(line.find("NOT FOUND"), std::string::npos) << line;
    EXPECT_EQ(line.find("FAILED TO LOAD"), std::string::npos) << line;
  }
  EXPECT_EQ(demo.log.count(200, "PlayBgm: <bgm01>"), 1);
  EXPECT_EQ(demo.log.count(200, "StopBgm: <bgm01>"), 1);
  EXPECT_EQ(demo.log.count(200, "シーンジャンプ <ending>"), 1);
  EXPECT_TRUE(demo.log.startingWith("ジャンプ先ノードが").empty());
  // The language hook's "en" picks the room's English picture.
  EXPECT_EQ(first.images, (std::set<std::string>{"bg/room_en.png", "chr/mio_base.png", "pattern/white.png"}));

  // The music. Its play sets the start volume at once and asks for a 1 s fade to full volume, but
  // from the next frame on the sweep gives it a new ramp every frame from where it is: toward half
  // volume over 0.125 s while the voice plays, toward full volume over 5 s once it has stopped. So
  // the volume closes a frame's share of the gap to the sweep's target each frame (17/125 or 16/125
  // under the voice, 17/5000 or 16/5000 after it) and the fade-in's own course is never heard.
  const std::vector<FrameSounds>& sounds = first.sounds;
  const auto played = std::find_if(sounds.begin(), sounds.end(), [](const FrameSounds& f) { return f.bgm >= 0.0f; });
  ASSERT_NE(played, sounds.end());
  EXPECT_EQ(played->bgm, 0.0f);
  const size_t start = size_t(played - sounds.begin());
  EXPECT_NEAR(sounds[start + 1].bgm, 0.017f, 0.002f);  // one frame of the fade-in
  int ducked = 0, restored = 0;
  for (size_t i = start + 3; i < sounds.size() && sounds[i].bgm >= 0.0f; ++i) {
    // A frame's pass carries out the ramp the sweep asked for in the frame before.
    if (sounds[i - 1].duck != sounds[i - 2].duck) continue;
    const float target = sounds[i - 1].duck;
    const double gap = target - sounds[i - 1].bgm;
    if (std::fabs(gap) < (target < 1.0f ? 0.02 : 0.005)) continue;
    const double share = 1.0 - (target - sounds[i].bgm) / gap;
    const double ramp = target < 1.0f ? 0.125 : 5.0;
    EXPECT_GE(share, 0.016 / ramp * 0.9) << "frame " << i + 1;
    EXPECT_LE(share, 0.017 / ramp * 1.1) << "frame " << i + 1;
    ++(target < 1.0f ? ducked : restored);
  }
  EXPECT_GE(ducked, 15);
  EXPECT_GE(restored, 200);
  // Under the voice the music stays at or below half volume and comes within 0.01 of it; after
  // the voice it rises, still short of full volume when it stops.
  float underVoice = 0.0f;
  for (size_t i = start + 2; i < sounds.size(); ++i) {
    if (sounds[i - 1].duck < 1.0f) {
      EXPECT_LE(sounds[i].bgm, 0.5f + 1e-3f) << "frame " << i + 1;
      underVoice = std::max(underVoice, sounds[i].bgm);
    }
  }
  EXPECT_NEAR(underVoice, 0.5f, 0.01f);
  const float last = sounds[size_t(first.stopAllFrame) - 2].bgm;
  EXPECT_GT(last, 0.75f);
  EXPECT_LT(last, 0.85f);
  // The rain: looping (its sample is 1 s long) from its start until its stop; the stop's 300 ms fade
  // is cut, as the stop of every sound in the same frame stops it at once.
  ASSERT_GT(first.seStopFrame, 0);
  EXPECT_EQ(first.seStopFrame, first.stopAllFrame);
  const auto rainFrom =
      std::find_if(sounds.begin(), sounds.end(), [](const FrameSounds& f) { return f.rainPlaying; }) - sounds.begin();
  EXPECT_GT(first.seStopFrame - 1 - rainFrom, 4 * 60);
  for (int i = int(rainFrom); i < first.seStopFrame - 1; ++i) EXPECT_TRUE(sounds[size_t(i)].rainPlaying) << "frame " << i + 1;
  EXPECT_FALSE(sounds.back().rainPlaying);
  EXPECT_TRUE(player.seSounds.empty());

  // The capture: the theme's stream carries its 220 Hz tone at its level (the tone's peak, halved
  // by the centre pan, times the volume it reached), and everything is silent after the stops.
  const double toneLevel = 12000.0 / 32768.0 * 0.5;
  double theme = 0.0;
  for (int s = 0; s < demo.sound.capture.streamCount(); ++s) {
    const std::vector<float> stream = asFloats(demo.sound.capture.streamBytes(s));
    for (size_t at = 0; at + kCaptureRate / 2 <= stream.size() / 2; at += kCaptureRate / 4) {
      const double tone = toneAmplitude(stream.data() + 2 * at, kCaptureRate / 2, 220.0, kCaptureRate);
      if (tone > theme) theme = tone;
    }
  }
  EXPECT_NEAR(theme, toneLevel * last, 0.1 * toneLevel);
  const std::vector<float> mixed = asFloats(demo.sound.capture.mixed());
  ASSERT_GE(mixed.size(), size_t(2 * kCaptureRate));
  const float tail = *std::max_element(mixed.end() - kCaptureRate, mixed.end(), [](float a, float b) {
    return std::fabs(a) < std::fabs(b);
  });
  EXPECT_EQ(tail, 0.0f) << "the last half second is not silent";
}

// ---- resuming

// From the values copied at the message inside the conditional block: the scene is set up again
// (the first background, the music and the looping rain started, the message box and speed), the
// script is replayed up to that message without waiting, voices or value commands while the
// position stays at the saved line, then it plays on to the end.
TEST(AdvPlayerDemoRun, ResumesFromTheSaveAtTheMessageInTheConditionalBlock) {
  ManualDemo demo;
  FirstRun first;
  {
    auto run = demo.start();
    first = playToEnd(demo, *run);
    ASSERT_TRUE(first.ended);
  }
  ASSERT_EQ(first.saved.systemValues["__script_pos__"], "19");
  AdvValueStore saved = first.saved;
  // A replayed value_save would write "1" back, a replayed value_load would copy "2" into "seen".
  saved.playValues["visited"] = "2";
  demo.log.lines.clear();

  DemoPlayer run;
  AdvPlayer& player = run.player;
  std::vector<std::string> backgrounds;
  player.backgroundHook = [&](const std::string& image) { backgrounds.push_back(image); };
  player.setSaveData(saved);
  bool ended = demo.frame(run);  // the reload
  demo.serveSounds(run);
  ASSERT_EQ(demo.log.count(300, "reload pos demo/scr/demo01.xml:19"), 1);
  bool rainAtOnce = player.seSounds.count("se_rain") != 0;
  bool bgmAtOnce = player.bgmSounds.count("bgm01") != 0;
  int replayFrames = 0;
  bool voiced = false;
  std::array<float, 4> box{};
  int32_t speed = -1;
  while (!ended && run.frame < kMaxFrames) {
    const bool replaying = player.scriptEngine->replayMode == 1;
    if (replaying) {
      ++replayFrames;
      ScenarioCommand* position = player.scriptEngine->getPositionNode();
      EXPECT_TRUE(position && position->line == 19) << "frame " << run.frame;
    }
    ended = demo.frame(run);
    voiced = voiced || player.voiceSounds.count("v001") != 0;
    if (replaying && player.scriptEngine->replayMode == 0) {  // at the saved message
      if (player.messageBox) box = *player.messageBox;
      speed = player.messageSpeedMs;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_GT(replayFrames, 0);
  EXPECT_LE(replayFrames, 3);  // nothing waited on the way
  // The scene set up again.
  ASSERT_FALSE(backgrounds.empty());
  EXPECT_EQ(backgrounds.front(), "room");
  EXPECT_TRUE(bgmAtOnce);
  EXPECT_TRUE(rainAtOnce);
  EXPECT_EQ(demo.log.count(200, "PlayBgm: <bgm01>"), 1);
  EXPECT_EQ(box, first.savedBox);
  EXPECT_NE(box, (std::array<float, 4>{}));
  EXPECT_EQ(speed, first.savedSpeed);
  EXPECT_EQ(speed, 40);
  // Replayed: the two messages before the saved one (handler 47), no voice, no value command.
  std::vector<int32_t> replayedLines;
  for (const DemoRaise& raise : run.raises) {
    if (raise.id == adv_id::kCommandMessageReplay) replayedLines.push_back(raise.line);
  }
  EXPECT_EQ(replayedLines, (std::vector<int32_t>{13, 14}));
  EXPECT_FALSE(voiced);
  AdvScriptEngine& script = *player.scriptEngine;
  EXPECT_EQ(script.getInt("count", 0), 2);
  EXPECT_EQ(script.getVariable("seen"), "1");
  EXPECT_EQ(script.getPlayValue("visited"), "2");
  EXPECT_EQ(script.getVariable("__var__"), "1");
  std::vector<std::string> texts;
  for (const AdvBacklogRecord& record : player.getBacklog()) texts.push_back(record.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"You have been here before.", "Welcome back."}));
}

// ---- read-skip

// A second run over the first run's read history in read-skip mode, taking the first choice: it
// goes through every read message without waiting for the reader or playing the voice and stops at
// the first unread line, the message the jump went over the first time.
TEST(AdvPlayerDemoRun, ReadSkipStopsAtTheFirstUnreadLine) {
  ManualDemo demo;
  AdvValueStore history;
  {
    auto run = demo.start();
    ASSERT_TRUE(playToEnd(demo, *run).ended);
    history = run->player.getScriptValues();
  }
  DemoPlayer run;
  AdvPlayer& player = run.player;
  player.applySystemData(history);
  ASSERT_TRUE(player.loadScriptRelative(kScript, true));
  demo.serveSounds(run);
  player.setReadSkipMode(true);
  run.choice = 0;
  run.giveInput = false;
  // The messages run before the reader is first waited for, each once (the window shows a skipped
  // page at once, so one may start and end within a frame).
  std::vector<int32_t> skipped;
  bool voiced = false;
  while (!player.isWaitingForReader() && run.frame < 600) {
    const size_t before = run.raises.size();
    ASSERT_FALSE(demo.frame(run));
    for (size_t i = before; i < run.raises.size(); ++i) {
      const DemoRaise& raise = run.raises[i];
      if (raise.id == adv_id::kCommandMessage && (skipped.empty() || skipped.back() != raise.line)) {
        skipped.push_back(raise.line);
      }
    }
    voiced = voiced || player.voiceSounds.count("v001") != 0;
  }
  ASSERT_TRUE(player.isWaitingForReader());
  ASSERT_TRUE(player.currentMessage);
  EXPECT_EQ(player.currentMessage->line, 26);
  EXPECT_EQ(player.playbackState, kAdvPlaybackNormal);
  EXPECT_EQ(skipped, (std::vector<int32_t>{13, 14, 19, 5, 26}));
  EXPECT_FALSE(voiced);
  EXPECT_EQ(player.scriptEngine->getVariable("__var__"), "0");
  // It waits there for the reader, then plays on to the end.
  for (int i = 0; i < 30; ++i) ASSERT_FALSE(demo.frame(run));
  EXPECT_EQ(player.currentMessage->line, 26);
  run.giveInput = true;
  bool ended = false;
  while (!ended && run.frame < kMaxFrames) ended = demo.frame(run);
  EXPECT_TRUE(ended);
}

// ---- production mode

// The sound library on its own threads over SDL's "disk" driver and the player on the steady clock, at
// 60 frames a second: both runs end, the theme is in the written file at the level it reached, and
// the library leaves none of its threads. The longest frame is reported.
TEST(AdvPlayerDemoRun, PlaysInProductionModeOnTheDiskDriver) {
  const testing::DemoRealTimeRun run = testing::runDemoInRealTime(testing::kUnseenScreen);
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(run.resumedToEnd);
  EXPECT_EQ(run.libraryThreadsLeft, 0);
  ASSERT_GT(run.written.size(), size_t(2 * kCaptureRate * 4));
  EXPECT_GT(run.themeVolume, 0.7f);
  const double toneLevel = 12000.0 / 32768.0 * 0.5;
  EXPECT_NEAR(testing::peakToneAmplitude(run.written, 220.0, kCaptureRate, kCaptureRate / 4),
              toneLevel * run.themeVolume, 0.15 * toneLevel);
  ::testing::Test::RecordProperty("longest_frame_ms", std::to_string(run.longestFrameMs));
  std::printf("%d frames, longest %.2f ms, %.2f ms less the player clock's sleeps (%.0f ms slept in all)\n", run.frames,
              run.longestFrameMs, run.longestAwakeFrameMs, run.sleptMs);
}

}  // namespace
}  // namespace brisk::game
