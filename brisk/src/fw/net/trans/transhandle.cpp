/*
 * Wraps one libcurl easy handle, together with the header list, error buffer and verbose capture
 * that libcurl reaches through raw pointers. A caller creates a handle, chains the setters, runs
 * perform and then reads the result through the getters. Shared pointers to the helper objects are
 * held here so that they outlive libcurl's use of them, while listeners and option strings live in
 * TransUtil's tables under the easy handle's address. CurlManager has to be initialized before
 * objects are created. Without an easy handle the setters do nothing and the getters return
 * fallback values.
 */
#include "brisk/fw/net/trans/transhandle.h"

#include <cstring>

#include "brisk/fw/net/trans/curlmanager.h"
#include "brisk/fw/net/trans/transutil.h"
#include "brisk/fw/util/stringutil.h"
#include "zu/foundation/memory.h"

namespace brisk::fw::net::trans {
namespace {

constexpr const char* kTransHandleSource = "fw/net/trans/TransUtil";

void transHandleAssertion(int line, const char* expression) { reportAssertion(kTransHandleSource, line, nullptr, expression); }

void requireInitialized(int line) {
  if (!CurlManager::isInitialized()) transHandleAssertion(line, "CurlManager::isInitialized()");
}

// At most this many redirects are followed.
constexpr long kMaxRedirects = 30;

}  // namespace

// ---- TransStringListHandle

std::shared_ptr<TransStringListHandle> TransStringListHandle::create() {
  requireInitialized(__LINE__);
  std::shared_ptr<TransStringListHandle> wrapper(new TransStringListHandle());
  return wrapper;
}

TransStringListHandle::~TransStringListHandle() {
  if (list_) curl_slist_free_all(list_);
}

// Adds one header line: "Accept" with "text/html" becomes "Accept: text/html", while an empty
// value adds the name exactly as given. The list is expected to be still unapplied, see
// setHeaderList.
bool TransStringListHandle::append(const std::string& name, const std::string& value) {
  if (applied_) transHandleAssertion(__LINE__, "!isAlready()");
  const std::string line = value.empty() ? name : name + ": " + value;
  // On failure curl_slist_append returns null and leaves the old list intact, so the result is
  // tested before list_ is replaced. Otherwise the old list would be lost and not freed.
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (!grown) return false;
  list_ = grown;
  return list_ != nullptr;
}

// ---- TransErrorBuff

std::shared_ptr<TransErrorBuff> TransErrorBuff::create() {
  requireInitialized(__LINE__);
  return std::shared_ptr<TransErrorBuff>(new TransErrorBuff());
}

// A first byte of zero is what TransUtil::makeErrorReport takes to mean that there is no detail
// text.
void TransErrorBuff::clear() { std::memset(buffer_, 0, sizeof buffer_); }

// ---- TransMessageStream

std::shared_ptr<TransMessageStream> TransMessageStream::create(size_t size) {
  requireInitialized(__LINE__);
  std::shared_ptr<TransMessageStream> wrapper(new TransMessageStream(size));
  if (!wrapper->buff_) transHandleAssertion(__LINE__, "buff_");
  return wrapper;
}

// The size includes the terminating zero: 16 bytes hold 15 characters of text. Size 0 or a failed
// allocation leaves no buffer, and open then returns null.
TransMessageStream::TransMessageStream(size_t size) {
  if (size == 0) return;
  buff_ = static_cast<char*>(zuMemoryAllocate_OverrideNew(size, 0));
  if (!buff_) return;
  size_ = size;
  std::memset(buff_, 0, size_);
}

TransMessageStream::~TransMessageStream() {
  // The stream's cookie is this object, so the stream is closed while the buffer still exists.
  close();
  if (buff_) zuMemoryRelease_OverrideNew(buff_);
}

// Keeps the newest text and drops the oldest. With size_ 9 the capacity is 8: if "abcdef" is held
// and "ghij" arrives, the overflow is 6 + 4 - 8 = 2, the buffer shifts to "cdef" and ends as
// "cdefghij". The full size is returned even when text is dropped, because stdio would treat a
// short count as a write error.
ssize_t TransMessageStream::write(void* cookie, const char* data, size_t size) {
  auto* self = static_cast<TransMessageStream*>(cookie);
  const size_t capacity = self->size_ - 1;
  if (capacity == 0 || size == 0) return ssize_t(size);
  if (size >= capacity) {
    // Only the newest bytes fit.
    std::memcpy(self->buff_, data + (size - capacity), capacity);
    // Filling an empty buffer exactly loses nothing. With capacity 8, a write of 10 bytes skips
    // its first 2, and a write of 8 over existing text replaces that text; both count as dropped.
    self->dropped_ = self->dropped_ || self->length_ > 0 || size > capacity;
    self->length_ = capacity;
  } else {
    const size_t overflow = self->length_ + size > capacity ? self->length_ + size - capacity : 0;
    if (overflow) {
      // Source and target overlap, which memcpy doesn't allow.
      std::memmove(self->buff_, self->buff_ + overflow, self->length_ - overflow);
      self->length_ -= overflow;
      self->dropped_ = true;
    }
    std::memcpy(self->buff_ + self->length_, data, size);
    self->length_ += size;
  }
  self->buff_[self->length_] = '\0';
  return ssize_t(size);
}

FILE* TransMessageStream::open() {
  if (stream_) {
    transHandleAssertion(__LINE__, "!stream_");
    return stream_;
  }
  if (!buff_) return nullptr;
  cookie_io_functions_t functions{};
  // Write is the one hook set. Closing the stream therefore leaves the buffer alone, and
  // capturedText still works afterwards.
  functions.write = &TransMessageStream::write;
  stream_ = fopencookie(this, "w", functions);
  if (!stream_) {
    transHandleAssertion(__LINE__, "stream_");
    return nullptr;
  }
  // Every write reaches the capture at once.
  setvbuf(stream_, nullptr, _IONBF, 0);
  return stream_;
}

// May be called repeatedly: the pointer is nulled after the first close, which also lets open
// start a new stream on the same buffer.
void TransMessageStream::close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
}

