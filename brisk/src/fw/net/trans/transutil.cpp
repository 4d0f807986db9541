/*
 * Connects libcurl's C callbacks to listener objects and keeps the strings given to an easy handle
 * alive. There are four listener tables and a string pool, all keyed by the easy handle's address
 * and guarded by mutexes, so handles can be used on different threads. A TransHandle adds entries
 * through its setters and removes them in its destructor; during a transfer each callback finds
 * its listener by the handle it receives. The remaining functions turn a finished transfer into an
 * error code and a report with credentials removed.
 */
#include "brisk/fw/net/trans/transutil.h"

#include <cstring>
#include <forward_list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/net/trans/transhandle.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::net::trans {
namespace {

constexpr const char* kTransUtilSource = "fw/net/trans/TransUtil";

// One listener table: weak references keyed by easy handle, under a mutex of its own.
template <typename Listener>
struct ListenerTable {
  const char* name;          // as the leak line names it
  const char* duplicateText; // the assertion of a second listener for one handle
  std::mutex mutex;
  std::unordered_map<CURL*, std::weak_ptr<Listener>> entries;

  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
    entries.rehash(8);
  }
  void add(CURL* handle, const std::shared_ptr<Listener>& listener) {
    std::lock_guard<std::mutex> lock(mutex);
    // emplace doesn't overwrite: a second listener for the same handle raises the assertion and
    // the first one stays.
    if (!entries.emplace(handle, listener).second) reportAssertion(kTransUtilSource, __LINE__, nullptr, duplicateText);
  }
  void remove(CURL* handle) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.erase(handle);
  }
  // Returns a strong reference, so the listener survives its callback even if its owner lets go
  // meanwhile, and the callback runs without the table's lock. If the listener is already gone the
  // result is null, though its entry stays until remove.
  std::shared_ptr<Listener> find(CURL* handle) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = entries.find(handle);
    return it == entries.end() ? nullptr : it->second.lock();
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
  }
};

ListenerTable<IOnProgressTrans> sCurlonProgressListeners{"sCurlonProgressListeners",
                                                         "iter == sCurlonProgressListeners.end()", {}, {}};
ListenerTable<IOnHeaderTrans> sCurlOnHeaderListeners{"sCurlOnHeaderListeners",
                                                     "iter == sCurlOnHeaderListeners.end()", {}, {}};
ListenerTable<IOnWriteTrans> sCurlOnWriteListeners{"sCurlOnWriteListeners", "iter == sCurlOnWriteListeners.end()",
                                                   {}, {}};
ListenerTable<IOnReadTrans> sCurlOnReadListeners{"sCurlOnReadListeners", "iter == sCurlOnReadListeners.end()", {},
                                                 {}};

std::mutex sPoolMutex;
// List nodes don't move when more strings are added, so pointers handed out earlier stay valid. In
// a vector, growth could move short strings along with their characters.
std::map<CURL*, std::forward_list<std::string>> sStringPool;

template <typename Listener>
void reportLeak(ListenerTable<Listener>& table) {
  // Counts entries, including those whose listener has already gone: what is reported is a handle
  // that wasn't destroyed.
  const size_t count = table.size();
  if (count == 0) return;
  logPrintf("[ERROR] orv::net::CurlManager: %s leak detected (%d)\n", table.name, int(count));
  reportAssertion(kTransUtilSource, __LINE__, nullptr, "false");
}

// Folds the letters A to Z by hand, so the result doesn't depend on the locale.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool isCredentialField(std::string_view name) {
  for (const char* field : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"})
    if (equalsIgnoreCase(name, field)) return true;
  return false;
}

}  // namespace

void TransUtil::initialize() {
  {
    std::lock_guard<std::mutex> lock(sPoolMutex);
    sStringPool.clear();
  }
  sCurlonProgressListeners.reset();
  sCurlOnHeaderListeners.reset();
  sCurlOnWriteListeners.reset();
  sCurlOnReadListeners.reset();
}

