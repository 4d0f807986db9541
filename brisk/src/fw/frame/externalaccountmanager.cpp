#include "brisk/fw/frame/externalaccountmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "brisk/fw/client/cliententry.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/menu/menuapi.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/hiscore/hiscore.h"
#include "gui/core/guisystem.h"
#include "platform/os/open_url.h"

namespace brisk::fw::frame {
namespace {

struct ServiceEntry {
  const char* shortCode;
  const char* loggedName;
};

// Indexed by service code; codes below 8 name no service.
constexpr ServiceEntry kServices[ExternalAccountManager::kServiceCount] = {
    {"", ""},           {"", ""},          {"", ""},          {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},
    {"mk", "moskid\n"}, {"gc", "hiscore\n"}, {"gp", "hiscore\n"}, {"fb", "facebook\n"}, {"tw", "twitter\n"},
};

constexpr int32_t kFirstService = ExternalAccountManager::kMoskId;

class MainFrameAccountLinkHost final : public AccountLinkHost {
public:
  std::string environment() override {
    const std::shared_ptr<MainFrame> main = MainFrame::getInstance();
    return main ? main->environment() : std::string();
  }
  std::string accountHost() override {
    const std::shared_ptr<MainFrame> main = MainFrame::getInstance();
    return main ? main->configFile().getString("brisk", "account_host") : std::string();
  }
  void lockInput() override {
    if (const std::shared_ptr<MainFrame> main = MainFrame::getInstance()) main->input().lockInput();
  }
  void unlockInput() override {
    if (const std::shared_ptr<MainFrame> main = MainFrame::getInstance()) main->input().unlockInput();
  }
  void openWebView(const std::string& url, mk::gui::GuiWebViewCallback events) override {
    if (const std::shared_ptr<MainFrame> main = MainFrame::getInstance()) main->openWebView(url, std::move(events));
  }
  void closeWebView() override {
    const std::shared_ptr<MainFrame> main = MainFrame::getInstance();
    if (main && main->gui()) main->gui()->closeWebView();
  }
  void evaluateScript(const std::string& script) override {
    const std::shared_ptr<MainFrame> main = MainFrame::getInstance();
    if (main && main->gui()) main->gui()->runWebViewScript(script);
  }
};

// The platform's player id: "unknown" when the platform gives none, "" without a platform.
std::string platformPlayerId() {
  const hiscore::IHiScore* platform = hiscore::instance();
  if (platform == nullptr) return {};
  std::string id = platform->getPlayerId();
  return id.empty() ? "unknown" : id;
}

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':' || c == '[' || c == ']';
}

}  // namespace

AccountLinkHost& mainFrameAccountLinkHost() {
  static MainFrameAccountLinkHost host;
  return host;
}

const char* const ExternalAccountManager::kTokenScript =
    "function f() {"
    "var elem = document.getElementById('token_login');"
    "if(elem != null) {"
    "return elem.value;"
    "}"
    "return '';"
    "}"
    "f();";

ExternalAccountManager::ExternalAccountManager(AccountLinkHost* host)
    : host_(host != nullptr ? host : &mainFrameAccountLinkHost()) {}

ExternalAccountManager::~ExternalAccountManager() {
  std::fill(token_.begin(), token_.end(), '\0');
  std::fill(accountKey_.begin(), accountKey_.end(), '\0');
}

const char* ExternalAccountManager::shortCode(int32_t service) {
  if (service < 0 || service >= kServiceCount) return "";
  return kServices[service].shortCode;
}

std::string ExternalAccountManager::loginPageAddress(const std::string& host) {
  if (host.empty() || !std::all_of(host.begin(), host.end(), isHostCharacter)) return {};
  return "https://" + host + "/id/login?mode_token=1";
}

