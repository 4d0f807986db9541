// BGM, sound effects and voices: the handlers the sound commands reach, the preloads, the delayed
// effects and the per-frame sweep that forgets finished effects and lowers the music under a voice.

#include <vector>

#include "game/dataspec/adv_sound_specs.h"
#include "mkmedia/soundmanager.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

namespace {

// Longest time, counted from an entry's startTicks, that isSoundEntryPlaying waits for a new sound
// to become active.
constexpr int64_t kStartPollTicks = 200 * kAdvTicksPerMillisecond;
constexpr int64_t kStartPollStepTicks = kAdvTicksPerMillisecond;
constexpr float kDuckedFactor = 0.5f;
// The music drops quickly when a voice begins and comes back slowly after it, so the two ramps
// differ by a factor of forty.
constexpr float kDuckRampSeconds = 0.125f;
constexpr float kRestoreRampSeconds = 5.0f;
constexpr int32_t kPlayFinishAfterStop = 2;
constexpr int32_t kPlayLoop = 1;

float seconds(int32_t milliseconds) { return static_cast<float>(milliseconds) * 0.001f; }

mk::sound::SoundPlayInfo playInfo(bool loop, float delaySeconds) {
  mk::sound::SoundPlayInfo info;
  // The two constants are separate bits: a looping sound gets 2 | 1 = 3, any other gets 2.
  info.flags = kPlayFinishAfterStop | (loop ? kPlayLoop : 0);
  info.delay = delaySeconds;
  return info;
}

// A fadeTime of 0 means stop at once; otherwise it is in milliseconds, so 500 becomes a stop over
// 0.5 seconds.
void stopOver(mk::sound::SoundObject& sound, int32_t fadeTime) {
  if (fadeTime != 0) {
    sound.stop(seconds(fadeTime));
  } else {
    sound.stopImmediately();
  }
}

void stopAllAtOnce(std::unordered_map<std::string, AdvSoundEntry>& sounds) {
  for (auto& [name, entry] : sounds) {
    if (entry.sound) entry.sound->stopImmediately();
  }
  sounds.clear();
  // clear() need not give back the buckets, so the rehash lets a table that has grown large shrink
  // again.
  sounds.rehash(8);
}

AdvSoundEntry newEntry(std::shared_ptr<mk::sound::SoundObject> sound, float volume) {
  AdvSoundEntry entry;
  // The start wait in isSoundEntryPlaying is measured from this moment, so an entry should be made
  // right where its sound is played.
  entry.startTicks = advClock().ticks();
  entry.sound = std::move(sound);
  entry.volume = volume;
  return entry;
}

// Handler records carry plain C strings. A null one becomes the empty name, because building a
// std::string from null is undefined.
const char* soundName(const char* name) { return name ? name : ""; }

}  // namespace

// ---- playing test

bool AdvPlayer::isSoundEntryPlaying(AdvSoundEntry& entry, bool force) {
  if (!entry.sound) return false;
  mk::sound::SoundObject& sound = *entry.sound;
  // Once a sound has been seen playing, or when force is set, the answer comes straight from the
  // sound with no waiting. The started flag is only ever raised here, never lowered.
  if (entry.started || force) {
    entry.started = entry.started || sound.isPlaying();
    return sound.isPlaying() || sound.isActive();
  }
  if (sound.isPlaying()) {
    entry.started = true;
    return true;
  }
  AdvClock& clock = advClock();
  // A sound just started may be neither playing nor active yet, so the calling thread sleeps in 1
  // ms steps until it is. An entry asked about 150 ms after its start waits about 50 ms more at
  // most; one asked after 250 ms does not wait.
  while (!sound.isActive()) {
    if (clock.ticks() - entry.startTicks >= kStartPollTicks) break;
    clock.sleepTicks(kStartPollStepTicks);
    if (sound.isPlaying()) break;
  }
  // Even when the wait runs out this call answers true. Raising started makes the next call report
  // the sound's real state.
  entry.started = true;
  return true;
}

// ---- queries

void AdvPlayer::IsBgmPlaying(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::SoundQuery*>(record);
  auto it = bgmSounds.find(soundName(call->name));
  // With force false this query can block for the start wait, so a script asking right after a
  // play does not mistake a starting sound for a finished one.
  call->playing = it != bgmSounds.end() && isSoundEntryPlaying(it->second, false);
}

void AdvPlayer::IsSePlaying(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::SoundQuery*>(record);
  auto it = seSounds.find(soundName(call->name));
  call->playing = it != seSounds.end() && isSoundEntryPlaying(it->second, false);
}

