#include "brisk/null/src/nullgameengineimpl.h"

namespace {

// Bind and unbind come from the game's frame thread only, so the singleton needs no lock.
brisk::fw::IGameEngine* engine_s = nullptr;

}  // namespace

brisk::fw::IGameEngine* bindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748() {
  if (engine_s == nullptr) engine_s = new null::NullGameEngineImpl();
  return engine_s;
}

void unbindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748(brisk::fw::IGameEngine*) {
  // The argument is not trusted: only the engine this library made is ever destroyed.
  delete engine_s;
  engine_s = nullptr;
}
