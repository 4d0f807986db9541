// The remote debug link's transport: sockets, the host link's handshake, the receive and send loops
// of both links, acknowledgement and retransmission, and the main thread's update.
#include "brisk/fw/debug/vadelmanager.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/stringutil.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"

namespace brisk::fw::debug {

namespace {

constexpr int kErrorConnectionReset = -11019;
constexpr int kErrorBadAddress = -11026;

uint32_t getBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void putBig32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}

bool sameAddress(const SocketAddress& a, const SocketAddress& b) {
  if (a.family != b.family || a.family == SocketAddress::kFamilyNone) return false;
  return std::memcmp(a.address, b.address, a.family == SocketAddress::kFamilyIPv4 ? 4 : 16) == 0;
}

// The first four address bytes as one number, as the link's log lines show them.
unsigned firstWord(const SocketAddress& address) {
  if (address.family == SocketAddress::kFamilyNone) return 0xFFFFFFFFu;
  uint32_t word;
  std::memcpy(&word, address.address, 4);
  return word;
}

std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}
VadelManager*& instance() {
  static VadelManager* manager = nullptr;
  return manager;
}

}  // namespace

VadelSettings& vadelSettings() {
  static VadelSettings settings;
  return settings;
}

// ---------------------------------------------------------------------------------------------
// Datagrams

std::string VadelPacket::name() const {
  const char* text = reinterpret_cast<const char*>(bytes + kMarkerBytes);
  return std::string(text, strnlen(text, kNameBytes));
}

int32_t VadelPacket::sequence() const { return int32_t(getBig32(bytes + 32)); }
int32_t VadelPacket::bodySize() const { return int32_t(getBig32(bytes + 36)); }

bool VadelPacket::hasMarker(const uint8_t marker[kMarkerBytes]) const {
  return std::memcmp(bytes, marker, kMarkerBytes) == 0;
}

std::shared_ptr<VadelPacket> VadelPacket::build(const uint8_t marker[kMarkerBytes], const char* name,
                                                int32_t sequence, const void* body, int bodySize) {
  if (bodySize < 0 || size_t(bodySize) > kBodyBytes) {
    reportAssertion("fw/debug/VadelManager", __LINE__, nullptr, "inbodysize <= (int)sizeof(body)");
    return nullptr;
  }
  auto packet = std::make_shared<VadelPacket>();
  std::memcpy(packet->bytes, marker, kMarkerBytes);
  std::strncpy(reinterpret_cast<char*>(packet->bytes + kMarkerBytes), name, kNameBytes - 1);
  putBig32(packet->bytes + 32, uint32_t(sequence));
  putBig32(packet->bytes + 36, uint32_t(bodySize));
  if (bodySize > 0) std::memcpy(packet->bytes + kHeaderBytes, body, size_t(bodySize));
  return packet;
}

bool acceptDatagram(const VadelPacket& packet, int received, const uint8_t marker[VadelPacket::kMarkerBytes]) {
  if (received < int(VadelPacket::kHeaderBytes) || !packet.hasMarker(marker)) return false;
  // Only the first 1088 bytes are the packet; what follows is the sender's padding.
  const int kept = received < int(VadelPacket::kPacketBytes) ? received : int(VadelPacket::kPacketBytes);
  const int32_t body = packet.bodySize();
  return body >= 0 && body <= int32_t(VadelPacket::kBodyBytes) && body <= kept - int(VadelPacket::kHeaderBytes);
}

// ---------------------------------------------------------------------------------------------
// Life

VadelManager::VadelManager(VadelHost host) : host_(std::move(host)) {
  setSerial(vadelSettings().placeholderSerial);
  std::lock_guard<std::mutex> lock(instanceMutex());
  instance() = this;
}

VadelManager::~VadelManager() {
  {
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (instance() == this) instance() = nullptr;
  }
  stopLinkThreads();
  hostLink_.sendSemaphore.close();
  directLink_.sendSemaphore.close();
  for (std::thread* thread : {&hostLink_.receiver, &directLink_.receiver, &hostLink_.sender, &directLink_.sender})
    if (thread->joinable()) thread->join();
  closesocket_l(hostSocket_.exchange(-1));
  closesocket_l(directSocket_.exchange(-1));
}

