#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/frame/mainframeservices.h"
#include "brisk/fw/util/semaphore.h"
#include "brisk/fw/util/udpsocket.h"

namespace brisk::fw::debug {

// Ports, waits and the placeholder serial of the remote debug link, as settings with the link's
// own values as defaults (tests run them short).
struct VadelSettings {
  // The serial the host link carries until a connect gives one: 8 letters.
  std::string placeholderSerial = "NOSERIAL";
  // The host link's handshake tries KRV's ports base + 2, + 4, + 6, + 0, + 2 ...
  int flushBasePort = 60000;
  // The direct link listens on the first free port of this range (else any port), on this address.
  int directFirstPort = 61000;
  int directLastPort = 61015;
  std::string directBindAddress = "127.0.0.1";
  // How long a receive loop waits for a datagram before it looks at the stop flag again, and the
  // pause after a failed wait or receive (also between handshake attempts).
  int receiveWaitMs = 1000;
  int failurePauseMs = 100;
  // A sent request looks for its acknowledgement this many times, this far apart, before it is sent
  // again; a failed send is tried again after the resend pause.
  int acknowledgementLooks = 250;
  int acknowledgementLookMs = 20;
  int resendPauseMs = 20;
  // The host link pings KRV this often.
  float pingIntervalSeconds = 1.0f;
};
VadelSettings& vadelSettings();

// What the link needs of the main frame.
using VadelHost = frame::RemoteLinkFrame;

// One datagram of the link as it lies in memory: a 64-byte header (marker, name, sequence number,
// body size, all numbers big-endian) and a 1024-byte body area. On the wire it is followed by as many
// zero bytes as the body is long, so the buffer holds room for those too.
struct VadelPacket {
  static constexpr size_t kMarkerBytes = 16;
  static constexpr size_t kNameBytes = 16;
  static constexpr size_t kHeaderBytes = 64;
  static constexpr size_t kBodyBytes = 1024;
  static constexpr size_t kPacketBytes = kHeaderBytes + kBodyBytes;  // 1088
  static constexpr size_t kWireCapacity = kPacketBytes + kBodyBytes;

  uint8_t bytes[kWireCapacity] = {};

  std::string name() const;  // to its first NUL, at most 16 bytes
  int32_t sequence() const;
  int32_t bodySize() const;
  const uint8_t* body() const { return bytes + kHeaderBytes; }
  int wireLength() const { return int(kPacketBytes) + bodySize(); }
  bool hasMarker(const uint8_t marker[kMarkerBytes]) const;

  // Null after an assertion report when the body exceeds 1024 bytes.
  static std::shared_ptr<VadelPacket> build(const uint8_t marker[kMarkerBytes], const char* name, int32_t sequence,
                                            const void* body, int bodySize);
};
using VadelPacketPtr = std::shared_ptr<VadelPacket>;

// Whether `received` bytes of a datagram now in `packet` are one of the link's: at least 64 bytes,
// the marker equal to `marker` in all 16 bytes, a body size of 0 to 1024 that lies within what came.
bool acceptDatagram(const VadelPacket& packet, int received, const uint8_t marker[VadelPacket::kMarkerBytes]);

// A long message: data larger than one datagram, carried as parts of a 16-byte header (little-endian)
// and up to 1008 data bytes.
struct LongMessage {
  static constexpr uint8_t kMagic[4] = {'#', 'L', '*', '&'};
  static constexpr size_t kPartHeaderBytes = 16;
  static constexpr int kPartSize = 1008;
  // The largest message taken in; a sender's message is limited by the 16-bit part index.
  static constexpr uint32_t kMaxIncomingBytes = 1u << 20;
  static constexpr size_t kMaxOutgoingBytes = size_t(65536) * kPartSize;

  enum class Feed {
    NotAPart,   // no part header: the body is a request of its own
    More,       // stored; more parts to come
    Complete,   // the last part: `data` holds the whole message
    Dropped,    // a part that breaks the limits: the message is dropped
  };

  std::string name;
  std::vector<uint8_t> data;
  std::function<void(const std::string&, const uint8_t*, int)> completion;  // outgoing only
  int partSize = 0;
  int nextIndex = 0;
  uint64_t generation = 0;  // outgoing only: which message a part's acknowledgement belongs to

