// The view manager on the real event manager with recording views: when a request takes effect, a
// request for the current id, ids without a view, events for the views and for others, held events.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/app/gameviewmanager.h"
#include "brisk/fw/frame/logoutput.h"

namespace brisk::game {
namespace {

using fw::event::EventManager;

// What every view did, in order, as "<id>#<instance> <operation>".
std::vector<std::string>& journal() {
  // Every view writes to this one list, from its destructor too, so it is kept outside the views
  // and the fixture.
  static std::vector<std::string> lines;
  return lines;
}

// The instance number tells two views of the same id apart, which the replacement test relies on.
class RecordingView : public AppView {
public:
  RecordingView(GameViewManager* manager, int id, int instance) : AppView(manager), id_(id), instance_(instance) {}
  ~RecordingView() override { note("deleted"); }
  void onEnter() override { note("enter"); }
  void onLeave() override { note("leave"); }
  void update(float) override { note("update"); }
  // Derived from the id, so a status of 20 points to view 2, while 0 is what the tests expect with
  // no view.
  int exitStatus() override { return id_ * 10; }
  void draw() override { note("draw"); }
  int onEvent(const GameEvent& event, bool* handled) override {
    note(std::string("event ") + event.target.text);
    *handled = handles;
    // Answers the count before lowering it: with holdFrames at 2, three deliveries answer 2, 1 and
    // 0, so two frames hold the event and the third lets it go.
    return holdFrames > 0 ? holdFrames-- : 0;
  }

  // Frames in which the next events are held; the handled answer.
  int holdFrames = 0;
  bool handles = false;

private:
  void note(const std::string& what) {
    journal().push_back(std::to_string(id_) + "#" + std::to_string(instance_) + " " + what);
  }
  int id_;
  int instance_;
};

// Swapping empties the journal, so each expectation covers just what happened since the last take.
std::vector<std::string> takeJournal() {
  std::vector<std::string> lines;
  lines.swap(journal());
  return lines;
}

class ViewManager : public ::testing::Test {
protected:
  void SetUp() override {
    // Views destroyed in an earlier test's TearDown may have left "deleted" lines behind.
    journal().clear();
    // The event manager must exist before registerListeners(); without one nothing is registered,
    // as the last test shows.
    EventManager::create();
    views = std::make_unique<GameViewManager>([this](int id, GameViewManager* manager) -> std::unique_ptr<AppView> {
      // Ids 1 to 4 have a view. A refused id does not raise the counter, so after 1#1 and a
      // refused 5 the next view is 4#2.
      if (id < 1 || id > 4) return nullptr;
      auto view = std::make_unique<RecordingView>(manager, id, ++made);
      // Not owning: the manager owns the view, and this pointer dangles once that view is
      // replaced, so use it only while its view is current.
      last = view.get();
      return view;
    });
    views->registerListeners();
  }
  void TearDown() override {
    // The views go while the event manager they registered with still exists.
    views.reset();
    EventManager::destroy();
  }
  void frame() {
    EventManager::instance()->update(1.0f / 60.0f);
    // Marks the end of the frame, so an expectation also pins down the frame in which each call
    // fell.
    journal().push_back("--");
  }
  std::unique_ptr<GameViewManager> views;
  RecordingView* last = nullptr;
  int made = 0;
};

TEST_F(ViewManager, ARequestTakesEffectAtTheStartOfTheNextFrameBeforeItsEvents) {
  EventManager::instance()->post(makeGameEvent("view"));
  views->requestView(2);
  // The request alone creates nothing; the view appears within the next update.
  EXPECT_EQ(views->currentView(), nullptr);
  frame();
  // The switch step runs before the dispatch: the new view hears the event posted with the request.
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"2#1 enter", "2#1 event view", "2#1 update", "--"}));
  EXPECT_EQ(views->nextView, 0);
  EXPECT_EQ(views->exitStatus(), 20);

  // A request written during a frame (here by the view's update) waits for the next frame.
  views->requestView(3);
  frame();
  // The old view has left and is deleted before the new one enters, so the two are never entered
  // at once.
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"2#1 leave", "2#1 deleted", "3#2 enter", "3#2 update", "--"}));
}

TEST_F(ViewManager, TheCurrentIdIsReplacedByANewInstance) {
  views->requestView(2);
  frame();
  takeJournal();
  views->requestView(2);
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"2#1 leave", "2#1 deleted", "2#2 enter", "2#2 update", "--"}));
}

