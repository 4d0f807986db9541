// The instance's flat functions: statuses, window messages, jobs, files and logging switches.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "engine/foundation/tests/captured_log.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/behavior.h"
#include "zu/amf/scenemanager.h"
#include "zu/fs/path.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"

namespace {

using tovtest::RuntimeTest;
namespace win = platform::window;

// An instance whose renderer records its calls (no GPU, no graphics manager).
using FlatFunctions = tovtest::RunningInstanceTest;

// Each row makes one call that must be refused, and its name is printed when the status differs.
// draw and memory are value-initialised, so their version is 0 and the mismatch rows can pass them
// as they are.
TEST_F(FlatFunctions, RecordsAreCheckedBeforeUse) {
  CapturedLog log;
  tovDrawStatus draw{};
  tovMemoryUtilizationStatus memory{};
  // The base record is valid: queue 1, no user data, no wait. The bad rows change one field in a
  // copy, so each refusal has a single cause and later rows still start from a good record.
  tovInvokeJobArgs job{tovINVOKE_JOB_ARGS_VERSION, 1, nullptr, 0};
  const tovJob noop([](void*) {});
  struct Case {
    const char* name;
    tovStatus expected;
    std::function<tovStatus()> call;
  };
  const Case cases[] = {
      {"draw status, no record", tovERROR_INVALID_ARGS, [&] { return tovGetDrawStatus(in_, nullptr); }},
      {"draw status, no instance", tovERROR_INVALID_ARGS, [&] { return tovGetDrawStatus(nullptr, &draw); }},
      {"draw status, version 0", tovERROR_VERSION_MISMATCH, [&] { return tovGetDrawStatus(in_, &draw); }},
      {"memory, no record", tovERROR_INVALID_ARGS, [&] { return tovGetMemoryUtilizationStatus(in_, nullptr); }},
      {"memory, version 0", tovERROR_VERSION_MISMATCH, [&] { return tovGetMemoryUtilizationStatus(in_, &memory); }},
      {"job, empty", tovERROR_INVALID_ARGS, [&] { return tovInvokeJob(tovJob(), &job); }},
      {"job, no record", tovERROR_INVALID_ARGS, [&] { return tovInvokeJob(noop, nullptr); }},
      {"job, queue 2", tovERROR_INVALID_ARGS, [&] {
         tovInvokeJobArgs bad = job;
         bad.queue = 2;
         return tovInvokeJob(noop, &bad);
       }},
      {"job, version 2399", tovERROR_VERSION_MISMATCH, [&] {
         tovInvokeJobArgs bad = job;
         bad.version = 2399;
         return tovInvokeJob(noop, &bad);
       }},
      {"job, no render queue", tovERROR_NO_INSTANCE, [&] {
         // Queue 0 passes the range check that refuses 2, but it needs a running render queue. The
         // recording renderer offers none, so the status is the missing instance and not bad
         // arguments.
         tovInvokeJobArgs render = job;
         render.queue = 0;
         return tovInvokeJob(noop, &render);
       }},
      {"framebuffer 0", tovERROR_INVALID_ARGS, [&] { return tovSetFramebufferSize(in_, 0, 10); }},
      {"framebuffer, no instance", tovERROR_INVALID_ARGS, [&] { return tovSetFramebufferSize(nullptr, 10, 10); }},
      {"android", tovERROR_NOT_AVAILABLE, [&] { return tovCreateSwapchainAndroid(nullptr); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  // A version mismatch leaves one error line with the wanted version first and the given one
  // second. The rows refused for other reasons must not add to these counts.
  EXPECT_EQ(log.count(zuLOG_ERROR, "tovERROR_VERSION_MISMATCH except:2100 != args:0"), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "tovERROR_VERSION_MISMATCH except:1400 != args:0"), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "tovERROR_VERSION_MISMATCH except:2400 != args:2399"), 1);

  // With the right version the call fills the record. Counter 3 is set to 77 beforehand, so
  // reading 0 afterwards proves it was overwritten and not merely left alone.
  draw.version = tovDRAW_STATUS_VERSION;
  draw.counters[3] = 77;
  EXPECT_EQ(tovGetDrawStatus(in_, &draw), tovSUCCESS);
  EXPECT_EQ(draw.version, tovDRAW_STATUS_VERSION);
  EXPECT_EQ(draw.counters[3], 0u);
  memory.version = tovMEMORY_UTILIZATION_STATUS_VERSION;
  EXPECT_EQ(tovGetMemoryUtilizationStatus(in_, &memory), tovSUCCESS);
  EXPECT_EQ(memory.engineBytes, 0u);   // counted in debug mode only
}

// Wrong version, empty text and null instance are each ignored without a status, since the
// function returns nothing to check. The queue and the log are the only places where a difference
// could show.
TEST_F(FlatFunctions, DebugLinesOfAnotherVersionAreDroppedSilently) {
  CapturedLog log;
  // The render thread takes the queued lines at each frame; holding their lock keeps them where the
  // calls left them.
  std::lock_guard<std::recursive_mutex> hold(in_->m.debugTextMutex);
  const tovDebugDisplayTextArgs old{1799, "old", {1, 2, 3, 4}};
  tovDebugDisplayText(in_, &old);
  const tovDebugDisplayTextArgs empty{tovDEBUG_DISPLAY_TEXT_ARGS_VERSION, "", {1, 2, 3, 4}};
  tovDebugDisplayText(in_, &empty);
  tovDebugDisplayText(nullptr, &old);
  EXPECT_TRUE(in_->m.debugLines.empty());
  // An empty prefix matches any captured line, so this asserts that nothing at all was logged.
  EXPECT_TRUE(log.startingWith("").empty());
  // The accepted line is the counter-check: it shows that the queue stayed empty because of the
  // bad input and not because lines never arrive.
  const tovDebugDisplayTextArgs good{tovDEBUG_DISPLAY_TEXT_ARGS_VERSION, "line", {1, 2, 3, 4}};
  tovDebugDisplayText(in_, &good);
  EXPECT_EQ(in_->m.debugLines.size(), 1u);
}

// The job adds data to ran, so each run is worth 5: the total is 5 after the waited call and 10
// after the second. ran is atomic because a worker writes it while this thread reads it.
TEST_F(FlatFunctions, GlobalJobsRunOnWorkersAndWaitWhenAsked) {
  std::atomic<int> ran{0};
  int data = 5;
  const tovJob job([&](void* d) { ran += *static_cast<int*>(d); });
  tovInvokeJobArgs a{tovINVOKE_JOB_ARGS_VERSION, 1, &data, 1};
  ASSERT_EQ(tovInvokeJob(job, &a), tovSUCCESS);
  EXPECT_EQ(ran.load(), 5);   // waited for
  a.wait = 0;
  ASSERT_EQ(tovInvokeJob(job, &a), tovSUCCESS);
  // With wait at 0 the call may return before the job has run, so the sum is polled, for up to
  // 2000 sleeps of 1 ms, and the loop ends as soon as it reads 10.
  for (int i = 0; i < 2000 && ran.load() != 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ran.load(), 10);
}

TEST_F(FlatFunctions, SizeMovesHoldSizeMessagesUntilTheyEnd) {
  // The instance is windowless: its window is null, and another window is not its own.
  auto other = win::Window::create({"other", 16, 16, true, false});
  ASSERT_TRUE(other);
  // A message for a window that is not the instance's own returns false and must leave sizeMoving
  // at 0; otherwise resizing some other window would hold back this one's size changes.
  EXPECT_FALSE(tovWindowProc(in_, other.get(), win::kMsgEnterSizeMove, 0, 0));
  EXPECT_EQ(in_->m.sizeMoving.load(), 0);
  EXPECT_FALSE(tovWindowProc(nullptr, nullptr, win::kMsgEnterSizeMove, 0, 0));

  // The return value says whether the message was consumed. Sizing before the move has begun is
  // not; the enter message itself is passed on too, but sets the flag that makes the next sizing
  // and size messages return true.
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgSizing, 0, 0));
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgEnterSizeMove, 0, 0));
  EXPECT_EQ(in_->m.sizeMoving.load(), 1);
  EXPECT_TRUE(tovWindowProc(in_, nullptr, win::kMsgSizing, 0, 0));
  EXPECT_TRUE(tovWindowProc(in_, nullptr, win::kMsgSize, 0, 0));
  // The exit message clears the flag and is passed on, so the same size message that was held two
  // calls earlier now goes through.
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgExitSizeMove, 0, 0));
  EXPECT_EQ(in_->m.sizeMoving.load(), 0);
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgSize, 0, 0));
  // Outside debug mode the other messages are the host's.
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgKeyDown, win::kVkF2, 0));
}

