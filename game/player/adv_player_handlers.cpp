// The handlers of messages and the backlog, branch choices, waits and timers, and of the scene
// commands handed to the render lanes.

#include <string>

#include "game/dataspec/adv_game_config.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/adv_text.h"
#include "game/script/flow_commands.h"
#include "game/script/image_commands.h"
#include "game/script/message_commands.h"
#include "game/script/timing_commands.h"

namespace brisk::game {

namespace {

// The record's own command wins over the node when the record carries one. A null record or a null
// command in it falls back to the node, so the result is null only when the node is too.
ScenarioCommand* commandOf(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::Command*>(record);
  return call && call->command ? call->command : node;
}

// Marks the command as done by moving its phase to kFinishing. A handler that returns without this
// call leaves the phase as it was, which is how the waits below hold their command.
void endHandledCommand(ScenarioCommand* node) {
  if (node) node->phase = ScenarioCommand::kFinishing;
}

// Resolve ways that draw through a pattern texture: dizzy, pattern and flash.
bool usesPattern(int32_t way) { return way == 8 || way == 19 || way == 42; }

// Entries kept in the backlog. The message handler drops the oldest from the front, so the 101st
// entry pushes out the first.
constexpr size_t kBacklogLimit = 100;

}  // namespace

// ---- messages

void AdvPlayer::CommandMessage(ScenarioCommand* node, void* record) {
  // Works in two modes. While messageReady is false, the text on screen is still being shown, so
  // the call just steps that message and starts nothing new. Once it is true, the command given is
  // taken as the next message: voices first, then the backlog, then the state machine in
  // stepMessage.
  auto* call = static_cast<adv_call::Presentation*>(record);
  if (!messageReady) {
    if (currentMessage) stepMessage(currentMessage);
    if (call) call->keepWaiting = false;
    return;
  }
  auto* message = dynamic_cast<MessageCommand*>(call && call->command ? call->command : node);
  if (!message) return;
  messageLocked = false;
  voiceStartedWithMessage = false;
  // Voices and texts are copied, so both loops work on the same strings even though the voice
  // handler and the hooks run in between.
  const std::array<std::string, MessageCommand::kSlots> voices = message->voice;
  const std::array<std::string, MessageCommand::kSlots> texts = message->text;
  currentMessage = message;

  for (int i = 0; i < MessageCommand::kSlots; ++i) {
    if (voices[i].empty()) continue;
    AdvVoicePlay play;
    play.name = voices[i];
    play.noMouthMove = message->no_mouse_move;
    play.speaker = message->speaker[i];
    play.extraSpeakers = message->addSpeakers;
    play.speakerImplementation = message->speakerImpl[i];
    // The acs_target goes with the voice of the first slot; the other slots pass an empty one.
    play.acsTarget = i == 0 ? message->acs_target : std::string();
    play.fadeTime = 0;
    CommandVoicePlay(message, &play);
    voiceStartedWithMessage = true;
  }

  const std::string scriptName = message->script ? message->script->name : std::string();
  for (int i = 0; i < MessageCommand::kSlots; ++i) {
    if (texts[i].empty()) continue;
    // A first slot that holds nothing but this filler once its control codes are stripped gets no
    // backlog entry. The other slots are not tested for it.
    if (i == 0 && stripAllTextControlCodes(texts[i]) == "\xE3\x80\x80\\n") continue;
    AdvBacklogRecord entry;
    entry.scriptName = scriptName;
    entry.lineNumber = message->line;
    // The backlog stores speaker and text as the hooks return them, so the duplicate test below
    // also compares hooked strings.
    entry.speaker = speakerHook ? speakerHook(message->speaker[i]) : message->speaker[i];
    entry.text = textHook ? textHook(texts[i]) : texts[i];
    if (!voices[i].empty()) entry.voices.push_back(buildVoicePath(message, voices[i]));
    // Running the same line twice in a row leaves one entry. Just the newest entry is compared, so
    // a line that comes back after a different one is recorded again. Voices play no part in the
    // comparison.
    if (!backlog.empty()) {
      const AdvBacklogRecord& last = backlog.back();
      if (last.scriptName == entry.scriptName && last.lineNumber == entry.lineNumber &&
          last.speaker == entry.speaker && last.text == entry.text) {
        continue;
      }
    }
    backlog.push_back(std::move(entry));
    while (backlog.size() > kBacklogLimit) backlog.pop_front();
  }

  // State 1 means a new message. It is set, and messageReady cleared, before stepMessage, which
  // moves on to state 2, builds the lines and sets messageReady again at once if the text needs no
  // gradual display.
  messageState = 1;
  messageStateTicks = advClock().ticks();
  messageReady = false;
  // The restored page counts for one message. The pointer is cleared whether or not it matches, so
  // a later run of the same command plays normally.
  const bool restored = message == restoredPage;
  restoredPage = nullptr;
  stepMessage(message);
  // The saved page of a loaded game comes back whole, its key-wait stops passed, as when it was saved.
  if (restored && messageListener) {
    messageListener->replayShown(this);
    messageListener->replayDone();
  }
  // State 0 straight after the first step means the message is already over. For example, instant
  // text without a wait goes through states 1, 2 and 0 in this one call, provided the listener, if
  // there is one, agrees to finish without a wait.
  if (messageState == 0 && call) call->finished = true;
}

// Ends a run of messages that did not wait. With nowait the lines are dropped and the state goes
// to 0. Otherwise, also for a null record, the lines stay and state 4 makes stepMessageWaits wait
// for the advance.
void AdvPlayer::CommandMessageSync(ScenarioCommand*, void* record) {
  const auto* call = static_cast<const adv_call::Sync*>(record);
  messageWindowVisible = true;
  messageWindowHiddenByScript = false;
  if (call && call->nowait) {
    if (messageListener) messageListener->reset(this);
    messageState = 0;
    messageLines.clear();
  } else {
    messageState = 4;
  }
  messageStateTicks = advClock().ticks();
}

// Rebuilds the display of a message without playing its voices or adding to the backlog, unlike
// CommandMessage.
void AdvPlayer::CommandMessageReplay(ScenarioCommand* node, void* record) {
  auto* message = dynamic_cast<MessageCommand*>(commandOf(node, record));
  if (!message) return;
  // A message with a wait leaves its lines built but the window hidden and the state at 0, so
  // nothing waits for the reader. One without a wait is stepped from state 1 and then reported to
  // the listener as shown.
  if (message->wait) {
    if (messageListener) messageListener->reset(this);
    messageWindowVisible = false;
    messageState = 0;
    messageStateTicks = advClock().ticks();
    buildMessageLines(message);
    return;
  }
  messageState = 1;
  messageStateTicks = advClock().ticks();
  stepMessage(message);
  if (messageListener) {
    messageListener->replayShown(this);
    messageListener->replayDone();
  }
}

void AdvPlayer::CommandMessageBox(ScenarioCommand* node, void* record) {
  auto* command = dynamic_cast<MessageBoxCommand*>(commandOf(node, record));
  if (!command) return;
  // A null messageBox stands for the default box, so choosing the default just drops the custom
  // one.
  if (command->defaultBox) {
    messageBox.reset();
    return;
  }
  // The script gives the box on a 1024 by 600 grid, and it is stored as fractions in the order
  // left, top, width, height. A left of 512 becomes 0.5 and a top of 150 becomes 0.25.
  const float across = 1.0f / 1024.0f;
  const float down = 1.0f / 600.0f;
  messageBox = std::make_unique<std::array<float, 4>>(std::array<float, 4>{
      static_cast<float>(command->left) * across, static_cast<float>(command->top) * down,
      static_cast<float>(command->width) * across, static_cast<float>(command->height) * down});
}

// ---- branches

void AdvPlayer::CommandBranchItem(ScenarioCommand* node, void* record) {
  // The choice's text and select_id go into the branch records, which CommandBranchSelected later
  // indexes with selectedBranch.
  if (auto* item = dynamic_cast<BranchItemCommand*>(commandOf(node, record))) addBranchRecord(item->text, item->select_id);
}

void AdvPlayer::CommandBranchSelected(ScenarioCommand* node, void* record) {
  // While selectedBranch is -1 nothing has been chosen, and the command is left unfinished.
  if (selectedBranch == -1 || !scriptEngine) return;
  // An index outside the records is put back to -1, so the choice stays open instead of ending
  // with a wrong answer. With three choices the valid values are 0 to 2.
  if (selectedBranch < 0 || static_cast<size_t>(selectedBranch) >= branchRecords.size()) {
    advLog(400, "branch_exec: choice %d is not among the %zu choices; ignored", selectedBranch, branchRecords.size());
    selectedBranch = -1;
    return;
  }
  // The script sees the choice as its zero-based index in __var__. A choice with a value name also
  // sets that name to "1", both as a script variable and as a play value.
  scriptEngine->setVariable("__var__", std::to_string(selectedBranch));
  // This is a reference into branchRecords, so the records may be cleared only after its last use.
  const std::string& valueName = branchRecords[static_cast<size_t>(selectedBranch)].value;
  if (!valueName.empty()) {
    scriptEngine->setVariable(valueName, "1");
    scriptEngine->setPlayValue(valueName, "1");
  }
  endHandledCommand(commandOf(node, record));
  branchChosen = false;
  branchRecords.clear();
}

// Copies a stored yes or no into a script variable as "1" or "0". The param is either a bare
// source name, answered in __var__, or "%target;source", which names the variable to write.
void AdvPlayer::lval(ScenarioCommand* node, void* record) {
  auto* command = dynamic_cast<BranchExecCommand*>(commandOf(node, record));
  if (!command || !scriptEngine) return;
  const std::string& param = command->param;
  std::string valueName = "__var__";
  std::string sourceName = param;
  bool wellFormed = !param.empty();
  if (wellFormed && param[0] == '%') {
    // For "%seen;ep1" the semicolon is at 5, so the target is the four characters after the
    // percent sign, "seen", and the source is "ep1". A percent sign without a semicolon is
    // malformed.
    const size_t semicolon = param.find(';');
    if (semicolon == std::string::npos) {
      wellFormed = false;
    } else {
      valueName = param.substr(1, semicolon - 1);
      sourceName = param.substr(semicolon + 1);
    }
  }
  if (!wellFormed) {
    // Nothing names the history entry: answer "not chosen" rather than hold the script for ever.
    advLog(400, "lval: param <%s> names no entry; __var__ is 0", param.c_str());
    scriptEngine->setVariable("__var__", "0");
    endHandledCommand(command);
    return;
  }
  advLog(200, "lval:%s key_id:%s", valueName.c_str(), sourceName.c_str());
  // A source that has no value reads as false through the default passed here.
  const bool value = scriptEngine->getBool(sourceName, false).first;
  scriptEngine->setVariable(valueName, value ? "1" : "0");
  endHandledCommand(command);
}

// ---- lanes

void AdvPlayer::CommandMovieSpeed(ScenarioCommand* node, void* record) {
  ScenarioCommand* command = commandOf(node, record);
  if (!command) return;
  std::string id;
  // The speed keeps this -1 when the command sets none. Both id and fps serve the log line here;
  // the lanes receive the command itself.
  float fps = -1.0f;
  if (auto* movie = dynamic_cast<MovieSpeedCommand*>(command)) {
    id = movie->id;
    fps = movie->fps;
  } else {
    command->read("id", id);
    command->read("fps", fps);
  }
  advLog(200, "movie_speed id:%s :%5.1fframe/s", id.c_str(), static_cast<double>(fps));
  // The command waits in laneBatch until CommandResolve hands the whole batch to the resolver.
  laneBatch.add(command);
}

// Adds a scene command to the batch. If the reader has just moved past a message, which
// stepMessageWaits notes in autoAdvanced, the effects still running are first brought to their
// end.
void AdvPlayer::CommandExecute(ScenarioCommand* node, void*) {
  if (autoAdvanced) {
    // A looping resolver has no end to jump to, so the flag is simply dropped.
    if (!laneResolver || laneResolver->isLooping()) {
      autoAdvanced = false;
    } else if (!laneResolver->isFinished()) {
      waitForFrame();
      // Advances by the time that remains: at 1.5 of a duration of 2.0 this adds 0.5.
      laneResolver->advance(laneResolver->getDuration() - laneResolver->getTime());
      autoAdvanced = false;
    }
  }
  laneBatch.add(node);
}

// Fills a frame request from the command's fields. The request keeps a pointer to the command, so
// the command must outlive it.
AdvFrameRecord AdvPlayer::frameRecordOf(ResolveCommand& command, bool replay) {
  AdvFrameRecord request;
  if (usesPattern(command.way)) {
    // A pattern way without a pattern name uses the "white" image. If the image is not found, the
    // pattern stays null.
    AdvImageSource* source = command.pattern.empty()
                                 ? findImageSource("white", false)
                                 : findImageSource(buildPatternPath(&command, command.pattern), false);
    request.pattern = source ? source->getTexture(0) : nullptr;
  }
  request.duration = command.time;
  request.predelay = command.predelay;
  request.postdelay = command.postdelay;
  request.loop = command.loop;
  request.nofade = command.nofade;
  request.wayDefaulted = command.async;
  request.way = command.way;
  request.trim = {command.trim_left, command.trim_top, command.trim_right, command.trim_bottom};
  request.positions = {command.pos_start_x, command.pos_start_y, command.pos_end_x, command.pos_end_y};
  request.immediate = replay;
  request.name = command.name;
  request.effStart = command.eff_start;
  request.effEnd = command.eff_end;
  request.loopCount = command.loop_count;
  request.power = command.power;
  request.command = &command;
  return request;
}

// Hands the collected lane commands to the resolver as one frame, or holds them back when enough
// frames are already queued.
void AdvPlayer::CommandResolve(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::Resolve*>(record);
  auto* command = dynamic_cast<ResolveCommand*>(call && call->command ? call->command : node);
  if (!command) return;
  const AdvFrameRecord request = frameRecordOf(*command, call && call->replay);
  // The trim is left, top, right, bottom in fractions, and 0, 0, 1, 1 is the full frame. Anything
  // tighter counts as trimmed.
  const bool trimmed = request.trim[0] > 0.0f || request.trim[1] > 0.0f || request.trim[2] < 1.0f ||
                       request.trim[3] < 1.0f;
  const bool moved = request.positions != std::array<float, 4>{};
  // Only a plain resolve can be held back: one with no trim, movement or name, and not a replay.
  // With lookAheadBase at 3 and a resolver still at work, it goes through while two frames are
  // queued and is held at three.
  const bool handOver = !laneResolver || trimmed || moved || !request.name.empty() || request.immediate ||
                        laneResolver->isFinished() ||
                        static_cast<int32_t>(laneResolver->queueSize()) < lookAheadBase;
  if (!handOver) {
    advLog(300, "レーン同期が一定期間見つかりませんでした（メモリ消費量抑制のため強制リゾルブ待ちします）。");
    // Batch and phase are left untouched here, so a later call can hand over the same commands.
    return;
  }
  if (laneResolver) laneResolver->enqueue(request, laneBatch);
  // Cleared after the enqueue, which still needs the batch. Without a resolver the batch is
  // dropped and the command ends all the same.
  laneBatch.clear();
  endHandledCommand(command);
  runLookAheadPass();
}

// ---- waits

void AdvPlayer::CommandWait(ScenarioCommand* node, void* record) {
  // Ends on a user advance or on a timeout, whichever is seen first. The command stays unfinished
  // until then.
  auto* call = static_cast<adv_call::Timed*>(record);
  auto* command = dynamic_cast<WaitCommand*>(call && call->command ? call->command : node);
  if (!command) return;
  const bool userMayStop = command->canUserStop();
  // A wait the user may not stop also blocks isFastForwarding. The block is lifted when the wait
  // ends, or fast-forward would stay off afterwards.
  fastForwardBlocked = !userMayStop;
  const float startTime = call ? call->startTime : command->waitStartTime;
  const float now = scriptEngine ? scriptEngine->getTime() : 0.0f;
  const bool byUser = userMayStop && inputLockTime <= 0.0f && isUserAdvance();
  // The timeout is in milliseconds and the engine time in seconds: 500 started at 10.0 ends once
  // the time passes 10.5. A timeout of 0 or less sets no limit, which leaves the user advance as
  // the way out.
  const bool timedOut = command->timeout > 0 && now - startTime > static_cast<float>(command->timeout) * 0.001f;
  if (byUser || timedOut) {
    endHandledCommand(command);
    fastForwardBlocked = false;
  }
}

// Runs one timer shared by all these commands, due at timerStart + timerLength. A call with the
// flag set changes the timer; a call without it just checks whether the timer is due.
void AdvPlayer::CommandWaitableTimer(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::Flag*>(record);
  auto* command = dynamic_cast<WaitableTimerCommand*>(call && call->command ? call->command : node);
  if (!command || !scriptEngine) return;
  timerActive = true;
  scriptEngine->setRecordPosition(false);
  const float now = scriptEngine->getTime();
  if (call && call->flag) {
    if (command->reset) {
      timerStart = now;
      timerLength = 0.0f;
      endHandledCommand(command);
      return;
    }
    // A set_time of -1 means none was given. 0 restarts the timer now with no length, while
    // another value changes the length and keeps the start.
    if (command->set_time != -1) {
      if (command->set_time == 0) timerStart = now;
      timerLength = static_cast<float>(command->set_time) * 0.001f;
      endHandledCommand(command);
      return;
    }
    // Added under the flag alone, because each further check would otherwise lengthen the timer. A
    // start of 10 with length 1 and an add_time of 500 is due at 11.5.
    timerLength += static_cast<float>(command->add_time) * 0.001f;
  }
  // Running lanes hold the command even after the timer is due.
  if (laneResolver && !laneResolver->isFinished() && laneResolver->isRunning()) return;
  // With set_timer_accum_value the command does not wait for the time, so the added length is left
  // for a later timer command.
  if (!command->set_timer_accum_value && now <= timerStart + timerLength) return;
  endHandledCommand(command);
}

// Tells whether the named media is still playing or, for an empty name, whether anything that
// counts is. Sounds are looked at only with soundsToo; lanes are considered in both cases.
bool AdvPlayer::isMediaPlaying(const std::string& media, bool ignoreLoop, bool soundsToo, bool aliased) {
  AdvScriptEngine* engine = scriptEngine.get();
  auto loopsByName = [&](const std::string& name) {
    const std::shared_ptr<bool> loop = engine ? engine->findSoundLoopByName(name) : nullptr;
    return loop && *loop;
  };
  // Separates a sound without a loop flag from one known not to loop, since loopsByName answers
  // false for both.
  auto known = [&](const std::string& name) { return engine && engine->findSoundLoopByName(name) != nullptr; };
  // The sound handlers answer through the record's playing field, so they can be asked here with a
  // null node.
  auto plays = [&](void (AdvPlayer::*query)(ScenarioCommand*, void*), const std::string& name) {
    adv_call::SoundQuery request{name.c_str()};
    (this->*query)(nullptr, &request);
    return request.playing;
  };
  if (!media.empty()) {
    // A looping sound, or one without a known flag, counts only under ignoreLoop. Otherwise
    // waiting for it might not end.
    if (soundsToo && ((known(media) && !loopsByName(media)) || ignoreLoop)) {
      if (seSounds.count(media) && plays(&AdvPlayer::IsSePlaying, media)) return true;
      // A sound still in the delayed list counts as playing by its name alone.
      for (const AdvDelayedSound& delayed : delayedSounds) {
        if (delayed.name == media) return true;
      }
      if (bgmSounds.count(media) && plays(&AdvPlayer::IsBgmPlaying, media)) return true;
      if (voiceSounds.count(media) && plays(&AdvPlayer::IsVoicePlaying, media)) return true;
    }
    if (laneResolver && !laneResolver->isFinishedFor(media)) return true;
    // A name that came from a variable may also stand for an animation, which is looked up by the
    // command that started it.
    if (aliased && laneResolver) {
      if (const AdvAnimationState* state = getAnimationState(media)) {
        if (laneResolver->isAnimationPlaying(state->command)) return true;
      }
    }
    return false;
  }
  if (soundsToo) {
    // Voices count whatever their loop flag says.
    for (const auto& [name, entry] : voiceSounds) {
      if (plays(&AdvPlayer::IsVoicePlaying, name)) return true;
    }
    // Effects and music count by their own names' loop flags: a looping one never ends by itself.
    for (const auto& [name, entry] : seSounds) {
      if ((ignoreLoop || (known(name) && !loopsByName(name))) && plays(&AdvPlayer::IsSePlaying, name)) return true;
    }
    for (const auto& [name, entry] : bgmSounds) {
      if ((ignoreLoop || (known(name) && !loopsByName(name))) && plays(&AdvPlayer::IsBgmPlaying, name)) return true;
    }
  }
  return laneResolver && !laneResolver->isSettled();
}

// Holds the script until the media ends, a timeout passes or the user advances, then stops what is
// left according to stop_mode.
void AdvPlayer::CommandSyncMedia(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::Flag*>(record);
  auto* command = dynamic_cast<SyncMediaCommand*>(call && call->command ? call->command : node);
  if (!command || !scriptEngine) return;
  const bool first = call && call->flag;
  if (!first && laneResolver && !laneResolver->isFinished()) return;

  std::string media = command->media;
  bool aliased = false;
  const AdvAnimationState* animState = nullptr;
  // A media name that contains this text is itself a script variable, and its value is the real
  // name. If the variable is empty the name is used as it stands.
  if (media.find("姿勢モーメント戻り値") != std::string::npos) {
    const std::string alias = scriptEngine->getVariable(media);
    if (!alias.empty()) {
      media = alias;
      aliased = true;
      animState = getAnimationState(media);
    }
  }

  bool stop = command->nowait;
  // Here 0 is a real limit, unlike in CommandWait, and a negative timeout means none. The value is
  // in milliseconds, so 2000 stops the wait after more than 2 seconds.
  if (!stop && command->timeout >= 0 &&
      scriptEngine->getTime() - command->startTime > static_cast<float>(command->timeout) * 0.001f) {
    stop = true;
  }
  if (!stop) {
    const bool userStop = command->stop_by_user && inputLockTime <= 0.0f && isUserAdvance();
    const bool mediaDone =
        !userStop && !isMediaPlaying(media, command->ignore_loop, !command->pwmedia_only, aliased);
    const bool effectsIdle = !laneResolver || laneResolver->areScenesIdle();
    // On a call without the flag, a user stop is enough once the scenes are idle. While they are
    // busy it also takes a press in this frame, so the skip modes, which isUserAdvance reports
    // without a press, go on waiting.
    if (!mediaDone && !first && ((effectsIdle && !userStop) || (!effectsIdle && (!userStop || !inputEdge)))) return;
  }

  // Stop mode 3 ends the wait but leaves the media playing.
  if (command->stop_mode != 3) {
    auto stopEntry = [this](void (AdvPlayer::*stopper)(ScenarioCommand*, void*), const std::string& name) {
      adv_call::SoundStop request{name.c_str(), 0, false};
      (this->*stopper)(nullptr, &request);
    };
    AdvScriptEngine* engine = scriptEngine.get();
    // A sound without a known loop flag is left alone here unless ignore_loop is set, and so is a
    // looping one.
    auto endsByItself = [&](const std::string& name) {
      const std::shared_ptr<bool> loop = engine->findSoundLoopByName(name);
      return command->ignore_loop || (loop && !*loop);
    };
    if (!media.empty()) {
      if (!command->pwmedia_only) {
        if (seSounds.count(media)) stopEntry(&AdvPlayer::CommandSeStop, media);
        if (bgmSounds.count(media)) stopEntry(&AdvPlayer::CommandBgmStop, media);
        if (voiceSounds.count(media)) stopEntry(&AdvPlayer::CommandVoiceStop, media);
      }
      if (laneResolver) {
        if (aliased && animState) {
          laneResolver->stopAnimation(animState->command, command->stop_mode);
        } else {
          // Under a name of its own a lane is stopped by taking it off the screen.
          laneResolver->removeLane(media);
        }
      }
    } else {
      if (!command->pwmedia_only) {
        // The stops are gathered first and run afterwards with copied names. A stop handler that
        // removed its entry during the loops would break the iteration.
        std::vector<std::pair<void (AdvPlayer::*)(ScenarioCommand*, void*), std::string>> stops;
        for (const auto& [name, entry] : voiceSounds) {
          adv_call::SoundQuery query{name.c_str()};
          IsVoicePlaying(nullptr, &query);
          if (query.playing) stops.emplace_back(&AdvPlayer::CommandVoiceStop, name);
        }
        for (const auto& [name, entry] : seSounds) {
          if (endsByItself(name)) stops.emplace_back(&AdvPlayer::CommandSeStop, name);
        }
        for (const auto& [name, entry] : bgmSounds) {
          if (endsByItself(name)) stops.emplace_back(&AdvPlayer::CommandBgmStop, name);
        }
        for (const auto& [stopper, name] : stops) stopEntry(stopper, name);
      }
      if (advTitleCode == 4 && laneResolver) laneResolver->stopAll(command->stop_mode);
    }
    mediaSynced = true;
  }
  endHandledCommand(command);
}

}  // namespace brisk::game
