// A scenario script from arbitrary text, then 200 engine steps against a handler map that answers
// every query ready and ends every wait at the step after it started, seeking to a line on the way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"

using namespace brisk::game;

namespace {

void registerHandlers(AdvScriptEngine& engine) {
  for (int32_t id = 0; id < adv_id::kCount; ++id) {
    engine.setHandler(id, [&engine, id](ScenarioCommand* node, void* record) {
      using namespace adv_id;
      switch (id) {
        case kIsLoadedAnimation: case kIsLoadedBg: case kIsLoadedHudOs: case kIsLoadedLight:
        case kIsLoadedParticle: case kIsLoadedPattern: case kIsLoadedStaffroll: case kIsLoadedVoiceInfo:
          static_cast<adv_call::NameQuery*>(record)->ready = true;
          break;
        case kIsLoadedChara: case kIsLoadedHudRadar: case kIsLoadedHudStatus: case kIsLoadedHudWeapon:
        case kIsLoadedHudOption:
          static_cast<adv_call::CommandQuery*>(record)->ready = true;
          break;
        case kCommandMessageWait:
          static_cast<adv_call::PresentationQuery*>(record)->finished = true;
          break;
        case kCommandJump:
          engine.jumpToLabel(static_cast<adv_call::Name*>(record)->name);
          break;
        case kFindSeLoop: {
          static const bool kLoops = true;
          static_cast<adv_call::SeLoop*>(record)->loop = &kLoops;
          break;
        }
        case kCommandResolve: case kCommandWait: case kCommandBranchSelected: case kCommandSyncMedia:
        case kCommandWaitableTimer: case kCommandSyncDirection: case kCommandWaitUserInput: case kCommandBreakpoint:
          if (node && node->startTime < engine.getTime()) node->phase = ScenarioCommand::kFinishing;
          break;
        default:
          break;
      }
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  AdvScriptEngine engine;
  engine.setErrorSink([](const char*) {});
  registerHandlers(engine);
  engine.loadScript("__system__", "<node><node label=\"sys\"><comment/></node></node>");
  auto root = engine.loadScript("main", text.c_str());
  if (!root) {
    return 0;
  }
  engine.setCurrentChecked(root.get());
  for (int step = 0; step < 200; ++step) {
    int result = engine.step(0.1f);
    if (result < 0 || result > 2) std::abort();
    if (step == 100) {
      engine.seekToLine(static_cast<int>(size % 64));
    }
    if (result == 1) {
      break;
    }
  }
  // Replacing the script that holds the cursor leaves no pointer into the old tree.
  engine.loadScript("main", text.c_str());
  engine.step(0.1f);
  return 0;
}
