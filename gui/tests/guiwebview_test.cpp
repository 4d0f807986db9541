/*
 * Drives the web view calls of GuiSystem with a recording hook in place of the desktop browser,
 * and checks the curve values of GuiEase. An accepted address goes to the hook inside openWebView,
 * while the callback waits for the next present and is then called once with code 4 and an empty
 * text, whether or not a browser took the page. The tests therefore read opened right after an
 * open, and events after a present. The hook and the system live as long as one test's fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/core/guiease.h"
#include "gui/core/guisystem.h"
#include "platform/os/open_url.h"

namespace mk::gui {
namespace {

// A GUI system whose desktop browser is the open-url hook: every address handed over is kept.
class GuiWebViewTest : public ::testing::Test {
protected:
  GuiWebViewTest() {
    system = new GuiSystem;
    system->initialize();
    platform::os::setOpenUrlHook([this](const std::string& url) {
      opened.push_back(url);
      return handOverWorks;
    });
  }
  // The hook holds this fixture's address, so it is cleared before opened and handOverWorks go
  // away.
  ~GuiWebViewTest() override {
    platform::os::setOpenUrlHook({});
    system->finalize();
  }
  GuiWebViewCallback recorder(const std::string& name) {
    return [this, name](int32_t code, const std::string& text) { events.push_back(name + " " + std::to_string(code) + " '" + text + "'"); };
  }

  GuiSystem* system;
  std::vector<std::string> opened;
  std::vector<std::string> events;
  // The hook reads this on each call, so a test can change the opener's answer between two opens.
  bool handOverWorks = true;
};

TEST_F(GuiWebViewTest, APageGoesToTheBrowserAndClosesOnceAtTheNextPresent) {
  system->openWebView("https://account.example/id/login?mode_token=1&名前=値", recorder("a"));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://account.example/id/login?mode_token=1&名前=値"}));
  EXPECT_TRUE(events.empty()) << "nothing is reported before the render thread's pump";
  system->present();
  system->present();
  EXPECT_EQ(events, (std::vector<std::string>{"a 4 ''"}));
  // Closed again: a new page opens.
  system->openWebView("http://example.com/", recorder("b"));
  system->present();
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(events.back(), "b 4 ''");
}

TEST_F(GuiWebViewTest, RefusedOrFailedPagesStillReportClosedOnce) {
  const struct {
    const char* url;
    bool works;
    size_t handedOver;
  } rows[] = {
      {"file:///etc/passwd", true, 0},
      {"javascript:alert(1)", true, 0},
      {"https://example.com/ space", true, 0},
      {"https://example.com/", false, 1},  // the opener failed
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    opened.clear();
    events.clear();
    handOverWorks = row.works;
    system->openWebView(row.url, recorder("x"));
    // The first three addresses never reach the hook. The last one does and gets false back, yet
    // the report below is the same for all four.
    EXPECT_EQ(opened.size(), row.handedOver);
    system->present();
    system->present();
    EXPECT_EQ(events, (std::vector<std::string>{"x 4 ''"}));
  }
}

TEST_F(GuiWebViewTest, ASecondOpenBeforeThePumpOnlyReplacesTheCallback) {
  system->openWebView("https://a.example/", recorder("first"));
  system->openWebView("https://b.example/", recorder("second"));
  // The second address is dropped, not queued: the first page still counts as open until the
  // present.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/"}));
  system->present();
  EXPECT_EQ(events, (std::vector<std::string>{"second 4 ''"}));
}

TEST_F(GuiWebViewTest, ScriptsAndClosingWithoutAPageReportNothing) {
  system->openWebView("https://a.example/", recorder("a"));
  system->present();
  events.clear();
  system->runWebViewScript("f();");
  system->closeWebView();
  system->present();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(system->getWebViewText(), "");
  // A callback that opens the next page from inside the report gets that page's report a frame later.
  system->openWebView("https://a.example/", [this](int32_t code, const std::string&) {
    events.push_back("chain " + std::to_string(code));
    // The entry above is pushed first, so the size is 1 on the first report and only that report
    // opens a page.
    if (events.size() == 1) system->openWebView("https://b.example/", recorder("next"));
  });
  system->present();
  system->present();
  EXPECT_EQ(events, (std::vector<std::string>{"chain 4", "next 4 ''"}));
}

TEST(GuiEase, Shapes) {
  // Types 0 and 7 move evenly: from 2 to 4 at 0.75 gives 2 + 2 * 0.75 = 3.5. Type 1 starts fast:
  // sin(pi / 4) of the way from 0 to 2 is about 1.414. Type 2 starts slowly: 1 - sin(pi / 4) of
  // the way from 0 to 1 is about 0.293.
  const struct {
    int type;
    float from, to, t, value;
  } rows[] = {
      {3, 10.0f, 30.0f, 0.5f, 20.0f},  // the midpoint
      {1, -4.0f, 8.0f, 1.0f, 8.0f},
      {1, 0.0f, 2.0f, 0.5f, 2.0f * std::sin(0.5f * 1.5707964f)},
      {2, 0.0f, 1.0f, 0.5f, std::sin(-0.5f * 1.5707964f) + 1.0f},
      {2, 5.0f, 9.0f, 0.0f, 5.0f},
      {0, 2.0f, 4.0f, 0.25f, 2.5f},  // linear
      {7, 2.0f, 4.0f, 0.75f, 3.5f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type) + " t " + std::to_string(row.t));
    EXPECT_NEAR(GuiEase(row.type, row.from, row.to, row.t), row.value, 1e-5);
  }
}

}  // namespace
}  // namespace mk::gui