// With a window, the end of a size-move posts the client size as a size message.
TEST_F(RuntimeTest, TheEndOfASizeMovePostsTheClientSize) {
  useRecordingRenderer();
  auto window = win::Window::create({"tov", 40, 30, true, true});
  ASSERT_TRUE(window);
  // The arguments give size 0 by 0 and the window is 40 by 30, so the numbers expected below can
  // only come from the window's client area.
  tovCreateInstanceArgs a = args(0, 0);
  a.hwnd = window.get();
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgEnterSizeMove, 0, 0));
  EXPECT_FALSE(tovWindowProc(in, window.get(), win::kMsgExitSizeMove, 0, 0));
  win::MessageRecord posted;
  ASSERT_TRUE(window->takePostedMessage(posted));
  EXPECT_EQ(posted.message, win::kMsgSize);
  EXPECT_EQ(posted.wParam, uint64_t(win::kSizeRestored));
  // Width is in the low word and height in the high word: 40 + 30 × 65536 = 1966120.
  EXPECT_EQ(win::lowWord(uint64_t(posted.lParam)), 40u);
  EXPECT_EQ(win::highWord(uint64_t(posted.lParam)), 30u);
  tovDestroyInstance(in);
}

TEST_F(RuntimeTest, FilesAreReadWholeOrReportedMissing) {
  // The stream is a temporary, so it is closed and its bytes are written out by the end of the
  // statement, before the read below.
  std::ofstream(workspace_ / "data.bin", std::ios::binary) << "abcdef";
  std::ofstream(workspace_ / "empty.bin", std::ios::binary);
  std::filesystem::create_directories(workspace_ / "folder");
  ASSERT_TRUE(zuPath::setSchemeDir("ws", workspace_.c_str()));

  tov::Memory* block = nullptr;
  ASSERT_EQ(tovReadFile("ws://data.bin", &block), tovSUCCESS);
  void* bytes = nullptr;
  ASSERT_EQ(tovGetMemoryPointer(block, &bytes), tovSUCCESS);
  EXPECT_EQ(tovGetMemorySize(block), 6u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u);
  EXPECT_EQ(std::string(static_cast<char*>(bytes), 6), "abcdef");
  // A successful read hands the block to the caller, who must release it; bytes points into it and
  // is not used after this.
  tovMemoryRelease(block);

  struct Case {
    const char* path;
    tovStatus expected;
  };
  // Under a known scheme, a missing file and an empty one give the same status. An unknown scheme
  // or a null path fails earlier, with not found.
  for (const Case& c : {Case{"ws://missing.bin", tovERROR_INVALID_DATA}, Case{"ws://empty.bin", tovERROR_INVALID_DATA},
                        Case{"noscheme://data.bin", tovERROR_NOT_FOUND}, Case{nullptr, tovERROR_NOT_FOUND}}) {
    // The pointer is preset to a non-null address, so finding null afterwards proves that a failed
    // read clears the output.
    block = reinterpret_cast<tov::Memory*>(&block);
    EXPECT_EQ(tovReadFile(c.path, &block), c.expected) << (c.path ? c.path : "null");
    EXPECT_EQ(block, nullptr);
  }
  EXPECT_EQ(tovReadFile("ws://data.bin", nullptr), tovERROR_INVALID_ARGS);

  // Both queries check the kind as well as the presence: a folder is no file and a file is no
  // directory.
  EXPECT_TRUE(tovIsFileExists("ws://data.bin"));
  EXPECT_FALSE(tovIsFileExists("ws://folder"));
  EXPECT_TRUE(tovIsDirectoryExists("ws://folder"));
  EXPECT_FALSE(tovIsDirectoryExists("ws://data.bin"));

  char out[512];
  // A path without a scheme gives null. With a registered scheme the result is written to out, and
  // the returned pointer is out itself.
  EXPECT_EQ(tovGetAbsolutePath(out, "relative/path", sizeof(out)), nullptr);
  ASSERT_EQ(tovGetAbsolutePath(out, "ws://data.bin", sizeof(out)), out);
  EXPECT_EQ(std::filesystem::path(out), workspace_ / "data.bin");
}

