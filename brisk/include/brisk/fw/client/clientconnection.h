#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "brisk/fw/client/packetcipher.h"
#include "platform/net/socket.h"

namespace purchase {
class IPurchaseApplication;
}

namespace brisk::fw::client {

// The content client's settings: the server used when no application names one, the base port and
// the waits. Tests shorten the waits; the defaults are the protocol's.
struct ClientSettings {
  std::string builtInServerHost = "localhost";
  uint16_t basePort = 51515;
  // A request waits `requestWaitMs` on its first try and `requestWaitMs + requestRetryAddMs` on its
  // second.
  int requestWaitMs = 3000;
  int requestRetryAddMs = 500;
  // The account key request's five tries wait `keyWaitMs` plus 0, 1, 2, 3 and 4 times
  // `keyRetryAddMs`.
  int keyWaitMs = 3000;
  int keyRetryAddMs = 500;
};
ClientSettings& clientSettings();

// The server's five consecutive ports from the base port.
constexpr int kServerPorts = 5;

// Results of a request exchange and of the account operations.
constexpr int kExchangeSuccess = 1;
constexpr int kErrorNoReply = -3;
constexpr int kErrorServerUnknown = -4;
constexpr int kErrorNoSocket = -5;
constexpr int kErrorReceive = -6;
constexpr int kErrorNotInitialised = -8;
constexpr int kErrorAccountFile = -8;
constexpr int kErrorOpen = -11;
constexpr int kErrorSend = -12;
constexpr int kErrorKeyReply = -13;
constexpr int kErrorKeyStore = -14;
constexpr int kErrorNoAccountKey = -17;

// The account file: payload key, key id, key check, the extra value (big-endian) and four zeros.
constexpr size_t kAccountFileBytes = 168;

// The content client's connection to its server: the socket over UDP or TCP, the server's address and
// ports, the send and receive buffers, and the account key with its file. Everything but
// `setTransport` runs on the client's worker thread.
class ClientConnection : public IPacketEncryptKeyAccess {
 public:
  ClientConnection() = default;
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  void setApplication(purchase::IPurchaseApplication* application) { application_ = application; }
  purchase::IPurchaseApplication* application() const { return application_; }
  void setInitialised(bool on) { initialised_.store(on, std::memory_order_release); }
  bool initialised() const { return initialised_.load(std::memory_order_acquire); }
  void setRandomValue(uint32_t value) { randomValue_ = value; }
  // Every line goes to the application's log (at most 1023 characters); without one it is dropped.
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The server setting, "host" or "host:port", from the application or the built-in host.
  std::string serverSetting() const;
  // Splits a server setting: the host before the first ':', the port's low 16 bits after it; the
  // base port setting when there is no port or it is 0.
  static void splitServer(const std::string& setting, std::string& host, uint16_t& port);
  uint16_t basePort() const { return basePort_; }
  void readBasePort();

  // Transport.
  // Closes the socket first when the transport changed; resolves the server while its address is
  // unknown (-4 on failure); makes a socket for its family (-5 on failure). 0 when a socket exists.
  int prepareSocket();
  // 1, or -1 (resolution failed), -2 (no result), -3 (neither IPv6 nor IPv4 found).
  int resolveServer(const std::string& host);
  void resetSocket();
  void closeSocket();
  // The port of the next send: the base port plus 0 to 4, from a digest of the time, the random
  // value and the request counter.
  uint16_t choosePort();
  // One packet to the server's port: the bytes sent, or negative (TCP connects first). A broken pipe
  // replaces the socket and the connect or send is tried once more.
  int sendPacket(const uint8_t* data, size_t length, uint16_t port);
  // Waits up to `timeoutMs` for a packet from the server's port into `buffer` (kPacketMaxBytes):
  // its byte count; -3 when none came in time; -6 when the receive failed or the peer closed;
  // -11 for a TCP frame longer than a packet. Datagrams from any other address or port are read and
  // passed over without extending the wait.
  int awaitPacket(uint8_t* buffer, uint16_t port, int timeoutMs);
  // UDP or TCP for the requests that follow; a change makes the next request open a new socket.
  // Safe from any thread.
  void setTransport(bool tcpMode);
  bool tcpMode() const { return tcpMode_.load(std::memory_order_acquire); }
  bool hasSocket() const { return socket_.valid(); }
  bool connected() const { return connected_; }
  // The socket itself, for tests that break a connection.
  const platform::net::Socket& socket() const { return socket_; }
  // Takes an open socket to the server at `server` (TCP: connected to its port) in place of resolving
  // and connecting, for the receive path's fuzz target.
  void attachSocket(platform::net::Socket socket, const platform::net::SocketAddress& server, bool tcp);

