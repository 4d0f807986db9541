/*
 * Checks how a capture tool is hooked while an instance is created and let go when it is
 * destroyed, with a fake library in the tool's place. The fixture loads that library and resets
 * its State; tests set fields there to steer the tool and read its counters to see which calls
 * arrived. Order matters: the tool must be in the process before the instance is made, and the
 * instance must go before the library is closed. The last two suites do without the fixture: one
 * has no tool at all, the other loads it by name in child processes.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/test_support.h"
#include "engine/zvk/src/dx11/zvk_dx11_capturetool.h"
#include "engine/zvk/tests/fake_capture_tool/fake_capture_tool.h"
#include "zu/foundation/log.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

namespace fs = std::filesystem;
using fake_capture_tool::State;

// The stand-in library is built beside the test binary, in its own folder.
std::string fakeToolPath() {
  // The error_code overload does not throw. If the link cannot be read, exe is empty and the
  // result is a path relative to the working directory.
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return (exe.parent_path() / "fake_capture_tool" / "librenderdoc.so").string();
}

bool toolInProcess() {
  // RTLD_NOLOAD loads nothing and gives a handle only for a library already in the process. A
  // successful probe still takes a reference, so without the dlclose below the check itself would
  // keep the tool loaded.
  void* handle = dlopen("librenderdoc.so", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Loads the stand-in tool by its path before any instance is made, the way an injected tool is
// already in the process; unloads it again afterwards, so later tests see no tool.
class CaptureToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(toolInProcess());
    library_ = dlopen(fakeToolPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto stateOf = reinterpret_cast<fake_capture_tool::StateFunction>(dlsym(library_, "fakeCaptureToolState"));
    ASSERT_NE(stateOf, nullptr);
    // The State is reached through the library, so tool_ may be used only until TearDown closes
    // it. Resetting it gives each test zeroed counters and default answers, whatever ran before.
    tool_ = stateOf();
    *tool_ = State{};
  }

  void TearDown() override {
    // The instance goes first because destroying it still calls into the tool. A test that
    // destroys it earlier must set instance_ to null, or it would be destroyed twice here.
    if (instance_) {
      EXPECT_EQ(zvkDestroyInstance(instance_), zvkSUCCESS);
    }
    instance_ = nullptr;
    if (tool_) {
      EXPECT_EQ(tool_->unexpectedCalls, 0);
    }
    if (library_) dlclose(library_);
    // Every reference the instance took is given back: the library is gone.
    EXPECT_FALSE(toolInProcess());
    EXPECT_EQ(zvk::captureToolApi(), nullptr);
  }

  // A failed ASSERT leaves this helper only, not the test that called it. Fields of State that
  // steer the hooking have to be set before this call.
  void create(uint8_t debugLayer = 0) {
    zvkCreateInstanceArgs args = zvk::testing::windowlessArgs();
    args.debugLayer = debugLayer;
    ASSERT_EQ(zvkCreateInstance(&args, &instance_), zvkSUCCESS);
  }

  void addCapture(const std::string& path) {
    // A full list returns here, before captureCount is used as an index and raised.
    ASSERT_LT(tool_->captureCount, fake_capture_tool::kMaxCaptures);
    std::snprintf(tool_->captures[tool_->captureCount++], sizeof(tool_->captures[0]), "%s", path.c_str());
  }

  void* library_ = nullptr;
  State* tool_ = nullptr;
  zvkInstanceData* instance_ = nullptr;
};

class CaptureToolOptions : public CaptureToolTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(CaptureToolOptions, HookedAtCreateWithTheCaptureOptions) {
  const uint8_t debugLayer = GetParam();
  CapturedLog log;
  create(debugLayer);
  EXPECT_EQ(tool_->getApiCalls, 1);
  EXPECT_EQ(tool_->versionAsked, 10300);
  EXPECT_EQ(log.count(zuLOG_INFO, "RenderDoc-1.4.2が読み込まれました"), 1);
  EXPECT_EQ(tool_->overlayCalls, 1);
  // The tool keeps the overlay bits that are in the And mask and then adds those in the Or mask,
  // so 0 and 0 turn the overlay off.
  EXPECT_EQ(tool_->overlayAnd, 0u);
  EXPECT_EQ(tool_->overlayOr, 0u);
  // Indexed by option number. Entry 2 follows the instance's debugLayer argument, which is why the
  // suite runs with 0 and 1; the other entries are the same in both runs.
  const uint32_t expected[12] = {1, 1, debugLayer, 0, 0, 0, 1, 0, 1, 1, 1, 0};
  // 0xFFF is twelve set bits, one for each option from 0 to 11. Together with exactly twelve calls
  // this means no option was missed or set twice.
  EXPECT_EQ(tool_->optionsSetMask, 0xFFFu);
  EXPECT_EQ(tool_->optionCalls, 12);
  for (uint32_t option = 0; option < 12; ++option) EXPECT_EQ(tool_->options[option], expected[option]) << option;

  EXPECT_EQ(zvkRenderDocCaptureFrame(), zvkSUCCESS);
  EXPECT_EQ(zvkRenderDocCaptureFrame(), zvkSUCCESS);
  EXPECT_EQ(tool_->triggerCount, 2);

  // Destroyed here rather than in TearDown, so that the counters can still be read and the entries
  // tried with the tool loaded but unhooked.
  ASSERT_EQ(zvkDestroyInstance(instance_), zvkSUCCESS);
  instance_ = nullptr;
  EXPECT_EQ(tool_->removeHooksCount, 1);
  // Unhooked: the entries answer as without a tool.
  EXPECT_EQ(zvkRenderDocCaptureFrame(), zvkERROR_INVALID_OP);
  EXPECT_EQ(tool_->triggerCount, 2);
}

INSTANTIATE_TEST_SUITE_P(DebugLayer, CaptureToolOptions, ::testing::Values(uint8_t(0), uint8_t(1)));

TEST_F(CaptureToolTest, AConnectedClientKeepsItsSettingsAndItsCaptures) {
  // Has to be set before create(), because the options and the overlay are set, or here left
  // alone, during creation.
  tool_->targetControlConnected = 1;
  platform_test::TempFolder folder;
  const std::string capture = folder / "kept.rdc";
  { std::FILE* f = std::fopen(capture.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // The listed file really exists, so a deletion at destroy would show. The same setup without a
  // connected client loses its files in DestroyDeletesTheListedCapturesAndUnhooks.
  addCapture(capture);
  create();
  EXPECT_EQ(tool_->overlayCalls, 0);
  EXPECT_EQ(tool_->optionCalls, 0);
  EXPECT_EQ(zvkRenderDocCaptureFrame(), zvkSUCCESS);
  EXPECT_EQ(tool_->triggerCount, 1);
  ASSERT_EQ(zvkDestroyInstance(instance_), zvkSUCCESS);
  instance_ = nullptr;
  EXPECT_TRUE(fs::exists(capture));
  EXPECT_EQ(tool_->removeHooksCount, 1);
}

// One way for the tool's entry to fail: result and giveTable steer the fake, level and line are
// the log entry expected from it.
struct RefusalCase {
  const char* what;
  int result;
  bool giveTable;
  int level;
  const char* line;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.what; }

class CaptureToolRefusals : public CaptureToolTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CaptureToolRefusals, LeaveTheToolUnhooked) {
  const RefusalCase& c = GetParam();
  tool_->getApiResult = c.result;
  tool_->giveTable = c.giveTable;
  CapturedLog log;
  create();
  EXPECT_EQ(log.count(c.level, c.line), 1);
  // A sum of two call counts is 0 only if both are. The instance itself was still created, as
  // create() asserts success: a refusing tool does not stop it.
  EXPECT_EQ(tool_->optionCalls + tool_->overlayCalls, 0);
  EXPECT_EQ(zvk::captureToolApi(), nullptr);
  EXPECT_EQ(zvkRenderDocCaptureFrame(), zvkERROR_INVALID_OP);
  EXPECT_EQ(log.count(zuLOG_WARN, "RenderDocが有効化されていません"), 1);
  EXPECT_EQ(tool_->triggerCount, 0);
}

// A result of 1 is the one that counts as success, so 0 and -3 are refused although a table is
// given. The last case reports success without a table, which is logged at debug level instead of
// as an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureToolRefusals,
    ::testing::Values(RefusalCase{"entry fails", 0, true, zuLOG_ERROR, "RENDERDOC_GetAPI() -> 0"},
                      RefusalCase{"entry fails oddly", -3, true, zuLOG_ERROR, "RENDERDOC_GetAPI() -> -3"},
                      RefusalCase{"no table", 1, false, zuLOG_DEBUG,
                                  "RenderDocのAPIが正常に取得できませんでした"}));

// The name buffer holds the newest capture's path and its terminator, or nothing is written.
TEST_F(CaptureToolTest, FileNameIsAskedForWithItsLengthFirst) {
  create();
  char buffer[96];
  EXPECT_EQ(zvkRenderDocCaptureFileName(buffer, sizeof(buffer)), zvkERROR_NOTFOUND);

  const std::string older = "/tmp/zvk_older_capture.rdc";
  const std::string newest = "/tmp/zvk_capture_frame0001.rdc";
  addCapture(older);
  addCapture(newest);
  // The newest path has 30 characters, so fit is 31 with the terminator. The cases below therefore
  // try lengths 0, 30, 31 and 96.
  const uint32_t fit = uint32_t(newest.size()) + 1;

  struct Case {
    uint32_t length;
    zvkStatus status;
  };
  const Case cases[] = {{0, zvkERROR_INVALID_ARGS},
                        {fit - 1, zvkERROR_INVALID_ARGS},
                        {fit, zvkSUCCESS},
                        {uint32_t(sizeof(buffer)), zvkSUCCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The filler makes any byte written past the given length visible to the loop at the end of
    // the case.
    std::memset(buffer, '#', sizeof(buffer));
    CapturedLog log;
    int namesBefore = tool_->nameCalls;
    EXPECT_EQ(zvkRenderDocCaptureFileName(buffer, c.length), c.status);
    if (c.status == zvkSUCCESS) {
      EXPECT_STREQ(buffer, newest.c_str());
      // The length slot passed to the tool held the caller's own length, not the size the name
      // needs.
      EXPECT_EQ(tool_->lastLengthSlot, c.length);
      EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 0);
    } else {
      // Refused before the tool was asked for the name: the buffer is untouched.
      EXPECT_EQ(tool_->nameCalls, namesBefore);
      EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 1);
    }
    for (size_t i = c.length; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], '#') << "written past the length at " << i;
  }

  CapturedLog log;
  EXPECT_EQ(zvkRenderDocCaptureFileName(nullptr, 64), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 1);
  tool_->captureCount = 0;   // the listed files do not exist: nothing to delete at destroy
}

TEST_F(CaptureToolTest, DestroyDeletesTheListedCapturesAndUnhooks) {
  platform_test::TempFolder folder;
  const std::vector<std::string> files = {folder / "frame0001.rdc", folder / "frame0002.rdc"};
  for (const std::string& file : files) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("capture", f);
    std::fclose(f);
    addCapture(file);
  }
  // Listed by the tool but never created on disk: destroy must pass over it without a "removed"
  // line.
  const std::string gone = folder / "deleted_by_the_user.rdc";
  addCapture(gone);

  create();
  CapturedLog log;
  ASSERT_EQ(zvkDestroyInstance(instance_), zvkSUCCESS);
  instance_ = nullptr;
  for (const std::string& file : files) {
    EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(log.count(zuLOG_DEBUG, "<zvkDestroyInstance()> removed: " + file), 1);
  }
  EXPECT_EQ(log.count(zuLOG_DEBUG, "<zvkDestroyInstance()> removed: " + gone), 0);
  EXPECT_EQ(tool_->removeHooksCount, 1);
  EXPECT_EQ(zvk::captureToolApi(), nullptr);
}

TEST(ZvkCaptureToolAbsent, EntriesAnswerNotAvailable) {
  ASSERT_FALSE(toolInProcess());
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs();
  args.loadCaptureTool = 0;
  zvkInstanceData* instance = nullptr;
  ASSERT_EQ(zvkCreateInstance(&args, &instance), zvkSUCCESS);
  CapturedLog log;
  EXPECT_EQ(zvkRenderDocCaptureFrame(), zvkERROR_INVALID_OP);
  EXPECT_EQ(log.count(zuLOG_WARN, "RenderDocが有効化されていません"), 1);
  char name[64];
  EXPECT_EQ(zvkRenderDocCaptureFileName(name, sizeof(name)), zvkERROR_INVALID_OP);
  // Still 1 after both calls: the frame entry logs the warning, while the file name entry refuses
  // without adding another.
  EXPECT_EQ(log.count(zuLOG_WARN, "RenderDocが有効化されていません"), 1);
  EXPECT_EQ(zvkDestroyInstance(instance), zvkSUCCESS);
}

// Loading stays for the rest of the process, so these run in a child process.
TEST(ZvkCaptureToolLoad, TheLoadFlagLoadsTheToolByName) {
  ASSERT_FALSE(toolInProcess());
  // The child starts afresh rather than as a fork of a process with GL threads, and finds the tool
  // on its library path as an installed one would be found (the binary's run path does not serve a
  // dlopen that a sanitizer runtime intercepts).
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // getenv points into the environment that ScopedEnv is about to change, so the old value is
  // copied into path first. An unset or empty value adds no colon, since an empty element would
  // mean the current directory.
  const char* oldPath = std::getenv("LD_LIBRARY_PATH");
  const std::string toolDir = fs::path(fakeToolPath()).parent_path().string();
  const std::string path = oldPath && *oldPath ? toolDir + ":" + oldPath : toolDir;
  // The loader reads this variable when a process starts. It must be set before EXPECT_EXIT, whose
  // "threadsafe" style runs the binary again and passes the environment on.
  platform_test::ScopedEnv libraryPath("LD_LIBRARY_PATH", path.c_str());
  EXPECT_EXIT(
      {
        zvk::captureToolHook(true, false);
        std::exit(zvk::captureToolApi() != nullptr && toolInProcess() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The tool can be found on the library path here too, so a library that stays out shows that the
  // flag decides.
  EXPECT_EXIT(
      {
        zvk::captureToolHook(false, false);
        std::exit(zvk::captureToolApi() == nullptr && !toolInProcess() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
