#pragma once

// The built program as a tester starts it: a copy of qel with its libraries, the build's boot.dat
// and a "dev" inf.dat in a folder of its own, a fresh HOME, an offscreen window (320 x 180 as the work
// folder's saved window size, unless the program's own first size is asked for); and the save data
// files such a program writes, read back through the save service in this process.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brisk/tests/dev_config.h"
#include "brisk/tests/pack_fixture.h"
#include "platform/tests/test_support.h"
#include "game/app/savejob.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/platform/tov/windowplacement.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"
#include "game/save/saveslotindex.h"

namespace brisk::game::testing {

// The window a copy opens: the size a user's last window left in the work folder's ".win.bin"; with
// none (0 x 0) no file is written and the program opens at its own first size, 1280 x 750. A row
// that looks at no picture draws a small one (a frame's cost on the software GPU goes with its
// pixels).
struct CopyWindow {
  int width = 320, height = 180;
};
constexpr CopyWindow kFirstStartWindow{0, 0};

class ProgramCopy {
public:
  // The copy in `folder`/program (its data folder holds the dev brisk.config), HOME `folder`/home; a
  // fatal failure of the caller when it cannot be made. Without `dev` no inf.dat is written: the copy
  // runs as the release build.
  void make(const std::string& folder, bool dev = true, CopyWindow window = {}) {
    namespace fs = std::filesystem;
    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path();
    program = fs::path(folder) / "program";
    home = fs::path(folder) / "home";
    fs::create_directories(program / "data");
    fs::create_directories(home);
    fs::copy_file(built / "qel", program / "qel");
    for (const fs::directory_entry& entry : fs::directory_iterator(built))
      if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), program / entry.path().filename());
    fs::copy_file(DEMO_BOOT_DAT, program / "boot.dat");
    std::ofstream(program / "data/brisk.config") << fw::testing::devConfigText();
    if (window.width > 0 && window.height > 0)
      std::ofstream(program / ".win.bin") << fw::formatWindowPlacement({window.width, window.height, 0, 0});
    if (!dev) return;
    std::optional<platform::os::Process> writer =
        platform::os::Process::start((built / "inf_writer").string(), {"dev", (program / "inf.dat").string()});
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->waitFor(30000), std::optional<int>(0));
  }

  // The program's data root with the demo unpacked into it now, as its first start would, its digest
  // kept: the start-up then leaves the files as they are (a test may change them).
  std::filesystem::path unpackDemo() const {
    const std::filesystem::path root = program / "data";
    std::ifstream in(DEMO_BOOT_DAT, std::ios::binary);
    const std::string archive((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(fw::frame::unpackIfChanged(root.string(), "bootdat_app", archive.data(), archive.size()));
    return root;
  }

  // The player's save data file of the dev environment.
  std::filesystem::path saveFile() const { return program / "data/udat_dev.bin"; }

  // Started in the program's folder with its HOME and libraries, offscreen; its log on a pipe.
  std::optional<platform::os::Process> start(const std::vector<std::string>& arguments) const {
    platform_test::ScopedEnv homeVariable("HOME", home.c_str());
    platform_test::ScopedEnv libraries("LD_LIBRARY_PATH", program.c_str());
    platform_test::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    platform::os::ProcessOptions options;
    options.errorOutput = platform::os::ErrorOutput::Pipe;
    options.workingDirectory = program.string();
    return platform::os::Process::start((program / "qel").string(), arguments, options);
  }

  std::filesystem::path program, home;
};

// The child's log, read until `done` holds, the child closed it or `limit` passed (polled every 50 ms
// at most, so `done` may look at files too).
inline std::string readLogUntil(platform::os::Process& process, const std::function<bool(const std::string&)>& done,
                                std::chrono::milliseconds limit) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done(seen) && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{process.errorFd(), POLLIN, 0};
    if (poll(&ready, 1, 50) < 0) break;
    if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
    char buffer[4096];
    const ptrdiff_t n = process.readError(buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
  }
  return seen;
}

// A run of the copy to its end: its exit status (none when it did not end within 30 s of its log's
// end and was killed) and its log, read until the program closed it or `limit` passed.
struct EndedRun {
  std::optional<int> status;
  std::string log;
};
inline EndedRun runToEnd(const ProgramCopy& copy, const std::vector<std::string>& arguments,
                         std::chrono::seconds limit) {
  std::optional<platform::os::Process> process = copy.start(arguments);
  if (!process) return {std::nullopt, "the program did not start"};
  EndedRun ended;
  ended.log = readLogUntil(*process, [](const std::string&) { return false; }, limit);
  ended.status = process->waitFor(30000);
  if (!ended.status) process->killTree();
  return ended;
}

// The save service of this process over `folder` for `use`, then closed again.
inline void withSaveService(const std::string& folder, const std::function<void(fw::db::Database&)>& use) {
  std::filesystem::create_directories(folder);
  fw::db::Database::create();
  fw::db::Database* database = fw::db::Database::instance();
  for (int step = 0; step < 100 && !database->open(folder); ++step) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  use(*database);
  const auto start = std::chrono::steady_clock::now();
  while (!database->close() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  fw::db::Database::destroy();
}

inline void runJobs(SaveJobList& list) {
  while (!list.empty()) {
    list.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A save data file made by the save service in `folder`, with `document` as the play data of save
// slot `slot`; its bytes.
inline std::string saveDataFile(const std::string& folder, int slot, const std::string& document) {
  std::string path;
  withSaveService(folder, [&](fw::db::Database& database) {
    SaveJobList list;
    PlayDataJob save(slot);
    save.setPlayData(document);
    EXPECT_TRUE(save.queueSave(list));
    runJobs(list);
    EXPECT_FALSE(save.hasFailed());
    path = database.containerPath();
  });
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The play data of every used save slot of a copy of the save data file `file` (read in `folder`),
// by slot: what the slot index calls used, read whole.
inline std::map<int, std::string> usedSlotsIn(const std::string& file, const std::string& folder) {
  std::map<int, std::string> slots;
  withSaveService(folder, [&](fw::db::Database& database) {
    // The service reads its file at each job: the copy goes where this process's service looks.
    std::filesystem::copy_file(file, database.containerPath(), std::filesystem::copy_options::overwrite_existing);
    SaveJobList list;
    SaveSlotIndex index;
    EXPECT_TRUE(index.queueLoad(list, SaveSlotIndex::kSlot));
    runJobs(list);
    for (int slot = 0; slot < SaveSlotIndex::kEntryCount; ++slot) {
      if (index.entries()[size_t(slot)].flag == 0) continue;
      PlayDataJob record(slot);
      EXPECT_TRUE(record.queueLoad(list));
      runJobs(list);
      slots[slot] = record.hasFailed() ? std::string() : record.playData();
    }
  });
  return slots;
}

// The play data of save slot `slot` in a copy of the save data file `file` (empty when none).
inline std::string playDataIn(const std::string& file, const std::string& folder, int slot) {
  std::string data;
  withSaveService(folder, [&](fw::db::Database& database) {
    std::filesystem::copy_file(file, database.containerPath(), std::filesystem::copy_options::overwrite_existing);
    SaveJobList list;
    PlayDataJob load(slot);
    EXPECT_TRUE(load.queueLoad(list));
    runJobs(list);
    if (!load.hasFailed()) data = load.playData();
  });
  return data;
}

}  // namespace brisk::game::testing
