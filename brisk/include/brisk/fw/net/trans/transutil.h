#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "brisk/fw/net/trans/translisteners.h"

namespace brisk::fw::net::trans {

class TransErrorBuff;
class TransMessageStream;

// The framework's transport error codes.
enum TransError : int32_t {
  kTransOk = 0,
  kTransAborted = -20001,
  kTransTimedOutUnconnected = -20002,
  kTransCouldNotResolveHost = -20003,
  kTransCouldNotResolveProxy = -20004,
  kTransCouldNotConnect = -20005,
  kTransCaCertificate = -20006,
  kTransInvalidCertStatus = -20007,
  kTransTimedOut = -20008,
  kTransOther = -29999,
};

// The process-wide tables that tie libcurl's callbacks to listener objects, one per kind, keyed by
// easy handle and holding weak references only; and the pool of string copies handed to libcurl.
// Each table has a mutex of its own, never held while a listener runs.
class TransUtil {
public:
  static void initialize();
  // Logs a leak line for each table (then the pool) that still has entries, and empties the pool.
  static void finalize();

  static void addProgressListener(CURL* handle, const std::shared_ptr<IOnProgressTrans>& listener);
  static void addHeaderListener(CURL* handle, const std::shared_ptr<IOnHeaderTrans>& listener);
  static void addWriteListener(CURL* handle, const std::shared_ptr<IOnWriteTrans>& listener);
  static void addReadListener(CURL* handle, const std::shared_ptr<IOnReadTrans>& listener);
  static void removeProgressListener(CURL* handle);
  static void removeHeaderListener(CURL* handle);
  static void removeWriteListener(CURL* handle);
  static void removeReadListener(CURL* handle);
  static std::shared_ptr<IOnProgressTrans> findProgressListener(CURL* handle);
  static std::shared_ptr<IOnHeaderTrans> findHeaderListener(CURL* handle);
  static std::shared_ptr<IOnWriteTrans> findWriteListener(CURL* handle);
  static std::shared_ptr<IOnReadTrans> findReadListener(CURL* handle);

  // A copy of the text kept under the handle until releaseStrings; its characters stay valid.
  static const char* poolString(CURL* handle, const std::string& text);
  static void releaseStrings(CURL* handle);
  // Entries of each table and of the pool, for leak checks.
  static size_t progressListenerCount();
  static size_t headerListenerCount();
  static size_t writeListenerCount();
  static size_t readListenerCount();
  static size_t pooledHandleCount();

  // libcurl's callbacks; the user data is the easy handle.
  static int onCurlProgress(void* handle, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                            curl_off_t uploaded);
  static size_t onCurlHeader(char* data, size_t size, size_t count, void* handle);
  static size_t onCurlWrite(char* data, size_t size, size_t count, void* handle);
  static size_t onCurlRead(char* buffer, size_t size, size_t count, void* handle);

  static int32_t curlCodeToError(CURLcode code, bool connected);
  // "[ERROR] Curl error(<code>): <text>\n" and the error buffer's text when the code is not 0, then
  // the captured verbose text with its credential values redacted.
  static std::string makeErrorReport(CURLcode code, const TransErrorBuff* errorBuffer,
                                     const TransMessageStream* stream);
  // The verbose text with the values of "Authorization", "Proxy-Authorization", "Cookie" and
  // "Set-Cookie" lines (any case, after libcurl's "> " or "< " mark) replaced by "[redacted]".
  static std::string redactCapturedText(std::string_view text);
};

}  // namespace brisk::fw::net::trans
