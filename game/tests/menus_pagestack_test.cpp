// The page stack and the menu-page life cycle over recording pages and screens (no GUI: a screen's
// opened and hidden flags are set by the test as the screen manager would).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/menus/menupage.h"
#include "game/menus/pagestack.h"
#include "game/menus/uiscreen.h"

namespace brisk::game {
namespace {

using Log = std::vector<std::string>;

class RecordingScreen : public UiScreen {
public:
  RecordingScreen(Log* log, std::string name) : UiScreen(nullptr), log_(log), name_(std::move(name)) {}
  void show(bool immediate, bool openClose) override {
    log_->push_back(name_ + ".show" + (immediate ? "!" : "") + (openClose ? "" : "?"));
    closed = 0;
  }
  void hide(bool immediate, bool openClose) override {
    log_->push_back(name_ + ".hide" + (immediate ? "!" : "") + (openClose ? "" : "?"));
  }

private:
  Log* log_;
  std::string name_;
};

class RecordingPage : public MenuPage {
public:
  RecordingPage(Log* log, std::string name) : MenuPage(nullptr), log_(log), name_(std::move(name)) {}
  RecordingScreen* addScreen() {
    screens_.push_back(std::make_unique<RecordingScreen>(log_, name_ + "s" + std::to_string(screens_.size())));
    adoptScreen(screens_.back().get());
    return screens_.back().get();
  }
  void hideScreensNow() {
    for (auto& screen : screens_) screen->closed = 1;
  }

  bool onLoad() override {
    log_->push_back(name_ + ".onLoad");
    return loadAnswer;
  }
  void onClosed() override { log_->push_back(name_ + ".onClosed"); }
  void onActiveChanged(bool active) override { log_->push_back(name_ + (active ? ".active" : ".inactive")); }
  void update(PageContext& context, float) override {
    if (context.inFront) ++frontUpdates;
    if (pushOnUpdate != nullptr) {
      context.push(pushOnUpdate);
      pushOnUpdate = nullptr;
    }
  }
  void keyDown(PageContext& context, int32_t key, uint32_t) override { events.push_back(tag(context, "key", key)); }
  void keyUp(PageContext& context, int32_t key, uint32_t) override { events.push_back(tag(context, "keyup", key)); }
  void pointerEvent(PageContext& context, int32_t a, int32_t, uint64_t, uint64_t) override {
    events.push_back(tag(context, "pointer", a));
  }
  void touchBegan(PageContext& context, const int32_t* xs, const int32_t*, int32_t, uint8_t&) override {
    events.push_back(tag(context, "touch", xs[0]));
  }
  void wheel(PageContext& context, float delta, uint32_t) override {
    events.push_back(tag(context, "wheel", int32_t(delta)));
  }