bool ExternalAccountManager::isAccountPage(const std::string& address, const std::string& host) {
  static constexpr std::string_view kScheme = "https://";
  if (host.empty() || address.size() <= kScheme.size()) return false;
  if (util::StringUtil::compareIgnoreCase(std::string_view(address).substr(0, kScheme.size()), kScheme) != 0)
    return false;
  const size_t end = address.find_first_of("/?#", kScheme.size());
  const std::string authority = address.substr(kScheme.size(), end == std::string::npos ? end : end - kScheme.size());
  // A user part would put the host name the reader sees in front of the real one.
  if (authority.find('@') != std::string::npos) return false;
  return util::StringUtil::compareIgnoreCase(authority, host) == 0 ||
         util::StringUtil::compareIgnoreCase(authority, host + ":443") == 0;
}

bool ExternalAccountManager::request(int32_t kind, std::function<void(int32_t)> callback) {
  if (request_ != kNoRequest || state_ != 0) return false;
  if (kind != kLinkRequest && kind != kTransferRequest) return false;
  request_ = kind;
  callback_ = std::move(callback);
  return true;
}

std::string ExternalAccountManager::makeKey(const std::string& credential) const {
  return std::string(shortCode(service_)) + "_" + host_->environment() + "_" + credential;
}

void ExternalAccountManager::readLinkTexts(int32_t count) {
  linkedBits_ = 0;
  const std::string environment = host_->environment();
  for (int32_t i = 0; i < count && i < 4; ++i) {
    const char* text = (*linkTexts_)[i].data();
    const std::string linked(text, strnlen(text, kLinkTextBytes));
    for (int32_t code = kFirstService; code < kServiceCount; ++code)
      if (linked.find(std::string(kServices[code].shortCode) + "_" + environment) != std::string::npos)
        linkedBits_ |= 1 << code;
  }
}

std::string ExternalAccountManager::linkTextKey() const {
  const std::string code = shortCode(service_);
  for (const std::array<char, kLinkTextBytes>& text : *linkTexts_) {
    const std::string linked(text.data(), strnlen(text.data(), kLinkTextBytes));
    if (linked.size() >= 2 && linked.compare(0, 2, code) == 0) return linked;
  }
  return makeKey("");
}

int32_t ExternalAccountManager::confirm(const char* format, int32_t service) {
  const char* code = shortCode(service);
  if (code[0] == '\0') {
    reportAssertion("fw/frame/ExternalAccountManager", __LINE__, nullptr, "ss[0] != 0");
    return -1;
  }
  if (confirmStep_ == 0) {
    char label[32];
    std::snprintf(label, sizeof label, format, code);
    dialog_ = menu::MenuApi::openConfirmDialog(nutmeg::NmQID(label));
    confirmStep_ = 1;
    return 0;
  }
  const int answer = menu::MenuApi::getDialogResult(dialog_);
  if (answer == -1) return 0;
  menu::MenuApi::closeDialog(dialog_);
  confirmStep_ = 0;
  dialog_ = 0;
  return answer == 0 ? 1 : -1;
}

int32_t ExternalAccountManager::confirmLink(int32_t service) { return confirm("msg_%s_cnfm", service); }
int32_t ExternalAccountManager::confirmUnlink(int32_t service) { return confirm("msg_rm_%s_cnfm", service); }

int32_t ExternalAccountManager::waitDialog() {
  const int answer = menu::MenuApi::getDialogResult(dialog_);
  if (answer == -1) return -1;
  menu::MenuApi::closeDialog(dialog_);
  dialog_ = 0;
  return answer;
}

void ExternalAccountManager::showMessage(const std::string& label) {
  dialog_ = menu::MenuApi::openChoiceDialog(nutmeg::NmQID(label.c_str()));
}

void ExternalAccountManager::openLoginPage() {
  loginDone_ = false;
  accountPageShown_ = false;
  std::fill(token_.begin(), token_.end(), '\0');
  token_.clear();
  pageHost_ = host_->accountHost();
  const std::string address = loginPageAddress(pageHost_);
  if (address.empty()) {
    logPrintfWarn("account link: no usable \"account_host\" for the login page");
    loginDone_ = true;
    return;
  }
  loginAwaited_ = true;
  host_->openWebView(address, [this](int32_t type, const std::string& text) { onWebViewEvent(type, text); });
}

