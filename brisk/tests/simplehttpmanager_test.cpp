#include "brisk/fw/net/simplehttpmanager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "brisk/fw/crypt/aes.h"
#include "brisk/tests/net_standin.h"

namespace brisk::fw::net {
namespace {

using Form = SimpleHttpRequest::ContentForm;

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(SimpleHttpContentType, FormsMarkTheContentType) {
  struct Row {
    const char* type;
    Form form;
    const char* marked;
  };
  const Row rows[] = {
      {"", Form::Zip, "application/zip"},
      {"application/json; charset=UTF-8", Form::Zip, "application/json+zip; charset=UTF-8"},
      {"application/zip", Form::Zip, "application/zip"},
      {"application/octet-stream", Form::Gz, "application/octet-stream+gz"},
      {"text/x+GZ", Form::Gz, "text/x+GZ"},
      {"", Form::VendorZip, "application/vnd.mosk.zip"},
      {"application/vnd.mosk.zip", Form::Zip, "application/vnd.mosk.zip"},
      {"", Form::VendorGz, "application/vnd.mosk.gz"},
      {"", Form::Enc, "application/vnd.mosk.enc"},
      {"application/vnd.mosk.enc", Form::Zip, "application/vnd.mosk.enc+zip"},
      {"a/b;x=1;y=2", Form::Enc, "a/b+enc;x=1;y=2"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(SimpleHttpRequest::markContentType(row.type, row.form), row.marked) << row.type << " " << int(row.form);
}

class SimpleHttp : public testing::NetServicesTest {
protected:
  // Posts the request and updates the manager until its completion callback has run.
  std::shared_ptr<SimpleHttpResult> run(const std::shared_ptr<SimpleHttpRequest>& request) {
    std::shared_ptr<SimpleHttpResult> got;
    request->completionCallback = [&got](const std::shared_ptr<SimpleHttpResult>& result) { got = result; };
    manager_->post(request);
    waitFor([&] { return got != nullptr; });
    return got;
  }
  template <typename Done>
  void waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      manager_->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void SetUp() override {
    NetServicesTest::SetUp();
    manager_ = std::make_unique<SimpleHttpManager>();
  }
  void TearDown() override {
    manager_.reset();
    NetServicesTest::TearDown();
  }
  std::unique_ptr<SimpleHttpManager> manager_;
};

TEST_F(SimpleHttp, BodyModesEncodeWhatTheServerDecodesBack) {
  struct Row {
    int32_t mode;
    const char* contentType;
    const char* transferEncoding;
  };
  const Row rows[] = {
      {0, "", ""},
      {1, "application/zip", ""},
      {2, "application/gz", ""},
      {3, "", "base64"},
      {4, "application/zip", "base64"},
      {5, "application/gz", "base64"},
      {6, "application/vnd.mosk.zip", ""},
      {7, "application/vnd.mosk.gz", ""},
      {8, "application/vnd.mosk.zip", "base64"},
      {9, "application/vnd.mosk.gz", "base64"},
      {10, "application/vnd.mosk.enc", ""},
      {11, "application/vnd.mosk.enc+zip", ""},
      {12, "application/vnd.mosk.enc+gz", ""},
      {13, "application/vnd.mosk.enc", "base64"},
      {14, "application/vnd.mosk.enc", "base64"},
      {15, "application/vnd.mosk.enc", "base64"},
  };
  std::string original;
  // Small enough for the server's form-body limit (8 KiB) once base64-encoded.
  for (int i = 0; i < 600; ++i) original += "line " + std::to_string(i % 97) + "\n";
  for (const Row& row : rows) {
    auto request = std::make_shared<SimpleHttpRequest>();
    request->url = standin().https("/decode");
    request->body = bytesOf(original);
    request->bodyMode = row.mode;
    request->encryptMode = HttpDataEncryptMode::SNOW_2020;
    const auto result = run(request);
    ASSERT_TRUE(result) << row.mode;
    EXPECT_EQ(result->errorCode, 0) << row.mode << " status " << result->responseCode;
    EXPECT_EQ(request->contentType, row.contentType) << row.mode;
    EXPECT_EQ(request->transferEncoding, row.transferEncoding) << row.mode;
    std::vector<uint8_t> decoded = result->body;
    if (row.mode >= 10) {
      // The salt, then the ciphertext: the same keystream undoes it (CTR).
      ASSERT_EQ(request->salt.size(), 16u);
      ASSERT_GE(decoded.size(), 16u);
      EXPECT_TRUE(std::equal(request->salt.begin(), request->salt.end(), decoded.begin()));
      crypt::Aes aes;
      ASSERT_TRUE(aes.setKeyMaterialWithSalt(request->key, request->salt.data(), request->salt.size()));
      decoded = aes.encrypt(std::vector<uint8_t>(decoded.begin() + 16, decoded.end()));
    }
    EXPECT_TRUE(textOf(decoded) == original) << row.mode << ": " << decoded.size() << " bytes back";
  }
}

TEST_F(SimpleHttp, MethodQueryAndHeadersFollowTheRequest) {
  auto get = std::make_shared<SimpleHttpRequest>();
  get->url = standin().https("/echo");
  get->query = "a=1";
  get->noCache = true;
  get->contentType = "text/plain";
  get->extraHeaders = {{"X-One", "1"}};
  EXPECT_EQ(get->fullUrl(), standin().https("/echo") + "?a=1");
  auto result = run(get);
  ASSERT_TRUE(result);
  std::string echo = textOf(result->body);
  EXPECT_EQ(echo.rfind("GET\n", 0), 0u) << echo;
  EXPECT_NE(echo.find("Pragma: no-cache\n"), std::string::npos);
  EXPECT_NE(echo.find("X-One: 1\n"), std::string::npos);
  EXPECT_EQ(result->effectiveUrl, standin().https("/echo?a=1"));
  EXPECT_EQ(result->headers["Content-Type"], "text/plain");
  EXPECT_GE(result->endNs, result->startNs);

  auto post = std::make_shared<SimpleHttpRequest>();
  post->url = standin().https("/echo");
  post->body = bytesOf("payload");
  result = run(post);
  echo = textOf(result->body);
  EXPECT_EQ(echo.rfind("POST\n", 0), 0u) << echo;
  EXPECT_EQ(echo.substr(echo.find("\n\n") + 2), "payload");

  auto parts = std::make_shared<SimpleHttpRequest>();
  parts->url = standin().https("/echo");
  parts->bodyParts = {"one,", "two"};
  result = run(parts);
  echo = textOf(result->body);
  EXPECT_EQ(echo.substr(echo.find("\n\n") + 2), "one,two");
  EXPECT_EQ(get->query, "a=1");
  auto plain = std::make_shared<SimpleHttpRequest>();
  plain->url = "u";
  EXPECT_EQ(plain->fullUrl(), "u");
}

TEST_F(SimpleHttp, RepostSendsTheSameBytes) {
  auto request = std::make_shared<SimpleHttpRequest>();
  request->url = standin().https("/echo");
  request->body = bytesOf("secret body");
  request->bodyMode = 13;
  request->encryptMode = HttpDataEncryptMode::SNOW_2020;
  std::vector<std::string> bodies;
  request->completionCallback = [&bodies](const std::shared_ptr<SimpleHttpResult>& result) {
    const std::string echo = textOf(result->body);
    bodies.push_back(echo.substr(echo.find("\n\n") + 2));
    result->repost = bodies.size() == 1;
  };
  manager_->post(request);
  waitFor([&] { return bodies.size() == 2; });
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], bodies[1]);
  EXPECT_EQ(request->attempts, 2);
}

TEST_F(SimpleHttp, ProvidersAnswerWithoutSending) {
  manager_->addResultProvider([](const std::shared_ptr<SimpleHttpRequest>& request) -> std::shared_ptr<SimpleHttpResult> {
    if (request->url.find("preset") == std::string::npos) return nullptr;
    auto result = std::make_shared<SimpleHttpResult>();
    result->errorCode = -20404;
    result->body = bytesOf("preset");
    return result;
  });
  auto preset = std::make_shared<SimpleHttpRequest>();
  preset->url = "http://127.0.0.1:1/preset";
  auto result = run(preset);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->errorCode, -20404);
  EXPECT_EQ(textOf(result->body), "preset");
  EXPECT_EQ(result->request, preset);
  EXPECT_FALSE(preset->sent);
  EXPECT_EQ(preset->attempts, 0);

