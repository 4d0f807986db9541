#include "game/scene/chara/adv_chara_lip_sync.h"

#include <limits>
#include <string_view>
#include <vector>

#include "game/player/adv_player.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

namespace {

// A voice's table holds one level per 0.1 s: a million 100 ns ticks.
constexpr int64_t kTicksPerLevel = 1000000;
constexpr std::string_view kNameSeparator = "・";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Whether one of the speaker key's names, after the speaker hook, is part of the image name, or
// stands for a display text that is part of the id. Empty after the hook: the voice is passed over.
bool speakerMatches(const AdvPlayer& player, const std::string& key, const std::string& id,
                    const std::string& imageBase, bool& passOver) {
  const std::string names = player.translateSpeakerName(key);
  passOver = names.empty();
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(kNameSeparator, start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    start = end + kNameSeparator.size();
    if (name.empty()) continue;
    if (contains(imageBase, name)) return true;
    const std::string alias = player.scriptEngine ? player.scriptEngine->lookupSpeakerAlias(name) : std::string();
    if (!alias.empty() && contains(id, alias)) return true;
  }
  return false;
}

}  // namespace

int32_t charaMouthLevel(const AdvPlayer& player, const std::string& id, const std::string& imageBase, int64_t now) {
  int32_t level = 0;
  int64_t newest = std::numeric_limits<int64_t>::min();
  for (const auto& [voiceName, voice] : player.voiceSounds) {
    bool matched = false;
    switch (voice.targetKind) {
      case 1:
      case 3:
        matched = contains(imageBase, voice.mouthTarget);
        break;
      case 0:
      case 2: {
        bool passOver = false;
        matched = speakerMatches(player, voice.mouthTarget, id, imageBase, passOver);
        if (passOver) continue;
        break;
      }
      default:
        break;
    }
    for (size_t i = 0; !matched && i < voice.extraSpeakers.size(); ++i) {
      matched = contains(imageBase, voice.extraSpeakers[i]);
    }
    if (!matched) continue;
    const std::vector<uint8_t>* table = player.findLipSync(voiceName);
    if (!table) break;
    int64_t elapsed = 0;
    if (__builtin_sub_overflow(now, voice.startTicks, &elapsed)) continue;
    // A voice that has not started yet by this clock, or has run past its table, gives nothing.
    const int64_t t = elapsed / kTicksPerLevel;
    if (t < 0 || t >= static_cast<int64_t>(table->size())) continue;
    if (voice.startTicks > newest) {
      level = (*table)[static_cast<size_t>(t)];
      newest = voice.startTicks;
    }
  }
  return level;
}

}  // namespace brisk::game
