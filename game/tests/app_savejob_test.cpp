// Save jobs on the framework's save service in a temporary folder: the job list's order, queuing
// rules, the system data and play data round trips, a full request queue and failed requests.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "platform/tests/test_support.h"
#include "game/app/savejob.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"

namespace brisk::game {
namespace {

using fw::db::Database;
using namespace std::chrono_literals;

// The fixture keeps one save service over a temporary folder and one job list. A test queues jobs
// and steps the list frame by frame, sleeping in between so that the service gets time to answer,
// until the list is empty. SetUp creates the service without opening it, so a test that needs
// answers calls open() first, and one that needs a stalled service holds that call back. Values
// written stay readable in the service's slot area, so a test of what reached the file goes
// through reopen() before it loads. Log lines collect in a static vector for the tests that count
// them.
std::vector<std::pair<int, std::string>>& saveJobLoggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

// Jobs are locals of the test bodies, so they end before TearDown and before the list, which a job
// leaves when it is deleted. The folder is declared first and therefore removed last, after the
// service over it is gone.
class SaveJobs : public ::testing::Test {
 public:
  void SetUp() override {
    Database::create();
    database = Database::instance();
    ASSERT_NE(database, nullptr);
    // The vector is static and outlives each fixture, so lines of an earlier test would otherwise
    // be counted here.
    saveJobLoggedLines().clear();
    // The plus sign turns the lambda into a plain function pointer, which cannot capture the
    // fixture. That is why the lines go to a static vector and not to a member.
    fw::setLogOutput(+[](int level, const char* text) { saveJobLoggedLines().emplace_back(level, text); });
  }
  void TearDown() override {
    fw::setLogOutput(nullptr);
    close();
    Database::destroy();
  }
  void close() {
    const auto start = std::chrono::steady_clock::now();
    // close() is polled until it reports true. On a timeout the assertion returns from this helper
    // only, so the caller still goes on to destroy the service.
    while (!database->close()) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, 5s) << "close never finished";
      std::this_thread::sleep_for(1ms);
    }
  }
  // A fresh service over the same folder: only what was written to the file is there.
  void reopen() {
    close();
    Database::destroy();
    Database::create();
    // The old instance is destroyed, so the pointer has to be taken again before anything uses it.
    database = Database::instance();
    open();
  }
  void open() {
    // Opening can take several calls: the loop ends at the first true, or after ten.
    for (int step = 0; step < 10 && !database->open(folder.path()); ++step) {
    }
  }
  // Frames of the job list until it is empty; the number of frames.
  int runFrames(int limit = 5000) {
    int frames = 0;
    // The limit keeps a job that never ends from hanging the run; with 1 ms of sleep per frame the
    // default allows at least five seconds.
    while (!list.empty() && frames < limit) {
      list.step();
      ++frames;
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(list.empty()) << "the jobs never ended";
    return frames;
  }

  platform_test::TempFolder folder;
  Database* database = nullptr;
  SaveJobList list;
};

TEST_F(SaveJobs, JobsRunOneAtATimeInQueueOrder) {
  open();
  PlayDataJob first(1), second(2);
  first.setPlayData("one");
  ASSERT_TRUE(first.queueSave(list));
  ASSERT_TRUE(second.queueLoad(list));
  // A play data job's service slot is its save slot plus 10.
  EXPECT_EQ(second.databaseSlot(), 12);
  // The refusal must leave the queued request as it was: the job is still a save and the list
  // still holds two.
  EXPECT_FALSE(first.queueLoad(list)) << "a job already queued is refused";
  EXPECT_TRUE(first.isSave());
  EXPECT_EQ(list.size(), 2u);
  int firstEnded = -1, secondStarted = -1;
  for (int frame = 0; frame < 5000 && !list.empty(); ++frame) {
    // Both states are read before the step, so a change can be pinned to this frame. If the first
    // job ends in frame 40, the second must still be queued after frame 40 and leave that state in
    // frame 41.
    const bool firstWasBusy = first.isBusy();
    const SaveJob::State secondBefore = second.state();
    list.step();
    if (firstWasBusy && !first.isBusy()) {
      firstEnded = frame;
      EXPECT_EQ(second.state(), SaveJob::kQueued) << "the second starts only in a later frame";
    }
    if (secondBefore == SaveJob::kQueued && second.state() != SaveJob::kQueued) secondStarted = frame;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(firstEnded, 0);
  EXPECT_EQ(secondStarted, firstEnded + 1);
  EXPECT_FALSE(first.hasFailed());
  EXPECT_FALSE(second.hasFailed());
  // Nothing was ever saved in slot 12: the first job's values still in the service are not taken.
  EXPECT_TRUE(second.playData().empty());
  // An idle job can be queued again.
  EXPECT_TRUE(first.queueLoad(list));
  // Set after queuing, so that reading "one" at the end shows the load replaced the job's own
  // text.
  first.setPlayData("changed");
  runFrames();
  EXPECT_EQ(first.playData(), "one");
}

TEST_F(SaveJobs, ADeletedJobLeavesTheList) {
  auto job = std::make_unique<PlayDataJob>(0);
  PlayDataJob other(1);
  ASSERT_TRUE(job->queueSave(list));
  ASSERT_TRUE(other.queueSave(list));
  job.reset();
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front(), &other);
}

TEST_F(SaveJobs, VolumesAreStoredAsRoundedPercentages) {
  const struct {
    float volume;
    // Halves round up: 0.555 gives 55.5 and so 56, 0.554 gives 55.4 and so 55, and 0.005 gives 0.5
    // and so 1.
    int percent;
  } rows[] = {{0.555f, 56}, {0.554f, 55}, {0.0f, 0}, {1.0f, 100}, {0.3f, 30}, {0.004f, 0}, {0.005f, 1}};
  for (const auto& row : rows) EXPECT_EQ(SystemDataJob::volumePercent(row.volume), row.percent) << row.volume;
  // Through the sound manager and the database.
  mk_test::ManualSound sound;
  open();
  sound.manager->setCategoryVolume(mk::sound::kSoundCategory4, 0.555f);
  sound.manager->setCategoryVolume(mk::sound::kSoundCategory1, 0.554f);
  SystemDataJob job;
  ASSERT_TRUE(job.queueSave(list, SystemDataJob::kSlot));
  runFrames();
  // The default of -1 is no possible percentage, so a key that was never written cannot pass for a
  // volume.
  EXPECT_EQ(database->getInteger(Database::kSlotArea, "bgm_volume", -1), 56);
  EXPECT_EQ(database->getInteger(Database::kSlotArea, "menu_volume", -1), 55);
}

TEST_F(SaveJobs, SystemDataRoundTrip) {
  mk_test::ManualSound sound;
  open();
  // Indexed by category; the zeros at 0, 2, 3 and 7 are fillers that are never set.
  const float volumes[] = {0.0f, 0.2f, 0.0f, 0.0f, 0.4f, 0.6f, 0.7f, 0.0f};  // categories 1, 4, 5, 6
  for (int category : {1, 4, 5, 6})
    sound.manager->setCategoryVolume(mk::sound::SoundCategory(category), volumes[category]);
  bool gameScroll = true;
  SystemDataJob saved;
  // The scroll value travels through the bound flag: the test never calls setScroll, yet the load
  // below turns the second job's flag from false to true.
  saved.bindScrollFlag(&gameScroll);
  saved.addAchievement("ACH_ZETA");
  saved.addAchievement("ACH_ALPHA");
  saved.addAchievement("ACH_ZETA");
  saved.setAutoSave(true);
  saved.setLastSave(7);
  ASSERT_TRUE(saved.queueSave(list, SystemDataJob::kSlot));
  runFrames();
  ASSERT_FALSE(saved.hasFailed());
  EXPECT_EQ(database->getInteger(Database::kSlotArea, "achi_count", -1), 2);
  std::string name;
  database->getString(Database::kSlotArea, "achi_0", name);
  EXPECT_EQ(name, "ACH_ALPHA");  // sorted order

  // Everything changed, then loaded back from the file.
  for (int category = 0; category < 8; ++category)
    sound.manager->setCategoryVolume(mk::sound::SoundCategory(category), 1.0f);
  reopen();
  gameScroll = false;
  SystemDataJob loaded;
  loaded.bindScrollFlag(&gameScroll);
  // A load replaces the set and does not merge into it, so this name must be gone afterwards.
  loaded.addAchievement("stale");
  ASSERT_TRUE(loaded.queueLoad(list, SystemDataJob::kSlot));
  runFrames();
  ASSERT_FALSE(loaded.hasFailed());
  // Four stored volumes set six categories: 3 follows 4, and 7 follows 5. All stood at 1.0 before
  // the load, so a match can only come from it.
  const struct {
    int category;
    float volume;
  } applied[] = {{4, 0.4f}, {3, 0.4f}, {5, 0.6f}, {7, 0.6f}, {6, 0.7f}, {1, 0.2f}};
  for (const auto& row : applied)
    EXPECT_FLOAT_EQ(sound.manager->getCategoryVolume(mk::sound::SoundCategory(row.category)), row.volume) << row.category;
  EXPECT_TRUE(gameScroll);
  EXPECT_EQ(loaded.achievements(), (std::set<std::string>{"ACH_ALPHA", "ACH_ZETA"}));
  EXPECT_TRUE(loaded.autoSave());
  EXPECT_EQ(loaded.lastSave(), 7);
}

TEST_F(SaveJobs, AbsentSystemValuesReadAsTheirDefaults) {
  mk_test::ManualSound sound;
  open();
  // An "achi_1" missing repeats the entry before it, which adds nothing new.
  database->setInteger(Database::kSlotArea, "achi_count", 3);
  database->setString(Database::kSlotArea, "achi_0", "A");
  database->setString(Database::kSlotArea, "achi_2", "C");
  // The last save is read back as one byte: 300 becomes 300 - 256 = 44.
  database->setInteger(Database::kSlotArea, "last_save", 300);
  // Saved past the job, which would have written all of its keys; here the volumes, scroll and
  // auto save stay absent.
  const int saved = database->requestSave(Database::kSlotArea, SystemDataJob::kSlot, fw::db::ThumbnailInfo{});
  while (database->result(saved) == Database::kResultPending) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(database->result(saved), Database::kResultDone);
  reopen();
  SystemDataJob job;
  ASSERT_TRUE(job.queueLoad(list, SystemDataJob::kSlot));
  runFrames();
  ASSERT_FALSE(job.hasFailed());
  const struct {
    int category;
    float volume;
  } defaults[] = {{4, 0.3f}, {3, 0.3f}, {5, 0.8f}, {7, 0.8f}, {6, 0.3f}, {1, 0.5f}};
  for (const auto& row : defaults)
    EXPECT_FLOAT_EQ(sound.manager->getCategoryVolume(mk::sound::SoundCategory(row.category)), row.volume) << row.category;
  EXPECT_EQ(job.achievements(), (std::set<std::string>{"A", "C"}));
  EXPECT_FALSE(job.scroll());
  EXPECT_FALSE(job.autoSave());
  EXPECT_EQ(job.lastSave(), 300 % 256);
  // A slot where nothing was saved reads as defaults alone, whatever the service still holds.
  ASSERT_TRUE(job.queueLoad(list, 1));
  runFrames();
  // An empty slot is no failure: the load succeeds and resets what the previous load left in the
  // job.
  EXPECT_FALSE(job.hasFailed());
  EXPECT_TRUE(job.achievements().empty());
  EXPECT_EQ(job.lastSave(), 0);
}

TEST_F(SaveJobs, PlayDataWithItsThumbnailHeader) {
  open();
  // Four bytes per pixel, 3 wide and 2 high: the 24 bytes expected in the header below.
  std::vector<uint8_t> pixels(4 * 3 * 2, 0x7F);
  PlayDataJob job(5);
  EXPECT_EQ(job.slotNumber(), 15);
  job.setPlayData("scene=3;line=12");
  job.setThumbnail(pixels.data(), uint32_t(pixels.size()), 3, 2);
  EXPECT_STREQ(job.header().texts[2], "3,2");
  // The header points at the caller's pixels and holds no copy, so the vector has to outlive the
  // save.
  EXPECT_EQ(job.header().pixels, pixels.data());
  EXPECT_EQ(job.header().pixelLength, 24u);
  ASSERT_TRUE(job.queueSave(list));
  runFrames();
  ASSERT_FALSE(job.hasFailed());
  const int scan = database->requestThumbnailScan();
  while (database->result(scan) == Database::kResultPending) std::this_thread::sleep_for(1ms);
  bool found = false;
  for (int i = 0; i < database->thumbnailCount(); ++i) {
    if (std::string(database->thumbnails()[i].texts[2]) == "3,2") found = true;
  }
  EXPECT_TRUE(found) << "the slot's header is listed";
  PlayDataJob loaded(5);
  ASSERT_TRUE(loaded.queueLoad(list));
  runFrames();
  EXPECT_EQ(loaded.playData(), "scene=3;line=12");
}

TEST_F(SaveJobs, ARefusedRequestIsAskedAgainNextFrame) {
  // Before the service is open nothing takes requests off its queue: fill it.
  int queued = 0;
  while (database->requestThumbnailScan() >= 0 && queued < 100) ++queued;
  // The service accepts one request fewer than kQueuePlaces, then answers with a negative number.
  // The cap of 100 only keeps the loop finite.
  ASSERT_EQ(queued, Database::kQueuePlaces - 1);
  // A foreign value in the shared slot area: the job's own scroll is false and must overwrite this
  // when its request is finally accepted.
  database->setInteger(Database::kSlotArea, "scroll", 1);
  SystemDataJob job;
  job.setAutoSave(true);
  ASSERT_TRUE(job.queueSave(list, SystemDataJob::kSlot));
  // A full queue is no failure: the job keeps its place in the list and asks again at each step.
  for (int frame = 0; frame < 3; ++frame) list.step();
  EXPECT_EQ(job.state(), SaveJob::kQueued) << "still waiting for a place";
  EXPECT_EQ(list.size(), 1u);
  open();
  runFrames();
  EXPECT_FALSE(job.hasFailed());
  reopen();
  SystemDataJob loaded;
  ASSERT_TRUE(loaded.queueLoad(list, SystemDataJob::kSlot));
  runFrames();
  EXPECT_TRUE(loaded.autoSave()) << "the save was asked again and written";
  EXPECT_FALSE(loaded.scroll()) << "with the job's own values";
}

TEST_F(SaveJobs, FailedRequestsEndTheJobAsFailed) {
  open();
  SystemDataJob job;
  job.setScroll(true);
  job.setAutoSave(true);
  ASSERT_TRUE(job.queueSave(list, SystemDataJob::kSlot));
  runFrames();
  ASSERT_FALSE(job.hasFailed());
  // A load that fails applies nothing.
  job.setScroll(false);
  // Both flags now differ from what the slot holds, so a load that applied anything would show.
  job.setAutoSave(false);
  job.addAchievement("kept");
  ASSERT_TRUE(job.queueLoad(list, Database::SAVE_CONTEXT_MAX_NUM));  // no such slot: refused
  runFrames();
  // Unlike a full queue, a slot number out of range is not retried: the job ends and leaves the
  // list.
  EXPECT_TRUE(job.hasFailed());
  EXPECT_FALSE(job.scroll());
  EXPECT_FALSE(job.autoSave());
  EXPECT_EQ(job.achievements(), (std::set<std::string>{"kept"}));
  // A save that fails says so in the log.
  saveJobLoggedLines().clear();
  ASSERT_TRUE(job.queueSave(list, Database::SAVE_CONTEXT_MAX_NUM));
  runFrames();
  EXPECT_TRUE(job.hasFailed());
  int errors = 0;
  for (const auto& [level, text] : saveJobLoggedLines())
    errors += level == 400 && text.find("save of slot 300 failed") != std::string::npos;
  EXPECT_EQ(errors, 1);
  // The next good run clears the failure.
  ASSERT_TRUE(job.queueLoad(list, SystemDataJob::kSlot));
  runFrames();
  EXPECT_FALSE(job.hasFailed());
  // True again from the first save, so the failed save, made with both flags false, left the slot
  // alone.
  EXPECT_TRUE(job.scroll());
  EXPECT_TRUE(job.autoSave());
  // The slot was saved without achievements, so the good load also drops "kept".
  EXPECT_TRUE(job.achievements().empty());
}

TEST_F(SaveJobs, RunAllEndsEveryJobBeforeTeardown) {
  open();
  PlayDataJob a(0), b(1);
  a.setPlayData("a");
  b.setPlayData("b");
  ASSERT_TRUE(a.queueSave(list));
  ASSERT_TRUE(b.queueSave(list));
  // Blocks until the list is empty, with no frames run by the test.
  list.runAll();
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(a.isBusy());
  EXPECT_FALSE(b.isBusy());
  // The second job is the one checked, since it would be lost if runAll stopped after the first.
  PlayDataJob check(1);
  ASSERT_TRUE(check.queueLoad(list));
  list.runAll();
  EXPECT_EQ(check.playData(), "b");
}

}  // namespace
}  // namespace brisk::game