void ExternalAccountManager::onWebViewEvent(int32_t type, const std::string& text) {
  if (!loginAwaited_) return;
  switch (type) {
    case mk::gui::kGuiWebViewLoaded:
      // Only the account host's own page over https may hand over a token.
      accountPageShown_ = isAccountPage(text, pageHost_);
      if (accountPageShown_) host_->evaluateScript(kTokenScript);
      return;
    case mk::gui::kGuiWebViewNewWindow:
      if (platform::os::openUrl(text) == platform::os::OpenUrlResult::Refused)
        logPrintfWarn("account link: a new window's address is not a web address");
      return;
    case mk::gui::kGuiWebViewClosed:
      loginDone_ = true;
      return;
    case mk::gui::kGuiWebViewScriptResult:
      // An empty result waits for the next page; a result of another page than the account's is
      // not a token.
      if (text.empty() || !accountPageShown_) return;
      token_ = text;
      loginDone_ = true;
      host_->closeWebView();
      return;
    default:
      return;
  }
}

void ExternalAccountManager::stepLogin(int32_t withToken) {
  if (!loginDone_) return;
  loginAwaited_ = false;
  host_->closeWebView();
  if (token_.empty()) {
    state_ = 35;
    return;
  }
  accountKey_ = makeKey(token_);
  std::fill(token_.begin(), token_.end(), '\0');
  token_.clear();
  // The server takes a key of 256 bytes at most: a longer one would arrive cut.
  if (accountKey_.size() > client::kEntryTextBytes) {
    logPrintfWarn("account link: the login page's token is too long");
    std::fill(accountKey_.begin(), accountKey_.end(), '\0');
    accountKey_.clear();
    state_ = 35;
    return;
  }
  state_ = withToken;
}

void ExternalAccountManager::stepSignIn(int32_t signedIn) {
  const int answer = hiscore::signIn();
  if (answer == 0) return;
  if (failed(answer)) return;
  accountKey_ = makeKey(platformPlayerId());
  state_ = signedIn;
}

bool ExternalAccountManager::failed(int32_t answer) {
  if (answer >= 0) return false;
  result_ = answer;
  state_ = 31;
  return true;
}

void ExternalAccountManager::finish() {
  std::function<void(int32_t)> callback = std::move(callback_);
  callback_ = nullptr;
  linkTexts_.reset();
  std::fill(accountKey_.begin(), accountKey_.end(), '\0');
  accountKey_.clear();
  request_ = kNoRequest;
  confirmStep_ = 0;
  loginAwaited_ = false;
  host_->unlockInput();
  if (dialog_ != 0) {
    menu::MenuApi::closeDialog(dialog_);
    dialog_ = 0;
  }
  state_ = 0;
  if (callback) callback(result_);
}

