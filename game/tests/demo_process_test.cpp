// The built program with the demo, as a new user's copy runs it: qel, its libraries, boot.dat and the
// dep.dat of its version in a folder of their own with a "dev" inf.dat written by inf_writer (and the
// boot menu turned off in its configuration), a fresh HOME, headless in a 320 x 180 window (the size
// left in the work folder's ".win.bin", as a user's last window leaves it). The first start unpacks
// the demo into the data root, the game reads its UI strings, labels itself with the version, passes
// the boot cards and shows the title, and SIGTERM ends the run with status 0; the second start finds
// the same digest and unpacks nothing. A second start while one runs ends at once.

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

#include "brisk/tests/dev_config.h"
#include "brisk/tests/process_output.h"
#include "brisk/common/archivelist.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/platform/tov/windowplacement.h"
#include "brisk/fw/util/md5.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using brisk::fw::testing::readErrorUntil;

fs::path buildFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An environment variable set while the object lives, put back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class DemoProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("demo_process_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    program_ = folder_ / "program";
    home_ = folder_ / "home";
    fs::create_directories(program_);
    fs::create_directories(home_);
    // The program and its libraries (linked, not copied: they are large) beside it.
    fs::copy_file(buildFolder() / "qel", program_ / "qel");
    for (const fs::directory_entry& entry : fs::directory_iterator(buildFolder())) {
      if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), program_ / entry.path().filename());
    }
    fs::copy_file(DEMO_BOOT_DAT, program_ / "boot.dat");
    fs::copy_file(buildFolder() / "dep.dat", program_ / "dep.dat");
    std::optional<platform::os::Process> writer = platform::os::Process::start(
        (buildFolder() / "inf_writer").string(), {"dev", (program_ / "inf.dat").string()});
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->waitFor(30000), std::optional<int>(0));
    // The run goes from the standby to the logo without the boot menu.
    fs::create_directories(program_ / "data");
    std::ofstream(program_ / "data/brisk.config") << fw::testing::devConfigText();
    // Nothing here looks at a picture, whose cost on the software GPU goes with its pixels: a small
    // window in place of the first start's 1280 x 750.
    std::ofstream(program_ / ".win.bin") << fw::formatWindowPlacement({320, 180, 0, 0});
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The program started with HOME and the library path set, its standard error on a pipe.
  std::optional<platform::os::Process> start() {
    ScopedVariable home("HOME", home_.string());
    ScopedVariable libraries("LD_LIBRARY_PATH", program_.string());
    platform::os::ProcessOptions options;
    options.errorOutput = platform::os::ErrorOutput::Pipe;
    options.workingDirectory = program_.string();
    std::optional<platform::os::Process> qel = platform::os::Process::start((program_ / "qel").string(), {}, options);
    EXPECT_TRUE(qel);
    return qel;
  }

  // One run: SIGTERM once `line` is on standard error; all of standard error, and the exit status in
  // `status`.
  std::string runUntilThenTerminate(const std::string& line, std::optional<int>& status) {
    std::optional<platform::os::Process> qel = start();
    if (!qel) return {};
    std::string errors = readErrorUntil(*qel, line, std::chrono::seconds(90));
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(kill(qel->pid(), SIGTERM), 0);
    errors += readErrorUntil(*qel, std::string(1, '\0'), std::chrono::seconds(20));
    status = qel->waitFor(20000);
    if (!status) qel->killTree();
    return errors;
  }

  fs::path folder_, program_, home_;
};

