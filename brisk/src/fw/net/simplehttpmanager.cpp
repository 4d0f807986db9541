#include "brisk/fw/net/simplehttpmanager.h"

#include <zlib.h>

#include <chrono>
#include <thread>

#include "brisk/fw/crypt/aes.h"
#include "brisk/fw/util/base64.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::net {
namespace {

constexpr const char* kSimpleHttpSource = "fw/net/SimpleHttpManager";

struct FormRule {
  const char* defaultType;
  std::vector<const char*> markers;
  const char* suffix;
};

const FormRule& formRule(SimpleHttpRequest::ContentForm form) {
  static const std::vector<const char*> zipMarkers = {"/zip", "/Zip", "/ZIP", "/vnd.mosk.zip", "/Vnd.Mosk.Zip",
                                                      "/VND.MOSK.ZIP", "+zip", "+Zip", "+ZIP"};
  static const std::vector<const char*> gzMarkers = {"/gz", "/Gz", "/GZ", "/vnd.mosk.gz", "/Vnd.Mosk.Gz",
                                                     "/VND.MOSK.GZ", "+gz", "+Gz", "+GZ"};
  static const FormRule rules[] = {
      {"application/zip", zipMarkers, "+zip"},
      {"application/gz", gzMarkers, "+gz"},
      {"application/vnd.mosk.zip", zipMarkers, "+zip"},
      {"application/vnd.mosk.gz", gzMarkers, "+gz"},
      {"application/vnd.mosk.enc", {"/vnd.mosk.enc", "/Vnd.Mosk.Enc", "/VND.MOSK.ENC", "+enc", "+Enc", "+ENC"}, "+enc"},
  };
  return rules[int(form)];
}

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---- SimpleHttpRequest

std::string SimpleHttpRequest::fullUrl() const { return query.empty() ? url : url + "?" + query; }

std::string SimpleHttpRequest::markContentType(const std::string& type, ContentForm form) {
  const FormRule& rule = formRule(form);
  if (type.empty()) return rule.defaultType;
  for (const char* marker : rule.markers)
    if (type.find(marker) != std::string::npos) return type;
  const size_t semicolon = type.find(';');
  if (semicolon == std::string::npos) return type + rule.suffix;
  return type.substr(0, semicolon) + rule.suffix + type.substr(semicolon);
}

std::vector<uint8_t> SimpleHttpRequest::compressBody(const std::vector<uint8_t>& input, bool gzip) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<uint8_t> output(std::max<size_t>(deflateBound(&stream, uLong(input.size())), 4096));
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = uInt(input.size());
  stream.next_out = output.data();
  stream.avail_out = uInt(output.size());
  int result;
  for (;;) {
    result = deflate(&stream, Z_FINISH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) break;
    if (stream.avail_out == 0) {
      // The output is full: enlarge it by 1024 bytes and go on.
      const size_t used = output.size();
      output.resize(used + 1024);
      stream.next_out = output.data() + used;
      stream.avail_out = 1024;
    } else if (result == Z_BUF_ERROR) {
      break;
    }
  }
  const size_t produced = stream.total_out;
  if (deflateEnd(&stream) != Z_OK || result != Z_STREAM_END) return {};
  output.resize(produced);
  return output;
}

std::vector<uint8_t> SimpleHttpRequest::base64Body(const std::vector<uint8_t>& input) {
  std::vector<uint8_t> text(util::base64BufferSize(input.size()));
  const size_t written = util::encodeBase64(reinterpret_cast<char*>(text.data()), input.data(), input.size());
  text.resize(written == 0 ? 0 : written - 1);  // without the terminator
  return text;
}

bool SimpleHttpRequest::setupBodyCipher() {
  if (encryptMode != HttpDataEncryptMode::SNOW_2020) {
    if (encryptMode == HttpDataEncryptMode::NONE) {
      reportAssertion(kSimpleHttpSource, __LINE__, nullptr, "mode != HttpDataEncryptMode::NONE");
    } else {
      reportAssertion(kSimpleHttpSource, __LINE__, nullptr, "mode == brisk::fw::net::HttpDataEncryptMode::SNOW_2020");
    }
    return false;
  }
  crypt::Aes aes;
  const std::vector<uint8_t> material = key.empty() ? crypt::Aes::randomKeyBytes(32) : key;
  if (!aes.setKeyMaterial(material)) return false;
  std::vector<uint8_t> ciphertext = aes.encrypt(body);
  if (ciphertext.size() != body.size()) return false;
  key = aes.password();
  salt = aes.salt();
  std::vector<uint8_t> sealed(salt.begin(), salt.end());
  sealed.insert(sealed.end(), ciphertext.begin(), ciphertext.end());
  body = std::move(sealed);
  return true;
}

