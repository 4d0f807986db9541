// The version checker: the version query, the conductor's reply turned into the main frame's server
// settings and the patch information, the start-up check and the running game's re-checks.

#include "brisk/fw/frame/versionchecker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "brisk/fw/client/configreader.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/conductor.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/nutmeg/nmqid.h"
#include "platform/os/clock.h"

namespace brisk::fw::frame {
namespace {

// A missing reply reads like an empty value, so callers test the first character and need no null
// check.
const char* valueOf(const std::shared_ptr<ConfigObj>& reply, const char* section, const char* key) {
  if (!reply || !reply->tree()) return "";
  return client::findConfigValue(reply->tree(), section, key);
}

bool readHexDigest(const std::string& text, uint8_t (&out)[16]) {
  if (text.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) {
    char pair[3] = {text[2 * i], text[2 * i + 1], 0};
    char* end = nullptr;
    out[i] = uint8_t(std::strtoul(pair, &end, 16));
  }
  return true;
}

}  // namespace

std::string PatchInfo::replyValue(const char* section, const char* key) const { return valueOf(reply, section, key); }

VersionChecker::VersionChecker(MainFrame& frame) : frame_(frame) { reset(); }

VersionChecker::~VersionChecker() = default;

// kRecheckNs is compared with differences of this value, so a replacement clock must count
// nanoseconds.
int64_t VersionChecker::now() const { return clock_ ? clock_() : platform::os::performanceCounter(); }

bool VersionChecker::patchEnabled() const { return frame_.isPatchEnabled(); }

void VersionChecker::initialize() {
  // Does its work once: reset keeps patchInfo_, so the query text built here stays the same for
  // later checks.
  if (patchInfo_) return;
  patchInfo_ = std::make_shared<PatchInfo>();
  util::FileUtil::makeDirectories(frame_.patchDirectory().c_str(), frame_.getFileMode());
  PatchInfo& info = *patchInfo_;
  info.platform = frame_.patchPlatform();
  info.osPlatform = frame_.platformName();
  const std::string& identifier = frame_.applicationIdentifier();
  // Only the part after the last dot is used: com.example.puzzle gives puzzle, and a name without
  // a dot is taken whole.
  const size_t dot = identifier.rfind('.');
  info.code = dot == std::string::npos ? identifier : identifier.substr(dot + 1);
  info.env = frame_.environment().empty() ? "rel" : frame_.environment();
  info.patchEnv = info.env;
  info.number = std::to_string(frame_.queryNumber());
  info.makeName();
  query_.clear();
  // Ten fields in fixed order, each followed by ::, even the last one. An empty value keeps its
  // separator, so the fields behind it keep their places.
  for (const std::string& part : {info.code, info.env, info.platform, info.number, frame_.applicationVersionText(),
                                  std::string("jp"), std::string("jp"), info.osPlatform, frame_.machineModel(),
                                  std::string("jp")})
    query_ += part + "::";
  restartRequested_ = false;
  stopped_ = false;
}

// Polled by check and update until it is nonzero: 0 means still running, a negative value an error
// and a positive one completion. A set queryStep_ takes the conductor's place.
int VersionChecker::query() {
  logPrintf("query <%s>\n", query_.c_str());
  if (queryStep_) return queryStep_(query_.c_str(), &reply_);
  return frame_.conductor().query(query_.c_str(), &reply_);
}

std::shared_ptr<ConfigObj> VersionChecker::parseReply() {
  parsed_.reset();
  if (!reply_.empty()) parsed_ = ::purchase::createConfigFile(reply_.c_str());
  return parsed_;
}

void VersionChecker::setWaiting(bool on) {
  // check calls this on every poll; acting only on changes keeps beginWaiting and endWaiting in
  // pairs.
  if (waiting_ == on) return;
  waiting_ = on;
  if (Overlays* overlays = frame_.services().overlays.get()) on ? overlays->beginWaiting() : overlays->endWaiting();
}

void VersionChecker::closeDialog() {
  if (dialog_ == 0) return;
  frame_.services().menuApi->closeDialog(dialog_);
  dialog_ = 0;
}

// The start-up check, called until it returns nonzero: 1 means go on without applied settings, 2
// that the reply was applied. Query errors are not returned; states 2 and 3 show the code in a
// dialog, and its answer sends the query again from state 1.
int VersionChecker::check() {
  MenuApi& menus = *frame_.services().menuApi;
  switch (checkState_) {
    case 0:
      if (frame_.isOfflineApplication()) {
        checkResult_ = 1;
        checkState_ = 4;
        return 0;
      }
      // check and update share reply_, parsed_ and dialog_, so locked_ lets only one of them run a
      // query at a time; state 4 hands it back.
      if (locked_) return 0;
      locked_ = true;
      checkState_ = 1;
      return 0;
    case 1: {
      if (!patchInfo_) initialize();
      setWaiting(true);
      const int r = query();
      if (r == 0) return 0;
      setWaiting(false);
      if (r < 0) {
        checkResult_ = util::conductorErrorCode(r);
        checkState_ = 2;
        return 0;
      }
      std::shared_ptr<ConfigObj> reply = parseReply();
      if (!reply || !reply->tree()) {
        checkResult_ = 1;
        checkState_ = 4;
        return 0;
      }
      patchInfo_->reply = reply;
      // Sends update through states 4 and 9, which note the time of this check and clear the
      // reply, so the next timed re-check counts from about now.
      updateState_ = 4;
      if (!*valueOf(reply, "pt", "tm")) {
        checkResult_ = 1;
        checkState_ = 4;
        return 0;
      }
      // The reply may name a patch environment other than the program's own; it has to be set
      // before applyReply, which builds the URLs from it.
      if (const char* pe = valueOf(reply, "pt", "pe"); *pe) {
        patchInfo_->patchEnv = pe;
        patchInfo_->makeName();
      }
      applyReply(reply);
      closeDialog();
      checkResult_ = 2;
      checkState_ = 4;
      return 0;
    }
    case 2:
      closeDialog();
      dialog_ = menus.openCodeDialogA(checkResult_);
      checkState_ = 3;
      return 0;
    case 3:
      if (menus.getDialogResult(dialog_) < 0) return 0;
      closeDialog();
      checkState_ = 1;
      return 0;
    case 4: {
      checkState_ = 0;
      const int result = checkResult_;
      checkResult_ = 0;
      locked_ = false;
      return result;
    }
    default:
      return 0;
  }
}

// The running game's re-check, moving at most one state per call: 0 waits until the last check is
// old enough, 1 for a request such as onResume makes, 2 polls the query, 3 judges the reply, 5 to
// 8 show a message and ask for a restart, and 9 ends the round.
void VersionChecker::update() {
  MenuApi& menus = *frame_.services().menuApi;
  switch (updateState_) {
    case 0:
      if (!frame_.isOfflineApplication() && (lastCheck_ == kNever || now() - lastCheck_ >= kRecheckNs))
        updateState_ = 1;
      return;
    case 1:
      if (!patchEnabled()) {
        checkRequested_ = false;
        return;
      }
      if (checkRequested_ && !locked_) {
        locked_ = true;
        checkRequested_ = false;
        updateState_ = 2;
      }
      return;
    case 2: {
      if (!patchInfo_) initialize();
      const int r = query();
      if (r == 0) return;
      updateState_ = r > 0 && !reply_.empty() ? 3 : 9;
      return;
    }
    case 3: {
      std::shared_ptr<ConfigObj> reply = parseReply();
      if (!reply || !reply->tree()) {
        updateState_ = 9;
        return;
      }
      // The order sets the priority: the maintenance message (gm/pm) comes before the update
      // message (pt/dl), and the digest is compared only if neither is set and it is not to be
      // skipped.
      if (frame_.applicationVersionText().empty()) {
        updateState_ = 4;
      } else if (*valueOf(reply, "gm", "pm")) {
        updateState_ = 5;
      } else if (*valueOf(reply, "pt", "dl")) {
        updateState_ = 6;
      } else if (skipDigest_) {
        skipDigest_ = false;
        updateState_ = 4;
      } else {
        uint8_t announced[16];
        // A 32-character digest that differs from fileListDigest_ leads to the update message; an
        // empty one or one of another length counts as no change.
        updateState_ = readHexDigest(valueOf(reply, "pt", "hs"), announced) &&
                               std::memcmp(announced, fileListDigest_.data(), 16) != 0
                           ? 6
                           : 4;
      }
      return;
    }
    case 4:
      updateState_ = 9;
      return;
    case 5:
    case 6:
      stopped_ = true;
      dialog_ = menus.openChoiceDialog(nutmeg::NmQID(updateState_ == 5 ? "msg_any_mainte" : "msg_any_update"));
      updateState_ = 7;
      return;
    case 7:
      if (menus.getDialogResult(dialog_) < 0) return;
      closeDialog();
      updateState_ = 8;
      return;
    case 8:
      // The state stays 8 and the lock stays held until reset, so no further query starts.
      restartRequested_ = true;
      return;
    case 9:
      lastCheck_ = now();
      skipDigest_ = false;
      reply_.clear();
      parsed_.reset();
      updateState_ = 0;
      locked_ = false;
      return;
    default:
      return;
  }
}

void VersionChecker::onSuspend() { suspendedSince_ = now(); }

void VersionChecker::onResume() {
  if (suspendedSince_ == kNever) return;
  const int64_t suspended = now() - suspendedSince_;
  suspendedSince_ = kNever;
  if (stopped_ || patching_) return;
  // After a long absence the file list digest is compared again; after a short one it is skipped,
  // unless a request is already waiting, which keeps the setting it has.
  if (suspended >= kRecheckNs) {
    skipDigest_ = false;
  } else if (!checkRequested_) {
    skipDigest_ = true;
  }
  checkRequested_ = true;
}

void VersionChecker::applyReply(const std::shared_ptr<ConfigObj>& reply) {
  ServerSettings& settings = frame_.serverSettings();
  if (const char* sp = valueOf(reply, "pt", "sp"); *sp) settings.specialAttributes = std::atoi(sp);
  char text[1024];
  std::snprintf(text, sizeof text, "%s://%s:%s/patch/app", valueOf(reply, "pt", "pr"), valueOf(reply, "pt", "ht"),
                valueOf(reply, "pt", "po"));
  if (patchInfo_) patchInfo_->patchUrl = text;
  logPrintf("patch url <%s>\n", text);

  const std::string project = frame_.configFile().getString("brisk", "debug_projectname");
  const std::string base = std::string(text) + "/" + (patchInfo_ ? patchInfo_->code : "") + "/" +
                           (patchInfo_ ? patchInfo_->patchEnv : "") + "/" + (patchInfo_ ? patchInfo_->platform : "");
  settings.obbUrl = base + "/obbfiles/main.0." + project + ".packed";
  settings.obbDevUrl = base + "/obbfiles/main.dev." + project + ".packed";
  logPrintf("*** obb url <%s>\n", settings.obbUrl.c_str());
  logPrintf("*** obb dev url <%s>\n", settings.obbDevUrl.c_str());

  // An offline application keeps its game server settings, but the web settings below are still
  // replaced.
  if (!frame_.isOfflineApplication()) {
    settings.gameHost = valueOf(reply, "gm", "ht");
    settings.gameProtocol = valueOf(reply, "gm", "pr");
    settings.gamePort = std::atoi(valueOf(reply, "gm", "po"));
  }
  settings.webHost = valueOf(reply, "wb", "ht");
  settings.webProtocol = valueOf(reply, "wb", "pr");
  settings.webPort = uint16_t(std::atoi(valueOf(reply, "wb", "po")));

  const std::string hw = valueOf(reply, "gm", "hw");
  const size_t bar = hw.find('|');
  // "3|5" sets the classes 3 and 5; without a bar, or with 0 in front, both old values stay.
  if (bar != std::string::npos) {
    const int first = std::atoi(hw.substr(0, bar).c_str());
    if (first != 0) {
      settings.hardwareClass[0] = first;
      settings.hardwareClass[1] = std::atoi(hw.substr(bar + 1).c_str());
    }
  }
}

void VersionChecker::reset() {
  setWaiting(false);
  updateState_ = 0;
  checkState_ = 0;
  checkResult_ = 0;
  reply_.clear();
  parsed_.reset();
  dialog_ = 0;
  checkRequested_ = skipDigest_ = restartRequested_ = stopped_ = locked_ = false;
  // kNever makes the next update treat a check as due at once, and in suspendedSince_ it makes
  // onResume ignore a resume that had no suspend.
  lastCheck_ = kNever;
  suspendedSince_ = kNever;
}

}  // namespace brisk::fw::frame