  auto other = std::make_shared<SimpleHttpRequest>();
  other->url = standin().https("/status/200");
  result = run(other);
  EXPECT_EQ(result->errorCode, 0);
  EXPECT_EQ(other->attempts, 1);
}

TEST_F(SimpleHttp, EncryptedModeWithoutCipherIsNotSent) {
  for (const auto mode : {HttpDataEncryptMode::NONE, HttpDataEncryptMode(7)}) {
    auto request = std::make_shared<SimpleHttpRequest>();
    request->url = standin().https("/echo");
    request->body = bytesOf("clear text");
    request->bodyMode = 10;
    request->encryptMode = mode;
    ::testing::internal::CaptureStderr();
    const auto result = run(request);
    const std::string report = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errorCode, -29999);
    EXPECT_TRUE(result->body.empty());
    EXPECT_TRUE(request->body.empty());
    EXPECT_FALSE(request->sent);
    EXPECT_NE(report.find(mode == HttpDataEncryptMode::NONE ? "mode != HttpDataEncryptMode::NONE"
                                                           : "mode == brisk::fw::net::HttpDataEncryptMode::SNOW_2020"),
              std::string::npos);
  }
}

TEST_F(SimpleHttp, IdleOnlyOnceEveryResultIsDelivered) {
  EXPECT_TRUE(manager_->isIdle());
  auto request = std::make_shared<SimpleHttpRequest>();
  request->url = standin().https("/status/200");
  bool delivered = false;
  request->completionCallback = [&delivered](const std::shared_ptr<SimpleHttpResult>&) { delivered = true; };
  manager_->post(request);
  EXPECT_FALSE(manager_->isIdle());
  manager_->waitAll();
  // The transfer has ended, but its result waits for update.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!manager_->isIdle() && !delivered) break;
  }
  EXPECT_FALSE(manager_->isIdle());
  EXPECT_FALSE(delivered);
  manager_->update();
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(manager_->isIdle());
}

TEST_F(SimpleHttp, AbortAllStopsRunningTransfers) {
  std::vector<std::shared_ptr<SimpleHttpResult>> results;
  std::atomic<int> started{0};
  for (int i = 0; i < 2; ++i) {
    auto request = std::make_shared<SimpleHttpRequest>();
    request->url = standin().https("/drip/500/20");
    request->progressCallback = [&started](SimpleHttpRequest&, int64_t, int64_t downloaded, int64_t, int64_t, bool&) {
      if (downloaded > 0) ++started;
    };
    request->completionCallback = [&results](const std::shared_ptr<SimpleHttpResult>& result) { results.push_back(result); };
    manager_->post(request);
  }
  waitFor([&] { return started.load() >= 2; });
  manager_->abortAll();
  manager_->waitAll();
  waitFor([&] { return results.size() == 2; });
  ASSERT_EQ(results.size(), 2u);
  for (const auto& result : results) {
    EXPECT_EQ(result->errorCode, -20001);
    EXPECT_LT(result->body.size(), 500u * 16);
  }
  EXPECT_TRUE(manager_->isIdle());
}

}  // namespace
}  // namespace brisk::fw::net
