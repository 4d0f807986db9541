// The instance's reflected properties, read and written by key through its matter.
#include <gtest/gtest.h>

#include "runtime/tov/tests/tov_test_support.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"

namespace {

// Reflected properties are set and read by key through the matter attached to a bare
// tovInstanceData, and the outcome is checked against the atomics in the record's m. The helpers
// here pack one value of a chosen type, so a test can offer a property a type other than its own.
// The fixture builds a new record for each test, which lets a test poke the atomics directly and
// then read the property computed from them.
zuPackVar boolVar(bool v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}
zuPackVar intVar(int64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
zuPackVar floatVar(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}
zuPackVar textVar(const char* v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeString(v); });
}

// A record with its matter and no frame loop, so nothing else writes the frame values.
class InstanceProperties : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = new zu::sg::zuPropertyDatabase();
    in_ = new tovInstanceData();
    // Starts at 0 so that a 1 found later was put there by the test.
    in_->m.displayDebugText.store(0);
    in_->matter = zuGrab<tovInstanceData::InstanceMatter>(new tovInstanceData::InstanceMatter(in_));
  }
  void TearDown() override {
    // The matter was built on the record's raw pointer, so it is let go before the record is
    // deleted; the database, made first, goes last.
    in_->matter.reset();
    delete in_;
    db_->destroy();
  }
  zuPackVar get(const char* key) { return in_->matter->getProperty(zuKey(key)); }
  bool set(const char* key, const zuPackVar& v) { return in_->matter->setProperty(zuKey(key), v); }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  tovInstanceData* in_ = nullptr;
};

TEST_F(InstanceProperties, TableRows) {
  auto& m = in_->m;
  // Defaults.
  EXPECT_FALSE(get("isDeltaTickFixed").toBool(true));
  // Each read passes an argument that differs from the expected value, so a read that merely
  // handed it back would fail.
  EXPECT_FALSE(get("paused").toBool(true));
  EXPECT_FLOAT_EQ(get("timeScale").toFloat(0), 1.0f);
  EXPECT_EQ(get("targetFramerate").toUInt(0), 30u);

  // Rows run in order on one record, so the "fast" row relies on the 0.5 stored by the row before
  // it. The accepted flag is only what setProperty returns: "fast" is accepted although nothing
  // changes.
  struct Row {
    const char* key;
    zuPackVar value;
    bool accepted;
    std::function<bool()> holds;
  } rows[] = {
      {"timeScale", floatVar(0.5f), true, [&] { return m.timeScale.load() == 0.5f; }},
      {"timeScale", textVar("fast"), true, [&] { return m.timeScale.load() == 0.5f; }},   // not a number: kept
      {"timeScale", intVar(2), true, [&] { return m.timeScale.load() == 2.0f; }},
      {"targetFramerate", intVar(70000), true, [&] { return m.targetFramerate.load() == 70000u; }},
      {"isDeltaTickFixed", boolVar(true), true, [&] { return m.deltaTickFixed.load() == 1; }},
      {"isDeltaTickFixed", intVar(0), true, [&] { return m.deltaTickFixed.load() == 0; }},
      {"displayDebugText", intVar(3), true, [&] { return m.displayDebugText.load() == 1; }},
      {"deltaTick", intVar(5), false, [] { return true; }},   // read-only
  };
  for (Row& r : rows) {
    EXPECT_EQ(set(r.key, r.value), r.accepted) << r.key;
    EXPECT_TRUE(r.holds()) << r.key;
  }
  // 70000 does not fit 16 bits; a narrowed value would read back as 4464.
  EXPECT_EQ(get("targetFramerate").toUInt(0), 70000u);
}

TEST_F(InstanceProperties, PausedWaitsForAPendingSingleStep) {
  auto& m = in_->m;
  m.singleFrameStep.store(1);
  set("paused", boolVar(true));
  // The write made during the pending step leaves paused at 0, so the test sends it again once the
  // step is cleared.
  EXPECT_EQ(m.paused.load(), 0);
  m.singleFrameStep.store(0);
  set("paused", boolVar(true));
  EXPECT_EQ(m.paused.load(), 1);
}

TEST_F(InstanceProperties, DeltaTickFollowsTheRule) {
  auto& m = in_->m;
  m.elapsedTicks.store(9000);
  m.timeScale.store(1.0f);
  EXPECT_EQ(get("deltaTick").toInt(-1), 6000);
  m.deltaTickFixed.store(1);
  m.timeScale.store(0.5f);
  // The elapsed ticks are still 9000 here, yet fixed ticks at half scale give 1000.
  EXPECT_EQ(get("deltaTick").toInt(-1), 1000);
  m.paused.store(1);
  m.timeScale.store(3.0f);
  // Pausing wins over the scale of 3.
  EXPECT_EQ(get("deltaTick").toInt(-1), 0);
}

TEST_F(InstanceProperties, ClearLogEmptiesTheOnScreenLog) {
  in_->appendLogLine(zuLOG_WARN, "a");
  in_->appendLogLine(zuLOG_WARN, "a");   // a repeat counts on the same line
  in_->appendLogLine(zuLOG_INFO, "below the level: not shown");
  in_->appendLogLine(zuLOG_ERROR, "b");
  // Four appends make two lines: the repeated "a" shares one and the info line is left out.
  EXPECT_EQ(in_->logLineCount(), 2u);
  // Switched on beforehand to show that clearing the log leaves the display flag alone.
  in_->m.displayDebugText.store(1);
  zu::sg::zuPropertyAccessor method = in_->matter->findPropertyHandle(zuKey("clearLog"));
  ASSERT_TRUE(method);
  method.call(zuPackVar());
  EXPECT_EQ(in_->logLineCount(), 0u);
  EXPECT_EQ(in_->m.displayDebugText.load(), 1);
}

}  // namespace