  // The request in the send buffer, sent and its reply (command `expectedReply`) awaited: 1, the
  // reply's negative status, or -3, -4, -5, -6, -8, -11, -12, -17.
  int exchangeRequest(uint32_t expectedReply);
  // A received packet taken as the reply awaited: kOtherReply when it answers another request (it is
  // dropped), -11 when it does not open, else the reply's negative status or 1.
  static constexpr int kOtherReply = 0;
  int takeReply(uint8_t* packet, int received, uint32_t expectedReply);
  uint8_t* sendBuffer() { return sendBuffer_; }
  uint8_t* receiveBuffer() { return receiveBuffer_; }
  // Clears the header bytes a new request owns (29 to 31 keep their values) in both buffers.
  void clearHeaders();

  // Account.
  // "<user>/system/account.<host>.dat", with "_<port>" (five digits) after the host when the server
  // setting names a port other than the default; sets the base port. -8 when the host could name
  // another folder ('/', '\' or ".."), else 0.
  int accountFilePath(std::string& path);
  // 0 when a valid 168-byte file was loaded into the client; else -8 and the key stays as it was.
  int loadAccountFile();
  // Replaces the account file with the record (atomically: a failure keeps the old file): 0 or -8.
  int storeAccountFile(const uint8_t record[kAccountFileBytes]);
  // Makes sure the client holds an account key: its file, else a new key from the server at `port`.
  int readUserKeyStorage(uint16_t port);
  // Stores a key the server sent (payload: id, check, payload key) in the file and, when that
  // worked, in the client: 0 or -8.
  int storeServerKey(const uint8_t* keyPayload);
  bool hasAccountKey() const;
  const AccountKey& accountKey() const { return accountKey_; }
  uint32_t accountExtraValue() const { return accountExtra_; }
  void forgetAccountKey();
  // Back to the state before the first request: no socket, the server's address and the account
  // key unknown (a client started again reads them afresh).
  void forgetServer();

  int getPayloadKey(const uint8_t keyId[16], uint8_t out[kPayloadKeyBytes]) override;

 private:
  int sendOnce(const uint8_t* data, size_t length, uint16_t port, int& error);
  int connectTo(uint16_t port, int& error);
  int receiveFrame(uint8_t* buffer);
  int receiveExactly(uint8_t* buffer, size_t length);
  int requestAccountKey(uint16_t port);

  purchase::IPurchaseApplication* application_ = nullptr;
  std::atomic<bool> initialised_{false};

  platform::net::Socket socket_;
  std::atomic<bool> tcpMode_{false};
  std::atomic<bool> recreateSocket_{false};
  bool connected_ = false;
  uint16_t connectedPort_ = 0;
  int serverFamily_ = -1;  // -1 unknown, 0 IPv4, 1 IPv6
  platform::net::SocketAddress serverAddress_;
  uint16_t basePort_ = 51515;
  uint32_t randomValue_ = 0;
  uint32_t requestCounter_ = 0;
  std::vector<uint8_t> datagram_ = std::vector<uint8_t>(65536);

  alignas(8) uint8_t sendBuffer_[kPacketMaxBytes] = {};
  alignas(8) uint8_t receiveBuffer_[kPacketMaxBytes] = {};

  AccountKey accountKey_;
  uint32_t accountExtra_ = 0;
};

// The process's content client connection, and its transport switch for the conductor: TCP after a
// query that went on to HTTPS, UDP after a responder answer.
ClientConnection& processClientConnection();
void setTransport(bool tcpMode);

}  // namespace brisk::fw::client
