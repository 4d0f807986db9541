// The two transfer jobs of the URL loader: a local file of the work directory read in 1 MiB chunks,
// and one libcurl easy transfer (or a headers pass and a body pass). Both report only through the
// loader's locked steps, and every step first looks at the abort flag.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "brisk/fw/util/fileutil.h"
#include "brisk/src/fl/fl_trace.h"
#include "brisk/src/fl/fl_util.h"
#include "brisk/src/fl/flash/net/FLURLLoader_impl.h"
#include "brisk/src/flcore/fl_net_controller.h"

namespace brisk::fl::flash::net {

namespace {

constexpr const char* kSource = "fl/flash/net/flash_FLURLLoader";
constexpr int kLocalChunk = 1 << 20;
// The largest length a uint32_t can state, 4294967295. onWrite and loadLocalJob compare against it
// before they narrow a length to 32 bits.
constexpr uint64_t kMaxBodyLength = 0xFFFFFFFFull;
// 64 MiB, or 67108864 bytes, is the most that onWrite sets aside up front. A longer body is still
// accepted and the array grows as it arrives.
constexpr uint64_t kReserveLimit = 64u << 20;
constexpr const char* kAcceptHeader =
    "Accept: text/xml, application/xml, application/xhtml+xml, text/html;q=0.9, text/plain;q=0.8, text/css, "
    "image/png, image/jpeg, image/gif;q=0.8, application/x-shockwave-flash, video/mp4;q=0.9, "
    "flv-application/octet-stream;q=0.8, video/x-flv;q=0.7, audio/mp4, application/futuresplash, */*;q=0.5, "
    "application/x-mpegURL";

// Held for the whole of logTransfer, so the lines about one transfer stay together when several
// workers log at once.
std::mutex fl_url_loader_log_mutex;

using flcore::fl_net_controller;

// A path that stays under the work directory: no ".." component, no backslash (the file layer turns
// it into a separator) and no NUL.
bool isContainedPath(const std::string& path) {
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  // The bound is inclusive so that the empty component after a trailing slash ends the walk
  // normally. In "a/../b" the second component spans 2 to 4, equals ".." and is refused; "..a" is
  // three characters long and passes.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// strchr also matches the terminating NUL of its list, so a zero byte would count as a token
// character here; isHeaderName tests for zero itself before it calls this.
bool isTokenChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A header name is an HTTP token; a header value or the user agent holds no CR, LF or NUL, which
// would end the line early and let the rest pass as further request lines.
bool isHeaderName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c == 0 || !isTokenChar(c)) return false;
  return true;
}
// The explicit length 3 is needed because the set contains a NUL; built from the bare literal, the
// string would hold CR and LF alone.
bool isHeaderValue(const std::string& value) { return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

constexpr int kFirstSecurityCode = 35;
// Code c becomes bit c - 35, so 60 sets bit 25. A listed code has to lie between 35 and 98 to fit
// the 64 bits.
constexpr uint64_t securityMask(std::initializer_list<int> codes) {
  uint64_t mask = 0;
  for (int code : codes) mask |= uint64_t(1) << (code - kFirstSecurityCode);
  return mask;
}
}  // namespace

bool fl_url_loader_is_security_failure(CURLcode code) {
  constexpr int kFirst = kFirstSecurityCode;
  constexpr uint64_t kMask = securityMask({35, 53, 54, 58, 59, 60, 64, 66, 77, 80, 82, 83, 90, 91});
  const int value = int(code);
  // The range is tested before the shift, since shifting by a negative count or by 64 and more is
  // undefined. 60 shifts by 25 and finds a set bit; 56 shifts by 21 and finds none; 28 already
  // fails the first comparison.
  return value >= kFirst && value < kFirst + 64 && ((kMask >> (value - kFirst)) & 1) != 0;
}

namespace {

// The libcurl callbacks receive the easy handle as their user data and turn it into a loader here,
// through the registration made in run(). The result can be null, which is reported, and each
// caller has to cope with it.
FLURLLoader_impl* loaderOf(void* handle) {
  FLURLLoader_impl* loader = fl_net_controller::findLoader(static_cast<CURL*>(handle)).get();
  if (!loader) flcore::fl_report_check(kSource, __LINE__, "loader");
  return loader;
}

// Body callback of a pass that wants the body. libcurl takes a return value other than n as a
// write error and ends the transfer, which is how an abort, the cap and the 4 GiB limit stop it;
// run() then posts an I/O error, unless the load was aborted.
size_t onWrite(char* data, size_t size, size_t count, void* handle) {
  const size_t n = size * count;
  // Zero equals the number of bytes offered, so an empty delivery is not an error.
  if (n == 0) return 0;
  FLURLLoader_impl* loader = loaderOf(handle);
  if (!loader || loader->aborted()) return 0;
  if (n > kMaxBodyLength) return 0;
  // Over the cap: the transfer ends with a write error.
  const uint64_t cap = loader->maxBodyBytes;
  // With a cap of 1000 and 900 bytes received, 100 more are taken and 101 are refused. The min
  // keeps the unsigned subtraction from wrapping should the count ever exceed the cap.
  if (cap != 0 && n > cap - std::min(cap, loader->receivedBytes.load())) return 0;
  if (!loader->data.bytes) {
    loader->data.bytes = utils::fl_make_byte_array();
    // Room for the announced length at once (up to a bound: the length is the server's word).
    uint64_t reserve = std::min<uint64_t>(loader->expectedBytes.load(), kReserveLimit);
    if (cap != 0) reserve = std::min(reserve, cap);
    loader->data.bytes->reserve(uint32_t(reserve));
  }
  try {
    loader->data.bytes->writeRaw(data, uint32_t(n));
  } catch (const FLString&) {
    return 0;  // the body would pass 4 GiB: the transfer ends with a write error
  }
  // Counted only after the write succeeded, so the progress figures never run ahead of the bytes
  // held.
  loader->countReceived(n);
  return n;
}

size_t discardHeader(char*, size_t size, size_t count, void*) { return size * count; }

size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

// A non-zero result makes libcurl end the transfer. It calls this function even while no data
// flows, so an abort is noticed on a stalled connection too.
int onProgress(void* handle, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  FLURLLoader_impl* loader = loaderOf(handle);
  return !loader || loader->aborted() ? 1 : 0;
}

// Called once per header line. It returns n on each path, even after an abort, and leaves stopping
// the transfer to onProgress and onWrite.
size_t onHeader(char* data, size_t size, size_t count, void* handle) {
  const size_t n = size * count;
  if (n == 0) return 0;
  FLURLLoader_impl* loader = loaderOf(handle);
  if (!loader || loader->aborted()) return n;
  size_t length = n;
  while (length > 0 && (data[length - 1] == '\r' || data[length - 1] == '\n' || data[length - 1] == '\0')) --length;
  // The code belongs to the response being read. For a "100 Continue" block every line, its
  // closing blank one included, is passed over, so it neither opens the load nor ends the headers.
  long code = 0;
  curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_RESPONSE_CODE, &code);
  if (code < 200) return n;  // an interim response
  const std::string line(data, length);
  if (line.empty()) {
    // A chunked body's trailer ends with a blank line too: the headers end only once.
    if (loader->loadState.load() == FLURLLoader_impl::kReceiving) return n;
    // The state changes only after the response status event is posted. pollOnFrame needs
    // kReceiving, so no progress event can come before that status event.
    loader->lockedCall([&] { loader->onHeadersComplete(static_cast<CURL*>(handle)); });
    loader->loadState = FLURLLoader_impl::kReceiving;
    return n;
  }
  // A status line such as "HTTP/1.1 200 OK" has no colon and is skipped; a line that starts with a
  // colon has no name and is skipped as well.
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return n;
  const size_t valueStart = line.find_first_not_of(" \t", colon + 1);
  const FLString name(line.substr(0, colon));
  const FLString value(valueStart == std::string::npos ? std::string() : line.substr(valueStart));
  loader->lockedCall([&] { loader->recordResponseHeader(name, value); });
  return n;
}

// An escaped copy made by libcurl (every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX").
std::string escaped(CURL* handle, const char* bytes, size_t length, const char* what) {
  // libcurl measures the text itself when the length is 0. For an empty key or value that gives 0
  // again, because the string's data ends in a NUL, and the result is empty.
  char* text = curl_easy_escape(handle, bytes, int(length));
  if (!text) {
    flcore::fl_report_check(kSource, __LINE__, what);
    return {};
  }
  std::string result(text);
  // The buffer belongs to libcurl and has to go back through curl_free once it is copied.
  curl_free(text);
  return result;
}

// One HTTP transfer of a loader: the handle, its texts, its buffers and the capture stream.
class HttpTransfer {
public:
  explicit HttpTransfer(FLURLLoader_impl& loader) : loader_(loader) {}
  // Covers the early returns of run() and exceptions. Each release leaves a null pointer behind,
  // so what run() already gave back is not released twice. The body runs before the members are
  // destroyed, so the handle is gone while the error and capture buffers it points to still exist.
  ~HttpTransfer() {
    closeCaptureStream();
    if (headers_) curl_slist_free_all(headers_);
    releaseHandle();
  }

