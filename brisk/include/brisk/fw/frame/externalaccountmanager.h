#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/core/guiwebview.h"

namespace brisk::fw::frame {

// What the account flows ask of the program around them; the main frame's by default.
class AccountLinkHost {
public:
  virtual ~AccountLinkHost() = default;
  // The server environment account keys name ("rel", "stg", "dev").
  virtual std::string environment() = 0;
  // The host of the account login page ("account_host" of "brisk.config"; empty when unset).
  virtual std::string accountHost() = 0;
  virtual void lockInput() = 0;
  // One lock fewer (never below none).
  virtual void unlockInput() = 0;
  // The GUI's web view: the page opened with the flow's event callback, closed, and a script run in
  // the page (its result comes back as a script-result event).
  virtual void openWebView(const std::string& url, mk::gui::GuiWebViewCallback events) = 0;
  virtual void closeWebView() = 0;
  virtual void evaluateScript(const std::string& script) = 0;
};

// The main frame's answers (nothing to lock and no web view while there is no main frame).
AccountLinkHost& mainFrameAccountLinkHost();

// The two flows that tie the player's data on the game's server to an outside account: linking (and
// unlinking) an account of an outside service, and taking over the data of another device by signing
// in with such an account. A member of the main frame, stepped once a frame; every step is a poll of
// the content client, the hi-score sign-in, the menu API's account screens and dialogs, or the login
// page in the web view. Only one flow runs at a time, holding one of the main frame's input locks
// until it ends. The login token and the account keys made from it are secrets: never logged.
class ExternalAccountManager {
public:
  // Requests.
  static constexpr int32_t kNoRequest = 0;
  static constexpr int32_t kLinkRequest = 1;
  static constexpr int32_t kTransferRequest = 2;

  // Service codes of the account screens (the selection of their buttons).
  static constexpr int32_t kMoskId = 8;
  static constexpr int32_t kGameCenter = 9;
  static constexpr int32_t kGooglePlay = 10;
  static constexpr int32_t kFacebook = 11;
  static constexpr int32_t kTwitter = 12;
  static constexpr int32_t kServiceCount = 13;

  static constexpr size_t kLinkTextBytes = 256;
  static constexpr int32_t kLastState = 37;

  // What the login page is asked: the value of its element "token_login", or "".
  static const char* const kTokenScript;

  explicit ExternalAccountManager(AccountLinkHost* host = nullptr);
  ~ExternalAccountManager();
  ExternalAccountManager(const ExternalAccountManager&) = delete;
  ExternalAccountManager& operator=(const ExternalAccountManager&) = delete;

  // Starts a flow (kLinkRequest or kTransferRequest) at the next update; the callback hears its
  // result once it ends: 1 a transfer completed, 0 nothing done, negative a failure's code. False
  // (nothing stored) while a flow runs or for another kind.
  bool request(int32_t kind, std::function<void(int32_t)> callback);
  // One step of the flow's state machine; every frame.
  void update();
  // The web view's events while the login page is awaited: a loaded page of the account host over
  // https is asked for its token, a new window opens outside the game, a closed view or a token
  // ends the login.
  void onWebViewEvent(int32_t type, const std::string& text);

  // The confirmations of a link and an unlink for a service ("msg_%s_cnfm", "msg_rm_%s_cnfm"):
  // polled, 0 while the dialog is open, then 1 for yes and -1 otherwise. A service without a short
  // code answers -1 at once.
  int32_t confirmLink(int32_t service);
  int32_t confirmUnlink(int32_t service);

  // The service's short code ("mk", "gc", "gp", "fb", "tw"), "" for the others.
  static const char* shortCode(int32_t service);
  // The address of the login page on a host: "https://<host>/id/login?mode_token=1"; "" for a host
  // that is empty or more than a host name and port.
  static std::string loginPageAddress(const std::string& host);
  // A page address whose token counts: https on exactly that host (no user part).
  static bool isAccountPage(const std::string& address, const std::string& host);

  int32_t state() const { return state_; }
  int32_t currentRequest() const { return request_; }
  int32_t result() const { return result_; }
  int32_t linkedBits() const { return linkedBits_; }
  int32_t service() const { return service_; }
  int32_t dialog() const { return dialog_; }
  bool loginDone() const { return loginDone_; }

private:
  // The account key of a credential: short code, environment and credential joined by "_".
  std::string makeKey(const std::string& credential) const;
  // The stored link text of the service for an unlink (or the key without credential).
  std::string linkTextKey() const;
  // The link texts the server listed: the service bits set.
  void readLinkTexts(int32_t count);
  // Polled: -1 while the dialog is open, else its result (the dialog closed).
  int32_t waitDialog();
  void showMessage(const std::string& label);
  void openLoginPage();
  // The login page's wait (states 8 and 15): the next state with a token, or 35 without one.
  void stepLogin(int32_t withToken);
  // The platform sign-in (states 9 and 17): the next state once signed in.
  void stepSignIn(int32_t signedIn);
  // A client call's answer: 0 stays, negative goes to the error dialog, positive to `next`.
  bool failed(int32_t answer);
  int32_t confirm(const char* format, int32_t service);
  void finish();

  AccountLinkHost* host_;
  int32_t state_ = 0;
  int32_t confirmStep_ = 0;
  int32_t dialog_ = 0;
  int32_t result_ = 0;
  int32_t linkedBits_ = 0;
  bool loginDone_ = false;
  bool loginAwaited_ = false;
  bool accountPageShown_ = false;
  std::function<void(int32_t)> callback_;
  int32_t request_ = kNoRequest;
  std::unique_ptr<std::array<std::array<char, kLinkTextBytes>, 4>> linkTexts_;
  int32_t service_ = 0;
  std::string accountKey_;
  std::string token_;
  std::string pageHost_;
};

}  // namespace brisk::fw::frame