  int partCount() const;
  void reset();
  // Feeds one received request body under `requestName`.
  Feed feed(const std::string& requestName, const uint8_t* body, int size);
  // The body of part `index` of this message's data.
  std::vector<uint8_t> part(int index) const;
};

// The remote debug link to the PC tool KRV: the host link (the game knows KRV's host and a serial,
// shakes hands across KRV's flush ports, then sends log lines, pings and requests and answers KRV's
// requests) and the direct link (the game listens on a port; KRV sends it requests and the game can
// send long messages back). Both carry acknowledged, retransmitted requests; everything received is
// handled on the main thread by update(). Four threads: a receive and a send loop per link.
class VadelManager final : public frame::VadelManager {
public:
  using CommandHandler =
      std::function<void(const std::string& name, const uint8_t* body, int bodySize, std::vector<uint8_t>& reply)>;
  using ReplyCallback = std::function<void(const std::string& name, const uint8_t* body, int bodySize)>;
  enum class LinkKind { Host = 0, Direct = 1 };

  static constexpr char kDirectMarker[] = "#VADEL-DIRECT#";
  static constexpr int kRingSlots = 64;

  explicit VadelManager(VadelHost host = {});
  ~VadelManager() override;
  VadelManager(const VadelManager&) = delete;
  VadelManager& operator=(const VadelManager&) = delete;

  // Polled on the main thread. connect: 1 once the host link is connected and announced (at once for
  // an empty host name). startDirect: 1 once the direct link runs (at once in release). close: 1 once
  // every thread has ended.
  int connect(const std::string& hostName, const std::string& serial) override;
  int startDirect();
  // The standby's poll before it connects: the direct link is started and runs.
  bool isReady() override { return startDirect() != 0; }
  int close();
  void update(float frameTime) override;

  // Queue a request on the host link (only while connected) or the direct link (only while active
  // and KRV's direct address is known). A body over 1024 bytes is a programming error.
  void send(const std::string& name, const void* body, int bodySize, ReplyCallback reply);
  void sendDirect(const std::string& name, const void* body, int bodySize, ReplyCallback reply);
  // One log line to KRV's log port (any thread); nothing before the handshake.
  void sendLog(const char* text);
  void postTask(std::function<void()> task);

  void addCommand(LinkKind link, const std::string& name, CommandHandler handler);
  // Runs the handler for a received request (through the link's incoming long message); true when
  // a handler ran.
  bool dispatch(LinkKind link, const std::string& name, const uint8_t* body, int bodySize, std::vector<uint8_t>& reply);
  // Sends data over the direct link in parts; `completion` gets the last part's acknowledgement.
  void sendLongMessage(const std::string& name, const void* data, size_t size, ReplyCallback completion);

  // The main frame's view.
  void clearFrameFlag() override { hostLink_.overflow.store(false); }
  int takeRebootCode() override { return rebootRequest_.exchange(0); }
  bool closeStep() override { return close() == 1; }
  // The main frame's hand-over of what the link needs of it.
  void attachFrame(frame::RemoteLinkFrame frame) override;

  int hostState() const { return hostState_.load(); }
  bool connected() const { return connected_.load(); }
  bool directActive() const { return directActive_.load(); }
  bool hostOverflowed() const { return hostLink_.overflow.load(); }
  bool directOverflowed() const { return directLink_.overflow.load(); }
  int directPort() const { return directPort_.load(); }
  // The direct socket's local address; none while it is closed.
  SocketAddress directLocalAddress() const;
  int hostLocalPort() const { return hostPort_.load(); }
  int pingsAnswered() const { return pingsAnswered_.load(); }
  int pingsReceived() const { return pingsReceived_; }
  // Datagrams a link's receive loop has taken as its own (marker, size and, on the host link, sender
  // checked), requests and acknowledgements alike.
  int datagramsTaken(LinkKind kind) const {
    return (kind == LinkKind::Host ? hostLink_ : directLink_).datagramsTaken.load();
  }
  int logPort() const;
  std::string serial() const;

  // The process's link, for the log sink (null when none exists).
  static void sendLogLine(const char* text);

private:
  struct RecvContext {
    VadelPacketPtr request;
    VadelPacketPtr reply;
    int state = 0;
    bool resend = false;
  };
  struct ReplyWaiter {
    VadelPacketPtr packet;
    ReplyCallback callback;
    bool replied = false;
  };
  struct Link {
    explicit Link(LinkKind k) : kind(k) {}
    LinkKind kind;
    std::mutex ringMutex;
    std::array<VadelPacketPtr, kRingSlots> ring;
    uint16_t head = 0, tail = 0, count = 0;
    std::list<ReplyWaiter> waiters;
    Semaphore sendSemaphore;
    std::mutex receivedMutex;
    std::list<RecvContext> received;
    // The acknowledgement of the request the send loop waits for, and only that one: others (late,
    // repeated or sent by anyone) are dropped as they come.
    std::mutex ackMutex;
    bool awaitingAck = false;
    int32_t awaitedSequence = 0;
    VadelPacketPtr ack;
    std::atomic<int> datagramsTaken{0};
    std::mutex commandMutex;
    std::map<std::string, CommandHandler> commands;
    std::atomic<int32_t> sequence{1};
    std::atomic<bool> overflow{false};
    std::atomic<bool> overflowReported{false};
    LongMessage incoming;
    std::thread receiver;
    std::thread sender;
  };
  // Where a link's datagrams go.
  struct Peer {
    SocketAddress address;
    int port = 0;
  };

