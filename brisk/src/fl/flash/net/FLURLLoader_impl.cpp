/*
 * Holds the loader's side of a load: it classifies the URL, guards shared state with a spin lock,
 * posts events and turns received bytes into the requested format. The transfer jobs call in from
 * a worker: headers go to recordResponseHeader and onHeadersComplete, byte counts to
 * countReceived, and the finished array through makeResult and then storeResult. pollOnFrame reads
 * the same counters and load state to report progress. The dispatch methods all end in postEvent,
 * which hands the event to the current manager.
 */
#include "brisk/src/fl/flash/net/FLURLLoader_impl.h"

#include <thread>

#include "brisk/fw/util/stringutil.h"
#include "brisk/src/fl/FLError_impl.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/src/fl/flash/events/FLStatusEvents.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"
#include "brisk/src/flcore/fl_manager.h"
#include "brisk/src/flcore/fl_url_loader_manager.h"

namespace brisk::fl::flash::net {

bool fl_url_loader_use_debug_proxy = false;

namespace {

void fl_url_loader_reset_debug_proxy() { fl_url_loader_use_debug_proxy = false; }
const flcore::fl_ctor_dtor_registration kDebugProxyEntry(&fl_url_loader_reset_debug_proxy, nullptr);

}  // namespace

FLString FLURLLoader_impl::urlScheme() const {
  if (!request) return FLString();
  const std::string& url = request->url.text;
  const size_t separator = url.find("://");
  return separator == std::string::npos ? FLString() : FLString(url.substr(0, separator));
}

bool FLURLLoader_impl::isLocalURL() const {
  const FLString scheme = urlScheme();
  return scheme.isNull || scheme.text.empty() || scheme == FLString("file");
}

FLString FLURLLoader_impl::localPath() const {
  const std::string url = request ? request->url.text : std::string();
  const size_t separator = url.find("://");
  if (separator == std::string::npos || separator + 3 >= url.size())
    return FLString(!url.empty() && url[0] == '/' ? url.substr(1) : url);
  const size_t slash = url.find('/', separator + 3);
  if (slash == std::string::npos || slash + 1 == url.size()) return FLString();
  const size_t query = url.find('?', slash + 1);
  return FLString(url.substr(slash + 1, query == std::string::npos ? std::string::npos : query - slash - 1));
}

// Spins until bit 0 of the lock word was clear before this call set it. The caller gets the word
// so that it can release it; null means there is no loading info and nothing was locked.
std::atomic<uint32_t>* FLURLLoader_impl::lockLoading() {
  if (!loadingInfo) return nullptr;
  std::atomic<uint32_t>* word = &loadingInfo->lock;
  uint8_t attempts = 0;
  while (word->fetch_or(1u, std::memory_order_acquire) & 1u) {
    // The 8-bit counter wraps to 0 on every 256th failed attempt, and only then is the time slice
    // given up.
    if (++attempts == 0) std::this_thread::yield();
  }
  return word;
}

void FLURLLoader_impl::postEvent(fl_shared_ptr<events::FLEvent_impl> event) {
  flcore::fl_manager_impl* instance = flcore::fl_manager::current();
  // The manager receives a shared reference to the loader along with the event. With no current
  // manager the event is dropped.
  fl_shared_ptr<FLURLLoader_impl> self = shared_from_this<FLURLLoader_impl>();
  if (instance && self) instance->postEvent(std::move(self), std::move(event));
  std::this_thread::yield();
}

void FLURLLoader_impl::dispatchOpen() { postEvent(fl_make_shared<events::FLEvent_impl>(events::event_type::open)); }

void FLURLLoader_impl::dispatchHttpResponseStatus() {
  auto event = fl_make_shared<events::FLHTTPStatusEvent_impl>(events::http_status_event_type::httpResponseStatus);
  // A copy, so header lines recorded later (a chunked body's trailer) never reach a listener's list.
  if (responseHeaders) {
    event->responseHeaders = fl_make_shared<FLHeaderVector>();
    for (const auto& line : *responseHeaders) event->responseHeaders->push(line);
  }
  event->responseURL = FLString(responseURL);
  event->status = status;
  event->redirected = redirected;
  postEvent(std::move(event));
}

void FLURLLoader_impl::dispatchHttpStatus() {
  auto event = fl_make_shared<events::FLHTTPStatusEvent_impl>(events::http_status_event_type::httpStatus);
  event->status = status;
  postEvent(std::move(event));
}

void FLURLLoader_impl::dispatchComplete() {
  postEvent(fl_make_shared<events::FLEvent_impl>(events::event_type::complete));
}

// An error is a load's last event: the state leaves "receiving" under the same lock, so the frame's
// progress poll cannot post a progress event behind it.
void FLURLLoader_impl::dispatchIOError(const FLString& text, int32_t id) {
  loadState = kLoadEnded;
  postEvent(fl_make_shared<events::FLIOErrorEvent_impl>(events::io_error_event_type::ioError, false, false, text, id));
}

void FLURLLoader_impl::dispatchSecurityError() {
  loadState = kLoadEnded;
  postEvent(fl_make_shared<events::FLSecurityErrorEvent_impl>(events::security_error_event_type::securityError, false,
                                                              false, FLString(std::string()), 0));
}

void FLURLLoader_impl::pollOnFrame() {
  if (aborted()) return;
  lockedCall([this] {
    // Tested inside the lock, because an error posted by the worker may have ended the load since
    // the call began.
    if (loadState.load() != kReceiving) return;
    const uint64_t received = receivedBytes.load();
    // One event per change: if 4096 bytes were reported and 4096 are held, this frame posts
    // nothing.
    if (received == loadingInfo->reportedBytes.load()) return;
    loadingInfo->reportedBytes.exchange(received);
    auto event = fl_make_shared<events::FLProgressEvent_impl>(events::progress_event_type::progress);
    event->bytesLoaded = double(received);
    event->bytesTotal = double(bytesTotal.load(std::memory_order_relaxed));
    postEvent(std::move(event));
  });
}

// Decodes without touching the loader's own data, which lets the jobs call it outside the lock. A
// null array gives a result marked none.
FLURLLoader_impl::Result FLURLLoader_impl::makeResult(const fl_shared_ptr<utils::FLByteArray_impl>& bytes) const {
  Result result;
  if (!bytes) return result;
  result.none = false;
  // Writing left the position at the end; reading has to start from the first byte.
  bytes->setPosition(0);
  if (dataFormat == url_loader_data_format::text) {
    result.text = bytes->readString();
  } else if (dataFormat == url_loader_data_format::variables) {
    const FLString text = bytes->readString();
    try {
      result.variables = fl_make_shared<FLURLVariables_impl>(text);
    } catch (const fl_shared_ptr<FLError_impl>& error) {
      // Not a query: the load fails like any other, with the decoder's message and number.
      result.failed = true;
      result.errorText = error->message;
      result.errorId = error->errorID;
    }
  } else {
    result.bytes = bytes;
  }
  return result;
}

// The return value tells the job whether to post complete. A result marked none counts as success
// and leaves data as it was; a failed one posts its error and returns false.
bool FLURLLoader_impl::storeResult(Result&& result) {
  if (result.none) return true;
  if (result.failed) {
    dispatchIOError(result.errorText, result.errorId);
    return false;
  }
  if (dataFormat == url_loader_data_format::text) {
    data.clear();
    data.text = std::move(result.text);
  } else if (dataFormat == url_loader_data_format::variables) {
    data.setVariables(std::move(result.variables));
  } else {
    // The result holds its own reference, so the clear() inside setBytes cannot free the array
    // even when data already holds the same one.
    data.setBytes(std::move(result.bytes));
  }
  return true;
}

void FLURLLoader_impl::recordResponseHeader(const FLString& name, const FLString& value) {
  // The first header line creates the list and posts the open event, so open precedes the response
  // status event.
  if (!responseHeaders) {
    responseHeaders = fl_make_shared<FLHeaderVector>();
    loadState = kOpened;
    dispatchOpen();
  }
  responseHeaders->push(fl_make_shared<FLURLRequestHeader_impl>(name, value));
  using fw::util::StringUtil;
  if (StringUtil::compareIgnoreCase(name.text, "cache-control") == 0 &&
      StringUtil::compareIgnoreCase(value.text, "no-cache") == 0)
    noCache.exchange(true);
}

// Runs at the blank line that ends the headers. The strings belong to libcurl and are copied into
// members; a missing content type leaves the earlier value in place.
void FLURLLoader_impl::onHeadersComplete(CURL* handle) {
  char* effectiveURL = nullptr;
  long code = 0;
  curl_off_t time = -1;
  long redirects = 0;
  curl_off_t length = -1;
  char* type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effectiveURL);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_getinfo(handle, CURLINFO_FILETIME_T, &time);
  curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
  // libcurl reports -1 for an unknown length. It is stored as 0, which run() later replaces with
  // the received count.
  expectedBytes.exchange(length > 0 ? uint64_t(length) : 0);
  responseURL = effectiveURL ? effectiveURL : "";
  status = int32_t(code);
  if (redirects > 0) redirected = true;
  fileTime = time >= 0 ? int64_t(time) : -1;
  if (type) contentType = type;
  dispatchHttpResponseStatus();
}

void FLURLLoader_impl::countReceived(uint64_t n) {
  // The load and the exchange are separate steps, not one atomic addition, so only the thread that
  // runs the transfer may count.
  const uint64_t sum = receivedBytes.load(std::memory_order_relaxed) + n;
  receivedBytes.exchange(sum);
  bytesLoaded.store(uint32_t(sum), std::memory_order_relaxed);
}

}  // namespace brisk::fl::flash::net
