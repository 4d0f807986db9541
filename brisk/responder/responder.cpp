#include "brisk/responder/responder.h"

#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "brisk/fw/util/bigendian.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/semaphore.h"
#include "crypto/block_cipher.h"
#include "platform/net/socket.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"

namespace responder {

namespace {

using brisk::fw::util::getBig32;
using brisk::fw::util::keySettings;
using brisk::fw::util::Md5;
using brisk::fw::util::md5UpdateAll;
using brisk::fw::util::putBig32;

// The program's start as the stamps count it.
const int64_t kProgramStartCounter = platform::os::performanceCounter();

void putLittle(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i, value >>= 8) out[i] = uint8_t(value);
}

uint32_t getLittle32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// MD5 over the packet's bytes from 48 to its end, then the digest text.
void packetDigest(const uint8_t* packet, size_t length, uint8_t out[16]) {
  const auto& text = keySettings().responderDigestText;
  Md5 md5;
  md5UpdateAll(md5, packet + kDigestedFrom, length - kDigestedFrom);
  md5UpdateAll(md5, text.data(), text.size());
  md5.final(out);
}

}  // namespace

// MD5 of the length's bits 8-15, 24-31, 16-23 and 0-7, then the table.
void responderLengthKey(size_t length, uint8_t out[16]) {
  const uint32_t n = uint32_t(length);
  const uint8_t order[4] = {uint8_t(n >> 8), uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n)};
  const auto& table = keySettings().responderLengthKeyTable;
  Md5 md5;
  md5UpdateAll(md5, order, sizeof order);
  md5UpdateAll(md5, table.data(), table.size());
  md5.final(out);
}

namespace {

void scheduleKey(qel::crypto::CipherState& state, const uint8_t key[16]) {
  const brisk::fw::util::KeySettings& keys = keySettings();
  uint32_t table[qel::crypto::kCipherWords];
  for (size_t i = 0; i < qel::crypto::kCipherWords; ++i) table[i] = keys.responderCipherWord(i);
  qel::crypto::cipherKeySchedule(state, table, key, 16);
}

bool sameEndpoint(const platform::net::SocketAddress& a, const platform::net::SocketAddress& b) {
  if (a.storage.ss_family != b.storage.ss_family || a.port() != b.port()) return false;
  if (a.storage.ss_family == AF_INET)
    return std::memcmp(&reinterpret_cast<const sockaddr_in&>(a.storage).sin_addr,
                       &reinterpret_cast<const sockaddr_in&>(b.storage).sin_addr, 4) == 0;
  return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a.storage).sin6_addr,
                     &reinterpret_cast<const sockaddr_in6&>(b.storage).sin6_addr, 16) == 0;
}

void setPort(platform::net::SocketAddress& address, uint16_t port) {
  if (address.storage.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in&>(address.storage).sin_port = htons(port);
  else
    reinterpret_cast<sockaddr_in6&>(address.storage).sin6_port = htons(port);
}

// The first IPv4 address, or else the first IPv6 address that is not all zero and whose first byte
// is below 254.
std::optional<platform::net::SocketAddress> resolveResponderHost(const std::string& host) {
  std::vector<platform::net::SocketAddress> found;
  if (platform::net::resolveAll(host, found) != 0) return std::nullopt;
  for (const auto& address : found)
    if (address.storage.ss_family == AF_INET) return address;
  for (const auto& address : found) {
    if (address.storage.ss_family != AF_INET6) continue;
    const auto* bytes = reinterpret_cast<const sockaddr_in6&>(address.storage).sin6_addr.s6_addr;
    const bool allZero = std::all_of(bytes, bytes + 16, [](uint8_t b) { return b == 0; });
    if (!allZero && bytes[0] < 254) return address;
  }
  return std::nullopt;
}

// 16 packets, one slot always free; a packet put into a full ring is dropped.
struct PacketRing {
  static constexpr unsigned kSlots = 16;
  uint8_t slots[kSlots][kPacketBufferBytes];
  unsigned read = 0;
  unsigned write = 0;
  std::mutex mutex;

  // Both under the caller's lock of `mutex`.
  void put(const uint8_t* packet) {
    const unsigned next = (write + 1) & (kSlots - 1);
    if (next == read) return;
    std::memcpy(slots[write], packet, kPacketBufferBytes);
    write = next;
  }
  bool take(uint8_t* packet) {
    if (read == write) return false;
    std::memcpy(packet, slots[read], kPacketBufferBytes);
    read = (read + 1) & (kSlots - 1);
    return true;
  }
};

std::mutex gLiveMutex;
std::vector<Context*>& liveContexts() {
  static std::vector<Context*> contexts;  // empty by the end: the main frame's finalise destroys every context
  return contexts;
}

}  // namespace