  Link& link(LinkKind kind) { return kind == LinkKind::Host ? hostLink_ : directLink_; }
  void marker(LinkKind kind, uint8_t out[VadelPacket::kMarkerBytes]) const;
  void setSerial(const std::string& serial);
  Peer peer(LinkKind kind) const;

  void openHostSocket();
  void openDirectSocket();
  void closeDirectSocket();
  int linkSocket(LinkKind kind) const { return kind == LinkKind::Host ? hostSocket_.load() : directSocket_.load(); }
  int sendPacket(LinkKind kind, const VadelPacket& packet);
  void pause(int milliseconds) const;
  // Asks every link thread to stop and wakes it from its waits.
  void stopLinkThreads();

  bool handshake();
  // One datagram after a wait of the receive time (null when none came or the receive failed).
  VadelPacketPtr receive(int socket, SocketAddress* from, int* port, int* received);
  void hostReceiveLoop();
  void directReceiveLoop();
  void sendLoop(LinkKind kind);
  void sendUntilAcknowledged(Link& link, const VadelPacketPtr& packet);
  void fileAcknowledgement(Link& link, const VadelPacketPtr& packet);
  void fileRequest(Link& link, const VadelPacketPtr& packet);
  void queue(LinkKind kind, const std::string& name, const void* body, int bodySize, ReplyCallback reply);
  void dropHostLink();
  void emptyReceived(Link& link);

  void answerRequests(Link& link);
  void serveOneReply(Link& link);
  void runTasks();

  void addDirectCommands();
  void sendLongPart(uint64_t generation);

  // Commands of the direct and host tables.
  void onPing(std::vector<uint8_t>& reply);
  void onConnect(const uint8_t* body, int size, std::vector<uint8_t>& reply);
  void onSendConfig(const uint8_t* body, int size, std::vector<uint8_t>& reply);
  void onGetConfig(std::vector<uint8_t>& reply);
  void onDeleteConfig(std::vector<uint8_t>& reply);
  void onRebootOrShutdown(int request, std::vector<uint8_t>& reply);
  void onKeyAction(const std::string& name, int32_t key, const uint8_t* body, int size);
  util::SystemConfig& mainConfig() const;
  void configurationChanged();

  VadelHost host_;

  Link hostLink_{LinkKind::Host};
  Link directLink_{LinkKind::Direct};

  std::atomic<int> hostState_{0};
  int directStartState_ = 0;
  float pingTimer_ = 0.0f;
  std::atomic<bool> connected_{false};
  std::atomic<bool> directActive_{false};
  std::atomic<bool> hostReceiverReady_{false};
  std::atomic<bool> directReceiverReady_{false};
  std::atomic<bool> stop_{false};
  // Pauses of the link threads end early when the manager stops.
  mutable std::mutex pauseMutex_;
  mutable std::condition_variable pauseWake_;
  bool closing_ = false;
  std::atomic<uint32_t> logCounter_{0};
  std::atomic<int> pingsAnswered_{0};
  int pingsReceived_ = 0;
  bool hostSenderStarted_ = false;
  bool directSenderStarted_ = false;

  // Sockets are opened under their lock; the descriptors are read without it.
  std::mutex hostSocketMutex_;
  std::atomic<int> hostSocket_{-1};
  std::atomic<int> hostPort_{0};
  std::mutex directSocketMutex_;
  std::atomic<int> directSocket_{-1};
  std::atomic<int> directPort_{0};

  // KRV's addresses and ports, the host name and the serial (a leaf lock: nothing else is taken
  // while it is held).
  mutable std::mutex peerMutex_;
  std::string hostName_;
  uint8_t serial_[VadelPacket::kMarkerBytes] = {};
  SocketAddress krvAddress_;
  int krvPacketPort_ = 0;
  int krvLogPort_ = 0;
  SocketAddress krvDirectAddress_;
  int krvDirectPort_ = 0;
  int flushIndex_ = 0;

  // A connect KRV asked for through the direct link (main thread only).
  bool directConnectPending_ = false;
  std::string directConnectHost_;
  std::string directConnectSerial_;

  std::mutex taskMutex_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<int> rebootRequest_{0};

  // A handler that overflowed a link while its requests were being answered: the received list is
  // emptied once answering ends (its lock is held then).
  bool answering_ = false;
  bool emptyAfterAnswering_[2] = {false, false};

  LongMessage outgoing_;
  uint64_t outgoingGeneration_ = 0;
};

}  // namespace brisk::fw::debug
