/*
 * Checks how log text is trimmed, cut and routed on its way to a captured log, to the sink or to
 * the process's standard streams. Levelled prints give one entry each, writeLogLines gives one per
 * line or per piece of a long line, and debugPrint goes straight to stdout or stderr. The sink's
 * target and switch and the console and windowless flags outlive a single test, so the tests set
 * them before use and reset them afterwards.
 */
#include "brisk/fw/frame/logoutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brisk/tests/fake_main_frame.h"
#include "gui/nutmeg/nmlog.h"

namespace brisk::fw {
namespace {

using testing::CapturedLog;

TEST(LogOutput, LevelledPrintsRemoveOneLineFeedAndKeepTheirLevel) {
  CapturedLog log;
  logPrintf("abc\n\n");
  logPrintfWarn("w%d", 3);
  logPrintfError("e\n");
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0].text, "abc\n");
  EXPECT_EQ(log.lines()[0].level, kLogDebug);
  EXPECT_EQ(log.lines()[1].text, "w3");
  EXPECT_EQ(log.lines()[1].level, kLogWarn);
  EXPECT_EQ(log.lines()[2].text, "e");
  EXPECT_EQ(log.lines()[2].level, kLogError);
}

// 3000 bytes still give a single entry: the excess is dropped, whereas writeLogLines carries it
// over into further pieces.
TEST(LogOutput, LevelledPrintIsCutAt1023Bytes) {
  CapturedLog log;
  logPrintf("%s", std::string(3000, 'x').c_str());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text.size(), 1023u);
}

std::string threeByteChars(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\xE3\x81\x82";
  return out;
}

struct PieceCase {
  const char* name;
  std::string text;
  std::vector<size_t> pieceSizes;
};

// A piece holds at most 1008 bytes. With 1000 ASCII bytes before three-byte characters, these
// start at 1000, 1003, 1006 and 1009, so a cut at 1008 would split the one at 1006; the piece ends
// at 1006 and leaves 594 of the 1600 bytes.
TEST(LogOutput, WriteLogLinesCutsPieces) {
  // The only character start is byte 0, and moving the cut back there would give an empty piece.
  // The cut therefore stays at 1008, leaving 493 of the 1501 bytes.
  const std::string continuationOnly = "\xC3" + std::string(1500, '\x80');
  const PieceCase cases[] = {
      {"empty text prints one empty piece", "", {0}},
      {"lines without the empty rest", "a\nb\n", {1, 1}},
      {"empty line in the middle", "a\n\nb", {1, 0, 1}},
      {"1500 ASCII bytes", std::string(1500, 'a'), {1008, 492}},
      {"cut moves back to the character start", std::string(1000, 'a') + threeByteChars(200), {1006, 594}},
      {"no character start before 1008", continuationOnly, {1008, 493}},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog log;
    writeLogLines(c.text.c_str());
    std::vector<size_t> sizes;
    std::string joined;
    for (const auto& line : log.lines()) {
      sizes.push_back(line.text.size());
      joined += line.text;
      EXPECT_EQ(line.level, kLogDebug);
    }
    EXPECT_EQ(sizes, c.pieceSizes);
    // Line feeds are not part of the pieces, so only a text without them can be compared with the
    // joined pieces; this shows that cutting loses and repeats no byte.
    if (c.text.find('\n') == std::string::npos) {
      EXPECT_EQ(joined, c.text);
    }
  }
}

TEST(LogOutput, CutPieceStartsWithTheWholeCharacter) {
  CapturedLog log;
  writeLogLines((std::string(1000, 'a') + threeByteChars(200)).c_str());
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1].text.substr(0, 3), "\xE3\x81\x82");
}

// The sink's target captures nothing, so the lines go to a static list that it can reach without
// an object. The list is shared between tests, and each SinkRecorder empties it first.
std::vector<CapturedLog::Line>& sinkLines() {
  static std::vector<CapturedLog::Line> lines;
  return lines;
}

// Points the sink at a recorder and restores the sink's state afterwards.
class SinkRecorder {
public:
  SinkRecorder() : wasEnabled_(logSinkEnabled()) {
    sinkLines().clear();
    setLogSinkTarget([](int level, const char* text) { sinkLines().push_back({level, text}); });
  }
  // The switch returns to the value read at construction, but the target is cleared, not put back
  // to an earlier one.
  ~SinkRecorder() {
    setLogSinkTarget(nullptr);
    setLogSinkEnabled(wasEnabled_);
  }

private:
  bool wasEnabled_;
};