void VadelManager::stopLinkThreads() {
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    stop_.store(true);
  }
  pauseWake_.notify_all();
  // The receivers wait up to a second for a datagram: their sockets wake them now.
  shutdownRecv_l(hostSocket_.load());
  shutdownRecv_l(directSocket_.load());
}

void VadelManager::attachFrame(frame::RemoteLinkFrame frame) { host_ = std::move(frame); }

void VadelManager::sendLogLine(const char* text) {
  std::lock_guard<std::mutex> lock(instanceMutex());
  if (instance() != nullptr) instance()->sendLog(text);
}

void VadelManager::setSerial(const std::string& serial) {
  std::memset(serial_, 0, sizeof serial_);
  std::memcpy(serial_, serial.data(), std::min(serial.size(), sizeof serial_));
}

std::string VadelManager::serial() const {
  std::lock_guard<std::mutex> lock(peerMutex_);
  return std::string(reinterpret_cast<const char*>(serial_), strnlen(reinterpret_cast<const char*>(serial_), sizeof serial_));
}

void VadelManager::marker(LinkKind kind, uint8_t out[VadelPacket::kMarkerBytes]) const {
  if (kind == LinkKind::Direct) {
    std::memset(out, 0, VadelPacket::kMarkerBytes);
    std::memcpy(out, kDirectMarker, sizeof kDirectMarker - 1);
    return;
  }
  std::lock_guard<std::mutex> lock(peerMutex_);
  std::memcpy(out, serial_, VadelPacket::kMarkerBytes);
}

VadelManager::Peer VadelManager::peer(LinkKind kind) const {
  std::lock_guard<std::mutex> lock(peerMutex_);
  if (kind == LinkKind::Host) return {krvAddress_, krvPacketPort_};
  return {krvDirectAddress_, krvDirectPort_};
}

int VadelManager::logPort() const {
  std::lock_guard<std::mutex> lock(peerMutex_);
  return krvLogPort_;
}

SocketAddress VadelManager::directLocalAddress() const {
  SocketAddress address;
  int port = 0;
  const int socket = directSocket_.load();
  if (socket >= 0) getsockname_l(socket, &address, &port);
  return address;
}

void VadelManager::pause(int milliseconds) const {
  if (milliseconds <= 0) return;
  std::unique_lock<std::mutex> lock(pauseMutex_);
  pauseWake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stop_.load(); });
}

// ---------------------------------------------------------------------------------------------
// Sockets

void VadelManager::openHostSocket() {
  if (hostSocket_.load() >= 0) return;
  std::string hostName;
  SocketAddress address;
  {
    std::lock_guard<std::mutex> lock(peerMutex_);
    hostName = hostName_;
    address = krvAddress_;
  }
  if (hostName.empty()) return;
  std::lock_guard<std::mutex> lock(hostSocketMutex_);
  if (hostSocket_.load() >= 0) return;
  if (address.family == SocketAddress::kFamilyNone) {
    if (gethostbyname_l(hostName.c_str(), &address) != 0) {
      logPrintf("[vadel] gethostbyname_l error\n");
      return;
    }
    logPrintf("[vadel] gethostbyname_l type = %d %08x\n", address.family, firstWord(address));
    std::lock_guard<std::mutex> peerLock(peerMutex_);
    krvAddress_ = address;
  }
  const int socket = createsocket_l(address.family == SocketAddress::kFamilyIPv6);
  if (socket < 0) {
    logPrintf("[vadel] createsocket_l error %d\n", socket);
    return;
  }
  if (const int r = bind_l(socket, 0); r != 0) {
    logPrintf("[vadel] bind_l error %d\n", r);
    closesocket_l(socket);
    return;
  }
  SocketAddress local;
  int port = 0;
  if (const int r = getsockname_l(socket, &local, &port); r != 0) {
    logPrintf("[vadel] getsockname_l error %d\n", r);
    closesocket_l(socket);
    return;
  }
  hostPort_.store(port);
  hostSocket_.store(socket);
  logPrintf("[vadel] socket ok %lld port=%d\n", (long long)socket, port);
}

