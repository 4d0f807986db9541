#pragma once

#include <cstdint>

namespace mk::gui {

// The standard reflected CRC-32 (polynomial 0xEDB88320, as zlib and PNG compute it) that keys the
// GUI's caches. A length of 0 or less gives 0.
uint32_t crc32Buffer(const void* data, int32_t length);

}  // namespace mk::gui
