// Creation records, their checks, the process-wide state creation changes, and teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "engine/foundation/tests/captured_log.h"
#include "platform/os/system.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/foundation/configmanager.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/stringcache.h"
#include "zu/foundation/thread.h"
#include "zu/sg/propertydatabase.h"

namespace {

using tovtest::RuntimeTest;

// Waits (a short while at most) until the render thread has run `frames` frames.
bool waitForFrames(tovInstanceData* in, uint32_t frames) {
  // At most 20000 sleeps of 500 microseconds, so a stalled render thread makes this give up after
  // roughly ten seconds instead of hanging the run.
  for (int i = 0; i < 20000 && in->m.frameCounter.load() < frames; ++i) zuThread::sleepMicroseconds(500);
  // The counter is read once more, so a timeout shows up as false and the caller's expectation
  // fails.
  return in->m.frameCounter.load() >= frames;
}

// One creation record and what the instance should hold afterwards. The expected fields are the
// values after creation has adjusted them, so they may differ from the bytes that `fill` writes.
struct RecordRow {
  const char* what;
  // Receives a zeroed buffer; a field it leaves alone reaches creation as zero.
  std::function<void(uint8_t* record, const char* ws)> fill;
  // The instance's copy, as expected.
  uint16_t width, height;
  uint8_t validation, renderDoc, vsync, rpc, debug, resourceProvider;
  int32_t workers, capacity;
  uint16_t effectPort;
  bool buildLabel;
};

// gtest prints a parameter through this operator, so a failing row is reported by its description.
std::ostream& operator<<(std::ostream& os, const RecordRow& r) { return os << r.what; }

// Callers name T explicitly because it sets how many bytes are written. A bare 96 at offset 32
// would deduce int, write four bytes and wipe the height at 34.
template <class T>
void put(uint8_t* record, size_t offset, T value) {
  // memcpy keeps the write valid at any offset, with no demand on alignment or aliasing.
  std::memcpy(record + offset, &value, sizeof(T));
}

// A 1013 (or 1012) record written byte by byte at the documented offsets.
void fill1013(uint8_t* r, const char* ws, uint32_t version, uint8_t debug, uint8_t byte41) {
  put<uint32_t>(r, 0, version);
  put<const char*>(r, 8, "build-7");
  // Only the pointer is stored, so the caller's string has to outlive the creation call. Bytes 24
  // to 31 are skipped and stay zero.
  put<const char*>(r, 16, ws);
  put<uint16_t>(r, 32, 96);
  put<uint16_t>(r, 34, 48);
  r[36] = 1;   // validation layer
  r[37] = 1;   // capture tool
  r[38] = 1;   // vsync
  r[39] = 1;   // rpc
  r[40] = debug;
  r[41] = byte41;
  put<int32_t>(r, 44, 0);
  put<int32_t>(r, 48, 32);
  put<uint16_t>(r, 52, 7000);
}

class CreationRecords : public RuntimeTest, public ::testing::WithParamInterface<RecordRow> {};

// Each row goes through a full create, one rendered frame and a destroy, so the rows also show
// that an instance can follow another in the same process.
TEST_P(CreationRecords, BecomeTheInstancesCopy) {
  const RecordRow& row = GetParam();
  useRecordingRenderer();
  // Rows with debug mode on read the recorded command line; a bare program name keeps the port
  // expectations below at their defaults.
  platform::os::recordCommandLine(1, std::vector<const char*>{"tov_tests"}.data());
  // The buffer is read through a struct pointer and holds 8-byte pointers, hence the alignment.
  // The last field of the newest layout ends at byte 54, inside the 56.
  alignas(8) uint8_t record[56] = {};
  const std::string ws = workspace_.string();
  row.fill(record, ws.c_str());
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(reinterpret_cast<const tovCreateInstanceArgs*>(record), &in), tovSUCCESS);
  const tovCreateInstanceArgs& a = in->m.createArgs;
  // The same for every row: a 1011 or 1012 record is converted, and its copy carries the current
  // version.
  EXPECT_EQ(a.version, 1013u);
  EXPECT_EQ(a.width, row.width);
  EXPECT_EQ(a.height, row.height);
  EXPECT_EQ(a.enableValidationLayer, row.validation);
  EXPECT_EQ(a.enableRenderDoc, row.renderDoc);
  EXPECT_EQ(a.enableVsync, row.vsync);
  EXPECT_EQ(a.enableRpc, row.rpc);
  EXPECT_EQ(a.debugMode, row.debug);
  EXPECT_EQ(a.enableResourceProvider, row.resourceProvider);
  EXPECT_EQ(a.asyncLoaderWorkers, row.workers);
  EXPECT_EQ(a.asyncLoaderQueueCapacity, row.capacity);
  EXPECT_EQ(a.effectServerPort, row.effectPort);
  // Only presence is compared. The 1011 row writes no label, so its copy must hold null.
  EXPECT_EQ(a.buildLabel != nullptr, row.buildLabel);
  EXPECT_EQ(a.hwnd, nullptr);
  EXPECT_EQ(in->m.rpcPort, 51126u);
  EXPECT_EQ(in->m.rpcPortSearch, 1);
  EXPECT_EQ(in->m.asyncLoader.workerCount(), row.workers);
  EXPECT_TRUE(waitForFrames(in, 1));
  tovDestroyInstance(in);
  EXPECT_EQ(tovLiveInstance(), nullptr);
}

