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
  // Sealing writes the packet's length; command and status come back as they were.
  if (packetCommand(packet) != packetCommand(original) || packetStatus(packet) != packetStatus(original)) std::abort();
  const uint8_t* field = packet + kLengthOffset;
  if ((size_t(field[0]) << 24 | size_t(field[1]) << 16 | size_t(field[2]) << 8 | field[3]) != length) std::abort();
  if (std::memcmp(packet + kHeaderBytes, original + kHeaderBytes, length - kHeaderBytes) != 0) std::abort();
  return 0;
}
