#include "script/message_commands.h"

#include "script/adv_handler_call.h"
#include "script/adv_script_engine.h"

namespace brisk::game {

namespace {

// "voice", "voice1" ... "voice5" and the like; "speaker_impl", "speaker1_impl" ... for the suffixed form.
std::string slotName(const char* stem, int slot, const char* suffix = "") {
  std::string name = stem;
  if (slot > 0) {
    name += std::to_string(slot);
  }
  return name + suffix;
}

}  // namespace

void MessageCommand::readParameters() {
  readBool("wait", wait);
  for (int slot = 0; slot < kSlots; ++slot) {
    readString(slotName("voice", slot).c_str(), voice[slot]);
    readString(slotName("speaker", slot).c_str(), speaker[slot]);
    readString(slotName("speaker", slot, "_impl").c_str(), speakerImpl[slot]);
    readString(slotName("text", slot).c_str(), text[slot]);
    readString(slotName("ruby", slot).c_str(), ruby[slot]);
  }
  addSpeakers.clear();
  for (int digit = 0; digit < 8; ++digit) {
    std::string name;
    readString(("add_speaker" + std::to_string(digit)).c_str(), name);
    if (!name.empty()) {
      addSpeakers.push_back(name);
    }
  }
  readString("acs_target", acs_target);
  readBool("no_mouse_move", no_mouse_move);
  readInt("total_time", total_time);
  readBool("isclear", isclear);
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
  readInt("left", left);
  readInt("top", top);
  readInt("width", width);
  readInt("height", height);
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
