#pragma once

#include <cstdint>

#include "zu/foundation/api.h"

// Reflected CRC-32 (polynomial 0xEDB88320, as in IEEE 802.3 and zlib). Seed 0 gives the standard
// checksum; passing a previous result as the seed continues it over the following bytes. Every key the
// engine compares (pack keys, property names, interned strings) is identified by this value alone.
// Exported: the game program's framework computes its CRC-32 with it.
ZU_API uint32_t zuCrc32(const void* bytes, uint64_t length, uint32_t seed = 0);

// Reflected CRC-16 with polynomial 0xA001 (CRC-16/USB with seed 0); a previous result as the seed
// continues it. Fills the last two bytes of fixed-size short names and file keys.
uint16_t zuCrc16(const void* bytes, uint64_t length, uint16_t seed = 0);
