// The program with the game in place, run in this process headless on a fixture data root: the game
// starts (its UI strings are counted, its system data loaded), and SIGTERM ends the run through the
// game's shutdown and the main frame's with status 0, the sound library's threads gone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "brisk/tests/thread_names.h"
#include "game/app/gameapplication.h"
#include "game/tests/app_game_fixtures.h"
#include "game/app/gamesystem.h"
#include "game/app/uistringtable.h"
#include "brisk/fw/event/event.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "mkmedia/soundmanager.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "qel_build_paths.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

// Lines of the run, from any thread.
struct RunLog {
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> all;
    return all;
  }
  // Allocates nothing: it runs beside the program's start, while the engine sets up its allocator.
  static bool has(const char* text) {
    std::lock_guard lock(mutex());
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Index of the first line holding the text, -1 when none.
  static int find(const char* text) {
    std::lock_guard lock(mutex());
    for (size_t i = 0; i < lines().size(); ++i)
      if (lines()[i].find(text) != std::string::npos) return int(i);
    return -1;
  }
};

TEST(GameRun, StartsOnTheFixtureDataAndEndsAtSigtermWithStatusZero) {
  fw::testing::PackFolder folder;
  std::string dataRoot;
  fw::testing::prepareGuiMenuRun(folder.path(), 640, 360, dataRoot);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  testing::writeGameFixtures(fs::path(fw::programFolders().workDirectory) / "data" / "root" / "assets");
  fw::setMainFrameMaker({&fw::frame::createRunnableMainFrame, &fw::frame::MainFrame::releaseInstance});
  Application& app = Application::instance();
  ASSERT_EQ(fw::getApplication(), &app);
  {
    std::lock_guard lock(RunLog::mutex());
    RunLog::lines().clear();
  }
  fw::setLogSinkTarget(+[](int, const char* text) {
    std::lock_guard lock(RunLog::mutex());
    RunLog::lines().emplace_back(text ? text : "");
  });
  std::atomic<bool> signalled{false}, noHandler{false}, ended{false};
  std::atomic<int> soundThreads{0};
  std::thread signaller([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!RunLog::has("system data loaded") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    soundThreads.store(fw::testing::threadsNamed("mkmedia_"));
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) {
      // Nobody would catch it: the window is closed instead, and the test fails below.
      noHandler.store(true);
      if (platform::window::Window* window = fw::tovwrap::window()) window->postMessage(platform::window::kMsgClose);
    } else {
      signalled.store(true);
      std::raise(SIGTERM);
    }
    const auto endBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended.load() && std::chrono::steady_clock::now() < endBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended.load()) return;
    std::fprintf(stderr, "FAILED: the run did not end within 60 s of SIGTERM\n");
    std::abort();
  });
  const int status = fw::runMain(0, nullptr);
  ended.store(true);
  signaller.join();
  fw::setMainFrameMaker({});
  fw::setLogSinkTarget(nullptr);
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);

  EXPECT_EQ(status, fw::kExitOk);
  EXPECT_FALSE(noHandler.load()) << "no handler caught SIGTERM";
  EXPECT_TRUE(signalled.load());
  const int strings = RunLog::find("uistring = 3 records");
  const int loaded = RunLog::find("system data loaded");
  EXPECT_GE(strings, 0);
  EXPECT_GT(loaded, strings) << "the table is read in step 0, the system data after two idle frames";
  // The game's shutdown ran before the main frame's end: nothing of it is left.
  EXPECT_EQ(Application::system(), nullptr);
  EXPECT_EQ(GameSystem::get(), nullptr);
  EXPECT_EQ(UiStringTable::get(), nullptr);
  EXPECT_EQ(fw::event::EventManager::instance(), nullptr);
  EXPECT_EQ(mk::sound::SoundManager::getInstance(), nullptr);
  EXPECT_GT(soundThreads.load(), 0) << "the sound library ran";
  EXPECT_EQ(fw::testing::threadsNamed("mkmedia_"), 0) << "the sound library's threads are gone";
}

}  // namespace
}  // namespace brisk::game
