// Test lists as files, and the capture recorder of a build: its timing, its slots and data files,
// and a list it continues.
#include "game/tester/advtestlist.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "game/tester/tests/advtester_support.h"
#include "game/player/adv_player.h"
#include "game/tester/advcapturerecorder.h"
#include "game/app/jsonvalues.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TesterBench;

constexpr int64_t kSecond = AdvCaptureRecorder::kTicksPerSecond;

TEST(AdvTestList, WrittenWithSortedKeysAndFourSpaceIndentsAndReadBack) {
  fw::testing::PackFolder folder;
  AdvTestEntry entry;
  entry.name = "build-0";
  entry.text = "【ミナ】この漢字";
  entry.original = "build";
  entry.headSeconds = 12.5f;
  entry.file = "udat_0.bin";
  entry.path = folder.path() + "/udat_0.bin";
  entry.data = 7;
  entry.captureSeconds = 10.0f;
  ASSERT_TRUE(writeTestList({entry}, folder.path(), kTestListFile));
  EXPECT_EQ(readText(fs::path(folder.path()) / kTestListFile),
            "{\n"
            "    \"tests\": [\n"
            "        {\n"
            "            \"capsec\": 10.0,\n"
            "            \"data\": 7,\n"
            "            \"file\": \"udat_0.bin\",\n"
            "            \"headsec\": 12.5,\n"
            "            \"name\": \"build-0\",\n"
            "            \"original\": \"build\",\n"
            "            \"text\": \"【ミナ】この漢字\"\n"
            "        }\n"
            "    ]\n"
            "}\n");
  const AdvTestList back = readTestList(folder.path(), kTestListFile);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, entry.name);
  EXPECT_EQ(back[0].text, entry.text);
  EXPECT_EQ(back[0].file, "udat_0.bin") << "the name in the file stays relative";
  EXPECT_EQ(back[0].path, entry.path);
  EXPECT_EQ(back[0].data, 7);
  EXPECT_FLOAT_EQ(back[0].headSeconds, 12.5f);
  EXPECT_FLOAT_EQ(back[0].captureSeconds, 10.0f);
}

TEST(AdvTestList, ValuesAreReadLeniently) {
  const struct {
    const char* name;
    const char* text;  // null: no file
    size_t count;
  } files[] = {
      {"no file", nullptr, 0},
      {"not JSON", "tests: []", 0},
      {"no tests", R"({"other": [{}]})", 0},
      {"tests not a list", R"({"tests": {"name": "a"}})", 0},
      {"an empty entry", R"({"tests": [{}]})", 1},
  };
  for (const auto& row : files) {
    SCOPED_TRACE(row.name);
    fw::testing::PackFolder folder;
    if (row.text) folder.write(kTestListFile, row.text);
    EXPECT_EQ(readTestList(folder.path(), kTestListFile).size(), row.count);
  }
  fw::testing::PackFolder folder;
  folder.write(kTestListFile, R"({"tests": [{"name": 12, "text": null, "original": [1], "headsec": true,
                                  "file": "a.bin", "data": "7", "capsec": "2.5"}]})");
  const AdvTestList list = readTestList(folder.path(), kTestListFile);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "12");
  EXPECT_EQ(list[0].text, "");
  EXPECT_EQ(list[0].original, "");
  EXPECT_FLOAT_EQ(list[0].headSeconds, 1.0f);
  EXPECT_EQ(list[0].data, 7);
  EXPECT_FLOAT_EQ(list[0].captureSeconds, 2.5f);
}

TEST(AdvTestList, PlainNames) {
  for (const char* name : {"ctx", "udat_0.bin", "【章】", "a.b"}) EXPECT_TRUE(isPlainName(name)) << name;
  for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                 std::string("/abs"), std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3)})
    EXPECT_FALSE(isPlainName(name)) << name;
}

// A build of "-tdir root -tbuild <folder> <interval> <duration> lab" over the bench's root, whose save
// data file the game has "saved".
struct BuildBench : TesterBench {
  std::unique_ptr<AdvTester> build(const std::string& interval, const std::string& duration) {
    folder.write("player/udat.bin", "saved game");
    auto made = tester({"-tdir", "root", "-tbuild", "builds", interval, duration, "lab"});
    recorder = made->recorder();
    return made;
  }
  // The game's side of a capture that is due: saved, recorded, acknowledged.
  void save(const AdvPlayer* player = nullptr) {
    recorder->record(player);
    recorder->acknowledge();
  }
  AdvCaptureRecorder* recorder = nullptr;
};

