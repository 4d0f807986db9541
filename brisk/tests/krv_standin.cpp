#include "brisk/tests/krv_standin.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace brisk::fw::testing {

namespace pnet = platform::net;

namespace {

constexpr size_t kHeader = 64;
constexpr size_t kPacket = 1088;
constexpr int kPorts = 8;

void putBig(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
uint32_t getBig(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::string fieldText(const uint8_t* p, size_t size) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, size));
}

std::optional<pnet::Socket> boundUdp(uint16_t port) {
  auto socket = pnet::openUdp(AF_INET);
  if (!socket) return std::nullopt;
  const pnet::SocketAddress address = pnet::SocketAddress::loopback(port);
  if (::bind(socket->fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) return std::nullopt;
  return socket;
}

}  // namespace

std::vector<uint8_t> KrvStandin::encode(const std::string& marker, const std::string& name, int32_t sequence,
                                        const std::vector<uint8_t>& body) {
  // The wire form: the 1088-byte packet, then as many zero bytes as the body is long.
  std::vector<uint8_t> bytes(kPacket + body.size(), 0);
  std::memcpy(bytes.data(), marker.data(), std::min<size_t>(marker.size(), 16));
  std::memcpy(bytes.data() + 16, name.data(), std::min<size_t>(name.size(), 15));
  putBig(bytes.data() + 32, uint32_t(sequence));
  putBig(bytes.data() + 36, uint32_t(body.size()));
  if (!body.empty()) std::memcpy(bytes.data() + kHeader, body.data(), std::min<size_t>(body.size(), kPacket - kHeader));
  return bytes;
}

bool KrvStandin::decode(const uint8_t* bytes, size_t length, Datagram* out) {
  if (length < kHeader) return false;
  out->marker = fieldText(bytes, 16);
  out->name = fieldText(bytes + 16, 16);
  out->sequence = int32_t(getBig(bytes + 32));
  const uint32_t size = getBig(bytes + 36);
  if (size > 1024 || kHeader + size > length) return false;
  out->body.assign(bytes + kHeader, bytes + kHeader + size);
  out->wireBytes = length;
  return true;
}

KrvStandin::KrvStandin(std::string serial, unsigned answeringFlushPorts)
    : serial_(std::move(serial)), answering_(answeringFlushPorts) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100 && basePort_ == 0; ++attempt) {
    const int base = 20000 + int(random() % 20000) * 2;
    std::vector<pnet::Socket> sockets;
    for (int i = 0; i < kPorts; ++i) {
      auto socket = boundUdp(uint16_t(base + i));
      if (!socket) break;
      sockets.push_back(std::move(*socket));
    }
    if (sockets.size() != size_t(kPorts)) continue;
    ports_ = std::move(sockets);
    basePort_ = base;
  }
  for (int i = 0; i < 2; ++i) {
    if (auto socket = boundUdp(0)) clients_.push_back(std::move(*socket));
  }
  if (basePort_ != 0) thread_ = std::thread([this] { serve(); });
}

KrvStandin::~KrvStandin() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void KrvStandin::serve() {
  std::vector<const pnet::Socket*> all;
  for (const pnet::Socket& socket : ports_) all.push_back(&socket);
  for (const pnet::Socket& socket : clients_) all.push_back(&socket);
  std::vector<uint8_t> buffer(65536);
  while (!stop_.load()) {
    bool ready[16] = {};
    if (pnet::waitReadableAny(all.data(), all.size(), ready, 20) <= 0) continue;
    for (size_t i = 0; i < all.size(); ++i) {
      if (!ready[i]) continue;
      pnet::SocketAddress from;
      const ptrdiff_t n = pnet::receiveDatagram(*all[i], buffer.data(), buffer.size(), &from);
      if (n < 0) continue;
      const std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
      if (i < ports_.size()) onHost(int(i), bytes, from);
      else onDirect(int(i - ports_.size()), bytes, from);
    }
  }
}