void AdvPlayer::IsVoicePlaying(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::SoundQuery*>(record);
  auto it = voiceSounds.find(soundName(call->name));
  call->playing = it != voiceSounds.end() && isSoundEntryPlaying(it->second, false);
}

// ---- BGM

void AdvPlayer::PlayBgm(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::SoundPlay*>(record);
  const std::string name = soundName(call->name);
  // A name holds one BGM at a time. The one already there keeps its sound, volume and fade, and
  // the new request is dropped.
  if (bgmSounds.count(name)) {
    advLog(300, "CommandBgmPlay: <%s> already exists.", name.c_str());
    return;
  }
  const std::string path = buildBgmPath(call->command ? call->command : node, name);
  std::shared_ptr<mk::sound::SoundObject> sound = createBgm(path);
  if (!sound) return;
  // A BGM without a loop description has no entry: it plays once.
  std::shared_ptr<bool> loop = scriptEngine ? scriptEngine->findSoundLoopByPath(path) : nullptr;
  sound->play(playInfo(loop && *loop, call->startDelay != 0 ? seconds(call->startDelay) : 0.0f));
  // For a fade the start level is set with no ramp, then the ramp to the end level follows. With
  // start 0, end 0.8, fadeTime 2000 and duckFactor 0.5, the volume goes from 0 to 0.4 in two
  // seconds.
  if (call->fadeTime > 0) sound->setVolume(call->start * duckFactor, 0.0f);
  sound->setVolume(call->end * duckFactor, seconds(call->fadeTime));
  // The entry keeps the end volume without duckFactor. updateSounds multiplies the factor in again
  // on each pass, so storing the lowered value would lower the music twice.
  bgmSounds[name] = newEntry(std::move(sound), call->end);
  advLog(200, "PlayBgm: <%s>", name.c_str());
}

void AdvPlayer::CommandBgmStop(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::SoundStop*>(record);
  const std::string name = soundName(call->name);
  auto it = bgmSounds.find(name);
  if (it == bgmSounds.end()) {
    advLog(300, "CommandBgmStop: <%s> not found.", name.c_str());
    return;
  }
  if (it->second.sound) stopOver(*it->second.sound, call->fadeTime);
  // The entry goes at once even if the sound is still fading, which frees the name for a new
  // PlayBgm.
  bgmSounds.erase(name);
  advLog(200, "StopBgm: <%s>", name.c_str());
}

void AdvPlayer::CommandBgmVolume(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::Volume*>(record);
  const std::string name = soundName(call->name);
  auto it = bgmSounds.find(name);
  if (it == bgmSounds.end()) {
    advLog(300, "CommandBgmVolume: <%s> not found.", name.c_str());
    return;
  }
  AdvSoundEntry& entry = it->second;
  if (!entry.sound) return;
  if (call->time > 0) entry.sound->setVolume(duckFactor * call->start, 0.0f);
  // Stored without duckFactor, as in PlayBgm, so that updateSounds settles on the new level and
  // not on the old one.
  entry.volume = call->end;
  entry.sound->setVolume(duckFactor * call->end, seconds(call->time));
}

void AdvPlayer::StopBgm(ScenarioCommand*, void*) {
  // The command's fade time is not applied: every BGM stops at once.
  for (auto& [name, entry] : bgmSounds) {
    if (entry.sound) entry.sound->stopImmediately();
    advLog(200, "StopBgm: <%s>", name.c_str());
  }
  bgmSounds.clear();
  bgmSounds.rehash(8);
}

// ---- sound effects

void AdvPlayer::FindSeLoop(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::SeLoop*>(record);
  // Set first so that each early way out leaves the caller with "no loop information" and not an
  // old pointer.
  call->loop = nullptr;
  if (!scriptEngine) return;
  const std::string path = buildSePath(node, soundName(call->name));
  std::shared_ptr<bool> loop = scriptEngine->findSoundLoopByPath(path);
  if (!loop) {
    // The loop data sits in an ".xml" file beside the sound. It is read only while the engine has
    // no record for this path, and the lookup is then repeated.
    std::string side = replaceExtension(path, ".xml");
    if (!path.empty() && resolveLocalizedPath(side, false)) {
      readSoundSideFile(*scriptEngine, path, readFileText(side).c_str());
      loop = scriptEngine->findSoundLoopByPath(path);
    }
  }
  // The table keeps its records for the engine's life, so the address stays good after this call.
  call->loop = loop.get();
}