TEST(AdvCaptureRecorder, CapturesEveryTenSecondsOfPlayUntilSixtyFive) {
  BuildBench bench;
  const auto tester = bench.build("10", "65");
  ASSERT_NE(bench.recorder, nullptr);
  AdvCaptureRecorder& recorder = *bench.recorder;
  std::vector<int> capturedAt;  // seconds of play at each capture
  int played = 0;
  for (int frame = 0; frame < 200 && !tester->isFinished(); ++frame) {
    tester->onFrame(nullptr, int32_t(kSecond));
    if (recorder.state() == AdvCaptureRecorder::kRunning || recorder.state() == AdvCaptureRecorder::kDone) {
      ++played;
      continue;
    }
    ASSERT_EQ(recorder.state(), AdvCaptureRecorder::kCaptureDue);
    ++played;
    capturedAt.push_back(played);
    // The game takes three frames to save; they do not count as play.
    for (int wait = 0; wait < 3; ++wait) tester->onFrame(nullptr, int32_t(kSecond));
    recorder.record(nullptr);
    EXPECT_EQ(recorder.state(), AdvCaptureRecorder::kCaptured);
    tester->onFrame(nullptr, int32_t(kSecond));
    recorder.record(nullptr);  // only while due: nothing
    recorder.acknowledge();
  }
  // Due at the first update (the first second), then ten seconds after each acknowledgement.
  EXPECT_EQ(capturedAt, (std::vector<int>{1, 11, 21, 31, 41, 51, 61}));
  EXPECT_EQ(played, 65);
  EXPECT_TRUE(tester->isFinished());
  EXPECT_EQ(bench.quits, std::vector<int>{AdvTester::kCompleted});
  ASSERT_EQ(recorder.list().size(), 7u);
  EXPECT_EQ(recorder.list()[1].name, "lab-1");
  EXPECT_EQ(recorder.list()[1].original, "lab");
  EXPECT_FLOAT_EQ(recorder.list()[1].headSeconds, 11.0f);
  EXPECT_FLOAT_EQ(recorder.list()[1].captureSeconds, 10.0f);
  EXPECT_EQ(recorder.list()[1].text, "") << "a player with no message";
}

TEST(AdvCaptureRecorder, TheThirtyFirstCaptureGoesToSlotZeroOfTheSecondFile) {
  BuildBench bench;
  const auto tester = bench.build("0", "1000");
  for (int capture = 0; capture < 31; ++capture) {
    bench.recorder->update(1);
    ASSERT_EQ(bench.recorder->state(), AdvCaptureRecorder::kCaptureDue);
    bench.save();
  }
  const AdvTestList& list = bench.recorder->list();
  ASSERT_EQ(list.size(), 31u);
  EXPECT_EQ(list[29].file, "udat_0.bin");
  EXPECT_EQ(list[29].data, 29);
  EXPECT_EQ(list[30].file, "udat_1.bin");
  EXPECT_EQ(list[30].data, 0);
  const fs::path folder = bench.root() / "builds";
  EXPECT_EQ(readText(folder / "udat_0.bin"), "saved game");
  EXPECT_EQ(readText(folder / "udat_1.bin"), "saved game");
  const AdvTestList written = readTestList(folder.string(), kTestListFile);
  ASSERT_EQ(written.size(), 31u);
  EXPECT_EQ(written[30].file, "udat_1.bin");
}

TEST(AdvCaptureRecorder, ABuildOverAHundredEntriesReplacesTheFirstFortyKeepingTheirHeadSeconds) {
  BuildBench bench;
  AdvTestList old;
  for (int i = 0; i < 100; ++i) {
    AdvTestEntry entry;
    entry.name = "old-" + std::to_string(i);
    entry.headSeconds = float(i * 100);
    entry.file = "old_" + std::to_string(i / 30) + ".bin";
    entry.data = i % 30;
    old.push_back(entry);
  }
  fs::create_directories(bench.root() / "builds");
  ASSERT_TRUE(writeTestList(old, (bench.root() / "builds").string(), kTestListFile));
  const auto tester = bench.build("0", "1000");
  for (int capture = 0; capture < 40; ++capture) {
    bench.recorder->update(1);
    bench.save();
  }
  const AdvTestList written = readTestList((bench.root() / "builds").string(), kTestListFile);
  ASSERT_EQ(written.size(), 100u);
  for (int i : {0, 39}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[size_t(i)].name, "lab-" + std::to_string(i));
    EXPECT_FLOAT_EQ(written[size_t(i)].headSeconds, float(i * 100));
    EXPECT_EQ(written[size_t(i)].file, i < 30 ? "udat_0.bin" : "udat_1.bin");
  }
  for (int i : {40, 99}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[size_t(i)].name, "old-" + std::to_string(i));
    EXPECT_EQ(written[size_t(i)].file, "old_" + std::to_string(i / 30) + ".bin") << "kept relative";
  }
}

