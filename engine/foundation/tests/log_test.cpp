#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/random.h"
#include "zu/fs/path.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"

namespace fs = std::filesystem;

namespace {

constexpr long kFourMiB = 4 * 1024 * 1024;
const std::string kSeparator = std::string(79, '=') + "\n";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeLogTestFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "YYYY-MM-DD HH:MM.SS|LEVEL|text" -> "LEVEL|text", after checking the time stamp's shape.
std::string withoutStamp(const std::string& line) {
  if (line.size() < 20 || line[4] != '-' || line[7] != '-' || line[10] != ' ' || line[13] != ':' ||
      line[16] != '.' || line[19] != '|')
    return "bad stamp: " + line;
  return line.substr(20);
}

struct SinkLine {
  int level;
  std::string text;
};

// Logs into a fresh temporary workspace log folder with a recording sink; restores every setting.
class LogTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/zu_log_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    // The log folder is the workspace's sibling "logs", made by the first line written.
    savedWorkspace_ = zuPath::schemeDir("ws");
    setWorkspace(root_ / "assets");
    folder_ = root_ / "logs";
    savedSink_ = zuGetLogSink();
    savedThreshold_ = zuLogLevelThreshold();
    savedFile_ = zuLogFileOutput();
    savedUdp_ = zuLogUdpOutput();
    // A log file an earlier test left open would take this test's lines: closed first.
    zuLogSetFileOutput(false);
    zuLogClearFiles();
    zuLogSetFileOutput(true);
    zuLogSetUdpOutput(false);
    zuLogSetLevelThreshold(zuLOG_INFO);
    zuSetLogSink(zuLogSink([this](int level, const char* text) { sink_.push_back({level, text}); }));
  }

  void TearDown() override {
    // Closes the file, so the next test opens its own; with file output off first, the notice of the
    // clearing does not open it again.
    zuLogSetFileOutput(false);
    zuLogClearFiles();
    zuSetLogSink(savedSink_);
    zuLogSetLevelThreshold(savedThreshold_);
    zuLogSetFileOutput(savedFile_);
    zuLogSetUdpOutput(savedUdp_);
    zuPath::setSchemeDir("ws", savedWorkspace_.c_str());
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static void setWorkspace(const fs::path& folder) {
    fs::create_directories(folder);
    zuPath::setSchemeDir("ws", (folder.string() + "/").c_str());
  }
  fs::path logPath(int rotation = 0) const {
    return rotation ? folder_ / ("tov.log." + std::to_string(rotation)) : folder_ / "tov.log";
  }
  std::vector<std::string> fileLines() const { return splitLines(readFile(logPath())); }

  fs::path root_, folder_;
  std::string savedWorkspace_;
  std::vector<SinkLine> sink_;
  zuLogSink savedSink_;
  int savedThreshold_ = 0;
  bool savedFile_ = false, savedUdp_ = false;
};

struct LevelNameCase {
  int level;
  const char* udp;
  const char* file;
};

class LogLevelName : public ::testing::TestWithParam<LevelNameCase> {};

TEST_P(LogLevelName, NamesInTheRecordAndTheFile) {
  const LevelNameCase& c = GetParam();
  EXPECT_STREQ(c.udp, zuLogUdpLevelName(c.level));
  EXPECT_STREQ(c.file, zuLogFileLevelName(c.level));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LogLevelName,
    ::testing::Values(LevelNameCase{-5, "VERBOSE", "DEBUG"}, LevelNameCase{50, "VERBOSE", "DEBUG"},
                      LevelNameCase{100, "DEBUG", "DEBUG"}, LevelNameCase{199, "DEBUG", "DEBUG"},
                      LevelNameCase{200, "INFO", "INFO"}, LevelNameCase{250, "INFO", "INFO"},
                      LevelNameCase{300, "WARN", "WARN"}, LevelNameCase{399, "WARN", "WARN"},
                      LevelNameCase{400, "ERROR", "ERROR"}, LevelNameCase{799, "ERROR", "ERROR"},
                      LevelNameCase{800, "CRITICAL", "ERROR"}, LevelNameCase{900, "CRITICAL", "ERROR"}));

