#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brisk/fw/net/http.h"
#include "brisk/src/fw/thread/JobManager.h"

namespace brisk::fw::net {

enum class HttpDataEncryptMode : int32_t { NONE = 0, SNOW_2020 = 1 };

struct SimpleHttpResult;

// One request of the simple HTTP manager, shared by the caller, the manager and the transfer. Its
// body is encoded (compressed, base64-encoded or encrypted, by the body mode) the first time it is
// sent and never again, so a repost sends the same bytes.
struct SimpleHttpRequest {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // (request, to download, downloaded, to upload, uploaded, abort): set abort to stop the transfer.
  using ProgressCallback = std::function<void(SimpleHttpRequest&, int64_t, int64_t, int64_t, int64_t, bool&)>;
  using HeaderCallback = std::function<void(SimpleHttpRequest&, const Headers&, bool&)>;
  using CompletionCallback = std::function<void(const std::shared_ptr<SimpleHttpResult>&)>;

  // The content-type forms of the body modes.
  enum class ContentForm { Zip, Gz, VendorZip, VendorGz, Enc };

  std::string url;
  std::string query;
  std::string contentType;
  std::string transferEncoding;
  bool noCache = false;
  int32_t authType = 0;
  std::string userName;
  std::string password;
  uint64_t rangeFrom = 0;
  uint64_t rangeTo = 0;
  uint64_t connectTimeoutMs = 300000;
  uint64_t lowSpeedTimeoutMs = HttpBounds::kLowSpeedTimeoutMs;
  uint64_t totalTimeoutMs = HttpBounds::kTotalTimeoutMs;
  uint64_t maxBodyBytes = HttpBounds::kMaxBodyBytes;
  Headers extraHeaders;
  std::vector<std::string> bodyParts;
  std::vector<uint8_t> body;
  int32_t bodyMode = 0;
  HttpDataEncryptMode encryptMode = HttpDataEncryptMode::NONE;
  std::vector<uint8_t> key;
  std::vector<uint8_t> salt;
  bool encoded = false;
  bool sent = false;
  int32_t attempts = 0;
  ProgressCallback progressCallback;
  HeaderCallback headerCallback;
  CompletionCallback completionCallback;

  // The URL, followed by "?" and the query when there is one.
  std::string fullUrl() const;
  // Applies the body mode once. False when the body cannot be built (an encrypted mode without
  // HttpDataEncryptMode::SNOW_2020, or a failed encryption): the request must not be sent.
  bool encodeBody();
  bool encodeFailed() const { return encodeFailed_; }

  static std::string markContentType(const std::string& type, ContentForm form);
  // Deflate at level 6 with the zlib (windowBits 15) or gzip (31) wrapper; empty on failure.
  static std::vector<uint8_t> compressBody(const std::vector<uint8_t>& input, bool gzip);
  static std::vector<uint8_t> base64Body(const std::vector<uint8_t>& input);

private:
  bool setupBodyCipher();
  bool encodeFailed_ = false;
};

// A finished request's results, handed to its completion callback on the frame thread.
struct SimpleHttpResult {
  std::shared_ptr<SimpleHttpRequest> request;
  int32_t curlCode = 0;
  bool connected = false;
  std::string errorMessage;
  int32_t responseCode = 0;
  std::string errorBufferText;
  std::string capturedText;  // libcurl's verbose text, credential values redacted
  std::string effectiveUrl;
  DateTime fileTime;
  int32_t redirectCount = 0;
  uint64_t downloadSize = 0;
  uint64_t contentLength = 0;
  std::string contentType;
  uint64_t totalTimeMs = 0;
  int32_t errorCode = 0;
  int64_t startNs = 0;
  int64_t endNs = 0;
  std::vector<uint8_t> body;
  std::map<std::string, std::string> headers;  // a later header of a name replaces the earlier
  HttpDataEncryptMode responseEncryptMode = HttpDataEncryptMode::NONE;
  std::vector<uint8_t> responseKey;
  std::vector<uint8_t> responseSalt;
  bool repost = false;  // set by a completion callback to send the request again
};

// Runs one-shot requests on its own job pool and hands their results back on the frame thread.
class SimpleHttpManager {
public:
  // A preset answer for a request (nothing sent), or null to let the next provider or the network answer.
  using ResultProvider = std::function<std::shared_ptr<SimpleHttpResult>(const std::shared_ptr<SimpleHttpRequest>&)>;

  static constexpr const char* kPoolName = "simple_http";
  static constexpr int kWorkerCount = 2;

  SimpleHttpManager();
  ~SimpleHttpManager();
  SimpleHttpManager(const SimpleHttpManager&) = delete;
  SimpleHttpManager& operator=(const SimpleHttpManager&) = delete;

  // Any thread. Returns the job id.
  uint64_t post(const std::shared_ptr<SimpleHttpRequest>& request);
  // Frame thread: completion callbacks of the finished requests, in order; reposts; the pool's update.
  void update();
  bool isIdle() const;
  void abortAll();
  void waitAll();

  void setRequestDefaults(HttpDataEncryptMode mode, std::vector<uint8_t> key, std::vector<uint8_t> salt);
  void setResponseDefaults(HttpDataEncryptMode mode, std::vector<uint8_t> key, std::vector<uint8_t> salt);
  void addResultProvider(ResultProvider provider);
  void setRequestLogType(Http::RequestLogType type) { requestLogType_ = type; }

  class HttpImpl : public Http {
  public:
    HttpImpl(std::shared_ptr<SimpleHttpRequest> request, Http::RequestLogType logType)
        : request_(std::move(request)), logType_(logType) {}
    void onProgress(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded) override;
    void onHeaderComplete(const std::vector<std::pair<std::string, std::string>>& headers) override;
    // Sends the request (encoding its body first); false when the body could not be built.
    bool prepare();
    const std::shared_ptr<SimpleHttpRequest>& request() const { return request_; }
    uint64_t jobId = 0;

  private:
    std::shared_ptr<SimpleHttpRequest> request_;
    Http::RequestLogType logType_;
  };

private:
  void runRequest(const std::shared_ptr<HttpImpl>& transfer);
  std::shared_ptr<SimpleHttpResult> findPresetResult(const std::shared_ptr<SimpleHttpRequest>& request);

  thread::JobManager pool_;
  mutable std::mutex inFlightMutex_;
  std::unordered_map<uint64_t, std::shared_ptr<HttpImpl>> inFlight_;
  mutable std::mutex finishedMutex_;
  std::deque<std::shared_ptr<SimpleHttpResult>> finished_;
  std::mutex providerMutex_;
  std::vector<ResultProvider> providers_;
  std::atomic<int32_t> running_{0};
  HttpDataEncryptMode requestMode_ = HttpDataEncryptMode::NONE;
  std::vector<uint8_t> requestKey_, requestSalt_;
  HttpDataEncryptMode responseMode_ = HttpDataEncryptMode::NONE;
  std::vector<uint8_t> responseKey_, responseSalt_;
  Http::RequestLogType requestLogType_ = Http::RequestLogType::Summary;
};

}  // namespace brisk::fw::net