TEST_F(ViewManager, AnIdWithoutAViewLeavesNoneUntilAValidRequest) {
  views->requestView(1);
  frame();
  takeJournal();
  views->requestView(5);
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"1#1 leave", "1#1 deleted", "--"}));
  EXPECT_EQ(views->currentView(), nullptr);
  EXPECT_EQ(views->nextView, 5) << "the request stays";
  EXPECT_EQ(views->exitStatus(), 0);
  // With no view current, drawing, resizing and a "view" event must all pass without a journal
  // line.
  views->draw();
  views->resize(640, 480);
  EventManager::instance()->post(makeGameEvent("view"));
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"--"}));
  views->requestView(4);
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"4#2 enter", "4#2 update", "--"}));
}

TEST_F(ViewManager, EventsForOtherTargetsNeverReachTheView) {
  views->requestView(2);
  frame();
  takeJournal();
  std::vector<std::string> behind;
  // Records what is still passed on after the view manager has had its turn with an event.
  auto listener = EventManager::instance()->rootDispatcher().addListener([&](fw::event::EventPtr& event) {
    behind.push_back(static_cast<GameEvent&>(*event).target.text);
  });
  last->handles = true;
  EventManager::instance()->post(makeGameEvent("title", 0));
  EventManager::instance()->post(makeGameEvent("view", 1));
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"2#1 event view", "2#1 update", "--"}));
  // The view's handled answer stops its event; the other target passes on untouched.
  EXPECT_EQ(behind, std::vector<std::string>{"title"});
  EXPECT_EQ(views->eventResult, 0);
  // The listener holds a reference to the local list, so it has to go before the test returns.
  EventManager::instance()->rootDispatcher().removeListener(listener);
}

TEST_F(ViewManager, AHeldEventComesAgainAndSkipsTheUpdateOfEveryFrameThatHoldsIt) {
  views->requestView(2);
  frame();
  takeJournal();
  // Traced: frames one and two answer 2 and 1 and skip the update; frame three answers 0, updates
  // the view and lets "later" through.
  last->holdFrames = 2;
  EventManager::instance()->post(makeGameEvent("view", 0));
  EventManager::instance()->post(makeGameEvent("later", 1));
  std::vector<std::string> behind;
  auto listener = EventManager::instance()->rootDispatcher().addListener([&](fw::event::EventPtr& event) {
    behind.push_back(static_cast<GameEvent&>(*event).target.text);
  });
  frame();
  frame();
  // The view leaves handled false, so even a held event reaches the listener behind it, once per
  // delivery.
  EXPECT_EQ(behind, (std::vector<std::string>{"view", "view"})) << "the queue stops at the held event";
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"2#1 event view", "--", "2#1 event view", "--",
                                                     "2#1 event view", "2#1 update", "--"}));
  EXPECT_EQ(behind, (std::vector<std::string>{"view", "view", "view", "later"}));
  frame();
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{"2#1 update", "--"})) << "released once let go";
  EventManager::instance()->rootDispatcher().removeListener(listener);
}

TEST(ViewManagerBootView, TheSettingChoosesTheFirstView) {
  std::vector<std::pair<int, std::string>> lines;
  // The log output is a plain function pointer and its lambda cannot capture, so it reaches the
  // local list through this static.
  static std::vector<std::pair<int, std::string>>* sink;
  sink = &lines;
  fw::setLogOutput(+[](int level, const char* text) { sink->emplace_back(level, text); });
  const struct {
    const char* text;
    int id;
    int level;  // of the one line logged, 0: none
  } rows[] = {
      {"title", 2, fw::kLogDebug}, {"boot", 1, fw::kLogDebug}, {"TITLE", 1, fw::kLogWarn},
      {"gallery", 1, fw::kLogWarn}, {"", 1, 0},                  {nullptr, 1, 0},
  };
  for (const auto& row : rows) {
    lines.clear();
    EXPECT_EQ(GameViewManager::chooseBootView(row.text), row.id) << (row.text ? row.text : "(null)");
    if (row.level == 0) {
      EXPECT_TRUE(lines.empty());
    } else {
      // Fatal on a mismatch, because the next checks read the first line.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].first, row.level);
      EXPECT_NE(lines[0].second.find(row.text), std::string::npos);
    }
  }
  fw::setLogOutput(nullptr);
}

TEST(ViewManagerWithoutEvents, NothingIsRegisteredAndTheViewsNeverSwitch) {
  ASSERT_EQ(EventManager::instance(), nullptr);
  int made = 0;
  GameViewManager views([&](int, GameViewManager*) -> std::unique_ptr<AppView> {
    ++made;
    return nullptr;
  });
  views.registerListeners();
  views.requestView(1);
  // Creating the event manager after registerListeners() does not attach the views: the update
  // neither calls the factory nor takes the request, so nextView stays 1.
  EventManager::create();
  EventManager::instance()->update(0.016f);
  EventManager::destroy();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(views.nextView, 1);
}

}  // namespace
}  // namespace brisk::game