void VadelManager::openDirectSocket() {
  std::lock_guard<std::mutex> lock(directSocketMutex_);
  const VadelSettings& settings = vadelSettings();
  const int socket = createsocket_l(false);
  if (socket < 0) {
    logPrintf("[vadel](direct) createsocket_l error %lld\n", (long long)socket);
    return;
  }
  // Only the configured address (the loopback by default) listens: a wildcard would let any machine
  // on the network replace the configuration, reboot the game or press its keys.
  int r = -1;
  for (int port = settings.directFirstPort; port <= settings.directLastPort && r != 0; ++port)
    r = bindAddress_l(socket, settings.directBindAddress.c_str(), port);
  if (r != 0) r = bindAddress_l(socket, settings.directBindAddress.c_str(), 0);
  if (r != 0) {
    closesocket_l(socket);
    logPrintf("[vadel](direct) bind_l error %d\n", r);
    return;
  }
  addDirectCommands();
  SocketAddress local;
  int port = 0;
  if (r = getsockname_l(socket, &local, &port); r != 0) {
    closesocket_l(socket);
    logPrintf("[vadel](direct) getsockname_l error %d\n", r);
    return;
  }
  directPort_.store(port);
  directSocket_.store(socket);
  logPrintf("[vadel](direct) socket ok %lld port=%d\n", (long long)socket, port);
}

void VadelManager::closeDirectSocket() {
  std::lock_guard<std::mutex> lock(directSocketMutex_);
  closesocket_l(directSocket_.exchange(-1));
  directPort_.store(0);
}

int VadelManager::sendPacket(LinkKind kind, const VadelPacket& packet) {
  if (kind == LinkKind::Host) openHostSocket();
  const Peer to = peer(kind);
  return sendto_l(linkSocket(kind), packet.bytes, packet.wireLength(), to.address, to.port);
}

// ---------------------------------------------------------------------------------------------
// Receiving

bool VadelManager::handshake() {
  const VadelSettings& settings = vadelSettings();
  uint8_t mark[VadelPacket::kMarkerBytes];
  marker(LinkKind::Host, mark);
  const int32_t sequence = hostLink_.sequence.fetch_add(1);
  const VadelPacketPtr flush = VadelPacket::build(mark, "_flush", sequence, nullptr, 0);
  logPrintf("vadel send addr %08x\n", firstWord(peer(LinkKind::Host).address));
  VadelPacket reply;
  while (!stop_.load()) {
    SocketAddress to;
    int index;
    {
      std::lock_guard<std::mutex> lock(peerMutex_);
      flushIndex_ = (flushIndex_ + 1) % 4;
      index = flushIndex_;
      to = krvAddress_;
    }
    const int socket = hostSocket_.load();
    int r = sendto_l(socket, flush->bytes, flush->wireLength(), to, settings.flushBasePort + 2 * index);
    if (r < 0) {
      logPrintf("[vadel] sendto_l error %d\n", r);
      pause(settings.failurePauseMs);
      continue;
    }
    pause(settings.failurePauseMs);
    r = waitRecv_l(socket, settings.receiveWaitMs);
    if (r != 0) {
      if (r != kErrorWaitTimeout) logPrintf("[vadel] waitRecv_l error %d\n", r);
      pause(settings.failurePauseMs);
      continue;
    }
    SocketAddress from;
    int port = 0;
    std::memset(reply.bytes, 0, sizeof reply.bytes);
    r = recvfrom_l(socket, reply.bytes, sizeof reply.bytes, &from, &port);
    if (r > 0 && acceptDatagram(reply, r, mark) && reply.name().compare(0, 4, "_ack") == 0 &&
        reply.sequence() == sequence) {
      {
        std::lock_guard<std::mutex> lock(peerMutex_);
        krvPacketPort_ = port;
        krvLogPort_ = port + 1;
        krvAddress_ = from;
      }
      logPrintf("[vadel] flush ok %lld port=%d\n", (long long)socket, port);
      pause(settings.failurePauseMs);
      emptyReceived(hostLink_);
      return true;
    }
    if (r != kErrorConnectionReset) logPrintf("[vadel] recvfrom_l error %d\n", r);
    pause(settings.failurePauseMs);
  }
  return false;
}

