// The remote debug link's receive side: any datagram is judged by the reader without reading past
// what came, and the bodies it takes feed one incoming long message, which never grows past its
// limit nor writes outside its data.
//
// Input: a sequence of datagrams, each a 2-byte little-endian length and that many bytes. A length
// with its top bit set gets the direct marker written over its first 16 bytes, so the fuzzer need
// not find the marker to reach the assembler.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "brisk/fw/debug/vadelmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using brisk::fw::debug::LongMessage;
  using brisk::fw::debug::VadelManager;
  using brisk::fw::debug::VadelPacket;
  uint8_t marker[VadelPacket::kMarkerBytes] = {};
  std::memcpy(marker, VadelManager::kDirectMarker, sizeof VadelManager::kDirectMarker - 1);
  LongMessage message;
  size_t at = 0;
  while (at + 2 <= size) {
    const unsigned word = unsigned(data[at]) | unsigned(data[at + 1]) << 8;
    at += 2;
    size_t length = word & 0x7FFF;
    if (length > size - at) length = size - at;
    // What a receive leaves in the buffer: the datagram's bytes, the rest of the buffer untouched.
    VadelPacket packet;
    std::memcpy(packet.bytes, data + at, length < sizeof packet.bytes ? length : sizeof packet.bytes);
    if (word & 0x8000) std::memcpy(packet.bytes, marker, sizeof marker);
    at += length;
    if (!brisk::fw::debug::acceptDatagram(packet, int(length), marker)) continue;
    const int body = packet.bodySize();
    if (body < 0 || body > int(VadelPacket::kBodyBytes) || body > int(length) - int(VadelPacket::kHeaderBytes))
      std::abort();
    const std::string name = packet.name();
    if (name.compare(0, 1, "_") == 0) continue;
    const LongMessage::Feed result = message.feed(name, packet.body(), body);
    if (message.data.size() > LongMessage::kMaxIncomingBytes) std::abort();
    if (!message.name.empty() && message.nextIndex > message.partCount()) std::abort();
    if (result == LongMessage::Feed::Complete) message.reset();
  }
  return 0;
}
