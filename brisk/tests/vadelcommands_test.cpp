#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "brisk/fw/util/systemconfig.h"
#include "brisk/tests/vadel_fixture.h"

namespace brisk::fw::testing {
namespace {

using debug::LongMessage;
using debug::VadelManager;
using Feed = LongMessage::Feed;

std::vector<uint8_t> partBody(uint32_t total, int partSize, int index, int length, uint8_t fill = 0xAB,
                              int bodyData = -1) {
  std::vector<uint8_t> body(16 + size_t(bodyData < 0 ? length : bodyData), fill);
  std::memcpy(body.data(), "#L*&", 4);
  for (int i = 0; i < 4; ++i) body[size_t(4 + i)] = uint8_t(total >> (8 * i));
  body[8] = uint8_t(partSize), body[9] = uint8_t(partSize >> 8);
  body[10] = 0, body[11] = 0;
  body[12] = uint8_t(index), body[13] = uint8_t(index >> 8);
  body[14] = uint8_t(length), body[15] = uint8_t(length >> 8);
  return body;
}

LongMessage::Feed feed(LongMessage& message, const std::string& name, const std::vector<uint8_t>& body) {
  return message.feed(name, body.data(), int(body.size()));
}

TEST(LongMessageTest, ThreePartsAssembleInOrder) {
  LongMessage message;
  EXPECT_EQ(feed(message, "M", partBody(2100, 1008, 0, 1008, 'a')), Feed::More);
  EXPECT_EQ(feed(message, "M", partBody(2100, 1008, 1, 1008, 'b')), Feed::More);
  EXPECT_EQ(feed(message, "M", partBody(2100, 1008, 2, 84, 'c')), Feed::Complete);
  ASSERT_EQ(message.data.size(), 2100u);
  EXPECT_EQ(message.data[0], 'a');
  EXPECT_EQ(message.data[1008], 'b');
  EXPECT_EQ(message.data[2099], 'c');
}

TEST(LongMessageTest, PartOfAnotherNameStartsANewMessage) {
  LongMessage message;
  EXPECT_EQ(feed(message, "A", partBody(2016, 1008, 0, 1008, 'a')), Feed::More);
  EXPECT_EQ(feed(message, "B", partBody(10, 1008, 0, 10, 'b')), Feed::Complete);
  EXPECT_EQ(message.name, "B");
  EXPECT_EQ(message.data, std::vector<uint8_t>(10, 'b'));
  // A body without the part header is a request of its own and clears what was held.
  EXPECT_EQ(feed(message, "A", partBody(2016, 1008, 0, 1008)), Feed::More);
  EXPECT_EQ(message.feed("A", reinterpret_cast<const uint8_t*>("plain text here!"), 16), Feed::NotAPart);
  EXPECT_TRUE(message.data.empty());
}

TEST(LongMessageTest, PartsBreakingTheLimitsDropTheMessage) {
  struct Row {
    const char* what;
    std::vector<uint8_t> body;
  };
  const Row rows[] = {
      {"part size 0", partBody(100, 0, 0, 10)},
      {"part size over 1008", partBody(2000, 1009, 0, 1009)},
      {"total over 1 MiB", partBody((1u << 20) + 1, 1008, 0, 1008)},
      {"index not below the count", partBody(100, 10, 10, 10)},
      {"data past the total", partBody(100, 10, 9, 20)},
      {"length past the body", partBody(100, 10, 0, 10, 0xAB, 5)},
  };
  for (const Row& row : rows) {
    LongMessage message;
    EXPECT_EQ(feed(message, "M", row.body), Feed::Dropped) << row.what;
    EXPECT_TRUE(message.name.empty() && message.data.empty()) << row.what;
  }
  // A bad part in the middle of a good message drops the whole message.
  LongMessage message;
  EXPECT_EQ(feed(message, "M", partBody(30, 10, 0, 10)), Feed::More);
  EXPECT_EQ(feed(message, "M", partBody(30, 10, 5, 10)), Feed::Dropped);
  EXPECT_EQ(feed(message, "M", partBody(30, 10, 1, 10)), Feed::More);  // starts afresh
  EXPECT_EQ(message.nextIndex, 2);
}

TEST(LongMessageTest, OutgoingPartsOf1008And1009Bytes) {
  for (const auto& [size, lengths] : {std::tuple<size_t, std::vector<int>>{1008, {1008}},
                                      std::tuple<size_t, std::vector<int>>{1009, {1008, 1}},
                                      std::tuple<size_t, std::vector<int>>{0, {0}}}) {
    LongMessage message;
    message.data.assign(size, 7);
    message.partSize = LongMessage::kPartSize;
    ASSERT_EQ(message.partCount(), int(lengths.size())) << size;
    LongMessage received;
    for (int i = 0; i < message.partCount(); ++i) {
      const std::vector<uint8_t> body = message.part(i);
      EXPECT_EQ(body.size(), 16u + size_t(lengths[size_t(i)]));
      EXPECT_EQ(body[10] | body[11] << 8, message.partCount());
      EXPECT_EQ(feed(received, "X", body), i + 1 == message.partCount() ? Feed::Complete : Feed::More);
    }
    EXPECT_EQ(received.data, message.data);
  }
}

// The commands through the direct link, with the main configuration in a temporary folder.
class VadelCommandTest : public VadelLinkTest {
protected:
  void SetUp() override {
    VadelLinkTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("vadel_cmd_" + std::to_string(::getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    config_ = std::make_unique<util::SystemConfig>("brisk.config", (folder_ / "sub" / "brisk.config").string());
    debug::VadelHost host;
    host.config = config_.get();
    host.configurationChanged = [this] { ++notifications_; };
    host.queueKey = [this](int32_t action, int32_t key, int32_t modifiers) { keys_.emplace_back(action, key, modifiers); };
    link_ = std::make_unique<VadelManager>(host);
    ASSERT_TRUE(startDirect(*link_));
  }
  void TearDown() override {
    closeLink(*link_);
    link_.reset();
    config_.reset();
    std::filesystem::remove_all(folder_);
    VadelLinkTest::TearDown();
  }

  // Sends one request and returns the text of its acknowledgement.
  std::string request(const std::string& name, const std::vector<uint8_t>& body) {
    const size_t before = krv_.directAcks().size();
    krv_.sendDirect(link_->directPort(), name, ++sequence_, body);
    if (!pump(*link_, [&] { return krv_.directAcks().size() > before; })) return "<no answer>";
    return textOf(krv_.directAcks().back().body);
  }
  std::string fileText() {
    std::ifstream in(config_->getPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
  std::unique_ptr<util::SystemConfig> config_;
  std::unique_ptr<VadelManager> link_;
  int notifications_ = 0;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> keys_;
  int32_t sequence_ = 0;
};

TEST_F(VadelCommandTest, SendConfigWritesTheBytesBeforeANulReloadsAndNotifies) {
  std::vector<uint8_t> body = bytesOf("brisk {\nproject: krv\n}\n");
  body.push_back(0);
  for (char c : std::string("trailing")) body.push_back(uint8_t(c));
  EXPECT_EQ(request("STDREQ_SendCfg", body), "ok");
  EXPECT_EQ(fileText(), "brisk {\nproject: krv\n}\n");
  EXPECT_EQ(config_->getString("brisk", "project"), "krv");
  EXPECT_EQ(notifications_, 1);
  EXPECT_EQ(std::filesystem::status(config_->getPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(VadelCommandTest, FailedSendConfigKeepsTheOldFile) {
  ASSERT_EQ(request("STDREQ_SendCfg", bytesOf("brisk {\nproject: old\n}\n")), "ok");
  // The file is written beside its place first; a folder in the way makes that write fail.
  std::filesystem::create_directories(config_->getPath() + ".krv");
  EXPECT_EQ(request("STDREQ_SendCfg", bytesOf("brisk {\nproject: new\n}\n")), "ng");
  EXPECT_EQ(fileText(), "brisk {\nproject: old\n}\n");
  EXPECT_EQ(notifications_, 1);
  EXPECT_TRUE(logHas("brisk.config received from KRV failed (path=" + config_->getPath() + ")"));
}

TEST_F(VadelCommandTest, ThreePartConfigIsAnsweredPartByPartAndWrittenOnce) {
  std::string text = "[brisk]\n";
  while (text.size() < 2500) text += "key" + std::to_string(text.size()) + " = value\n";
  LongMessage message;
  message.data.assign(text.begin(), text.end());
  message.partSize = LongMessage::kPartSize;
  ASSERT_EQ(message.partCount(), 3);
  EXPECT_EQ(request("STDREQ_SendCfg", message.part(0)), "{{request to send next part of long-message}}");
  EXPECT_EQ(request("STDREQ_SendCfg", message.part(1)), "{{request to send next part of long-message}}");
  EXPECT_EQ(notifications_, 0);
  EXPECT_EQ(request("STDREQ_SendCfg", message.part(2)), "ok");
  EXPECT_EQ(fileText(), text);
  EXPECT_EQ(notifications_, 1);
}

TEST_F(VadelCommandTest, GetConfigSendsTheFileAsALongMessage) {
  EXPECT_EQ(request("STDREQ_GetCfg", {}), "ng");
  EXPECT_TRUE(logHas("brisk.config get from KRV failed (path=" + config_->getPath() + ") * file not exist"));
  std::string text = "[brisk]\n";
  text += std::string(1009 - text.size() - 1, 'x') + "\n";
  ASSERT_EQ(text.size(), 1009u);
  ASSERT_EQ(request("STDREQ_SendCfg", bytesOf(text)), "ok");
  krv_.setDirectAckBody("got it");
  EXPECT_EQ(request("STDREQ_GetCfg", {}), "ok");
  ASSERT_TRUE(pump(*link_, [&] { return logHas("brisk.config get from KRV complete (got it)"); }));
  const auto parts = krv_.directRequests();
  ASSERT_EQ(parts.size(), 2u);
  LongMessage received;
  for (const auto& part : parts) {
    EXPECT_EQ(part.name, "STDCMD_GetCfg");
    received.feed(part.name, part.body.data(), int(part.body.size()));
  }
  EXPECT_EQ(parts[0].body.size(), 16u + 1008u);
  EXPECT_EQ(parts[1].body.size(), 16u + 1u);
  EXPECT_EQ(std::string(received.data.begin(), received.data.end()), text);
}

TEST_F(VadelCommandTest, DeleteConfigTwiceAnswersOkThenAlready) {
  ASSERT_EQ(request("STDREQ_SendCfg", bytesOf("brisk {\nproject: x\n}\n")), "ok");
  EXPECT_EQ(request("STDREQ_DelCfg", {}), "ok");
  EXPECT_FALSE(std::filesystem::exists(config_->getPath()));
  EXPECT_FALSE(config_->hasTree());
  EXPECT_EQ(request("STDREQ_DelCfg", {}), "already");
  EXPECT_EQ(notifications_, 2);
}

TEST_F(VadelCommandTest, KeyActionsQueueAPressAndARelease) {
  struct Row {
    const char* name;
    std::string body;
    int32_t key;
    int32_t modifiers;
  };
  const Row rows[] = {{"F5", "shift", 294, 1}, {"F5", "ctrl", 294, 0}, {"F1", "", 290, 0},
                      {"F12", "shift", 301, 1}, {"PAGE_UP", "", 266, 0}, {"PAGE_DOWN", "shift", 267, 1}};
  for (const Row& row : rows) {
    keys_.clear();
    EXPECT_EQ(request(row.name, bytesOf(row.body, true)), "") << row.name;
    EXPECT_EQ(keys_, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{1, row.key, row.modifiers},
                                                                         {0, row.key, row.modifiers}}))
        << row.name << " " << row.body;
  }
  EXPECT_TRUE(logHas("KeyAction[F5:shift] from KRV"));
  EXPECT_EQ(request("NO_SUCH_COMMAND", {}), "");
}

TEST_F(VadelCommandTest, RebootAndShutdownAreTakenByTheMainFrame) {
  EXPECT_EQ(request("STDREQ_Reboot", {}), "ok");
  EXPECT_EQ(link_->takeRebootCode(), 1);
  EXPECT_EQ(link_->takeRebootCode(), 0);
  EXPECT_EQ(request("STDREQ_Shutdown", {}), "ok");
  EXPECT_EQ(link_->takeRebootCode(), -1);
}

TEST_F(VadelCommandTest, ConnectHandsTheHostLinkToKrvsDirectAddress) {
  EXPECT_EQ(request("STDREQ_Connect", bytesOf(kSerial, true)), "ok");
  EXPECT_TRUE(logHas("KRV direct connect success"));
  ASSERT_TRUE(pump(*link_, [&] { return link_->hostState() == 4; }));
  EXPECT_EQ(link_->serial(), kSerial);
  EXPECT_EQ(krv_.packetPort(), krv_.basePort() + 2);  // the first flush port tried
  // Connected: the next request changes nothing.
  EXPECT_EQ(request("STDREQ_Connect", bytesOf("OTHER", true)), "already");
  EXPECT_EQ(link_->hostState(), 4);
  EXPECT_EQ(link_->serial(), kSerial);
  // Reboot's log line goes to KRV's log port now.
  EXPECT_EQ(request("STDREQ_Reboot", {}), "ok");
  ASSERT_TRUE(pump(*link_, [&] {
    for (const auto& line : krv_.logLines())
      if (line.find("Reboot from KRV") != std::string::npos) return true;
    return false;
  }));
}

}  // namespace
}  // namespace brisk::fw::testing