void TransMessageStream::clear() {
  if (buff_) std::memset(buff_, 0, size_);
  length_ = 0;
  dropped_ = false;
}

// The view points into the buffer, so it is good until the next write, clear or destruction.
std::string_view TransMessageStream::capturedText() const {
  std::string_view text(buff_ ? buff_ : "", buff_ ? strnlen(buff_, size_) : 0);
  // Once text was dropped, the first line may have lost its beginning, so it is left out: "st:
  // a\nAccept: b\n" gives "Accept: b\n". A header name cut in half would also not be recognised by
  // TransUtil::redactCapturedText. If there is no line end at all, nothing is returned.
  if (dropped_) {
    const size_t lineEnd = text.find('\n');
    text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
  }
  return text;
}

// ---- TransHandle

std::shared_ptr<TransHandle> TransHandle::create() {
  requireInitialized(__LINE__);
  std::shared_ptr<TransHandle> handle(new TransHandle(curl_easy_init()));
  return handle;
}

// If curl_easy_init failed, easy_ stays empty and perform reports CURLE_OUT_OF_MEMORY.
TransHandle::TransHandle(CURL* easy) {
  if (easy) easy_ = std::make_unique<CURL*>(easy);
}

TransHandle::~TransHandle() {
  closeMessageStream();
  if (CURL* easy = easyHandle()) {
    // The table entries go before the easy handle is freed. A later handle may get the same
    // address, and would then meet the old listeners and strings.
    TransUtil::removeProgressListener(easy);
    TransUtil::removeHeaderListener(easy);
    TransUtil::removeWriteListener(easy);
    TransUtil::removeReadListener(easy);
    TransUtil::releaseStrings(easy);
    curl_easy_cleanup(easy);
  }
  easy_.reset();
  lastResultText_.clear();
  // libcurl holds raw pointers to the error buffer and the header list, so they are let go after
  // curl_easy_cleanup.
  errorBuffer_.reset();
  headerList_.reset();
}

// Drops this object's reference as well. A caller who kept the stream can still read its text.
void TransHandle::closeMessageStream() {
  if (messageStream_) messageStream_->close();
  messageStream_.reset();
}

// Declares the local variable easy for the setter, or leaves the setter early with *this so that a
// chain of calls goes on without effect.
#define BRISK_EASY_OR_RETURN \
  CURL* easy = easyHandle(); \
  if (!easy) return *this

