// The responder's packets: any received bytes open or are refused without reading past what came,
// and any packet sealed from the same bytes opens again to the same header and payload.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brisk/responder/responder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace responder;
  std::vector<uint8_t> received(data, data + size);
  if (size <= kPacketBufferBytes) received.resize(kPacketBufferBytes);
  openResponderPacket(received.data(), size);

  uint8_t packet[kPacketBufferBytes] = {};
  std::memcpy(packet, data, std::min(size, sizeof packet));
  setPacketCommand(packet, size > 0 ? data[0] % 6 : 0);
  uint8_t original[kPacketBufferBytes];
  std::memcpy(original, packet, sizeof packet);
  const size_t length = sealResponderPacket(packet);
  if (openResponderPacket(packet, length) != 0) std::abort();
  if (std::memcmp(packet + kCommandOffset, original + kCommandOffset, 12) != 0) std::abort();
  if (std::memcmp(packet + kHeaderBytes, original + kHeaderBytes, length - kHeaderBytes) != 0) std::abort();
  return 0;
}