VadelPacketPtr VadelManager::receive(int socket, SocketAddress* from, int* port, int* received) {
  const VadelSettings& settings = vadelSettings();
  if (const int r = waitRecv_l(socket, settings.receiveWaitMs); r != 0) {
    if (r != kErrorWaitTimeout) pause(settings.failurePauseMs);
    return nullptr;
  }
  auto packet = std::make_shared<VadelPacket>();
  *received = recvfrom_l(socket, packet->bytes, sizeof packet->bytes, from, port);
  if (*received < 1) {
    pause(settings.failurePauseMs);
    return nullptr;
  }
  return packet;
}

void VadelManager::hostReceiveLoop() {
  platform::os::setCurrentThreadName("vadel_host_recv");
  openHostSocket();
  if (!handshake()) return;
  hostReceiverReady_.store(true);
  while (!stop_.load()) {
    openHostSocket();
    SocketAddress from;
    int port = 0;
    int received = 0;
    const VadelPacketPtr packet = receive(hostSocket_.load(), &from, &port, &received);
    if (!packet) continue;
    // After the handshake only KRV's address speaks on this link.
    if (!sameAddress(from, peer(LinkKind::Host).address)) continue;
    uint8_t mark[VadelPacket::kMarkerBytes];
    marker(LinkKind::Host, mark);
    if (!acceptDatagram(*packet, received, mark)) continue;
    hostLink_.datagramsTaken.fetch_add(1);
    if (packet->name().compare(0, 4, "_ack") == 0) fileAcknowledgement(hostLink_, packet);
    else fileRequest(hostLink_, packet);
  }
}

void VadelManager::directReceiveLoop() {
  platform::os::setCurrentThreadName("vadel_dir_recv");
  closeDirectSocket();
  emptyReceived(directLink_);
  openDirectSocket();
  directReceiverReady_.store(true);
  uint8_t mark[VadelPacket::kMarkerBytes];
  marker(LinkKind::Direct, mark);
  while (!stop_.load()) {
    openHostSocket();
    SocketAddress from;
    int port = 0;
    int received = 0;
    const VadelPacketPtr packet = receive(directSocket_.load(), &from, &port, &received);
    if (!packet) continue;
    if (!acceptDatagram(*packet, received, mark)) continue;
    directLink_.datagramsTaken.fetch_add(1);
    if (packet->name().compare(0, 4, "_ack") == 0) {
      fileAcknowledgement(directLink_, packet);
      continue;
    }
    bool moved;
    {
      std::lock_guard<std::mutex> lock(peerMutex_);
      moved = from.toString() != krvDirectAddress_.toString() || port != krvDirectPort_;
      krvDirectAddress_ = from;
      krvDirectPort_ = port;
    }
    if (moved) {
      dropHostLink();
      emptyReceived(directLink_);
    }
    fileRequest(directLink_, packet);
  }
}

void VadelManager::fileAcknowledgement(Link& link, const VadelPacketPtr& packet) {
  std::lock_guard<std::mutex> lock(link.ackMutex);
  if (link.awaitingAck && packet->sequence() == link.awaitedSequence) link.ack = packet;
}