// Belongs before setSsl: this allows redirects to http and https, and setSsl then narrows them to
// https. In the other order the narrowing would be undone.
TransHandle& TransHandle::setDefaultOptions() {
  requireInitialized(__LINE__);
  BRISK_EASY_OR_RETURN;
  // Keeps libcurl from using signals for its timeouts, which isn't workable in a program with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SHARE, CurlManager::getShare());
  curl_easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // A redirect loop would otherwise go on for ever: nothing limits a transfer's whole time.
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  return *this;
}

TransHandle& TransHandle::setVerbose(bool on) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_VERBOSE, on ? 1L : 0L);
  return *this;
}

TransHandle& TransHandle::setLocalProxy() {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_PROXY, TransUtil::poolString(easy, "127.0.0.1"));
  curl_easy_setopt(easy, CURLOPT_PROXYPORT, 8888L);
  return *this;
}

// libcurl writes into the buffer during the transfer, so a reference is kept here. A null buffer
// detaches the previous one.
TransHandle& TransHandle::setErrorBuffer(const std::shared_ptr<TransErrorBuff>& buffer) {
  BRISK_EASY_OR_RETURN;
  errorBuffer_ = buffer;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, buffer ? buffer->data() : nullptr);
  return *this;
}

// The capture receives text when setVerbose is on, and it serves one perform, which closes and
// releases it.
TransHandle& TransHandle::setMessageStream(const std::shared_ptr<TransMessageStream>& stream) {
  BRISK_EASY_OR_RETURN;
  messageStream_ = stream;
  FILE* file = stream ? stream->open() : nullptr;
  // Without a capture libcurl writes its verbose text to the standard error stream.
  curl_easy_setopt(easy, CURLOPT_STDERR, file ? file : stderr);
  return *this;
}

// When on, a response code of 400 or above makes perform return CURLE_HTTP_RETURNED_ERROR.
TransHandle& TransHandle::setFailOnError(bool on) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, on ? 1L : 0L);
  return *this;
}

// A total time of 0 sets no limit, and a connect time of 0 selects libcurl's default. A low-speed
// time of 0 leaves the low-speed settings as they were.
TransHandle& TransHandle::setTimeout(uint64_t connectTimeoutMs, uint64_t lowSpeedTimeMs, uint64_t totalTimeMs) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(totalTimeMs));
  if (lowSpeedTimeMs != 0) {
    // libcurl takes whole seconds here, so the time is rounded up: 1500 ms gives 2. 1 ms gives 1
    // and not 0, which would switch the check off. The transfer is aborted when it stays below
    // 1024 bytes per second for that long.
    const uint32_t seconds = (uint32_t(lowSpeedTimeMs) + 999u) / 1000u;
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(seconds));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  }
  return *this;
}

// A body over the limit ends the transfer with CURLE_FILESIZE_EXCEEDED; 0 means no limit.
TransHandle& TransHandle::setMaxBodySize(uint64_t bytes) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(bytes));
  return *this;
}

TransHandle& TransHandle::setKeepAlive(bool on, uint64_t idleSec, uint64_t intervalSec) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, on ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, long(idleSec));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, long(intervalSec));
  return *this;
}

// Without reuse the next transfer opens a new connection instead of taking one that is already
// open. A DNS cache time of 0 turns the caching of names off.
TransHandle& TransHandle::setConnectionReuse(bool reuse, uint64_t dnsCacheSec) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, reuse ? 0L : 1L);
  curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, long(dnsCacheSec));
  return *this;
}

// When on, the response headers are also delivered with the body, so the write listener sees them
// ahead of the content.
TransHandle& TransHandle::setIncludeHeader(bool on) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_HEADER, on ? 1L : 0L);
  return *this;
}

// Has to be on before perform for getFileTime to have a time to report.
TransHandle& TransHandle::setFileTime(bool on) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_FILETIME, on ? 1L : 0L);
  return *this;
}

TransHandle& TransHandle::setBufferSize(uint64_t size) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(size));
  return *this;
}

// An empty string leaves the option as it was instead of clearing it; the setters for user,
// password, URL and request method do the same.
TransHandle& TransHandle::setUserAgent(const std::string& agent) {
  BRISK_EASY_OR_RETURN;
  if (!agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, TransUtil::poolString(easy, agent));
  return *this;
}