TEST_F(LogTest, FileStartsWithSeparatorThenStampLevelAndTrimmedText) {
  zuLogInfo("hello %s %d \r\n\t", "world", 7);
  zuLogWarn("second");
  const std::string text = readFile(logPath());
  ASSERT_EQ(0u, text.rfind(kSeparator, 0));
  const auto lines = splitLines(text.substr(kSeparator.size()));
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("INFO|hello world 7", withoutStamp(lines[0]));
  EXPECT_EQ("WARN|second", withoutStamp(lines[1]));
  ASSERT_EQ(2u, sink_.size());
  EXPECT_EQ(200, sink_[0].level);
  EXPECT_EQ("hello world 7\n", sink_[0].text);
}

struct ThresholdCase {
  int threshold;
  int level;
  bool reachesSink;
};

class LogThreshold : public LogTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(LogThreshold, SinkTakesLevelsAtOrAboveTheThresholdFileTakesAll) {
  const ThresholdCase& c = GetParam();
  zuLogSetLevelThreshold(c.threshold);
  zuLog(c.level, "line at %d", c.level);
  EXPECT_EQ(c.reachesSink ? 1u : 0u, sink_.size());
  const auto lines = fileLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(std::string(zuLogFileLevelName(c.level)) + "|line at " + std::to_string(c.level),
            withoutStamp(lines[1]));
}

INSTANTIATE_TEST_SUITE_P(Cases, LogThreshold,
                         ::testing::Values(ThresholdCase{300, 200, false}, ThresholdCase{300, 300, true},
                                           ThresholdCase{100, 100, true}, ThresholdCase{100, 50, false},
                                           ThresholdCase{0x7FFFFFFF, 399, false}));

TEST_F(LogTest, ErrorLineIsFollowedByABacktraceBlockInEveryOutput) {
  zuLogError("broken %d", 1);
  ASSERT_EQ(2u, sink_.size());
  EXPECT_EQ(400, sink_[0].level);
  EXPECT_EQ("broken 1\n", sink_[0].text);
  EXPECT_EQ(100, sink_[1].level);
  EXPECT_EQ(0u, sink_[1].text.rfind(">>> BACKTRACE >>>\n", 0));
  EXPECT_NE(std::string::npos, sink_[1].text.find("LogTest_ErrorLineIsFollowedByABacktraceBlock"))
      << "the test's own frame is named:\n" << sink_[1].text;
  EXPECT_TRUE(sink_[1].text.ends_with("<<< BACKTRACE <<<\n"));

  const std::string text = readFile(logPath());
  EXPECT_NE(std::string::npos, text.find("|ERROR|broken 1\n"));
  EXPECT_NE(std::string::npos, text.find("|DEBUG|>>> BACKTRACE >>>\n"));
  EXPECT_NE(std::string::npos, text.find("<<< BACKTRACE <<<\n"));
}

TEST_F(LogTest, BacktraceReachesTheSinkOnlyWhenTheLineDoes) {
  zuLogSetLevelThreshold(500);
  zuLogError("quiet");
  EXPECT_TRUE(sink_.empty());
  EXPECT_NE(std::string::npos, readFile(logPath()).find(">>> BACKTRACE >>>"));
}

TEST_F(LogTest, LongLinesArriveWhole) {
  const std::string longText(5000, 'x');
  zuLogInfo("%s|end", longText.c_str());
  ASSERT_EQ(1u, sink_.size());
  EXPECT_EQ(longText + "|end\n", sink_[0].text);
  EXPECT_EQ("INFO|" + longText + "|end", withoutStamp(fileLines()[1]));
}

TEST_F(LogTest, ShiftJisLineReachesTheSinkAsUtf8AndTheFileAsWritten) {
  const char* sjisName = "\x83\x65\x83\x58\x83\x67.dds";  // "テスト.dds" in Shift-JIS
  zuLogWarn("missing %s", sjisName);
  ASSERT_EQ(1u, sink_.size());
  EXPECT_EQ("missing テスト.dds\n", sink_[0].text);
  EXPECT_EQ(std::string("WARN|missing ") + sjisName, withoutStamp(fileLines()[1]));
}

