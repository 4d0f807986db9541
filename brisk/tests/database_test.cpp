#include "brisk/fw/db/database.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "../../platform/tests/test_support.h"

namespace brisk::fw::db {
namespace {

using namespace std::chrono_literals;

ThumbnailInfo thumbnail(const char* title, int64_t value, std::vector<uint8_t>* pixels = nullptr) {
  ThumbnailInfo info;
  std::strncpy(info.texts[0], title, sizeof info.texts[0] - 1);
  std::strcpy(info.texts[1], "sub");
  info.value = value;
  if (pixels != nullptr) {
    info.pixels = pixels->data();
    info.pixelLength = uint32_t(pixels->size());
  }
  return info;
}

void openDatabase(Database& db, const std::string& folder) {
  for (int step = 0; step < 10 && !db.open(folder); ++step) {
  }
}

void closeDatabase(Database& db) {
  auto start = std::chrono::steady_clock::now();
  while (!db.close()) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, 5s) << "close never finished";
    std::this_thread::sleep_for(1ms);
  }
}

// Polls the request as a frame would and returns its result.
int await(const Database& db, int number) {
  auto start = std::chrono::steady_clock::now();
  int result;
  while ((result = db.result(number)) == Database::kResultPending) {
    if (std::chrono::steady_clock::now() - start > 10s) return Database::kResultPending;
    std::this_thread::sleep_for(1ms);
  }
  return result;
}

class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override { openDatabase(db, folder.path()); }
  void TearDown() override { closeDatabase(db); }

  platform_test::TempFolder folder;
  Database db;
};

TEST_F(DatabaseTest, ValuesKeepTheirKind) {
  db.setInteger(1, "sys_fl", 5);
  db.setString(1, "sys_fl", "text");
  EXPECT_EQ(db.getInteger(1, "sys_fl", -1), 5);
  std::string out = "untouched";
  db.getString(1, "sys_fl", out);
  EXPECT_EQ(out, "untouched");
  db.getString(1, "never", out);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(db.getInteger(1, "never", 42), 42);
  db.setString(0, "name", "abc");
  db.getString(0, "name", out);
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(db.getInteger(0, "sys_fl", 7), 7) << "areas are apart";
  db.setInteger(2, "x", 1);
  EXPECT_EQ(db.getInteger(2, "x", 9), 9) << "there is no area 2";
}

