#pragma once

#include <cstdint>

// The key material and cipher table of kwd files: the settings of KwdSettings, or the project's
// defaults, which are made from a fixed seed so the library and the kwd writer share one source.
namespace mk::sound::kwd {

constexpr int kKeyMaterialBytes = 16384;
constexpr int kTableWords = 1042;

const uint8_t* keyMaterial();
const uint32_t* cipherTable();

// The defaults, whatever the settings say.
const uint8_t* defaultKeyMaterial();
const uint32_t* defaultCipherTable();

}  // namespace mk::sound::kwd
