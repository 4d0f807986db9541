// Builds of tests through the built program, cut short and whole. A copy of qel as a tester starts
// it runs "-tdir tests -tctx ctx -tbuild <folder> 1 20 lab" over the demo: it plays by itself, and
// every second of play the in-game menu saves through the save page into the recorder's next slot.
// Killed (SIGKILL) at moments drawn from a fixed seed once its first test is written, five rounds
// over the same save data file: after each, every used slot of that file is loaded as a player loads
// it, in a child of this process running the fresh-start run on fixed frame time with the file as its
// player's (the slot the last saved): the title's load page, Enter on the slot's row, and play resumes
// at the slot's saved position.
// A build left alone ends with status 0, its tests listed with their save data beside them, the
// player's save data file as it was before, and each test replays through "-tname". A build cut short
// leaves the player's file aside, for the next start to put back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "game/tests/fresh_start_support.h"
#include "game/tester/tests/advtester_support.h"
#include "game/app/cloudsavefile.h"
#include "game/app/gameapplication.h"
#include "game/app/gamesystem.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "game/menus/loadpage.h"
#include "game/menus/saveslotlist.h"
#include "platform/os/file.h"
#include "game/player/adv_player.h"
#include "game/tester/tests/program_copy.h"
#include "game/save/savedocument.h"
#include "game/tester/advtestlist.h"
#include "game/views/advview.h"
#include "game/views/bootview.h"
#include "game/views/titleview.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = kUnseenWindowWidth, kHeight = kUnseenWindowHeight;
constexpr int kRounds = 5;
constexpr int32_t kEnterKey = 257, kRightKey = 262;

// The line the player logs where it resumes a saved game.
std::string reloadLine(const std::string& document) {
  AdvValueStore values;
  if (!loadPlayDataDocument(values, document)) return "(no save document)";
  return "reload pos " + values.playValues["__script_path__"] + ":" + values.playValues["__script_pos__"];
}

AppView* currentView() {
  GameSystem* system = GameSystem::get();
  return system != nullptr && system->viewManager() != nullptr ? system->viewManager()->currentView() : nullptr;
}

std::mutex logMutex;
std::vector<std::pair<int, std::string>>& loggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

// Whether the player has no picture left to load: nothing asked for or on its way, every one it holds
// read (or failed).
bool loadsSettled(const AdvPlayer& player) {
  if (!player.imageRequests.empty() || !player.pendingLoads.empty()) return false;
  for (const auto& [path, source] : player.loadedImages)
    if (source && !source->isReady() && !source->hasFailed()) return false;
  return true;
}

// The child's steering: through the boot cards to the title, its load page, Enter on the slot's row;
// then the adventure's first frames of play. Its outcome: "resumed" and the player's reload line, or
// what went wrong.
class SlotLoadDirector {
public:
  SlotLoadDirector(int slot, std::string saveFile) : slot_(slot), saveFile_(std::move(saveFile)) {}

  void late() {
    if (!outcome_.empty()) return;
    if (++frames_ > 3000) return end("the load took more than 3000 frames");
    AppView* view = currentView();
    if (view == nullptr) return;
    if (auto* boot = dynamic_cast<BootView*>(view)) {
      const int state = boot->state();
      if ((state == 4 || state == 7 || state == 10) && state != tapped_ && ++rested_ >= 6) {
        click(kWidth / 2, kHeight / 2);
        tapped_ = state;
        rested_ = 0;
      }
      return;
    }
    auto* title = dynamic_cast<TitleView*>(view);
    switch (step_) {
      case 0:  // the title: its second item, the load page
        if (title == nullptr || title->state() != 4 || ++rested_ < 6) return;
        if (CloudSaveFile::saveDataFilePath() != saveFile_)
          return end("the save data file is " + CloudSaveFile::saveDataFilePath() + ", not " + saveFile_);
        key(kRightKey);
        key(kRightKey);
        key(kEnterKey);
        rested_ = 0;
        step_ = 1;
        return;
      case 1: {  // the slot's row current (the last-saved slot's), then Enter
        if (title == nullptr) return end("the title went before the slot was chosen");
        LoadPage& page = title->page().loadPage();
        SaveSlotList* list = page.slotList();
        const auto* item = list != nullptr && list->list() != nullptr
                               ? dynamic_cast<const SaveSlotItem*>(list->list()->itemAt(list->list()->currentIndex()))
                               : nullptr;
        if (title->pages().top() != &page || list->state() != SaveSlotList::kIdle || item == nullptr ||
            !item->isLoaded()) {
          rested_ = 0;
          return;
        }
        if (++rested_ < 6) return;
        if (item->slot() != slot_) return end("the load page's current row is slot " + std::to_string(item->slot()));
        key(kEnterKey);
        rested_ = 0;
        step_ = 2;
        return;
      }
      case 2: {  // play resumed: the reload line, then a second of play
        if (title != nullptr) {
          if (title->page().loadPage().state() == LoadPage::kFailed) return end("the load failed");
          return;
        }
        auto* adventure = dynamic_cast<AdventureView*>(view);
        if (adventure == nullptr || adventure->state() != 11) return;
        if (++rested_ < 60) return;
        // The run ends once the scene's pictures are in: a player that goes with loads in flight
        // says so at the error level, however fast the machine read them.
        if (adventure->player() == nullptr || !loadsSettled(*adventure->player())) return;
        std::string reload;
        {
          std::lock_guard<std::mutex> lock(logMutex);
          for (const auto& [level, line] : loggedLines())
            if (line.rfind("reload pos ", 0) == 0) reload = line;
        }
        return end(reload.empty() ? "play went on without a reload" : "resumed " + reload);
      }
      default:
        return;
    }
  }

