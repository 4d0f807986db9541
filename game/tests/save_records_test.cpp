// The document and id-set records on the save service in a temporary folder: what they write into
// their slot, what they read back after the service was opened again, and slots written by hand
// with a missing "id_N".

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/tests/test_support.h"
#include "brisk/fw/db/database.h"
#include "game/save/savedocument.h"
#include "game/save/saverecords.h"
#include "game/tests/save_service_fixture.h"

namespace brisk::game {
namespace {

using fw::db::Database;
using namespace std::chrono_literals;
using Ids = std::set<std::string>;

// Adds two helpers to the service fixture. Tests that need a request of their own, outside the job
// list, wait for it with waitFor, and stored reads back what a save or load left in the slot area.
class SaveRecords : public SaveServiceTest {
 public:
  // Polls the request every millisecond for up to five seconds. A negative number means the
  // request was not accepted, so it is refused before the loop. A failed ASSERT leaves only this
  // helper, and the calling test runs on.
  void waitFor(int request) {
    ASSERT_GE(request, 0);
    const auto start = std::chrono::steady_clock::now();
    while (database->result(request) == Database::kResultPending) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, 5s);
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(database->result(request), Database::kResultDone);
  }
  // The text starts as "(absent)" and keeps that value when the name is not in the area, so a
  // missing key can be told from a stored empty text.
  std::string stored(const char* name) const {
    std::string text = "(absent)";
    database->getString(Database::kSlotArea, name, text);
    return text;
  }
};

TEST_F(SaveRecords, DocumentRoundTripsThroughItsSlot) {
  DocumentRecord saved;
  saved.setText("<?xml version=\"1.0\"?>\n<save>\n    <system_data/>\n</save>\n");
  ASSERT_TRUE(saved.queueSave(list, DocumentRecord::kSystemDocumentSlot));
  run();
  EXPECT_FALSE(saved.hasFailed());
  EXPECT_EQ(stored("adv"), saved.text());

  // The new service's areas are empty, so the text loaded below can only come from the file.
  reopen();
  DocumentRecord loaded;
  // Old text is put in first: the comparison then shows that a load replaces the text.
  loaded.setText("left from before");
  ASSERT_TRUE(loaded.queueLoad(list, DocumentRecord::kSystemDocumentSlot));
  run();
  EXPECT_FALSE(loaded.hasFailed());
  EXPECT_EQ(loaded.text(), saved.text());
}

TEST_F(SaveRecords, SystemDocumentMadeAwayFromTheFrameIsSaved) {
  AdvValueStore values;
  values.systemValues = {{"clear", "1"}};
  // Five thousand read lines make the document large, and inserting them into one script's set
  // gives the comparison after loading something to lose.
  for (int line = 0; line < 5000; ++line) values.readLines["scr/demo01.xml"].insert(line);
  const std::string expected = makeSystemDataDocument(values);
  DocumentRecord saved;
  saved.setText("before");
  ASSERT_TRUE(saved.queueSystemDocumentSave(list, DocumentRecord::kSystemDocumentSlot, values));
  // While the first save is still in the list, the record refuses both kinds of save. The empty
  // store passed here would give a different document, so the text check after run() also shows
  // that it was not taken up.
  EXPECT_FALSE(saved.queueSystemDocumentSave(list, DocumentRecord::kSystemDocumentSlot, AdvValueStore{}));
  EXPECT_FALSE(saved.queueSave(list, DocumentRecord::kSystemDocumentSlot));
  run();
  EXPECT_FALSE(saved.hasFailed());
  EXPECT_EQ(saved.text(), expected);

  reopen();
  DocumentRecord loaded;
  ASSERT_TRUE(loaded.queueLoad(list, DocumentRecord::kSystemDocumentSlot));
  run();
  AdvValueStore read;
  // Parsing the loaded text back into a store checks the content, not just equal bytes.
  ASSERT_TRUE(loadSystemDataDocument(read, loaded.text()));
  EXPECT_EQ(read.readLines, values.readLines);
  EXPECT_EQ(read.systemValues, values.systemValues);
}

TEST_F(SaveRecords, DocumentOfASlotNeverSavedIsEmpty) {
  DocumentRecord loaded;
  // A slot that was never saved is no failure: the load succeeds and clears the text that was
  // there.
  loaded.setText("left from before");
  ASSERT_TRUE(loaded.queueLoad(list, DocumentRecord::kSystemDocumentSlot));
  run();
  EXPECT_FALSE(loaded.hasFailed());
  EXPECT_EQ(loaded.text(), "");
}

TEST_F(SaveRecords, IdSetIsStoredInAscendingOrderAndReadBack) {
  IdSetRecord saved;
  saved.add("b");
  saved.add("a");
  // The second "b" adds nothing. The set holds a and b, so count is 2, id_0 is "a" and id_1 is
  // "b", whatever the order of the add calls.
  saved.add("b");
  EXPECT_TRUE(saved.contains("a"));
  EXPECT_FALSE(saved.contains("c"));
  ASSERT_TRUE(saved.queueSave(list, IdSetRecord::kGalleryUnlockSlot));
  run();
  EXPECT_EQ(database->getInteger(Database::kSlotArea, "count", -1), 2);
  EXPECT_EQ(stored("id_0"), "a");
  EXPECT_EQ(stored("id_1"), "b");

  reopen();
  IdSetRecord loaded;
  // A load replaces the set and does not merge into it, so "stale" must be gone afterwards.
  loaded.add("stale");
  ASSERT_TRUE(loaded.queueLoad(list, IdSetRecord::kGalleryUnlockSlot));
  run();
  EXPECT_EQ(loaded.ids(), (Ids{"a", "b"}));
}

TEST_F(SaveRecords, EmptyIdSetWritesOnlyItsCount) {
  IdSetRecord saved;
  ASSERT_TRUE(saved.queueSave(list, IdSetRecord::kGalleryUnlockSlot));
  run();
  reopen();
  // The slot is loaded straight into the area, without a record, so that the raw keys can be
  // looked at.
  waitFor(database->requestLoad(Database::kSlotArea, IdSetRecord::kGalleryUnlockSlot));
  // The default of -1 tells a stored count of 0 from a count that was never written.
  EXPECT_EQ(database->getInteger(Database::kSlotArea, "count", -1), 0);
  EXPECT_EQ(stored("id_0"), "(absent)");
}

TEST_F(SaveRecords, IdSetSlotsWrittenByHand) {
  struct Row {
    const char* what;
    int64_t count;
    std::vector<std::pair<const char*, const char*>> keys;
    Ids expected;
  };
  // A missing id_N repeats the text read before it. With count 3 and no id_1 the reads are x, x,
  // z, which the set reduces to x and z. With id_0 missing there is nothing before it, so the
  // empty name goes in. Count 4 with two keys reads x, y, y, y. A count of zero or less reads no
  // keys, even when id_0 is there.
  const Row rows[] = {
      {"id_1 missing repeats id_0", 3, {{"id_0", "x"}, {"id_2", "z"}}, {"x", "z"}},
      {"id_0 missing gives the empty name", 2, {{"id_1", "y"}}, {"", "y"}},
      {"zero count", 0, {{"id_0", "x"}}, {}},
      {"negative count", -4, {{"id_0", "x"}}, {}},
      {"count beyond the keys", 4, {{"id_0", "x"}, {"id_1", "y"}}, {"x", "y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Empties the area, so that keys of the row before, such as its id_2, are not saved again with
    // this row.
    reopen();
    database->setInteger(Database::kSlotArea, "count", row.count);
    for (const auto& [key, text] : row.keys) database->setString(Database::kSlotArea, key, text);
    waitFor(database->requestSave(Database::kSlotArea, IdSetRecord::kGalleryUnlockSlot, {}));
    // Drops the values just set by hand, so the record has to read them from the file.
    reopen();
    IdSetRecord loaded;
    ASSERT_TRUE(loaded.queueLoad(list, IdSetRecord::kGalleryUnlockSlot));
    run();
    EXPECT_FALSE(loaded.hasFailed());
    EXPECT_EQ(loaded.ids(), row.expected);
  }
}

}  // namespace
}  // namespace brisk::game
