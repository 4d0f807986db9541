#include "game/dataspec/adv_sound_specs.h"

#include <cstdlib>

#include "game/dataspec/adv_data_document.h"
#include "game/script/adv_definition_readers.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

std::string soundBaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t begin = slash == std::string::npos ? 0 : slash + 1;
  // The extension is searched from the start of the path, as the data was named against.
  size_t extension = path.find(".kwd");
  if (extension == std::string::npos || extension < begin) {
    return path.substr(begin);
  }
  return path.substr(begin, extension - begin);
}

bool readSoundSideFile(AdvScriptEngine& engine, const std::string& soundPath, const char* xmlText) {
  AdvSpecDocument document;
  const tinyxml2::XMLElement* root = document.parseRoot(xmlText);
  if (!root) {
    return false;
  }
  bool loop = false;
  readElementBool(*root, "loop", loop);
  engine.soundLoopByPath.store(soundPath, loop);
  engine.soundLoopByName.store(soundBaseName(soundPath), loop);
  return true;
}

bool readVoiceInfo(AdvScriptEngine& engine, const std::string& key, const char* xmlText) {
  AdvSpecDocument document;
  const tinyxml2::XMLElement* root = document.parseRoot(xmlText);
  if (!root) {
    return false;
  }
  std::string hints;
  AdvVoiceInfo info;
  readElementString(*root, "volume_hints", hints);
  readElementString(*root, "target_name", info.targetName);
  info.volumeHints.reserve(hints.size() / 2);
  for (size_t i = 0; i + 1 < hints.size(); i += 2) {
    // Each pair converts as strtol reads it: a bad digit ends the number, no digit gives 0.
    const char pair[3] = {hints[i], hints[i + 1], '\0'};
    info.volumeHints.push_back(static_cast<uint8_t>(std::strtol(pair, nullptr, 16) & 0xFF));
  }
  engine.voiceInfos.store(key, info);
  return true;
}

}  // namespace brisk::game