  bool loadAnswer = true;
  MenuPage* pushOnUpdate = nullptr;
  int frontUpdates = 0;
  std::vector<std::string> events;

private:
  static std::string tag(const PageContext& context, const char* what, int32_t value) {
    return std::string(what) + std::to_string(value) + (context.inFront ? "+" : "-");
  }
  Log* log_;
  std::string name_;
  std::vector<std::unique_ptr<RecordingScreen>> screens_;
};

TEST(PageStack, PushOpensActivatesAndLocksTheScreensOfThePagesBelow) {
  Log log;
  RecordingPage a(&log, "a"), b(&log, "b");
  UiScreen* as = a.addScreen();
  UiScreen* bs = b.addScreen();
  PageStack stack;
  stack.push(&a);
  stack.push(&b);
  EXPECT_EQ(log, (Log{"as0.show", "a.active", "a.inactive", "bs0.show", "b.active"}));
  EXPECT_EQ(as->lockMask(), MenuPage::kInputLockBit);
  EXPECT_EQ(bs->lockMask(), 0u);
  EXPECT_FALSE(a.isActive());
  EXPECT_TRUE(b.isActive());
  EXPECT_FALSE(a.isClosed());
  // A page pushed again while still open does not show its screens again.
  log.clear();
  stack.push(&b);
  EXPECT_EQ(log, (Log{"b.inactive", "b.active"}));
}

TEST(PageStack, ACloseRequestedUnderAnotherPageWaitsUntilThePageIsTheActiveTop) {
  Log log;
  RecordingPage a(&log, "a"), b(&log, "b");
  a.addScreen();
  b.addScreen();
  PageStack stack;
  stack.push(&a);
  stack.push(&b);
  a.requestClose();
  EXPECT_EQ(a.closeState(), MenuPage::kCloseRequested);
  stack.update(0.016f);
  EXPECT_EQ(a.closeState(), MenuPage::kCloseRequested);
  log.clear();
  b.requestClose();
  EXPECT_EQ(log, (Log{"b.inactive", "bs0.hide"}));
  stack.update(0.016f);  // b's screens still hiding
  EXPECT_EQ(stack.size(), 2u);
  b.hideScreensNow();
  log.clear();
  stack.update(0.016f);
  // b closed and left; a, stepped before b in this pass, starts its deferred close in the next
  // frame, the first one in which it is the active top.
  EXPECT_EQ(log, (Log{"b.onClosed", "a.active"}));
  EXPECT_EQ(stack.size(), 1u);
  log.clear();
  stack.update(0.016f);
  EXPECT_EQ(log, (Log{"as0.hide"}));
  EXPECT_TRUE(a.isClosing());
  EXPECT_TRUE(a.isActive());  // not deactivated on the deferred path while it closes
  a.hideScreensNow();
  log.clear();
  stack.update(0.016f);
  EXPECT_EQ(stack.size(), 0u);
  EXPECT_TRUE(a.isClosed());
  // Off the stack it is active no more (its screens locked again).
  EXPECT_FALSE(a.isActive());
  EXPECT_EQ(log, (Log{"a.onClosed", "a.inactive"}));
}

TEST(PageStack, CloseAllClosesThePagesOneByOneFromTheTop) {
  Log log;
  RecordingPage pages[3] = {{&log, "a"}, {&log, "b"}, {&log, "c"}};
  PageStack stack;
  for (RecordingPage& page : pages) {
    page.addScreen();
    stack.push(&page);
  }
  log.clear();
  stack.closeAll();
  EXPECT_EQ(log, (Log{"c.inactive", "cs0.hide"}));
  EXPECT_EQ(pages[1].closeState(), MenuPage::kCloseRequested);
  EXPECT_EQ(pages[0].closeState(), MenuPage::kCloseRequested);
  for (int i = 2; i >= 0; --i) {
    // The page's screens play their hide transition; nothing below starts closing meanwhile.
    stack.update(0.016f);
    EXPECT_EQ(stack.size(), size_t(i + 1));
    for (int below = 0; below < i; ++below) EXPECT_FALSE(pages[below].isClosing());
    pages[i].hideScreensNow();
    stack.update(0.016f);
    EXPECT_EQ(stack.size(), size_t(i));
    EXPECT_TRUE(pages[i].isClosed());
    if (i > 0) {
      stack.update(0.016f);
      EXPECT_TRUE(pages[i - 1].isClosing());
    }
  }
}

TEST(PageStack, APageThatPushesInTheFrameItsCloseCompletesStaysOnTheStack) {
  Log log;
  RecordingPage a(&log, "a"), b(&log, "b");
  PageStack stack;
  stack.push(&a);
  a.requestClose();  // no screens: closes within its next step
  EXPECT_TRUE(a.isClosing());
  // a is still the top when it steps, but closing: its context is not in front, so its push is
  // ignored, and a is removed.
  a.pushOnUpdate = &b;
  stack.update(0.016f);
  EXPECT_EQ(stack.size(), 0u);
  EXPECT_EQ(b.isClosed(), true);

  // A page in front whose close completes in the step: the deferred path keeps it in front.
  RecordingPage c(&log, "c"), d(&log, "d");
  stack.push(&c);
  stack.push(&d);
  c.requestClose();
  d.requestClose();
  stack.update(0.016f);  // d closes (no screens) and leaves; c is the active top again
  ASSERT_EQ(stack.size(), 1u);
  c.pushOnUpdate = &b;
  stack.update(0.016f);  // c's close completes and c pushes b in the same step
  EXPECT_TRUE(c.isClosed());
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack.top(), &b);
  EXPECT_EQ(b.frontUpdates, 1);  // pushed during the pass, stepped in the same frame
  // In the next frame c leaves from under b, which stays open, active and in front.
  stack.update(0.016f);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.top(), &b);
  EXPECT_FALSE(b.isClosed());
  EXPECT_TRUE(b.isActive());
  EXPECT_FALSE(c.isActive());
  EXPECT_EQ(b.frontUpdates, 2);
}

