#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "brisk/fw/frame/patchconfig.h"
#include "brisk/responder/responder.h"

namespace brisk::fw::frame {

class MainFrame;

// Where this installation's patches lie and what the conductor last answered; shared by the version
// checker, the patch sub-frame and the patch downloader.
struct PatchInfo {
  std::string code;          // the application identifier's last "."-separated part
  std::string patchUrl;      // protocol "://" host ":" port "/patch/app", from the reply
  std::string platform;      // the "patch_platform" setting
  std::string osPlatform;    // the main frame's platform name
  std::string env;           // the server environment, "rel" when empty
  std::string patchEnv;      // like env; the reply's "pe" replaces it
  std::string number;        // the main frame's query number in decimal
  std::string patchInfoName; // code "_" patch env "_" platform "_patchinfo"
  std::shared_ptr<ConfigObj> reply;

  void makeName() { patchInfoName = code + "_" + patchEnv + "_" + platform + "_patchinfo"; }
  // A value of the kept reply ("" when there is none).
  std::string replyValue(const char* section, const char* key) const;
};

// Tells the game whether it may run with its installed data: composes the version query, asks the
// conductor, writes the reply's server settings into the main frame and keeps PatchInfo. The patch
// sub-frame polls check() once at start; the application sub-frame steps update() every frame, which
// checks again after a resume (and every 60 s when asked) and asks for a restart when the server
// demands maintenance or an update. It is also the responder client that names the conductor server.
class VersionChecker : public responder::ResponderClient {
public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::min();
  static constexpr int64_t kRecheckNs = 60'000'000'000;

  // One conductor step: 0 working, above 0 the reply written, below 0 an error code.
  using QueryStep = std::function<int(const char* query, std::string* reply)>;
  using Clock = std::function<int64_t()>;  // monotonic nanoseconds

  explicit VersionChecker(MainFrame& frame);
  ~VersionChecker() override;

  // Once per process (the logo sub-frame): PatchInfo, the patch folder and the query text.
  void initialize();
  // 0 while working; 1 when no usable server answer exists; 2 when a server answer was applied.
  int check();
  // Every frame while the game runs.
  void update();
  int query();
  std::shared_ptr<ConfigObj> parseReply();
  void applyReply(const std::shared_ptr<ConfigObj>& reply);
  void onResume();
  void onSuspend();
  void reset();

  // The main frame's conductor unless set (tests answer from scripts).
  void setQueryStep(QueryStep step) { queryStep_ = std::move(step); }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  std::shared_ptr<PatchInfo> patchInfo() const { return patchInfo_; }
  const std::string& queryText() const { return query_; }
  const std::array<uint8_t, 16>& fileListDigest() const { return fileListDigest_; }
  void setFileListDigest(const std::array<uint8_t, 16>& digest) { fileListDigest_ = digest; }

  bool locked() const { return locked_; }
  void lock() { locked_ = true; }
  void unlock() { locked_ = false; }
  void requestCheck() { checkRequested_ = true; }
  bool restartRequested() const { return restartRequested_; }
  bool stopped() const { return stopped_; }
  bool patching() const { return patching_; }
  void setPatching(bool on) { patching_ = on; }
  int updateState() const { return updateState_; }
  bool skipDigest() const { return skipDigest_; }
  bool checkRequested() const { return checkRequested_; }
  int64_t suspendedSince() const { return suspendedSince_; }
  // No check owns the checker, no end dialog was shown and the program is not suspended.
  bool idle() const { return !locked_ && !stopped_ && suspendedSince_ == kNever; }
  // A check is waiting for its server: the main frame's waiting mark shows meanwhile.
  bool waiting() const { return waiting_; }

private:
  bool patchEnabled() const;
  // Opens or closes this checker's waiting request on the main frame's overlays.
  void setWaiting(bool on);
  void closeDialog();
  int64_t now() const;

  MainFrame& frame_;
  int updateState_ = 0;
  int checkState_ = 0;
  int checkResult_ = 0;
  int64_t lastCheck_ = kNever;
  std::string query_;
  std::string reply_;
  std::shared_ptr<ConfigObj> parsed_;
  std::shared_ptr<PatchInfo> patchInfo_;
  int dialog_ = 0;
  std::array<uint8_t, 16> fileListDigest_{};
  bool checkRequested_ = false;
  bool skipDigest_ = false;
  bool restartRequested_ = false;
  bool stopped_ = false;
  bool locked_ = false;
  int64_t suspendedSince_ = kNever;
  bool patching_ = false;
  bool waiting_ = false;
  QueryStep queryStep_;
  Clock clock_;
};

}  // namespace brisk::fw::frame
