// Refused test-mode command lines through the built program, each fifty times over, six copies of
// the program running at once: the load under which a resize that came late once made the FL
// runtime after the game had finished, which then went down among the static destructors after
// main (logging into the log that had already gone). Every run ends with status 1 and the
// "advtest:" line that says why, never by a signal or a crash report.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/pack_fixture.h"
#include "game/tester/tests/program_copy.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

constexpr int kRunsEach = 50;
constexpr int kCopies = 6;

struct Refusal {
  const char* what;
  std::vector<std::string> arguments;
  const char* line;  // the "advtest:" line's start
};

const Refusal kRefusals[] = {
    {"a root without its configuration (no env name)",
     {"-tdir", "tests_noconf", "-tbuild", "builds", "2", "12", "lab"},
     "advtest: the env name <> is not one plain folder name"},
    {"a context of two folders", {"-tdir", "tests", "-tctx", "a/b", "-tname", "x"},
     "advtest: -tctx <a/b> is not one plain folder name"},
    {"a test whose save data file is missing", {"-tdir", "tests", "-tctx", "ctx", "-tname", "gone"},
     "advtest: the test's save data"},
    {"a name the list does not hold", {"-tdir", "tests", "-tctx", "ctx", "-tname", "nosuch", "-ttime", "1"},
     "advtest: the test list"},
    {"a context whose folder does not exist", {"-tdir", "tests", "-tctx", "builds", "-tname", "nosuch", "-ttime", "1"},
     "advtest: the test list"},
};

// The folders the refusals name, in a copy's folder.
void makeTestFolders(const fs::path& program) {
  fs::create_directories(program / "tests_noconf");
  fs::create_directories(program / "tests/ctx");
  std::ofstream(program / "tests/tester-config.json") << R"({"width": 1280, "height": 750, "env": "linux"})";
  std::ofstream(program / "tests/ctx/context-config.json")
      << R"({"tests": [{"name": "gone", "file": "udat_9.bin", "data": 1, "capsec": 1}]})";
}

TEST(AdvTesterRefusalProcess, EachRefusalEndsWithStatusOneFiftyTimesOverUnderLoad) {
  std::vector<std::unique_ptr<fw::testing::PackFolder>> folders;
  std::vector<testing::ProgramCopy> copies(kCopies);
  for (testing::ProgramCopy& copy : copies) {
    folders.push_back(std::make_unique<fw::testing::PackFolder>());
    copy.make(folders.back()->path());
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    makeTestFolders(copy.program);
  }
  constexpr int kRefusalCount = int(std::size(kRefusals));
  std::atomic<int> next{0};
  std::mutex mutex;  // the copies start one at a time (each sets the environment it starts with)
  std::vector<int> ended(kRefusalCount, 0);
  std::vector<std::string> failures;
  const auto runOn = [&](const testing::ProgramCopy& copy) {
    for (int job; (job = next++) < kRefusalCount * kRunsEach;) {
      const Refusal& refusal = kRefusals[job % kRefusalCount];
      std::optional<platform::os::Process> process;
      {
        std::lock_guard<std::mutex> lock(mutex);
        process = copy.start(refusal.arguments);
      }
      std::string log = "the program did not start";
      std::optional<int> status;
      if (process) {
        log = testing::readLogUntil(*process, [](const std::string&) { return false; }, std::chrono::seconds(120));
        status = process->waitFor(30000);
        if (!status) process->killTree();
      }
      const bool crashed = log.find(">>> BACKTRACE >>>\n") != std::string::npos &&
                           log.find("onCrash") != std::string::npos;
      std::lock_guard<std::mutex> lock(mutex);
      if (status == std::optional<int>(1) && log.find(refusal.line) != std::string::npos && !crashed) {
        ++ended[size_t(job % kRefusalCount)];
      } else if (failures.size() < 3) {
        failures.push_back(std::string(refusal.what) + ": status " + (status ? std::to_string(*status) : "none") +
                           "\n" + log.substr(log.size() > 6000 ? log.size() - 6000 : 0));
      }
    }
  };
  std::vector<std::thread> threads;
  for (const testing::ProgramCopy& copy : copies) threads.emplace_back(runOn, std::cref(copy));
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kRefusalCount; ++i) EXPECT_EQ(ended[size_t(i)], kRunsEach) << kRefusals[i].what;
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace brisk::game
