// The game's application object and what it tells the framework about the product.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "brisk/tests/mainframe_test_support.h"
#include "brisk/game/applicationinfo.h"
#include "game/app/gameapplication.h"
#include "game/app/gamesystem.h"
#include "game/tests/app_gamesystem_support.h"
#include "brisk/fw/frame/framecallbacks.h"
#include "brisk/fw/util/keysettings.h"

namespace brisk::game {
namespace {

// A miss answers an empty string and not a null pointer. An unknown language, another key, a key
// in capitals, an empty key and a null key all take that path.
TEST(ApplicationInfo, DisplayNamesByLanguageAndKey) {
  const struct {
    int language;
    const char* key;
    // True where the text has to be non-empty; the wording of the name itself is not checked.
    bool named;
  } rows[] = {{0, "appdispname", true},  {2, "appdispname", true},  {10, "appdispname", true},
              {11, "appdispname", false}, {-1, "appdispname", false}, {0, "appname", false},
              {0, "APPDISPNAME", false},  {0, "", false},            {0, nullptr, false}};
  for (const auto& row : rows) {
    // A null key gets a word of its own, since adding a null character pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::to_string(row.language) + " " + (row.key ? row.key : "(null)"));
    const char* text = getApplicationString(row.language, row.key);
    // Fatal, because the strlen on the next line would read through a null pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text) > 0, row.named) << text;
  }
}

// Four platforms share one data name and "air" keeps its own. The comparison is exact, so "WIN"
// counts as unknown, and a null name is answered like an unknown one.
TEST(ApplicationInfo, PlatformDataNames) {
  const struct {
    const char* platform;
    const char* data;
  } rows[] = {{"win", "win"},         {"ios", "win"},    {"android", "win"}, {"osx", "win"},
              {"air", "air"},         {"linux", "unknown"}, {"WIN", "unknown"}, {"", "unknown"},
              {nullptr, "unknown"}};
  for (const auto& row : rows) EXPECT_STREQ(getPlatformDataName(row.platform), row.data) << (row.platform ? row.platform : "(null)");
}

TEST(ApplicationInfo, LanguagesIdentifierMakerAndFirstWindowSize) {
  const int* languages = getSupportedLanguages();
  EXPECT_EQ(languages[0], 2);
  EXPECT_EQ(languages[1], 0);
  // The list carries no count, so its end is a value that cannot be a language: 10 still has a
  // display name in the test above, 11 has none.
  EXPECT_GT(languages[2], 10) << "the list ends after English and Japanese";

  // Width in the upper 32 bits, height in the lower: 1280 shifted up by 32, then 750 put in. The
  // cast comes first because shifting a 32-bit int by 32 is undefined.
  EXPECT_EQ(getInitialScreenSize(), uint64_t(1280) << 32 | 750u);
  EXPECT_EQ(initialScreenWidth(), 1280);
  EXPECT_EQ(initialScreenHeight(), 750);

  const std::string id = getApplicationId();
  EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2) << id;
  // On two character pointers EXPECT_EQ compares addresses, so the first entry has to be the very
  // string getApplicationId returns. The next test compares the text.
  EXPECT_EQ(getApplicationIdRef()[0], getApplicationId());
  EXPECT_GT(getApplicationNumber(), 0u);
  EXPECT_STREQ(getMakerName(0), getMakerName(10)) << "the language is not used";
  EXPECT_GT(std::strlen(getMakerName(0)), 0u);
}

// The identifiers an inf.dat may name: the game's own, twice.
TEST(StartupData, TheGameListsItsIdentifierTwice) {
  EXPECT_STREQ(getApplicationId(), "jp.pvto.qel03");
  EXPECT_STREQ(getApplicationIdRef()[1], "jp.pvto.qel03");
  // A null pointer closes the list, so a reader can walk it without knowing its length.
  EXPECT_EQ(getApplicationIdRef()[2], nullptr);
}

TEST(ApplicationInfo, TheKeyIsAKeySetting) {
  // The settings outlive the test, so it starts from the built-in values and goes back to them at
  // the end; an override left behind would change the key for later tests.
  fw::util::resetKeySettings();
  const std::string key = getApplicationKey();
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  // The lookup is asked by setting name, and an empty optional leaves that setting alone. One name
  // is answered here, so the count of settings applied is 1.
  EXPECT_EQ(fw::util::applyKeySettingOverrides([](const char* name) -> std::optional<std::string> {
              if (std::strcmp(name, "application_key") == 0) return "0123456789ABCDEF0123456789abcdef";
              return std::nullopt;
            }),
            1);
  // The override was given with capitals in its first half and comes back all in lower case, in
  // the same form as the built-in key.
  EXPECT_EQ(getApplicationKey(), "0123456789abcdef0123456789abcdef");
  fw::util::resetKeySettings();
  EXPECT_EQ(getApplicationKey(), key);
}

// ---- the application object

using fw::frame::CallbackList;
using testing::GameBench;
using testing::ViewCalls;

// The application object making its game system over the bench, reset for the next test.
struct BenchApplication {
  explicit BenchApplication(GameBench& bench) : app(Application::instance()) {
    // The maker holds a reference to the bench, so a test has to declare its bench before this
    // object. Locals end in reverse order, and the system is then taken down while the bench still
    // stands.
    app.setSystemMaker([&bench] { return std::make_unique<GameSystem>(bench.parts()); });
  }
  ~BenchApplication() {
    // A test that has already finalized has no system left and skips the loop; one that stopped
    // early at a failed ASSERT still gets its system removed here.
    if (Application::system()) {
      while (app.finalize() == 0) {
      }
    }
    // The application object lives on after the test, and a maker left in it would refer to a
    // bench that is gone.
    app.setSystemMaker(nullptr);
  }
  // Polls initialize until it answers 1; the number of calls.
  int start() {
    // Starts at 1 because the loop condition makes a call before the first increment: if the sixth
    // call answers 1, five increments have run and the result is 6. A start that never ends gives
    // up at 5000 calls, after about a second or more of sleeping.
    int calls = 1;
    for (; app.initialize() == 0 && calls < 5000; ++calls) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return calls;
  }
  Application& app;
};

// Calling instance() is what makes and registers the object, so it comes before the framework is
// asked. A second call has to give the same object.
TEST(GameApplication, IsRegisteredWithTheFrameworkWhenMade) {
  Application& app = Application::instance();
  EXPECT_EQ(fw::getApplication(), &app);
  EXPECT_EQ(&Application::instance(), &app);
  EXPECT_FALSE(fw::isWindowlessMode());
}

TEST(GameApplication, StartUpCreatesTheSystemOnceAndShutdownDeletesIt) {
  GameBench bench("brisk {\n}\nqel {\nboot_view: title\n}\n");
  BenchApplication application(bench);
  Application& app = application.app;
  EXPECT_EQ(Application::system(), nullptr);
  // The first call makes the system and answers 0, meaning call again; startStep goes to 1 here
  // and to 2 once initialize has answered 1.
  EXPECT_EQ(app.initialize(), 0);
  EXPECT_EQ(app.startStep(), 1);
  GameSystem* game = Application::system();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(GameSystem::get(), game);
  EXPECT_EQ(fw::util::SystemConfig::main().appConfigSection(), "qel");
  EXPECT_GE(application.start(), 6) << "step 0, then the system's own five calls at least";
  EXPECT_EQ(app.startStep(), 2);
  for (int again = 0; again < 3; ++again) {
    EXPECT_EQ(app.initialize(), 1);
    EXPECT_EQ(Application::system(), game) << "nothing new is made";
  }
  EXPECT_EQ(app.update(0.0f), 0);
  // The leading number is the view's id: the boot view "title" is 2, while the default bench of
  // the later tests logs 1. The switch and the first update fall in the same frame.
  EXPECT_EQ(bench.calls, (ViewCalls{"2 enter", "2 update"}));

  // The call that deletes the system still answers 0, and 1 comes from the next one, when nothing
  // is left. A caller polling for 1 therefore makes one call more than the work needs.
  EXPECT_EQ(app.finalize(), 0);
  EXPECT_EQ(Application::system(), nullptr);
  EXPECT_EQ(GameSystem::get(), nullptr);
  EXPECT_EQ(bench.calls.back(), "2 leave");
  EXPECT_EQ(app.finalize(), 1);
  EXPECT_EQ(app.finalize(), 1);
  // A later run of the application sub-frame starts a new game system.
  EXPECT_EQ(app.initialize(), 0);
  // A finished start answers 1 and makes nothing, as the loop above showed, so finalize must also
  // have put the start step back for this call to make a new system.
  EXPECT_NE(Application::system(), nullptr);
  while (app.initialize() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  while (app.finalize() == 0) {
  }
  EXPECT_EQ(Application::system(), nullptr);
}

TEST(GameApplication, ForwardingWithAndWithoutSystemViewManagerOrView) {
  GameBench bench;
  BenchApplication application(bench);
  Application& app = application.app;
  // No system: nothing runs, and the resize steps are done at once.
  EXPECT_EQ(app.update(0.0f), 0);
  // These four have no result to check; the test is that they return at all when there is no
  // system to forward to.
  app.draw();
  app.postDraw();
  app.suspend();
  app.resume();
  EXPECT_EQ(app.onResolutionChanging(640, 360), 1);
  EXPECT_EQ(app.onResolutionChanged(640, 360), 1);
  EXPECT_EQ(Application::currentView(), nullptr);

  // A system without a view yet (start-up requests the first view; the switch comes in a frame).
  application.start();
  EXPECT_EQ(Application::currentView(), nullptr);
  app.draw();
  EXPECT_EQ(app.onResolutionChanged(800, 600), 1);
  EXPECT_TRUE(bench.calls.empty());

  ASSERT_EQ(app.update(0.0f), 0);
  ASSERT_NE(Application::currentView(), nullptr);
  // Drops the lines of the switch and the first update, so the log below holds the forwarded calls
  // alone.
  bench.calls.clear();
  app.draw();
  app.postDraw();
  EXPECT_EQ(app.onResolutionChanging(1024, 768), 1);
  EXPECT_EQ(app.onResolutionChanged(1024, 768), 1);
  app.suspend();
  app.resume();
  // The view's own status has to come back unchanged as the result of the application's update.
  bench.lastView->status = 3;
  EXPECT_EQ(app.update(0.0f), 3);
  // Seven calls leave five lines: postDraw and onResolutionChanging write nothing to the view's
  // log, and the resize comes from onResolutionChanged.
  EXPECT_EQ(bench.calls, (ViewCalls{"1 draw", "1 resize 1024x768", "1 suspend", "1 resume", "1 update"}));

  // A request for an id no view has leaves the manager without a view.
  Application::system()->viewManager()->requestView(9);
  EXPECT_EQ(app.update(0.0f), 0);
  EXPECT_EQ(Application::currentView(), nullptr);
  // The frame that dropped the view may have logged its leaving; cleared so that only the draw is
  // judged.
  bench.calls.clear();
  app.draw();
  EXPECT_TRUE(bench.calls.empty());
}

// Calls every entry of a list's half (order 0 or below, or above 0), paused or not; how many ran.
template <CallbackList L, class... Args>
int walk(fw::frame::FrameCallbacks& callbacks, bool above, bool paused, Args... args) {
  int ran = 0;
  // The inner function answers false so that the walk goes on to the next entry and the count
  // covers the whole half.
  callbacks.map<L>().walk(above, paused, [&](auto& fn) {
    ++ran;
    fn(args...);
    return false;
  });
  return ran;
}

TEST(GameApplication, TwelveHandlersBeforeTheSubFramesRemovedByHandle) {
  // Declared first so that the frame and its callback lists outlast the bench and the application
  // object.
  fw::testing::MainFrameFixture main(fw::frame::programServices(), 0, true);
  GameBench bench;
  BenchApplication application(bench);
  Application& app = application.app;
  fw::frame::FrameCallbacks& callbacks = main.frame().input().callbacks();
  app.onStart();
  const int64_t* handles = app.handlerHandles();
  // A handle above 0 stands for a registered handler; onStop sets each one back to 0, which is
  // checked at the end.
  for (int i = 0; i < Application::kHandlerCount; ++i) EXPECT_GT(handles[i], 0) << i;

  const int32_t x[2] = {11, 12}, y[2] = {21, 22};
  bool handled = false;
  // Each list: one entry, in the half before the sub-frames', and not while input is blocked (the
  // configuration-reload list runs all its entries then).
  auto check = [&](const char* name, size_t size, int below, int above, int paused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(below, 1);
    EXPECT_EQ(above, 0);
    EXPECT_EQ(paused, 0);
  };
// A macro, because the list is a template argument and its name is also wanted as text. The three
// walks are arguments of one call and run in no fixed order, which does no harm while there is no
// system and the handlers do nothing.
#define QEL_CHECK_LIST(L, ...)                                                                   \
  check(#L, callbacks.map<CallbackList::L>().size(), walk<CallbackList::L>(callbacks, false, false, __VA_ARGS__), \
        walk<CallbackList::L>(callbacks, true, false, __VA_ARGS__), walk<CallbackList::L>(callbacks, false, true, __VA_ARGS__))
  // Without a system the handlers run and do nothing.
  QEL_CHECK_LIST(kTouchesBegan, x, y, 2, &handled);
  QEL_CHECK_LIST(kTouchesEnded, x, y, 2, &handled);
  QEL_CHECK_LIST(kTouchesCancelled, x, y, 2, &handled);
  QEL_CHECK_LIST(kTouchesMoved, x, y, 2, &handled);
  QEL_CHECK_LIST(kMouseMove, 5, 6, 1, &handled);
  QEL_CHECK_LIST(kMouseWheel, 2.0f, &handled);
  QEL_CHECK_LIST(kMouseEnter, &handled);
  QEL_CHECK_LIST(kMouseLeave, &handled);
  QEL_CHECK_LIST(kKeyDown, 65, 0, &handled);
  QEL_CHECK_LIST(kKeyUp, 65, 0, &handled);
  QEL_CHECK_LIST(kChar, 97, &handled);
#undef QEL_CHECK_LIST
  // The twelfth list takes no arguments and gets no walk with input blocked, since its entries run
  // then too.
  EXPECT_EQ(callbacks.map<CallbackList::kNotify>().size(), 1u);
  EXPECT_EQ(walk<CallbackList::kNotify>(callbacks, false, false), 1);
  EXPECT_TRUE(bench.calls.empty());

  // With a view: each input reaches it.
  application.start();
  app.update(0.0f);
  ASSERT_NE(bench.lastView, nullptr);
  bench.calls.clear();
  walk<CallbackList::kTouchesBegan>(callbacks, false, false, x, y, 2, &handled);
  walk<CallbackList::kTouchesEnded>(callbacks, false, false, x, y, 1, &handled);
  walk<CallbackList::kTouchesCancelled>(callbacks, false, false, x, y, 1, &handled);
  walk<CallbackList::kTouchesMoved>(callbacks, false, false, x, y, 2, &handled);
  walk<CallbackList::kMouseMove>(callbacks, false, false, 5, 6, 1, &handled);
  EXPECT_FALSE(handled) << "touches and the pointer never set the flag";
  walk<CallbackList::kMouseWheel>(callbacks, false, false, 2.0f, &handled);
  EXPECT_FALSE(handled);
  bench.lastView->handles = true;
  walk<CallbackList::kKeyDown>(callbacks, false, false, 65, 7, &handled);
  EXPECT_TRUE(handled) << "the view sets it";
  // Reset so that the key-up handler has to set the flag itself and does not inherit it from
  // key-down.
  handled = false;
  walk<CallbackList::kKeyUp>(callbacks, false, false, 66, 8, &handled);
  EXPECT_TRUE(handled);
  walk<CallbackList::kMouseEnter>(callbacks, false, false, &handled);
  walk<CallbackList::kMouseLeave>(callbacks, false, false, &handled);
  walk<CallbackList::kChar>(callbacks, false, false, 97, &handled);
  // Eleven walks leave eight lines: mouse enter, mouse leave and char write none. A touch line
  // gives the kind, the number of points and the first point only, so two points at (11,21) and
  // (12,22) show as "2 11,21".
  EXPECT_EQ(bench.calls, (ViewCalls{"1 input0 2 11,21", "1 input1 1 11,21", "1 input2 1 11,21", "1 input3 2 11,21",
                                    "1 input4 5,6 1", "1 input5 2", "1 input8 65 7", "1 input9 66 8"}));

  // A handler of another registration with the same order stays when the game's go.
  const int64_t other = fw::registerKeyDownCallback(0, false, [](int32_t, int32_t, bool*) {});
  app.onStop();
  for (int i = 0; i < Application::kHandlerCount; ++i) EXPECT_EQ(handles[i], 0) << i;
  // The one entry left is the foreign registration, which shares order and flag with the game's
  // own; removal by order would have taken it too.
  EXPECT_EQ(callbacks.map<CallbackList::kKeyDown>().size(), 1u);
  fw::removeKeyDownCallback(other);
  for (size_t size : {callbacks.map<CallbackList::kTouchesBegan>().size(), callbacks.map<CallbackList::kTouchesEnded>().size(),
                      callbacks.map<CallbackList::kTouchesCancelled>().size(), callbacks.map<CallbackList::kTouchesMoved>().size(),
                      callbacks.map<CallbackList::kMouseMove>().size(), callbacks.map<CallbackList::kMouseWheel>().size(),
                      callbacks.map<CallbackList::kMouseEnter>().size(), callbacks.map<CallbackList::kMouseLeave>().size(),
                      callbacks.map<CallbackList::kKeyDown>().size(), callbacks.map<CallbackList::kKeyUp>().size(),
                      callbacks.map<CallbackList::kChar>().size(), callbacks.map<CallbackList::kNotify>().size()})
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace brisk::game