void AdvPlayer::CommandSePlay(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::SoundPlay*>(record);
  const std::string name = soundName(call->name);
  ScenarioCommand* command = call->command ? call->command : node;
  // An effect of the same name is cut off when the command runs, even if the new one has a delay.
  // Its entry stays until playSeNow overwrites it.
  if (auto it = seSounds.find(name); it != seSounds.end() && isSoundEntryPlaying(it->second, false)) {
    advLog(300, "CommandSePlay: <%s> is playing.", name.c_str());
    if (it->second.sound) it->second.sound->stopImmediately();
  }
  adv_call::SeLoop loopCall;
  loopCall.name = name.c_str();
  // The loop question goes through the engine's handler, which answers in loopCall.loop. The name
  // it points to is the local string, which outlives the call.
  if (scriptEngine) scriptEngine->raiseHandler(adv_id::kFindSeLoop, command, &loopCall);
  AdvDelayedSound play;
  play.dueMs = call->startDelay;
  play.name = name;
  play.start = call->start;
  play.end = call->end;
  play.fadeTime = call->fadeTime;
  // A delayed effect keeps this pointer and builds its path from it only when due, so the command
  // must still exist then.
  play.command = command;
  // The flag is copied by value, so a queued effect no longer depends on the engine's record.
  play.loop = loopCall.loop && *loopCall.loop;
  if (call->startDelay == 0) {
    playSeNow(play);
  } else {
    delayedSounds.push_back(play);
  }
}

void AdvPlayer::playSeNow(const AdvDelayedSound& play) {
  std::shared_ptr<mk::sound::SoundObject> sound = createSe(buildSePath(play.command, play.name));
  if (!sound) return;
  // Volume is set before play so that the effect does not begin at another level. The delay passed
  // below is 0 because any waiting was already done in delayedSounds.
  if (play.fadeTime > 0) sound->setVolume(play.start, 0.0f);
  sound->setVolume(play.end, seconds(play.fadeTime));
  sound->play(playInfo(play.loop, 0.0f));
  seSounds[play.name] = newEntry(std::move(sound), 1.0f);
}

void AdvPlayer::stepDelayedSounds(float frameSeconds) {
  // Only whole milliseconds are counted: a frame of 0.0167 s adds 16.
  const int32_t milliseconds = static_cast<int32_t>(frameSeconds * 1000.0f);
  for (auto it = delayedSounds.begin(); it != delayedSounds.end();) {
    it->elapsedMs += milliseconds;
    // The test is strict. With dueMs 100 and 16 ms frames, six frames give 96 and the effect
    // waits; the seventh gives 112 and it plays.
    if (it->dueMs < it->elapsedMs) {
      // Copied because erase destroys the element, and erase has to supply the next iterator
      // before the loop goes on.
      const AdvDelayedSound due = *it;
      it = delayedSounds.erase(it);
      playSeNow(due);
    } else {
      ++it;
    }
  }
}

void AdvPlayer::CommandSeStop(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::SoundStop*>(record);
  const std::string name = soundName(call->name);
  auto it = seSounds.find(name);
  if (it == seSounds.end()) {
    advLog(300, "CommandSeStop: <%s> not found.", name.c_str());
    return;
  }
  // Unlike the BGM and voice stops, this one keeps the entry, so an effect that is still fading
  // can be found by name.
  if (!it->second.sound) return;
  mk::sound::SoundObject& sound = *it->second.sound;
  if (call->fadeTime == 0) {
    sound.stopImmediately();
  } else if (call->noFade) {
    // With noFade the same time serves as a delay: 500 means a stop after half a second, not a
    // fade lasting that long.
    sound.stopWithDelay(seconds(call->fadeTime));
  } else {
    sound.stop(seconds(call->fadeTime));
  }
}

void AdvPlayer::CommandSeVolume(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::Volume*>(record);
  const std::string name = soundName(call->name);
  auto it = seSounds.find(name);
  if (it == seSounds.end()) {
    advLog(300, "CommandSeVolume: <%s> not found.", name.c_str());
    return;
  }
  if (!it->second.sound) return;
  // Effects are not scaled by duckFactor; only the music is lowered under a voice.
  if (call->time > 0) it->second.sound->setVolume(call->start, 0.0f);
  it->second.sound->setVolume(call->end, seconds(call->time));
}

void AdvPlayer::StopSe(ScenarioCommand*, void*) { stopAllAtOnce(seSounds); }

// ---- voices

