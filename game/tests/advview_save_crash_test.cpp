// Saves killed midway, over the demo's fresh start: a child process runs the real program as a new
// user does (the work folder and HOME of the test, the build's boot.dat, an offscreen window on the
// software GPU), plays to the first line, saves slot 2 once and then slot 3 again and again through
// the slot save, each time with new values, and is killed at moments drawn from a fixed seed. After
// each kill a fresh save service over the player's file loads every used slot: each matches its
// summary, and slot 3, its summary and the last-saved slot are all of one save. Five rounds, each a
// new start of the program over the same save data.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "brisk/tests/pack_fixture.h"
#include "game/tests/demo_start_director.h"
#include "game/tests/fresh_start_support.h"
#include "platform/tests/test_support.h"
#include "game/app/gameapplication.h"
#include "game/app/savejob.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "game/save/savedocument.h"
#include "game/save/saveslotindex.h"
#include "game/save/saveslotwriter.h"
#include "game/script/adv_script_engine.h"
#include "game/views/advview.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using fw::db::Database;

constexpr int kWidth = kUnseenWindowWidth, kHeight = kUnseenWindowHeight;
constexpr int kRounds = 5;
// The summary's date tells the save: one second of the clock per save, from 2026-12-19 00:00 UTC.
constexpr int64_t kClockStartMs = 1797638400000;

// The child's saves at the first line: slot 2 once, then slot 3 in a loop. Every finished save is
// one byte on the pipe; the first is preceded by the save file's path and a line feed.
class SavingDirector {
public:
  SavingDirector(int pipe, int64_t firstSave) : pipe_(pipe), count_(firstSave) {}

  void inPlay(AdventureView& adventure) {
    if (!adventure.player()->isWaitingForReader() && !writer_) return;
    if (writer_ && !writer_->step()) return;
    if (writer_) {
      if (writer_->hasFailed()) _exit(3);
      if (count_ == first_) {
        const std::string path = Database::instance()->containerPath() + "\n";
        if (write(pipe_, path.data(), path.size()) != ssize_t(path.size())) _exit(4);
      }
      const char done = 1;
      if (write(pipe_, &done, 1) != 1) _exit(4);
      ++count_;
    }
    // New values each time: the round in the play values, one second more on the clock.
    adventure.player()->scriptEngine->values.playValues["save_round"] = std::to_string(count_);
    writer_ = std::make_unique<SaveSlotWriter>(
        testing::DemoStartDirector::slotSources(adventure, kClockStartMs + count_ * 1000));
    // The first save of the first round goes to slot 2, every other to slot 3.
    if (!writer_->start(count_ == 0 ? 2 : 3)) _exit(5);
  }

private:
  int pipe_;
  int64_t count_;
  const int64_t first_ = count_;
  std::unique_ptr<SaveSlotWriter> writer_;
};

[[noreturn]] void runSavingChild(int pipe, int64_t firstSave) {
  SavingDirector saving(pipe, firstSave);
  testing::DemoStartDirector director(kWidth, kHeight, [&](AdventureView& view) { saving.inPlay(view); });
  director.run("", "the saving child was never killed");
  _exit(2);
}

// What a fresh service finds in the save file.
struct Found {
  SaveSlotIndex::Entries index{};
  int lastSave = -1;
  std::map<int, std::string> documents;  // by used slot
};