TEST(PageStack, APageWithoutScreensClosesInTheStepThatProcessesItsClose) {
  Log log;
  RecordingPage a(&log, "a");
  PageStack stack;
  stack.push(&a);
  a.requestClose();
  log.clear();
  stack.update(0.016f);
  EXPECT_EQ(log, (Log{"a.onClosed"}));
  EXPECT_EQ(stack.size(), 0u);
  EXPECT_EQ(a.closeState(), MenuPage::kNoClose);
  // A closed page ignores further close requests; pushed again it opens again.
  a.requestClose();
  EXPECT_EQ(a.closeState(), MenuPage::kNoClose);
}

TEST(PageStack, KeysReachOnlyTheTopPageInFrontTouchesEveryPage) {
  Log log;
  RecordingPage a(&log, "a"), b(&log, "b");
  b.addScreen();
  PageStack stack;
  stack.keyDown(32, 0);  // an empty stack drops events
  stack.push(&a);
  stack.push(&b);
  const int32_t xs[] = {7}, ys[] = {8};
  uint8_t handled = 0;
  stack.keyDown(257, 0);
  stack.keyUp(256, 0);
  stack.pointerEvent(3, 0, 0, 0);
  stack.touchBegan(xs, ys, 1, handled);
  stack.wheel(2.0f, 0);
  EXPECT_EQ(a.events, (std::vector<std::string>{"touch7-", "wheel2-"}));
  EXPECT_EQ(b.events, (std::vector<std::string>{"key257+", "keyup256+", "pointer3+", "touch7+", "wheel2+"}));
  b.events.clear();
  b.requestClose();
  stack.keyDown(257, 0);
  stack.pointerEvent(3, 0, 0, 0);
  stack.touchBegan(xs, ys, 1, handled);
  EXPECT_EQ(b.events, (std::vector<std::string>{"touch7-"}));
}

TEST(MenuPage, AParentLoadsWhenEveryChildHasAndPollsAllChildrenEachCall) {
  Log log;
  RecordingPage parent(&log, "p"), first(&log, "x"), second(&log, "y");
  parent.addChild(&first);
  parent.addChild(&second);
  UiScreen* screen = parent.addScreen();
  first.loadAnswer = false;
  second.loadAnswer = false;
  EXPECT_FALSE(parent.load());
  EXPECT_EQ(log, (Log{"p.onLoad", "x.onLoad", "y.onLoad"}));
  second.loadAnswer = true;
  log.clear();
  EXPECT_FALSE(parent.load());
  EXPECT_EQ(log, (Log{"x.onLoad", "y.onLoad"}));
  first.loadAnswer = true;
  EXPECT_FALSE(parent.load());  // children done, the screen not open yet
  EXPECT_EQ(parent.loadState(), MenuPage::kLoading);
  screen->ready = 1;
  EXPECT_TRUE(parent.load());
  EXPECT_EQ(parent.loadState(), MenuPage::kLoaded);
  EXPECT_TRUE(parent.unload());
  EXPECT_EQ(parent.loadState(), MenuPage::kUnloaded);
  EXPECT_EQ(first.loadState(), MenuPage::kUnloaded);
}

TEST(MenuPage, FinishClosesASuspendedPageWithItsScreensHiddenAtOnce) {
  Log log;
  RecordingPage a(&log, "a");
  UiScreen* screen = a.addScreen();
  PageStack stack;
  stack.push(&a);
  // Never suspended: true at once, nothing changes.
  log.clear();
  EXPECT_TRUE(a.finish());
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(a.isActive());

  a.suspend();
  EXPECT_EQ(screen->lockMask(), MenuPage::kInputLockBit);
  EXPECT_TRUE(a.isSuspended());
  EXPECT_FALSE(a.finish());
  EXPECT_EQ(log, (Log{"a.inactive", "as0.hide!"}));
  EXPECT_FALSE(a.finish());
  a.hideScreensNow();
  stack.update(0.016f);
  EXPECT_TRUE(a.finish());
  EXPECT_FALSE(a.isSuspended());
  EXPECT_EQ(stack.size(), 0u);
}

}  // namespace
}  // namespace brisk::game