void AdvPlayer::CommandVoicePlay(ScenarioCommand* node, void* record) {
  const auto* call = static_cast<const AdvVoicePlay*>(record);
  if (!call) return;
  // A voice is left out only if both hold: the engine is recording its position and playback is in
  // one of the two skip states.
  if (scriptEngine && scriptEngine->isRecordingPosition() &&
      (playbackState == kAdvPlaybackSkip || playbackState == kAdvPlaybackReadSkip)) {
    return;
  }
  if (voiceSounds.count(call->name)) {
    advLog(300, "VOICE Sound Object already exists. (%s)", call->name.c_str());
    return;
  }
  const std::string path = buildVoicePath(node, call->name);
  std::shared_ptr<mk::sound::SoundObject> sound = createVoice(path, false);
  if (!sound) return;
  sound->setVolume(1.0f, seconds(call->fadeTime));
  sound->play(playInfo(false, 0.0f));

  AdvSoundEntry entry = newEntry(std::move(sound), 1.0f);
  if (call->noMouthMove) {
    // Voices without mouth movement all share this one target, so the check further down lets a
    // new one stop the one before it.
    entry.mouthTarget = "なし";
    entry.targetKind = 0;
  } else {
    std::shared_ptr<AdvVoiceInfo> info = scriptEngine ? scriptEngine->findVoiceInfo(path) : nullptr;
    // The first target that is not empty wins: acsTarget, speakerImplementation, the target from
    // the voice's side file, then the speaker. targetKind records which was taken, from 3 down to
    // 0.
    if (!call->acsTarget.empty()) {
      entry.mouthTarget = call->acsTarget;
      entry.targetKind = 3;
    } else if (!call->speakerImplementation.empty()) {
      entry.mouthTarget = call->speakerImplementation;
      entry.targetKind = 2;
    } else if (info && !info->targetName.empty()) {
      entry.mouthTarget = info->targetName;
      entry.targetKind = 1;
    } else {
      entry.mouthTarget = call->speaker;
      entry.targetKind = 0;
    }
    entry.extraSpeakers = call->extraSpeakers;
  }
  // One target has one voice at a time, so a new line cuts off that target's previous one. Voices
  // with an empty target do not displace each other.
  if (!entry.mouthTarget.empty()) {
    std::vector<std::string> stopped;
    for (auto& [name, other] : voiceSounds) {
      if (other.mouthTarget != entry.mouthTarget) continue;
      if (other.sound) other.sound->stopImmediately();
      advLog(300, "found same Voice: stop. (%s)", entry.mouthTarget.c_str());
      // Names are gathered and erased after the loop, since erasing the current element would
      // invalidate the iterator of the range-for.
      stopped.push_back(name);
    }
    for (const std::string& name : stopped) voiceSounds.erase(name);
  }
  // Stored last, so the search above cannot match the new voice and stop it.
  voiceSounds[call->name] = std::move(entry);
}

void AdvPlayer::CommandVoiceStop(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::SoundStop*>(record);
  const std::string name = soundName(call->name);
  auto it = voiceSounds.find(name);
  if (it == voiceSounds.end()) {
    advLog(300, "VOICE Sound Object not found. (%s)", name.c_str());
    return;
  }
  if (it->second.sound) stopOver(*it->second.sound, call->fadeTime);
  voiceSounds.erase(name);
}

void AdvPlayer::CommandVoiceVolume(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::Volume*>(record);
  const std::string name = soundName(call->name);
  auto it = voiceSounds.find(name);
  if (it == voiceSounds.end()) {
    advLog(300, "VOICE Sound Object not found. (%s)", name.c_str());
    return;
  }
  if (!it->second.sound) return;
  if (call->time > 0) it->second.sound->setVolume(call->start, 0.0f);
  it->second.sound->setVolume(call->end, seconds(call->time));
}

namespace {

void stopVoicesOver(std::unordered_map<std::string, AdvSoundEntry>& voices, float fade) {
  for (auto& [name, entry] : voices) {
    if (!entry.sound) continue;
    if (fade != 0.0f) {
      entry.sound->stop(fade);
    } else {
      entry.sound->stopImmediately();
    }
  }
  voices.clear();
  voices.rehash(8);
}

}  // namespace

void AdvPlayer::StopVoice(ScenarioCommand*, void* record) {
  auto* call = static_cast<adv_call::StopAll*>(record);
  // While the message is locked and not yet ready the voices go on, and stopped = false tells the
  // caller so. A call without a record skips this test and stops them at once.
  if (call && messageLocked && !messageReady) {
    call->stopped = false;
    return;
  }
  stopVoicesOver(voiceSounds, call ? seconds(call->fadeTime) : 0.0f);
}

// For direct callers: the message lock tested in StopVoice does not apply here, and the fade is
// already in seconds.
void AdvPlayer::stopVoices(float fadeSeconds) { stopVoicesOver(voiceSounds, fadeSeconds); }