ResponderSettings& responderSettings() {
  static ResponderSettings settings;
  return settings;
}

size_t payloadLength(uint32_t command) {
  if (command == 3 || command == 4) return kTextBytes;
  if (command == 1 || command == 2) return kPairBytes;
  return 0;
}

uint32_t packetCommand(const uint8_t* packet) { return getBig32(packet + kCommandOffset); }
int32_t packetStatus(const uint8_t* packet) { return int32_t(getLittle32(packet + kStatusOffset)); }
void setPacketCommand(uint8_t* packet, uint32_t command) { putBig32(packet + kCommandOffset, command); }
void setPacketStatus(uint8_t* packet, int32_t status) { putLittle(packet + kStatusOffset, uint32_t(status), 4); }

void stampResponderPacket(uint8_t* packet) {
  const int64_t micros = (platform::os::performanceCounter() - kProgramStartCounter) / 1000;
  uint8_t time[8];
  putLittle(time, uint64_t(micros), 8);
  const auto& text = keySettings().responderStampText;
  Md5 md5;
  md5UpdateAll(md5, text.data(), text.size());
  md5UpdateAll(md5, time, sizeof time);
  md5.final(packet + kStampOffset);
}

size_t sealResponderPacket(uint8_t* packet) {
  const size_t payload = payloadLength(packetCommand(packet));
  packet[45] = 6;
  packet[46] = 3;
  const size_t n = kHeaderBytes + payload;
  putBig32(packet + kLengthOffset, uint32_t(n));
  responderEncryptBuffer(packet + kStampOffset, packet + kHeaderBytes, payload);
  packetDigest(packet, n, packet + kDigestOffset);
  uint8_t key[16];
  responderLengthKey(n, key);
  responderEncryptBuffer(key, packet, n);
  return n;
}

int openResponderPacket(uint8_t* packet, size_t length) {
  if (length > kMaxPacketBytes) return kOpenTooLong;
  uint8_t key[16];
  responderLengthKey(length, key);
  responderDecryptBuffer(key, packet, length);
  // A packet too short to hold its length field cannot name the right length.
  if (length < kLengthOffset + 4 || getBig32(packet + kLengthOffset) != length) return kOpenLengthMismatch;
  if (length < kHeaderBytes) return kOpenTooShort;
  uint8_t digest[16];
  packetDigest(packet, length, digest);
  if (std::memcmp(digest, packet + kDigestOffset, 16) != 0) return kOpenDigestMismatch;
  responderDecryptBuffer(packet + kStampOffset, packet + kHeaderBytes, length - kHeaderBytes);
  return 0;
}

void responderEncryptBuffer(const uint8_t key[16], uint8_t* data, size_t length) {
  const auto& table = keySettings().responderXorTable;
  for (size_t i = 0; i < length; ++i) data[i] ^= table[i & 511];
  qel::crypto::CipherState state;
  scheduleKey(state, key);
  qel::crypto::cipherEncryptBlocks(state, data, length);
  for (size_t i = 1; i < length; ++i) data[i] ^= data[i - 1];
}

void responderDecryptBuffer(const uint8_t key[16], uint8_t* data, size_t length) {
  for (size_t i = length; i-- > 1;) data[i] ^= data[i - 1];
  qel::crypto::CipherState state;
  scheduleKey(state, key);
  qel::crypto::cipherDecryptBlocks(state, data, length);
  const auto& table = keySettings().responderXorTable;
  for (size_t i = 0; i < length; ++i) data[i] ^= table[i & 511];
}