// Expects the TransHandle objects to be destroyed already, since their destructors empty the
// tables. Listener entries left over are reported but stay until the next initialize; the string
// pool is emptied here.
void TransUtil::finalize() {
  reportLeak(sCurlonProgressListeners);
  reportLeak(sCurlOnHeaderListeners);
  reportLeak(sCurlOnWriteListeners);
  reportLeak(sCurlOnReadListeners);
  std::lock_guard<std::mutex> lock(sPoolMutex);
  if (!sStringPool.empty()) {
    logPrintf("[ERROR] orv::net::CurlManager: sStringPool leak detected (%d)\n", int(sStringPool.size()));
    reportAssertion(kTransUtilSource, __LINE__, nullptr, "false");
  }
  sStringPool.clear();
}

void TransUtil::addProgressListener(CURL* handle, const std::shared_ptr<IOnProgressTrans>& listener) {
  sCurlonProgressListeners.add(handle, listener);
}
void TransUtil::addHeaderListener(CURL* handle, const std::shared_ptr<IOnHeaderTrans>& listener) {
  sCurlOnHeaderListeners.add(handle, listener);
}
void TransUtil::addWriteListener(CURL* handle, const std::shared_ptr<IOnWriteTrans>& listener) {
  sCurlOnWriteListeners.add(handle, listener);
}
void TransUtil::addReadListener(CURL* handle, const std::shared_ptr<IOnReadTrans>& listener) {
  sCurlOnReadListeners.add(handle, listener);
}
void TransUtil::removeProgressListener(CURL* handle) { sCurlonProgressListeners.remove(handle); }
void TransUtil::removeHeaderListener(CURL* handle) { sCurlOnHeaderListeners.remove(handle); }
void TransUtil::removeWriteListener(CURL* handle) { sCurlOnWriteListeners.remove(handle); }
void TransUtil::removeReadListener(CURL* handle) { sCurlOnReadListeners.remove(handle); }
std::shared_ptr<IOnProgressTrans> TransUtil::findProgressListener(CURL* handle) {
  return sCurlonProgressListeners.find(handle);
}
std::shared_ptr<IOnHeaderTrans> TransUtil::findHeaderListener(CURL* handle) {
  return sCurlOnHeaderListeners.find(handle);
}
std::shared_ptr<IOnWriteTrans> TransUtil::findWriteListener(CURL* handle) { return sCurlOnWriteListeners.find(handle); }
std::shared_ptr<IOnReadTrans> TransUtil::findReadListener(CURL* handle) { return sCurlOnReadListeners.find(handle); }
size_t TransUtil::progressListenerCount() { return sCurlonProgressListeners.size(); }
size_t TransUtil::headerListenerCount() { return sCurlOnHeaderListeners.size(); }
size_t TransUtil::writeListenerCount() { return sCurlOnWriteListeners.size(); }
size_t TransUtil::readListenerCount() { return sCurlOnReadListeners.size(); }

// Stores a copy and returns a pointer that holds until releaseStrings is called for this handle or
// the whole pool is cleared. Repeated calls add further strings, so setting an option twice keeps
// both texts.
const char* TransUtil::poolString(CURL* handle, const std::string& text) {
  std::lock_guard<std::mutex> lock(sPoolMutex);
  auto& strings = sStringPool[handle];
  strings.push_front(text);
  return strings.front().c_str();
}

void TransUtil::releaseStrings(CURL* handle) {
  std::lock_guard<std::mutex> lock(sPoolMutex);
  sStringPool.erase(handle);
}

size_t TransUtil::pooledHandleCount() {
  std::lock_guard<std::mutex> lock(sPoolMutex);
  return sStringPool.size();
}

int TransUtil::onCurlProgress(void* handle, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                              curl_off_t uploaded) {
  const auto listener = findProgressListener(static_cast<CURL*>(handle));
  // 0 lets the transfer go on; a listener can abort it by returning another value.
  return listener ? listener->onProgress(downloadTotal, downloaded, uploadTotal, uploaded) : 0;
}

