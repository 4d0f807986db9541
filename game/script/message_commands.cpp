/*
 * Carries out the message and autoplay commands of a scenario by raising handler ids on the
 * engine, with small stack records through which a handler can answer. A message requests its
 * voices in prepare, is held back by isReady until their infos are loaded, is presented until an
 * answer moves the phase to finishing, and unloads the voices in finish. The other commands raise
 * their request in start; message_sync then polls for completion, the rest end at once.
 */
#include "game/script/message_commands.h"

#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

namespace {

// "voice", "voice1" ... "voice5" and the like, per slot.
constexpr std::string_view kVoice[] = {"voice", "voice1", "voice2", "voice3", "voice4", "voice5"};
// The per-slot tables are indexed with one slot number, so each needs kSlots entries: slot 0 reads
// "speaker", slot 3 reads "speaker3".
constexpr std::string_view kSpeaker[] = {"speaker", "speaker1", "speaker2", "speaker3", "speaker4", "speaker5"};
constexpr std::string_view kSpeakerImpl[] = {"speaker_impl",  "speaker1_impl", "speaker2_impl",
                                             "speaker3_impl", "speaker4_impl", "speaker5_impl"};
constexpr std::string_view kText[] = {"text", "text1", "text2", "text3", "text4", "text5"};
constexpr std::string_view kRuby[] = {"ruby", "ruby1", "ruby2", "ruby3", "ruby4", "ruby5"};
constexpr std::string_view kAddSpeaker[] = {"add_speaker0", "add_speaker1", "add_speaker2", "add_speaker3",
                                            "add_speaker4", "add_speaker5", "add_speaker6", "add_speaker7"};

}  // namespace

void MessageCommand::readParameters() {
  read("wait", wait);
  for (int slot = 0; slot < kSlots; ++slot) {
    read(kVoice[slot], voice[slot]);
    read(kSpeaker[slot], speaker[slot]);
    read(kSpeakerImpl[slot], speakerImpl[slot]);
    read(kText[slot], text[slot]);
    read(kRuby[slot], ruby[slot]);
  }
  // Parameters are read at preload and again at start; without the clear, the second read would
  // append the names again.
  addSpeakers.clear();
  for (std::string_view attribute : kAddSpeaker) {
    // A missing attribute leaves the string untouched, so a fresh one per round keeps the previous
    // name from being added twice.
    std::string name;
    read(attribute, name);
    if (!name.empty()) {
      addSpeakers.push_back(name);
    }
  }
  read("acs_target", acs_target);
  read("no_mouse_move", no_mouse_move);
  read("total_time", total_time);
  read("isclear", isclear);
  // Has to follow the read of no_mouse_move: this speaker forces the flag on even where the script
  // says false.
  if (speakerImpl[0] == "__nobody__") {
    no_mouse_move = true;
  }
}

void MessageCommand::prepare() {
  for (const std::string& name : voice) {
    if (!name.empty()) {
      adv_call::Name info{name.c_str()};
      raise(adv_id::kLoadVoiceInfo, &info);
      adv_call::Name sound{name.c_str()};
      raise(adv_id::kLoadVoice, &sound);
    }
  }
}

bool MessageCommand::isReady() {
  bool ready = true;
  for (const std::string& name : voice) {
    if (!name.empty()) {
      adv_call::NameQuery query{name.c_str()};
      raise(adv_id::kIsLoadedVoiceInfo, &query);
      ready = ready && query.ready;
    }
  }
  return ready;
}

void MessageCommand::present() {
  adv_call::Presentation request{this};
  raise(adv_id::kCommandMessage, &request);
  // When start has called this, the new phase makes advance skip update and go straight on to
  // finish.
  if (request.finished) {
    phase = kFinishing;
  }
  if (request.keepWaiting) {
    waitForPage = true;
  }
}

void MessageCommand::start() {
  if (isclear) {
    adv_call::Sync request{true};
    raise(adv_id::kCommandMessageSync, &request);
    return;
  }
  waitForPage = false;
  present();
}

void MessageCommand::update() {
  // Once a handler has asked to keep waiting, the message is not presented again, only queried
  // until it is finished.
  if (waitForPage) {
    adv_call::PresentationQuery query{this};
    raise(adv_id::kCommandMessageWait, &query);
    if (query.finished) {
      phase = kFinishing;
    }
    return;
  }
  present();
}

// rewind also calls this for a message that was prepared but never started, so the voices
// requested in prepare are released then too.
void MessageCommand::finish() {
  for (const std::string& name : voice) {
    if (!name.empty()) {
      adv_call::Name request{name.c_str()};
      raise(adv_id::kUnloadVoice, &request);
    }
  }
}

void MessageCommand::replayStart() {
  adv_call::Command request{this};
  raise(adv_id::kCommandMessageReplay, &request);
  phase = kFinishing;
}

void MessageBoxCommand::readParameters() {
  const int32_t before[] = {left, top, width, height};
  read("left", left);
  read("top", top);
  read("width", width);
  read("height", height);
  // Values are compared, not the presence of attributes: on a fresh box left="96" keeps defaultBox
  // true, left="100" clears it. The read at start finds 100 already in place, and the flag stays
  // cleared.
  if (before[0] != left || before[1] != top || before[2] != width || before[3] != height) {
    defaultBox = false;
  }
}

void MessageBoxCommand::start() {
  adv_call::Command request{this};
  raise(adv_id::kCommandMessageBox, &request);
}

void MessageLayoutCommand::start() {
  adv_call::Command request{this};
  raise(adv_id::kCommandMessageLayout, &request);
}

void MessageFrameCommand::start() {
  adv_call::Command request{this};
  raise(adv_id::kCommandMessageFrame, &request);
}

void MessageHideCommand::start() {
  adv_call::Empty request;
  raise(adv_id::kCommandMessageHide, &request);
}

void MessageShowCommand::start() {
  adv_call::Empty request;
  raise(adv_id::kCommandMessageShow, &request);
}

void MessageSyncCommand::start() {
  adv_call::Sync request{nowait};
  raise(adv_id::kCommandMessageSync, &request);
}

void MessageSyncCommand::update() {
  adv_call::SyncQuery query;
  raise(adv_id::kCommandMessageSyncWait, &query);
  if (query.synced) {
    phase = kFinishing;
  }
}

void MessageSyncCommand::replayStart() {
  // A replay does not wait: the inherited replayUpdate ends the command at once, so only a nowait
  // sync is passed on.
  if (nowait) {
    adv_call::Sync request{true};
    raise(adv_id::kCommandMessageSync, &request);
  }
}

void MessageSpeedCommand::start() {
  adv_call::Command request{this};
  raise(adv_id::kCommandMessageSpeed, &request);
}

void AutoplayBeginCommand::start() {
  if (engine) {
    engine->setInputAllowed(input);
    engine->setFastForwardAllowed(false);
  }
  adv_call::Command request{this};
  raise(adv_id::kCommandAutoplayBegin, &request);
}

void AutoplayEndCommand::start() {
  if (engine) {
    engine->setInputAllowed(true);
    engine->setFastForwardAllowed(true);
  }
  adv_call::Empty request;
  raise(adv_id::kCommandAutoplayEnd, &request);
}

}  // namespace brisk::game
