// The account link and transfer flows over the shipped system menus (answered by clicking their
// buttons), the process's content client against the content stand-in, the platform sign-in over the
// storefront stand-in, and a web view whose events the test sends through the flow's callback.
#include "brisk/fw/frame/externalaccountmanager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mkmedia/src/sound/util/soundclock.h"
#include "platform/tests/test_support.h"
#include "brisk/fw/client/cliententry.h"
#include "brisk/fw/client/clientconnection.h"
#include "brisk/fw/client/contentclient.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/hiscore/hiscore.h"
#include "brisk/tests/client_test_application.h"
#include "brisk/tests/content_standin.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "brisk/tests/mainframe_test_support.h"
#include "gui/menu/guimenu.h"
#include "brisk/tests/menuapi_fixture.h"
#include "platform/os/open_url.h"
#include "platform/steam/steam_api.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace brisk::fw {
namespace {

namespace fs = std::filesystem;
using frame::ExternalAccountManager;
using menu::MenuApi;
using testing::ContentStandin;

constexpr uint32_t kAppId = 4243;
// The platform sign-in yields this number, and its decimal digits become the last part of the link
// text, after "gc_rel_".
constexpr uint64_t kPlayerId = 76561197960287930ull;
// The address the flow builds from the host "account.example"; the tests compare it with what was
// opened and also send it back as the loaded page.
constexpr const char* kLoginPage = "https://account.example/id/login?mode_token=1";

// The program around the flows: its environment, the account host setting, the input lock and a
// web view whose events the test sends.
class RecordingAccountHost final : public frame::AccountLinkHost {
public:
  std::string environment() override { return "rel"; }
  std::string accountHost() override { return host; }
  void lockInput() override { ++locks; }
  void unlockInput() override {
    // The count stops at zero, so an unlock without a lock before it does not make the number
    // negative.
    if (locks > 0) --locks;
  }
  void openWebView(const std::string& url, mk::gui::GuiWebViewCallback callback) override {
    opened.push_back(url);
    // Kept so that a test can play the page's part later, through webEvent. Opening another view
    // replaces the callback.
    events = std::move(callback);
  }
  void closeWebView() override { ++closes; }
  void evaluateScript(const std::string& script) override { scripts.push_back(script); }

  // Read anew at each accountHost call, so a test can change the setting between two flows.
  std::string host = "account.example";
  int locks = 0;
  std::vector<std::string> opened;
  mk::gui::GuiWebViewCallback events;
  int closes = 0;
  std::vector<std::string> scripts;
};

// Every log line of the test.
std::mutex logMutex;
// Lives outside the fixture because keepLine is a plain function and has no object to reach. Both
// keepLine and logged() take the mutex around it.
std::vector<std::string> logLines;
void keepLine(int, const char* text) {
  std::lock_guard<std::mutex> hold(logMutex);
  logLines.emplace_back(text);
}

// One press of a menu's button, awaited until the flow's dialog shows in that menu.
struct Press {
  const char* menu;    // "dialog", "exaccount", "exacconfirm"
  const char* button;  // null: no press, the flow is expected to have moved on without one
  const char* text = nullptr;  // the dialog's "win_comment" (system-string label's text), when checked
};

class AccountLinkTest : public testing::MenuApiFixture {
protected:
  // The menus are kept under their names so that showing() can tell by pointer in which of them a
  // dialog appeared.
  AccountLinkTest() {
    menus_["dialog"] = load("dialog");
    menus_["exaccount"] = load("exaccount");
    menus_["exacconfirm"] = load("exacconfirm");
  }

