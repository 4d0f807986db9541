// The network links' packet costs: sealing and opening a responder packet against a content
// client packet of the same payload size class.
#include <benchmark/benchmark.h>

#include <cstring>

#include "brisk/fw/client/packetcipher.h"
#include "brisk/responder/responder.h"

namespace {

void BM_ResponderSealOpen(benchmark::State& state) {
  uint8_t packet[responder::kPacketBufferBytes];
  for (auto _ : state) {
    std::memset(packet, 0, sizeof packet);
    responder::setPacketCommand(packet, responder::kCommandTextQuery);
    std::memcpy(packet + responder::kHeaderBytes, "where is the patch", 18);
    responder::stampResponderPacket(packet);
    const size_t length = responder::sealResponderPacket(packet);
    if (responder::openResponderPacket(packet, length) != 0) state.SkipWithError("did not open");
    benchmark::DoNotOptimize(packet);
  }
}
BENCHMARK(BM_ResponderSealOpen);

// Command 6 carries the default payload key, so no account is needed.
void BM_ContentPacketSealOpen(benchmark::State& state) {
  uint8_t packet[brisk::fw::client::kPacketMaxBytes];
  for (auto _ : state) {
    std::memset(packet, 0, sizeof packet);
    packet[brisk::fw::client::kPacketCommand + 3] = 6;
    const int length = brisk::fw::client::sealPacket(packet);
    if (length <= 0 || brisk::fw::client::openPacket(packet, size_t(length)) != 0) state.SkipWithError("did not open");
    benchmark::DoNotOptimize(packet);
  }
}
BENCHMARK(BM_ContentPacketSealOpen);

}  // namespace

BENCHMARK_MAIN();
