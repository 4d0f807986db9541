/*
 * Answers each reader call with false, meaning the text was not read, and the title code with 0;
 * engine and strings stay untouched, so the engine's forward declaration is enough.
 */
#include "player/adv_player_specs.h"

#include <cstdint>

namespace brisk::game {

bool readGameConfigText(AdvScriptEngine&, const std::string&) { return false; }
int32_t gameTitleCode() { return 0; }
bool readSoundSideFile(AdvScriptEngine&, const std::string&, const std::string&) { return false; }
bool readVoiceInfo(AdvScriptEngine&, const std::string&, const std::string&) { return false; }
bool readSpriteParams(AdvScriptEngine&, const std::string&, const std::string&) { return false; }
bool readStaffrollSpec(AdvScriptEngine&, const std::string&, const std::string&) { return false; }

}  // namespace brisk::game