void VadelManager::fileRequest(Link& link, const VadelPacketPtr& packet) {
  const int32_t sequence = packet->sequence();
  std::lock_guard<std::mutex> lock(link.receivedMutex);
  int32_t lowest = INT32_MAX;
  for (const RecvContext& context : link.received) lowest = std::min(lowest, context.request->sequence());
  if (!link.received.empty() && sequence < lowest) link.received.clear();
  else link.received.remove_if([&](const RecvContext& context) { return context.request->sequence() < sequence; });
  for (RecvContext& context : link.received) {
    if (context.request->sequence() == sequence) {
      context.resend = true;
      return;
    }
  }
  link.received.push_back({packet, nullptr, 0, false});
}

void VadelManager::emptyReceived(Link& link) {
  std::lock_guard<std::mutex> lock(link.receivedMutex);
  link.received.clear();
}

void VadelManager::dropHostLink() {
  connected_.store(false);
  int state = hostState_.load();
  while (state > 1 && !hostState_.compare_exchange_weak(state, 1)) {
  }
}

// ---------------------------------------------------------------------------------------------
// Sending

void VadelManager::send(const std::string& name, const void* body, int bodySize, ReplyCallback reply) {
  queue(LinkKind::Host, name, body, bodySize, std::move(reply));
}

void VadelManager::sendDirect(const std::string& name, const void* body, int bodySize, ReplyCallback reply) {
  queue(LinkKind::Direct, name, body, bodySize, std::move(reply));
}

void VadelManager::queue(LinkKind kind, const std::string& name, const void* body, int bodySize, ReplyCallback reply) {
  if (kind == LinkKind::Host) {
    if (!connected_.load()) return;
  } else {
    if (!directActive_.load() || peer(LinkKind::Direct).address.family == SocketAddress::kFamilyNone) return;
  }
  Link& l = link(kind);
  uint8_t mark[VadelPacket::kMarkerBytes];
  marker(kind, mark);
  const VadelPacketPtr packet = VadelPacket::build(mark, name.c_str(), l.sequence.fetch_add(1), body, bodySize);
  if (!packet) return;
  bool overflowed = false;
  {
    std::lock_guard<std::mutex> lock(l.ringMutex);
    if ((l.tail + 1) % kRingSlots == l.head) {
      l.overflow.store(true);
      l.overflowReported.store(false);
      for (VadelPacketPtr& slot : l.ring) slot.reset();
      l.head = l.tail = l.count = 0;
      l.waiters.clear();
      overflowed = true;
    } else {
      l.ring[l.tail] = packet;
      l.tail = uint16_t((l.tail + 1) % kRingSlots);
      ++l.count;
      l.overflow.store(false);
      l.waiters.push_back({packet, std::move(reply), false});
      l.sendSemaphore.post();
    }
  }
  if (!overflowed) return;
  if (kind == LinkKind::Host) {
    dropHostLink();
  } else {
    directActive_.store(false);
    directStartState_ = 1;
  }
  // A handler that overflows the link while its requests are answered holds their lock already.
  if (answering_) emptyAfterAnswering_[int(kind)] = true;
  else emptyReceived(l);
}

void VadelManager::sendLoop(LinkKind kind) {
  platform::os::setCurrentThreadName(kind == LinkKind::Host ? "vadel_host_send" : "vadel_dir_send");
  Link& l = link(kind);
  while (!stop_.load()) {
    l.sendSemaphore.wait();
    while (!stop_.load()) {
      VadelPacketPtr packet;
      {
        std::lock_guard<std::mutex> lock(l.ringMutex);
        if (l.count == 0) break;
        packet = std::move(l.ring[l.head]);
        l.head = uint16_t((l.head + 1) % kRingSlots);
        --l.count;
      }
      sendUntilAcknowledged(l, packet);
    }
  }
}