  bool done() const { return !outcome_.empty(); }
  const std::string& outcome() const { return outcome_; }
  // Where the steering was, for a run that ended before it did.
  std::string where() const { return "step " + std::to_string(step_) + ", " + std::to_string(frames_) + " frames"; }

private:
  void end(const std::string& outcome) { outcome_ = outcome; }
  static void click(int32_t x, int32_t y) {
    fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    hid->pushLeftButtonUp(x, y);
  }
  static void key(int32_t code) {
    fw::io::hid::HidSys::instance()->pushKeyDown(code, 0);
    fw::io::hid::HidSys::instance()->pushKeyUp(code, 0);
  }

  const int slot_;
  const std::string saveFile_;
  std::string outcome_;
  int64_t frames_ = 0;
  int step_ = 0;
  int rested_ = 0;
  int tapped_ = 0;
};

// Slot `slot` of the save data file `file` loaded through the title's load page by the fresh-start
// run in a child process: its outcome, and the lines it logged at level 400 or above.
std::pair<std::string, std::vector<std::string>> loadThroughTheTitle(const fs::path& file, int slot) {
  FreshStart start;
  start.prepare(kWidth, kHeight);
  if (::testing::Test::HasFatalFailure()) return {"no fresh start", {}};
  // The game's application is the one the program runs.
  EXPECT_EQ(fw::getApplication(), &Application::instance());
  const std::string saveFile = start.dataRoot + "/udat_rel.bin";
  fs::copy_file(file, saveFile);
  // The player last saved there: the load page opens on the slot's row.
  testing::withSaveService(start.dataRoot, [&](fw::db::Database& database) {
    EXPECT_EQ(database.containerPath(), saveFile);
    SaveJobList jobs;
    SystemDataJob system;
    EXPECT_TRUE(system.queueLoad(jobs, SystemDataJob::kSlot));
    testing::runJobs(jobs);
    system.setLastSave(uint8_t(slot));
    EXPECT_TRUE(system.queueSave(jobs, SystemDataJob::kSlot));
    testing::runJobs(jobs);
    EXPECT_FALSE(system.hasFailed());
  });
  int channel[2];
  if (pipe(channel) != 0) return {"no pipe", {}};
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    loggedLines().clear();
    fw::setLogOutput(+[](int level, const char* text) {
      std::lock_guard<std::mutex> lock(logMutex);
      loggedLines().emplace_back(level, text != nullptr ? text : "");
    });
    setAdvLogWriter([](int32_t level, const char* text) {
      std::lock_guard<std::mutex> lock(logMutex);
      loggedLines().emplace_back(level, text != nullptr ? text : "");
    });
    SlotLoadDirector director(slot, saveFile);
    fw::setMainFrameMaker({[&](int width, int height, int flags) {
                             std::shared_ptr<fw::frame::IRunnableMainFrame> made =
                                 fw::frame::createRunnableMainFrame(width, height, flags);
                             std::shared_ptr<fw::frame::MainFrame> main = fw::frame::MainFrame::getInstance();
                             // Fixed frame time: the main frame hands its tick mode to the runtime
                             // every frame, so the load takes the same frames however busy the
                             // machine is.
                             main->input().setTickMode(1);
                             using fw::frame::CallbackList;
                             main->input().callbacks().add<CallbackList::kUpdate>(1000, true,
                                                                                  [&](float) { director.late(); });
                             return made;
                           },
                           &fw::frame::MainFrame::releaseInstance});
    fw::testing::runMainUntil([&] { return director.done(); }, "", "");
    std::string report = director.outcome().empty() ? "the run ended first at " + director.where() : director.outcome();
    {
      std::lock_guard<std::mutex> lock(logMutex);
      for (const auto& [level, line] : loggedLines())
        if (level >= fw::kLogError) report += "\n" + line;
    }
    const char* bytes = report.data();
    for (size_t left = report.size(); left > 0;) {
      const ssize_t written = write(channel[1], bytes, left);
      if (written <= 0) break;
      bytes += written;
      left -= size_t(written);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
  close(channel[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<std::string> errors;
  std::string outcome = report.substr(0, report.find('\n'));
  for (size_t at = report.find('\n'); at != std::string::npos;) {
    const size_t next = report.find('\n', at + 1);
    errors.push_back(report.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome += " (the child did not end cleanly)";
  return {outcome, errors};
}

// The tests folder of a copy: its configuration (the copy's window size, env "linux") and an empty
// context "ctx".
fs::path testsFolder(const testing::ProgramCopy& copy) {
  const fs::path tests = copy.program / "tests";
  fs::create_directories(tests / "ctx");
  std::ofstream(tests / "tester-config.json") << R"({"width": 320, "height": 180, "env": "linux"})";
  return tests;
}

TEST(AdvTesterBuild, KilledBuildsLeaveSlotsThatLoadThroughTheTitle) {
  fw::testing::PackFolder folder;
  testing::ProgramCopy copy;
  copy.make(folder.path());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path tests = testsFolder(copy);
  std::mt19937 random(58);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round's tests go to a folder of their own; the player's save data file is the same.
    const std::string builds = "round" + std::to_string(round);
    std::optional<platform::os::Process> qel =
        copy.start({"-tdir", "tests", "-tctx", "ctx", "-tbuild", builds, "1", "20", "lab"});
    ASSERT_TRUE(qel);
    const fs::path firstTest = tests / builds / "udat_0.bin";
    std::string log = testing::readLogUntil(*qel, [&](const std::string&) { return fs::exists(firstTest); },
                                            std::chrono::seconds(300));
    const bool written = fs::exists(firstTest);
    // A capture takes some seconds of saving beside its second of play: the moment falls among the
    // next two or three.
    const auto moment = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 12000);
    log += testing::readLogUntil(*qel, [&](const std::string&) { return std::chrono::steady_clock::now() >= moment; },
                                 std::chrono::seconds(10));
    qel->killTree();
    const int status = qel->wait();
    ASSERT_TRUE(written) << "the build never wrote its first test\n" << log;
    ASSERT_EQ(status, platform::os::Process::kKilledExitCode) << "the build ended by itself\n" << log;
    // The player's own save data waits aside for the next start.
    EXPECT_TRUE(fs::exists(copy.saveFile().string() + AdvTester::kBackupSuffix));

    const std::map<int, std::string> slots =
        testing::usedSlotsIn(copy.saveFile().string(), folder.path() + "/read/" + builds);
    ASSERT_FALSE(slots.empty());
    for (const auto& [slot, document] : slots) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      AdvValueStore values;
      ASSERT_TRUE(loadPlayDataDocument(values, document)) << "a used slot holds no whole save";
      const auto [outcome, errors] = loadThroughTheTitle(copy.saveFile(), slot);
      EXPECT_EQ(outcome, "resumed " + reloadLine(document));
      EXPECT_EQ(errors, std::vector<std::string>{});
    }
  }
}

TEST(AdvTesterBuild, AWholeBuildEndsWithItsTestsListedAndEachReplays) {
  fw::testing::PackFolder folder;
  testing::ProgramCopy copy;
  copy.make(folder.path());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path tests = testsFolder(copy);
  // The player's own save data: slot 7, which the build's slots 0 to 19 leave alone, and slot 0,
  // which the build's first capture writes over.
  AdvValueStore own;
  own.playValues = {{"__script_path__", "demo/scr/demo01.xml"}, {"__script_pos__", "13"}};
  const std::string ownDocument = makePlayDataDocument(own);
  std::string playerSave;
  testing::withSaveService(folder.path() + "/made/player", [&](fw::db::Database& database) {
    SaveJobList list;
    PlayDataJob seventh(7), first(0);
    seventh.setPlayData(ownDocument);
    first.setPlayData(ownDocument);
    EXPECT_TRUE(seventh.queueSave(list));
    EXPECT_TRUE(first.queueSave(list));
    testing::runJobs(list);
    playerSave = platform::os::readFile(database.containerPath()).value_or("");
  });
  std::ofstream(copy.saveFile(), std::ios::binary) << playerSave;
  // The log is read until the build closes it; the limit only ends a hung build (a build of twenty
  // captures takes about 130 s alone and several times that on a loaded machine).
  const auto [status, log] =
      testing::runToEnd(copy, {"-tdir", "tests", "-tctx", "ctx", "-tbuild", "whole", "1", "20", "lab"}, std::chrono::seconds(900));
  ASSERT_EQ(status, std::optional<int>(0)) << log;

  const AdvTestList list = readTestList((tests / "whole").string(), kTestListFile);
  ASSERT_FALSE(list.empty()) << log;
  // The player's save data is back as it was: its slots, none of the build's.
  EXPECT_FALSE(fs::exists(copy.saveFile().string() + AdvTester::kBackupSuffix));
  const std::string back = copy.saveFile().string();
  EXPECT_EQ(testing::playDataIn(back, folder.path() + "/read/player0", 0), ownDocument);
  EXPECT_EQ(testing::playDataIn(back, folder.path() + "/read/player7", 7), ownDocument);
  EXPECT_EQ(testing::playDataIn(back, folder.path() + "/read/player1", 1), "");
  for (size_t i = 0; i < list.size(); ++i) {
    const AdvTestEntry& entry = list[i];
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.name, "lab-" + std::to_string(i));
    EXPECT_EQ(entry.original, "lab");
    EXPECT_EQ(entry.data, int(i % 30));
    EXPECT_FLOAT_EQ(entry.captureSeconds, 1.0f);
    if (i > 0) {
      EXPECT_GT(entry.headSeconds, list[i - 1].headSeconds);
    }
    const std::string document =
        testing::playDataIn((tests / "whole" / entry.file).string(), folder.path() + "/read/" + entry.name, entry.data);
    ASSERT_FALSE(document.empty()) << "the test's save data holds its slot";
    const auto [ended, replayed] = testing::runToEnd(
        copy, {"-tdir", "tests", "-tctx", "whole", "-tname", entry.name, "-ttime", "0.1"}, std::chrono::seconds(120));
    EXPECT_EQ(ended, std::optional<int>(0)) << replayed;
    EXPECT_NE(replayed.find(reloadLine(document)), std::string::npos) << replayed;
  }
}

// Auto play waits at every key-wait stop ("\k") until a click, and a build plays in auto mode with no
// one to click: over the demo it records its first line again and again. Over the same scenario
// without the stops it plays on, its tests holding different lines.
TEST(AdvTesterBuild, ABuildOverAScriptWithoutKeyWaitsRecordsItsLinesAsTheyCome) {
  fw::testing::PackFolder folder;
  testing::ProgramCopy copy;
  copy.make(folder.path());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path tests = testsFolder(copy);
  // The stops are in the words: the localised copy's stand in its text packs, so the copy goes and
  // the game reads the script itself, whose words are in its file.
  const fs::path scripts = copy.unpackDemo() / "root/assets/data_spec/adv/demo/scr";
  ASSERT_TRUE(fs::remove(scripts / "localized/demo01.xml"));
  const fs::path script = scripts / "demo01.xml";
  std::string text = testing::readText(script);
  for (size_t at; (at = text.find("\\k")) != std::string::npos;) text.erase(at, 2);
  std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
  const auto [status, log] =
      testing::runToEnd(copy, {"-tdir", "tests", "-tctx", "ctx", "-tbuild", "lines", "1", "6", "lab"}, std::chrono::seconds(600));
  ASSERT_EQ(status, std::optional<int>(0)) << log;
  std::set<std::string> texts;
  for (const AdvTestEntry& entry : readTestList((tests / "lines").string(), kTestListFile))
    if (!entry.text.empty()) texts.insert(entry.text);
  EXPECT_GE(texts.size(), 3u) << log;
}

}  // namespace
}  // namespace brisk::game
