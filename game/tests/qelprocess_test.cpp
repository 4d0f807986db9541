// The game program as a process: a copy of it in a program folder of its own, started headless.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "brisk/game/applicationinfo.h"
#include "brisk/common/archivelist.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/platform/tov/windowplacement.h"
#include "brisk/fw/util/md5.h"
#include "brisk/tests/dev_config.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/process_output.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"

namespace brisk::fw {
namespace {

namespace fs = std::filesystem;
using testing::readErrorUntil;

// The folder of this test program, where the build puts qel and the libraries too.
fs::path buildFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program folder holding a copy of qel, a "dev" inf.dat, a configuration without the boot menu and
// a 320 x 180 window saved in ".win.bin" (nothing here looks at a picture, whose cost on the software
// GPU goes with its pixels); the copy finds the libraries through LD_LIBRARY_PATH while the fixture
// lives.
class QelProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    const fs::path qel = buildFolder() / "qel";
    ASSERT_TRUE(fs::exists(qel));
    program_ = folder_.path() + "/qel";
    fs::copy_file(qel, program_);
    uint8_t digest[16];
    frame::environmentDigest(brisk::game::getApplicationId(), "dev", digest);
    folder_.write("inf.dat", std::string(reinterpret_cast<const char*>(digest), sizeof digest));
    folder_.write("data/brisk.config", testing::devConfigText());
    folder_.write(".win.bin", formatWindowPlacement({320, 180, 0, 0}));
    const char* previous = std::getenv("LD_LIBRARY_PATH");
    if (previous) previousLibraryPath_ = previous;
    setenv("LD_LIBRARY_PATH", buildFolder().c_str(), 1);
  }
  void TearDown() override {
    if (previousLibraryPath_) {
      setenv("LD_LIBRARY_PATH", previousLibraryPath_->c_str(), 1);
    } else {
      unsetenv("LD_LIBRARY_PATH");
    }
  }

  std::optional<platform::os::Process> start() {
    platform::os::ProcessOptions options;
    options.errorOutput = platform::os::ErrorOutput::Pipe;
    options.workingDirectory = folder_.path();
    return platform::os::Process::start(program_, {}, options);
  }

  // Starts the program, sends SIGTERM once `line` is on its standard error and waits at most 10 s for
  // it to end; its standard error until the signal (and in `after`, when given, the rest of it).
  std::string runUntilThenTerminate(const std::string& line, std::string* after = nullptr) {
    std::optional<platform::os::Process> qel = start();
    EXPECT_TRUE(qel);
    if (!qel) return {};
    const std::string errors = readErrorUntil(*qel, line, std::chrono::seconds(60));
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(kill(qel->pid(), SIGTERM), 0);
    // Read to the end of the pipe, so that the exit's lines never wait for room in it.
    const std::string rest = readErrorUntil(*qel, std::string(1, '\0'), std::chrono::seconds(10));
    if (after) *after = rest;
    const std::optional<int> status = qel->waitFor(10000);
    if (!status) qel->killTree();
    EXPECT_TRUE(status) << "still running 10 s after SIGTERM";
    if (status) {
      EXPECT_EQ(*status, 0);
    }
    return errors;
  }

  testing::PackFolder folder_;
  std::string program_;
  std::optional<std::string> previousLibraryPath_;
};

