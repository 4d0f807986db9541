// The network links' costs: sealing and opening a responder packet against a content client packet
// of the same payload size class, a content request's round trip on loopback, and a log line
// through the remote debug link against a bare sendto of the same bytes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "brisk/fw/client/clientconnection.h"
#include "brisk/fw/client/packetcipher.h"
#include "brisk/fw/debug/vadelmanager.h"
#include "brisk/responder/responder.h"
#include "brisk/tests/client_test_application.h"
#include "brisk/tests/content_standin.h"
#include "platform/net/socket.h"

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

// A log line as the framework writes them.
constexpr char kLogLine[] = "[vadel] socket ok 12 port=54321 (a log line of the usual length, with a number 42)";

// The tool's end of the link: a flush port that answers the handshake and the log port above it,
// on loopback. The log port is never read; datagrams it cannot hold are dropped by the system.
struct LinkedTool {
  platform::net::Socket flush;
  platform::net::Socket log;
  int flushPort = 0;
  brisk::fw::debug::VadelManager* link = nullptr;

  bool open() {
    for (int base = 40000; base < 50000 && flushPort == 0; base += 2) {
      auto a = platform::net::openUdp(AF_INET);
      auto b = platform::net::openUdp(AF_INET);
      const auto at = platform::net::SocketAddress::loopback(uint16_t(base));
      const auto above = platform::net::SocketAddress::loopback(uint16_t(base + 1));
      if (!a || !b || ::bind(a->fd(), reinterpret_cast<const sockaddr*>(&at.storage), at.length) != 0 ||
          ::bind(b->fd(), reinterpret_cast<const sockaddr*>(&above.storage), above.length) != 0)
        continue;
      flush = std::move(*a);
      log = std::move(*b);
      flushPort = base;
    }
    return flushPort != 0;
  }

  // Answers one "_flush" with its acknowledgement.
  void answerFlush() {
    uint8_t datagram[2112];
    platform::net::SocketAddress from;
    if (platform::net::waitReadable(flush, 5000) <= 0) return;
    const ptrdiff_t n = platform::net::receiveDatagram(flush, datagram, sizeof datagram, &from);
    if (n < 64) return;
    uint8_t ack[1088] = {};
    std::memcpy(ack, datagram, 16);
    std::memcpy(ack + 16, "_ack", 4);
    std::memcpy(ack + 32, datagram + 32, 4);
    platform::net::sendDatagram(flush, from, ack, sizeof ack);
  }
};

LinkedTool& linkedTool() {
  static LinkedTool* tool = [] {
    auto* t = new LinkedTool;
    if (!t->open()) return t;
    auto& settings = brisk::fw::debug::vadelSettings();
    settings.flushBasePort = t->flushPort - 2;  // the first port tried is base + 2
    settings.receiveWaitMs = 50;
    settings.failurePauseMs = 5;
    t->link = new brisk::fw::debug::VadelManager();
    std::thread answer([t] { t->answerFlush(); });
    for (int i = 0; i < 5000 && t->link->connect("127.0.0.1", "BENCHSERIAL") != 1; ++i) {
      t->link->update(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    answer.join();
    return t;
  }();
  return *tool;
}

void BM_VadelSendLog(benchmark::State& state) {
  LinkedTool& tool = linkedTool();
  if (!tool.link || tool.link->logPort() != tool.flushPort + 1) {
    state.SkipWithError("the link did not connect");
    return;
  }
  for (auto _ : state) tool.link->sendLog(kLogLine);
}
BENCHMARK(BM_VadelSendLog);

// The same bytes the link sends, by one sendto from a socket of its own.
void BM_BareSendtoOfALogLine(benchmark::State& state) {
  LinkedTool& tool = linkedTool();
  auto socket = platform::net::openUdp(AF_INET);
  if (!socket || tool.flushPort == 0) {
    state.SkipWithError("no socket");
    return;
  }
  char line[1024];
  const int length = std::snprintf(line, sizeof line, "[%04d] %s", 1, kLogLine);
  const auto to = platform::net::SocketAddress::loopback(uint16_t(tool.flushPort + 1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ::sendto(socket->fd(), line, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to.storage), to.length));
  }
}
BENCHMARK(BM_BareSendtoOfALogLine);

}  // namespace

BENCHMARK_MAIN();
