/*
 * Checks the save database, whose requests are queued by the caller, carried out by a worker and
 * answered under a number that the caller polls. Area 0 holds system values and area 1 the values
 * saved to 300 numbered contexts, each with a thumbnail. Opening and closing go in steps and are
 * called repeatedly until they report success. The last tests kill a saving child process and open
 * its folder again, to show that a finished save survives and that a group of contexts is written
 * as a whole or not at all.
 */
#include "brisk/fw/db/database.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "platform/tests/test_support.h"

namespace brisk::fw::db {
namespace {

using namespace std::chrono_literals;

// Fills a thumbnail for a request. The result points into the caller's pixel vector and does not
// copy it, so the vector has to outlive the result.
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

// Each call to open() does one step and returns true once the database is ready. Ten calls are the
// limit, so a folder that cannot be opened does not hang the test.
void openDatabase(Database& db, const std::string& folder) {
  for (int step = 0; step < 10 && !db.open(folder); ++step) {
  }
}

// close() is polled like open(), but it depends on the worker, so the limit here is a time and not
// a number of calls.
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
    // Giving up returns the pending value, which no test expects, so a stuck worker shows as a
    // failed comparison and not as a hang.
    if (std::chrono::steady_clock::now() - start > 10s) return Database::kResultPending;
    std::this_thread::sleep_for(1ms);
  }
  return result;
}

// Gives every test an open database in its own folder. The folder is declared first and so
// destroyed last, after the database that uses it.
class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override { openDatabase(db, folder.path()); }
  void TearDown() override { closeDatabase(db); }

  platform_test::TempFolder folder;
  Database db;
};

