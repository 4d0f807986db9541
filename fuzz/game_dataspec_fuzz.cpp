// The game's data readers on arbitrary text: the first byte picks the configuration, an animation,
// sprite parameters, a light, a polygon model, a staff roll, a sound side file or voice information;
// the rest is the file's text, read twice under one key (the second read overwrites in place) and once
// under a key made from the text.
#include <cstdint>
#include <string>

#include "game/dataspec/adv_game_config.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/dataspec/adv_sound_specs.h"
#include "game/script/adv_script_engine.h"

using namespace brisk::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string key = "game/se/" + text.substr(0, 16) + ".kwd";
  AdvScriptEngine engine;
  engine.setErrorSink([](const char*) {});
  using Reader = bool (*)(AdvScriptEngine&, const std::string&, const char*);
  static const Reader readers[] = {readAnimationSpec, readSpriteParams, readLightSpec, readModelSpec,
                                   readStaffrollSpec, readSoundSideFile, readVoiceInfo};
  const unsigned choice = data[0] % 8;
  if (choice == 7) {
    readGameConfig(engine, text.c_str());
    readGameConfig(engine, text.c_str());
    return 0;
  }
  const Reader read = readers[choice];
  read(engine, "first", text.c_str());
  auto held = engine.findAnimation("first");
  read(engine, "first", text.c_str());
  read(engine, key, text.c_str());
  // The record a holder kept must be whole after the overwrite.
  if (held) {
    size_t keys = 0;
    for (const auto& [id, channel] : held->channels) {
      for (const AdvTimeKey& timeKey : channel->curve->keys) keys += timeKey.timeCurve ? timeKey.timeCurve->keys.size() : 1;
    }
    volatile size_t sink = keys;
    (void)sink;
  }
  soundBaseName(text);
  return 0;
}