#ifndef TOV_RODUVA
// The returned pointer tells which path was taken: out for decoded text, the input for text passed
// through. In the second case out becomes an empty string, which the "stale" start value makes
// visible.
TEST(PathDecoding, MultiByteTextIsCopiedAndPlainTextPassesThrough) {
  char out[64] = "stale";
  EXPECT_STREQ(tovDecodePath("/data/plain.txt", out, sizeof(out)), "/data/plain.txt");
  EXPECT_STREQ(out, "");
  const char* japanese = "/データ/絵.png";
  EXPECT_EQ(tovDecodePath(japanese, out, sizeof(out)), out);
  EXPECT_STREQ(out, japanese);
  const char broken[] = {'/', char(0xE3), char(0x81), '/', 0};   // a cut-short sequence
  EXPECT_EQ(tovDecodePath(broken, out, sizeof(out)), broken);
  EXPECT_STREQ(out, "");
}
#endif

// The threshold is a lower bound: at warning level an info line is dropped and an error line still
// arrives.
TEST(LoggingSwitches, LinesBelowTheThresholdAreDropped) {
  CapturedLog log;
  tovSetLogLevelThreshold(zuLOG_WARN);
  tovLogMessage(zuLOG_INFO, "quiet %s");
  tovLogMessage(zuLOG_ERROR, "loud %s");
  EXPECT_EQ(log.count(zuLOG_INFO, "quiet %s"), 0);
  EXPECT_EQ(log.count(zuLOG_ERROR, "loud %s"), 1);   // the text is not a format
}

}  // namespace