TEST(LogSink, DropsLinesUntilSwitchedOnThenForwardsThemWithoutTheirLineFeed) {
  SinkRecorder recorder;
  addLogSinkSlot();
  addLogSinkSlot();  // a second call adds no second slot
  setLogSinkEnabled(false);
  // This line is dropped, not held back: it does not appear among the four lines counted after the
  // switch goes on.
  logPrintf("before the configuration");
  EXPECT_TRUE(sinkLines().empty());

  setLogSinkEnabled(true);
  logPrintfWarn("w%d\n", 7);
  writeLogLines("a\nb");
  nutmeg::NmLogError("from %s", "nutmeg");
  // One warning, two pieces of "a\nb" and one line logged through nutmeg directly make four. A
  // second slot would have forwarded them twice.
  ASSERT_EQ(sinkLines().size(), 4u);
  EXPECT_EQ(sinkLines()[0].level, kLogWarn);
  EXPECT_EQ(sinkLines()[0].text, "w7");
  EXPECT_EQ(sinkLines()[1].text, "a");
  EXPECT_EQ(sinkLines()[2].text, "b");
  EXPECT_EQ(sinkLines()[3].level, kLogError);
  EXPECT_EQ(sinkLines()[3].text, "from nutmeg");
}

// A failure the player is told of leaves its line in every build: the log takes it at level 400, and
// while the sink drops lines (the release build) the start-up printer writes it as well.
TEST(LogFailure, ReachesTheLogAndWhileTheSinkIsOffTheStartupPrinter) {
  const struct {
    const char* name;
    bool sinkOn;
    bool testOutput;
    std::string printed;
  } rows[] = {
      {"release: the sink is off", false, false, "the scenario could not be read: a.xml line 3\n"},
      {"dev: the sink takes it", true, false, ""},
      {"a test has the output", false, true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SinkRecorder recorder;
    addLogSinkSlot();
    setLogSinkEnabled(row.sinkOn);
    // Declared after the recorder, so the captured log is destroyed before the sink's state is
    // restored.
    std::unique_ptr<CapturedLog> log = row.testOutput ? std::make_unique<CapturedLog>() : nullptr;
    // Without a console the start-up printer writes to standard error, the stream captured here.
    setConsoleAttached(false);
    ::testing::internal::CaptureStderr();
    logPrintfFailure("the scenario could not be read: %s line %d\n", "a.xml", 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.printed);
    if (log) {
      ASSERT_EQ(log->lines().size(), 1u);
      EXPECT_EQ(log->lines()[0].level, kLogError);
      EXPECT_EQ(log->lines()[0].text, "the scenario could not be read: a.xml line 3");
    } else if (row.sinkOn) {
      ASSERT_EQ(sinkLines().size(), 1u);
      EXPECT_EQ(sinkLines()[0].level, kLogError);
    }
  }
}

struct StartupCase {
  const char* name;
  std::string text;
  bool console;
  bool windowless;
  bool toStdout;
  std::string written;
};

TEST(DebugPrint, WritesOnceToTheStreamTheProgramHas) {
  const std::string kana = "\xE3\x81\x82";
  // The leading "a" shifts the three-byte characters so that the limit falls inside one: 1 + 1364
  // * 3 is 4093 bytes, and one more character would reach 4096, which is no longer below the
  // limit.
  std::string longText = "a";
  for (int i = 0; i < 2000; ++i) longText += kana;
  const StartupCase cases[] = {
      {"no console: standard error", "hello\n", false, false, false, "hello\n"},
      {"console attached", "hello\n", true, false, true, "hello\n"},
      {"windowless", "hello\n", false, true, true, "hello\n"},
      {"UTF-8 loses its byte-order mark", "\xEF\xBB\xBF" + kana + "\n", true, false, true, kana + "\n"},
      {"invalid UTF-8 is written as it stands", "\xEF\xBB\xBF\xFF", false, false, false, "\xEF\xBB\xBF\xFF"},
      {"UTF-8 is cut at a character before 4096 bytes", longText, false, false, false,
       longText.substr(0, 1 + 1364 * 3)},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.name);
    setConsoleAttached(c.console);
    setWindowless(c.windowless);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    debugPrint(c.text.c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.toStdout ? out : err, c.written);
    // The other stream must stay empty, otherwise the text would have been written twice.
    EXPECT_EQ(c.toStdout ? err : out, "");
  }
  setConsoleAttached(false);
  setWindowless(false);
}

}  // namespace
}  // namespace brisk::fw