void VadelManager::sendUntilAcknowledged(Link& l, const VadelPacketPtr& packet) {
  const VadelSettings& settings = vadelSettings();
  const int32_t sequence = packet->sequence();
  {
    std::lock_guard<std::mutex> lock(l.ackMutex);
    l.awaitingAck = true;
    l.awaitedSequence = sequence;
    l.ack.reset();
  }
  struct StopAwaiting {
    Link& link;
    ~StopAwaiting() {
      std::lock_guard<std::mutex> lock(link.ackMutex);
      link.awaitingAck = false;
      link.ack.reset();
    }
  } stopAwaiting{l};
  while (!stop_.load()) {
    const int sent = sendPacket(l.kind, *packet);
    if (sent == kErrorBadAddress) {
      logPrintf(l.kind == LinkKind::Host ? "Vadel abort to send packet: error=%d, seq=%d, size=%d"
                                         : "Vadel abort to send packet(direct): error=%d, seq=%d, size=%d",
                sent, sequence, packet->wireLength());
      return;
    }
    if (sent <= 0) {
      pause(settings.resendPauseMs);
      continue;
    }
    // The wait for the acknowledgement watches the stop flag too, so closing never waits it out.
    for (int look = 0; look < settings.acknowledgementLooks && !stop_.load(); ++look) {
      VadelPacketPtr ack;
      {
        std::lock_guard<std::mutex> lock(l.ackMutex);
        ack = std::move(l.ack);
      }
      if (ack) {
        std::lock_guard<std::mutex> lock(l.ringMutex);
        for (ReplyWaiter& waiter : l.waiters) {
          if (!waiter.replied && waiter.packet->sequence() == sequence) {
            waiter.packet = ack;
            waiter.replied = true;
            break;
          }
        }
        return;
      }
      pause(settings.acknowledgementLookMs);
    }
  }
}

void VadelManager::sendLog(const char* text) {
  const int socket = hostSocket_.load();
  if (socket < 0 || text == nullptr) return;
  const Peer to = [this] {
    std::lock_guard<std::mutex> lock(peerMutex_);
    return Peer{krvAddress_, krvLogPort_};
  }();
  if (to.port == 0) return;
  char line[1024];
  const unsigned number = (logCounter_.fetch_add(1) + 1) % 1000;
  int length = std::snprintf(line, sizeof line, "[%04u] %s%s", number, "", text);
  if (length < 0) return;
  if (length >= int(sizeof line)) length = int(sizeof line) - 1;
  if (util::StringUtil::isValidUtf8(line)) {
    sendto_l(socket, line, length, to.address, to.port);
    return;
  }
  const std::string converted = util::StringUtil::ensureUtf8(line);
  sendto_l(socket, converted.data(), int(converted.size()), to.address, to.port);
}

// ---------------------------------------------------------------------------------------------
// Main thread

int VadelManager::connect(const std::string& hostName, const std::string& serial) {
  if (hostName.empty()) return 1;
  switch (hostState_.load()) {
    case 0:
      logPrintf("[vadel] try connect server hostname %s\n", hostName.c_str());
      {
        std::lock_guard<std::mutex> lock(peerMutex_);
        hostName_ = hostName;
        if (!serial.empty()) setSerial(serial);
      }
      hostLink_.receiver = std::thread([this] { hostReceiveLoop(); });
      hostState_.store(1);
      return 0;
    case 1:
      if (!hostReceiverReady_.load()) return 0;
      if (!hostSenderStarted_) {
        hostSenderStarted_ = true;
        hostLink_.sender = std::thread([this] { sendLoop(LinkKind::Host); });
      }
      addCommand(LinkKind::Host, "_ping", [this](const std::string&, const uint8_t*, int, std::vector<uint8_t>& reply) {
        onPing(reply);
      });
      connected_.store(true);
      hostState_.store(2);
      return 0;
    case 2:
      logPrintf("[vadel] connected.\n");
      hostState_.store(3);
      send("_connected", nullptr, 0, [this](const std::string&, const uint8_t*, int) {
        int announced = 3;
        hostState_.compare_exchange_strong(announced, 4);
      });
      return 0;
    case 3:
      return 0;
    default:
      return 1;
  }
}

