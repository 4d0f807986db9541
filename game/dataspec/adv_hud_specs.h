#pragma once

#include <string>

namespace brisk::game {

class AdvScriptEngine;

// Reads the shooting HUD's description ("<data folder>/hud/hud.xml") into the engine's HUD table
// under the key. Not built yet: it answers false and stores nothing, so the HUD's lookups report the
// description as not found.
bool readMechSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText);

}  // namespace brisk::game