Found readSaves(const std::string& containerPath) {
  Found found;
  Database::create();
  Database* database = Database::instance();
  for (int step = 0; step < 10 && !database->open(fs::path(containerPath).parent_path().string()); ++step) {
  }
  EXPECT_EQ(database->containerPath(), containerPath);
  SaveJobList jobs;
  auto run = [&] {
    for (int frame = 0; frame < 5000 && !jobs.empty(); ++frame) {
      jobs.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  SaveSlotIndex index;
  SystemDataJob system;
  index.queueLoad(jobs, SaveSlotIndex::kSlot);
  system.queueLoad(jobs, SystemDataJob::kSlot);
  run();
  found.index = index.entries();
  found.lastSave = system.lastSave();
  for (int slot = 0; slot < SaveSlotIndex::kEntryCount; ++slot) {
    if (found.index[size_t(slot)].flag == 0) continue;
    PlayDataJob record(slot);
    record.queueLoad(jobs);
    run();
    if (!record.hasFailed()) found.documents[slot] = record.playData();
  }
  while (!database->close()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Database::destroy();
  return found;
}

// The save a summary's date tells (its seconds since the clock's start).
int64_t saveOfDate(const std::string& date) {
  int hour = 0, minute = 0, second = 0;
  if (std::sscanf(date.c_str(), "2026/12/19 %d:%d:%d", &hour, &minute, &second) != 3) return -1;
  return int64_t(hour - 9) * 3600 + minute * 60 + second;  // Tokyo is UTC + 9
}

TEST(AdventureSaveCrash, KilledSavesLeaveEverySlotWholeAndSlotThreeAllOldOrAllNew) {
  FreshStart start;
  start.prepare(kWidth, kHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(fw::getApplication(), &Application::instance());

  std::mt19937 random(20261219);
  std::string containerPath;
  int64_t saves = 0;        // saves the children reported finished
  int64_t lastSeen = -1;    // the slot 3 save found after the last kill
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(channel[0]);
      fw::setLogOutput(+[](int, const char*) {});
      runSavingChild(channel[1], saves);
    }
    close(channel[1]);
    // Until the child has finished its first save of the round (a start takes some seconds), then
    // a drawn moment more.
    bool first = true;
    const auto readByte = [&](int timeoutMs) {
      pollfd wait{channel[0], POLLIN, 0};
      if (poll(&wait, 1, timeoutMs) <= 0) return false;
      char byte = 0;
      if (read(channel[0], &byte, 1) != 1) return false;
      if (byte == 1) ++saves;
      if (byte != 1 && first) {
        std::string path(1, byte);
        while (read(channel[0], &byte, 1) == 1 && byte != '\n') path += byte;
        containerPath = path;
        first = false;
        return true;
      }
      return true;
    };
    ASSERT_TRUE(readByte(120000)) << "the child never finished a save";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 600);
    while (std::chrono::steady_clock::now() < until) readByte(5);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (readByte(0)) {
    }
    close(channel[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << WEXITSTATUS(status);
    ASSERT_FALSE(containerPath.empty());

    const Found found = readSaves(containerPath);
    ASSERT_EQ(found.index[2].flag, 1) << "slot 2, saved once, is there";
    for (const auto& [slot, document] : found.documents) {
      AdvValueStore values;
      ASSERT_TRUE(loadPlayDataDocument(values, document)) << slot;
      EXPECT_EQ(values.playValues["__script_path__"], found.index[size_t(slot)].script) << slot;
    }
    EXPECT_EQ(found.documents.size(), size_t(found.index[3].flag != 0 ? 2 : 1));
    if (found.index[3].flag == 0) {
      EXPECT_EQ(found.lastSave, 2) << "no slot 3 save: the last-saved slot is slot 2's";
      continue;
    }
    // Slot 3's document, its summary and the last-saved slot are of one save, never older than the
    // one found before.
    AdvValueStore values;
    ASSERT_TRUE(loadPlayDataDocument(values, found.documents.at(3)));
    const int64_t documentSave = std::stoll(values.playValues["save_round"]);
    EXPECT_EQ(saveOfDate(found.index[3].date), documentSave);
    EXPECT_EQ(found.lastSave, 3);
    EXPECT_GE(documentSave, lastSeen);
    EXPECT_GE(documentSave, saves - 1) << "a save reported finished was lost";
    lastSeen = documentSave;
    saves = std::max(saves, documentSave + 1);
  }
  EXPECT_GE(lastSeen, 1) << "no round found a slot 3 save";
}

}  // namespace
}  // namespace brisk::game
