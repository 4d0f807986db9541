// Save slots on the real save service in a temporary folder: the slot index's keys and rules, the
// slot save (record, summary and last-saved slot as one grouped save; the adventure view's documents
// after it), its date, thumbnail and summary text, slot numbers that are no slots, a full request
// queue, a write that fails, and the thumbnail jobs of the lists.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/test_support.h"
#include "game/app/savejob.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/db/savecontainer.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/keysettings.h"
#include "game/player/adv_player.h"
#include "game/save/savedocument.h"
#include "game/save/saveslotindex.h"
#include "game/save/saveslotwriter.h"
#include "game/save/savethumbnailjobs.h"
#include "game/tests/save_service_fixture.h"

namespace brisk::game {
namespace {

using fw::db::Database;
using namespace std::chrono_literals;

// 2026-12-19 09:30:00 UTC and 2026-07-01 09:30:00 UTC.
constexpr int64_t kWinterMs = 1797672600000;
constexpr int64_t kSummerMs = 1782898200000;

// Kept in a static because the log callback set in SetUp captures nothing. It holds every level,
// and SetUp empties it for each test.
std::vector<std::pair<int, std::string>>& loggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

// Compares whole lines: a text that is only part of a logged line does not count.
bool logged(const std::string& text) {
  for (const auto& [level, line] : loggedLines())
    if (line == text) return true;
  return false;
}

// A 1280 x 750 picture whose every pixel tells where it is.
std::vector<uint8_t> patternedScreen() {
  std::vector<uint8_t> pixels(size_t(1280) * 750 * 4);
  for (size_t y = 0; y < 750; ++y) {
    for (size_t x = 0; x < 1280; ++x) {
      uint8_t* p = &pixels[(y * 1280 + x) * 4];
      // The column is in the first two bytes, low byte first. The row is in the third byte and the
      // low seven bits of the fourth, whose top bit is always set. For x = 700 and y = 600 the
      // bytes are 188, 2, 88 and 130.
      p[0] = uint8_t(x);
      p[1] = uint8_t(x >> 8);
      p[2] = uint8_t(y);
      p[3] = uint8_t(0x80 | (y >> 8));
    }
  }
  return pixels;
}

// Adds a player standing at a known script position, a fixed clock and captured log lines to the
// service fixture. Its helpers step a save to its end and read the results back, either through a
// fresh record or from the container file.
class SaveSlots : public SaveServiceTest {
 public:
  void SetUp() override {
    loggedLines().clear();
    // Set before the service opens, so that lines logged while opening are captured too.
    fw::setLogOutput(+[](int level, const char* text) { loggedLines().emplace_back(level, text); });
    SaveServiceTest::SetUp();
    player.initialize();
    AdvValueStore values;
    // The script position goes in with the system values, yet a slot save writes the path among
    // its play values, where the tests below look for it.
    values.systemValues["__script_path__"] = "demo/scr/demo01.xml";
    values.systemValues["__script_pos__"] = "29";
    values.playValues["flag_a"] = "1";
    player.applySystemData(values);
  }
  void TearDown() override {
    // The service is closed while the callback is still in place; only then is the callback
    // removed.
    close();
    fw::setLogOutput(nullptr);
  }