TEST_F(LogTest, FormatTheFormatterRejectsIsLoggedAsItStands) {
  // In the "C" locale a wide character outside ASCII cannot be converted: the formatter fails.
  zuLogInfo("wide %ls", L"\u00e9t\u00e9");
  ASSERT_EQ(1u, sink_.size());
  EXPECT_EQ("wide %ls\n", sink_[0].text);
}

TEST_F(LogTest, SinkIsReplacedSavedAndRemoved) {
  std::vector<std::string> other;
  const zuLogSink mine = zuGetLogSink();
  zuSetLogSink(zuLogSink([&](int, const char* text) { other.push_back(text); }));
  zuLogInfo("to other");
  zuSetLogSink(zuLogSink());
  zuLogInfo("to nobody");
  zuSetLogSink(mine);
  zuLogInfo("to mine");
  EXPECT_EQ(std::vector<std::string>{"to other\n"}, other);
  ASSERT_EQ(1u, sink_.size());
  EXPECT_EQ("to mine\n", sink_[0].text);
}

TEST_F(LogTest, FileOutputOffWritesNothing) {
  zuLogSetFileOutput(false);
  zuLogInfo("not in the file");
  EXPECT_FALSE(fs::exists(logPath()));
  EXPECT_EQ(1u, sink_.size());
}

TEST_F(LogTest, UnusableLogFolderDropsFileOutputOnly) {
  // The workspace lies under a plain file, so its "logs" sibling cannot be made.
  writeLogTestFile(root_ / "blocker", "not a folder");
  zuPath::setSchemeDir("ws", (root_ / "blocker" / "assets/").c_str());
  zuLogInfo("still reaches the sink");
  EXPECT_FALSE(fs::exists(root_ / "blocker" / "logs"));
  ASSERT_EQ(1u, sink_.size());
  EXPECT_EQ("still reaches the sink\n", sink_[0].text);
}

struct RotationCase {
  long extraBytes;  // how far the line takes the file past 4 MiB (0: exactly 4 MiB)
  bool rotates;
};

class LogRotation : public LogTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LogRotation, LinePastFourMiBMovesTheFileToSuffixOne) {
  const RotationCase& c = GetParam();
  fs::create_directories(folder_);
  for (int n = 1; n <= 49; ++n) writeLogTestFile(logPath(n), "old " + std::to_string(n));
  // One line makes up the difference: separator + "YYYY-MM-DD HH:MM.SS|INFO|" + text + "\n".
  const long lineOverhead = long(kSeparator.size()) + 19 + 6 + 1;
  const long textLength = 100;
  writeLogTestFile(logPath(), std::string(size_t(kFourMiB + c.extraBytes - lineOverhead - textLength), 'p'));
  zuLogInfo("%s", std::string(size_t(textLength), 'L').c_str());

  if (!c.rotates) {
    EXPECT_EQ(kFourMiB, long(fs::file_size(logPath())));
    EXPECT_TRUE(readFile(logPath(1)) == "old 1");
    return;
  }
  EXPECT_EQ(kFourMiB + c.extraBytes, long(fs::file_size(logPath(1))));
  for (int n = 2; n <= 49; ++n) EXPECT_TRUE(readFile(logPath(n)) == "old " + std::to_string(n - 1)) << n;
  EXPECT_FALSE(fs::exists(logPath(50)));
  // The next line goes to a new file without a separator line.
  EXPECT_EQ(0u, fs::file_size(logPath()));
  zuLogInfo("next");
  const auto lines = fileLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("INFO|next", withoutStamp(lines[0]));
}

INSTANTIATE_TEST_SUITE_P(Cases, LogRotation,
                         ::testing::Values(RotationCase{0, false}, RotationCase{1, true},
                                           RotationCase{5000, true}));