  void SetUp() override {
    ASSERT_TRUE(standin.ready());
    application.emplace(clientFolder.path());
    // The server address and the short waits below have to be in place before startClient, which
    // sets the client going with them.
    application->server = standin.serverSetting();
    client::ClientSettings& settings = client::clientSettings();
    settings.requestWaitMs = 300;
    settings.requestRetryAddMs = 50;
    settings.keyWaitMs = 300;
    settings.keyRetryAddMs = 50;
    client::startClient(&*application);
    ASSERT_TRUE(client::ContentClient::instance().started());

    platform::steam::StandInSettings store;
    store.appId = kAppId;
    store.playerId = kPlayerId;
    // The account the sign-in finds has to be set before hiscore::initialize runs over the store.
    platform::steam::setStandInSettings(store);
    hiscore::InitializeRecord record;
    record.applicationId = kAppId;
    int started = 0;
    // Zero means not finished yet, so the call is repeated, at most 100 times; any other value
    // ends the loop and must be 1.
    for (int i = 0; i < 100 && started == 0; ++i) started = hiscore::initialize(false, record);
    ASSERT_EQ(started, 1);

    // Cleared before the output function is set, so that lines of an earlier test cannot satisfy
    // or spoil a logged() check.
    logLines.clear();
    setLogOutput(keepLine);
    platform::os::setOpenUrlHook([this](const std::string& url) {
      // The address is recorded and reported as opened, so no browser starts during the test.
      outside.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // The hook captures this fixture and has to go before the fixture does.
    platform::os::setOpenUrlHook({});
    setLogOutput(nullptr);
    // finalize answers 0 until it is done; the limit of 100 keeps a store that does not finish
    // from hanging the test run.
    for (int i = 0; i < 100 && hiscore::finalize() == 0; ++i) {
    }
    client::stopClient();
    // The settings are one object shared by the process, so the shortened waits would otherwise
    // carry over into later tests.
    client::clientSettings() = savedSettings_;
  }

  // One frame of the program: the flow, the menu API and the GUI. The client's worker and the
  // stand-in answer on their own threads.
  void tick() {
    manager.update();
    step();
    // The pause gives the other threads time to answer; without it the loop would spin through
    // frames faster than replies can arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Frames until the condition holds (at most 20 s).
  template <typename Condition>
  bool frameUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is checked before the first frame, so one that already holds costs no tick,
    // and one that becomes true in the last frame still counts.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      tick();
    }
    return true;
  }
  // A dialog of the flow not yet answered, shown in that menu and ready for input.
  bool showing(const char* name) {
    const menu::MenuObject* object = MenuApi::find(manager.dialog());
    // An answered dialog can still be found while it closes. Comparing the handle with answered_
    // keeps play() from taking it for the next one, which matters when two dialogs in a row use
    // the same menu.
    return object != nullptr && object->handle != answered_ && object->state == 4 && object->menu == menus_[name];
  }
  // Waits for each dialog and presses its button.
  void play(const std::vector<Press>& presses) {
    for (const Press& press : presses) {
      ASSERT_TRUE(frameUntil([&] { return showing(press.menu); }))
          << "waiting for " << press.menu << " in state " << manager.state();
      if (press.text != nullptr) {
        EXPECT_EQ(textOf(menus_[press.menu], "win_comment"), press.text);
      }
      if (press.button != nullptr) {
        ASSERT_TRUE(click(menus_[press.menu], press.button)) << press.button;
        // The handle is remembered right after the click, before another frame lets the flow
        // replace the dialog.
        answered_ = manager.dialog();
      }
    }
  }
  // Starts a flow; its result once it ended.
  void start(int32_t kind) {
    ASSERT_TRUE(manager.request(kind, [this](int32_t result) { results.push_back(result); }));
  }
  // Both are needed: the callback has run and the flow is back in its idle state 0. A test that
  // runs several flows clears results first, or the old entry would count.
  bool ended() { return !results.empty() && manager.state() == 0; }
  // Payloads of one command in order of arrival. Each text ends at its first zero byte or at the
  // payload's size, so a payload without a terminator is not read past its end.
  std::vector<std::string> payloadsOf(uint32_t command) const {
    std::vector<std::string> texts;
    for (const ContentStandin::Arrival& arrival : standin.arrivals())
      if (arrival.command == command)
        texts.emplace_back(reinterpret_cast<const char*>(arrival.payload.data()),
                           strnlen(reinterpret_cast<const char*>(arrival.payload.data()), arrival.payload.size()));
    return texts;
  }
  // A log line holding the text (`whole`: being it).
  bool logged(const std::string& text, bool whole = false) {
    std::lock_guard<std::mutex> hold(logMutex);
    for (const std::string& line : logLines)
      if (whole ? line == text : line.find(text) != std::string::npos) return true;
    return false;
  }
  // The login page's events as the web view sends them.
  void webEvent(int32_t type, const std::string& text) {
    // The callback exists only after a flow has opened the view, so a test waits for that state
    // before it sends events.
    ASSERT_TRUE(accountHost.events);
    accountHost.events(type, text);
  }

  RecordingAccountHost accountHost;
  // Holds a pointer to accountHost, which is declared before it and is therefore destroyed after
  // it.
  ExternalAccountManager manager{&accountHost};
  std::vector<int32_t> results;
  std::vector<std::string> outside;
  ContentStandin standin;
  std::optional<testing::FolderApplication> application;
  platform_test::TempFolder clientFolder;
  platform_test::TempFolder storeHome;
  // Declared after storeHome, since it needs the folder's path; while the fixture lives, the data
  // home is that temporary folder.
  platform_test::ScopedEnv dataHome{"XDG_DATA_HOME", storeHome.path().c_str()};
  std::map<std::string, mk::gui::GuiMenu*> menus_;

private:
  // Copied while the fixture is constructed, before SetUp shortens the waits.
  client::ClientSettings savedSettings_ = client::clientSettings();
  int answered_ = 0;
};

// The four link texts the stand-in lists.
void listTexts(ContentStandin& standin, std::string a, std::string b = "", std::string c = "", std::string d = "") {
  // The list always has four entries; the ones not given are empty and link nothing.
  const std::string texts[4] = {std::move(a), std::move(b), std::move(c), std::move(d)};
  standin.setListTexts(texts);
}

TEST_F(AccountLinkTest, MoskIdLinksWithTheTokenOfTheAccountPageOnly) {
  listTexts(standin, "fb_rel_someone");
  ContentStandin::Script unknownData;
  unknownData.status = -88;  // the server has no data under the key: a new link
  standin.setScript(74, unknownData);
  start(ExternalAccountManager::kLinkRequest);
  play({{"exaccount", "00_button_1"}, {"dialog", "btn_yes", "mosk IDと連携します。よろしいですか？"}});
  // State 15 is where a link waits for the account page; a transfer waits in state 8.
  ASSERT_TRUE(frameUntil([&] { return manager.state() == 15; }));
  EXPECT_EQ(accountHost.opened, (std::vector<std::string>{kLoginPage}));
  EXPECT_EQ(accountHost.locks, 1);

  // Pages elsewhere are not asked, and what they answer is no token.
  for (const char* foreign : {"http://account.example/id/login", "https://evil.example/id/login",
                              "https://account.example@evil.example/", "https://account.example.evil/"}) {
    // The four addresses differ in one way each: plain http, another host, the account host as a
    // user name before the "@", and the account host as the start of a longer name. The result
    // sent after each must leave the flow waiting, and no script may have been run.
    webEvent(mk::gui::kGuiWebViewLoaded, foreign);
    webEvent(mk::gui::kGuiWebViewScriptResult, "stolen");
    tick();
    EXPECT_EQ(manager.state(), 15) << foreign;
  }
  EXPECT_TRUE(accountHost.scripts.empty());
  // A link of the page asking for a new window opens outside the game.
  webEvent(mk::gui::kGuiWebViewNewWindow, "https://account.example/help");
  webEvent(mk::gui::kGuiWebViewNewWindow, "file:///etc/passwd");
  // Both addresses were asked for, and only the https one was passed on; the file address is
  // dropped.
  EXPECT_EQ(outside, (std::vector<std::string>{"https://account.example/help"}));

  webEvent(mk::gui::kGuiWebViewLoaded, kLoginPage);
  ASSERT_EQ(accountHost.scripts.size(), 1u);
  EXPECT_EQ(accountHost.scripts[0],
            "function f() {var elem = document.getElementById('token_login');if(elem != null) {return elem.value;}"
            "return '';}f();");
  webEvent(mk::gui::kGuiWebViewScriptResult, "");  // the page has no token yet
  tick();
  EXPECT_EQ(manager.state(), 15);
  // Scheme and host compare without regard to case, and 443 is the port https uses by default, so
  // this counts as the account page and its result is accepted.
  webEvent(mk::gui::kGuiWebViewLoaded, "HTTPS://Account.Example:443/id/done");
  webEvent(mk::gui::kGuiWebViewScriptResult, "secret-token-1234");
  // The view is closed as soon as the token is there, before the success dialog; how many close
  // calls that takes is left open.
  EXPECT_GE(accountHost.closes, 1);

  play({{"dialog", "btn_yes", "mosk IDと連携しました。"}});
  play({{"exaccount", "btn_close"}});
  ASSERT_TRUE(frameUntil([&] { return ended(); }));
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
  EXPECT_EQ(payloadsOf(74), (std::vector<std::string>{"mk_rel_secret-token-1234"})) << "the transfer code check";
  EXPECT_EQ(payloadsOf(70), (std::vector<std::string>{"mk_rel_secret-token-1234"}));
  EXPECT_EQ(payloadsOf(76).size(), 2u) << "listed again after the link";
  EXPECT_EQ(accountHost.locks, 0);
  // Two separate counts: accountHost.locks belongs to the flow and host.lockCount to the menus'
  // dialogs. Both must return to zero or the player's input would stay locked.
  EXPECT_EQ(host.lockCount, 0);
  EXPECT_TRUE(logged("moskid", true)) << "the service chosen";
  EXPECT_FALSE(logged("secret-token")) << "a token is never logged";
}

// The platform service needs no web view: the signed-in player's id takes the place of the token.
// The listed texts carry "dev" and "stg" while the host answers "rel", so no linked bit is set and
// the button offers linking.
TEST_F(AccountLinkTest, GameCenterLinksWithThePlayerIdAfterSigningIn) {
  listTexts(standin, "mk_dev_other", "gc_stg_other");  // other environments: nothing linked here
  ContentStandin::Script unknownData;
  unknownData.status = -88;
  standin.setScript(74, unknownData);
  start(ExternalAccountManager::kLinkRequest);
  ASSERT_TRUE(frameUntil([&] { return showing("exaccount"); }));
  EXPECT_EQ(manager.linkedBits(), 0);
  play({{"exaccount", "00_button_2"},
        {"dialog", "btn_yes", "Game Centerと連携します。よろしいですか？"},
        {"dialog", "btn_yes", "Game Centerと連携しました。"},
        {"exaccount", "btn_close"}});
  ASSERT_TRUE(frameUntil([&] { return ended(); }));
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
  const std::string key = "gc_rel_" + std::to_string(kPlayerId);
  EXPECT_EQ(payloadsOf(70), (std::vector<std::string>{key}));
  EXPECT_TRUE(accountHost.opened.empty());
  EXPECT_TRUE(logged("hiscore", true)) << "the service chosen";
}

// Here success from 74 is the obstacle: data under the key means the account is taken, so the flow
// shows a notice, goes back to the service screen and never sends 70.
TEST_F(AccountLinkTest, AnAccountWithDataAlreadyReturnsToTheServiceScreen) {
  listTexts(standin, "");
  start(ExternalAccountManager::kLinkRequest);  // 74 answers success: the key's data exists
  play({{"exaccount", "00_button_2"},
        {"dialog", "btn_yes"},
        {"dialog", "btn_yes", "このアカウントには既にデータがあります。"},
        {"exaccount", "btn_close"}});
  ASSERT_TRUE(frameUntil([&] { return ended(); }));
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
  EXPECT_TRUE(payloadsOf(70).empty()) << "nothing linked";
}

TEST_F(AccountLinkTest, UnlinkSendsTheFirstLinkTextOfTheService) {
  listTexts(standin, "tw_rel_x", "gc_rel_first", "gc_rel_second", "mk_rel_abc");
  start(ExternalAccountManager::kLinkRequest);
  ASSERT_TRUE(frameUntil([&] { return showing("exaccount"); }));
  // Four texts make three bits, because the two "gc" entries share one: 256 + 512 + 4096 = 4864.
  EXPECT_EQ(manager.linkedBits(), (1 << 8) | (1 << 9) | (1 << 12));
  for (const char* caution : {"txt_caution_1", "txt_caution_2"}) {
    std::vector<mk::gui::TextNode*> found;
    menus_["exaccount"]->collect(found, nutmeg::NmQID(caution), &mk::gui::GuiObject::asTextNode);
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found.front()->isShownInTree()) << caution << ": the linked service is marked";
  }
  // The same button that links an unlinked service asks to unlink a linked one; the linked bit
  // decides which question appears.
  play({{"exaccount", "00_button_2"},
        {"dialog", "btn_yes", "Game Centerとの連携を解除します。よろしいですか？"},
        {"dialog", "btn_yes", "Game Centerとの連携を解除しました。"},
        {"exaccount", "btn_close"}});
  ASSERT_TRUE(frameUntil([&] { return ended(); }));
  // Of the two "gc" texts only the first listed is sent, and unlinking needs no data check, so 74
  // stays unused.
  EXPECT_EQ(payloadsOf(72), (std::vector<std::string>{"gc_rel_first"}));
  EXPECT_TRUE(payloadsOf(74).empty());
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
}

// A transfer asks for confirmation before it offers the services, and it uses 74 to take the data,
// where a link uses it as a check. Result 1 marks data taken over, against 0 for a flow that ended
// with nothing transferred.
TEST_F(AccountLinkTest, TransferTakesTheDataAfterItsConfirmScreen) {
  start(ExternalAccountManager::kTransferRequest);
  ASSERT_TRUE(frameUntil([&] { return showing("exacconfirm"); }));
  EXPECT_EQ(textOf(menus_["exacconfirm"], "title_top"), "データ引き継ぎ");
  EXPECT_EQ(textOf(menus_["exacconfirm"], "win_comment"), "連携を解除します。よろしいですか？");
  play({{"exacconfirm", "btn_yes"}});
  ASSERT_TRUE(frameUntil([&] { return showing("exaccount"); }));
  EXPECT_EQ(textOf(menus_["exaccount"], "win_comment"), "引き継ぎに使うサービスを選んでください。");
  play({{"exaccount", "00_button_2"}, {"dialog", "btn_yes", "データの引き継ぎが完了しました。"}});
  ASSERT_TRUE(frameUntil([&] { return ended(); }));
  EXPECT_EQ(results, (std::vector<int32_t>{1}));
  EXPECT_EQ(payloadsOf(74), (std::vector<std::string>{"gc_rel_" + std::to_string(kPlayerId)}));
  EXPECT_EQ(accountHost.locks, 0);
  EXPECT_EQ(host.lockCount, 0);
}

// Each way of saying no ends the flow with nothing done, or goes back to the service screen.
TEST_F(AccountLinkTest, DecliningEachDialog) {
  const struct {
    const char* name;
    int32_t kind;
    std::vector<Press> presses;
  } rows[] = {
      {"transfer confirm screen", ExternalAccountManager::kTransferRequest, {{"exacconfirm", "btn_no"}}},
      {"transfer service screen", ExternalAccountManager::kTransferRequest,
       {{"exacconfirm", "btn_yes"}, {"exaccount", "btn_close"}}},
      {"link service screen", ExternalAccountManager::kLinkRequest, {{"exaccount", "btn_close"}}},
      {"link confirm", ExternalAccountManager::kLinkRequest,
       {{"exaccount", "00_button_1"}, {"dialog", "btn_no"}, {"exaccount", "btn_close"}}},
      {"unlink confirm", ExternalAccountManager::kLinkRequest,
       {{"exaccount", "00_button_2"}, {"dialog", "btn_no"}, {"exaccount", "btn_close"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The last row needs a linked "gc" text, so that 00_button_2 leads to the unlink question;
    // with an empty list the same button would offer linking.
    listTexts(standin, std::string(row.name) == "unlink confirm" ? "gc_rel_linked" : "");
    results.clear();
    start(row.kind);
    play(row.presses);
    ASSERT_TRUE(frameUntil([&] { return ended(); }));
    EXPECT_EQ(results, (std::vector<int32_t>{0}));
    EXPECT_EQ(accountHost.locks, 0);
    EXPECT_EQ(host.lockCount, 0);
    // The closing dialogs are run out first, so that the next row starts with no menu objects
    // left.
    frameUntil([] { return !MenuApi::hasObjects(); });
  }
  EXPECT_TRUE(accountHost.opened.empty());
  // Checked after all rows: link, unlink and transfer commands must not have left the client for
  // any of them.
  for (uint32_t command : {70u, 72u, 74u}) EXPECT_TRUE(payloadsOf(command).empty()) << command;
}

// A failure's code shows in the error dialog and reaches the callback.
TEST_F(AccountLinkTest, FailuresShowTheirCodeAndEndTheFlow) {
  // Rows with no presses fail while the accounts are being listed, so the error dialog is the
  // first thing they show. The others have to get past some screens before the failing step.
  const struct {
    const char* name;
    int32_t kind;
    uint32_t command;  // the stand-in's command answering `status` (0: none)
    int32_t status;
    std::vector<Press> presses;
    int32_t expected;
  } rows[] = {
      {"list refused", ExternalAccountManager::kLinkRequest, 76, -5, {}, -5},
      {"client busy", ExternalAccountManager::kLinkRequest, 0, 0, {}, client::kEntryBusy},
      {"link refused", ExternalAccountManager::kLinkRequest, 70, -7,
       {{"exaccount", "00_button_2"}, {"dialog", "btn_yes"}}, -7},
      {"sign-in failed", ExternalAccountManager::kTransferRequest, 0, 0,
       {{"exacconfirm", "btn_yes"}, {"exaccount", "00_button_2"}}, -14046},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = row.name;
    listTexts(standin, "");
    ContentStandin::Script script;
    script.status = row.status;
    if (row.command != 0) standin.setScript(row.command, script);
    // The link command is reached only when 74 reports no data under the key; with the default
    // success the flow would stop at the existing-data notice and -7 would never appear.
    if (name == "link refused") {
      ContentStandin::Script unknownData;
      unknownData.status = -88;
      standin.setScript(74, unknownData);
    }
    platform::steam::StandInSettings store = platform::steam::standInSettings();
    // Written in every row, so a signed-out account cannot carry over from one row to another.
    store.loggedOn = name != "sign-in failed";
    platform::steam::setStandInSettings(store);
    if (name == "client busy") {
      // Answer 0 means the request is under way. It occupies the client, so the flow's own listing
      // is turned away with kEntryBusy.
      ASSERT_EQ(client::checkServer(), 0) << "a request of its own keeps the client";
    }
    results.clear();
    start(row.kind);
    play(row.presses);
    // The dialog shows the code in brackets, "(-5)" for the first row, and the callback receives
    // the same number.
    const std::string codeText = "(" + std::to_string(row.expected) + ")";
    ASSERT_TRUE(frameUntil([&] { return showing("dialog"); }));
    EXPECT_NE(textOf(menus_["dialog"], "win_comment").find(codeText), std::string::npos)
        << textOf(menus_["dialog"], "win_comment");
    play({{"dialog", "btn_yes"}});
    ASSERT_TRUE(frameUntil([&] { return ended(); }));
    EXPECT_EQ(results, (std::vector<int32_t>{row.expected}));
    EXPECT_EQ(accountHost.locks, 0);
    frameUntil([] { return !MenuApi::hasObjects(); });
    if (name == "client busy") {
      // The occupying request has to be polled to its end, or the next row would find the client
      // busy as well.
      ASSERT_TRUE(frameUntil([] { return client::checkServer() != 0; }));
    }
    // An empty script replaces the refusal, so the command no longer answers with this row's
    // status.
    standin.setScript(row.command, {});
  }
}

// Without a token the login ends in "msg_mk_failed" and the flow with nothing done.
TEST_F(AccountLinkTest, ALoginWithoutATokenFails) {
  const struct {
    const char* name;
    const char* host;
    bool viewOpens;
  } rows[] = {
      {"the view closed", "account.example", true},
      {"no account host set", "", false},
      {"a host setting that is more than a host", "account.example/evil?", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    accountHost.host = row.host;
    accountHost.opened.clear();
    // Emptied so that a callback found at the end of the row belongs to a view this row opened.
    accountHost.events = nullptr;
    results.clear();
    start(ExternalAccountManager::kTransferRequest);
    play({{"exacconfirm", "btn_yes"}, {"exaccount", "00_button_1"}});
    if (row.viewOpens) {
      ASSERT_TRUE(frameUntil([&] { return manager.state() == 8; }));
      EXPECT_EQ(accountHost.opened, (std::vector<std::string>{kLoginPage}));
      webEvent(mk::gui::kGuiWebViewLoaded, kLoginPage);
      webEvent(mk::gui::kGuiWebViewScriptResult, "");
      for (int i = 0; i < 5; ++i) tick();
      EXPECT_EQ(manager.state(), 8) << "an empty result waits for the player";
      webEvent(mk::gui::kGuiWebViewClosed, "");
    } else {
      // With an unusable host setting no address can be built, so the flow goes to the failure
      // message without opening a view.
      EXPECT_TRUE(accountHost.opened.empty());
    }
    play({{"dialog", "btn_yes", "ログインできませんでした。"}});
    ASSERT_TRUE(frameUntil([&] { return ended(); }));
    EXPECT_EQ(results, (std::vector<int32_t>{0}));
    EXPECT_EQ(accountHost.locks, 0);
    // A late event of the closed page changes nothing.
    if (accountHost.events) accountHost.events(mk::gui::kGuiWebViewScriptResult, "late-token");
    // The flow is over, so a result arriving now must not bring it back to work with a login
    // marked as done.
    EXPECT_FALSE(manager.loginDone() && manager.state() != 0);
    frameUntil([] { return !MenuApi::hasObjects(); });
  }
  EXPECT_TRUE(payloadsOf(74).empty());
  EXPECT_FALSE(logged("late-token"));
}

// A service without a step of its own in the flow (a layout offering more services) ends it.
TEST_F(AccountLinkTest, ServicesWithoutAStepEndTheFlowUnlocked) {
  const struct {
    int32_t kind;
    int32_t service;
  } rows[] = {
      {ExternalAccountManager::kLinkRequest, 11},
      {ExternalAccountManager::kTransferRequest, 11},
      {ExternalAccountManager::kTransferRequest, 12},
  };
  // Each row ends with nothing done and both lock counts at zero, although the service was chosen
  // on a regular screen.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.service);
    results.clear();
    start(row.kind);
    // A transfer shows its confirm screen before the services, a link does not.
    if (row.kind == ExternalAccountManager::kTransferRequest) play({{"exacconfirm", "btn_yes"}});
    ASSERT_TRUE(frameUntil([&] { return showing("exaccount"); }));
    std::vector<mk::gui::ButtonComponentNode*> buttons;
    menus_["exaccount"]->collect(buttons, nutmeg::NmQID("00_button_1"), &mk::gui::GuiObject::asButtonComponentNode);
    ASSERT_FALSE(buttons.empty());
    // The button's action names the service number, so "select_11" makes an ordinary click choose
    // service 11. The change stays in the loaded menu, and each row overwrites it.
    buttons.front()->setActionParam(nutmeg::NmQID(("select_" + std::to_string(row.service)).c_str()));
    ASSERT_TRUE(click(menus_["exaccount"], "00_button_1"));
    ASSERT_TRUE(frameUntil([&] { return ended(); }));
    // The chosen number can still be read after the flow has ended.
    EXPECT_EQ(manager.service(), row.service);
    EXPECT_EQ(results, (std::vector<int32_t>{0}));
    EXPECT_EQ(accountHost.locks, 0);
    EXPECT_EQ(host.lockCount, 0);
    frameUntil([] { return !MenuApi::hasObjects(); });
  }
  for (uint32_t command : {70u, 72u, 74u}) EXPECT_TRUE(payloadsOf(command).empty()) << command;
}

TEST_F(AccountLinkTest, AServiceWithoutAShortCodeIsAnAssertion) {
  const bool debug = frame::debugSwitch();
  // Switched on so that the failed assertion is reported on stderr, where the test captures it;
  // the former value is put back before the checks.
  frame::setDebugSwitch(true);
  ::testing::internal::CaptureStderr();
  for (int32_t service : {0, 7, 13, -1}) {
    // A service without a short code has no link text to build, so both calls answer -1 before any
    // dialog is opened.
    EXPECT_EQ(manager.confirmLink(service), -1) << service;
    EXPECT_EQ(manager.confirmUnlink(service), -1) << service;
  }
  const std::string reports = ::testing::internal::GetCapturedStderr();
  frame::setDebugSwitch(debug);
  EXPECT_NE(reports.find("ss[0] != 0"), std::string::npos) << reports;
  EXPECT_FALSE(MenuApi::hasObjects()) << "no dialog opened";
  EXPECT_EQ(manager.dialog(), 0);
}

// The setting names no port, so 443 counts and 8443 does not. The host ends at "/", "?" or the end
// of the address, and whatever stands before an "@" is not the host.
TEST(AccountLinkPages, OnlyHttpsPagesOfTheAccountHostCount) {
  const struct {
    const char* address;
    bool counts;
  } rows[] = {
      {"https://account.example/id/login?mode_token=1", true},
      {"HTTPS://ACCOUNT.example", true},
      {"https://account.example:443/", true},
      {"https://account.example?x=1", true},
      {"http://account.example/id/login", false},
      {"https://account.example:8443/", false},
      {"https://account.example.evil/", false},
      {"https://evil.example/account.example", false},
      {"https://account.example@evil.example/", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ExternalAccountManager::isAccountPage(row.address, "account.example"), row.counts) << row.address;
  // An empty setting matches no page at all, so a missing configuration cannot let one through.
  EXPECT_FALSE(ExternalAccountManager::isAccountPage("https://account.example/", ""));
  EXPECT_EQ(ExternalAccountManager::loginPageAddress("account.example:8443"),
            "https://account.example:8443/id/login?mode_token=1");
  // A path, a blank, a user part or a fragment would change which address results, so each gives
  // an empty string instead of a page; a port, as in the case above, is allowed.
  for (const char* bad : {"", "account.example/x", "a b", "user@account.example", "account.example#"})
    EXPECT_EQ(ExternalAccountManager::loginPageAddress(bad), "") << bad;
}

// In the program the web view is the desktop's browser: the login page is handed to it and the view
// reports itself closed, so a mosk ID transfer ends in its failure message with nothing done.
TEST(AccountLinkInTheProgram, MoskIdEndsInLoginFailedThroughTheDesktopBrowser) {
  // Restores the clock in its destructor, so it is set back even when an assertion leaves the test
  // early.
  const struct ManualClock {
    ManualClock() { mk::sound::clock::setManual(true); }
    ~ManualClock() { mk::sound::clock::setManual(false); }
  } manualSound;
  // Makes each loaded menu known to the menu API, so it has to be installed as the behavior before
  // the three loadMenu calls.
  struct Registrar final : mk::gui::IGuiBehavior {
    void onLoadedMenu(mk::gui::GuiMenu* menu) override {
      MenuApi::registerMenu(menu);
      MenuApi::applyMenuPriority(menu);
    }
  } registrar;
  std::vector<std::string> browser;
  platform::os::setOpenUrlHook([&browser](const std::string& url) {
    browser.push_back(url);
    return true;
  });
  ContentStandin standin;
  ASSERT_TRUE(standin.ready());
  testing::ProgramFolderWithLabel program("dev");  // "brisk.config" is read outside the release build
  testing::MainFrameFixture fixture(frame::programServices(), 0, true);
  // The system menus and strings as the boot archive brings them, and the account host setting.
  const fs::path data = fs::path(fixture.folder().path()) / "data";
  // The files are put in place before the fixture is initialised.
  fs::create_directories(data / ".brisk/zpk");
  fs::copy(fs::path(BRISK_BOOTDATA_DIR) / "gui", data / ".brisk/gui", fs::copy_options::recursive);
  fs::copy_file(fs::path(SYSTEM_STRING_DIR) / "jp/brisksysteminternalstring.zpk",
                data / ".brisk/zpk/brisksysteminternalstring.zpk");
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before initialise runs.
  std::ofstream(data / "brisk.config") << "brisk {\naccount_host: account.example\n}\n";
  ASSERT_EQ(fixture.initialise(), 1);
  frame::MainFrame& main = fixture.frame();
  mk::gui::GuiManager* gui = main.guiManager();
  ASSERT_NE(gui, nullptr);
  main.setupGui(main);  // as a framework sub-frame sets the manager up for its screens
  main.setContentServerAddress("127.0.0.1", standin.basePort());
  client::startClient(&main);
  MenuApi::setHost(nullptr);
  MenuApi::initialize();
  gui->setBehavior(&registrar);
  mk::gui::GuiMenu* dialog = gui->loadMenu("dialog.xml");
  mk::gui::GuiMenu* screen = gui->loadMenu("exaccount.xml");
  mk::gui::GuiMenu* confirm = gui->loadMenu("exacconfirm.xml");
  ASSERT_TRUE(dialog != nullptr && screen != nullptr && confirm != nullptr);

  std::vector<int32_t> results;
  ExternalAccountManager& manager = main.accountManager();
  ASSERT_TRUE(manager.request(ExternalAccountManager::kTransferRequest, [&](int32_t r) { results.push_back(r); }));
  int answered = 0;
  // The same order as the fixture's frame, flow, menu API, GUI, but with the program's own manager
  // and its presentation.
  const auto tick = [&] {
    manager.update();
    MenuApi::update(0.1f);
    gui->update(0.1);
    main.gui()->present();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Returns the dialog's text. A lambda with a result cannot use the ASSERT macros, so a timeout
  // comes back as "<never shown>" and fails the caller's comparison.
  const auto press = [&](mk::gui::GuiMenu* menu, const char* button) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const menu::MenuObject* object = MenuApi::find(manager.dialog());
      if (object != nullptr && object->handle != answered && object->state == 4 && object->menu == menu) break;
      if (std::chrono::steady_clock::now() > deadline) return std::string("<never shown>");
      tick();
    }
    EXPECT_EQ(main.input().lockCount(), 2) << "the flow's lock and the dialog's";
    // Read before the click, since afterwards the dialog is on its way out.
    const std::string text = testing::MenuApiFixture::textOf(menu, "win_comment");
    answered = manager.dialog();
    EXPECT_TRUE(testing::MenuApiFixture::click(menu, button));
    return text;
  };
  press(confirm, "btn_yes");
  press(screen, "00_button_1");
  EXPECT_EQ(press(dialog, "btn_yes"), "ログインできませんでした。");
  EXPECT_EQ(browser, (std::vector<std::string>{"https://account.example/id/login?mode_token=1"}));
  // The callback comes some frames after the last press; 200 frames is the limit, and the next
  // line fails if it never came.
  for (int i = 0; i < 200 && results.empty(); ++i) tick();
  EXPECT_EQ(results, (std::vector<int32_t>{0}));
  EXPECT_EQ(main.input().lockCount(), 0);
  EXPECT_TRUE(main.webViewDone());
  EXPECT_TRUE(standin.arrivals().size() >= 1u) << "the linked accounts were listed";
  // Without a token there is no key to send, so the transfer command must be absent while the
  // listing is there.
  for (const ContentStandin::Arrival& arrival : standin.arrivals()) EXPECT_NE(arrival.command, 74u);

  while (MenuApi::finalize() == 0) gui->update(0.1);
  MenuApi::setHost(nullptr);
  main.restoreGui(main);
  // The client was started with `main`, so it is stopped while that object still exists.
  client::stopClient();
  // The hook refers to the local `browser` list and has to be gone before the list is.
  platform::os::setOpenUrlHook({});
}

}  // namespace
}  // namespace brisk::fw
