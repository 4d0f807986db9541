#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brisk/fw/net/trans/translisteners.h"
#include "brisk/fw/time/time.h"

namespace brisk::fw::net::trans {

// The SSL protocol a transfer asks for: 0 default, 1 SSLv2, 2 SSLv3, 3 TLSv1, 4 TLSv1.0, 5 TLSv1.1,
// 6 TLSv1.2. Every value is served with TLS 1.2 or later: the older protocols are broken.
using SslVersion = int32_t;

// A list of request header lines for one transfer; applied once, then frozen.
class TransStringListHandle {
public:
  static std::shared_ptr<TransStringListHandle> create();
  ~TransStringListHandle();
  TransStringListHandle(const TransStringListHandle&) = delete;
  TransStringListHandle& operator=(const TransStringListHandle&) = delete;

  // Appends "name: value", or "name" alone when the value is empty. True when the list is not empty
  // afterwards.
  bool append(const std::string& name, const std::string& value);
  bool isAlready() const { return applied_; }
  void setAlready() { applied_ = true; }
  curl_slist* list() const { return list_; }
  bool empty() const { return list_ == nullptr; }

private:
  TransStringListHandle() = default;
  curl_slist* list_ = nullptr;
  bool applied_ = false;
};

// The buffer libcurl writes its error text into.
class TransErrorBuff {
public:
  static constexpr size_t kSize = CURL_ERROR_SIZE;
  static std::shared_ptr<TransErrorBuff> create();
  char* data() { return buffer_; }
  const char* data() const { return buffer_; }
  void clear();

private:
  TransErrorBuff() = default;
  char buffer_[kSize] = {};
};

// Captures libcurl's verbose text: a C stream that keeps the latest (size - 1) bytes written to it in
// a buffer whose last byte stays a terminator.
class TransMessageStream {
public:
  static std::shared_ptr<TransMessageStream> create(size_t size);
  ~TransMessageStream();
  TransMessageStream(const TransMessageStream&) = delete;
  TransMessageStream& operator=(const TransMessageStream&) = delete;

  // Opens the capture stream (reported when one is open already); null when none can be opened.
  FILE* open();
  void close();
  FILE* stream() const { return stream_; }
  // The captured text (up to the first zero byte).
  const char* text() const { return buff_ ? buff_ : ""; }
  // The text to show: once older bytes have been dropped, the first (partial) line goes as well, so
  // no cut line shows a value without the name that would mark it.
  std::string_view capturedText() const;
  size_t size() const { return size_; }
  void clear();

private:
  explicit TransMessageStream(size_t size);
  static ssize_t write(void* cookie, const char* data, size_t size);
  FILE* stream_ = nullptr;
  char* buff_ = nullptr;
  size_t size_ = 0;
  size_t length_ = 0;  // bytes held, at most size_ - 1
  bool dropped_ = false;  // older bytes were pushed out
};

// One libcurl easy handle for one transfer, with the companions it needs. Chainable setters group
// libcurl's options; getters read the transfer's information. Its destruction removes every trace of
// the easy handle from TransUtil's tables. A handle whose easy handle could not be made performs
// nothing (CURLE_OUT_OF_MEMORY) and its getters give their empty values.
class TransHandle : public std::enable_shared_from_this<TransHandle> {
public:
  static std::shared_ptr<TransHandle> create();
  ~TransHandle();
  TransHandle(const TransHandle&) = delete;
  TransHandle& operator=(const TransHandle&) = delete;

  TransHandle& setDefaultOptions();
  TransHandle& setVerbose(bool on);
  TransHandle& setLocalProxy();
  TransHandle& setErrorBuffer(const std::shared_ptr<TransErrorBuff>& buffer);
  TransHandle& setMessageStream(const std::shared_ptr<TransMessageStream>& stream);
  TransHandle& setFailOnError(bool on);
  // Zero turns a limit off. The low-speed limit gives up when under 1024 bytes a second arrive for
  // that long (whole seconds); the total limit bounds the whole transfer.
  TransHandle& setTimeout(uint64_t connectTimeoutMs, uint64_t lowSpeedTimeMs, uint64_t totalTimeMs = 0);
  // A response whose announced length passes this is refused before its body (CURLE_FILESIZE_EXCEEDED);
  // the write listener refuses one that passes it without announcing it. Zero: no cap.
  TransHandle& setMaxBodySize(uint64_t bytes);
  TransHandle& setKeepAlive(bool on, uint64_t idleSec, uint64_t intervalSec);
  TransHandle& setConnectionReuse(bool reuse, uint64_t dnsCacheSec);
  TransHandle& setIncludeHeader(bool on);
  TransHandle& setFileTime(bool on);
  TransHandle& setBufferSize(uint64_t size);
  TransHandle& setUserAgent(const std::string& agent);
  TransHandle& setSsl(SslVersion version);
  TransHandle& setAuthType(int32_t type);
  TransHandle& setUserPassword(const std::string& user, const std::string& password);
  TransHandle& setUrl(const std::string& url);
  TransHandle& setCustomRequest(const std::string& method);
  // The bytes are not copied: the vector must stay unchanged until the transfer has ended.
  TransHandle& setPostData(const std::vector<uint8_t>& data);
  TransHandle& setUpload();
  TransHandle& setNoProgress(bool on);
  TransHandle& setProgressListener(const std::shared_ptr<IOnProgressTrans>& listener);
  TransHandle& setHeaderListener(const std::shared_ptr<IOnHeaderTrans>& listener);
  TransHandle& setWriteListener(const std::shared_ptr<IOnWriteTrans>& listener);
  TransHandle& setReadListener(const std::shared_ptr<IOnReadTrans>& listener);
  TransHandle& setHeaderList(const std::shared_ptr<TransStringListHandle>& list);

  CURLcode perform();
  CURLcode lastResult() const { return lastResult_; }
  const std::string& lastResultText() const { return lastResultText_; }

  int32_t getResponseCode() const;
  bool isConnected() const;
  std::string getEffectiveUrl() const;
  DateTime getFileTime() const;
  int32_t getRedirectCount() const;
  uint64_t getContentLength() const;  // UINT64_MAX when unknown
  std::string getContentType() const;
  uint64_t getTotalTimeMs() const;

  CURL* easyHandle() const { return easy_ ? *easy_ : nullptr; }

private:
  friend struct TransHandleTestAccess;
  explicit TransHandle(CURL* easy);
  void closeMessageStream();

  std::unique_ptr<CURL*> easy_;
  std::shared_ptr<TransStringListHandle> headerList_;
  std::shared_ptr<TransErrorBuff> errorBuffer_;
  std::shared_ptr<TransMessageStream> messageStream_;
  CURLcode lastResult_ = CURLE_OK;
  std::string lastResultText_;
};

}  // namespace brisk::fw::net::trans
