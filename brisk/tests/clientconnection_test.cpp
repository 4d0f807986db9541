#include "brisk/fw/client/clientconnection.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "brisk/fw/util/bigendian.h"
#include "brisk/tests/client_test_application.h"
#include "brisk/tests/content_standin.h"

namespace {

namespace fs = std::filesystem;
using namespace brisk::fw::client;
using brisk::fw::testing::ContentStandin;
using brisk::fw::testing::FolderApplication;
using brisk::fw::util::putBig32;

// Short waits, so that the time-outs of a test take a fraction of a second.
class ShortClientWaits {
 public:
  ShortClientWaits() {
    ClientSettings& settings = clientSettings();
    settings.requestWaitMs = 250;
    settings.requestRetryAddMs = 50;
    settings.keyWaitMs = 250;
    settings.keyRetryAddMs = 50;
  }
  ~ShortClientWaits() { clientSettings() = saved_; }

 private:
  ClientSettings saved_ = clientSettings();
};

class ClientConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a '/': the folder keeps to one level, so TearDown removes all of it.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = fs::temp_directory_path() / ("connection_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "system");
    application_.emplace(folder_.string());
    ASSERT_TRUE(standin_.ready());
    application_->server = standin_.serverSetting();
    connection_.setApplication(&*application_);
    connection_.setInitialised(true);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A request of `command` with its payload bytes set to `fill`, exchanged with the stand-in.
  int exchange(uint32_t command, uint8_t fill = 0) {
    connection_.clearHeaders();
    putBig32(connection_.sendBuffer() + kPacketCommand, command);
    std::memset(connection_.sendBuffer() + kPacketHeaderBytes, fill, packetPayloadLength(command));
    return connection_.exchangeRequest(command + 1);
  }
  std::string accountFile() const {
    return (folder_ / ("system/account.127.0.0.1_" + fiveDigits(standin_.basePort()) + ".dat")).string();
  }
  static std::string fiveDigits(int port) {
    char text[8];
    std::snprintf(text, sizeof text, "%05d", port);
    return text;
  }
  std::vector<uint32_t> commandsSeen() const {
    std::vector<uint32_t> commands;
    for (const ContentStandin::Arrival& arrival : standin_.arrivals()) commands.push_back(arrival.command);
    return commands;
  }

  ShortClientWaits waits_;
  fs::path folder_;
  ContentStandin standin_;
  std::optional<FolderApplication> application_;
  ClientConnection connection_;
};

TEST_F(ClientConnectionTest, AccountFileNameFollowsTheServerSetting) {
  struct Case {
    const char* server;
    int result;
    const char* name;
  };
  const Case cases[] = {
      {"content.example", 0, "account.content.example.dat"},
      {"content.example:51515", 0, "account.content.example.dat"},
      {"content.example:0", 0, "account.content.example.dat"},
      {"content.example:52000", 0, "account.content.example_52000.dat"},
      {"content.example:70000", 0, "account.content.example_04464.dat"},  // the port's low 16 bits
      {"10.0.0.1:80", 0, "account.10.0.0.1_00080.dat"},
      // A host that could name a file outside the system folder is refused.
      {"../content", kErrorAccountFile, ""},
      {"content/../../x", kErrorAccountFile, ""},
      {"a\\b:51516", kErrorAccountFile, ""},
      {"a..b", kErrorAccountFile, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    application_->server = c.server;
    std::string path;
    ASSERT_EQ(connection_.accountFilePath(path), c.result);
    if (c.result == 0) {
      EXPECT_EQ(path, (folder_ / "system" / c.name).string());
    }
  }
}

TEST_F(ClientConnectionTest, KeyRequestRetriesThenStoresTheKey) {
  ContentStandin::Script twoLost;
  twoLost.silentCount = 2;
  standin_.setScript(6, twoLost);
  EXPECT_EQ(exchange(0), kExchangeSuccess);
  EXPECT_EQ(commandsSeen(), (std::vector<uint32_t>{6, 6, 6, 0}));

  const AccountKey issued = standin_.lastIssuedKey();
  EXPECT_EQ(std::memcmp(connection_.accountKey().keyId, issued.keyId, 16), 0);
  std::ifstream in(accountFile(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string file = bytes.str();
  ASSERT_EQ(file.size(), kAccountFileBytes);
  EXPECT_EQ(file.substr(0, 128), std::string(reinterpret_cast<const char*>(issued.payloadKey), 128));
  EXPECT_EQ(file.substr(128, 16), std::string(reinterpret_cast<const char*>(issued.keyId), 16));
  EXPECT_EQ(file.substr(144, 16), std::string(reinterpret_cast<const char*>(issued.keyCheck), 16));
  EXPECT_EQ(file.substr(160), std::string(8, '\0'));
  EXPECT_TRUE(application_->logged("write userkey on storage success\n"));

  // A second client of the same server takes the key from the file.
  ClientConnection again;
  again.setApplication(&*application_);
  ASSERT_EQ(again.loadAccountFile(), 0);
  EXPECT_EQ(std::memcmp(again.accountKey().keyId, issued.keyId, 16), 0);
}

TEST_F(ClientConnectionTest, KeyRequestGivesUpAfterFiveTimeOuts) {
  ContentStandin::Script silent;
  silent.silentCount = 100;
  standin_.setScript(6, silent);
  EXPECT_EQ(exchange(0), kErrorNoAccountKey);
  EXPECT_EQ(commandsSeen(), (std::vector<uint32_t>{6, 6, 6, 6, 6}));
  EXPECT_TRUE(application_->logged("waitPacket error <-3> trycount = 5\n"));
  EXPECT_FALSE(fs::exists(accountFile()));
}

TEST_F(ClientConnectionTest, OnlyAWholeValidAccountFileIsLoaded) {
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  std::ifstream in(accountFile(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string good = bytes.str();
  ASSERT_EQ(good.size(), kAccountFileBytes);
  std::string badCheck = good;
  badCheck[150] ^= 1;
  struct Case {
    const char* name;
    std::string bytes;
    int result;
  };
  const Case cases[] = {
      {"168 bytes", good, 0},
      {"167 bytes", good.substr(0, 167), kErrorAccountFile},
      {"169 bytes", good + '\0', kErrorAccountFile},
      {"check of another id", badCheck, kErrorAccountFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(accountFile(), std::ios::binary | std::ios::trunc) << c.bytes;
    ClientConnection fresh;
    fresh.setApplication(&*application_);
    EXPECT_EQ(fresh.loadAccountFile(), c.result);
    EXPECT_EQ(fresh.hasAccountKey(), c.result == 0);
  }
}

TEST_F(ClientConnectionTest, EachServerHasItsOwnAccountFile) {
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  ASSERT_TRUE(fs::exists(accountFile()));
  for (const std::string& other : {"127.0.0.1:" + std::to_string(standin_.basePort() + 1), std::string("localhost:") +
                                        std::to_string(standin_.basePort())}) {
    SCOPED_TRACE(other);
    application_->server = other;
    ClientConnection fresh;
    fresh.setApplication(&*application_);
    EXPECT_EQ(fresh.loadAccountFile(), kErrorAccountFile);
  }
}

TEST_F(ClientConnectionTest, RefusedHostNamesNoFile) {
  application_->server = "../" + standin_.serverSetting();
  uint8_t record[kAccountFileBytes] = {};
  EXPECT_EQ(connection_.storeAccountFile(record), kErrorAccountFile);
  EXPECT_EQ(connection_.loadAccountFile(), kErrorAccountFile);
  EXPECT_TRUE(fs::is_empty(folder_ / "system"));
}

TEST_F(ClientConnectionTest, AFailedStoreKeepsTheOldKeyFile) {
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  const std::string before = [&] {
    std::ifstream in(accountFile(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  // A write cut short (files may hold 100 bytes at most): the store fails and the file stays whole.
  uint8_t record[kAccountFileBytes] = {};
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const sighandler_t handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int stored = connection_.storeAccountFile(record);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(stored, kErrorAccountFile);
  EXPECT_TRUE(application_->logged("wr-open <" + accountFile() + "> error\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "system"), fs::directory_iterator()), 1);
  std::ifstream in(accountFile(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), before);
}

struct ExchangeCase {
  const char* name;
  ContentStandin::Script script;
  int result;
};

class ClientExchangeTest : public ClientConnectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClientExchangeTest, ResultsOfAnExchange) {
  const bool tcp = GetParam();
  connection_.setTransport(tcp);
  ContentStandin::Script ok;
  ContentStandin::Script failing;
  failing.status = -77;
  ContentStandin::Script lost;
  lost.silentCount = 1;
  ContentStandin::Script allLost;
  allLost.silentCount = 100;
  ContentStandin::Script wrongFirst;
  wrongFirst.wrongCommandFirst = true;
  ContentStandin::Script damaged;
  damaged.damagedReply = true;
  std::vector<ExchangeCase> cases = {
      {"answered", ok, kExchangeSuccess},
      {"server status", failing, -77},
      {"first try lost", lost, kExchangeSuccess},
      {"two time-outs", allLost, kErrorNoReply},
      {"a reply to another request first", wrongFirst, kExchangeSuccess},
      {"damaged reply", damaged, kErrorOpen},
  };
  if (tcp) {
    ContentStandin::Script cut;
    cut.closeMidFrame = true;
    cases.push_back({"closed mid-frame", cut, kErrorReceive});
  } else {
    ContentStandin::Script foreign;
    foreign.foreignPortFirst = true;
    foreign.status = -5;
    // The other port's reply carries the same status; only the server's port counts.
    cases.push_back({"another port first", foreign, -5});
  }
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ContentStandin standin;
    ASSERT_TRUE(standin.ready());
    application_->server = standin.serverSetting();
    ClientConnection connection;
    connection.setApplication(&*application_);
    connection.setInitialised(true);
    connection.setTransport(tcp);
    standin.setScript(0, c.script);
    connection.clearHeaders();
    putBig32(connection.sendBuffer() + kPacketCommand, 0);
    EXPECT_EQ(connection.exchangeRequest(1), c.result);
    for (const ContentStandin::Arrival& arrival : standin.arrivals()) EXPECT_EQ(arrival.tcp, tcp);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, ClientExchangeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "Udp"; });

TEST_F(ClientConnectionTest, ForeignDatagramIsPassedOverAndTheServersReplyCounts) {
  ContentStandin::Script foreign;
  foreign.foreignPortFirst = true;
  standin_.setScript(0, foreign);
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  // Each request was sent once: the foreign reply neither ended nor restarted the exchange.
  EXPECT_EQ(commandsSeen(), (std::vector<uint32_t>{6, 0, 0}));
}

TEST_F(ClientConnectionTest, FailuresBeforeAnyReply) {
  // No such host.
  application_->server = "no-such-host.invalid";
  EXPECT_EQ(exchange(0), kErrorServerUnknown);
  // Nothing listens for connections there.
  ClientConnection refused;
  refused.setApplication(&*application_);
  refused.setInitialised(true);
  refused.setTransport(true);
  application_->server = "127.0.0.1:1";
  putBig32(refused.sendBuffer() + kPacketCommand, 0);
  EXPECT_EQ(refused.exchangeRequest(1), kErrorNoAccountKey);  // the key request cannot be sent
  // The server refuses keys: no valid account key.
  ContentStandin::Script refusing;
  refusing.status = -5;
  standin_.setScript(6, refusing);
  application_->server = standin_.serverSetting();
  ClientConnection keyless;
  keyless.setApplication(&*application_);
  keyless.setInitialised(true);
  putBig32(keyless.sendBuffer() + kPacketCommand, 0);
  EXPECT_EQ(keyless.exchangeRequest(1), kErrorNoAccountKey);
  EXPECT_TRUE(application_->logged("server error -5\n"));
  // Not started.
  connection_.setInitialised(false);
  EXPECT_EQ(exchange(0), kErrorNotInitialised);
}

TEST_F(ClientConnectionTest, SendFailureAfterTheKeyIsHeld) {
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  // The same key, but its server no longer listens for connections.
  ClientConnection connection;
  connection.setApplication(&*application_);
  connection.setInitialised(true);
  ASSERT_EQ(connection.loadAccountFile(), 0);
  connection.setTransport(true);
  application_->server = "127.0.0.1:1";
  putBig32(connection.sendBuffer() + kPacketCommand, 0);
  EXPECT_EQ(connection.exchangeRequest(1), kErrorSend);
  bool refusedLogged = false;
  for (const std::string& line : application_->lines()) refusedLogged |= line.starts_with("connect error 111 port = ");
  EXPECT_TRUE(refusedLogged);
}

TEST_F(ClientConnectionTest, SendsSpreadOverTheFivePorts) {
  for (int i = 0; i < 30; ++i) ASSERT_EQ(exchange(0), kExchangeSuccess);
  std::set<uint16_t> ports;
  for (const ContentStandin::Arrival& arrival : standin_.arrivals()) {
    EXPECT_GE(arrival.port, standin_.basePort());
    EXPECT_LT(arrival.port, standin_.basePort() + kServerPorts);
    ports.insert(arrival.port);
  }
  EXPECT_GE(ports.size(), 3u);

  // Without a port in the setting the base is 51515.
  application_->server = "localhost";
  ClientConnection plain;
  plain.setApplication(&*application_);
  plain.readBasePort();
  std::set<uint16_t> chosen;
  for (int i = 0; i < 200; ++i) chosen.insert(plain.choosePort());
  EXPECT_EQ(chosen, (std::set<uint16_t>{51515, 51516, 51517, 51518, 51519}));
}

TEST_F(ClientConnectionTest, BrokenPipeReconnectsAndSendsAgain) {
  connection_.setTransport(true);
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  ASSERT_TRUE(connection_.connected());
  // The connection can no longer send: the next send fails with a broken pipe.
  ::shutdown(connection_.socket().fd(), SHUT_WR);
  EXPECT_EQ(exchange(0), kExchangeSuccess);
  EXPECT_EQ(standin_.connectionsAccepted(), 2);
}

TEST_F(ClientConnectionTest, TransportSwitchTakesEffectAtTheNextRequest) {
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  std::thread other([this] { connection_.setTransport(true); });
  other.join();
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  connection_.setTransport(false);
  ASSERT_EQ(exchange(0), kExchangeSuccess);
  std::vector<bool> overTcp;
  for (const ContentStandin::Arrival& arrival : standin_.arrivals()) overTcp.push_back(arrival.tcp);
  EXPECT_EQ(overTcp, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
