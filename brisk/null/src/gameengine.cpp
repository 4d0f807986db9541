#include "brisk/fw/gameengine.h"

namespace brisk::fw {

// Out of line so that the plug-in exports the interface's special members and its table with it.
IGameEngine::IGameEngine() = default;

IGameEngine::IGameEngine(const IGameEngine&) {}

IGameEngine& IGameEngine::operator=(const IGameEngine&) { return *this; }

IGameEngine::~IGameEngine() = default;

}  // namespace brisk::fw