// After the lambda the values follow the field order of RecordRow: size, validation, capture,
// vsync, rpc, debug, resource provider, workers, capacity, effect port, label. With debug mode
// off, validation, capture and rpc go from 1 to 0 and port 7000 becomes 0, while vsync stays 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, CreationRecords,
    ::testing::Values(
        RecordRow{"1013 reads byte 41",
                  [](uint8_t* r, const char* ws) { fill1013(r, ws, 1013, 1, 0); },
                  96, 48, 1, 1, 1, 1, 1, 0, 0, 32, 7000, true},
        RecordRow{"1012 ignores byte 41",
                  [](uint8_t* r, const char* ws) { fill1013(r, ws, 1012, 1, 0); },
                  96, 48, 1, 1, 1, 1, 1, 1, 0, 32, 7000, true},
        RecordRow{"debug mode off forces the debug switches",
                  [](uint8_t* r, const char* ws) { fill1013(r, ws, 1013, 0, 1); },
                  96, 48, 0, 0, 1, 0, 0, 1, 0, 32, 0, true},
        RecordRow{"1011 at its older offsets",
                  [](uint8_t* r, const char* ws) {
                    // This layout has the size at 16, where the newer one has the workspace
                    // pointer. No resource provider byte is written, yet the copy is expected to
                    // have it on, as for 1012.
                    put<uint32_t>(r, 0, 1011);
                    put<uint16_t>(r, 16, 320);
                    put<uint16_t>(r, 18, 200);
                    r[20] = 0;   // validation
                    r[21] = 1;   // capture tool
                    r[22] = 1;   // vsync
                    r[23] = 0;   // rpc
                    r[24] = 1;   // debug
                    put<int32_t>(r, 28, 0);
                    put<int32_t>(r, 32, 24);
                    put<const char*>(r, 40, ws);
                    put<uint16_t>(r, 48, 9);
                  },
                  320, 200, 0, 1, 1, 0, 1, 1, 0, 24, 9, false},
        RecordRow{"no size: windowless 1280 x 720",
                  [](uint8_t* r, const char* ws) {
                    fill1013(r, ws, 1013, 0, 1);
                    // Only the width is cleared. The height of 48 is still in the record, but the
                    // expected copy is 1280 x 720, so a zero width replaces both.
                    put<uint16_t>(r, 32, 0);
                  },
                  1280, 720, 0, 0, 1, 0, 0, 1, 0, 32, 0, true}));