void KrvStandin::onHost(int index, const std::vector<uint8_t>& bytes, const pnet::SocketAddress& from) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index % 2 == 1) {
    logLines_.emplace_back(bytes.begin(), bytes.end());
    return;
  }
  Datagram datagram;
  if (!decode(bytes.data(), bytes.size(), &datagram) || datagram.marker != serial_) return;
  datagram.fromPort = from.port();
  if (datagram.name == "_flush") {
    flushArrivals_.push_back(basePort_ + index);
    if ((answering_ >> (index / 2) & 1) == 0) return;
    packetIndex_ = index;
    game_ = from;
    const auto ack = encode(serial_, "_ack", datagram.sequence, {});
    pnet::sendDatagram(ports_[size_t(index)], from, ack.data(), ack.size());
    return;
  }
  if (index != packetIndex_) return;
  if (datagram.name.compare(0, 4, "_ack") == 0) {
    hostAcks_.push_back(datagram);
    return;
  }
  hostRequests_.push_back(datagram);
  if (!acknowledging_) return;
  const auto ack = encode(serial_, "_ack", datagram.sequence, {});
  pnet::sendDatagram(ports_[size_t(index)], from, ack.data(), ack.size());
}

void KrvStandin::onDirect(int client, const std::vector<uint8_t>& bytes, const pnet::SocketAddress& from) {
  std::lock_guard<std::mutex> lock(mutex_);
  Datagram datagram;
  if (!decode(bytes.data(), bytes.size(), &datagram)) return;
  datagram.fromPort = from.port();
  if (datagram.name.compare(0, 4, "_ack") == 0) {
    directAcks_.push_back(datagram);
    return;
  }
  directRequests_.push_back(datagram);
  std::vector<uint8_t> body(directAckBody_.begin(), directAckBody_.end());
  body.push_back(0);
  const auto ack = encode("#VADEL-DIRECT#", "_ack", datagram.sequence, body);
  pnet::sendDatagram(clients_[size_t(client)], from, ack.data(), ack.size());
}

std::vector<int> KrvStandin::flushArrivals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flushArrivals_;
}

int KrvStandin::packetPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packetIndex_ < 0 ? 0 : basePort_ + packetIndex_;
}

std::vector<std::string> KrvStandin::logLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logLines_;
}

std::vector<KrvStandin::Datagram> KrvStandin::hostRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hostRequests_;
}

std::vector<KrvStandin::Datagram> KrvStandin::hostAcks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hostAcks_;
}

void KrvStandin::setAcknowledging(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  acknowledging_ = on;
}

void KrvStandin::setAnsweringFlushPorts(unsigned mask) {
  std::lock_guard<std::mutex> lock(mutex_);
  answering_ = mask;
}

void KrvStandin::sendHostRequest(const std::string& name, int32_t sequence, const std::vector<uint8_t>& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (packetIndex_ < 0) return;
  const auto bytes = encode(serial_, name, sequence, body);
  pnet::sendDatagram(ports_[size_t(packetIndex_)], game_, bytes.data(), bytes.size());
}

void KrvStandin::sendDirect(int directPort, const std::string& name, int32_t sequence,
                            const std::vector<uint8_t>& body, int client, const std::string& marker) {
  sendDirectRaw(directPort, encode(marker, name, sequence, body), client);
}

void KrvStandin::sendDirectRaw(int directPort, const std::vector<uint8_t>& bytes, int client) {
  const pnet::SocketAddress to = pnet::SocketAddress::loopback(uint16_t(directPort));
  pnet::sendDatagram(clients_[size_t(client)], to, bytes.data(), bytes.size());
}

std::vector<KrvStandin::Datagram> KrvStandin::directAcks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return directAcks_;
}

std::vector<KrvStandin::Datagram> KrvStandin::directRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return directRequests_;
}

void KrvStandin::setDirectAckBody(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  directAckBody_ = text;
}

}  // namespace brisk::fw::testing