void ExternalAccountManager::update() {
  using menu::MenuApi;
  switch (state_) {
    case 0:
      if (request_ == kNoRequest) return;
      linkTexts_ = std::make_unique<std::array<std::array<char, kLinkTextBytes>, 4>>();
      confirmStep_ = 0;
      dialog_ = 0;
      result_ = 0;
      linkedBits_ = 0;
      service_ = 0;
      host_->lockInput();
      state_ = 1;
      return;
    case 1: {
      std::array<std::array<char, kLinkTextBytes>, 4>& texts = *linkTexts_;
      const int answer = client::listLinkedAccounts(texts[0].data(), texts[1].data(), texts[2].data(), texts[3].data());
      if (answer == 0 || failed(answer)) return;
      readLinkTexts(answer);
      state_ = request_ == kTransferRequest ? 2 : 4;
      return;
    }
    case 2:
      dialog_ = MenuApi::openAccountConfirm();
      state_ = 3;
      return;
    case 3: {
      const int32_t answer = waitDialog();
      if (answer == -1) return;
      state_ = answer == 0 ? 4 : kLastState;
      return;
    }
    case 4:
      dialog_ = MenuApi::openAccountChoice(linkedBits_, request_ == kTransferRequest);
      state_ = request_ == kTransferRequest ? 6 : 5;
      return;
    case 5:
    case 6: {
      const int32_t answer = waitDialog();
      if (answer == -1) return;
      service_ = answer;
      if (service_ >= kFirstService && service_ < kServiceCount) logPrintf("%s", kServices[service_].loggedName);
      const bool linked = service_ >= 0 && service_ < 31 && (linkedBits_ & (1 << service_)) != 0;
      if (state_ == 5) {
        if (linked || service_ == kTwitter) state_ = 21;
        else if (service_ == kMoskId) state_ = 14;
        else if (service_ == kGameCenter || service_ == kGooglePlay) state_ = 16;
        else state_ = kLastState;  // the player left, or a service without a link step
      } else {
        if (service_ == kMoskId) state_ = 7;
        else if (service_ == kGameCenter || service_ == kGooglePlay) state_ = 9;
        else state_ = kLastState;  // the player left, or a service without a transfer step
      }
      return;
    }
    case 7:
      openLoginPage();
      state_ = 8;
      return;
    case 8:
      stepLogin(24);
      return;
    case 9:
      stepSignIn(24);
      return;
    case 14: {
      const int32_t answer = confirmLink(service_);
      if (answer == 0) return;
      if (answer < 0) {
        state_ = 4;
        return;
      }
      openLoginPage();
      state_ = 15;
      return;
    }
    case 15:
      stepLogin(18);
      return;
    case 16: {
      const int32_t answer = confirmLink(service_);
      if (answer != 0) state_ = answer < 0 ? 4 : 17;
      return;
    }
    case 17:
      stepSignIn(18);
      return;
    case 18: {
      int known = 0;
      const int answer = client::checkTransferCode(accountKey_.c_str(), &known);
      if (answer == 0 || failed(answer)) return;
      state_ = known != 0 ? 33 : 22;
      return;
    }
    case 21: {
      const int32_t answer = confirmUnlink(service_);
      if (answer == 0) return;
      if (answer < 0) {
        state_ = 4;
        return;
      }
      accountKey_ = linkTextKey();
      state_ = 23;
      return;
    }
    case 22:
    case 23:
    case 24: {
      const int answer = state_ == 22   ? client::linkExternalAccount(accountKey_.c_str())
                         : state_ == 23 ? client::unlinkExternalAccount(accountKey_.c_str())
                                        : client::transferAccount(accountKey_.c_str());
      if (answer == 0 || failed(answer)) return;
      state_ = state_ == 22 ? 25 : state_ == 23 ? 27 : 29;
      return;
    }
    case 25:
    case 27: {
      char label[32];
      std::snprintf(label, sizeof label, state_ == 25 ? "msg_%s_done" : "msg_rm_%s_done", shortCode(service_));
      showMessage(label);
      ++state_;
      return;
    }
    case 26:
    case 28:
      if (waitDialog() != -1) state_ = 1;
      return;
    case 29:
      showMessage("msg_dtt_done");
      state_ = 30;
      return;
    case 30:
      if (waitDialog() == -1) return;
      result_ = 1;
      state_ = kLastState;
      return;
    case 31:
      dialog_ = MenuApi::openCodeDialogB(result_);
      state_ = 32;
      return;
    case 33:
      showMessage("msg_dtc_already");
      state_ = 34;
      return;
    case 34:
      if (waitDialog() != -1) state_ = 4;
      return;
    case 35:
      showMessage("msg_mk_failed");
      state_ = 36;
      return;
    case 32:
    case 36:
      if (waitDialog() != -1) state_ = kLastState;
      return;
    case kLastState:
      finish();
      return;
    default:
      // No other state has a step: end the flow rather than hold the input lock.
      state_ = kLastState;
      return;
  }
}

}  // namespace brisk::fw::frame
