#pragma once

// A recording handler map for scenario tests: every id 0-79 is registered with a handler that writes
// down the raise (id, element name, line and the record's in fields) and answers the out fields from
// per-id settings, as a minimal player would.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"

namespace brisk::game::testing {

struct Raise {
  int32_t id = -1;
  std::string element;
  int line = -1;
  std::string name;  // the name field of the record, when the layout has one
  bool operator==(const Raise&) const = default;
};

// The name field a raise's record carries, for the layouts that have one ("" for the others).
inline std::string raisedName(int32_t id, const void* record) {
  using namespace adv_id;
  auto orEmpty = [](const char* name) { return std::string(name ? name : ""); };
  switch (id) {
    case kIsLoadedAnimation: case kIsLoadedBg: case kIsLoadedHudOs: case kIsLoadedLight:
    case kIsLoadedParticle: case kIsLoadedPattern: case kIsLoadedStaffroll: case kIsLoadedVoiceInfo:
      return orEmpty(static_cast<const adv_call::NameQuery*>(record)->name);
    case kCommandJump: case kLoadAnimation: case kLoadBg: case kLoadHudOs: case kLoadLight: case kLoadParticle:
    case kLoadPattern: case kLoadStaffroll: case kLoadVoiceInfo: case kLoadVoice: case kLoadSe:
    case kUnloadVoice: case kUnloadSe:
      return orEmpty(static_cast<const adv_call::Name*>(record)->name);
    case kIsBgmPlaying: case kIsSePlaying:
      return orEmpty(static_cast<const adv_call::SoundQuery*>(record)->name);
    case kPlayBgm: case kCommandSePlay:
      return orEmpty(static_cast<const adv_call::SoundPlay*>(record)->name);
    case kCommandBgmStop: case kCommandSeStop:
      return orEmpty(static_cast<const adv_call::SoundStop*>(record)->name);
    case kCommandBgmVolume: case kCommandSeVolume:
      return orEmpty(static_cast<const adv_call::Volume*>(record)->name);
    case kFindSeLoop:
      return orEmpty(static_cast<const adv_call::SeLoop*>(record)->name);
    default:
      return {};
  }
}

class RecordingHandlers {
 public:
  explicit RecordingHandlers(AdvScriptEngine& engine) {
    for (int32_t id = 0; id < adv_id::kCount; ++id) {
      engine.setHandler(id, [this, id](ScenarioCommand* node, void* record) { onRaise(id, node, record); });
    }
  }

  // Answer of the ready, playing, finished and synced out fields per id (unset: ready / not playing).
  std::map<int32_t, bool> answers;
  // Handlers that end the raising command (set its phase to finishing), like the player's waits do.
  std::map<int32_t, bool> endsCommand;
  // Extra work per id, run after the recording.
  std::map<int32_t, std::function<void(ScenarioCommand*, void*)>> extra;
  std::vector<Raise> raises;

  std::vector<int32_t> ids() const {
    std::vector<int32_t> result;
    for (const Raise& raise : raises) {
      result.push_back(raise.id);
    }
    return result;
  }
  void clear() { raises.clear(); }

 private:
  bool answer(int32_t id, bool fallback) const {
    auto it = answers.find(id);
    return it == answers.end() ? fallback : it->second;
  }

  void onRaise(int32_t id, ScenarioCommand* node, void* record) {
    Raise raise{id, node ? node->getName() : "", node ? node->line : -1, raisedName(id, record)};
    using namespace adv_id;
    switch (id) {
      case kIsLoadedAnimation: case kIsLoadedBg: case kIsLoadedHudOs: case kIsLoadedLight:
      case kIsLoadedParticle: case kIsLoadedPattern: case kIsLoadedStaffroll: case kIsLoadedVoiceInfo:
        static_cast<adv_call::NameQuery*>(record)->ready = answer(id, true);
        break;
      case kIsLoadedChara: case kIsLoadedHudRadar: case kIsLoadedHudStatus: case kIsLoadedHudWeapon:
      case kIsLoadedHudOption:
        static_cast<adv_call::CommandQuery*>(record)->ready = answer(id, true);
        break;
      case kIsBgmPlaying: case kIsSePlaying:
        static_cast<adv_call::SoundQuery*>(record)->playing = answer(id, false);
        break;
      case kStopVoice:
        static_cast<adv_call::StopAll*>(record)->stopped = answer(id, true);
        break;
      case kCommandMessage: {
        auto* request = static_cast<adv_call::Presentation*>(record);
        request->finished = answer(id, false);
        request->keepWaiting = true;
        break;
      }
      case kCommandMessageWait:
        static_cast<adv_call::PresentationQuery*>(record)->finished = answer(id, true);
        break;
      case kCommandMessageSyncWait:
        static_cast<adv_call::SyncQuery*>(record)->synced = answer(id, true);
        break;
      case kFindSeLoop: {
        auto* query = static_cast<adv_call::SeLoop*>(record);
        static const bool kLoops = true;
        static const bool kOnce = false;
        query->loop = loopingSe.count(query->name) ? &kLoops : &kOnce;
        break;
      }
      default:
        break;
    }
    raises.push_back(raise);
    if (node && endsCommand.count(id) && endsCommand.at(id)) {
      node->phase = ScenarioCommand::kFinishing;
    }
    if (auto it = extra.find(id); it != extra.end()) {
      it->second(node, record);
    }
  }

 public:
  // Sound effects whose loop flag the seek's handler 59 reports as set.
  std::map<std::string, bool> loopingSe;
};

// Collects what the engine's sinks receive.
struct SinkLog {
  explicit SinkLog(AdvScriptEngine& engine) {
    engine.setErrorSink([this](const char* text) { errors.emplace_back(text); });
    engine.setInfoSink([this](const char* text) { infos.emplace_back(text); });
  }
  std::vector<std::string> errors;
  std::vector<std::string> infos;
};

}  // namespace brisk::game::testing