TEST_F(RuntimeTest, RefusedRecordsBuildNothing) {
  useRecordingRenderer();
  // A non-null marker that is never dereferenced; a refusal that wrote even null through the
  // pointer would be noticed.
  tovInstanceData* in = reinterpret_cast<tovInstanceData*>(0x1);
  {
    CapturedLog log;
    tovCreateInstanceArgs a = args();
    // One above the accepted version, so the exact mismatch message can be checked.
    a.version = 1014;
    EXPECT_EQ(tovCreateInstance(&a, &in), tovERROR_VERSION_MISMATCH);
    EXPECT_EQ(log.count(zuLOG_ERROR, "tovERROR_VERSION_MISMATCH except:1013 != args:1014"), 1);
  }
  {
    tovCreateInstanceArgs a = args();
    a.debugMode = 1;
    const std::string missing = workspace_.string() + "/missing";
    a.workspaceDir = missing.c_str();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(tovCreateInstance(&a, &in), tovERROR_NOT_FOUND);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ワークスペースパスの設定に失敗（ディレクトリ " + missing + " がありません）"), std::string::npos);
  }
  EXPECT_EQ(tovCreateInstance(nullptr, &in), tovERROR_INVALID_ARGS);
  EXPECT_EQ(in, reinterpret_cast<tovInstanceData*>(0x1));   // untouched on failure
  EXPECT_EQ(tovLiveInstance(), nullptr);
  EXPECT_EQ(calls_.snapshot().size(), 0u);   // no renderer was made
}

TEST_F(RuntimeTest, CommandLineOptionsInDebugMode) {
  useRecordingRenderer();
  // The expected values show the rules: option names match in either case, a given port turns the
  // port search off (1 to 0), and port 0 also turns rpc off.
  struct Row {
    std::vector<const char*> argv;
    uint32_t port;
    uint8_t search, rpc, validation, renderDoc;
  } rows[] = {
      {{"prog", "--RPC_PORT", "0"}, 0, 0, 0, 0, 0},
      {{"prog", "--rpc_port", "6000", "--ValidationLayer"}, 6000, 0, 1, 1, 0},
      {{"prog", "--hwnd", "12345", "--renderdoc", "plain", "-x"}, 51126, 1, 1, 0, 1},
      {{"prog", "--rpc_port"}, 51126, 1, 1, 0, 0},   // a missing value is ignored
  };
  for (const Row& r : rows) {
    platform::os::recordCommandLine(int(r.argv.size()), r.argv.data());
    tovCreateInstanceArgs a = args();
    a.debugMode = 1;
    // Rpc starts on, so the 0 expected in the first row can only come from the port option.
    a.enableRpc = 1;
    tovInstanceData* in = nullptr;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(in->m.rpcPort, r.port) << r.argv[1];
    EXPECT_EQ(in->m.rpcPortSearch, r.search) << r.argv[1];
    EXPECT_EQ(in->m.createArgs.enableRpc, r.rpc) << r.argv[1];
    EXPECT_EQ(in->m.createArgs.enableValidationLayer, r.validation) << r.argv[1];
    EXPECT_EQ(in->m.createArgs.enableRenderDoc, r.renderDoc) << r.argv[1];
    // Even the row passing --hwnd 12345 ends with a null window; the option is only echoed to
    // stderr.
    EXPECT_EQ(in->m.hwnd, nullptr);
    if (r.port == 6000) {
      EXPECT_NE(err.find("RPC Port = 6000"), std::string::npos);
    }
    if (std::string(r.argv[1]) == "--hwnd") {
      EXPECT_NE(err.find("--hwnd 12345"), std::string::npos);
    }
    tovDestroyInstance(in);
  }
  // Outside debug mode the command line is not read.
  const char* argv[] = {"prog", "--rpc_port", "6000"};
  platform::os::recordCommandLine(3, argv);
  tovCreateInstanceArgs a = args();
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  EXPECT_EQ(in->m.rpcPort, 51126u);
  tovDestroyInstance(in);
  // Drops the port option again, so a later test that creates a debug instance does not pick it
  // up.
  platform::os::recordCommandLine(1, argv);
}

