#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/dataspec/adv_game_config.h"
#include "game/dataspec/adv_hud_specs.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/dataspec/adv_sound_specs.h"
#include "game/script/adv_definition_readers.h"
#include "game/script/adv_types.h"

namespace brisk::game {

// Records of the engine's definition tables. The scene description, HUD, sound side file and game
// configuration records and their readers are in dataspec/; the engine keeps the tables, hands
// records out shared and overwrites a stored record in place.

// An ordered table of shared records: storing under an existing name overwrites that record in
// place, so holders see the new values; clearing only drops the table's shares.
template <typename T>
class AdvDefinitionTable {
 public:
  std::shared_ptr<T> store(const std::string& name, const T& record) {
    auto& slot = records_[name];
    if (slot) {
      *slot = record;
    } else {
      slot = std::make_shared<T>(record);
    }
    return slot;
  }
  std::shared_ptr<T> find(const std::string& name) const {
    auto it = records_.find(name);
    return it == records_.end() ? nullptr : it->second;
  }
  void clear() { records_.clear(); }
  size_t size() const { return records_.size(); }

 private:
  std::map<std::string, std::shared_ptr<T>> records_;
};

}  // namespace brisk::game