  // Runs the whole load on the worker: build the request, perform one or two passes, then store
  // the result and post the closing events. After an abort the steps turn into no-ops and control
  // simply falls through to the clean-up.
  void run() {
    const FLURLRequest_impl& request = *loader_.request;
    handle_ = curl_easy_init();
    if (!handle_) return flcore::fl_report_check(kSource, __LINE__, "handle");
    // Must come before curl_easy_perform, since the callbacks find the loader only through this
    // entry.
    fl_net_controller::registerHandle(handle_, loader_.shared_from_this<FLURLLoader_impl>());
    isGet_ = request.method == url_request_method::get;
    isPost_ = request.method == url_request_method::post;
    isHead_ = request.method == url_request_method::head;
    // Two passes are made only for a request that asks for headers first and is neither POST nor
    // HEAD. The first fetches headers without a body, the second the body, both on the same
    // handle.
    singlePass_ = isPost_ || isHead_ || !request.headerFirst;
    url_ = request.url.text;

    // Has to precede applyTransferOptions, which hands url_ and body_ to libcurl: for GET the data
    // is appended to url_ here.
    step([&] { buildRequestData(request); });
    // Starts as true so that a step skipped by an abort is not taken for a bad header.
    bool headersValid = true;
    step([&] { headersValid = buildHeaderList(request); });
    if (!headersValid) return step([&] { loader_.dispatchIOError(); });
    step([&] { openCaptureStream(); });
    step([&] { applyTransferOptions(request); });
    // By now the data lives in the URL or in the kept POST text, so this copy gives its memory
    // back before the transfer starts.
    body_.clear();
    body_.shrink_to_fit();
    loader_.loadState = FLURLLoader_impl::kTransferStarting;
    mode_ = singlePass_ ? "get-whole" : "get-header";
    step([&] { applyPassOptions(); });
    // An aborted load that never performs keeps CURLE_OK and passes the error branch; the guarded
    // steps after it then post nothing.
    CURLcode result = CURLE_OK;
    if (!loader_.aborted()) result = curl_easy_perform(handle_);
    step([&] { logTransfer(result); });
    closeCaptureStream();
    if (!singlePass_ && result == CURLE_OK) {
      step([&] { applyBodyPassOptions(); });
      if (!loader_.aborted()) result = curl_easy_perform(handle_);
      step([&] { logTransfer(result); });
      closeCaptureStream();
    }
    // libcurl uses the header list without copying it, so it may be freed only after the last
    // pass. The null keeps the destructor from freeing it again.
    curl_slist_free_all(headers_);
    headers_ = nullptr;

    if (result != CURLE_OK) {
      if (fl_url_loader_is_security_failure(result)) return step([&] { loader_.dispatchSecurityError(); });
      return step([&] { loader_.dispatchIOError(); });
    }
    // Zero means that no length was announced, and the received count takes its place: a chunked
    // body of 5000 bytes ends with a total of 5000.
    const uint64_t expected = loader_.expectedBytes.load();
    const uint32_t total = uint32_t(expected);
    loader_.bytesTotal.store(total != 0 ? total : uint32_t(loader_.receivedBytes.load()), std::memory_order_relaxed);
    // Leaving kReceiving here stops pollOnFrame from posting progress once the closing events
    // begin.
    loader_.loadState = FLURLLoader_impl::kStoring;
    releaseHandle();
    step([&] { loader_.dispatchHttpStatus(); });
    // Stays false when the load is aborted or the result is a failed decode. In the second case
    // storeResult has already posted the error, and no complete event may follow it.
    bool stored = false;
    // Made outside the loading lock; only the hand-over into the loader's data holds it.
    FLURLLoader_impl::Result made;
    if (!loader_.aborted()) made = loader_.makeResult(loader_.data.bytes);
    step([&] { stored = loader_.storeResult(std::move(made)); });
    if (stored) step([&] { loader_.dispatchComplete(); });
  }

private:
  template <class Step>
  void step(Step&& body) {
    if (!loader_.aborted()) loader_.lockedCall(body);
  }