bool SimpleHttpRequest::encodeBody() {
  if (encoded) return !encodeFailed_;
  encoded = true;
  const auto zip = [this](ContentForm form) {
    body = compressBody(body, false);
    contentType = markContentType(contentType, form);
  };
  const auto gz = [this](ContentForm form) {
    body = compressBody(body, true);
    contentType = markContentType(contentType, form);
  };
  const auto base64 = [this] {
    body = base64Body(body);
    transferEncoding = "base64";
  };
  const auto encrypt = [this] {
    if (!setupBodyCipher()) return false;
    contentType = markContentType(contentType, ContentForm::Enc);
    return true;
  };
  switch (bodyMode) {
    case 1: zip(ContentForm::Zip); break;
    case 2: gz(ContentForm::Gz); break;
    case 3: base64(); break;
    case 4: zip(ContentForm::Zip); base64(); break;
    case 5: gz(ContentForm::Gz); base64(); break;
    case 6: zip(ContentForm::VendorZip); break;
    case 7: gz(ContentForm::VendorGz); break;
    case 8: zip(ContentForm::VendorZip); base64(); break;
    case 9: gz(ContentForm::VendorGz); base64(); break;
    case 10: case 11: case 12: case 13: case 14: case 15:
      if (!encrypt()) {
        // Never sent half-built.
        encodeFailed_ = true;
        body.clear();
        return false;
      }
      if (bodyMode == 11) zip(ContentForm::Zip);
      if (bodyMode == 12) gz(ContentForm::Gz);
      if (bodyMode >= 13) base64();
      break;
    default:
      break;
  }
  return true;
}

// ---- SimpleHttpManager::HttpImpl

void SimpleHttpManager::HttpImpl::onProgress(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal,
                                             int64_t uploaded) {
  if (!request_->progressCallback) return;
  bool abort = false;
  request_->progressCallback(*request_, downloadTotal, downloaded, uploadTotal, uploaded, abort);
  if (abort && performing_ && !done_) abortRequested_ = true;
}

void SimpleHttpManager::HttpImpl::onHeaderComplete(const std::vector<std::pair<std::string, std::string>>& headers) {
  if (!request_->headerCallback) return;
  bool abort = false;
  request_->headerCallback(*request_, headers, abort);
  if (abort && performing_ && !done_) abortRequested_ = true;
}

bool SimpleHttpManager::HttpImpl::prepare() {
  SimpleHttpRequest& request = *request_;
  if (!request.encodeBody()) return false;
  request.sent = true;
  ++request.attempts;
  url_ = request.fullUrl();
  requestHeaders_.clear();
  if (!request.contentType.empty()) addRequestHeader("Content-Type", request.contentType);
  if (!request.transferEncoding.empty()) addRequestHeader("Content-Transfer-Encoding", request.transferEncoding);
  if (request.noCache) addRequestHeader("Pragma", "no-cache");
  for (const auto& [name, value] : request.extraHeaders) addRequestHeader(name, value);
  postData_.clear();
  uploadFilePath_.clear();
  uploadFileSize_ = 0;
  if (request.bodyParts.empty()) {
    customRequest_ = request.body.empty() ? "GET" : "POST";
    postData_ = request.body;
  } else {
    for (const std::string& part : request.bodyParts) postData_.insert(postData_.end(), part.begin(), part.end());
  }
  authType_ = request.authType;
  userName_ = request.userName;
  password_ = request.password;
  rangeFrom_ = request.rangeFrom;
  rangeTo_ = request.rangeTo;
  connectTimeoutMs_ = request.connectTimeoutMs;
  lowSpeedTimeoutMs_ = request.lowSpeedTimeoutMs;
  totalTimeoutMs_ = request.totalTimeoutMs;
  maxBodyBytes_ = request.maxBodyBytes;
  Http::request(logType_);
  return true;
}

// ---- SimpleHttpManager

SimpleHttpManager::SimpleHttpManager() : pool_(kPoolName) { pool_.start(kWorkerCount); }

SimpleHttpManager::~SimpleHttpManager() { pool_.stop(); }

void SimpleHttpManager::setRequestDefaults(HttpDataEncryptMode mode, std::vector<uint8_t> key, std::vector<uint8_t> salt) {
  requestMode_ = mode;
  requestKey_ = std::move(key);
  requestSalt_ = std::move(salt);
}

void SimpleHttpManager::setResponseDefaults(HttpDataEncryptMode mode, std::vector<uint8_t> key,
                                            std::vector<uint8_t> salt) {
  responseMode_ = mode;
  responseKey_ = std::move(key);
  responseSalt_ = std::move(salt);
}

void SimpleHttpManager::addResultProvider(ResultProvider provider) {
  std::lock_guard<std::mutex> lock(providerMutex_);
  providers_.push_back(std::move(provider));
}