TEST_F(QelProcessTest, TerminationSignalEndsTheRunWithStatusZero) {
  const struct {
    const char* name;
    const char* line;  // SIGTERM once this line is on standard error
    bool guiSetUp;     // the GUI's manager was made before the signal
  } cases[] = {
      {"running", "appver: dev", false},
      {"while the main frame initialises", "workdir <", false},
      {"with the GUI set up", "[mkgui] GuiManager()", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string after;
    const std::string before = runUntilThenTerminate(c.line, &after);
    EXPECT_TRUE(fs::is_directory(folder_.path() + "/data/root/assets"));
    // The framework's GUI manager goes with the main frame; the GUI's memory space reports its peak
    // at the exit of a debug run (dev is one), and no leak.
    if (c.guiSetUp) {
      EXPECT_NE(after.find("[mkgui] ~GuiManager()"), std::string::npos) << after;
    }
    EXPECT_NE(after.find("MEMORY PEAK:"), std::string::npos) << after;
    EXPECT_EQ((before + after).find("leak count"), std::string::npos) << after;
  }
}

// The boot archive stored in the program fills the data root at the first start, with its digest
// beside it; the next start only compares digests.
TEST_F(QelProcessTest, BootArchiveIsUnpackedAtTheFirstStartOnly) {
  const std::string root = folder_.path() + "/data";
  const std::string first = runUntilThenTerminate("appver: dev");
  EXPECT_NE(first.find("unpack to <" + root + ">"), std::string::npos) << first;

  std::vector<common::ArchiveWriterEntry> entries;
  std::string error;
  ASSERT_TRUE(common::readArchiveList(readAll(QEL_BOOT_ARCHIVE_LIST), entries, error)) << error;
  ASSERT_FALSE(entries.empty());
  for (const common::ArchiveWriterEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(readAll(root + "/" + entry.name), entry.data);
  }
  const std::string archive = readAll(QEL_BOOT_ARCHIVE_FILE);
  uint8_t digest[16];
  util::Md5 md5;
  md5.update(archive.data(), int32_t(archive.size()));
  md5.final(digest);
  EXPECT_EQ(readAll(frame::archiveDigestPath(root, "bootdat_brisk")),
            std::string(reinterpret_cast<const char*>(digest), sizeof digest));

  const std::string second = runUntilThenTerminate("appver: dev");
  EXPECT_NE(second.find("equal hash"), std::string::npos) << second;
  EXPECT_EQ(second.find("unpack to <" + root + ">"), std::string::npos) << second;
}

// The engine's leak report at the end of a run names only real leaks: none in a plain run, exactly
// the one block that a library preloaded from the program's folder leaks in another.
TEST_F(QelProcessTest, LeakReportNamesOnlyRealLeaks) {
  const struct {
    const char* name;
    bool plant;
    const char* report;
  } cases[] = {{"plain run", false, "[tov] MEMORY LEAK: 0 blocks (0 bytes)\n"},
               // 77 bytes asked for, and the engine block's header of 32
               {"a block of 77 bytes planted", true, "[tov] MEMORY LEAK: 1 blocks (109 bytes)\n"}};
  for (const fs::directory_entry& entry : fs::directory_iterator(buildFolder())) {
    if (entry.path().extension() == ".so") {
      fs::create_symlink(entry.path(), fs::path(folder_.path()) / entry.path().filename());
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.plant) {
      const std::string shim = folder_.path() + "/leak_plant.so";
      fs::copy_file(LEAK_PLANT_PATH, shim, fs::copy_options::overwrite_existing);
      setenv("LD_PRELOAD", shim.c_str(), 1);
    }
    // As a developer's build folder runs it: the libraries beside the program. Loaded from elsewhere,
    // the run allocated far less and its report missed real leaks.
    unsetenv("LD_LIBRARY_PATH");
    std::optional<platform::os::Process> qel = start();
    unsetenv("LD_PRELOAD");
    ASSERT_TRUE(qel);
    // Late enough that the sound library, the window, the start-up screens and the game's start-up
    // have all run.
    const std::string late = "system data loaded";
    std::string errors = readErrorUntil(*qel, late, std::chrono::seconds(60));
    ASSERT_NE(errors.find(late), std::string::npos) << errors;
    EXPECT_EQ(kill(qel->pid(), SIGTERM), 0);
    errors += readErrorUntil(*qel, "the end of the pipe", std::chrono::seconds(30));
    const std::optional<int> status = qel->waitFor(10000);
    if (!status) qel->killTree();
    EXPECT_EQ(status, std::optional<int>(0));
    const size_t report = errors.find("[tov] MEMORY LEAK: ");
    EXPECT_NE(errors.find(c.report), std::string::npos)
        << (report == std::string::npos ? errors : errors.substr(report, 200));
  }
}

TEST_F(QelProcessTest, EngineRefusingToStartGivesStatusOneAndItsLine) {
  fs::remove_all(folder_.path() + "/data");
  folder_.write("data", "a file where the data folder belongs");
  std::optional<platform::os::Process> qel = start();
  ASSERT_TRUE(qel);
  const std::string errors = readErrorUntil(*qel, "tovの初期化に失敗", std::chrono::seconds(60));
  const std::optional<int> status = qel->waitFor(60000);
  if (!status) qel->killTree();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  EXPECT_NE(errors.find("tovの初期化に失敗(error: "), std::string::npos) << errors;
}

}  // namespace
}  // namespace brisk::fw