TEST_F(DatabaseTest, ScriptedSavesAndLoads) {
  db.setInteger(1, "hp", 10);
  db.setString(1, "where", "town");
  int save = db.requestSave(1, 4, thumbnail("slot four", 44));
  ASSERT_GT(save, 0);
  EXPECT_EQ(await(db, save), Database::kResultDone);
  EXPECT_FALSE(db.isBusy());
  // The live area lost its thumbnail: an integer may take the name.
  db.setInteger(1, Database::kThumbnailName, 1);
  EXPECT_EQ(db.getInteger(1, Database::kThumbnailName, -1), 1);

  db.setInteger(1, "hp", 99);
  EXPECT_EQ(await(db, db.requestLoad(1, 7)), Database::kResultNoEntry);
  EXPECT_EQ(db.getInteger(1, "hp", 0), 99) << "a load of nothing keeps the values";

  EXPECT_EQ(await(db, db.requestLoad(1, 4)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(1, "hp", 0), 10);
  std::string where;
  db.getString(1, "where", where);
  EXPECT_EQ(where, "town");
  db.setInteger(1, Database::kThumbnailName, 1);
  EXPECT_EQ(db.getInteger(1, Database::kThumbnailName, -1), -1) << "the loaded thumbnail holds the name";

  db.setInteger(0, "sys_game_pad_name", 3);
  EXPECT_EQ(await(db, db.requestSave(0, -1, ThumbnailInfo{})), Database::kResultDone);
  db.setInteger(0, "sys_game_pad_name", 0);
  EXPECT_EQ(await(db, db.requestLoad(0, -1)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(0, "sys_game_pad_name", 0), 3);
}

TEST_F(DatabaseTest, EachSaveWritesTheValuesOfItsOwnRequest) {
  db.setInteger(1, "hp", 1);
  int first = db.requestSave(1, 0, thumbnail("first", 1));
  db.setInteger(1, "hp", 2);
  int second = db.requestSave(1, 1, thumbnail("second", 2));
  EXPECT_EQ(await(db, first), Database::kResultDone);
  EXPECT_EQ(await(db, second), Database::kResultDone);
  EXPECT_EQ(await(db, db.requestLoad(1, 0)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(1, "hp", 0), 1);
  EXPECT_EQ(await(db, db.requestLoad(1, 1)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(1, "hp", 0), 2);
  EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
  ASSERT_EQ(db.thumbnailCount(), 300);
  EXPECT_STREQ(db.thumbnails()[0].texts[0], "first");
  EXPECT_STREQ(db.thumbnails()[1].texts[0], "second");
}

TEST_F(DatabaseTest, MispairedRequestsAreRefusedNotQueued) {
  struct Row {
    int area;
    int number;
  } rows[] = {{1, 300}, {1, -1}, {0, 0}, {0, 5}, {2, -1}};
  for (const Row& row : rows) {
    int save = db.requestSave(row.area, row.number, ThumbnailInfo{});
    int load = db.requestLoad(row.area, row.number);
    EXPECT_EQ(db.result(save), Database::kResultRefused) << row.area << " " << row.number;
    EXPECT_EQ(db.result(load), Database::kResultRefused) << row.area << " " << row.number;
  }
  EXPECT_FALSE(db.isBusy());
  EXPECT_EQ(db.result(-1), Database::kResultUnknown);
}

TEST_F(DatabaseTest, NewPlayerScanGives300EmptyThumbnails) {
  EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
  ASSERT_EQ(db.thumbnailCount(), 300);
  for (int slot = 0; slot < 300; ++slot) {
    EXPECT_STREQ(db.thumbnails()[slot].texts[0], "");
    EXPECT_EQ(db.thumbnails()[slot].pixels, nullptr);
  }
  EXPECT_EQ(await(db, db.requestThumbnailRelease()), Database::kResultDone);
  EXPECT_EQ(db.thumbnailCount(), 0);
}

TEST_F(DatabaseTest, ThumbnailPixelsComeOnlyWhenAsked) {
  std::vector<uint8_t> pixels(64 * 36 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13);
  EXPECT_EQ(await(db, db.requestSave(1, 2, thumbnail("with pixels", 5, &pixels))), Database::kResultDone);
  EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
  ASSERT_EQ(db.thumbnailCount(), 300);
  EXPECT_EQ(db.thumbnails()[2].pixels, nullptr);
  EXPECT_EQ(db.thumbnails()[2].value, 5);
  EXPECT_EQ(await(db, db.requestThumbnailLoad(2)), Database::kResultDone);
  ASSERT_EQ(db.thumbnails()[2].pixelLength, pixels.size());
  EXPECT_EQ(std::memcmp(db.thumbnails()[2].pixels, pixels.data(), pixels.size()), 0);
  EXPECT_EQ(await(db, db.requestThumbnailPixelsRelease(-1)), Database::kResultDone);
  EXPECT_EQ(db.thumbnails()[2].pixels, nullptr);
  EXPECT_EQ(db.thumbnails()[2].pixelLength, 0u);
}

TEST(DatabaseQueue, FifteenRequestsWaitAndTheSixteenthIsDropped) {
  Database idle;  // not opened: no worker takes requests
  for (int i = 0; i < 15; ++i) EXPECT_GT(idle.requestThumbnailRelease(), 0) << i;
  EXPECT_EQ(idle.requestThumbnailRelease(), -1);
  EXPECT_TRUE(idle.isBusy());
}

TEST(DatabaseLifecycle, CloseFinishesQueuedSavesAndReturnsPromptly) {
  platform_test::TempFolder folder;
  {
    Database db;
    openDatabase(db, folder.path());
    db.setInteger(1, "v", 77);
    int save = db.requestSave(1, 9, thumbnail("nine", 9));
    auto start = std::chrono::steady_clock::now();
    closeDatabase(db);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(db.result(save), Database::kResultDone) << "a queued save is written before the worker stops";
    EXPECT_EQ(db.getInteger(1, "v", 0), 0) << "close empties the areas";
    // Opened again, as when the player changes.
    openDatabase(db, folder.path());
    EXPECT_EQ(await(db, db.requestLoad(1, 9)), Database::kResultDone);
    EXPECT_EQ(db.getInteger(1, "v", 0), 77);
    closeDatabase(db);
  }
}

// Slots 0-2 are saved, the process dies while it saves again, and a restart finds every slot.
TEST(DatabaseEndToEnd, KilledWhileSavingThenRestarted) {
  platform_test::TempFolder folder;
  std::vector<uint8_t> pixels(1000, 0x5a);
  pid_t pid = fork();
  if (pid == 0) {
    Database db;
    openDatabase(db, folder.path());
    for (int slot = 0; slot < 3; ++slot) {
      db.setInteger(1, "slot", slot);
      db.setString(1, "text", std::string(100 + size_t(slot), char('a' + slot)));
      char title[16];
      std::snprintf(title, sizeof title, "slot %d", slot);
      if (await(db, db.requestSave(1, slot, thumbnail(title, slot, &pixels))) != Database::kResultDone) _exit(1);
    }
    write(STDOUT_FILENO, "", 0);
    for (int round = 0;; ++round) {
      db.setInteger(1, "slot", 1000 + round);
      await(db, db.requestSave(1, 0, thumbnail("slot 0 again", round)));
      if (round == 5) kill(getppid(), SIGUSR1);
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  timespec wait{10, 0};
  int got = sigtimedwait(&set, nullptr, &wait);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(got, SIGUSR1) << "the child never reached its save loop";

  Database db;
  openDatabase(db, folder.path());
  EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
  ASSERT_EQ(db.thumbnailCount(), 300);
  EXPECT_STREQ(db.thumbnails()[1].texts[0], "slot 1");
  EXPECT_STREQ(db.thumbnails()[2].texts[0], "slot 2");
  EXPECT_EQ(std::string(db.thumbnails()[0].texts[0]).rfind("slot 0", 0), 0u);
  EXPECT_EQ(await(db, db.requestLoad(1, 1)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(1, "slot", -1), 1);
  std::string text;
  db.getString(1, "text", text);
  EXPECT_EQ(text, std::string(101, 'b'));
  EXPECT_EQ(await(db, db.requestThumbnailLoad(1)), Database::kResultDone);
  ASSERT_EQ(db.thumbnails()[1].pixelLength, pixels.size());
  EXPECT_EQ(std::memcmp(db.thumbnails()[1].pixels, pixels.data(), pixels.size()), 0);
  closeDatabase(db);
}

}  // namespace
}  // namespace brisk::fw::db