  // The first alternative with content wins: text, then variables, then bytes. getText() also
  // reads a byte array as text, so the bytes branch is left for an array whose text came out
  // empty. Only GET escapes a text; POST sends it as held.
  void buildRequestData(const FLURLRequest_impl& request) {
    const FLString text = request.data.getText();
    if (!text.isNull && !text.text.empty()) {
      body_ = isGet_ ? escaped(handle_, text.text.c_str(), std::strlen(text.text.c_str()), "encoded") : text.text;
    } else if (const auto& variables = request.data.variables) {
      for (const auto& [key, value] : *variables) {
        const std::string name = escaped(handle_, key.text.data(), key.text.size(), "name");
        const std::string escapedValue = escaped(handle_, value.text.data(), value.text.size(), "value");
        // The separator goes between pairs only: a=1 and b="x y" give "a=1&b=x%20y".
        if (!body_.empty()) body_ += '&';
        body_ += name + "=" + escapedValue;
      }
    } else if (const auto& bytes = request.data.bytes; bytes && bytes->length() > 0) {
      body_ = escaped(handle_, bytes->data(), bytes->length(), "encoded");
    }
    // A URL that already has a query is extended: "/p?a=1" with "b=2" becomes "/p?a=1&b=2", while
    // "/p" becomes "/p?b=2".
    if (isGet_ && !body_.empty()) url_ += (url_.find('?') != std::string::npos ? "&" : "?") + body_;
  }