size_t TransUtil::onCurlHeader(char* data, size_t size, size_t count, void* handle) {
  const auto listener = findHeaderListener(static_cast<CURL*>(handle));
  // Without a listener the data is dropped but reported as fully taken, because libcurl treats a
  // different count as an error and stops the transfer.
  return listener ? listener->onHeader(data, size, count) : size * count;
}

size_t TransUtil::onCurlWrite(char* data, size_t size, size_t count, void* handle) {
  const auto listener = findWriteListener(static_cast<CURL*>(handle));
  return listener ? listener->onWrite(data, size, count) : size * count;
}

size_t TransUtil::onCurlRead(char* buffer, size_t size, size_t count, void* handle) {
  const auto listener = findReadListener(static_cast<CURL*>(handle));
  // 0 means end of data to libcurl, so an upload whose listener has gone sends nothing more.
  return listener ? listener->onRead(buffer, size, count) : 0;
}

int32_t TransUtil::curlCodeToError(CURLcode code, bool connected) {
  switch (code) {
    case CURLE_OK:
      return kTransOk;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kTransCouldNotResolveProxy;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kTransCouldNotResolveHost;
    case CURLE_COULDNT_CONNECT:
      return kTransCouldNotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      // The same libcurl code covers both cases, so the caller's flag decides whether the timeout
      // came before or after a connection was made.
      return connected ? kTransTimedOut : kTransTimedOutUnconnected;
    case CURLE_PEER_FAILED_VERIFICATION:  // the CA-certificate failure's number since libcurl 7.62
    case CURLE_SSL_CACERT_BADFILE:
      return kTransCaCertificate;
    case CURLE_SSL_INVALIDCERTSTATUS:
      return kTransInvalidCertStatus;
    default:
      return kTransOther;
  }
}

// Works line by line and replaces the values of credential headers. In "> Authorization: Basic
// abc\r\n" the name starts at 2 and the colon is at 15, so the result is "> Authorization:
// [redacted]\r\n". Other lines are copied unchanged.
std::string TransUtil::redactCapturedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The line feed is counted as part of its line; a last line without one runs to the end of the
    // text.
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    start = end;
    size_t nameStart = 0;
    // The direction marker of libcurl's verbose output is skipped if present, so header lines with
    // and without it are both recognised.
    if (line.size() >= 2 && (line[0] == '>' || line[0] == '<') && line[1] == ' ') nameStart = 2;
    const size_t colon = line.find(':', nameStart);
    if (colon == std::string_view::npos || !isCredentialField(line.substr(nameStart, colon - nameStart))) {
      out.append(line);
      continue;
    }
    // Keep the name and the line's own ending; the value goes.
    size_t valueEnd = line.size();
    while (valueEnd > colon + 1 && (line[valueEnd - 1] == '\n' || line[valueEnd - 1] == '\r')) --valueEnd;
    out.append(line.substr(0, colon + 1));
    out.append(" [redacted]");
    out.append(line.substr(valueEnd));
  }
  return out;
}

// A timeout starts the report with "[ERROR] Curl error(28): ", followed by libcurl's text for the
// code and, if there is one, the detail from the error buffer. After a success the report holds
// just the captured text. Both pointers may be null.
std::string TransUtil::makeErrorReport(CURLcode code, const TransErrorBuff* errorBuffer,
                                       const TransMessageStream* stream) {
  std::string report;
  if (code != CURLE_OK) {
    report += "[ERROR] Curl error(" + std::to_string(int(code)) + "): " + curl_easy_strerror(code) + "\n";
    if (errorBuffer && errorBuffer->data()[0] != '\0') {
      report += "           ";
      // strnlen keeps the read inside the buffer even if no terminating zero is found.
      report.append(errorBuffer->data(), strnlen(errorBuffer->data(), TransErrorBuff::kSize));
    }
  }
  // The capture can hold request and response headers, so it passes through the redaction before
  // it joins the report.
  if (stream) report += redactCapturedText(stream->capturedText());
  return report;
}

}  // namespace brisk::fw::net::trans
