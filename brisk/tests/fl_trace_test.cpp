#include "brisk/src/fl/fl_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/fl_test_support.h"

namespace brisk::fl {
namespace {

class FlTraceTest : public ::testing::Test {
protected:
  void SetUp() override { fl_trace_create(); }
  void TearDown() override { fl_trace_destroy(); }
  std::ostream& trace() { return *fl_trace_stream(); }
};

TEST_F(FlTraceTest, FlushesHandWholeTextsToTheLog) {
  fltest::CapturedFlLog log;
  trace() << "abc" << std::endl;
  trace() << std::flush;  // nothing buffered: one empty entry
  trace() << "two\nlines" << std::endl;
  trace() << "cut" << '\0' << "dropped" << std::endl;
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"abc", "", "two", "lines", "cut"}));
}

TEST_F(FlTraceTest, A1008thCharacterFlushesTheFirst1007) {
  fltest::CapturedFlLog log;
  trace() << std::string(1007, 'a');
  trace() << 'b';
  trace() << "c" << std::endl;
  EXPECT_EQ(log.lines(), (std::vector<std::string>{std::string(1007, 'a'), "bc"}));
}

TEST_F(FlTraceTest, UnflushedTextAndTheDiscardingStreamReachNothing) {
  fltest::CapturedFlLog log;
  trace() << "never flushed";
  fl_trace_destroy();
  __FakeTraceOstream fake;
  fake << "gone" << std::endl;
  EXPECT_TRUE(fake.bad());
  fl_trace_line("no stream");
  fl_trace_create();
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FlTraceTest, MessagesOfManyThreadsStayWhole) {
  fltest::CapturedFlLog log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      const std::string body(150, static_cast<char>('a' + t));
      for (int i = 0; i < 1000; ++i) fl_trace_line(std::to_string(t) + ":" + body);
    });
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 8000u);
  int broken = 0;
  for (const std::string& line : lines) {
    const int t = line[0] - '0';
    broken += line != std::to_string(t) + ":" + std::string(150, static_cast<char>('a' + t));
  }
  EXPECT_EQ(broken, 0);
}

}  // namespace
}  // namespace brisk::fl
