#include "brisk/tests/content_standin.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "brisk/fw/util/bigendian.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/md5.h"
#include "brisk/tests/loopback_ports.h"
#include "platform/os/random.h"

namespace brisk::fw::testing {

namespace {

using client::kPacketHeaderBytes;
using util::getBig32;
using util::putBig32;

std::string keyName(const uint8_t id[16]) { return std::string(reinterpret_cast<const char*>(id), 16); }

}  // namespace

int ContentStandin::Keys::getPayloadKey(const uint8_t keyId[16], uint8_t out[client::kPayloadKeyBytes]) {
  const auto found = issued.find(keyName(keyId));
  if (found == issued.end()) {
    std::memset(out, 0, client::kPayloadKeyBytes);
    return -1;
  }
  std::memcpy(out, found->second.payloadKey, client::kPayloadKeyBytes);
  return 0;
}

ContentStandin::ContentStandin() {
  // Five consecutive ports, each open for datagrams and connections.
  basePort_ = takeLoopbackPortRun(kPorts, [this](uint16_t first) {
    std::vector<platform::net::Socket> udp;
    std::vector<platform::net::Socket> listeners;
    for (int i = 0; i < kPorts; ++i) {
      const uint16_t port = uint16_t(first + i);
      std::optional<platform::net::Socket> datagrams = bindLoopbackUdp(port);
      std::optional<platform::net::Socket> listener =
          platform::net::listenTcp(platform::net::SocketAddress::loopback(port));
      if (!datagrams || !listener) return false;
      udp.push_back(std::move(*datagrams));
      listeners.push_back(std::move(*listener));
    }
    udp_ = std::move(udp);
    listeners_ = std::move(listeners);
    return true;
  });
  std::optional<platform::net::Socket> foreign = bindLoopbackUdp(0);
  if (!foreign) basePort_ = 0;
  if (basePort_ == 0) return;
  foreign_ = std::move(*foreign);
  thread_ = std::thread([this] { serve(); });
}

ContentStandin::~ContentStandin() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string ContentStandin::serverSetting() const { return "127.0.0.1:" + std::to_string(basePort_); }

void ContentStandin::setScript(uint32_t command, const Script& script) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_[command] = script;
}

void ContentStandin::setListTexts(const std::string (&texts)[4]) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < 4; ++i) listTexts_[i] = texts[i];
}

std::vector<ContentStandin::Arrival> ContentStandin::arrivals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return arrivals_;
}

int ContentStandin::connectionsAccepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

client::AccountKey ContentStandin::lastIssuedKey() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastKey_;
}

client::AccountKey ContentStandin::issueKey() {
  client::AccountKey key;
  platform::os::randomBytes(key.keyId, sizeof key.keyId);
  platform::os::randomBytes(key.payloadKey, sizeof key.payloadKey);
  util::Md5 md5;
  util::md5UpdateAll(md5, key.keyId, sizeof key.keyId);
  const auto& check = util::keySettings().accountKeyCheck;
  util::md5UpdateAll(md5, check.data(), check.size());
  md5.final(key.keyCheck);
  keys_.issued[keyName(key.keyId)] = key;
  lastKey_ = key;
  return key;
}

void ContentStandin::reply(int index, const platform::net::SocketAddress* to, Connection* connection,
                           const uint8_t* request, uint32_t command, int32_t status,
                           const std::vector<uint8_t>& payload, const Script& script) {
  alignas(8) uint8_t packet[client::kPacketMaxBytes] = {};
  putBig32(packet + client::kPacketCommand, command);
  putBig32(packet + client::kPacketStatus, uint32_t(status));
  std::memcpy(packet + client::kPacketKeyId, request + client::kPacketKeyId, 32);
  std::memcpy(packet + kPacketHeaderBytes, payload.data(),
              std::min(payload.size(), client::packetPayloadLength(command)));
  const int length = client::sealPacket(packet, &keys_);
  if (length <= 0) return;
  if (script.damagedReply) packet[length / 2] ^= 0x10;
  if (connection == nullptr) {
    platform::net::sendDatagram(script.foreignPortFirst ? foreign_ : udp_[index], *to, packet, size_t(length));
    return;
  }
  uint8_t frame[4 + client::kPacketMaxBytes];
  putBig32(frame, uint32_t(length));
  std::memcpy(frame + 4, packet, size_t(length));
  const size_t bytes = script.closeMidFrame ? 4 + size_t(length) / 2 : 4 + size_t(length);
  platform::net::sendAll(connection->socket, frame, bytes);
  if (script.closeMidFrame) connection->socket.close();
}