int VadelManager::startDirect() {
  if (host_.release) return 1;
  if (directStartState_ == 0) {
    directStartState_ = 1;
    if (!directLink_.receiver.joinable()) directLink_.receiver = std::thread([this] { directReceiveLoop(); });
    return 0;
  }
  if (!directReceiverReady_.load()) return 0;
  if (!directSenderStarted_) {
    directSenderStarted_ = true;
    directLink_.sender = std::thread([this] { sendLoop(LinkKind::Direct); });
  }
  directActive_.store(true);
  return 1;
}

int VadelManager::close() {
  if (!closing_) {
    closing_ = true;
    stopLinkThreads();
    return 0;
  }
  if (hostLink_.receiver.joinable()) hostLink_.receiver.join();
  if (directLink_.receiver.joinable()) directLink_.receiver.join();
  hostLink_.sendSemaphore.close();
  if (hostLink_.sender.joinable()) hostLink_.sender.join();
  directLink_.sendSemaphore.close();
  if (directLink_.sender.joinable()) directLink_.sender.join();
  return 1;
}

void VadelManager::postTask(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(taskMutex_);
  tasks_.push_back(std::move(task));
}

void VadelManager::runTasks() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(taskMutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task();
}

void VadelManager::update(float frameTime) {
  runTasks();
  if (directActive_.load()) {
    answerRequests(directLink_);
    serveOneReply(directLink_);
  }
  // An overflow clears the link's active state, so its report does not wait for the link to run.
  if (directLink_.overflow.load() && !directLink_.overflowReported.exchange(true))
    logPrintf("[vadel](direct) disconnected\n");
  if (directConnectPending_ && connect(directConnectHost_, directConnectSerial_) == 1) directConnectPending_ = false;
  if (connected_.load()) {
    answerRequests(hostLink_);
    pingTimer_ += frameTime;
    if (pingTimer_ > vadelSettings().pingIntervalSeconds) {
      send("_ping", nullptr, 0, [this](const std::string&, const uint8_t*, int) { pingsAnswered_.fetch_add(1); });
      pingTimer_ = 0.0f;
    }
    serveOneReply(hostLink_);
  }
  if (hostLink_.overflow.load() && !hostLink_.overflowReported.exchange(true)) logPrintf("[vadel] disconnected\n");
}

void VadelManager::answerRequests(Link& l) {
  if (l.kind == LinkKind::Direct && (stop_.load() || host_.release || directSocket_.load() < 0)) return;
  uint8_t mark[VadelPacket::kMarkerBytes];
  marker(l.kind, mark);
  {
    std::lock_guard<std::mutex> lock(l.receivedMutex);
    answering_ = true;
    for (RecvContext& context : l.received) {
      if (context.state == 0) {
        const VadelPacket& request = *context.request;
        std::vector<uint8_t> reply;
        dispatch(l.kind, request.name(), request.body(), request.bodySize(), reply);
        context.reply = VadelPacket::build(mark, "_ack", request.sequence(), reply.data(), int(reply.size()));
        if (!context.reply) context.reply = VadelPacket::build(mark, "_ack", request.sequence(), nullptr, 0);
        sendPacket(l.kind, *context.reply);
        context.state = 1;
      } else if (context.resend) {
        sendPacket(l.kind, *context.reply);
        context.resend = false;
      }
    }
    answering_ = false;
  }
  for (LinkKind kind : {LinkKind::Host, LinkKind::Direct}) {
    if (!emptyAfterAnswering_[int(kind)]) continue;
    emptyAfterAnswering_[int(kind)] = false;
    emptyReceived(link(kind));
  }
}

void VadelManager::serveOneReply(Link& l) {
  ReplyWaiter waiter;
  {
    std::lock_guard<std::mutex> lock(l.ringMutex);
    auto found = std::find_if(l.waiters.begin(), l.waiters.end(), [](const ReplyWaiter& w) { return w.replied; });
    if (found == l.waiters.end()) return;
    waiter = std::move(*found);
    l.waiters.erase(found);
  }
  if (waiter.callback) waiter.callback(waiter.packet->name(), waiter.packet->body(), waiter.packet->bodySize());
}

}  // namespace brisk::fw::debug