TEST_F(LogTest, RotationPastFourMiBByLoggingAlone) {
  const std::string chunk(4000, 'c');
  const int lines = int(kFourMiB / 4000) + 10;
  for (int i = 0; i < lines; ++i) zuLogDebug("%05d %s", i, chunk.c_str());
  ASSERT_TRUE(fs::exists(logPath(1)));
  EXPECT_FALSE(fs::exists(logPath(2)));
  EXPECT_GT(long(fs::file_size(logPath(1))), kFourMiB);
  EXPECT_LT(long(fs::file_size(logPath())), kFourMiB);
  const std::string rest = readFile(logPath());
  EXPECT_NE(0u, rest.rfind(kSeparator, 0));
  EXPECT_NE(std::string::npos, rest.find(std::to_string(lines - 1) + " ccc"));
}

TEST_F(LogTest, ClearFilesDeletesTheFileAndRotationsUpToTheFirstGap) {
  zuLogInfo("first");
  writeLogTestFile(logPath(1), "one");
  writeLogTestFile(logPath(2), "two");
  writeLogTestFile(logPath(4), "four, after a gap");
  zuLogClearFiles();
  EXPECT_FALSE(fs::exists(logPath(1)));
  EXPECT_FALSE(fs::exists(logPath(2)));
  EXPECT_TRUE(fs::exists(logPath(4)));
  // The notice of the clearing opens a new file.
  const auto lines = fileLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("INFO|ログファイルを削除しました", withoutStamp(lines[1]));
  ASSERT_FALSE(sink_.empty());
  EXPECT_EQ(250, sink_.back().level);
}

struct AssertionCase {
  bool hooked;
  bool throughRaiseAssert;
};

class LogAssertion : public LogTest, public ::testing::WithParamInterface<AssertionCase> {};