TEST(AdvCaptureRecorder, TheEntryTextIsTheSpeakerAndTheFirstLine) {
  const struct {
    const char* speaker;
    const char* text;
    const char* caption;
  } rows[] = {
      {"ミナ", "この漢字\\nよめる？", "【ミナ】この漢字"},
      {"", "雨が\\pふる\\f。\\nつぎ", "雨がふる。"},
      {"ミナ", "", "【ミナ】"},
  };
  for (const auto& row : rows) EXPECT_EQ(AdvCaptureRecorder::captionOf(row.speaker, row.text), row.caption) << row.text;

  BuildBench bench;
  const auto tester = bench.build("0", "1000");
  AdvPlayer player;
  AdvMessageLine first, second;
  first.speaker = "ミナ";
  first.text = "この漢字\\nよめる？";
  second.text = "not this one";
  player.messageLines = {first, second};
  bench.recorder->update(1);
  bench.save(&player);
  EXPECT_EQ(bench.recorder->list().front().text, "【ミナ】この漢字");
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

// Starts a build that captures until it is killed, in a child of this process: each capture copies
// the save data file beside the list and rewrites the list.
pid_t startEndlessBuild(BuildBench& bench) {
  const pid_t pid = fork();
  if (pid == 0) {
    auto made = bench.tester({"-tdir", "root", "-tbuild", "builds", "0", "100000", "lab"});
    for (AdvCaptureRecorder* recorder = made->recorder(); recorder != nullptr;) {
      recorder->update(1);
      recorder->record(nullptr);
      recorder->acknowledge();
    }
    _exit(1);
  }
  return pid;
}

// A build killed (SIGKILL) at moments spread over its captures: each capture copies a save data
// file of 2 MB beside the list and rewrites the list. Whenever the kill lands, the list is absent or
// parses whole, and every test it names has its file, whole. The moments spread over twice the time
// a first build takes to list its first test on this machine (a loaded two-core machine takes many
// times a quiet one's), so that kills fall both before and after it.
TEST(AdvCaptureRecorder, ABuildKilledAtAnyMomentLeavesEveryListedTestWithItsWholeFile) {
  const std::string saved(2 << 20, 's');
  auto firstListing = std::chrono::microseconds(40000);
  {
    BuildBench bench;
    bench.folder.write("player/udat.bin", saved);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startEndlessBuild(bench);
    ASSERT_GE(pid, 0);
    const fs::path list = bench.root() / "builds" / kTestListFile;
    while (!fs::exists(list) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    firstListing = std::max(firstListing, std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(fs::exists(list)) << "a build listed no test in 30 s";
  }
  std::mt19937 random(20261229);
  std::uniform_int_distribution<long> delayMicros(0, 2 * long(firstListing.count()));
  int roundsWithTests = 0, roundsWithoutList = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    BuildBench bench;
    bench.folder.write("player/udat.bin", saved);
    const pid_t pid = startEndlessBuild(bench);
    ASSERT_GE(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

    const fs::path folder = bench.root() / "builds";
    if (!fs::exists(folder / kTestListFile)) {
      ++roundsWithoutList;
      continue;
    }
    const json::Json document = json::Json::parse(readText(folder / kTestListFile), nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << "the list does not parse";
    ASSERT_TRUE(document.is_object() && document.contains("tests"));
    const AdvTestList list = readTestList(folder.string(), kTestListFile);
    roundsWithTests += !list.empty();
    for (const AdvTestEntry& entry : list) {
      ASSERT_TRUE(fs::exists(entry.path)) << entry.name << " is listed without " << entry.file;
      EXPECT_EQ(fs::file_size(entry.path), saved.size()) << entry.file;
    }
  }
  // The kills fell both before the first test was listed and after.
  EXPECT_GT(roundsWithTests, 0) << "first listing after " << firstListing.count() << " us";
  EXPECT_GT(roundsWithoutList, 0) << "first listing after " << firstListing.count() << " us";
}

}  // namespace
}  // namespace brisk::game