uint32_t responderRandom() {
  static std::atomic<uint32_t> counter{0};
  uint8_t input[12];
  putLittle(input, counter.fetch_add(1), 4);
  putLittle(input + 4, uint64_t(std::time(nullptr)), 8);
  Md5 md5;
  md5UpdateAll(md5, input, sizeof input);
  uint8_t digest[16];
  md5.final(digest);
  return getLittle32(digest) ^ getLittle32(digest + 4) ^ getLittle32(digest + 8) ^ getLittle32(digest + 12);
}

// One use of the responder: its address, socket, packet rings and worker, and the state of the query
// the frame thread polls.
class Context {
 public:
  explicit Context(ServerAddress address) : address_(std::move(address)) {
    worker_ = std::thread([this] { runWorker(); });
  }
  virtual ~Context() {
    stop_ = true;
    semaphore_.close();
    worker_.join();
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  int query(const char* text, std::string* reply);

 private:
  void runWorker();
  int exchange(uint8_t* packet);
  bool takeReply(uint8_t* packet);

  ServerAddress address_;
  // The worker's own.
  std::optional<platform::net::SocketAddress> resolved_;
  platform::net::Socket socket_;
  // Large enough for any datagram, so one from elsewhere is read whole and passed over.
  uint8_t datagram_[65536];

  PacketRing requests_;
  PacketRing replies_;
  brisk::fw::Semaphore semaphore_;
  std::atomic<bool> stop_{false};
  std::thread worker_;

  // The frame thread's own.
  int state_ = 0;
  int failures_ = 0;
  int lastError_ = 0;
  int64_t failedAt_ = 0;
};

void Context::runWorker() {
  platform::os::setCurrentThreadName("responder");
  uint8_t packet[kPacketBufferBytes];
  while (true) {
    semaphore_.wait();
    if (stop_) return;
    while (true) {
      {
        std::lock_guard<std::mutex> lock(requests_.mutex);
        if (!requests_.take(packet)) break;
      }
      const uint32_t command = packetCommand(packet);
      const int code = exchange(packet);
      if (code < 0) {
        std::memset(packet + kDigestOffset, 0, kCommandOffset - kDigestOffset);
        std::memset(packet + 44, 0, kHeaderBytes - 44);
        setPacketCommand(packet, command + 1);
        putBig32(packet + kLengthOffset, 0);
        setPacketStatus(packet, code);
        std::lock_guard<std::mutex> lock(replies_.mutex);
        replies_.put(packet);
      }
    }
  }
}

int Context::exchange(uint8_t* packet) {
  if (!resolved_) {
    resolved_ = resolveResponderHost(address_.host);
    if (!resolved_) return kErrorResolve;
  }
  const int family = resolved_->storage.ss_family;
  if (!socket_.valid()) {
    std::optional<platform::net::Socket> opened = platform::net::openUdp(family);
    if (!opened) return kErrorSocket;
    socket_ = std::move(*opened);
  }
  const uint32_t command = packetCommand(packet);
  stampResponderPacket(packet);
  const size_t length = sealResponderPacket(packet);

  platform::net::SocketAddress to = *resolved_;
  const unsigned span = unsigned(std::max<int>(address_.lastPort - address_.firstPort, 0)) + 1;
  setPort(to, uint16_t(address_.firstPort + responderRandom() % span));
  if (!platform::net::sendDatagram(socket_, to, packet, length)) {
    if (errno != EPIPE) return kErrorSend;
    std::optional<platform::net::Socket> opened = platform::net::openUdp(family);
    if (!opened) return kErrorSend;
    socket_ = std::move(*opened);
    if (!platform::net::sendDatagram(socket_, to, packet, length)) return kErrorSend;
  }

  // Only a reply from where the query went counts; datagrams from elsewhere, and replies to another
  // command, are passed over while the wait lasts.
  const int64_t deadline =
      platform::os::performanceCounter() + int64_t(responderSettings().replyWaitMs) * 1000000;
  while (true) {
    const int64_t left = deadline - platform::os::performanceCounter();
    if (left <= 0) return kErrorNoReply;
    const int ready = platform::net::waitReadableOrError(socket_, int((left + 999999) / 1000000));
    if (ready == 0) return kErrorNoReply;
    if (ready < 0) return kErrorReceive;
    platform::net::SocketAddress from;
    const ptrdiff_t received = platform::net::receiveDatagram(socket_, datagram_, sizeof datagram_, &from);
    if (received < 0) return kErrorReceive;
    if (!sameEndpoint(from, to)) continue;
    if (size_t(received) > kMaxPacketBytes) return kErrorReceive;
    std::memcpy(packet, datagram_, size_t(received));
    if (openResponderPacket(packet, size_t(received)) != 0) return kErrorReceive;
    if (packetCommand(packet) != command + 1) continue;
    std::lock_guard<std::mutex> lock(replies_.mutex);
    replies_.put(packet);
    return 0;
  }
}

bool Context::takeReply(uint8_t* packet) {
  std::lock_guard<std::mutex> lock(replies_.mutex);
  for (unsigned i = replies_.read; i != replies_.write; i = (i + 1) & (PacketRing::kSlots - 1)) {
    if (packetCommand(replies_.slots[i]) != kCommandTextReply) continue;
    std::memcpy(packet, replies_.slots[i], kPacketBufferBytes);
    return true;
  }
  return false;
}

int Context::query(const char* text, std::string* reply) {
  switch (state_) {
    case 0:
      failures_ = 0;
      state_ = 1;
      [[fallthrough]];
    case 1: {
      uint8_t packet[kPacketBufferBytes] = {};
      setPacketCommand(packet, kCommandTextQuery);
      if (text != nullptr) std::memcpy(packet + kHeaderBytes, text, strnlen(text, kTextBytes));
      {
        std::lock_guard<std::mutex> lock(replies_.mutex);
        replies_.read = replies_.write = 0;
      }
      {
        std::lock_guard<std::mutex> lock(requests_.mutex);
        requests_.put(packet);
      }
      semaphore_.post();
      state_ = 2;
      return 0;
    }
    case 2: {
      uint8_t packet[kPacketBufferBytes];
      if (!takeReply(packet)) return 0;
      const int32_t status = packetStatus(packet);
      if (status >= 0) {
        const char* payload = reinterpret_cast<const char*>(packet + kHeaderBytes);
        if (reply != nullptr) reply->assign(payload, strnlen(payload, kTextBytes - 1));
        state_ = 0;
        return 1;
      }
      lastError_ = status;
      state_ = 3;
      [[fallthrough]];
    }
    case 3:
      if (failures_++ > 2) {
        state_ = 0;
        return lastError_;
      }
      failedAt_ = platform::os::performanceCounter();
      state_ = 4;
      return 0;
    case 4:
      if (platform::os::performanceCounter() - failedAt_ > int64_t(responderSettings().retryPauseMs) * 1000000)
        state_ = 1;
      return 0;
  }
  return 0;
}

void ResponderCommon::log(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

ServerAddress ResponderCommon::getServerAddress() { return {"localhost", 51515, 51522}; }

ResponderCommon::~ResponderCommon() = default;

Context* ResponderCommon::createContext() {
  auto* context = new Context(getServerAddress());
  std::lock_guard<std::mutex> lock(gLiveMutex);
  liveContexts().push_back(context);
  return context;
}

ServerAddress ResponderClient::getServerAddress() {
  const ResponderSettings& settings = responderSettings();
  return {settings.conductorHost, settings.firstPort, settings.lastPort};
}

void destroyResponderContext(Context* context) {
  std::vector<Context*> doomed;
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    std::vector<Context*>& live = liveContexts();
    if (context == nullptr) {
      doomed.swap(live);
    } else {
      const auto found = std::find(live.begin(), live.end(), context);
      if (found == live.end()) return;
      live.erase(found);
      doomed.push_back(context);
    }
  }
  for (Context* each : doomed) delete each;
}

size_t liveResponderContexts() {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  return liveContexts().size();
}

int responderQuery(Context* context, const char* query, std::string* reply) {
  return context != nullptr ? context->query(query, reply) : kErrorResolve;
}

}  // namespace responder