uint64_t SimpleHttpManager::post(const std::shared_ptr<SimpleHttpRequest>& request) {
  if (requestMode_ != HttpDataEncryptMode::NONE) {
    request->encryptMode = requestMode_;
    request->key = requestKey_;
    request->salt = requestSalt_;
  }
  auto transfer = std::make_shared<HttpImpl>(request, requestLogType_);
  // The job removes itself from the table when it ends: enter it before the job can get there.
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  transfer->jobId = pool_.post([this, transfer](const thread::JobManager::JobStartInfo&) { runRequest(transfer); });
  inFlight_[transfer->jobId] = transfer;
  return transfer->jobId;
}

std::shared_ptr<SimpleHttpResult> SimpleHttpManager::findPresetResult(const std::shared_ptr<SimpleHttpRequest>& request) {
  std::vector<ResultProvider> providers;
  {
    std::lock_guard<std::mutex> lock(providerMutex_);
    providers = providers_;
  }
  for (const ResultProvider& provider : providers)
    if (auto result = provider(request)) return result;
  return nullptr;
}

void SimpleHttpManager::runRequest(const std::shared_ptr<HttpImpl>& transfer) {
  ++running_;
  const std::shared_ptr<SimpleHttpRequest>& request = transfer->request();
  std::shared_ptr<SimpleHttpResult> result = findPresetResult(request);
  if (result) {
    if (!result->request) result->request = request;
  } else {
    result = std::make_shared<SimpleHttpResult>();
    result->request = request;
    result->startNs = steadyNs();
    const bool sent = transfer->prepare();
    result->endNs = steadyNs();
    if (!sent) {
      // The body could not be built: nothing was sent.
      result->errorCode = trans::kTransOther;
    } else {
      const Http& http = *transfer;
      result->curlCode = http.curlCode_;
      result->connected = http.connected_;
      result->errorMessage = http.errorMessage_;
      result->responseCode = http.responseCode_;
      result->errorBufferText = http.errorBuffer().data();
      result->capturedText = trans::TransUtil::redactCapturedText(http.captureStream().capturedText());
      result->effectiveUrl = http.effectiveUrl_;
      result->fileTime = http.fileTime_;
      result->redirectCount = http.redirectCount_;
      result->downloadSize = http.downloadSize_;
      result->contentLength = http.contentLength_;
      result->contentType = http.contentType_;
      result->totalTimeMs = http.totalTimeMs_;
      result->errorCode = http.abortRequested_ ? trans::kTransAborted
                                               : Http::statusToError(http.curlCode_, http.connected_, http.responseCode_);
      result->body = http.responseBody_;
      for (const auto& [name, value] : http.responseHeaders_) result->headers[name] = value;
      if (responseMode_ != HttpDataEncryptMode::NONE) {
        result->responseEncryptMode = responseMode_;
        result->responseKey = responseKey_;
        result->responseSalt = responseSalt_;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(inFlightMutex_);
    inFlight_.erase(transfer->jobId);
  }
  {
    std::lock_guard<std::mutex> lock(finishedMutex_);
    finished_.push_back(std::move(result));
  }
  --running_;
}

void SimpleHttpManager::update() {
  std::deque<std::shared_ptr<SimpleHttpResult>> results;
  {
    std::lock_guard<std::mutex> lock(finishedMutex_);
    results.swap(finished_);
  }
  for (const auto& result : results) {
    const std::shared_ptr<SimpleHttpRequest> request = result->request;
    if (request && request->completionCallback) request->completionCallback(result);
    if (result->repost && request) post(request);
  }
  pool_.update();
}

bool SimpleHttpManager::isIdle() const {
  if (running_.load() != 0) return false;
  {
    std::lock_guard<std::mutex> lock(inFlightMutex_);
    if (!inFlight_.empty()) return false;
  }
  std::lock_guard<std::mutex> lock(finishedMutex_);
  return finished_.empty();
}

void SimpleHttpManager::abortAll() {
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  for (const auto& [id, transfer] : inFlight_)
    if (transfer->performing_ && !transfer->done_) transfer->abortRequested_ = true;
}

void SimpleHttpManager::waitAll() {
  std::vector<std::shared_ptr<HttpImpl>> transfers;
  {
    std::lock_guard<std::mutex> lock(inFlightMutex_);
    for (const auto& [id, transfer] : inFlight_) transfers.push_back(transfer);
  }
  // A transfer that is not sent (its body could not be built, or a provider answered) ends
  // without its done flag: wait for it to leave the table instead.
  for (const auto& transfer : transfers) {
    for (;;) {
      if (transfer->done_) break;
      {
        std::lock_guard<std::mutex> lock(inFlightMutex_);
        if (!inFlight_.count(transfer->jobId)) break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
}

}  // namespace brisk::fw::net