TEST_P(LogAssertion, FailureLineFormatAndBacktraceOrHookOnly) {
  const AssertionCase& c = GetParam();
  std::optional<ReturningAssertions> hook;
  if (c.hooked) hook.emplace();
  bool threw = false;
  try {
    if (c.throughRaiseAssert)
      zuRaiseAssert("0 <= pos && pos < size_t(size_)", "engine/foundation/src/foundation_array", 317);
    else
      zuAssertionFailure("0 <= pos && pos < size_t(size_)", "engine/foundation/src/foundation_array", 317);
  } catch (const std::runtime_error& e) {
    threw = true;
    EXPECT_STREQ("assertion failure!!", e.what());
  }
  if (c.hooked) {
    EXPECT_FALSE(threw);
    EXPECT_TRUE(sink_.empty());
    EXPECT_EQ(std::vector<std::string>{"0 <= pos && pos < size_t(size_)"}, hook->failures);
    return;
  }
  EXPECT_TRUE(threw);
  ASSERT_EQ(2u, sink_.size());
  EXPECT_EQ(400, sink_[0].level);
  EXPECT_EQ("engine/foundation/src/foundation_array(317): <assertion failure> 0 <= pos && pos < size_t(size_)\n",
            sink_[0].text);
  EXPECT_EQ(0u, sink_[1].text.rfind(">>> BACKTRACE >>>\n", 0));
  EXPECT_TRUE(sink_[1].text.ends_with("<<< BACKTRACE <<<\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LogAssertion,
                         ::testing::Values(AssertionCase{false, false}, AssertionCase{false, true},
                                           AssertionCase{true, false}, AssertionCase{true, true}));

// Records name engine sources from the source root, never by the build machine's folders.
TEST(LogAssertionSource, NamesTheFileFromTheSourceRoot) {
  std::string file;
  zuSetAssertionHook([&](const char*, const char* f, int) { file = f; });
  zuRandom().next(-2);
  zuSetAssertionHook(nullptr);
  EXPECT_EQ("engine/foundation/src/foundation_random.cpp", file);
}

TEST_F(LogTest, SoftAssertionLogsAndContinues) {
  const int registered = 5, maxCount = 5;
  EXPECT_FALSE(zuDEBUG_ASSERT(registered < maxCount));
  ASSERT_EQ(2u, sink_.size());
  EXPECT_EQ("<DEBUG_ASSERT> registered < maxCount\n", sink_[0].text);
}

TEST(LogDebugOutput, GoesToStandardErrorAndToStandardOutputWithConsoleEcho) {
  for (int echo : {0, 1}) {
    zuLogSetConsoleOutput(echo);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    zuLogPrintDebugOutput("debug text\n");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("debug text\n", err);
    EXPECT_EQ(echo ? "debug text\n" : "", out);
  }
  zuLogSetConsoleOutput(0);
}

struct RootPidCase {
  const char* name;
  enum { UNSET, SELF_PARENT, DEAD, GARBAGE } env;
  bool inherits;  // true: returns the published pid; false: returns its own and publishes it
};

class LogRootPid : public ::testing::TestWithParam<RootPidCase> {};

TEST_P(LogRootPid, InheritsALiveRootOtherwisePublishesItsOwn) {
  const RootPidCase& c = GetParam();
  const char* saved = std::getenv("zuROOT_PID");
  const std::string savedValue = saved ? saved : "";
  int published = 0;
  switch (c.env) {
    case RootPidCase::UNSET: unsetenv("zuROOT_PID"); break;
    case RootPidCase::SELF_PARENT: published = int(getppid()); break;
    case RootPidCase::DEAD: {
      const pid_t child = fork();
      if (child == 0) _exit(0);
      waitpid(child, nullptr, 0);
      published = int(child);
      break;
    }
    case RootPidCase::GARBAGE: setenv("zuROOT_PID", "12ab", 1); break;
  }
  if (published) setenv("zuROOT_PID", std::to_string(published).c_str(), 1);
  const int own = 424242;
  const int root = zuGetRootPid(own);
  if (c.inherits) {
    EXPECT_EQ(published, root);
  } else {
    EXPECT_EQ(own, root);
    EXPECT_STREQ("424242", std::getenv("zuROOT_PID"));
  }
  if (saved)
    setenv("zuROOT_PID", savedValue.c_str(), 1);
  else
    unsetenv("zuROOT_PID");
}

INSTANTIATE_TEST_SUITE_P(Cases, LogRootPid,
                         ::testing::Values(RootPidCase{"unset", RootPidCase::UNSET, false},
                                           RootPidCase{"live", RootPidCase::SELF_PARENT, true},
                                           RootPidCase{"ended", RootPidCase::DEAD, false},
                                           RootPidCase{"garbage", RootPidCase::GARBAGE, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "id|level|message" of a received record; "" when the datagram is no pack file.
std::string summary(const std::string& datagram) {
  if (!zuPackHasFileHeader(datagram.data(), datagram.size())) return "";
  const zuPackVar root = zuPackVar::fromBytes(datagram.data(), datagram.size());
  return std::to_string(root.findValue("id").toInt()) + "|" + root.findValue("level").toString("") + "|" +
         root.findValue("message").toString("");
}

// A UDP receiver on 127.0.0.1 with a short timeout.
class LoopbackReceiver {
public:
  LoopbackReceiver() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~LoopbackReceiver() { close(fd_); }
  int port() const { return port_; }
  std::string receive() {
    char buffer[8192];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(LogUdp, RecordsAreOffAtStartAndGoToLoopbackWithIdsFromOne) {
  // A fresh process: the start values and the first record id are those of a new program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = !zuLogUdpOutput() && zuLogUdpAddress() == 0 && zuLogUdpPort() == 42819 &&
                  zuLogLevelThreshold() == 200 && !zuLogFileOutput();
        LoopbackReceiver receiver;
        zuLogInfo("not sent while off");
        // An unknown host keeps the (unset, so loopback) address; the port is taken.
        ok = ok && zuLogSetUdpServer("no-such-host.invalid", receiver.port()) == receiver.port();
        ok = ok && zuLogUdpAddress() == 0;
        zuLogSetUdpOutput(true);
        zuLog(900, "first %d", 1);
        ok = ok && summary(receiver.receive()) == "1|CRITICAL|first 1";
        // The backtrace block is longer than the 4096 bytes kept inline and still arrives whole.
        const std::string block = summary(receiver.receive());
        ok = ok && block.rfind("2|DEBUG|>>> BACKTRACE >>>", 0) == 0 && block.ends_with("<<< BACKTRACE <<<\n");
        zuLog(50, "quiet line");
        ok = ok && summary(receiver.receive()) == "3|VERBOSE|quiet line";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

struct UdpServerCase {
  const char* host;
  int port;
  bool addressChanges;
  int expectedPort;  // -1: the port in force before
};

class LogUdpServer : public ::testing::TestWithParam<UdpServerCase> {};

TEST_P(LogUdpServer, KnownHostsAndNonZeroPortsAreTaken) {
  const UdpServerCase& c = GetParam();
  std::vector<std::string> errors;
  const zuLogSink saved = zuGetLogSink();
  zuSetLogSink(zuLogSink([&](int level, const char* text) {
    if (level == zuLOG_ERROR) errors.push_back(text);
  }));
  zuLogSetUdpServer("127.0.0.2", 40000);
  const uint32_t before = zuLogUdpAddress();
  const int port = zuLogSetUdpServer(c.host, c.port);
  zuSetLogSink(saved);
  EXPECT_EQ(c.expectedPort < 0 ? 40000 : c.expectedPort, port);
  EXPECT_EQ(port, zuLogUdpPort());
  if (c.addressChanges) {
    EXPECT_EQ(inet_addr(c.host), zuLogUdpAddress());
    EXPECT_TRUE(errors.empty());
  } else {
    EXPECT_EQ(before, zuLogUdpAddress());
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(std::string("ホスト ") + c.host + " のIPが不明です\n", errors[0]);
  }
  zuLogSetUdpServer("127.0.0.1", 42819);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogUdpServer,
                         ::testing::Values(UdpServerCase{"127.0.0.3", 41000, true, 41000},
                                           UdpServerCase{"127.0.0.3", 0, true, -1},
                                           UdpServerCase{"no-such-host.invalid", 0, false, -1},
                                           UdpServerCase{"no-such-host.invalid", 41001, false, 41001}));

TEST(LogRecord, PackHoldsTheTenFieldsInOrderWithShiftJisMadeUtf8) {
  zuLogRecord record;
  record.time = 1700000000u;
  record.level = "WARN";
  record.message = "\x83\x65\x83\x58\x83\x67 ok";  // "テスト ok" in Shift-JIS
  record.name = "/opt/qel/bin/qel";
  record.pid = 1234;
  record.rootPid = 1000;
  record.host = "box(10.0.0.2)";
  record.id = 7;
  zuPackWriterInline<4096, 16> stream;
  zuLogWriteRecord(stream, record);
  ASSERT_TRUE(zuPackHasFileHeader(stream.data(), size_t(stream.position())));
  const zuPackVar root = zuPackVar::fromBytes(stream.data(), size_t(stream.position()));
  ASSERT_TRUE(root.isDict());

  struct Field {
    const char* key;
    std::string text;  // for strings
    int64_t number;    // for integers
  };
  const Field fields[] = {{"time", "", 1700000000}, {"level", "WARN", 0},
                          {"message", "テスト ok", 0}, {"name", "/opt/qel/bin/qel", 0},
                          {"pid", "", 1234}, {"root_pid", "", 1000},
                          {"lang", "c++", 0}, {"toolkit_version", "(standalone)", 0},
                          {"host", "box(10.0.0.2)", 0}, {"id", "", 7}};
  zuPackVar item = root.begin();
  for (const Field& field : fields) {
    ASSERT_TRUE(item.isok()) << field.key;
    EXPECT_EQ(zuKey(field.key).hash, item.key().hash) << field.key;
    const zuPackVar value = item.value();
    if (field.text.empty())
      EXPECT_EQ(field.number, value.toInt(-1)) << field.key;
    else
      EXPECT_STREQ(field.text.c_str(), value.toString("")) << field.key;
    item = item.next();
  }
}

}  // namespace
