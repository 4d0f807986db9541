#pragma once

#include <cstdint>
#include <string>

namespace brisk::game {

class AdvScriptEngine;

// The player's calls into the game's data readers: each hands a file's text to its reader under the
// key the player looks the record up by; true when the text was read.
bool readGameConfigText(AdvScriptEngine& engine, const std::string& text);
int32_t gameTitleCode();
bool readSoundSideFile(AdvScriptEngine& engine, const std::string& soundPath, const std::string& text);
bool readVoiceInfo(AdvScriptEngine& engine, const std::string& key, const std::string& text);
bool readSpriteParams(AdvScriptEngine& engine, const std::string& key, const std::string& text);
bool readStaffrollSpec(AdvScriptEngine& engine, const std::string& key, const std::string& text);

}  // namespace brisk::game
