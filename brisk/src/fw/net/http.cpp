#include "brisk/fw/net/http.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::net {
namespace {

constexpr const char* kHttpSource = "fw/net/Http";

struct SettingsState {
  std::mutex mutex;
  std::shared_ptr<HttpCommonSettings::Impl> instance;
  std::shared_ptr<HttpCommonSettings::Impl> staged;
  int32_t useCount = 0;
};

SettingsState& settingsState() {
  static SettingsState state;
  return state;
}

DateTime invalidDateTime(int32_t offset) {
  DateTime value;
  value.offset = offset;
  return value;
}

// The value of a Content-Length field: an unsigned decimal number, else 0.
uint64_t parseLength(const std::string& text) {
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, uint64_t(c - '0'), &value))
      return 0;
  }
  return value;
}

}  // namespace

// ---- HttpCommonSettings

void HttpCommonSettings::ensureInstance() {
  SettingsState& state = settingsState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.instance) state.instance = std::make_shared<Impl>();
  if (!state.instance) reportAssertion(kHttpSource, __LINE__, nullptr, "sInstance");
}

HttpCommonSettings::Impl HttpCommonSettings::get() {
  SettingsState& state = settingsState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.instance) {
    reportAssertion(kHttpSource, __LINE__, nullptr, "instance");
    return Impl{};
  }
  return *state.instance;
}

void HttpCommonSettings::stage(const Impl& settings) {
  SettingsState& state = settingsState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.useCount == 0) {
    state.instance = std::make_shared<Impl>(settings);
  } else {
    state.staged = std::make_shared<Impl>(settings);
  }
}

void HttpCommonSettings::beginUse() {
  SettingsState& state = settingsState();
  std::lock_guard<std::mutex> lock(state.mutex);
  ++state.useCount;
}

void HttpCommonSettings::endUse() {
  SettingsState& state = settingsState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (--state.useCount == 0 && state.staged) {
    state.instance = std::move(state.staged);
    state.staged.reset();
  }
}

// ---- Http

Http::Http() {
  listener_ = std::make_shared<Listener>(this);
  if (!listener_) reportAssertion(kHttpSource, __LINE__, nullptr, "listener_");
  HttpCommonSettings::beginUse();
  HttpCommonSettings::ensureInstance();
  const HttpCommonSettings::Impl settings = HttpCommonSettings::get();
  verbose_ = settings.verbose;
  errorBuffer_ = trans::TransErrorBuff::create();
  captureStream_ = trans::TransMessageStream::create(verbose_ ? settings.verboseMessageBufferSize
                                                              : settings.messageBufferSize);
  requestLog_ = [this](RequestLogType type) { logRequest(type); };
  connectTimeoutMs_ = settings.connectTimeoutMs;
  lowSpeedTimeoutMs_ = settings.lowSpeedTimeoutMs;
  totalTimeoutMs_ = settings.totalTimeoutMs;
  maxBodyBytes_ = settings.maxBodyBytes;
  HttpCommonSettings::endUse();
  fileTime_ = invalidDateTime(Time::getTimeZoneBias());
}

Http::~Http() = default;

void Http::addRequestHeader(const std::string& name, const std::string& value) {
  requestHeaders_.emplace_back(name, value);
}

