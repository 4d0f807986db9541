/*
 * Holds the key material and cipher table used for kwd payloads. Each accessor returns the copy
 * made by its setter if one is in force, and otherwise the generated default. The two settings are
 * independent, so one can be replaced while the other stays at its default.
 */
#include "mkmedia/src/sound/kwd/kwdkeys.h"

#include <array>
#include <cstring>

#include "mkmedia/kwdsettings.h"

namespace mk::sound::kwd {
namespace {

// splitmix64 from a fixed seed: the defaults never change, or written files would stop reading.
struct Defaults {
  std::array<uint8_t, kKeyMaterialBytes> keyMaterial;
  std::array<uint32_t, kTableWords> table;

  Defaults() {
    uint64_t s = 0x6b77645f6b657973ull;
    auto next = [&s] {
      s += 0x9E3779B97F4A7C15ull;
      uint64_t z = s;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return z ^ (z >> 31);
    };
    // The key material takes the first 2048 draws and the table the next 1042. Both share one
    // generator state, so changing the order or either size changes the defaults.
    for (size_t i = 0; i < keyMaterial.size(); i += 8) {
      const uint64_t v = next();
      std::memcpy(keyMaterial.data() + i, &v, 8);
    }
    for (uint32_t& word : table) word = uint32_t(next() >> 16);
  }
};

const Defaults& defaults() {
  // Built on the first call, which C++ makes safe between threads.
  static const Defaults d;
  return d;
}

// Settings: copied in before the library starts; read-only while it runs.
std::array<uint8_t, kKeyMaterialBytes> gKeyMaterial;
std::array<uint32_t, kTableWords> gTable;
bool gKeySet = false;
bool gTableSet = false;

}  // namespace

const uint8_t* defaultKeyMaterial() { return defaults().keyMaterial.data(); }
const uint32_t* defaultCipherTable() { return defaults().table.data(); }
const uint8_t* keyMaterial() { return gKeySet ? gKeyMaterial.data() : defaultKeyMaterial(); }
const uint32_t* cipherTable() { return gTableSet ? gTable.data() : defaultCipherTable(); }

}  // namespace mk::sound::kwd

namespace mk::sound {

// Copies exactly 16384 bytes, so the caller's array must be that long and may be freed afterwards.
// Null returns to the default.
void KwdSettings::setKeyMaterial(const uint8_t* bytes) {
  kwd::gKeySet = bytes != nullptr;
  if (bytes) std::memcpy(kwd::gKeyMaterial.data(), bytes, kwd::kKeyMaterialBytes);
}

// Works the same way for 1042 words.
void KwdSettings::setTable(const uint32_t* words) {
  kwd::gTableSet = words != nullptr;
  if (words) std::memcpy(kwd::gTable.data(), words, sizeof kwd::gTable);
}

}  // namespace mk::sound
