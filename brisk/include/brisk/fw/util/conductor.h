#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "brisk/src/fw/thread/JobManager.h"

namespace responder {
class Context;
}

namespace brisk::fw::util {

// The conductor's HTTPS side. Its host is the responder's conductor host
// (`responder::responderSettings().conductorHost`): one server answers both.
struct ConductorSettings {
  uint16_t httpsPort = 10443;
  uint64_t connectTimeoutMs = 20000;
  uint64_t lowSpeedTimeoutMs = 20000;
};
ConductorSettings& conductorSettings();

// Results of a query that went on to HTTPS.
constexpr int kConductorRequestFailed = -12024;
constexpr int kConductorEmptyReply = -12025;
constexpr int kConductorBadErrorReply = -12026;

// The conductor tells an installation where its servers are and what state its data must be in: a
// query text in, a reply text (configuration format, sections "pt", "wb", "gm") out. It asks the
// responder first and turns to an HTTPS request on its own one-worker pool when the responder fails.
// Runs on the frame thread; one query at a time.
class Conductor {
public:
  // Told at the end of every query which transport the content client should use next: TCP (true)
  // after a query that went on to HTTPS, whatever its outcome; UDP (false) after a responder answer.
  // The process's content client (`client::setTransport`) unless set otherwise.
  using TransportSwitch = std::function<void(bool tcp)>;

  Conductor();
  ~Conductor();
  Conductor(const Conductor&) = delete;
  Conductor& operator=(const Conductor&) = delete;

  // Call once per frame until non-zero. The first call of a query copies the text and returns 0;
  // then 0 while working, a positive value with the reply written when answered, or a negative
  // error code (-12024 request failed, -12025 empty reply, -12026 an error reply without a negative
  // code, or an error reply's own code).
  int query(const char* text, std::string* reply);

  // The responder context a query asks first; owned by whoever created it.
  void setResponderContext(responder::Context* context) { responderContext_ = context; }
  responder::Context* responderContext() const { return responderContext_; }
  void setTransportSwitch(TransportSwitch transportSwitch) { transportSwitch_ = std::move(transportSwitch); }
  int state() const { return state_; }
  // The HTTPS request's pool exists (only while that request runs).
  bool poolRunning() const { return pool_ != nullptr; }

  // The HTTPS request's address for a query text: the Base64 text of the query's bytes and one zero
  // byte, percent-encoded so a server that decodes its query reads that exact text.
  static std::string queryUrl(const std::string& text);

private:
  // The job on the pool: performs the request and leaves its result and reply text.
  void queryhttp(const thread::JobManager::JobStartInfo& info);

  int state_ = 0;
  int result_ = 0;
  bool wentToHttps_ = false;
  responder::Context* responderContext_ = nullptr;
  std::string text_;
  std::string reply_;
  std::unique_ptr<thread::JobManager> pool_;
  TransportSwitch transportSwitch_;
};

// The result of a conductor reply body: 1 with the reply text (up to the body's end or its first
// zero byte), -12025 for an empty body, or an error reply's result ("ERROR:" and a negative decimal
// code gives that code; anything else after "ERROR:" gives -12026).
int conductorReplyResult(const uint8_t* body, size_t size, std::string* reply);

// The code shown to the player for a failed query: -12023 to -12003 and -12001 as they are, every
// other code -12002.
int conductorErrorCode(int code);

}  // namespace brisk::fw::util