int32_t Http::request(RequestLogType logType) {
  HttpCommonSettings::beginUse();
  errorBuffer_->clear();
  captureStream_->clear();

  auto headerList = trans::TransStringListHandle::create();
  for (const auto& [name, value] : requestHeaders_) headerList->append(name, value);
  if (rangeFrom_ != 0) {
    std::string range = "bytes=" + std::to_string(rangeFrom_) + "-";
    if (rangeTo_ != 0) range += std::to_string(rangeTo_);
    headerList->append("Range", range);
  }
  clearStatus();
  handle_ = trans::TransHandle::create();
  const HttpCommonSettings::Impl settings = HttpCommonSettings::get();

  handle_->setDefaultOptions()
      .setVerbose(verbose_)
      .setErrorBuffer(errorBuffer_)
      .setMessageStream(captureStream_)
      .setFailOnError(settings.failOnError)
      .setTimeout(connectTimeoutMs_, lowSpeedTimeoutMs_, totalTimeoutMs_)
      .setMaxBodySize(maxBodyBytes_)
      .setKeepAlive(settings.keepAlive, settings.keepIdleSec, settings.keepIntervalSec)
      .setConnectionReuse(settings.reuseConnection, settings.dnsCacheTimeoutSec)
      .setIncludeHeader(settings.includeHeader)
      .setFileTime(settings.fileTime)
      .setBufferSize(settings.bufferSize)
      .setUserAgent(settings.userAgent)
      .setUrl(url_)
      .setCustomRequest(customRequest_)
      .setPostData(postData_)
      .setHeaderList(headerList)
      .setNoProgress(!progressEnabled_)
      .setProgressListener(listener_)
      .setHeaderListener(listener_)
      .setWriteListener(listener_)
      .setReadListener(listener_);
  if (url_.size() >= 6 && util::StringUtil::compareIgnoreCase(url_.substr(0, 6), "https:") == 0)
    handle_->setSsl(sslVersion_);
  if (authType_ != 0) handle_->setAuthType(authType_).setUserPassword(userName_, password_);
  if (settings.useLocalProxy) handle_->setLocalProxy();
  if (uploadFileSize_ != 0) {
    uploadFile_.close();
    uploadFile_.clear();
    uploadFile_.open(uploadFilePath_, std::ios::binary);
    if (!uploadFile_.is_open()) {
      handle_.reset();
      curlCode_ = -1;
      connected_ = false;
      errorMessage_ = "Can not open upload-file: \"" + uploadFilePath_ + "\"";
      HttpCommonSettings::endUse();
      return -1;
    }
    handle_->setUpload();
  }
  if (requestLog_) requestLog_(logType);
  clearRequest();
  HttpCommonSettings::endUse();

  if (!abortRequested_) {
    performing_ = true;
    handle_->perform();
    if (uploadFile_.is_open()) uploadFile_.close();
    curlCode_ = handle_->lastResult();
    errorMessage_ = handle_->lastResultText();
    connected_ = handle_->isConnected();
    responseCode_ = handle_->getResponseCode();
    effectiveUrl_ = handle_->getEffectiveUrl();
    fileTime_ = handle_->getFileTime();
    redirectCount_ = handle_->getRedirectCount();
    downloadSize_ = handle_->getContentLength();
    contentType_ = handle_->getContentType();
    totalTimeMs_ = handle_->getTotalTimeMs();
    reportError();
    handle_.reset();
    done_ = true;
  }
  return curlCode_;
}

void Http::clearStatus() { postDataOffset_ = 0; }

void Http::clearRequest() {
  responseHeaders_.clear();
  responseBody_.clear();
  hookedBytes_ = 0;
  curlCode_ = 0;
  connected_ = false;
  contentLength_ = 0;
  responseCode_ = 0;
  redirectCount_ = 0;
  downloadSize_ = 0;
  totalTimeMs_ = 0;
  elapsedMs_ = 0;
  progressDownloadTotal_ = progressDownloaded_ = progressUploadTotal_ = progressUploaded_ = 0;
  errorMessage_.clear();
  effectiveUrl_.clear();
  contentType_.clear();
  fileTime_ = invalidDateTime(fileTime_.offset);
  headerRest_.clear();
  performing_ = false;
  done_ = false;
  abortRequested_ = false;
}

void Http::onProgress(int64_t, int64_t, int64_t, int64_t) {}

void Http::onHeaderComplete(const std::vector<std::pair<std::string, std::string>>&) {}

int32_t Http::statusToError(int32_t curlCode, bool connected, int32_t status) {
  if (status >= 400 && status <= 499) {
    switch (status) {
      case 400: case 401: case 403: case 404: case 407: case 408:
        return -20000 - status;
      default:
        return -20499;
    }
  }
  if (status >= 500 && status <= 599) {
    switch (status) {
      case 500: case 502: case 503:
        return -20000 - status;
      default:
        return -20599;
    }
  }
  return trans::TransUtil::curlCodeToError(CURLcode(curlCode), connected);
}

