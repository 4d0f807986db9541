// The network links' costs: sealing and opening a responder packet against a content client packet
// of the same payload size class, and a content request's round trip on loopback.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "brisk/fw/client/clientconnection.h"
#include "brisk/fw/client/packetcipher.h"
#include "brisk/responder/responder.h"
#include "client_test_application.h"
#include "content_standin.h"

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

// A content request's round trip on loopback (server check, opened and answered by the in-process
// content server), over datagrams and over one kept TCP connection.
void BM_ContentRoundTrip(benchmark::State& state) {
  namespace client = brisk::fw::client;
  const bool tcp = state.range(0) != 0;
  static brisk::fw::testing::ContentStandin server;
  const std::string folder = std::filesystem::temp_directory_path() / ("net_link_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder + "/system");
  brisk::fw::testing::FolderApplication application(folder);
  application.server = server.serverSetting();
  client::ClientConnection connection;
  connection.setApplication(&application);
  connection.setInitialised(true);
  connection.setTransport(tcp);
  const auto exchange = [&] {
    connection.clearHeaders();
    connection.sendBuffer()[client::kPacketCommand + 3] = 0;
    return connection.exchangeRequest(1);
  };
  // The first exchange fetches the account key.
  if (!server.ready() || exchange() != client::kExchangeSuccess) state.SkipWithError("no content server");
  for (auto _ : state) {
    if (exchange() != client::kExchangeSuccess) state.SkipWithError("no reply");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ContentRoundTrip)->Arg(0)->Arg(1)->ArgName("tcp")->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