  // Frames: the writer's step, then the job list's, until both have ended.
  void runSave(SaveSlotWriter& writer) {
    // The writer's work also runs as jobs in the list, so both have to be stepped, and the loop
    // goes on until the writer is idle and the list is empty. The limit of 5000 frames keeps a
    // stuck save from hanging the test.
    for (int frame = 0; frame < 5000 && (writer.isBusy() || !list.empty()); ++frame) {
      writer.step();
      list.step();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(writer.isBusy()) << "the save never ended";
  }
  // The parts point at the fixture's own members, so a writer made from them must not outlive the
  // test. No screen reader is set: a save without one still succeeds, and tests that want a
  // picture add their own. The fixed clock makes the date predictable.
  SaveSlotSources sources() {
    SaveSlotSources made;
    made.jobs = &list;
    made.systemData = &system;
    made.player = &player;
    made.clockMs = [] { return kWinterMs; };
    return made;
  }
  void showMessage(const std::string& speaker, const std::string& text) {
    AdvMessageLine line;
    line.speaker = speaker;
    line.text = text;
    // Replaces all lines on show, so the summary can come from this one only.
    player.messageLines = {line};
  }
  // The summaries the service holds.
  SaveSlotIndex::Entries loadIndex() {
    SaveSlotIndex index;
    // EXPECT is used because ASSERT can't be used in a function that returns a value. The entries
    // are returned as a copy, which outlives the local index.
    EXPECT_TRUE(index.queueLoad(list, SaveSlotIndex::kSlot));
    run();
    EXPECT_FALSE(index.hasFailed());
    return index.entries();
  }
  // The names stored in a slot of the service, read from the container file itself.
  std::set<std::string> storedNames(int slot) {
    // Goes around the service's areas and opens the container with the save directory's key. A
    // slot that was never written gives an empty set, which other tests use to show that nothing
    // was stored there.
    fw::db::SaveContainer container(database->containerPath(), fw::util::keySettings().saveDirectoryKeyText());
    fw::db::EntryData data = container.readEntry(fw::db::SaveContainer::entryName(slot));
    std::set<std::string> names;
    for (const auto& object : fw::db::readRecordList(data.data(), data.size())) names.insert(object->name());
    return names;
  }

  // Japan has no daylight saving, so the fixed clock's 09:30 UTC shows as 18:30 in the stored
  // dates.
  platform_test::ScopedEnv zone{"TZ", "Asia/Tokyo"};
  SystemDataJob system;
  AdvPlayer player;
};

// ---- the index

TEST_F(SaveSlots, AFreshIndexStoresFiftyEmptySummaries) {
  SaveSlotIndex index;
  for (const SaveSlotEntry& entry : index.entries()) {
    EXPECT_EQ(entry.flag, 0);
    EXPECT_TRUE(entry.date.empty() && entry.script.empty() && entry.text.empty());
  }
  ASSERT_TRUE(index.queueSave(list, SaveSlotIndex::kSlot));
  run();
  ASSERT_FALSE(index.hasFailed());
  // Besides the index's own keys the entry holds the thumbnail's name. Four fields for each of 50
  // slots plus this one make the 201 names expected below.
  std::set<std::string> expected = {Database::kThumbnailName};
  for (int slot = 0; slot < 50; ++slot) {
    for (const char* field : {"flag", "script", "date", "text"}) expected.insert(field + ("_" + std::to_string(slot)));
  }
  EXPECT_EQ(storedNames(1), expected);
  EXPECT_EQ(expected.size(), 201u);
}

// countUsed returns how many slots are used and overwrites its argument with the selection's place
// among them. With 2, 5 and 9 used, selection 5 becomes 1 and 9 becomes 2. A selection that is
// unused, like 4, or past the slots, like 60, becomes 0.
TEST_F(SaveSlots, CountUsedGivesTheSelectionsPlaceAmongTheUsedSlots) {
  SaveSlotIndex index;
  for (int slot : {2, 5, 9}) index.entries()[size_t(slot)].flag = 1;
  const struct {
    uint8_t selection, place;
  } rows[] = {{5, 1}, {4, 0}, {2, 0}, {9, 2}, {60, 0}, {255, 0}};
  for (const auto& row : rows) {
    // A copy, because the call changes its argument.
    uint8_t selection = row.selection;
    EXPECT_EQ(index.countUsed(selection), 3) << int(row.selection);
    EXPECT_EQ(selection, row.place) << int(row.selection);
  }
  SaveSlotIndex empty;
  uint8_t selection = 7;
  EXPECT_EQ(empty.countUsed(selection), 0);
  EXPECT_EQ(selection, 0);
}

// The number is cut to eight bits before the range check: 256 becomes 0 and finds the first
// summary, while -1 becomes 255 and, being past 49, gives null.
TEST_F(SaveSlots, GetSummaryTakesTheSlotAsAByte) {
  SaveSlotIndex index;
  EXPECT_EQ(index.getSummary(0), &index.entries()[0]);
  EXPECT_EQ(index.getSummary(49), &index.entries()[49]);
  EXPECT_EQ(index.getSummary(256), &index.entries()[0]);
  for (int slot : {50, 255, -1}) EXPECT_EQ(index.getSummary(slot), nullptr) << slot;
}

TEST_F(SaveSlots, EveryOneOfTheFiftySummariesComesBackThroughAFreshIndex) {
  SaveSlotIndex index;
  for (int slot = 0; slot < SaveSlotIndex::kEntryCount; ++slot) {
    SaveSlotEntry& entry = index.entries()[size_t(slot)];
    // Both flag values occur, and each text carries its slot number, so summaries stored under a
    // wrong number would show up.
    entry.flag = slot % 3 == 0 ? 0 : 1;
    entry.date = "2026/01/" + std::to_string(slot);
    entry.script = "scr/" + std::to_string(slot) + ".xml";
    entry.text = "行" + std::to_string(slot);
  }
  ASSERT_TRUE(index.queueSave(list, SaveSlotIndex::kSlot));
  run();
  ASSERT_FALSE(index.hasFailed());
  reopen();
  const SaveSlotIndex::Entries stored = loadIndex();
  for (int slot = 0; slot < SaveSlotIndex::kEntryCount; ++slot) {
    SCOPED_TRACE(slot);
    const SaveSlotEntry& expected = index.entries()[size_t(slot)];
    EXPECT_EQ(stored[size_t(slot)].flag, expected.flag);
    EXPECT_EQ(stored[size_t(slot)].date, expected.date);
    EXPECT_EQ(stored[size_t(slot)].script, expected.script);
    EXPECT_EQ(stored[size_t(slot)].text, expected.text);
  }
}

TEST_F(SaveSlots, ALoadedIndexKeepsTextsWhoseKeysAreMissing) {
  // Written by hand to area 1 with only two of the fields, which an index's own save would never
  // leave out.
  database->setInteger(1, "flag_3", 1);
  database->setString(1, "text_3", "stored");
  const int save = database->requestSave(1, SaveSlotIndex::kSlot, fw::db::ThumbnailInfo{});
  while (database->result(save) == Database::kResultPending) std::this_thread::sleep_for(1ms);
  reopen();
  SaveSlotIndex index;
  // Texts and flags differ when their key is missing: the date keeps what the entry held, while
  // the flag of slot 7 falls back to 0. Loading into an index that was already filled can
  // therefore leave old texts behind in unused slots.
  index.entries()[3].date = "kept";
  index.entries()[7].flag = 1;
  ASSERT_TRUE(index.queueLoad(list, SaveSlotIndex::kSlot));
  run();
  EXPECT_EQ(index.entries()[3].flag, 1);
  EXPECT_EQ(index.entries()[3].text, "stored");
  EXPECT_EQ(index.entries()[3].date, "kept");
  EXPECT_EQ(index.entries()[7].flag, 0) << "a missing flag reads as 0";
}

// ---- the slot save

TEST_F(SaveSlots, ASaveStoresRecordSummaryAndLastSaveTogether) {
  // The text holds the two-character codes \n and \k as a script would. The summary drops both and
  // puts the speaker in brackets before the text.
  showMessage("澪", "この漢字、\\n読める？\\k");
  bool documentsSaved = false;
  SaveSlotSources parts = sources();
  parts.readScreen = [] { return patternedScreen(); };
  // The writer asks for the documents through the first callback and learns from the second
  // whether they are saved. Both capture the local flag by reference, so it is declared before the
  // writer.
  parts.saveSystemDocuments = [&] { documentsSaved = true; };
  parts.systemDocumentsSaved = [&] { return documentsSaved; };
  SaveSlotWriter writer(parts);
  SaveSlotIndex index;
  ASSERT_TRUE(writer.start(2, &index));
  // The save of slot 2 has only been started, and until it has ended the writer takes no other.
  EXPECT_FALSE(writer.start(3, &index)) << "one save at a time";
  runSave(writer);
  ASSERT_FALSE(writer.hasFailed());
  EXPECT_TRUE(documentsSaved);
  EXPECT_TRUE(logged("playData size:" + std::to_string(writer.record()->playData().size())));

  reopen();
  const SaveSlotIndex::Entries stored = loadIndex();
  const SaveSlotEntry& summary = stored[2];
  EXPECT_EQ(summary.flag, 1);
  EXPECT_EQ(summary.date, "2026/12/19 18:30:00");
  EXPECT_EQ(summary.text, "【澪】この漢字、読める？");
  // Fresh records on the reopened service, so the values below come from the file and not from the
  // objects that saved them.
  SystemDataJob systemAgain;
  ASSERT_TRUE(systemAgain.queueLoad(list, SystemDataJob::kSlot));
  PlayDataJob record(2);
  ASSERT_TRUE(record.queueLoad(list));
  run();
  EXPECT_EQ(systemAgain.lastSave(), 2);
  // Save slot N is kept in database slot 10 + N, so slot 2 is in 12. The same sum gives the
  // thumbnail index 12 used below.
  EXPECT_EQ(record.databaseSlot(), 12);
  EXPECT_EQ(record.playData(), writer.record()->playData());
  // The summary's script names the saved document's position.
  AdvValueStore loaded;
  ASSERT_TRUE(loadPlayDataDocument(loaded, record.playData()));
  ASSERT_EQ(loaded.playValues.count("__script_path__"), 1u);
  EXPECT_EQ(summary.script, loaded.playValues.at("__script_path__"));
  EXPECT_EQ(summary.script, "demo/scr/demo01.xml");
  EXPECT_EQ(loaded.playValues.at("flag_a"), "1");
  // The thumbnail: the picture shrunk to 512 x 300.
  SaveThumbnailListJob thumbnails;
  ASSERT_TRUE(thumbnails.queue(list));
  run();
  ASSERT_EQ(thumbnails.thumbnails().size(), 300u);
  // The third text of a thumbnail holds its size as "width,height".
  EXPECT_STREQ(thumbnails.thumbnails()[12]->texts[2], "512,300");
  SaveSlotThumbnailJob pixels(&thumbnails, 12);
  // The scan lists the thumbnails, but a slot's pixels only arrive with a thumbnail job of its
  // own.
  EXPECT_EQ(pixels.getThumbnail(), nullptr) << "no pixels before the job ran";
  ASSERT_TRUE(pixels.queue(list));
  run();
  const fw::db::ThumbnailInfo* picture = pixels.getThumbnail();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->pixelLength, 512u * 300 * 4);
  // The pixels come back byte for byte, so storing the picture loses nothing.
  EXPECT_EQ(std::memcmp(picture->pixels, writer.thumbnail().pixels.data(), picture->pixelLength), 0);
}

TEST_F(SaveSlots, SlotsGoToTheirOwnContextsAndNumbersPastTheSlotsNowhere) {
  SaveSlotWriter writer(sources());
  SaveSlotIndex index;
  // The first and last slots, saved one after the other by the same writer: it can be started
  // again once it has ended.
  for (int slot : {0, 49}) {
    ASSERT_TRUE(writer.start(slot, &index));
    runSave(writer);
    EXPECT_FALSE(writer.hasFailed()) << slot;
  }
  for (int context : {10, 59}) {
    EXPECT_EQ(storedNames(context).count("adv"), 1u) << context;
  }
  const SaveSlotIndex::Entries before = loadIndex();
  // Here 256 is refused, unlike in getSummary, where it wraps to 0. A refused start leaves the
  // writer idle and queues no job, and a record made for such a number fails both its save and its
  // load.
  for (int slot : {-1, 50, 255, 256}) {
    EXPECT_FALSE(writer.start(slot, &index)) << slot;
    EXPECT_FALSE(writer.isBusy());
    EXPECT_TRUE(list.empty());
    PlayDataJob record(slot);
    EXPECT_FALSE(record.queueSave(list)) << slot;
    EXPECT_FALSE(record.queueLoad(list)) << slot;
    EXPECT_TRUE(record.hasFailed());
  }
  // The neighbours just outside 10 to 59, where slots -1 and 50 would have gone.
  for (int context : {9, 60}) EXPECT_TRUE(storedNames(context).empty()) << context;
  EXPECT_EQ(loadIndex()[0].date, before[0].date);
  // Still the last save that went through; the refused starts did not change it.
  EXPECT_EQ(system.lastSave(), 49);
}

TEST_F(SaveSlots, SummaryTextsAndThumbnailFailures) {
  struct Row {
    const char* what;
    std::string speaker, text;
    bool message;
    std::vector<uint8_t> screen;
    std::string summary;
    // The line expected in the log when there is no usable picture; null means the row's picture
    // is good and must be stored.
    const char* log;
  } rows[] = {
      {"no speaker", "", "雨が\\n降る", true, patternedScreen(), "雨が降る", nullptr},
      {"no message", "", "", false, patternedScreen(), "", nullptr},
      {"no picture", "澪", "はい", true, {}, "【澪】はい", "save thumbnail is null"},
      {"a picture of another size", "澪", "はい", true, std::vector<uint8_t>(640 * 360 * 4), "【澪】はい",
       "save thumbnail can't converted"},
  };
  SaveSlotIndex index;
  for (const Row& row : rows) {
    loggedLines().clear();
    // The player is shared by all rows, so the message of the row before has to go first, above
    // all for the row without one.
    player.messageLines.clear();
    if (row.message) showMessage(row.speaker, row.text);
    SaveSlotSources parts = sources();
    parts.readScreen = [&] { return row.screen; };
    SaveSlotWriter writer(parts);
    ASSERT_TRUE(writer.start(4, &index));
    runSave(writer);
    ASSERT_FALSE(writer.hasFailed()) << row.what;
    EXPECT_EQ(index.getSummary(4)->text, row.summary) << row.what;
    if (row.log != nullptr) {
      EXPECT_TRUE(logged(row.log)) << row.what;
      // A picture that is missing or has the wrong size does not stop the save. The slot is
      // written with its summary, but its header has no pixels and an empty size text.
      EXPECT_EQ(writer.record()->header().pixels, nullptr) << row.what;
      EXPECT_STREQ(writer.record()->header().texts[2], "") << row.what;
    } else {
      EXPECT_STREQ(writer.record()->header().texts[2], "512,300") << row.what;
    }
  }
}

TEST_F(SaveSlots, TheDateIsTheLocalTimeInForceDaylightSavingIncluded) {
  // Berlin shows both cases for the same 09:30 UTC: one hour ahead in December gives 10:30, two
  // hours ahead in July gives 11:30. New York is four hours behind in July, hence 05:30.
  const struct {
    const char* zone;
    int64_t ms;
    const char* date;
  } rows[] = {
      {"Asia/Tokyo", kWinterMs, "2026/12/19 18:30:00"},
      {"Europe/Berlin", kWinterMs, "2026/12/19 10:30:00"},
      {"Europe/Berlin", kSummerMs, "2026/07/01 11:30:00"},
      {"America/New_York", kSummerMs, "2026/07/01 05:30:00"},
      {"UTC", kSummerMs, "2026/07/01 09:30:00"},
  };
  for (const auto& row : rows) {
    // Takes the place of the fixture's Tokyo zone for this row.
    platform_test::ScopedEnv zone("TZ", row.zone);
    EXPECT_EQ(saveSlotDate(row.ms), row.date) << row.zone;
  }
}

TEST_F(SaveSlots, ThePictureShrinksToTwoFifthsByTheNearestPixel) {
  const std::vector<uint8_t> screen = patternedScreen();
  const SaveThumbnail thumbnail = shrinkScreenPicture(screen.data(), screen.size(), 1280, 750);
  ASSERT_EQ(thumbnail.width, 512);
  ASSERT_EQ(thumbnail.height, 300);
  ASSERT_EQ(thumbnail.pixels.size(), 614400u);
  for (int row = 0; row < 300; ++row) {
    for (int column = 0; column < 512; ++column) {
      const uint8_t* p = &thumbnail.pixels[(size_t(row) * 512 + size_t(column)) * 4];
      // Undoes the packing of patternedScreen; the mask removes the fourth byte's top bit, which
      // is not part of the row.
      const int x = p[0] | p[1] << 8, y = p[2] | (p[3] & 0x7f) << 8;
      // Integer division picks the source pixel: column 3 comes from 15 / 2 = 7, and the last
      // column, 511, from 2555 / 2 = 1277, inside the 1280.
      ASSERT_EQ(x, column * 5 / 2) << row << " " << column;
      ASSERT_EQ(y, row * 5 / 2) << row << " " << column;
    }
  }
  // One pixel too few for the stated size is refused with an empty picture, as are a null picture
  // and one that would shrink to zero width or height.
  EXPECT_TRUE(shrinkScreenPicture(screen.data(), screen.size() - 4, 1280, 750).pixels.empty());
  EXPECT_TRUE(shrinkScreenPicture(nullptr, 0, 0, 0).pixels.empty());
  EXPECT_TRUE(shrinkScreenPicture(screen.data(), 8, 2, 1).pixels.empty()) << "nothing is left of 2 x 1";
}

// The service's queue is full until it opens: the group is asked again each frame and goes
// through once there is room.
TEST_F(SaveSlots, AFullQueueIsAskedAgainUntilTheGroupGoesThrough) {
  // Replaces the service that SetUp opened by one that is created but not yet open, so requests
  // pile up in its queue.
  close();
  Database::create();
  database = Database::instance();
  // Fifteen small requests are still accepted, and with them in the queue there is no room for the
  // group.
  for (int i = 0; i < 15; ++i) ASSERT_GT(database->requestThumbnailRelease(), 0);
  SaveSlotWriter writer(sources());
  SaveSlotIndex index;
  ASSERT_TRUE(writer.start(6, &index));
  // Several frames, so that the group is tried and turned away more than once without the save
  // failing.
  for (int frame = 0; frame < 10; ++frame) {
    writer.step();
    list.step();
  }
  EXPECT_TRUE(writer.isBusy());
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front()->state(), SaveJob::kQueued) << "the group waits for room";
  // Once open, the service can work off its queue, and the waiting group finds room without a new
  // start.
  for (int step = 0; step < 10 && !database->open(folder.path()); ++step) {
  }
  runSave(writer);
  EXPECT_FALSE(writer.hasFailed());
  reopen();
  EXPECT_EQ(loadIndex()[6].flag, 1);
}

// A write the file system refuses: the save fails, and the index, the last-saved slot and every
// slot stay as the save before left them, in the file and in the records.
TEST_F(SaveSlots, AFailedWriteLeavesEverySlotTheIndexAndLastSaveAsTheyWere) {
  SaveSlotWriter first(sources());
  SaveSlotIndex index;
  showMessage("", "first");
  ASSERT_TRUE(first.start(1, &index));
  runSave(first);
  ASSERT_FALSE(first.hasFailed());
  const std::string firstDocument = first.record()->playData();
  const std::string containerPath = database->containerPath();
  // The service is closed before the fork: the child opens the same folder on its own, and fork
  // carries over only the calling thread, not others the process may have.
  close();
  // Room for a little more than the file holds: not for a slot with its picture.
  const off_t room = off_t(std::filesystem::file_size(containerPath)) + 2000;

  // The file size limit holds for a whole process, so the failing save runs in a child and the
  // parent can still write afterwards. The child reports only through its exit code.
  const pid_t pid = fork();
  if (pid == 0) {
    Database::create();
    Database* child = Database::instance();
    for (int step = 0; step < 10 && !child->open(folder.path()); ++step) {
    }
    SaveJobList jobs;
    SystemDataJob childSystem;
    SaveSlotIndex childIndex;
    // The child's records start as the first save left them, with slot 1 used and saved last, so
    // any change by the failed save can be seen.
    childIndex.entries() = index.entries();
    childSystem.setLastSave(1);
    SaveSlotSources parts;
    parts.jobs = &jobs;
    parts.systemData = &childSystem;
    parts.player = &player;
    parts.readScreen = [] { return patternedScreen(); };
    SaveSlotWriter writer(parts);
    showMessage("", "second");
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{0, 0};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. It is set after the service has opened, so that only the
    // save runs into it.
    limit.rlim_cur = rlim_t(room);
    // _exit ends the child at once, without running the test framework's or the fixture's cleanup
    // a second time.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    if (!writer.start(7, &childIndex)) _exit(101);
    for (int frame = 0; frame < 5000 && writer.isBusy(); ++frame) {
      writer.step();
      jobs.step();
      usleep(1000);
    }
    // Slot 7 must still be unused and slot 1 the last save: the records in memory may only take on
    // the new values when the write has succeeded.
    const bool asBefore = childIndex.entries()[7].flag == 0 && childSystem.lastSave() == 1;
    // Checked in this order: still busy, wrongly succeeded, records changed. Only a save that
    // ended, failed and changed nothing gives 0.
    _exit(writer.isBusy() ? 102 : !writer.hasFailed() ? 103 : asBefore ? 0 : 104);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "100 limit, 101 start, 102 never ended, 103 succeeded, 104 records changed";

  // Opened again in the parent, both for the checks that follow and because TearDown closes it.
  open();
  const SaveSlotIndex::Entries stored = loadIndex();
  EXPECT_EQ(stored[1].flag, 1);
  EXPECT_EQ(stored[1].text, "first");
  EXPECT_EQ(stored[7].flag, 0);
  SystemDataJob systemAgain;
  ASSERT_TRUE(systemAgain.queueLoad(list, SystemDataJob::kSlot));
  PlayDataJob record(1);
  ASSERT_TRUE(record.queueLoad(list));
  run();
  EXPECT_EQ(systemAgain.lastSave(), 1);
  EXPECT_EQ(record.playData(), firstDocument);
  // Database slot 17 is 10 + 7, the slot the child tried to save; not even a part of its record
  // may be there.
  EXPECT_TRUE(storedNames(17).empty());
}

// A start without an index has to read the stored summaries before it changes its own. Writing a
// blank index with only slot 8 filled would lose the summary of slot 3.
TEST_F(SaveSlots, WithoutAnIndexTheStoredOneIsLoadedFirst) {
  SaveSlotIndex index;
  SaveSlotWriter writer(sources());
  ASSERT_TRUE(writer.start(3, &index));
  runSave(writer);
  reopen();
  SaveSlotWriter again(sources());
  ASSERT_TRUE(again.start(8));
  runSave(again);
  ASSERT_FALSE(again.hasFailed());
  reopen();
  const SaveSlotIndex::Entries stored = loadIndex();
  EXPECT_EQ(stored[3].flag, 1) << "the other slots' summaries are kept";
  EXPECT_EQ(stored[8].flag, 1);
}

TEST_F(SaveSlots, ThumbnailJobsBringAndGiveBackPixels) {
  SaveSlotSources parts = sources();
  parts.readScreen = [] { return patternedScreen(); };
  SaveSlotWriter writer(parts);
  SaveSlotIndex index;
  ASSERT_TRUE(writer.start(5, &index));
  runSave(writer);
  // Held by pointer because the test destroys the scan itself further down. The jobs below keep a
  // plain pointer to it and so have to be gone before that.
  auto scan = std::make_unique<SaveThumbnailListJob>();
  ASSERT_TRUE(scan->queue(list));
  run();
  {
    // The list has entries 0 to 299, so 300 is one past its end. The job is still accepted and
    // ends, but loads nothing and gives no thumbnail.
    SaveSlotThumbnailJob outside(scan.get(), 300);
    ASSERT_TRUE(outside.queue(list));
    run();
    EXPECT_FALSE(outside.isLoaded());
    EXPECT_EQ(outside.getThumbnail(), nullptr);
    // Save slot 5 is database slot 15. The pixels this job brings also show in the service's own
    // list at that index.
    SaveSlotThumbnailJob job(scan.get(), 15);
    ASSERT_TRUE(job.queue(list));
    run();
    ASSERT_NE(job.getThumbnail(), nullptr);
    EXPECT_NE(database->thumbnails()[15].pixels, nullptr);
    // Run again: the pixels are given back, then brought again.
    ASSERT_TRUE(job.queue(list));
    run();
    EXPECT_NE(job.getThumbnail()->pixels, nullptr);
  }
  // Destroyed: its pixels go back to the service.
  while (database->isBusy()) std::this_thread::sleep_for(1ms);
  // The entry itself is still listed; only its pixels were released, which is why the index can
  // still be read here.
  EXPECT_EQ(database->thumbnails()[15].pixels, nullptr);
  // A second scan replaces the list the job took; destroyed, the job gives the list back.
  ASSERT_TRUE(scan->queue(list));
  // The new scan must list all 300 entries again and not add them to the earlier ones.
  run();
  EXPECT_EQ(scan->thumbnails().size(), 300u);
  scan.reset();
  while (database->isBusy()) std::this_thread::sleep_for(1ms);
  // Giving the list back is a request that the service works on by itself, so the count is only
  // read once the service is idle.
  EXPECT_EQ(database->thumbnailCount(), 0);
}

}  // namespace
}  // namespace brisk::game