void Http::waitForCompletion() const {
  while (!done_) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

std::string Http::makeErrorReport() const {
  return trans::TransUtil::makeErrorReport(CURLcode(curlCode_), errorBuffer_.get(), captureStream_.get());
}

void Http::reportError() const {
  if (!abortRequested_ && statusToError(curlCode_, connected_, responseCode_) == 0) return;
  writeLogLines(makeErrorReport().c_str());
}

void Http::logRequest(RequestLogType logType) const {
  if (logType == RequestLogType::None) return;
  std::string text = "[Http request]\n  - url: \"" + url_ + "\"\n";
  if (!postData_.empty()) {
    text += "  - post data: (" + std::to_string(postData_.size()) + " bytes)";
    if (logType == RequestLogType::WithPostData) text.append(postData_.begin(), postData_.end());
    text += "\n";
  }
  if (uploadFileSize_ != 0) text += "  - post data from file: \"" + uploadFilePath_ + "\"\n";
  // The last line feed ends the last line; it opens no further one.
  text.pop_back();
  writeLogLines(text.c_str());
}

void Http::parseHeaderBytes(const char* data, size_t size) {
  headerRest_.append(data, size);
  size_t start = 0;
  for (;;) {
    const size_t end = headerRest_.find("\r\n", start);
    if (end == std::string::npos) break;
    parseHeaderLine(headerRest_.substr(start, end - start));
    start = end + 2;
  }
  headerRest_.erase(0, start);
}

void Http::parseHeaderLine(const std::string& line) {
  if (line.empty()) {
    responseCode_ = handle_ ? handle_->getResponseCode() : responseCode_;
    onHeaderComplete(responseHeaders_);
    return;
  }
  const size_t separator = line.find(": ");
  const size_t quote = line.find_first_of("'\"");
  if (separator == std::string::npos || (quote != std::string::npos && quote < separator)) {
    responseHeaders_.emplace_back(line, std::string());
    return;
  }
  std::string name = util::stringTrim(line.substr(0, separator));
  std::string value = util::stringTrim(line.substr(separator + 2));
  if (name == "Content-Length") {
    contentLength_ = parseLength(value);
    uint64_t reserve = std::min(contentLength_, kMaxReserve);
    if (maxBodyBytes_ != 0) reserve = std::min(reserve, maxBodyBytes_);
    if (reserve > responseBody_.capacity()) responseBody_.reserve(size_t(reserve));
  } else if (name == "Accept-Ranges") {
    acceptRanges_ = value;
    acceptsByteRanges_ = value == "bytes";
  }
  responseHeaders_.emplace_back(std::move(name), std::move(value));
}

// ---- Http::Listener

int32_t Http::Listener::onProgress(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded) {
  Http& http = *owner_;
  if (!http.handle_) {
    reportAssertion(kHttpSource, __LINE__, nullptr, "handle");
  } else {
    http.elapsedMs_ = http.handle_->getTotalTimeMs();
  }
  http.progressDownloadTotal_ = downloadTotal;
  http.progressDownloaded_ = downloaded;
  http.progressUploadTotal_ = uploadTotal;
  http.progressUploaded_ = uploaded;
  http.onProgress(downloadTotal, downloaded, uploadTotal, uploaded);
  return http.abortRequested_ ? 1 : 0;
}

size_t Http::Listener::onHeader(const char* data, size_t size, size_t count) {
  Http& http = *owner_;
  if (!http.handle_) {
    reportAssertion(kHttpSource, __LINE__, nullptr, "handle");
  } else {
    http.elapsedMs_ = http.handle_->getTotalTimeMs();
  }
  http.parseHeaderBytes(data, size * count);
  return size * count;
}

size_t Http::Listener::onWrite(const char* data, size_t size, size_t count) {
  auto& body = owner_->responseBody_;
  // Over the cap: the transfer ends with a write error; what came within the cap stays.
  const uint64_t cap = owner_->maxBodyBytes_;
  if (owner_->writeHook_) {
    if (cap != 0 && size * count > cap - std::min<uint64_t>(cap, owner_->hookedBytes_)) return 0;
    if (!owner_->writeHook_(reinterpret_cast<const uint8_t*>(data), size * count)) return 0;
    owner_->hookedBytes_ += size * count;
    return size * count;
  }
  if (cap != 0 && size * count > cap - std::min<uint64_t>(cap, body.size())) return 0;
  body.insert(body.end(), reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size * count);
  return size * count;
}

size_t Http::Listener::onRead(char* buffer, size_t size, size_t count) {
  Http& http = *owner_;
  const size_t room = size * count;
  size_t placed = 0;
  if (http.postDataOffset_ < http.postData_.size()) {
    placed = std::min<size_t>(room, http.postData_.size() - size_t(http.postDataOffset_));
    std::memcpy(buffer, http.postData_.data() + http.postDataOffset_, placed);
    http.postDataOffset_ += placed;
  }
  if (placed < room && http.uploadFileSize_ != 0 && http.uploadFile_.is_open() && !http.uploadFile_.eof()) {
    http.uploadFile_.read(buffer + placed, std::streamsize(room - placed));
    placed += size_t(http.uploadFile_.gcount());
  }
  return placed;
}

}  // namespace brisk::fw::net
