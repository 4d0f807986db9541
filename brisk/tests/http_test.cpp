#include "brisk/fw/net/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "brisk/fw/net/trans/curlmanager.h"
#include "brisk/tests/net_standin.h"
#include "platform/net/socket.h"

namespace brisk::fw::net {
namespace {

using testing::NetServicesTest;
using trans::TransUtil;

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The expected byte at offset n is n % 251. As 251 is not a power of two, a body that starts at
// the wrong offset does not match: offset 1000 begins with 247, where a start at 0 gives 0.
std::vector<uint8_t> pattern(size_t from, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t((from + i) % 251);
  return bytes;
}

TEST(HttpStatus, StatusThenCurlCodeGivesTheError) {
  struct Row {
    int32_t curlCode;
    bool connected;
    int32_t status;
    int32_t error;
  };
  // A 4xx or 5xx status decides first, whatever the curl code: 404 gives -20404, and codes without
  // a number of their own fall to -20499 or -20599. Otherwise the curl code decides, and for a
  // time-out (28) the connected flag separates -20008 from -20002. Curl codes without a mapping
  // give -29999.
  const Row rows[] = {
      {22, true, 404, -20404}, {0, true, 404, -20404}, {22, true, 400, -20400}, {22, true, 401, -20401},
      {22, true, 403, -20403}, {22, true, 407, -20407}, {22, true, 408, -20408}, {22, true, 402, -20499},
      {22, true, 405, -20499}, {22, true, 406, -20499}, {22, true, 409, -20499}, {22, true, 499, -20499},
      {22, true, 500, -20500}, {22, true, 502, -20502}, {22, true, 503, -20503}, {22, true, 501, -20599},
      {22, true, 504, -20599}, {0, true, 200, 0},       {6, false, 0, -20003},   {28, true, 0, -20008},
      {28, false, 0, -20002},  {0, true, 600, 0},       {60, false, 0, -20006},  {42, true, 200, -29999},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Http::statusToError(row.curlCode, row.connected, row.status), row.error)
        << row.curlCode << " " << row.status;
}

class HttpParsing : public ::testing::Test {
protected:
  // Parsing needs the curl layer initialised although nothing is sent.
  void SetUp() override { trans::CurlManager::initialize(); }
  void TearDown() override { trans::CurlManager::finalize(); }
};

TEST_F(HttpParsing, HeaderLinesBecomeFieldsOrWholeLines) {
  struct Row {
    const char* line;
    const char* name;
    const char* value;
  };
  // A line splits at the first ": " unless a quote comes before it, and the value loses the blanks
  // around it. A colon without a space does not separate, so such a line is kept whole as the name
  // with an empty value.
  const Row rows[] = {
      {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK", ""},
      {"X-Note:  say \"a: b\" twice \t", "X-Note", "say \"a: b\" twice"},
      {"X-\"Odd\": name: v", "X-\"Odd\": name: v", ""},
      {"X-'q: v", "X-'q: v", ""},
      {"NoSeparator:here", "NoSeparator:here", ""},
  };
  for (const Row& row : rows) {
    Http http;
    const std::string bytes = std::string(row.line) + "\r\n";
    http.parseHeaderBytes(bytes.data(), bytes.size());
    ASSERT_EQ(http.responseHeaders_.size(), 1u) << row.line;
    EXPECT_EQ(http.responseHeaders_[0].first, row.name);
    EXPECT_EQ(http.responseHeaders_[0].second, row.value);
  }
}

TEST_F(HttpParsing, ContentLengthReservesWithinTheCap) {
  struct Row {
    const char* line;
    uint64_t length;
    size_t reservedAtLeast;
    // The reservation follows a number sent by the server, so it needs an upper bound: the last
    // row keeps the announced length in contentLength_ but may reserve no more than kMaxReserve.
    // The rows with 0 expect no reservation at all.
    size_t reservedAtMost;
  };
  const Row rows[] = {
      {"Content-Length: 5000", 5000, 5000, SIZE_MAX},
      {"content-length: 5000", 0, 0, 0},  // stored, but names compare exactly
      {"Content-Length: 12x", 0, 0, 0},
      {"Content-Length: 99999999999999", 99999999999999ull, 0, size_t(Http::kMaxReserve)},
  };
  for (const Row& row : rows) {
    Http http;
    const std::string bytes = std::string(row.line) + "\r\n";
    http.parseHeaderBytes(bytes.data(), bytes.size());
    EXPECT_EQ(http.contentLength_, row.length) << row.line;
    EXPECT_GE(http.responseBody_.capacity(), row.reservedAtLeast) << row.line;
    EXPECT_LE(http.responseBody_.capacity(), row.reservedAtMost) << row.line;
    EXPECT_EQ(http.responseHeaders_.size(), 1u);
  }
}

TEST_F(HttpParsing, BytesSplitAnywhereParseAsWhole) {
  const std::string block = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 7\r\n\r\n";
  Http whole;
  whole.parseHeaderBytes(block.data(), block.size());
  // Tries every split, including the empty halves at both ends and the cuts between a carriage
  // return and its line feed. The parser therefore has to keep an unfinished line from one call to
  // the next.
  for (size_t cut = 0; cut <= block.size(); ++cut) {
    Http split;
    split.parseHeaderBytes(block.data(), cut);
    split.parseHeaderBytes(block.data() + cut, block.size() - cut);
    EXPECT_EQ(split.responseHeaders_, whole.responseHeaders_) << cut;
    EXPECT_TRUE(split.acceptsByteRanges_);
    EXPECT_EQ(split.contentLength_, 7u);
  }
}

TEST_F(HttpParsing, RequestLogLinesFollowTheLogType) {
  struct Row {
    Http::RequestLogType type;
    bool postData;
    bool uploadFile;
    std::vector<std::string> lines;
  };
  // None logs nothing even with data present. Summary gives only the size of the post data, and
  // WithPostData adds the bytes themselves and the path of the upload file.
  const Row rows[] = {
      {Http::RequestLogType::None, true, true, {}},
      {Http::RequestLogType::Summary, false, false, {"[Http request]", "  - url: \"https://x/y\""}},
      {Http::RequestLogType::Summary, true, false, {"[Http request]", "  - url: \"https://x/y\"", "  - post data: (3 bytes)"}},
      {Http::RequestLogType::WithPostData, true, true,
       {"[Http request]", "  - url: \"https://x/y\"", "  - post data: (3 bytes)abc",
        "  - post data from file: \"/tmp/up.bin\""}},
  };
  for (const Row& row : rows) {
    Http http;
    http.url_ = "https://x/y";
    if (row.postData) http.postData_ = {'a', 'b', 'c'};
    if (row.uploadFile) {
      http.uploadFilePath_ = "/tmp/up.bin";
      http.uploadFileSize_ = 9;
    }
    testing::CapturedLog log;
    http.logRequest(row.type);
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) lines.push_back(line.text);
    EXPECT_EQ(lines, row.lines);
  }
}

// ---- Transfers against the stand-in

class HttpTransfer : public NetServicesTest {
protected:
  // The listener lists are shared by all requests. A count above zero after request() would mean
  // an entry left behind for an object that may soon be gone.
  void expectNoTraces() {
    EXPECT_EQ(TransUtil::progressListenerCount(), 0u);
    EXPECT_EQ(TransUtil::headerListenerCount(), 0u);
    EXPECT_EQ(TransUtil::writeListenerCount(), 0u);
    EXPECT_EQ(TransUtil::readListenerCount(), 0u);
    EXPECT_EQ(TransUtil::pooledHandleCount(), 0u);
  }
};

TEST_F(HttpTransfer, HttpsGetTakesBodyAndInformation) {
  Http http;
  http.url_ = standin().https("/bytes/70000");
  EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
  EXPECT_EQ(http.responseCode_, 200);
  EXPECT_EQ(http.responseBody_, pattern(0, 70000));
  EXPECT_EQ(http.contentLength_, 70000u);
  EXPECT_EQ(http.downloadSize_, 70000u);
  EXPECT_TRUE(http.acceptsByteRanges_);
  EXPECT_TRUE(http.connected_);
  EXPECT_TRUE(http.done_);
  EXPECT_EQ(http.contentType_, "application/octet-stream");
  EXPECT_FALSE(http.fileTime_.isValid());  // no Last-Modified
  EXPECT_EQ(Http::statusToError(http.curlCode_, http.connected_, http.responseCode_), 0);
  expectNoTraces();
}

TEST_F(HttpTransfer, RangeFieldsAskForByteRanges) {
  struct Row {
    uint64_t from, to;
    const char* range;  // null: no Range header
    int32_t status;
    size_t first, count;
  };
  // An end without a start asks for no range, and a start without an end runs to the last byte:
  // 5000 - 100 = 4900. Both ends are inclusive, so 1000 to 1099 is 100 bytes.
  const Row rows[] = {
      {0, 500, nullptr, 200, 0, 5000},
      {100, 0, "bytes=100-", 206, 100, 4900},
      {1000, 1099, "bytes=1000-1099", 206, 1000, 100},
  };
  for (const Row& row : rows) {
    Http http;
    http.url_ = standin().https("/bytes/5000");
    http.rangeFrom_ = row.from;
    http.rangeTo_ = row.to;
    EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
    // The server repeats the Range header it received as X-Echo-Range. An empty string here means
    // that none was sent.
    std::string seen;
    for (const auto& [name, value] : http.responseHeaders_)
      if (name == "X-Echo-Range") seen = value;
    EXPECT_EQ(seen, row.range ? row.range : "");
    EXPECT_EQ(http.responseCode_, row.status);
    EXPECT_EQ(http.responseBody_, pattern(row.first, row.count));
  }
}

TEST_F(HttpTransfer, RequestHeadersAndMethodReachTheServer) {
  Http http;
  http.url_ = standin().http("/echo");
  http.customRequest_ = "DELETE";
  http.addRequestHeader("Pragma", "no-cache");
  http.addRequestHeader("X-Tag", "t1");
  EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
  const std::string echo = text(http.responseBody_);
  // Searching backwards from position 0 can match only at the start, so this tests that the echo
  // begins with the method.
  EXPECT_EQ(echo.rfind("DELETE\n", 0), 0u) << echo;
  EXPECT_NE(echo.find("Pragma: no-cache\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-Tag: t1\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("User-Agent: brisk\n"), std::string::npos) << echo;
}

// Notes, at the end of each header block, how many headers have gathered and which status is set
// at that moment.
class HeaderBlockCounter : public Http {
public:
  void onHeaderComplete(const std::vector<std::pair<std::string, std::string>>& headers) override {
    blocks.push_back(headers.size());
    statuses.push_back(responseCode_);
  }
  std::vector<size_t> blocks;
  std::vector<int32_t> statuses;
};

TEST_F(HttpTransfer, RedirectEndsTwoHeaderBlocks) {
  HeaderBlockCounter http;
  http.url_ = standin().https("/redirect/1");
  EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
  ASSERT_EQ(http.blocks.size(), 2u);
  EXPECT_LT(http.blocks[0], http.blocks[1]);  // the second sees the headers of both responses
  EXPECT_EQ(http.blocks[1], http.responseHeaders_.size());
  // The status is already that of the block just ended when the callback runs, so a subclass can
  // tell a redirect from the final answer.
  EXPECT_EQ(http.statuses, (std::vector<int32_t>{302, 200}));
  EXPECT_EQ(http.responseCode_, 200);
  EXPECT_EQ(http.redirectCount_, 1);
  EXPECT_EQ(text(http.responseBody_), "done");
  EXPECT_EQ(http.effectiveUrl_, standin().https("/redirect/0"));
}

TEST_F(HttpTransfer, QuotedHeaderLinesAsTheServerSendsThem) {
  Http http;
  http.url_ = standin().https("/quoted");
  EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
  // Looks for an exact pair, as the parser keeps names and values in the order and case in which
  // they arrived.
  const auto has = [&http](const std::string& name, const std::string& value) {
    for (const auto& header : http.responseHeaders_)
      if (header.first == name && header.second == value) return true;
    return false;
  };
  EXPECT_TRUE(has("X-Note", "say \"a: b\" twice"));      // ": " before any quote: a field
  EXPECT_TRUE(has("X-\"Odd\": name: v", ""));             // a quote first: the whole line
  EXPECT_TRUE(has("HTTP/1.1 200 OK", ""));
}

TEST_F(HttpTransfer, AcceptRangesOutlivesTheNextRequest) {
  // One object makes both requests, so what the first response said about ranges has to be there
  // after the second.
  Http http;
  http.url_ = standin().https("/bytes/10");
  http.request(Http::RequestLogType::None);
  EXPECT_TRUE(http.acceptsByteRanges_);
  http.url_ = standin().https("/status/200");
  EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
  EXPECT_TRUE(http.acceptsByteRanges_);
  EXPECT_EQ(http.acceptRanges_, "bytes");
}

TEST_F(HttpTransfer, MissingLengthAndFileTime) {
  Http http;
  http.url_ = standin().https("/nolength/3000");
  EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
  // The largest value stands for an unknown size, which keeps it apart from a body of zero bytes.
  EXPECT_EQ(http.downloadSize_, UINT64_MAX);
  EXPECT_EQ(http.responseBody_, pattern(0, 3000));
  http.url_ = standin().https("/filetime");
  EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
  ASSERT_TRUE(http.fileTime_.isValid());
  EXPECT_EQ(http.fileTime_.time, 1577934245000);
}

// The two sources go out as one body, 5 bytes from memory and then 9 from the file, and the upload
// makes the method PUT.
TEST_F(HttpTransfer, UploadSendsPostDataThenTheFile) {
  const std::string path = (folder_ / "upload.bin").string();
  std::ofstream(path, std::ios::binary) << "FILE-PART";
  Http http;
  http.url_ = standin().http("/echo");
  http.postData_ = {'p', 'o', 's', 't', '-'};
  http.uploadFilePath_ = path;
  http.uploadFileSize_ = 9;
  EXPECT_EQ(http.request(Http::RequestLogType::None), 0);
  const std::string echo = text(http.responseBody_);
  EXPECT_EQ(echo.rfind("PUT\n", 0), 0u) << echo;
  // The echo puts a blank line between the headers and the body, so the body starts two characters
  // after the first pair of newlines.
  EXPECT_EQ(echo.substr(echo.find("\n\n") + 2), "post-FILE-PART");

  Http missing;
  missing.url_ = standin().http("/echo");
  missing.uploadFilePath_ = (folder_ / "absent.bin").string();
  missing.uploadFileSize_ = 1;
  // A file that cannot be opened ends the request before any transfer: the result is -1, not a
  // curl code, and neither performing_ nor done_ is set.
  EXPECT_EQ(missing.request(Http::RequestLogType::None), -1);
  EXPECT_EQ(missing.errorMessage_, "Can not open upload-file: \"" + missing.uploadFilePath_ + "\"");
  EXPECT_FALSE(missing.performing_);
  EXPECT_FALSE(missing.done_);
  expectNoTraces();
}

class AbortAfterFirstBytes : public Http {
public:
  void onProgress(int64_t, int64_t downloaded, int64_t, int64_t) override {
    // Only sets the flag, which the running transfer acts on. Waiting for the first bytes makes
    // sure the abort hits a body that is partly received.
    if (downloaded > 0 && performing_ && !done_) abortRequested_ = true;
  }
};

TEST_F(HttpTransfer, AbortStopsTheTransferAndStillEnds) {
  AbortAfterFirstBytes http;
  http.url_ = standin().https("/drip/200/20");
  testing::CapturedLog log;
  EXPECT_EQ(http.request(Http::RequestLogType::None), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_TRUE(http.done_);
  // The whole drip would be 200 pieces of 16 bytes, 3200 in all, so a smaller body shows that the
  // transfer was cut short.
  EXPECT_LT(http.responseBody_.size(), 200u * 16);
  EXPECT_TRUE(log.contains("[ERROR] Curl error(42)"));  // an aborted request reports
  expectNoTraces();
}

TEST_F(HttpTransfer, SlowTransferIsAbortedAsConnectedTimeOut) {
  Http http;
  // Sends 16 bytes every 400 ms, about 40 bytes a second for 40 seconds. The low-speed time-out
  // ends it early, and since the connection was made the error is -20008, not -20002.
  http.url_ = standin().https("/drip/100/400");
  http.lowSpeedTimeoutMs_ = 1000;
  EXPECT_EQ(http.request(Http::RequestLogType::None), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(Http::statusToError(http.curlCode_, http.connected_, http.responseCode_), -20008);
}

// Gives up on its own after ten seconds, so a transfer that no bound ends still ends (aborted).
class GuardedHttp : public Http {
public:
  void onProgress(int64_t, int64_t, int64_t, int64_t) override {
    // An abort gives curl code 42, which no row expects, so a missing bound shows up as a failed
    // check and not as a hanging run.
    if (std::chrono::steady_clock::now() - start_ > std::chrono::seconds(10)) abortRequested_ = true;
  }

private:
  // Starts with the object, so each row needs a new one to get its own ten seconds.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Every request takes its bounds from the common settings: a server that says nothing, one that
// stops after its header, one that drips faster than the low-speed limit, and bodies over the cap
// (with a length and without one) all end the transfer with libcurl's error; a body at the cap passes.
TEST_F(HttpTransfer, BoundsFromTheSettingsEndHostileTransfers) {
  // The system completes connections to a listening socket even if nobody accepts them, so the
  // client connects and then waits for an answer. Port 0 lets the system choose, which is why the
  // port is read back for the URL.
  std::optional<platform::net::Socket> silent =
      platform::net::listenTcp(platform::net::SocketAddress::loopback(0), 4);  // never accepted, never answered
  ASSERT_TRUE(silent);
  const std::string silentUrl = "http://127.0.0.1:" + std::to_string(platform::net::localAddress(*silent)->port()) + "/";
  constexpr uint64_t kCap = 65536;
  struct Row {
    const char* name;
    std::string url;
    uint64_t lowSpeedMs, totalMs, cap;
    int32_t code;
    size_t bodyAtMost;
  };
  // A bound of 0 is off: the drip row has a cap of 0 and still ends by time. With an announced
  // length the transfer fails before any body is kept, and without one it fails while writing, so
  // up to kCap bytes may remain.
  const Row rows[] = {
      {"silent server", silentUrl, 1000, 0, 0, CURLE_OPERATION_TIMEDOUT, 0},
      {"stalls after its header", standin().http("/drip/1/30000"), 1000, 0, 0, CURLE_OPERATION_TIMEDOUT, 0},
      // 16 bytes every 10 ms: only the total limit stops it.
      {"drips", standin().http("/drip/100000/10"), 0, 1500, 0, CURLE_OPERATION_TIMEDOUT, 100000 * 16},
      {"announces more than the cap", standin().http("/bytes/200000"), 0, 0, kCap, CURLE_FILESIZE_EXCEEDED, 0},
      {"sends more than the cap", standin().http("/nolength/200000"), 0, 0, kCap, CURLE_WRITE_ERROR, kCap},
      {"sends the cap", standin().http("/bytes/65536"), 0, 0, kCap, CURLE_OK, kCap},
  };
  const HttpCommonSettings::Impl defaults = HttpCommonSettings::get();
  for (const Row& row : rows) {
    HttpCommonSettings::Impl bounds = defaults;
    bounds.lowSpeedTimeoutMs = row.lowSpeedMs;
    bounds.totalTimeoutMs = row.totalMs;
    bounds.maxBodyBytes = row.cap;
    // Staged before the Http is created, so that the request runs under this row's bounds.
    HttpCommonSettings::stage(bounds);
    GuardedHttp http;
    http.url_ = row.url;
    testing::CapturedLog log;
    EXPECT_EQ(http.request(Http::RequestLogType::None), row.code) << row.name;
    EXPECT_LE(http.responseBody_.size(), row.bodyAtMost) << row.name;
    if (row.code == CURLE_OK) {
      EXPECT_EQ(http.responseBody_, pattern(0, kCap));
    } else {
      EXPECT_LT(Http::statusToError(http.curlCode_, http.connected_, http.responseCode_), 0) << row.name;
      EXPECT_TRUE(log.contains("[ERROR] Curl error(" + std::to_string(row.code) + ")")) << row.name;
    }
  }
  // Puts the shared settings back for later tests. The loop uses only EXPECT checks, so a failed
  // row does not skip this line.
  HttpCommonSettings::stage(defaults);
}

TEST_F(HttpTransfer, FailuresGiveTheirCodesAndReports) {
  struct Row {
    std::string url;
    int32_t error;
    const char* reportPart;
  };
  // The first two rows take their error from the status and the others from the curl code. A short
  // body (18), a refused redirect (1) and too many redirects (47) have no number of their own and
  // share -29999.
  const Row rows[] = {
      {standin().https("/status/404"), -20404, "[ERROR] Curl error(22): HTTP response code said error"},
      {standin().https("/status/503"), -20503, "The requested URL returned error: 503"},
      {standin().https("/cut/4000"), -29999, "[ERROR] Curl error(18)"},
      // An https request never follows a redirect to plain http, nor a loop for ever.
      {standin().https("/redirect-to-http"), -29999, "[ERROR] Curl error(1)"},
      {standin().https("/loop"), -29999, "[ERROR] Curl error(47)"},
      {"http://127.0.0.1:1/", -20005, "[ERROR] Curl error(7)"},
  };
  for (const Row& row : rows) {
    Http http;
    http.url_ = row.url;
    testing::CapturedLog log;
    http.request(Http::RequestLogType::None);
    EXPECT_EQ(Http::statusToError(http.curlCode_, http.connected_, http.responseCode_), row.error) << row.url;
    EXPECT_TRUE(log.contains(row.reportPart)) << row.url;
  }
  Http loop;
  loop.url_ = standin().https("/loop");
  loop.request(Http::RequestLogType::None);
  // The loop ends because the number of redirects followed is limited to 30. The next one gives
  // curl code 47.
  EXPECT_EQ(loop.redirectCount_, 30);
}

TEST_F(HttpTransfer, CredentialsAreRedactedInTheLoggedReport) {
  Http http;
  http.url_ = standin().https("/status/401");
  http.authType_ = 1;
  http.userName_ = "player";
  http.password_ = "hunter2";
  testing::CapturedLog log;
  http.request(Http::RequestLogType::None);
  EXPECT_EQ(Http::statusToError(http.curlCode_, http.connected_, http.responseCode_), -20401);
  // Both checks are needed: the report must still show that the header was sent, and the encoded
  // form must be absent, since base64 is readable by anyone who sees the log.
  EXPECT_TRUE(log.contains("Authorization: [redacted]"));
  EXPECT_FALSE(log.contains("cGxheWVyOmh1bnRlcjI="));  // base64 of player:hunter2
}

TEST_F(HttpTransfer, UnknownCaFailsEvenWithNoVerifyAsked) {
  // The libraries are shut down before the root folder is removed, so that each initialisation in
  // the loop starts without it.
  ServiceLibraries::finalize();
  std::filesystem::remove_all(folder_ / "data" / "root");  // libcurl's system bundle then applies
  for (const bool askNoVerify : {false, true}) {
    // The second round asks for verification to be switched off and must still end with -20006,
    // the error for an untrusted certificate.
    if (askNoVerify) serviceSettings().sslUsing = trans::SslUsing::NoVerify;
    ServiceLibraries::initialize();
    Http http;
    http.url_ = standin().https("/status/200");
    http.request(Http::RequestLogType::None);
    EXPECT_EQ(Http::statusToError(http.curlCode_, http.connected_, http.responseCode_), -20006) << askNoVerify;
    ServiceLibraries::finalize();
  }
  // Drops the override and starts the libraries again, because the loop leaves them finalized
  // while the fixture's set-up had them running.
  serviceSettings().sslUsing.reset();
  ServiceLibraries::initialize();
}

}  // namespace
}  // namespace brisk::fw::net
