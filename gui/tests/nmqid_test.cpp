/*
 * Checks NmQID, a name held inline in 16 bytes, its hashed form, and the log's level threshold and
 * slot list. Log lines reach the tests through one slot that stores them in a shared vector. A
 * test calls installSink first, which registers the slot on the first call and empties the vector
 * on each one. The last test fills the slot list for the rest of the process, so the sink has to
 * be in place before that.
 */
#include "gui/nutmeg/nmqid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/nutmeg/nmlog.h"

namespace nutmeg {
namespace {

std::vector<std::pair<int, std::string>>& logged() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

void record(NmLogLevel level, const char* line) { logged().emplace_back(int(level), line); }

// One sink for the whole binary: slots stay registered until the process ends.
void installSink() {
  // The static initializer runs once. Registering again would take another of the four places and
  // store each line twice.
  static bool installed = [] {
    NmRefCounted<NmSlot> slot(new NmSlotImpl(record));
    return NmLogAddSlot(slot);
  }();
  ASSERT_TRUE(installed);
  logged().clear();
}

TEST(NmQID, InlineNamesAndTheirLimit) {
  installSink();
  // At most 15 characters fit beside the terminator. The fourth name has 16, so it loses its last
  // letter and is reported.
  struct Row {
    const char* name;
    const char* stored;
    bool warned;
  } rows[] = {
      {"", "", false},
      {"menu_top", "menu_top", false},
      {"exactly15chars_", "exactly15chars_", false},
      {"sixteen_chars_ab", "sixteen_chars_a", true},
      {"a_much_longer_layer_name.gut", "a_much_longer_l", true},
  };
  for (const Row& row : rows) {
    logged().clear();
    NmQID id(row.name);
    EXPECT_STREQ(id.text, row.stored) << row.name;
    EXPECT_EQ(id.text[15], 0);
    EXPECT_EQ(!logged().empty(), row.warned) << row.name;
    if (row.warned) {
      EXPECT_EQ(logged()[0].first, NmLogLevelWarn);
      EXPECT_EQ(logged()[0].second, "<NmQID> length over! '" + std::string(row.name) + "' (" +
                                        std::to_string(std::strlen(row.name)) + " > 15)\n");
    }
  }
  EXPECT_TRUE(NmQID("").isEmpty());
  EXPECT_TRUE(NmQID(nullptr).isEmpty());
  EXPECT_TRUE(NmQID::fromHash(nullptr).isEmpty());
  EXPECT_EQ(NmQID("abc"), NmQID("abc"));
  EXPECT_NE(NmQID("abc"), NmQID("abd"));
}

TEST(NmQID, HashedFormTakesNibblesLowFirst) {
  // Each digest byte gives its low nibble first: d4 1d 8c becomes "4d", "d1", "c8". The 15
  // characters hold seven bytes and the low nibble of the eighth.
  EXPECT_STREQ(NmQID::fromHash("abc").text, "09100589c32df40");
  EXPECT_STREQ(NmQID::fromHash("").text, "4dd1c89df8002b4");  // d41d8cd98f00b204...
  EXPECT_NE(NmQID::fromHash("a_much_longer_layer_name"), NmQID("a_much_longer_layer_name"));
}

TEST(NmLog, ThresholdDropsLinesAndEveryLineGetsOneLineFeed) {
  installSink();
  const int32_t saved = NmLogLevelThreshold;
  NmLogLevelThreshold = NmLogLevelInfo;
  NmLogDebug("dropped %d", 1);
  NmLogInfo("kept %d", 2);
  NmLogError("ends with its own\n");
  std::string longLine(300, 'x');
  NmLogWarn("%s", longLine.c_str());
  // Restored before the assertions, since a failing ASSERT returns at once and would leave the
  // threshold changed for other tests.
  NmLogLevelThreshold = saved;
  ASSERT_EQ(logged().size(), 3u);
  EXPECT_EQ(logged()[0].second, "kept 2\n");
  // The line feed is added without looking at the text, so a message with its own ends in two.
  EXPECT_EQ(logged()[1].second, "ends with its own\n\n");
  EXPECT_EQ(logged()[2].second, longLine + "\n");
  EXPECT_EQ(logged()[2].first, NmLogLevelWarn);
}

TEST(NmLog, SlotsBeyondFourAreRefusedWithAWarning) {
  installSink();
  // Its function is empty, so the extra registrations add nothing to the captured lines.
  NmRefCounted<NmSlot> extra(new NmSlotImpl(+[](NmLogLevel, const char*) {}));
  uint32_t added = 0;
  while (added < 4 && NmLogAddSlot(extra)) ++added;
  ASSERT_LT(added, 4u);  // the list filled up before a fifth slot went in
  // One reference is held by this test and one by each place the slot took in the list.
  EXPECT_EQ(extra->refCount(), 1 + added);  // the refused call took no reference
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].first, NmLogLevelWarn);
  EXPECT_NE(logged()[0].second.find("slot list is full"), std::string::npos);
  EXPECT_FALSE(NmLogAddSlot(NmRefCounted<NmSlot>()));  // a null slot is refused without a line
  EXPECT_EQ(logged().size(), 1u);
}

}  // namespace
}  // namespace nutmeg