TransHandle& TransHandle::setSsl(SslVersion) {
  BRISK_EASY_OR_RETURN;
  const SslUsing mode = CurlManager::getSslUsing();
  if (mode == SslUsing::Disabled) transHandleAssertion(__LINE__, "CurlManager::getSslUsing() != SslUsing::Disabled");
  curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 1L);
  // SSLv2, SSLv3, TLS 1.0 and 1.1 are broken: every choice means TLS 1.2 or later.
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  // The peer is always verified (a mode of NoVerify verifies as CaFile does), and an https request
  // is never redirected to plain http.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // Verifying the peer checks the certificate chain; the value 2 here also requires the
  // certificate to match the host name.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // CaFileAndPath turns on both sources. An empty path or file name is skipped, which leaves
  // libcurl's built-in default for that source.
  const bool usePath = mode == SslUsing::CaPath || mode == SslUsing::CaFileAndPath;
  const bool useFile = mode == SslUsing::CaFile || mode == SslUsing::CaFileAndPath || mode == SslUsing::NoVerify;
  if (usePath && !CurlManager::getCaPath().empty())
    curl_easy_setopt(easy, CURLOPT_CAPATH, TransUtil::poolString(easy, CurlManager::getCaPath()));
  if (useFile && !CurlManager::getCaFile().empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, TransUtil::poolString(easy, CurlManager::getCaFile()));
  return *this;
}

TransHandle& TransHandle::setAuthType(int32_t type) {
  BRISK_EASY_OR_RETURN;
  // Types other than 1 and 2 leave the authentication setting unchanged.
  if (type == 1) curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
  if (type == 2) curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_DIGEST));
  return *this;
}

TransHandle& TransHandle::setUserPassword(const std::string& user, const std::string& password) {
  BRISK_EASY_OR_RETURN;
  if (!user.empty()) curl_easy_setopt(easy, CURLOPT_USERNAME, TransUtil::poolString(easy, user));
  if (!password.empty()) curl_easy_setopt(easy, CURLOPT_PASSWORD, TransUtil::poolString(easy, password));
  return *this;
}

TransHandle& TransHandle::setUrl(const std::string& url) {
  BRISK_EASY_OR_RETURN;
  if (!url.empty()) curl_easy_setopt(easy, CURLOPT_URL, TransUtil::poolString(easy, url));
  return *this;
}

// Replaces just the method word in the request. Whether a body is sent, and from where, still
// depends on setPostData or setUpload.
TransHandle& TransHandle::setCustomRequest(const std::string& method) {
  BRISK_EASY_OR_RETURN;
  if (!method.empty()) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, TransUtil::poolString(easy, method));
  return *this;
}

// libcurl doesn't copy the bytes, so the vector has to stay alive and unchanged until perform
// returns. Empty data returns early and doesn't turn the request into a POST.
TransHandle& TransHandle::setPostData(const std::vector<uint8_t>& data) {
  BRISK_EASY_OR_RETURN;
  if (data.empty()) return *this;
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data.data());
  // The explicit size lets the body contain zero bytes; without it libcurl would measure the data
  // with strlen.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(data.size()));
  return *this;
}

// The body is pulled through the read callback, so a listener from setReadListener has to supply
// it.
TransHandle& TransHandle::setUpload() {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
  return *this;
}

// libcurl starts with progress off, so a progress listener is not called until this is set to
// false.
TransHandle& TransHandle::setNoProgress(bool on) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, on ? 1L : 0L);
  return *this;
}

// The easy handle itself is the callback's user data, and TransUtil::onCurlProgress uses it to
// look the listener up. The table holds a weak reference, so the caller has to keep the listener
// alive. The header, write and read setters below work the same way.
TransHandle& TransHandle::setProgressListener(const std::shared_ptr<IOnProgressTrans>& listener) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, easy);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TransUtil::onCurlProgress);
  TransUtil::addProgressListener(easy, listener);
  return *this;
}

TransHandle& TransHandle::setHeaderListener(const std::shared_ptr<IOnHeaderTrans>& listener) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, easy);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransUtil::onCurlHeader);
  TransUtil::addHeaderListener(easy, listener);
  return *this;
}

