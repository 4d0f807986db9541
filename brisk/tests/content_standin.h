#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/client/packetcipher.h"
#include "platform/net/socket.h"

namespace brisk::fw::testing {

// A content server for the tests on five consecutive loopback ports, each taking datagrams and TCP
// connections. It issues account keys (command 6, and 74 for a transfer), answers the server check
// (0), the account link commands (70, 72) and the list (76), and follows a script per command:
// a status, requests left unanswered, a delay, a wrong reply first, a reply from another port first,
// or (TCP) a connection closed in the middle of the reply.
class ContentStandin {
 public:
  struct Script {
    int32_t status = 0;
    int silentCount = 0;           // the first requests of the command get no reply
    int delayMs = 0;               // before each reply
    bool wrongCommandFirst = false;
    bool foreignPortFirst = false; // UDP: the same reply from a port the client did not send to
    bool closeMidFrame = false;    // TCP: the length and half of the reply, then the close
    bool damagedReply = false;     // one byte of the sealed reply flipped
  };

  struct Arrival {
    uint16_t port = 0;
    bool tcp = false;
    int connection = -1;  // TCP: the number of the connection it came on
    uint32_t command = 0;
    std::vector<uint8_t> payload;  // opened
  };

  ContentStandin();
  ~ContentStandin();
  ContentStandin(const ContentStandin&) = delete;
  ContentStandin& operator=(const ContentStandin&) = delete;

  bool ready() const { return basePort_ != 0; }
  uint16_t basePort() const { return basePort_; }
  // "127.0.0.1:<base port>", the server setting that reaches it.
  std::string serverSetting() const;

  void setScript(uint32_t command, const Script& script);
  // The four texts of the list reply.
  void setListTexts(const std::string (&texts)[4]);
  std::vector<Arrival> arrivals() const;
  int connectionsAccepted() const;
  // The key most recently issued (command 6 or 74).
  client::AccountKey lastIssuedKey() const;

  static constexpr int kPorts = 5;

 private:
  struct Connection {
    platform::net::Socket socket;
    uint16_t port = 0;
    int number = 0;
    std::vector<uint8_t> pending;
  };
  class Keys : public client::IPacketEncryptKeyAccess {
   public:
    int getPayloadKey(const uint8_t keyId[16], uint8_t out[client::kPayloadKeyBytes]) override;
    std::map<std::string, client::AccountKey> issued;
  };

  void serve();
  void handle(uint8_t* packet, size_t length, int index, const platform::net::SocketAddress* from,
              Connection* connection);
  void reply(int index, const platform::net::SocketAddress* to, Connection* connection, const uint8_t* request,
             uint32_t command, int32_t status, const std::vector<uint8_t>& payload, const Script& script);
  client::AccountKey issueKey();

  uint16_t basePort_ = 0;
  std::vector<platform::net::Socket> udp_;
  std::vector<platform::net::Socket> listeners_;
  platform::net::Socket foreign_;
  std::vector<Connection> connections_;
  mutable std::mutex mutex_;
  std::map<uint32_t, Script> scripts_;
  std::map<uint32_t, int> seen_;
  std::string listTexts_[4] = {"first", "second", "third", "fourth"};
  std::vector<Arrival> arrivals_;
  int accepted_ = 0;
  Keys keys_;
  client::AccountKey lastKey_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace brisk::fw::testing