// ---- preloads

namespace {

// Reads the side file beside a sound when it exists; true when the sound file itself exists.
template <typename Reader>
bool readSideAndFind(AdvPlayer& player, std::string& path, Reader reader) {
  std::string side = replaceExtension(path, ".xml");
  if (!path.empty() && player.resolveLocalizedPath(side, false) && player.scriptEngine) {
    // The side file is read before path itself is resolved, so its data is filed under the built
    // path, the one that later lookups use.
    reader(*player.scriptEngine, path, AdvPlayer::readFileText(side).c_str());
  }
  return !path.empty() && player.resolveLocalizedPath(path, false);
}

void dropPreload(std::map<std::string, std::string>& preloads, const std::string& path) {
  auto it = preloads.find(path);
  if (it == preloads.end()) return;
  if (mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance()) {
    // The unload names the stored path, the same one given to loadRequest, and not the built path
    // that serves as the key.
    manager->unloadRequest(mk::sound::SoundResourceId(it->second.c_str()));
  }
  preloads.erase(it);
}

}  // namespace

void AdvPlayer::load_se(ScenarioCommand* node, void* record) {
  const std::string name = soundName(static_cast<adv_call::Name*>(record)->name);
  std::string path = buildSePath(node, name);
  const std::string built = path;
  if (readSideAndFind(*this, path, readSoundSideFile)) {
    // Recorded under the built path, which the play looks up.
    if (mk::sound::SoundManager::getInstance()) {
      mk::sound::SoundManager::getInstance()->loadRequest(mk::sound::SoundResourceId(path.c_str()));
      sePreloads.emplace(built, path);
    }
  } else {
    advLog(400, "SE NOT FOUND: %s", built.c_str());
  }
}

void AdvPlayer::load_voice(ScenarioCommand* node, void* record) {
  const std::string name = soundName(static_cast<adv_call::Name*>(record)->name);
  std::string path = buildVoicePath(node, name);
  const std::string built = path;
  // The voice data read here is what CommandVoicePlay later finds through findVoiceInfo, using the
  // same built path.
  if (readSideAndFind(*this, path, readVoiceInfo)) {
    if (mk::sound::SoundManager::getInstance()) {
      mk::sound::SoundManager::getInstance()->loadRequest(mk::sound::SoundResourceId(path.c_str()));
      voicePreloads.emplace(built, path);
    }
  } else {
    advLog(400, "VOICE NOT FOUND: %s", built.c_str());
  }
}

void AdvPlayer::unload_se(ScenarioCommand* node, void* record) {
  // The key is built again from node and name, so both must lead to the same path as in load_se. A
  // path that was not preloaded is ignored.
  dropPreload(sePreloads, buildSePath(node, soundName(static_cast<adv_call::Name*>(record)->name)));
}

void AdvPlayer::unload_voice(ScenarioCommand* node, void* record) {
  dropPreload(voicePreloads, buildVoicePath(node, soundName(static_cast<adv_call::Name*>(record)->name)));
}

// ---- per-frame sweep

void AdvPlayer::updateSounds() {
  std::vector<std::string> finished;
  for (auto& [name, entry] : seSounds) {
    if (!entry.sound) {
      finished.push_back(name);
      continue;
    }
    // An effect that has not begun yet is neither playing nor active. Without this line it would
    // be dropped before it was heard.
    if (!entry.started && !entry.sound->isPlaying()) continue;
    if (!entry.sound->isPlaying() && !entry.sound->isActive()) finished.push_back(name);
  }
  for (const std::string& name : finished) seSounds.erase(name);

  bool voicePlaying = false;
  for (auto& [name, entry] : voiceSounds) {
    // force keeps the sweep from sleeping inside a frame. The loop does not stop at the first hit,
    // so each voice gets its started flag updated.
    if (isSoundEntryPlaying(entry, true)) voicePlaying = true;
  }
  // Must be set before the BGM loop below. PlayBgm and CommandBgmVolume read it between sweeps
  // too, so music started under a voice begins lowered.
  duckFactor = voicePlaying ? kDuckedFactor : 1.0f;

  for (auto& [name, entry] : bgmSounds) {
    if (!isSoundEntryPlaying(entry, true)) continue;
    // The target is computed from the stored volume, so repeating it each frame does not add up:
    // 0.8 goes to 0.4 within 0.125 s under a voice and back to 0.8 over 5 s afterwards.
    entry.sound->setVolume(duckFactor * entry.volume, duckFactor >= 1.0f ? kRestoreRampSeconds : kDuckRampSeconds);
  }
}

}  // namespace brisk::game
