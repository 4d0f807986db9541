/*
 * Sends a text query to a responder and, when that fails, repeats it as an HTTPS request on a
 * worker thread. The work is a small state machine that the caller drives by calling the query
 * method again and again, one step a call. The worker's job fills in the same result and reply
 * members that the last step hands out, so the steps in between leave them alone until the pool is
 * idle.
 */
#include "brisk/fw/util/conductor.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brisk/fw/client/clientconnection.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/net/http.h"
#include "brisk/fw/util/base64.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/responder/responder.h"

namespace brisk::fw::util {

namespace {

constexpr char kErrorMark[] = "ERROR:";

// The conductor's request: its progress hook logs every call.
class ResponderHttp final : public net::Http {
public:
  void onProgress(int64_t downloadTotal, int64_t downloaded, int64_t, int64_t) override {
    logPrintf("download %d/%d\n", int(downloaded), int(downloadTotal));
  }
};

// The decimal value at the start of `text` (sign and digits, as strtol reads them), held to int's
// range; 0 when there is none.
int leadingDecimal(const std::string& text) {
  // strtoll stops at its own limits when the digits run past them, so 99999999999 and far longer
  // numbers both end as INT_MAX.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < INT_MIN) return INT_MIN;
  if (value > INT_MAX) return INT_MAX;
  return int(value);
}

}  // namespace

// One instance for the whole process, made on first use. The HTTPS job reads it on the worker
// thread when it runs.
ConductorSettings& conductorSettings() {
  static ConductorSettings settings;
  return settings;
}

Conductor::Conductor() : transportSwitch_(client::setTransport) {}

Conductor::~Conductor() {
  // A request still running is waited for; its pool goes with the conductor.
  if (pool_) {
    // The job holds a bare `this` and writes result_ and reply_, so it must be over before those
    // members are destroyed.
    pool_->stopAll();
    pool_->stop();
  }
}

// Returns 0 while the query is under way and the result in the delivering step. `text` is read in
// the first step alone and `reply` is written in the last alone, so a different text passed in
// between has no effect.
int Conductor::query(const char* text, std::string* reply) {
  switch (state_) {
    case 0:
      result_ = 0;
      reply_.clear();
      text_ = text != nullptr ? text : "";
      wentToHttps_ = false;
      state_ = 1;
      return 0;
    case 1: {
      if (responderContext_ == nullptr) reportAssertion("fw/util/Conductor", __LINE__, nullptr, "responderctx_ != 0");
      const int r = responder::responderQuery(responderContext_, text_.c_str(), &reply_);
      // A negative answer moves on to HTTPS and a positive one is final. On 0 the state stays as
      // it is, and the next call asks the responder again.
      if (r < 0) {
        reply_.clear();
        state_ = 2;
      } else if (r > 0) {
        result_ = r;
        state_ = 4;
      }
      return 0;
    }
    case 2:
      wentToHttps_ = true;
      pool_ = std::make_unique<thread::JobManager>("http_conductor");
      pool_->start(1);
      pool_->post([this](const thread::JobManager::JobStartInfo& info) { queryhttp(info); });
      state_ = 3;
      return 0;
    case 3:
      pool_->update();
      if (!pool_->isBusy()) {
        pool_->stopAll();
        pool_->stop();
        pool_.reset();
        state_ = 4;
      }
      return 0;
    case 4: {
      if (reply != nullptr) *reply = reply_;
      // The switch is told which route was taken, even when the HTTPS request itself failed.
      if (transportSwitch_) transportSwitch_(wentToHttps_);
      // Kept in a local because the members are reset here, ready for the next query.
      const int result = result_;
      state_ = 0;
      result_ = 0;
      return result;
    }
    default:
      state_ = 0;
      return 0;
  }
}

std::string Conductor::queryUrl(const std::string& text) {
  // The query's bytes and one zero byte.
  std::vector<char> bytes(text.begin(), text.end());
  // The zero byte is encoded too: "a" becomes "YQA=" and goes into the URL as "YQA%3D".
  bytes.push_back('\0');
  std::string encoded(base64BufferSize(bytes.size()), '\0');
  encoded.resize(encodeBase64(encoded.data(), bytes.data(), bytes.size()));
  if (!encoded.empty()) encoded.pop_back();  // the NUL

  std::string url = "https://" + responder::responderSettings().conductorHost + ":" +
                    std::to_string(conductorSettings().httpsPort) + "/php/conductor.php?c=";
  // Room for the worst case, in which all characters turn into three.
  url.reserve(url.size() + encoded.size() * 3);
  for (const char c : encoded) {
    // These three Base64 characters have a meaning of their own in a URL; a bare '+' would
    // commonly be read as a space.
    switch (c) {
      case '+': url += "%2B"; break;
      case '/': url += "%2F"; break;
      case '=': url += "%3D"; break;
      default: url += c;
    }
  }
  return url;
}

void Conductor::queryhttp(const thread::JobManager::JobStartInfo&) {
  ResponderHttp http;
  http.url_ = queryUrl(text_);
  http.connectTimeoutMs_ = conductorSettings().connectTimeoutMs;
  http.lowSpeedTimeoutMs_ = conductorSettings().lowSpeedTimeoutMs;
  http.addRequestHeader("Content-Type", "application/octet-stream");
  http.request(net::Http::RequestLogType::Summary);
  if (http.abortRequested_ || net::Http::statusToError(http.curlCode_, http.connected_, http.responseCode_) != 0) {
    result_ = kConductorRequestFailed;
    return;
  }
  result_ = conductorReplyResult(http.responseBody_.data(), http.responseBody_.size(), &reply_);
}

// "ERROR:-12005:text" gives -12005 and leaves the whole text in `reply`. "ERROR:5" and "ERROR:"
// give kConductorBadErrorReply, as a code of 0 or more would look like no failure.
int conductorReplyResult(const uint8_t* body, size_t size, std::string* reply) {
  reply->clear();
  if (size == 0 || body == nullptr) return kConductorEmptyReply;
  // The reply ends at the first zero byte. A body that starts with one gives an empty reply and
  // the result 1.
  const void* zero = std::memchr(body, 0, size);
  reply->assign(reinterpret_cast<const char*>(body), zero ? static_cast<const uint8_t*>(zero) - body : size);
  if (reply->compare(0, sizeof kErrorMark - 1, kErrorMark) != 0) return 1;
  // "ERROR:" and the code up to the next ':'.
  const size_t from = sizeof kErrorMark - 1;
  const size_t end = reply->find(':', from);
  const int code = leadingDecimal(reply->substr(from, end == std::string::npos ? std::string::npos : end - from));
  return code < 0 ? code : kConductorBadErrorReply;
}

// Lets -12023 to -12003 and -12001 through; the rest, such as -12024, 0 or 1, becomes -12002.
int conductorErrorCode(int code) {
  if ((code >= -12023 && code <= -12003) || code == -12001) return code;
  return -12002;
}

}  // namespace brisk::fw::util
