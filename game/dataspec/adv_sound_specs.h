#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisk::game {

class AdvScriptEngine;

// Side files of sounds: a ".kwd" sound may have an ".xml" file of the same path. For music and
// effects it says whether the sound loops; for voices it holds volume hints (one byte per time
// step, which move the speaker's mouth) and the speaking character's name.

struct AdvVoiceInfo {
  std::vector<uint8_t> volumeHints;
  std::string targetName;
};

// Reads the side file's "loop" and stores it under the sound path and under the sound's base name
// (soundBaseName). False, and nothing changes, when the text does not parse.
bool readSoundSideFile(AdvScriptEngine& engine, const std::string& soundPath, const char* xmlText);

// Reads "volume_hints" (hexadecimal digit pairs, a trailing odd digit ignored) and "target_name" and
// stores them under the key (a voice path or a voice name). False, and nothing changes, when the text
// does not parse.
bool readVoiceInfo(AdvScriptEngine& engine, const std::string& key, const char* xmlText);

// The name after the path's last '/', cut at the path's first ".kwd" when that lies inside the name.
std::string soundBaseName(const std::string& path);

}  // namespace brisk::game
