#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "brisk/fw/net/trans/transhandle.h"
#include "brisk/fw/net/trans/transutil.h"
#include "brisk/fw/time/time.h"

namespace brisk::fw::net {

// The bounds an HTTP transfer has unless its caller sets others (zero turns one off): a server that
// sends under 1 KiB a second for a minute, or takes more than ten minutes in all, is given up, and a
// response body over 64 MiB is refused. Each ends the transfer with its libcurl error.
struct HttpBounds {
  static constexpr uint64_t kLowSpeedTimeoutMs = 60000;
  static constexpr uint64_t kTotalTimeoutMs = 600000;
  static constexpr uint64_t kMaxBodyBytes = 64ull << 20;
};

// The connection settings every request shares. One process-wide record, created by the first Http
// and kept to the end; a staged replacement takes over once no request is reading the record.
class HttpCommonSettings {
public:
  struct Impl {
    bool failOnError = true;
    uint64_t connectTimeoutMs = 300000;
    uint64_t lowSpeedTimeoutMs = HttpBounds::kLowSpeedTimeoutMs;
    uint64_t totalTimeoutMs = HttpBounds::kTotalTimeoutMs;
    uint64_t maxBodyBytes = HttpBounds::kMaxBodyBytes;
    bool keepAlive = true;
    uint64_t keepIdleSec = 60;
    uint64_t keepIntervalSec = 60;
    bool reuseConnection = true;
    uint64_t dnsCacheTimeoutSec = 60;
    bool includeHeader = false;
    bool fileTime = true;
    std::string userAgent = "brisk";
    bool verbose = true;
    uint64_t bufferSize = 1048576;
    uint64_t messageBufferSize = 1024;
    uint64_t verboseMessageBufferSize = 4096;
    bool useLocalProxy = false;
  };

  static void ensureInstance();
  // A copy of the record in force (reported when there is none: the defaults then).
  static Impl get();
  // Stages a replacement: it takes over at once when no request reads the settings, else when the
  // last one ends its use.
  static void stage(const Impl& settings);
  static void beginUse();
  static void endUse();
};

// One HTTP(S) request, performed synchronously on the calling thread, with the whole response kept
// in memory (up to maxBodyBytes_: a larger one ends the transfer with CURLE_FILESIZE_EXCEEDED when
// its length is announced, else CURLE_WRITE_ERROR, and keeps what came within the cap). Subclasses watch progress and the end of each header block; owners abort a running
// transfer through abortRequested_.
class Http {
public:
  enum class RequestLogType : int32_t { None = 0, Summary = 1, WithPostData = 2 };

  // The largest capacity a Content-Length reserves at once: the body still grows as bytes arrive,
  // but a made-up length cannot claim memory before they do.
  static constexpr uint64_t kMaxReserve = 64ull << 20;

  class Listener final : public trans::IOnProgressTrans,
                         public trans::IOnHeaderTrans,
                         public trans::IOnWriteTrans,
                         public trans::IOnReadTrans {
  public:
    explicit Listener(Http* owner) : owner_(owner) {}
    int32_t onProgress(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded) override;
    size_t onHeader(const char* data, size_t size, size_t count) override;
    size_t onWrite(const char* data, size_t size, size_t count) override;
    size_t onRead(char* buffer, size_t size, size_t count) override;

  private:
    Http* owner_;
  };

  Http();
  virtual ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  void addRequestHeader(const std::string& name, const std::string& value);
  // Performs the request (one attempt) and returns curlCode_.
  int32_t request(RequestLogType logType);
  virtual void clearStatus();
  virtual void clearRequest();
  virtual void onProgress(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);
  // At the blank line ending each response header block (every response of a redirect chain).
  virtual void onHeaderComplete(const std::vector<std::pair<std::string, std::string>>& headers);

  static int32_t statusToError(int32_t curlCode, bool connected, int32_t status);
  void waitForCompletion() const;
  std::string makeErrorReport() const;
  void reportError() const;
  void logRequest(RequestLogType logType) const;
  // Parses received header bytes (what libcurl hands the header callback).
  void parseHeaderBytes(const char* data, size_t size);

  const trans::TransErrorBuff& errorBuffer() const { return *errorBuffer_; }
  const trans::TransMessageStream& captureStream() const { return *captureStream_; }

  std::shared_ptr<Listener> listener_;
  bool verbose_ = true;
  std::function<void(RequestLogType)> requestLog_;

  // Request.
  // From the common settings at construction; zero turns a bound off.
  uint64_t connectTimeoutMs_ = 0;
  uint64_t lowSpeedTimeoutMs_ = 0;
  uint64_t totalTimeoutMs_ = 0;
  uint64_t maxBodyBytes_ = 0;
  std::string url_;
  trans::SslVersion sslVersion_ = 0;
  int32_t authType_ = 0;
  std::string userName_;
  std::string password_;
  uint64_t rangeFrom_ = 0;
  uint64_t rangeTo_ = 0;
  std::vector<std::pair<std::string, std::string>> requestHeaders_;
  std::string customRequest_;
  bool progressEnabled_ = true;
  std::vector<uint8_t> postData_;
  std::string uploadFilePath_;
  uint64_t uploadFileSize_ = 0;
  uint64_t postDataOffset_ = 0;
  // While set, the response body goes here instead of into responseBody_ (each block as it arrives,
  // within maxBodyBytes_ in all); false ends the transfer with a write error.
  std::function<bool(const uint8_t* data, size_t size)> writeHook_;

  // Results.
  std::vector<std::pair<std::string, std::string>> responseHeaders_;
  int32_t curlCode_ = 0;
  bool connected_ = false;
  std::string errorMessage_;
  uint64_t contentLength_ = 0;
  std::string acceptRanges_;
  bool acceptsByteRanges_ = false;
  std::vector<uint8_t> responseBody_;
  uint64_t hookedBytes_ = 0;  // body bytes handed to writeHook_
  int32_t responseCode_ = 0;
  std::string effectiveUrl_;
  DateTime fileTime_;
  int32_t redirectCount_ = 0;
  uint64_t downloadSize_ = 0;
  std::string contentType_;
  uint64_t totalTimeMs_ = 0;
  uint64_t elapsedMs_ = 0;
  int64_t progressDownloadTotal_ = 0;
  int64_t progressDownloaded_ = 0;
  int64_t progressUploadTotal_ = 0;
  int64_t progressUploaded_ = 0;

  std::atomic<bool> performing_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> abortRequested_{false};

private:
  void parseHeaderLine(const std::string& line);

  std::shared_ptr<trans::TransHandle> handle_;
  std::shared_ptr<trans::TransErrorBuff> errorBuffer_;
  std::shared_ptr<trans::TransMessageStream> captureStream_;
  std::ifstream uploadFile_;
  std::string headerRest_;  // header bytes after the last line end, awaiting the rest of their line
};

}  // namespace brisk::fw::net
