#pragma once

#include <cstdint>

#include "mkmedia/api.h"

namespace mk::sound {

// The key material and the cipher table that enciphered kwd sound files are read with. Set them
// before SoundManager::createInstance; the defaults are the project's own values, which its kwd
// writer uses. The cipher hides sound files from casual look; it is obfuscation, not protection.
class MK_API KwdSettings {
public:
  static constexpr int kKeyMaterialBytes = 16384;
  static constexpr int kTableWords = 1042;

  // Copies kKeyMaterialBytes bytes; null restores the default.
  static void setKeyMaterial(const uint8_t* bytes);
  // Copies kTableWords words; null restores the default.
  static void setTable(const uint32_t* words);
};

}  // namespace mk::sound