TEST_F(DemoProcessTest, FirstStartUnpacksTheDemoAndTheSecondOnlyComparesItsDigest) {
  std::vector<common::ArchiveWriterEntry> entries;
  std::string error;
  ASSERT_TRUE(common::readArchiveList(readAll(fs::path(DEMO_DATA_DIR) / "boot.list"), entries, error)) << error;
  size_t uistrings = 0;
  for (const std::string& line : {readAll(fs::path(DEMO_DATA_SOURCE_DIR) / "tables/uistring.txt")}) {
    for (char c : line) uistrings += c == '\n';
  }
  const std::string counted = "uistring = " + std::to_string(uistrings - 1) + " records";  // less the header
  const fs::path root = program_ / "data";
  const std::string title = "<load layer(title_h)>";  // the title view's screen, after the boot cards

  std::optional<int> status;
  const std::string first = runUntilThenTerminate(title, status);
  EXPECT_EQ(status, std::optional<int>(0));
  EXPECT_LT(first.find(counted), first.find(title)) << first;
  // The version the build wrote beside the program, in the label the title and the window show.
  EXPECT_EQ(readAll(program_ / "dep.dat"), QEL_VERSION);
  EXPECT_NE(first.find("appver: dev Ver " + QEL_VERSION + " ( "), std::string::npos) << first;
  const std::string opened = "read ok <" + (program_ / "boot.dat").string() + ">\nopened\n";
  EXPECT_NE(first.find(opened + "unpack to <" + root.string() + ">\n"), std::string::npos) << first;
  for (const common::ArchiveWriterEntry& entry : entries) {
    EXPECT_EQ(readAll(root / entry.name), entry.data) << entry.name;
  }
  const std::string archive = readAll(DEMO_BOOT_DAT);
  uint8_t digest[16];
  fw::util::Md5 md5;
  md5.update(archive.data(), int32_t(archive.size()));
  md5.final(digest);
  EXPECT_EQ(readAll(fw::frame::archiveDigestPath(root.string(), "bootdat_app")),
            std::string(reinterpret_cast<const char*>(digest), sizeof digest));

  // A file of the demo changed by hand stays as it is: nothing is unpacked over it.
  const fs::path script = root / "root/assets/data_spec/adv/demo/scr/demo01.xml";
  std::ofstream(script, std::ios::binary | std::ios::trunc) << "edited";
  const std::string second = runUntilThenTerminate(title, status);
  EXPECT_EQ(status, std::optional<int>(0));
  EXPECT_NE(second.find(opened + "hash exist\nequal hash\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("unpack to <"), std::string::npos) << second;
  EXPECT_EQ(readAll(script), "edited");
}

// Two starts in one work folder would both write its save data: while one runs, a second start ends
// at once with status 1 and a line saying why, having written nothing; a start after the first was
// killed runs.
TEST_F(DemoProcessTest, ASecondStartInTheSameWorkFolderEndsAtOnceWritingNothing) {
  const std::string title = "<load layer(title_h)>";
  std::optional<platform::os::Process> first = start();
  ASSERT_TRUE(first);
  const std::string firstLog = readErrorUntil(*first, title, std::chrono::seconds(90));
  ASSERT_NE(firstLog.find(title), std::string::npos) << firstLog;
  const fs::path saveData = program_ / "data/udat_dev.bin";
  ASSERT_TRUE(fs::exists(saveData));
  const std::string saved = readAll(saveData);
  const fs::file_time_type savedAt = fs::last_write_time(saveData);

  std::optional<platform::os::Process> second = start();
  ASSERT_TRUE(second);
  const std::string refused = readErrorUntil(*second, std::string(1, '\0'), std::chrono::seconds(30));
  const std::optional<int> status = second->waitFor(10000);
  if (!status) second->killTree();
  EXPECT_EQ(status, std::optional<int>(1)) << refused;
  EXPECT_NE(refused.find("the game is already running in " + program_.string() + ": this start ends"),
            std::string::npos)
      << refused;
  EXPECT_EQ(readAll(saveData), saved);
  EXPECT_EQ(fs::last_write_time(saveData), savedAt);

  // The lock goes with the process, however it ends.
  EXPECT_EQ(kill(first->pid(), SIGKILL), 0);
  first->wait();
  std::optional<platform::os::Process> third = start();
  ASSERT_TRUE(third);
  const std::string started = "system data loaded";
  const std::string thirdLog = readErrorUntil(*third, started, std::chrono::seconds(90));
  EXPECT_NE(thirdLog.find(started), std::string::npos) << thirdLog;
  EXPECT_EQ(kill(third->pid(), SIGTERM), 0);
  readErrorUntil(*third, std::string(1, '\0'), std::chrono::seconds(20));
  if (!third->waitFor(20000)) third->killTree();
}

}  // namespace
}  // namespace brisk::game