  // False, and no list, when a header line or the user agent could not go out as one line.
  bool buildHeaderList(const FLURLRequest_impl& request) {
    // Everything is checked before the first append, so a refusal leaves headers_ null. run() then
    // posts an I/O error without contacting the server.
    if (!isHeaderValue(request.userAgent.text)) return false;
    if (request.requestHeaders) {
      for (const auto& header : *request.requestHeaders)
        if (!isHeaderName(header->name.text) || !isHeaderValue(header->value.text)) return false;
    }
    headers_ = curl_slist_append(headers_, kAcceptHeader);
    if (singlePass_) headers_ = curl_slist_append(headers_, "Pragma: no-cache");
    if (request.requestHeaders) {
      // curl_slist_append copies the line, so the temporary string may end with the statement.
      for (const auto& header : *request.requestHeaders)
        headers_ = curl_slist_append(headers_, (header->name.text + ": " + header->value.text).c_str());
    }
    return true;
  }

  // Collects libcurl's verbose output in memory: the stream writes to /dev/null, but its full
  // buffer is capture_, where logTransfer reads the text. The buffer is declared one byte short,
  // so the last byte stays zero from the memset and capture_ is always terminated.
  void openCaptureStream() {
    std::memset(capture_, 0, sizeof capture_);
    if (captureStream_) flcore::fl_report_check(kSource, __LINE__, "fperr == nullptr");
    captureStream_ = std::fopen("/dev/null", "w");
    if (!captureStream_) return flcore::fl_report_check(kSource, __LINE__, "fperr");
    std::setvbuf(captureStream_, capture_, _IOFBF, sizeof capture_ - 1);
  }

  void closeCaptureStream() {
    if (captureStream_) std::fclose(captureStream_);
    captureStream_ = nullptr;
  }