TransHandle& TransHandle::setWriteListener(const std::shared_ptr<IOnWriteTrans>& listener) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, easy);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransUtil::onCurlWrite);
  TransUtil::addWriteListener(easy, listener);
  return *this;
}

TransHandle& TransHandle::setReadListener(const std::shared_ptr<IOnReadTrans>& listener) {
  BRISK_EASY_OR_RETURN;
  curl_easy_setopt(easy, CURLOPT_READDATA, easy);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &TransUtil::onCurlRead);
  TransUtil::addReadListener(easy, listener);
  return *this;
}

// libcurl uses the list without copying it, so a reference is kept and the list is marked as
// applied, after which append raises an assertion. A null or empty list leaves the previous
// headers in place.
TransHandle& TransHandle::setHeaderList(const std::shared_ptr<TransStringListHandle>& list) {
  BRISK_EASY_OR_RETURN;
  if (!list || list->empty()) return *this;
  headerList_ = list;
  list->setAlready();
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list->list());
  return *this;
}

#undef BRISK_EASY_OR_RETURN

// Blocks until the transfer ends; the listeners are called from inside it.
CURLcode TransHandle::perform() {
  CURL* easy = easyHandle();
  lastResult_ = easy ? curl_easy_perform(easy) : CURLE_OUT_OF_MEMORY;
  if (easy) {
    closeMessageStream();
    // The capture's FILE has just been closed, so libcurl must not keep it for a later transfer.
    curl_easy_setopt(easy, CURLOPT_STDERR, stderr);
  }
  lastResultText_ = curl_easy_strerror(lastResult_);
  return lastResult_;
}

// Returns -1 if the code can't be read, and 0 if no response code was received.
int32_t TransHandle::getResponseCode() const {
  long code = 0;
  if (!easyHandle() || curl_easy_getinfo(easyHandle(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return -1;
  return int32_t(code);
}

// Inferred from what the transfer achieved: uploaded bytes, or a finished TLS handshake, whose
// time stays 0 until it completes.
bool TransHandle::isConnected() const {
  CURL* easy = easyHandle();
  if (!easy) return false;
  curl_off_t uploaded = 0, appConnect = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &appConnect);
  return uploaded > 0 || appConnect > 0;
}

// Returns a copy, because the text belongs to libcurl and goes away with the easy handle.
std::string TransHandle::getEffectiveUrl() const {
  char* url = nullptr;
  if (!easyHandle() || curl_easy_getinfo(easyHandle(), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return {};
  return url;
}

DateTime TransHandle::getFileTime() const {
  DateTime value;
  value.offset = Time::getTimeZoneBias();
  curl_off_t seconds = -1;
  if (easyHandle()) curl_easy_getinfo(easyHandle(), CURLINFO_FILETIME_T, &seconds);
  // libcurl reports -1 for an unknown time. Times before 1970 are negative too and are treated as
  // unknown.
  if (seconds < 0) return value;  // invalid: date fields 0, time -1
  // Seconds become milliseconds: 1700000000 gives 1700000000000. The offset set above is then
  // replaced by one asked for this particular time.
  value.time = int64_t(seconds) * 1000;
  value.offset = Time::getLocalBias(value.time);
  value.normalize();
  return value;
}

int32_t TransHandle::getRedirectCount() const {
  long count = 0;
  if (easyHandle()) curl_easy_getinfo(easyHandle(), CURLINFO_REDIRECT_COUNT, &count);
  return int32_t(count);
}

// UINT64_MAX means that the length is unknown, as with a chunked response; 0 is a real length of
// zero.
uint64_t TransHandle::getContentLength() const {
  curl_off_t length = -1;
  if (easyHandle()) curl_easy_getinfo(easyHandle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length < 0 ? UINT64_MAX : uint64_t(length);
}

std::string TransHandle::getContentType() const {
  char* type = nullptr;
  if (!easyHandle() || curl_easy_getinfo(easyHandle(), CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || !type) return {};
  return type;
}

uint64_t TransHandle::getTotalTimeMs() const {
  curl_off_t micros = 0;
  if (easyHandle()) curl_easy_getinfo(easyHandle(), CURLINFO_TOTAL_TIME_T, &micros);
  // Microseconds are cut down to whole milliseconds: 1999 gives 1.
  return micros < 0 ? 0 : uint64_t(micros) / 1000;
}

}  // namespace brisk::fw::net::trans