TEST_F(RuntimeTest, WorkersFollowTheRecord) {
  useRecordingRenderer();
  for (int32_t workers : {-1, 0, 2}) {
    tovCreateInstanceArgs a = args();
    a.asyncLoaderWorkers = workers;
    tovInstanceData* in = nullptr;
    ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
    // A negative count means one worker per hardware thread: on an 8-thread machine -1 becomes 8,
    // while 0 stays 0.
    const int expected = workers < 0 ? zuThread::hardwareConcurrency() : workers;
    // The instance's copy holds the resolved count, not the -1 that was passed.
    EXPECT_EQ(in->m.createArgs.asyncLoaderWorkers, expected);
    EXPECT_EQ(in->m.asyncLoader.workerCount(), expected);
    tovDestroyInstance(in);
  }
}

TEST_F(RuntimeTest, OneInstanceAtATime) {
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  tovInstanceData* first = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &first), tovSUCCESS);
  // The first instance keeps rendering and recording, so the list can grow at any time. Only
  // entries from this index on are examined, and by prefix rather than by count.
  const size_t callsBefore = calls_.snapshot().size();
  CapturedLog log;
  tovInstanceData* second = nullptr;
  EXPECT_EQ(tovCreateInstance(&a, &second), tovERROR_NO_INSTANCE);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(log.startingWith("<tovCreateInstance> an instance already lives").size(), 1u);
  EXPECT_EQ(tovLiveInstance(), first);
  tovDestroyInstance(first);
  tovDestroyInstance(first);   // a second call finds nothing to stop
  // The refused instance made no renderer: only the first one's frames and end were recorded.
  std::vector<std::string> calls = calls_.snapshot();
  // rfind with position 0 can match only at the start, so a result of 0 would mean the entry
  // begins with "initialize".
  for (size_t i = callsBefore; i < calls.size(); ++i) EXPECT_NE(calls[i].rfind("initialize", 0), 0u);
}

TEST_F(RuntimeTest, FailingRendererThenCleanRetry) {
  useRecordingRenderer(-1);
  tovCreateInstanceArgs a = args();
  tovInstanceData* in = nullptr;
  {
    CapturedLog log;
    EXPECT_EQ(tovCreateInstance(&a, &in), tovERROR_NO_INSTANCE);
    // A non-debug instance silences the log while it lives; the failure line follows the teardown.
  }
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(tovLiveInstance(), nullptr);
  // Terminate and delete are expected even though initialize failed, with no frame between them.
  EXPECT_EQ(calls_.take(), (std::vector<std::string>{"initialize 64x64 client 64x64", "terminate", "delete"}));
  EXPECT_EQ(zuJobManager::global(), nullptr);
  tovExecuteInstantArgs ex{};
  ex.create = a;
  // The one-shot call creates its instance from the same arguments and reports the same failure.
  EXPECT_EQ(tovExecuteInstant(&ex), tovERROR_NO_INSTANCE);
  calls_.take();

  // The retry reuses the same arguments with a renderer that succeeds, so anything left over from
  // the failures would show here.
  useRecordingRenderer(0);
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  EXPECT_TRUE(waitForFrames(in, 2));
  tovDestroyInstance(in);
}

// Create and destroy rounds leave no engine block behind and every process-wide slot empty.
TEST_F(RuntimeTest, RoundsLeaveNothingBehind) {
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  // An ASSERT inside the lambda returns from the lambda only; the test itself carries on with the
  // next round.
  auto round = [&] {
    tovInstanceData* in = nullptr;
    ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
    ASSERT_TRUE(waitForFrames(in, 1));
    tovDestroyInstance(in);
    calls_.take();
  };
  round();   // first-use statics (type records, thread records) are made once
  zuMemoryHeap* heap = zuMemoryProvider::globalHeap();
  ASSERT_NE(heap, nullptr);
  // Taken after the warm-up round. The comparison is exact, so a single block leaked per round
  // would end at `before` + 20.
  const uint64_t before = heap->blockCount();
  for (int i = 0; i < 20; ++i) round();
  EXPECT_EQ(heap->blockCount(), before);
  EXPECT_EQ(tovLiveInstance(), nullptr);
  EXPECT_EQ(zuJobManager::global(), nullptr);
  EXPECT_EQ(zuStringCache::instance(), nullptr);
  EXPECT_EQ(zu::sg::zuPropertyDatabase::instance(), nullptr);
  EXPECT_EQ(zuConfigManager::instance(), nullptr);
}

}  // namespace