  void applyTransferOptions(const FLURLRequest_impl& request) {
    // The defaults come first so that the loader's own settings below override them.
    fl_net_controller::setDefaultOptions(handle_);
    if (fl_url_loader_use_debug_proxy) {
      curl_easy_setopt(handle_, CURLOPT_PROXY, "127.0.0.1");
      curl_easy_setopt(handle_, CURLOPT_PROXYPORT, 8888L);
    }
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errors_);
    if (captureStream_) curl_easy_setopt(handle_, CURLOPT_STDERR, captureStream_);
    curl_easy_setopt(handle_, CURLOPT_FAILONERROR, loader_.failOnError ? 1L : 0L);
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, long(loader_.connectTimeoutMs));
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, long(loader_.timeoutMs));
    // Milliseconds are rounded up to whole seconds: 1500 gives 2499 / 1000 = 2, and 1 gives 1.
    // Plain division would turn 1 into 0, which switches the check off in libcurl. The transfer
    // then fails when it stays below 1024 bytes per second for that long.
    if (loader_.lowSpeedTimeoutMs != 0) {
      curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, long((loader_.lowSpeedTimeoutMs + 999) / 1000));
      curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    }
    // An announced length over the cap is refused before the body comes.
    if (loader_.maxBodyBytes != 0) curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(loader_.maxBodyBytes));
    curl_easy_setopt(handle_, CURLOPT_URL, fl_net_controller::keepString(handle_, url_));
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, fl_net_controller::keepString(handle_, request.userAgent.text));
    if (isPost_ && !body_.empty()) {
      curl_easy_setopt(handle_, CURLOPT_POST, 1L);
      // Taken before body_ is moved away on the next line. Passing the size lets a body with NUL
      // bytes go out whole, and the kept string is needed because libcurl does not copy
      // CURLOPT_POSTFIELDS.
      const long length = long(body_.size());
      curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, fl_net_controller::keepString(handle_, std::move(body_)));
      curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, length);
    }
    if (headers_) curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, handle_);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &onProgress);
    // Without this libcurl never calls onProgress, and an abort would not be seen while the server
    // is silent.
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  }

  // Settings of the first or only pass. A single-pass GET or POST takes its body through onWrite;
  // a HEAD request and the headers pass ask for none.
  void applyPassOptions() {
    const bool withBody = singlePass_ && !isHead_;
    curl_easy_setopt(handle_, CURLOPT_NOBODY, withBody ? 0L : 1L);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, handle_);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, handle_);
    // No body is asked for without one; should bytes come anyway, they are dropped (libcurl's
    // own writer would take the handle for a file).
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, withBody ? &onWrite : &discardBody);
  }

  // Turns the same handle to the second pass. Headers are discarded because the first pass
  // recorded them and posted the status event, so the state is set to kReceiving here instead of
  // in onHeader. run() closed the previous capture stream, so libcurl must be given the new one.
  void applyBodyPassOptions() {
    mode_ = "get-body";
    loader_.loadState = FLURLLoader_impl::kReceiving;
    openCaptureStream();
    if (captureStream_) curl_easy_setopt(handle_, CURLOPT_STDERR, captureStream_);
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, handle_);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &discardHeader);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, handle_);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &onWrite);
  }

  void logTransfer(CURLcode result) {
    std::lock_guard<std::mutex> guard(fl_url_loader_log_mutex);
    if (result != CURLE_OK) {
      fl_trace_line(" -> error(" + std::to_string(int(result)) + "): " + curl_easy_strerror(result));
      std::string detail(errors_);
      if (!detail.empty()) {
        if (detail.back() == '\n') detail.pop_back();
        fl_trace_line("           " + detail);
      }
    }
    // Pushes the stream's pending text out before capture_ is read. This must happen before the
    // next openCaptureStream(), which zeroes the buffer.
    if (captureStream_) std::fflush(captureStream_);
    if (capture_[0] != '\0') fl_trace_line(std::string(" -> verbose: ") + capture_);
  }

  // Cleanup comes first because the handle may still refer to the kept strings; the registration
  // and the strings are dropped after it. A second call finds null and does nothing.
  void releaseHandle() {
    if (!handle_) return;
    curl_easy_cleanup(handle_);
    fl_net_controller::unregisterHandle(handle_);
    fl_net_controller::releaseStrings(handle_);
    handle_ = nullptr;
  }

  FLURLLoader_impl& loader_;
  CURL* handle_ = nullptr;
  bool isGet_ = false, isPost_ = false, isHead_ = false, singlePass_ = true;
  const char* mode_ = "get-whole";
  std::string url_;
  std::string body_;
  curl_slist* headers_ = nullptr;
  char errors_[CURL_ERROR_SIZE + 1] = {};
  char capture_[4096] = {};
  FILE* captureStream_ = nullptr;
};

}  // namespace

