#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "brisk/fw/net/http.h"
#include "brisk/src/fl/FLVector_impl.h"
#include "brisk/src/fl/flash/events/FLEventDispatcher_impl.h"
#include "brisk/src/fl/flash/net/FLURLData_impl.h"
#include "brisk/src/fl/flash/net/FLURLVariables_impl.h"
#include "brisk/src/fl/flash/utils/FLByteArray_impl.h"
#include "brisk/src/fw/thread/JobManager.h"

namespace brisk::flcore {
struct __fl_loading_info;
}

namespace brisk::fl::flash::net {

using FLHeaderVector = FLVector_impl<fl_shared_ptr<FLURLRequestHeader_impl>>;

// The data formats and request methods, built before main.
namespace url_loader_data_format {
inline const FLString binary("binary"), text("text"), variables("variables");
}
namespace url_request_method {
inline const FLString get("GET"), post("POST"), head("HEAD"), del("DELETE"), options("OPTIONS"), put("PUT");
}


// What a loader fetches.
class FLURLRequest_impl : public FLBaseForShared_impl {
public:
  FLString url;
  FLString method = url_request_method::get;
  fl_shared_ptr<FLHeaderVector> requestHeaders;  // may be null; its entries never are
  FLURLData data;
  FLString userAgent;
  bool headerFirst = false;  // fetch the response headers in a pass of their own before the body
};

// While set, HTTP transfers go through the proxy 127.0.0.1:8888. Cleared by every construction of
// the FL runtime; nothing in the program sets it.
extern bool fl_url_loader_use_debug_proxy;

// libcurl's TLS and certificate failures (a "securityError"); every other failure is an "ioError".
bool fl_url_loader_is_security_failure(CURLcode code);

// An FL URL loader: fetches a local file of the work directory or an HTTP(S) resource on a worker of
// the URL-loader manager and reports through events dispatched on the frame thread: "open",
// "HttpResponseStatus", "progress", "HttpStatus" and "complete" on success, one "ioError" or
// "securityError" on failure. The result is kept as text, URL variables or bytes by `dataFormat`.
//
// Every worker step that posts an event, stores the result or fills the response fields runs under
// the loading lock (`lockedCall`), against the frame thread's progress report. The front end fills
// `request`, `dataFormat`, the time limits and `failOnError`, then hands the loader to the URL-loader
// manager's queue that `isLocalURL` picks.
class FLURLLoader_impl : public events::FLEventDispatcher_impl {
public:
  static constexpr int32_t kStarted = 2;
  static constexpr int32_t kPathResolved = 3;
  static constexpr int32_t kTransferStarting = 4;
  static constexpr int32_t kOpened = 5;
  static constexpr int32_t kReceiving = 6;
  static constexpr int32_t kStoring = 7;
  static constexpr int32_t kLoadEnded = 8;

  // Job bodies, run by a worker of the local or the HTTP pool. Each ends by storing kLoadEnded and
  // lets no exception out.
  virtual void loadLocalJob(const fw::thread::JobManager::JobStartInfo& info);
  virtual void loadHttpJob(const fw::thread::JobManager::JobStartInfo& info);
  // The frame thread's poll, once per update while the load is active: at most one "progress".
  virtual void pollOnFrame();

  // The text of the URL before its first "://"; null without one.
  FLString urlScheme() const;
  // No scheme, an empty one or "file".
  bool isLocalURL() const;
  // The file path of the URL: what follows the host (up to a "?"), or the whole URL without a
  // leading "/" when it has no "://". Null when a URL with "://" names no path.
  FLString localPath() const;

  // Runs the step under the loading lock; nothing when no load record is attached. An exception of
  // the step releases the lock on its way out.
  template <class Step>
  void lockedCall(Step&& step);

  // Queues (this loader, event) for the frame thread's next dispatch of posted events.
  void postEvent(fl_shared_ptr<events::FLEvent_impl> event);
  void dispatchOpen();
  void dispatchHttpResponseStatus();
  void dispatchHttpStatus();
  void dispatchComplete();
  // An "ioError" carrying the given text and error id (none for a failed transfer).
  void dispatchIOError(const FLString& text = FLString(std::string()), int32_t id = 0);
  void dispatchSecurityError();
  // The received bytes turned into the result by `dataFormat` (the text copied out, the variables
  // decoded), without the loading lock: this is the long part of storing a large result.
  struct Result {
    bool none = true;  // no bytes: `data` stays as it is
    FLString text;     // "text"
    fl_shared_ptr<FLURLVariables_impl> variables;  // "variables"
    fl_shared_ptr<utils::FLByteArray_impl> bytes;  // any other format
    bool failed = false;  // a "variables" body that is not a query: the decoder's message and number
    FLString errorText;
    int32_t errorId = 0;
  };
  Result makeResult(const fl_shared_ptr<utils::FLByteArray_impl>& bytes) const;
  // Under the loading lock: moves the result into `data`. True when stored; a failed result posts
  // "ioError" (2101 for a body that is not a query) instead and gives false.
  bool storeResult(Result&& result);

  // Called by the HTTP transfer's header callback (under the loading lock).
  void recordResponseHeader(const FLString& name, const FLString& value);
  void onHeadersComplete(CURL* handle);

  std::atomic<uint32_t> bytesLoaded{0};
  std::atomic<uint32_t> bytesTotal{0};
  FLString dataFormat;
  FLURLData data;
  fl_shared_ptr<FLURLRequest_impl> request;
  std::atomic<uint64_t> receivedBytes{0};
  std::atomic<int32_t> loadState{0};
  std::atomic<uint64_t> expectedBytes{0};
  std::atomic<bool> noCache{false};
  std::atomic<uint8_t> abortRequested{0};
  // The HTTP client's bounds by default; zero turns one off. The low-speed limit gives up when under
  // 1024 bytes a second arrive for that long (whole seconds); a body over the cap ends the transfer
  // with an "ioError".
  int32_t timeoutMs = int32_t(fw::net::HttpBounds::kTotalTimeoutMs);
  int32_t connectTimeoutMs = 0;
  uint64_t lowSpeedTimeoutMs = fw::net::HttpBounds::kLowSpeedTimeoutMs;
  uint64_t maxBodyBytes = fw::net::HttpBounds::kMaxBodyBytes;
  bool failOnError = false;
  fl_shared_ptr<FLHeaderVector> responseHeaders;
  std::string responseURL;
  int32_t status = 0;
  bool redirected = false;
  int64_t fileTime = -1;
  std::string contentType;
  fl_shared_ptr<flcore::__fl_loading_info> loadingInfo;

  // Adds n received body bytes to the counters (the job's thread only).
  void countReceived(uint64_t n);
  bool aborted() const { return abortRequested.load() != 0; }

private:
  // Takes the record's lock word and answers it (null without a record).
  std::atomic<uint32_t>* lockLoading();
};

template <class Step>
void FLURLLoader_impl::lockedCall(Step&& step) {
  std::atomic<uint32_t>* word = lockLoading();
  if (!word) return;
  struct Release {
    std::atomic<uint32_t>* word;
    ~Release() { word->store(0, std::memory_order_release); }
  } release{word};
  step();
}

}  // namespace brisk::fl::flash::net
