// openPacket over any received bytes: a packet that fails to open is refused, never read past.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "brisk/fw/client/packetcipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buffer(brisk::fw::client::kPacketMaxBytes, 0);
  std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
  brisk::fw::client::openPacket(buffer.data(), size);
  return 0;
}