// Reads a local file on the worker. Each early failure posts an I/O error and ends the load; the
// normal path posts open, reads to the end of the file, stores the result and posts complete last.
void FLURLLoader_impl::loadLocalJob(const fw::thread::JobManager::JobStartInfo&) {
  using fw::util::FileUtil;
  const auto step = [this](auto&& body) {
    if (!aborted()) lockedCall(body);
  };
  loadState = kStarted;
  // Negative means not open. The catch block relies on it to decide whether there is a file to
  // close.
  int handle = -1;
  try {
    const std::string path = localPath().text;
    if (!isContainedPath(path)) {
      step([this] { dispatchIOError(); });
      loadState = kLoadEnded;
      return;
    }
    const std::string file = fl_resolve_work_path(path);
    loadState = kPathResolved;
    if (!FileUtil::exists(file.c_str())) {
      step([this] { dispatchIOError(); });
      loadState = kLoadEnded;
      return;
    }
    const int64_t size = FileUtil::getSize(file.c_str());
    // After this check the casts of size to uint32_t lose nothing.
    if (size < 0 || uint64_t(size) > kMaxBodyLength) {
      step([this] { dispatchIOError(); });
      loadState = kLoadEnded;
      return;
    }
    step([&] { bytesTotal.store(uint32_t(size), std::memory_order_relaxed); });
    loadState = kTransferStarting;
    // If an abort skips this step the handle stays -1 and the failure branch below is taken, but
    // its event is suppressed by the same flag.
    step([&] { handle = FileUtil::open(file.c_str(), 0, 0700); });
    if (handle < 0) {
      step([this] { dispatchIOError(); });
      loadState = kLoadEnded;
      return;
    }
    loadState = kOpened;
    step([this] { dispatchOpen(); });
    loadState = kReceiving;
    bool completed = false;
    if (!aborted()) {
      auto bytes = utils::fl_make_byte_array();
      bytes->reserve(uint32_t(size));  // one block for the whole file
      const auto buffer = std::make_unique_for_overwrite<char[]>(kLocalChunk);
      // A file of 2.5 MiB read in full chunks gives 1048576, 1048576, 524288 and then 0, which
      // marks the end. An empty file gives 0 at once and completes with an empty array.
      while (!aborted()) {
        const int n = FileUtil::read(handle, buffer.get(), kLocalChunk);
        if (n < 0) {
          step([this] { dispatchIOError(); });  // nothing of a failed read is kept
          break;
        }
        if (n == 0) {
          step([this] { dispatchHttpStatus(); });
          // Made outside the loading lock; only the hand-over into the loader's data holds it.
          Result result = makeResult(bytes);
          step([&] { completed = storeResult(std::move(result)); });
          break;
        }
        try {
          bytes->writeRaw(buffer.get(), uint32_t(n));
        } catch (const FLString&) {
          step([this] { dispatchIOError(); });  // the file grew past 4 GiB while it was read
          break;
        }
        countReceived(uint64_t(n));
        std::this_thread::yield();
      }
    }
    loadState = kStoring;
    FileUtil::close(handle);
    // Reset so that an exception from the complete event does not make the catch block close the
    // file twice.
    handle = -1;
    if (completed) step([this] { dispatchComplete(); });
  } catch (...) {
    // Nothing leaves the worker: storage ran out somewhere above.
    if (handle >= 0) FileUtil::close(handle);
    step([this] { dispatchIOError(); });
  }
  loadState = kLoadEnded;
}

void FLURLLoader_impl::loadHttpJob(const fw::thread::JobManager::JobStartInfo&) {
  loadState = kStarted;
  try {
    if (request) {
      // The transfer is destroyed before a catch block runs, so its handle is already released
      // when the I/O error is posted.
      HttpTransfer transfer(*this);
      transfer.run();
    } else {
      flcore::fl_report_check(kSource, __LINE__, "request");
    }
  } catch (...) {
    // Nothing leaves the worker: storage ran out somewhere above.
    if (!aborted()) lockedCall([this] { dispatchIOError(); });
  }
  loadState = kLoadEnded;
}

}  // namespace brisk::fl::flash::net