void ContentStandin::handle(uint8_t* packet, size_t length, int index, const platform::net::SocketAddress* from,
                            Connection* connection) {
  if (client::openPacket(packet, length, &keys_) != 0) return;
  const uint32_t command = getBig32(packet + client::kPacketCommand);
  Script script;
  int seen = 0;
  std::string texts[4];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Arrival arrival;
    arrival.port = uint16_t(basePort_ + index);
    arrival.tcp = connection != nullptr;
    arrival.connection = connection != nullptr ? connection->number : -1;
    arrival.command = command;
    arrival.payload.assign(packet + kPacketHeaderBytes, packet + length);
    arrivals_.push_back(arrival);
    if (const auto found = scripts_.find(command); found != scripts_.end()) script = found->second;
    seen = seen_[command]++;
    for (int i = 0; i < 4; ++i) texts[i] = listTexts_[i];
  }
  if (seen < script.silentCount) return;
  if (script.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script.delayMs));

  std::vector<uint8_t> payload;
  if (command == 6 || command == 74) {
    std::lock_guard<std::mutex> lock(mutex_);
    const client::AccountKey key = issueKey();
    payload.assign(key.keyId, key.keyId + 16);
    payload.insert(payload.end(), key.keyCheck, key.keyCheck + 16);
    payload.insert(payload.end(), key.payloadKey, key.payloadKey + client::kPayloadKeyBytes);
  } else if (command == 76) {
    payload.resize(1024);
    for (int i = 0; i < 4; ++i) std::memcpy(payload.data() + 256 * i, texts[i].data(), std::min<size_t>(texts[i].size(), 255));
  } else if (command != 0 && command != 70 && command != 72) {
    return;
  }
  if (script.wrongCommandFirst) {
    Script plain;
    reply(index, from, connection, packet, command == 0 ? 73 : 1, 0, {0}, plain);
  }
  if (script.foreignPortFirst && connection == nullptr) {
    Script foreign;
    foreign.foreignPortFirst = true;
    reply(index, from, connection, packet, command + 1, script.status, payload, foreign);
  }
  Script last;
  last.closeMidFrame = script.closeMidFrame;
  last.damagedReply = script.damagedReply;
  reply(index, from, connection, packet, command + 1, script.status, payload, last);
}

void ContentStandin::serve() {
  alignas(8) uint8_t packet[65536];
  int nextConnection = 0;
  while (!stop_) {
    std::vector<pollfd> watched;
    for (const platform::net::Socket& socket : udp_) watched.push_back({socket.fd(), POLLIN, 0});
    for (const platform::net::Socket& socket : listeners_) watched.push_back({socket.fd(), POLLIN, 0});
    for (const Connection& connection : connections_) watched.push_back({connection.socket.fd(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
    for (int i = 0; i < kPorts; ++i) {
      if ((watched[size_t(i)].revents & POLLIN) == 0) continue;
      platform::net::SocketAddress from;
      const ptrdiff_t received = platform::net::receiveDatagram(udp_[size_t(i)], packet, sizeof packet, &from);
      if (received > 0) handle(packet, size_t(received), i, &from, nullptr);
    }
    for (int i = 0; i < kPorts; ++i) {
      if ((watched[size_t(kPorts + i)].revents & POLLIN) == 0) continue;
      std::optional<platform::net::Socket> accepted = platform::net::acceptConnection(listeners_[size_t(i)], 0);
      if (!accepted) continue;
      Connection connection;
      connection.socket = std::move(*accepted);
      connection.port = uint16_t(basePort_ + i);
      connection.number = nextConnection++;
      connections_.push_back(std::move(connection));
      std::lock_guard<std::mutex> lock(mutex_);
      ++accepted_;
    }
    for (size_t c = 0; c + 2 * kPorts < watched.size(); ++c) {
      if ((watched[2 * kPorts + c].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Connection& connection = connections_[c];
      uint8_t bytes[4096];
      const ptrdiff_t n = platform::net::receiveSome(connection.socket, bytes, sizeof bytes);
      if (n <= 0) {
        connection.socket.close();
        continue;
      }
      connection.pending.insert(connection.pending.end(), bytes, bytes + n);
      while (connection.socket.valid() && connection.pending.size() >= 4) {
        const uint32_t length = getBig32(connection.pending.data());
        if (length > sizeof packet) {
          connection.socket.close();
          break;
        }
        if (connection.pending.size() < 4 + size_t(length)) break;
        std::memcpy(packet, connection.pending.data() + 4, length);
        connection.pending.erase(connection.pending.begin(), connection.pending.begin() + 4 + length);
        handle(packet, length, connection.port - basePort_, nullptr, &connection);
      }
    }
    std::erase_if(connections_, [](const Connection& connection) { return !connection.socket.valid(); });
  }
}

}  // namespace brisk::fw::testing
