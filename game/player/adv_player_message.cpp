// Message progression: the message state machine, the display lines, the text speed, when a message
// is due to advance, fast-forward, and the playback state with its mode flags.

#include <mutex>
#include <string>
#include <tuple>

#include "game/dataspec/adv_game_config.h"
#include "gui/text/guilinebreak.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/adv_text.h"
#include "game/script/message_commands.h"

namespace brisk::game {

namespace {

int64_t nowTicks() { return advClock().ticks(); }

std::array<float, 4> toColour(const AdvVec4& v) { return {v.x, v.y, v.z, v.w}; }

// An unknown name falls back to the "default" style. The result is null without a config or when
// that style is missing too. The pointer leads into the config's own map and must not outlive it.
const AdvCharaFontStyle* findStyle(const AdvGameConfig* config, const std::string& name) {
  if (!config) return nullptr;
  auto it = config->fontStyles.find(name);
  if (it == config->fontStyles.end()) it = config->fontStyles.find("default");
  return it == config->fontStyles.end() ? nullptr : &it->second;
}

// The last text asked for and its speed, shared by every player. The key holds what the speed depends
// on: the same text under another total time or wait unit is measured again.
struct TextSpeedCache {
  // Held through both the lookup and the update in getTextSpeed, so that text, time and speed
  // belong together.
  std::mutex mutex;
  // False until the first measurement, so the empty initial fields are not mistaken for a cached
  // result.
  bool valid = false;
  std::string text;
  int32_t totalTime = 0;
  float waitUnit = 0.0f;
  float speed = 0.0f;
};

// Created on the first call and kept for the whole run.
TextSpeedCache& textSpeedCache() {
  static TextSpeedCache cache;
  return cache;
}

}  // namespace

// Components run from 0 to 255. Without a style the main colour is opaque white.
std::array<float, 4> lookupStyleColour(const AdvGameConfig* config, const std::string& name) {
  const AdvCharaFontStyle* style = findStyle(config, name);
  return style ? toColour(style->color) : std::array<float, 4>{255.0f, 255.0f, 255.0f, 255.0f};
}

// Without a style the second colour is an opaque mid grey.
std::array<float, 4> lookupStyleColour2(const AdvGameConfig* config, const std::string& name) {
  const AdvCharaFontStyle* style = findStyle(config, name);
  return style ? toColour(style->color2) : std::array<float, 4>{127.0f, 127.0f, 127.0f, 255.0f};
}

// Drives one message through its states: 1 new, 2 text appearing, 3 waiting for voices, 4 waiting
// for the advance, 5 the delay after it, 0 done. The tests are separate ifs in rising order, so
// one call can pass through several states.
void AdvPlayer::stepMessage(ScenarioCommand* node) {
  auto* message = dynamic_cast<MessageCommand*>(node);
  if (!message) return;
  bool fromNew = false;
  if (messageState == 1) {
    messageTotalTime = message->total_time;
    // The text is kept only for a positive total time, the one case in which getTextSpeed measures
    // it.
    if (messageTotalTime > 0) {
      messageText = message->text[0];
    } else {
      messageText.clear();
    }
    messageState = 2;
    messageStateTicks = nowTicks();
    fromNew = true;
  }
  if (messageState == 2) {
    if (fromNew) {
      messageWindowVisible = true;
      messageWindowHiddenByScript = false;
      buildMessageLines(message);
      // A speed of 0 means the text appears at once, so the message is ready in its first step.
      // Otherwise finishMessage sets the flag later.
      messageReady = getTextSpeed() <= 0.0f;
    }
    // (A press that already advanced a message in this frame is not taken again by the next one.)
    if (inputEdge && !advanceGuard && isPositionRecording() && messageListener) messageListener->onAdvance(this);
    if (messageReady) {
      // A message without a wait is over here, unless the listener objects. Its lines stay for the
      // next message to join.
      if (message->wait || (messageListener && !messageListener->canFinishWithoutWait(this))) {
        messageState = 3;
      } else {
        messageState = 0;
      }
      messageStateTicks = nowTicks();
    }
  }
  if (messageState == 3) {
    bool playing = false;
    // Voices hold the message only in the two auto modes. In normal play state 3 passes straight
    // to 4, so the reader can move on while a voice is speaking.
    if (playbackState == kAdvPlaybackAuto || playbackState == kAdvPlaybackScriptAuto) {
      for (const std::string& name : message->voice) {
        if (name.empty()) continue;
        adv_call::SoundQuery query{name.c_str()};
        IsVoicePlaying(message, &query);
        playing = playing || query.playing;
      }
    }
    if (!playing) {
      messageState = 4;
      messageStateTicks = nowTicks();
    }
  }
  stepMessageWaits(message);
}

void AdvPlayer::stepMessageWaits(ScenarioCommand* node) {
  if (messageState == 4 && !advanceGuard) {
    // A listener holding the input takes the press for itself. Setting advanceGuard keeps the same
    // press from also advancing the message.
    if (inputEdge && messageListener && messageListener->isHoldingInput(node)) {
      advanceGuard = true;
      messageListener->onAdvance(this);
      return;
    }
    // At least one frame must have been counted since the lines were built. The waiting time runs
    // from the entry into state 4, so in the auto modes it starts after the voices have ended.
    if (framesInMessage >= 1 && isAdvanceDue(true, messageStateTicks)) {
      stopVoices(0.04f);
      messageState = 5;
      messageStateTicks = nowTicks();
      advanceGuard = true;
      messageLines.clear();
      // Cleared so that the next message starts a fresh page instead of joining this one.
      messageNoWait = false;
      // CommandExecute reads this to finish effects that are still running.
      autoAdvanced = true;
    }
  }
  if (messageState == 5) {
    const int64_t elapsedMs = (nowTicks() - messageStateTicks) / kAdvTicksPerMillisecond;
    // With a delay of 0 the message goes from state 5 to 0 in the same call.
    if (elapsedMs >= autoAdvanceDelayMs) {
      messageState = 0;
      messageStateTicks = nowTicks();
    }
  }
}

// Turns the message's slots into display lines. If the previous message had no wait, its lines
// stay and the new ones are appended, so several messages can share a page.
void AdvPlayer::buildMessageLines(ScenarioCommand* node) {
  auto* message = dynamic_cast<MessageCommand*>(node);
  if (!message) return;
  if (!messageNoWait) {
    if (messageListener) messageListener->reset(this);
    messageLines.clear();
  }
  pageStart = messageLines.empty();
  // Index of the first new line. The hooks below start here, because earlier lines have been
  // through them already.
  const size_t first = messageLines.size();
  const AdvGameConfig* config = getGameConfig();
  for (int i = 0; i < MessageCommand::kSlots; ++i) {
    if (message->text[i].empty()) continue;
    AdvMessageLine line;
    line.speaker = message->speaker[i];
    // The colour is looked up with the script's speaker name, before speakerHook can change it.
    const std::string colourKey = mapSpeakerForColour(line.speaker);
    line.colour = lookupStyleColour(config, colourKey);
    line.colour2 = lookupStyleColour2(config, colourKey);
    line.text = message->text[i];
    line.source = message->text[i];
    line.ruby = message->ruby[i];
    line.wait = message->wait;
    line.message = message;
    messageLines.push_back(std::move(line));
  }
  for (size_t i = first; i < messageLines.size(); ++i) {
    AdvMessageLine& line = messageLines[i];
    if (textHook && !line.source.empty()) line.source = textHook(line.source);
    if (speakerHook && !line.speaker.empty()) line.speaker = speakerHook(line.speaker);
    if (rubyHook && !line.ruby.empty()) line.ruby = rubyHook(line.ruby);
    // The displayed text follows the source after the hook, replacing the raw text set above.
    line.text = line.source;
  }
  framesInMessage = 0;
  if (messageListener) messageListener->setWait(message->wait);
  // Tells the next call whether to keep this page's lines.
  messageNoWait = !message->wait;
}

void AdvPlayer::finishMessage() {
  messageReady = true;
  messageLocked = false;
}

// Gives the speed in characters per second, where 0 means at once. A total time of 0 is instant, a
// negative one uses the reader's setting, and a positive one fits the text into that many
// milliseconds.
float AdvPlayer::getTextSpeed() {
  if (messageTotalTime == 0) return 0.0f;
  if (messageTotalTime < 0) {
    // The setting is milliseconds per character, so 50 gives 20 characters per second. -1 selects
    // the default speed.
    return messageSpeedMs == -1 ? defaultTextSpeed : 1000.0f / static_cast<float>(messageSpeedMs);
  }
  TextSpeedCache& cache = textSpeedCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (cache.valid && cache.text == messageText && cache.totalTime == messageTotalTime &&
      cache.waitUnit == waitMarkSeconds) {
    return cache.speed;
  }
  // Each "\w" in the text is a pause taken off the total. "ab\wcd" has 4 characters and 1 pause;
  // with a pause of 0.5 seconds and a total of 2500, 2000 milliseconds remain and the speed is 2.
  const std::vector<std::string> pieces = splitString(messageText, "\\w");
  const int32_t waits = pieces.empty() ? 0 : static_cast<int32_t>(pieces.size()) - 1;
  int32_t len = 0;
  for (const std::string& piece : pieces) len += mk::gui::countUtf8Chars(piece);
  const auto wtime = static_cast<int32_t>(static_cast<float>(waits) * waitMarkSeconds * 1000.0f);
  advLog(200, "text len:%d waits:%d wtime:%d <=%s", len, waits, wtime, messageText.c_str());
  const int64_t left = static_cast<int64_t>(messageTotalTime) - wtime;
  // If the pauses use up the whole time, the text appears at once, which also avoids dividing by
  // zero.
  const float speed = left <= 0 ? 0.0f : static_cast<float>(len) * 1000.0f / static_cast<float>(left);
  cache.valid = true;
  cache.text = messageText;
  cache.totalTime = messageTotalTime;
  cache.waitUnit = waitMarkSeconds;
  cache.speed = speed;
  return speed;
}

// Decides by playback mode. An input lock beats everything, normal play needs a press, and
// skipping is due at once. The timed rules below apply to the auto modes, and only when automatic
// is set.
bool AdvPlayer::isAdvanceDue(bool automatic, int64_t startTicks) const {
  if (inputLockTime > 0.0f) return false;
  if (playbackState == kAdvPlaybackNormal) return inputEdge;
  if (isSkipping() || !automatic) return isSkipping();
  if (playbackState == kAdvPlaybackScriptAuto && autoWaitsForInput && inputEdge) return true;
  const double x = static_cast<double>(nowTicks() - startTicks) / static_cast<double>(kAdvTicksPerSecond);
  // The base time is enough for a voiced message, since state 3 has already waited for its voice.
  if (voiceStartedWithMessage) return x > autoWaitBase;
  if (messageTotalTime > 0) return messageReady;
  const int32_t chars = messageLines.empty() ? 0 : mk::gui::countUtf8Chars(messageLines.front().text);
  // Only the first line is counted. With 0.05 per character and a base of 1, a line of 20
  // characters is due after 2 seconds.
  return x > static_cast<double>(chars) * autoWaitPerChar + autoWaitBase;
}

bool AdvPlayer::isFastForwarding() const {
  if (inputLockTime > 0.0f || fastForwardBlocked || !isPositionRecording()) return false;
  // A press the listener holds for itself does not count as fast-forward.
  if (inputEdge && (!messageListener || !messageListener->isHoldingInput(currentMessage))) return true;
  return isSkipping();
}

bool AdvPlayer::isWaitingForReader() const {
  if (!messageWindowVisible || playbackState != kAdvPlaybackNormal) return false;
  if (messageState == 4) return true;
  // In state 2 the reader is waited for only when the listener has stopped within the text.
  return messageState == 2 && messageListener && messageListener->isHoldingInput(currentMessage);
}

// Used by the wait and media sync commands. Both skip modes count as a constant press, while plain
// auto play does not advance them.
bool AdvPlayer::isUserAdvance() const {
  switch (playbackState) {
    case kAdvPlaybackSkip:
    case kAdvPlaybackReadSkip: return true;
    case kAdvPlaybackNormal: return inputEdge;
    case kAdvPlaybackScriptAuto: return autoWaitsForInput && inputEdge;
    default: return false;
  }
}

void AdvPlayer::setReadSkipMode(bool on) {
  readSkipMode = on;
  // Switching off takes effect at once; switching on waits for updatePlaybackState.
  if (!on && playbackState == kAdvPlaybackReadSkip) playbackState = kAdvPlaybackNormal;
}

// First drops a mode whose reason is gone, then picks a new one, with skip before read-skip before
// auto. On reaching an unread line, read-skip falls to normal and, if autoMode is on, goes to auto
// in the same call. The script's own auto mode is left alone.
void AdvPlayer::updatePlaybackState() {
  if (playbackState == kAdvPlaybackScriptAuto) return;
  if ((playbackState == kAdvPlaybackSkip && !skipMode) ||
      (playbackState == kAdvPlaybackReadSkip && (!readSkipMode || !lineAlreadyRead)) ||
      (playbackState == kAdvPlaybackAuto && !autoMode)) {
    playbackState = kAdvPlaybackNormal;
  }
  if (skipMode) {
    playbackState = kAdvPlaybackSkip;
  } else if (readSkipMode && lineAlreadyRead && playbackState < kAdvPlaybackScriptAuto) {
    playbackState = kAdvPlaybackReadSkip;
  } else if (autoMode && playbackState == kAdvPlaybackNormal) {
    playbackState = kAdvPlaybackAuto;
  }
}

}  // namespace brisk::game
