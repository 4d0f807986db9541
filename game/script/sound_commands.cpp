/*
 * Turns the parameters of the sound commands into requests and raises them to the handlers that do
 * the playing. Queries come back through the same record, which is read right after raise(). The
 * records are locals that point into the command's own strings, so a handler must not keep them
 * after the call. Commands that last, such as a blocking play or a voice stop, ask again on each
 * update() and set the phase to kFinishing when done.
 */
#include "game/script/sound_commands.h"

#include "game/script/adv_handler_call.h"

namespace brisk::game {

void SoundPlayCommand::readParameters() {
  read("id", id);
  read("block", block);
  read("overlay", overlay);
  read("start", start_volume);
  read("end", end_volume);
  read("fadetime", fadetime);
  read("start_delay", start_delay);
}

void BgmPlayCommand::start() {
  adv_call::SoundQuery query{id.c_str()};
  raise(adv_id::kIsBgmPlaying, &query);
  // Another BGM is stopped with a fade time of 0 before the new one starts. If this one is already
  // playing, there is no stop, but the play request still goes out with its volumes and fade.
  if (!query.playing) {
    adv_call::StopAll stopAll{0};
    raise(adv_id::kStopBgm, &stopAll);
  }
  adv_call::SoundPlay request{id.c_str(), start_volume, end_volume, fadetime, start_delay, nullptr};
  raise(adv_id::kPlayBgm, &request);
}

void BgmPlayCommand::update() {
  // A blocking play stays in its phase while the query reports the BGM as playing; otherwise the
  // first update ends it.
  if (block) {
    adv_call::SoundQuery query{id.c_str()};
    raise(adv_id::kIsBgmPlaying, &query);
    if (query.playing) {
      return;
    }
  }
  phase = kFinishing;
}

void SePlayCommand::prepare() {
  adv_call::Name request{id.c_str()};
  raise(adv_id::kLoadSe, &request);
}

void SePlayCommand::start() {
  // Without overlay, a running sound of the same id is stopped first, so the two do not sound
  // together.
  if (!overlay) {
    adv_call::SoundQuery query{id.c_str()};
    raise(adv_id::kIsSePlaying, &query);
    if (query.playing) {
      adv_call::SoundStop stop{id.c_str(), 0, false};
      raise(adv_id::kCommandSeStop, &stop);
    }
  }
  adv_call::SoundPlay request{id.c_str(), start_volume, end_volume, fadetime, start_delay, this};
  raise(adv_id::kCommandSePlay, &request);
}

void SePlayCommand::update() {
  if (block) {
    adv_call::SoundQuery query{id.c_str()};
    raise(adv_id::kIsSePlaying, &query);
    if (query.playing) {
      return;
    }
  }
  phase = kFinishing;
}

// Balances the load raised in prepare(), using the same id.
void SePlayCommand::finish() {
  adv_call::Name request{id.c_str()};
  raise(adv_id::kUnloadSe, &request);
}

void BgmStopCommand::readParameters() {
  read("id", id);
  read("fadetime", fadetime);
}

void BgmStopCommand::start() {
  adv_call::SoundStop request{id.c_str(), fadetime, false};
  raise(adv_id::kCommandBgmStop, &request);
}

void SeStopCommand::readParameters() {
  read("id", id);
  read("fadetime", fadetime);
  read("nofade", nofade);
}

void SeStopCommand::start() {
  adv_call::SoundStop request{id.c_str(), fadetime, nofade};
  raise(adv_id::kCommandSeStop, &request);
}

void SoundVolumeCommand::readParameters() {
  read("id", id);
  read("start", start_volume);
  read("end", end_volume);
  read("time", time);
}

void BgmVolumeCommand::start() {
  adv_call::Volume request{id.c_str(), time, start_volume, end_volume};
  raise(adv_id::kCommandBgmVolume, &request);
}

void SeVolumeCommand::start() {
  adv_call::Volume request{id.c_str(), time, start_volume, end_volume};
  raise(adv_id::kCommandSeVolume, &request);
}

void StopAllBgmCommand::start() {
  adv_call::StopAll request{fadetime};
  raise(adv_id::kStopBgm, &request);
}

void StopAllSeCommand::start() {
  adv_call::StopAll request{fadetime};
  raise(adv_id::kStopSe, &request);
}

void StopAllSoundCommand::start() {
  adv_call::StopAll bgm{fadetime};
  raise(adv_id::kStopBgm, &bgm);
  adv_call::StopAll se{fadetime};
  raise(adv_id::kStopSe, &se);
  // The answer in this record is not looked at, so the command does not wait for the voices as
  // StopAllVoiceCommand does.
  adv_call::StopAll voice{fadetime, true};
  raise(adv_id::kStopVoice, &voice);
}

// Raises the stop afresh on each update until the handler reports the voices as stopped.
void StopAllVoiceCommand::update() {
  adv_call::StopAll request{fadetime, true};
  raise(adv_id::kStopVoice, &request);
  if (request.stopped) {
    phase = kFinishing;
  }
}

// One request, then the command finishes whatever the handler answers, so a replay is not held up.
void StopAllVoiceCommand::replayStart() {
  adv_call::StopAll request{fadetime, true};
  raise(adv_id::kStopVoice, &request);
  phase = kFinishing;
}

}  // namespace brisk::game