TEST_F(DatabaseTest, ValuesKeepTheirKind) {
  db.setInteger(1, "sys_fl", 5);
  // The name already holds an integer, so the string is ignored: a value keeps the kind it was
  // first given.
  db.setString(1, "sys_fl", "text");
  EXPECT_EQ(db.getInteger(1, "sys_fl", -1), 5);
  std::string out = "untouched";
  db.getString(1, "sys_fl", out);
  // Reading with the wrong kind, or an unknown name, leaves the caller's string as it was. That is
  // how a default works for strings, while integers take theirs as an argument.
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
  // The values and the thumbnail are saved together. The number returned is positive for a queued
  // request and is used to poll its result.
  int save = db.requestSave(1, 4, thumbnail("slot four", 44));
  ASSERT_GT(save, 0);
  EXPECT_EQ(await(db, save), Database::kResultDone);
  EXPECT_FALSE(db.isBusy());
  // The live area lost its thumbnail: an integer may take the name.
  db.setInteger(1, Database::kThumbnailName, 1);
  EXPECT_EQ(db.getInteger(1, Database::kThumbnailName, -1), 1);

  // Differs from the saved 10, so the checks below can tell a load that changed nothing from one
  // that restored the value.
  db.setInteger(1, "hp", 99);
  EXPECT_EQ(await(db, db.requestLoad(1, 7)), Database::kResultNoEntry);
  EXPECT_EQ(db.getInteger(1, "hp", 0), 99) << "a load of nothing keeps the values";

  EXPECT_EQ(await(db, db.requestLoad(1, 4)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(1, "hp", 0), 10);
  std::string where;
  db.getString(1, "where", where);
  EXPECT_EQ(where, "town");
  db.setInteger(1, Database::kThumbnailName, 1);
  // The stored thumbnail is a value in the area under this name and of another kind, so the
  // integer is not taken and the read gives its default.
  EXPECT_EQ(db.getInteger(1, Database::kThumbnailName, -1), -1) << "the loaded thumbnail holds the name";

  db.setInteger(0, "sys_game_pad_name", 3);
  // The system area has a single context, -1, where area 1 uses 0 to 299.
  EXPECT_EQ(await(db, db.requestSave(0, -1, ThumbnailInfo{})), Database::kResultDone);
  db.setInteger(0, "sys_game_pad_name", 0);
  EXPECT_EQ(await(db, db.requestLoad(0, -1)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(0, "sys_game_pad_name", 0), 3);
}

// A frame that sees the answer of the last queued request sees the database idle too: the
// worker never leaves a moment where the answer is in but the busy mark still stands.
TEST_F(DatabaseTest, AnAnsweredLastRequestLeavesTheDatabaseIdle) {
  // The gap between the answer and the cleared busy mark would be very short, so it takes many
  // rounds to hit it.
  for (int round = 0; round < 500; ++round) {
    const int number = db.requestThumbnailRelease();
    // Spins without sleeping, so that the busy mark is read as soon as possible after the answer
    // appears.
    while (db.result(number) == Database::kResultPending) {
    }
    ASSERT_FALSE(db.isBusy()) << "round " << round;
  }
}

TEST_F(DatabaseTest, EachSaveWritesTheValuesOfItsOwnRequest) {
  db.setInteger(1, "hp", 1);
  int first = db.requestSave(1, 0, thumbnail("first", 1));
  // Changed while the first save may still be waiting. That save must write 1, so a request takes
  // its values when it is made, not when the worker gets to it.
  db.setInteger(1, "hp", 2);
  int second = db.requestSave(1, 1, thumbnail("second", 2));
  EXPECT_EQ(await(db, first), Database::kResultDone);
  EXPECT_EQ(await(db, second), Database::kResultDone);
  EXPECT_EQ(await(db, db.requestLoad(1, 0)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(1, "hp", 0), 1);
  EXPECT_EQ(await(db, db.requestLoad(1, 1)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(1, "hp", 0), 2);
  EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
  // A scan gives one entry for each of the 300 contexts, used or not, so the context number is the
  // index.
  ASSERT_EQ(db.thumbnailCount(), 300);
  EXPECT_STREQ(db.thumbnails()[0].texts[0], "first");
  EXPECT_STREQ(db.thumbnails()[1].texts[0], "second");
}

TEST_F(DatabaseTest, MispairedRequestsAreRefusedNotQueued) {
  struct Row {
    int area;
    int number;
  } rows[] = {{1, 300}, {1, -1}, {0, 0}, {0, 5}, {2, -1}};
  // Area 1 takes 0 to 299 and area 0 only -1, so 300 is one past the end, and there is no area 2.
  // A refused request still gets a number, under which the refusal can be read.
  for (const Row& row : rows) {
    int save = db.requestSave(row.area, row.number, ThumbnailInfo{});
    int load = db.requestLoad(row.area, row.number);
    EXPECT_EQ(db.result(save), Database::kResultRefused) << row.area << " " << row.number;
    EXPECT_EQ(db.result(load), Database::kResultRefused) << row.area << " " << row.number;
  }
  EXPECT_FALSE(db.isBusy());
  // -1 is what a full queue returns instead of a number, so asking for its result gives "unknown"
  // and not "refused".
  EXPECT_EQ(db.result(-1), Database::kResultUnknown);
}

TEST_F(DatabaseTest, NewPlayerScanGives300EmptyThumbnails) {
  // Nothing has been saved yet, and still the scan succeeds, with an empty title and no pixels for
  // every slot.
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
  // Neighbouring bytes differ, so pixels that come back shifted or cut would not compare equal.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13);
  EXPECT_EQ(await(db, db.requestSave(1, 2, thumbnail("with pixels", 5, &pixels))), Database::kResultDone);
  EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
  ASSERT_EQ(db.thumbnailCount(), 300);
  // The scan reads only the texts and the value. Pixels stay null until they are requested for a
  // slot, which keeps 300 images out of memory.
  EXPECT_EQ(db.thumbnails()[2].pixels, nullptr);
  EXPECT_EQ(db.thumbnails()[2].value, 5);
  // Puts the pixels into the entry of the last scan, so a scan has to come first.
  EXPECT_EQ(await(db, db.requestThumbnailLoad(2)), Database::kResultDone);
  ASSERT_EQ(db.thumbnails()[2].pixelLength, pixels.size());
  EXPECT_EQ(std::memcmp(db.thumbnails()[2].pixels, pixels.data(), pixels.size()), 0);
  // Called with -1 instead of a slot number, it takes the pixels back from slot 2, while the
  // entries of the scan remain.
  EXPECT_EQ(await(db, db.requestThumbnailPixelsRelease(-1)), Database::kResultDone);
  EXPECT_EQ(db.thumbnails()[2].pixels, nullptr);
  EXPECT_EQ(db.thumbnails()[2].pixelLength, 0u);
}

// A group of three contexts: each is written from the values its own step put in the area, with
// its own thumbnail, under one request; the area is empty afterwards.
TEST_F(DatabaseTest, GroupedSaveWritesEachContextFromItsOwnValues) {
  std::vector<uint8_t> pixels(32 * 18 * 4, 0x3c);
  db.setInteger(1, "before", 7);  // in the area before the group: saved with its first context
  // Each entry names a context, its thumbnail and a step that puts the values into the area. The
  // contexts are not in ascending order, so the group's order cannot be mistaken for the slots'
  // order.
  std::vector<Database::GroupEntry> group = {
      {0, thumbnail("system", 0), [&] { db.setInteger(1, "last_save", 12); }},
      {22, thumbnail("slot twelve", 12, &pixels), [&] { db.setString(1, "adv", "<save/>"); }},
      {1, thumbnail("index", 1), [&] { db.setInteger(1, "flag_12", 1); }},
  };
  const int number = db.requestSaveGroup(1, group);
  ASSERT_GT(number, 0);
  EXPECT_EQ(db.getInteger(1, "flag_12", -1), -1) << "the area is emptied after each context";
  EXPECT_EQ(await(db, number), Database::kResultDone);

  struct Row {
    // The names that must be found after loading the context, and those that belong to the other
    // two contexts.
    int context;
    std::vector<const char*> present, absent;
  } rows[] = {
      {0, {"before", "last_save"}, {"adv", "flag_12"}},
      {22, {"adv"}, {"before", "last_save", "flag_12"}},
      {1, {"flag_12"}, {"before", "last_save", "adv"}},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(await(db, db.requestLoad(1, row.context)), Database::kResultDone) << row.context;
    for (const char* name : row.present) {
      std::string text = "none";
      db.getString(1, name, text);
      // The names are of either kind, and a read of the wrong kind gives its default, so a name
      // counts as present when one of the two reads finds it.
      EXPECT_TRUE(db.getInteger(1, name, -1) != -1 || text != "none") << row.context << " " << name;
    }
    for (const char* name : row.absent) EXPECT_EQ(db.getInteger(1, name, -1), -1) << row.context << " " << name;
  }
  EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
  EXPECT_STREQ(db.thumbnails()[0].texts[0], "system");
  EXPECT_STREQ(db.thumbnails()[22].texts[0], "slot twelve");
  EXPECT_STREQ(db.thumbnails()[1].texts[0], "index");
  EXPECT_EQ(await(db, db.requestThumbnailLoad(22)), Database::kResultDone);
  ASSERT_EQ(db.thumbnails()[22].pixelLength, pixels.size());
  EXPECT_EQ(std::memcmp(db.thumbnails()[22].pixels, pixels.data(), pixels.size()), 0);
}

TEST_F(DatabaseTest, GroupsThatCannotBeWrittenAreRefusedNotQueued) {
  // The step is null: an entry may come without one, and the context is then saved with what the
  // area holds.
  auto entry = [](int context) { return Database::GroupEntry{context, ThumbnailInfo{}, nullptr}; };
  struct Row {
    const char* what;
    int area;
    std::vector<Database::GroupEntry> group;
  } rows[] = {
      {"empty", 1, {}},
      {"a context twice", 1, {entry(10), entry(1), entry(10)}},
      {"a context past the last", 1, {entry(10), entry(300)}},
      {"a slot context in the system area", 0, {entry(-1), entry(3)}},
  };
  for (Row& row : rows) EXPECT_EQ(db.result(db.requestSaveGroup(row.area, row.group)), Database::kResultRefused) << row.what;
  EXPECT_FALSE(db.isBusy());
  // Context 10 is valid in itself and was named in two of the groups. Finding no entry shows that
  // a group is checked as a whole before any of it is written.
  EXPECT_EQ(await(db, db.requestLoad(1, 10)), Database::kResultNoEntry) << "nothing of a refused group was written";
}

TEST(DatabaseQueue, FifteenRequestsWaitAndTheSixteenthIsDropped) {
  Database idle;  // not opened: no worker takes requests
  // With no worker to empty the queue, each request keeps its place, so the limit can be counted
  // exactly.
  for (int i = 0; i < 15; ++i) EXPECT_GT(idle.requestThumbnailRelease(), 0) << i;
  // A full queue answers with -1 at once and does not wait. Nothing was queued, so there is no
  // number to poll.
  EXPECT_EQ(idle.requestThumbnailRelease(), -1);
  EXPECT_EQ(idle.requestSaveGroup(1, {{10, ThumbnailInfo{}, nullptr}}), -1) << "a group takes one place too";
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
    // Results outlive the close, so a caller can still learn how its last save went.
    EXPECT_EQ(db.result(save), Database::kResultDone) << "a queued save is written before the worker stops";
    // The values are gone from memory, so the 77 found after opening again can only have come from
    // the disk.
    EXPECT_EQ(db.getInteger(1, "v", 0), 0) << "close empties the areas";
    // Opened again, as when the player changes.
    openDatabase(db, folder.path());
    EXPECT_EQ(await(db, db.requestLoad(1, 9)), Database::kResultDone);
    EXPECT_EQ(db.getInteger(1, "v", 0), 77);
    closeDatabase(db);
  }
}

// A close polled with a wait goes on as soon as the worker has ended (after the save queued before
// it): each poll is one step of the close, whenever the worker gets to run.
TEST(DatabaseLifecycle, CloseWaitsForTheWorkersEndWithinAPoll) {
  platform_test::TempFolder folder;
  Database db;
  openDatabase(db, folder.path());
  db.setInteger(1, "v", 5);
  const int save = db.requestSave(1, 3, thumbnail("three", 3));
  // Counts the calls that returned false. Three do, and the fourth finds the database closed.
  int polls = 0;
  while (!db.close(60000) && polls < 100) ++polls;
  EXPECT_EQ(polls, 3) << "the stop asked, the worker's end, the areas emptied";
  EXPECT_EQ(db.result(save), Database::kResultDone);
}

// Slots 0-2 are saved, the process dies while it saves again, and a restart finds every slot.
TEST(DatabaseEndToEnd, KilledWhileSavingThenRestarted) {
  platform_test::TempFolder folder;
  std::vector<uint8_t> pixels(1000, 0x5a);
  // Forks before a Database exists, because a fork copies only the calling thread and a worker
  // would be missing in the child.
  pid_t pid = fork();
  if (pid == 0) {
    Database db;
    openDatabase(db, folder.path());
    for (int slot = 0; slot < 3; ++slot) {
      db.setInteger(1, "slot", slot);
      db.setString(1, "text", std::string(100 + size_t(slot), char('a' + slot)));
      char title[16];
      std::snprintf(title, sizeof title, "slot %d", slot);
      // Leaves with _exit, which skips the destructors. A normal return would run the child's copy
      // of the folder object and take the files away from the parent.
      if (await(db, db.requestSave(1, slot, thumbnail(title, slot, &pixels))) != Database::kResultDone) _exit(1);
    }
    write(STDOUT_FILENO, "", 0);
    for (int round = 0;; ++round) {
      // Values from 1000 on differ from the 0 first saved in this slot. Slots 1 and 2 are not
      // written again.
      db.setInteger(1, "slot", 1000 + round);
      await(db, db.requestSave(1, 0, thumbnail("slot 0 again", round)));
      // Sent after six further saves, with the loop going on, so that the kill arrives while the
      // child is busy saving.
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
  // SIGKILL cannot be caught, so the child gets no chance to finish its queue or close the
  // database.
  kill(pid, SIGKILL);
  int status = 0;
  // Waits until the child has really ended, so that two processes do not have the folder open at
  // once.
  waitpid(pid, &status, 0);
  ASSERT_EQ(got, SIGUSR1) << "the child never reached its save loop";

  Database db;
  openDatabase(db, folder.path());
  EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
  ASSERT_EQ(db.thumbnailCount(), 300);
  EXPECT_STREQ(db.thumbnails()[1].texts[0], "slot 1");
  EXPECT_STREQ(db.thumbnails()[2].texts[0], "slot 2");
  // The kill may have come before or after a later save, so the title is "slot 0" or "slot 0
  // again". Both begin the same way.
  EXPECT_EQ(std::string(db.thumbnails()[0].texts[0]).rfind("slot 0", 0), 0u);
  EXPECT_EQ(await(db, db.requestLoad(1, 1)), Database::kResultDone);
  EXPECT_EQ(db.getInteger(1, "slot", -1), 1);
  std::string text;
  db.getString(1, "text", text);
  // Slot 1 was saved with 100 + 1 characters of 'a' + 1.
  EXPECT_EQ(text, std::string(101, 'b'));
  EXPECT_EQ(await(db, db.requestThumbnailLoad(1)), Database::kResultDone);
  ASSERT_EQ(db.thumbnails()[1].pixelLength, pixels.size());
  EXPECT_EQ(std::memcmp(db.thumbnails()[1].pixels, pixels.data(), pixels.size()), 0);
  closeDatabase(db);
}

// A child saves a group of three contexts in a loop, new values in each, and is killed at moments
// drawn from a fixed seed: after every kill the three contexts hold the values of one and the same
// save.
TEST(DatabaseEndToEnd, KilledWhileSavingAGroupLeavesAllOfOneSave) {
  platform_test::TempFolder folder;
  // 614400 bytes of pixels make each save long enough for a random kill to fall into the middle of
  // one.
  std::vector<uint8_t> pixels(512 * 300 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  // The fixed seed repeats the delays from run to run, though not the exact point in a save that
  // they hit.
  std::mt19937 random(20261219);
  int64_t lastSeen = -1;  // the value found after the last kill
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    // The child writes one byte for each finished save. The parent looks at it only in the last
    // round, and only if no save has been found so far.
    int finished[2];
    ASSERT_EQ(pipe(finished), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(finished[0]);
      Database db;
      openDatabase(db, folder.path());
      // Begins above the value found after the last kill, so a newer save can be told from an
      // older one, and values only grow.
      for (int64_t value = lastSeen + 1;; ++value) {
        std::vector<Database::GroupEntry> group = {
            {0, ThumbnailInfo{}, [&] { db.setInteger(1, "save", value); }},
            {13, thumbnail("slot three", value, &pixels),
             [&] { db.setString(1, "adv", std::string(size_t(20000 + value % 500), char('a' + value % 26))); }},
            {1, ThumbnailInfo{}, [&] { db.setInteger(1, "flag_3", value); }},
        };
        // Waits for the result before the next round, since the steps refer to this round's
        // variables.
        if (await(db, db.requestSaveGroup(1, group)) != Database::kResultDone) _exit(1);
        char done = 1;
        (void)!write(finished[1], &done, 1);
      }
    }
    // With the parent's copy of the write end closed, the poll also wakes up when the child ends
    // without writing.
    close(finished[1]);
    if (round == kRounds - 1 && lastSeen < 0) {
      pollfd wait{finished[0], POLLIN, 0};
      poll(&wait, 1, 30000);
    } else {
      // Between 20 and just under 220 milliseconds, enough to fall before, inside or after a save.
      usleep(useconds_t(20000 + random() % 200000));
    }
    kill(pid, SIGKILL);
    // Closed only after the kill. Without a reader, the child's next write would end it with
    // SIGPIPE.
    close(finished[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Ended by a signal means by the kill. A failed save would have left through _exit(1), which
    // is a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed on its own";

    Database db;
    openDatabase(db, folder.path());
    const int system = await(db, db.requestLoad(1, 0));
    // Killed before its first save was complete. The other two contexts must then be missing too,
    // as a single one would be part of a torn group.
    if (system == Database::kResultNoEntry) {
      EXPECT_EQ(await(db, db.requestLoad(1, 13)), Database::kResultNoEntry) << round;
      EXPECT_EQ(await(db, db.requestLoad(1, 1)), Database::kResultNoEntry) << round;
      closeDatabase(db);
      continue;
    }
    ASSERT_EQ(system, Database::kResultDone) << round;
    const int64_t value = db.getInteger(1, "save", -1);
    ASSERT_EQ(await(db, db.requestLoad(1, 13)), Database::kResultDone) << round;
    std::string text;
    db.getString(1, "adv", text);
    // Length and letter follow from the value in context 0, so text from another save would
    // differ. For 27 it is 20027 times 'b', since 27 % 26 is 1.
    EXPECT_EQ(text, std::string(size_t(20000 + value % 500), char('a' + value % 26))) << round;
    ASSERT_EQ(await(db, db.requestLoad(1, 1)), Database::kResultDone) << round;
    EXPECT_EQ(db.getInteger(1, "flag_3", -1), value) << round;
    EXPECT_EQ(await(db, db.requestThumbnailScan()), Database::kResultDone);
    EXPECT_EQ(db.thumbnails()[13].value, value) << round;
    closeDatabase(db);
    // Equal when the child was killed before it finished a new save, greater otherwise. A smaller
    // value would mean that a completed save was lost.
    EXPECT_GE(value, lastSeen) << "a kill took back a finished save";
    lastSeen = value;
  }
  EXPECT_GE(lastSeen, 0) << "the saver never finished a save";
}

}  // namespace
}  // namespace brisk::fw::db
