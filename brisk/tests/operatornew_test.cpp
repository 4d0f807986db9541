#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "brisk/fw/platform/tov/tovwindow.h"
#include "brisk/fw/programcode.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/core/guifile.h"
#include "gui/core/guisystem.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/os/process.h"
#include "zu/foundation/memory.h"
#include "zu/tov/tov.h"

namespace {

// What the engine allocator was last told on the test's own thread.
struct SeenBlock {
  std::atomic<void*> block{nullptr};
  std::atomic<int32_t> delta{-1};
  std::thread::id thread;
};
SeenBlock seen;

void watchEngineBlocks() {
  seen.thread = std::this_thread::get_id();
  zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void* block, int32_t delta) {
    if (std::this_thread::get_id() != seen.thread) return;
    seen.block.store(block);
    seen.delta.store(delta);
  });
}

TEST(ProgramAllocation, EveryNewAndDeleteIsTheEnginesEvenForSizeZero) {
  watchEngineBlocks();
  const struct {
    const char* name;
    size_t size;
    size_t alignment;  // 0: the default
  } cases[] = {{"size 0", 0, 0}, {"a small object", 24, 0}, {"over-aligned", 100, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.block.store(nullptr);
    void* block = c.alignment ? ::operator new(c.size, std::align_val_t(c.alignment)) : ::operator new(c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(seen.block.load(), block) << "allocated by the engine allocator";
    EXPECT_GE(seen.delta.load(), int32_t(c.size));
    if (c.alignment) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
    }
    seen.block.store(nullptr);
    if (c.alignment) {
      ::operator delete(block, std::align_val_t(c.alignment));
    } else {
      ::operator delete(block);
    }
    EXPECT_EQ(seen.block.load(), block) << "released to the engine allocator";
    EXPECT_LE(seen.delta.load(), 0);
  }
  zuMemoryProvider::setAllocationHook({});
}

TEST(ProgramAllocation, TheProgramsModulesAreItsOwnCode) {
  using brisk::fw::isProgramCode;
  const struct {
    const char* name;
    const void* code;
    bool own;
  } cases[] = {
      {"the program", reinterpret_cast<const void*>(&watchEngineBlocks), true},
      {"the engine library beside it", reinterpret_cast<const void*>(&zuMemoryAllocate), true},
      {"the C++ runtime", reinterpret_cast<const void*>(&std::terminate), true},
      {"a library of the system", reinterpret_cast<const void*>(&SDL_GetTicks), false},
      {"another one", reinterpret_cast<const void*>(&png_access_version_number), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isProgramCode(c.code), c.own);
  }
}

// What a process of this binary does when the leak report test starts it: makes an engine instance,
// in debug mode unless the mode starts with "release", (the graphics driver loads, and its compiler keeps the strings of its tables for the
// process's life), resolves a path through the file utility, takes and returns a block of the GUI's
// memory space, starts and stops the GUI with a manager that reads a file from disk, reads the system
// configuration and asks the window layer for its title: the state behind each stays for the process's
// life on purpose. With "plant", it also leaves a block of 77 bytes behind. It ends, and the engine
// reports its leaks.
TEST(ProgramAllocationChild, MakesAnInstanceAndEnds) {
  const char* mode = std::getenv("QEL_LEAK_REPORT_CHILD");
  if (!mode) GTEST_SKIP() << "run by ProgramAllocation.TheLeakReportNamesOnlyRealLeaks";
  // The workspace lies in a folder of this process's own, beside the log folder ("../logs") a
  // debug-mode instance writes.
  const std::filesystem::path run = std::filesystem::temp_directory_path() / ("qel_leak_child_" + std::to_string(getpid()));
  const std::string workspace = run / "ws";
  std::filesystem::create_directories(workspace);
  tovCreateInstanceArgs args{};
  args.version = tovCREATE_INSTANCE_ARGS_VERSION;
  args.workspaceDir = workspace.c_str();
  args.width = 64;
  args.height = 64;
  const bool release = std::string(mode).rfind("release", 0) == 0;
  args.debugMode = release ? 0 : 1;
  args.asyncLoaderWorkers = 0;
  tovInstanceData* instance = nullptr;
  ASSERT_EQ(tovCreateInstance(&args, &instance), tovSUCCESS);
  EXPECT_FALSE(brisk::fw::util::FileUtil::canonicalPath("data/../data").empty());
  void* block = nutmeg::NmOsMemorySpace::instance()->allocate(64, 0);
  nutmeg::NmOsMemorySpace::instance()->deallocate(block);
  auto* gui = new mk::gui::GuiSystem;
  gui->initialize();
  mk::gui::GuiManager* manager = gui->createManager();
  const std::string file = workspace + "/layout.xml";
  std::fclose(std::fopen(file.c_str(), "w"));
  const int32_t handle = mk::gui::GuiOsFileAccess::instance().open(file.c_str());
  EXPECT_GE(handle, 0);
  mk::gui::GuiOsFileAccess::instance().close(handle);
  gui->destroyManager(&manager);
  gui->finalize();
  EXPECT_TRUE(brisk::fw::util::SystemConfig::main().getBool("none", "none", true));
  EXPECT_EQ(brisk::fw::windowTitle(), "");
  tovDestroyInstance(instance);
  std::filesystem::remove_all(run);
  if (std::string(mode).ends_with("plant")) {
    static volatile char* planted = nullptr;
    zuSetMemoryBacktraceEnable(1);
    planted = new char[77];
    zuSetMemoryBacktraceEnable(0);
    planted[0] = 1;
  }
}

// The engine's leak report at the end of a process that made a debug-mode instance names only real
// leaks: none in a clean run (what libraries allocate while they load, and the objects kept for the
// process's life, are outside its count), exactly the block planted in another.
TEST(ProgramAllocation, TheLeakReportNamesOnlyRealLeaks) {
  const struct {
    const char* mode;
    const char* report;  // null: the output holds no line of the report
  } cases[] = {{"clean", "[tov] MEMORY LEAK: 0 blocks (0 bytes)\n"},
               // 77 bytes asked for, and the engine block's header of 32
               {"plant", "[tov] MEMORY LEAK: 1 blocks (109 bytes)\n"},
               // Outside debug mode only a tracked leak is written: the banner and the listing.
               {"release", nullptr},
               {"release plant", "[tov]         *** MEMORY LEAK DETECTED!! ***\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    setenv("QEL_LEAK_REPORT_CHILD", c.mode, 1);
    platform::os::ProcessOptions options;
    options.errorOutput = platform::os::ErrorOutput::MergeWithOutput;
    std::optional<platform::os::Process> child = platform::os::Process::start(
        std::filesystem::read_symlink("/proc/self/exe").string(), {"--gtest_filter=ProgramAllocationChild.*"}, options);
    unsetenv("QEL_LEAK_REPORT_CHILD");
    ASSERT_TRUE(child);
    const std::string output = child->readAllOutput();
    EXPECT_EQ(child->wait(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    const size_t report = output.find("[tov] MEMORY LEAK: ");
    if (!std::string(c.mode).starts_with("release")) {
      EXPECT_NE(output.find(c.report), std::string::npos)
          << (report == std::string::npos ? output : output.substr(report, 200));
      continue;
    }
    EXPECT_EQ(report, std::string::npos) << output.substr(report, 200);
    EXPECT_EQ(output.find("MEMORY PEAK"), std::string::npos) << output;
    if (c.report == nullptr) {
      EXPECT_EQ(output.find("[tov] "), std::string::npos) << output;
    } else {
      EXPECT_NE(output.find(c.report), std::string::npos) << output;
      EXPECT_NE(output.find(" (109 bytes)>\n"), std::string::npos) << output;
      EXPECT_NE(output.find("[tov] MEMORY BACKTRACE = 1 blocks (109 bytes)\n"), std::string::npos) << output;
    }
  }
}

}  // namespace
