#pragma once

// What the game system's tests share: a temporary data root holding the game's fixture files (the
// GUI layouts with the "fade" screen, config.json, gallery.json, a UI-string table sealed by zpk, the
// menu sounds), the real services around it (brisk.config read from the root, the engine instance
// that resolves "ws://", the save service in a folder of its own, the sound manager in manual mode on
// the capture device, the GUI system) and views that note what reaches them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/fake_main_frame.h"
#include "mkmedia/tests/soundtest_support.h"
#include "platform/tests/test_support.h"
#include "game/app/gamesystem.h"
#include "game/tests/app_game_fixtures.h"
#include "game/app/gameviewmanager.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/core/guisystem.h"
#include "game/player/tests/adv_player_test_support.h"
#include "qel_build_paths.h"
#include "game/views/appview.h"

namespace brisk::game::testing {

namespace fs = std::filesystem;

// Every framework log line while it lives.
class GameLog {
 public:
  GameLog() {
    lines().clear();
    fw::setLogOutput(+[](int level, const char* text) { lines().emplace_back(level, text ? text : ""); });
  }
  ~GameLog() { fw::setLogOutput(nullptr); }
  GameLog(const GameLog&) = delete;
  GameLog& operator=(const GameLog&) = delete;

  static std::vector<std::pair<int, std::string>>& lines() {
    static std::vector<std::pair<int, std::string>> all;
    return all;
  }
  // The lines holding `text` at `level` (any level when 0).
  static int count(int level, const std::string& text) {
    int n = 0;
    for (const auto& [l, line] : lines()) n += (level == 0 || l == level) && line.find(text) != std::string::npos;
    return n;
  }
};

// What the views heard, in order ("<id> <call>").
using ViewCalls = std::vector<std::string>;

class RecordingView : public AppView {
 public:
  RecordingView(GameViewManager* manager, int id, ViewCalls* calls) : AppView(manager), id_(id), calls_(calls) {}
  int kind() const override { return id_; }
  void onEnter() override { note("enter"); }
  void onLeave() override { note("leave"); }
  void update(float) override { note("update"); }
  int exitStatus() override { return status; }
  void resize(int width, int height) override { note("resize " + std::to_string(width) + "x" + std::to_string(height)); }
  void draw() override { note("draw"); }
  void onInput0(const int32_t* x, const int32_t* y, int32_t count) override { touch(0, x, y, count); }
  void onInput1(const int32_t* x, const int32_t* y, int32_t count) override { touch(1, x, y, count); }
  void onInput2(const int32_t* x, const int32_t* y, int32_t count) override { touch(2, x, y, count); }
  void onInput3(const int32_t* x, const int32_t* y, int32_t count) override { touch(3, x, y, count); }
  void onInput4(int32_t x, int32_t y, int32_t buttons) override {
    note("input4 " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(buttons));
  }
  void onInput5(float delta, bool* handled) override {
    note("input5 " + std::to_string(int(delta)));
    *handled = handles;
  }
  void onInput8(int32_t key, int32_t second, bool* handled) override { keyNote(8, key, second, handled); }
  void onInput9(int32_t key, int32_t second, bool* handled) override { keyNote(9, key, second, handled); }
  void onSuspend() override { note("suspend"); }
  void onResume() override { note("resume"); }

  int status = 0;
  bool handles = false;

 private:
  void note(const std::string& what) { calls_->push_back(std::to_string(id_) + " " + what); }
  void touch(int list, const int32_t* x, const int32_t* y, int32_t count) {
    note("input" + std::to_string(list) + " " + std::to_string(count) + " " + std::to_string(x[0]) + "," +
         std::to_string(y[0]));
  }
  void keyNote(int list, int32_t key, int32_t second, bool* handled) {
    note("input" + std::to_string(list) + " " + std::to_string(key) + " " + std::to_string(second));
    *handled = handles;
  }
  int id_;
  ViewCalls* calls_;
};

// A test double of the test mode: its flags and selected save slot as the test sets them.
class TesterDouble : public AdvTester {
 public:
  TesterDouble(int flags, int slot) : AdvTester(std::vector<std::string>{}), flags_(flags), slot_(slot) {}
  int flags() const override { return flags_; }
  int getSelectedSaveSlot() const override { return slot_; }

 private:
  int flags_;
  int slot_;
};

// A clock that only moves when slept on, by what was slept (and `jump` more at the first sleep).
struct SteppedClock {
  int64_t now = 0;
  int64_t jump = 0;
  int sleeps = 0;
  WaitClock clock() {
    return {[this] { return now; },
            [this](int64_t ns) {
              now += ns + (sleeps++ == 0 ? jump : 0);
            }};
  }
};

// The data root and the services around the game system.
class GameBench {
 public:
  explicit GameBench(const std::string& briskConfig = "brisk {\n}\nqel {\n}\n") {
    writeGameFixtures(data.root);
    writeConfig(briskConfig);
    fw::setAppConfigSection("qel");
    fw::db::Database::create();
    for (int step = 0; step < 10 && !fw::db::Database::instance()->open(saves.path()); ++step) {
    }
    gui->initialize();
  }
  ~GameBench() {
    gui->finalize();  // deletes it
    if (fw::db::Database* database = fw::db::Database::instance()) {
      const auto start = std::chrono::steady_clock::now();
      while (!database->close() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fw::db::Database::destroy();
    fw::setAppConfigSection("");
    fw::util::SystemConfig::main().releaseTree();
  }
  GameBench(const GameBench&) = delete;
  GameBench& operator=(const GameBench&) = delete;

  // Replaces brisk.config and reads it again.
  void writeConfig(const std::string& text) {
    data.write("data/brisk.config", text);
    fw::util::SystemConfig::main().releaseTree();
    fw::util::SystemConfig::main().loadTree();
  }

  GameSystemParts parts() {
    GameSystemParts parts;
    parts.views = [this](int id, GameViewManager* manager) -> std::unique_ptr<AppView> {
      if (id < 1 || id > 4) return nullptr;
      auto view = std::make_unique<RecordingView>(manager, id, &calls);
      lastView = view.get();
      return view;
    };
    parts.guiManagers = {[this] { return gui->createManager(); },
                         [this](mk::gui::GuiManager* manager) { gui->destroyManager(&manager); }};
    parts.clock = clock.clock();
    return parts;
  }

  // Polls start-up until it is done (sleeping a little between frames, for the save service's
  // thread); the number of calls.
  static int startUp(GameSystem& game, int limit = 5000) {
    int calls = 0;
    while (calls < limit) {
      ++calls;
      if (game.startUp() != 0) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_LT(calls, limit) << "start-up never finished";
    return calls;
  }

  TempDataRoot data;
  fw::testing::ScopedMainFrame frame{data.root.string()};
  EngineInstance engine{data};
  platform_test::TempFolder saves;
  mk_test::ManualSound sound;
  mk::gui::GuiSystem* gui = new mk::gui::GuiSystem;
  SteppedClock clock;
  ViewCalls calls;
  RecordingView* lastView = nullptr;
};

}  // namespace brisk::game::testing
