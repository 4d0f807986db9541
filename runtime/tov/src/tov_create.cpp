// Instance creation, the render thread's start and the instance's teardown.
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/os/debug.h"
#include "platform/os/system.h"
#include "platform/window/window.h"
#include "runtime/tov/src/tov_frameloop.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_rpc.h"
#include "runtime/tov/src/tov_memorycounters.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/base64.h"
#include "zu/foundation/configmanager.h"
#include "zu/foundation/crashdump.h"
#include "zu/foundation/log.h"
#include "zu/foundation/process.h"
#include "zu/foundation/stringcache.h"
#include "zu/foundation/systemmemoryheap.h"
#include "zu/foundation/thread.h"
#include "zu/fs/path.h"
#include "zu/sg/propertydatabase.h"

namespace {

constexpr uint32_t kVersion1011 = 1011, kVersion1012 = 1012;

// The 1011 record: its fields at their older offsets.
struct CreateArgs1011 {
  uint32_t version;
  uint32_t reserved0;
  platform::window::Window* hwnd;
  uint16_t width, height;
  uint8_t enableValidationLayer, enableRenderDoc, enableVsync, enableRpc, debugMode;
  uint8_t reserved1[3];
  int32_t asyncLoaderWorkers;
  int32_t asyncLoaderQueueCapacity;
  uint8_t reserved2[4];
  const char* workspaceDir;
  uint16_t effectServerPort;
  uint8_t reserved3[6];
};
static_assert(sizeof(CreateArgs1011) == 56 && offsetof(CreateArgs1011, width) == 16 &&
              offsetof(CreateArgs1011, enableValidationLayer) == 20 &&
              offsetof(CreateArgs1011, asyncLoaderWorkers) == 28 && offsetof(CreateArgs1011, workspaceDir) == 40 &&
              offsetof(CreateArgs1011, effectServerPort) == 48);

// Older records as a 1013 record; false for a version this runtime does not know.
bool convertRecord(const tovCreateInstanceArgs* in, tovCreateInstanceArgs* out) {
  switch (in->version) {
    case tovCREATE_INSTANCE_ARGS_VERSION:
      *out = *in;
      return true;
    case kVersion1012:
      *out = *in;
      out->version = tovCREATE_INSTANCE_ARGS_VERSION;
      out->enableResourceProvider = 1;
      return true;
    case kVersion1011: {
      CreateArgs1011 old;
      std::memcpy(&old, in, sizeof(old));
      *out = tovCreateInstanceArgs{};
      out->version = tovCREATE_INSTANCE_ARGS_VERSION;
      out->workspaceDir = old.workspaceDir;
      out->hwnd = old.hwnd;
      out->width = old.width;
      out->height = old.height;
      out->enableValidationLayer = old.enableValidationLayer;
      out->enableRenderDoc = old.enableRenderDoc;
      out->enableVsync = old.enableVsync;
      out->enableRpc = old.enableRpc;
      out->debugMode = old.debugMode;
      out->enableResourceProvider = 1;
      out->asyncLoaderWorkers = old.asyncLoaderWorkers;
      out->asyncLoaderQueueCapacity = old.asyncLoaderQueueCapacity;
      out->effectServerPort = old.effectServerPort;
      return true;
    }
    default:
      return false;
  }
}

// The engine options of the command line (debug mode only).
struct CommandLineOptions {
  uint32_t rpcPort;
  uint8_t rpcPortSearch;
  tovCreateInstanceArgs* args;
};

void readCommandLine(CommandLineOptions& o) {
  std::vector<std::string> argv = platform::os::commandLine();
  for (size_t i = 1; i < argv.size(); ++i) {
    std::string arg = argv[i].substr(0, 1023);
    if (arg.rfind("--", 0) != 0) continue;
    for (char& c : arg) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool hasValue = i + 1 < argv.size();
    if (arg == "--hwnd") {
      if (!hasValue) continue;
      // A window here is an object of the platform layer, which no number can name.
      zuLogWarn("--hwnd %s: a window cannot be named by a number here; the creation record's window is kept",
                argv[++i].c_str());
    } else if (arg == "--rpc_port") {
      if (!hasValue) continue;
      const int port = std::atoi(argv[++i].c_str());
      o.rpcPort = uint32_t(port);
      o.rpcPortSearch = 0;
      o.args->enableRpc = port != 0;
      if (port != 0) zuLogInfo("RPC Port = %d", port);
    } else if (arg == "--validationlayer") {
      o.args->enableValidationLayer = 1;
    } else if (arg == "--renderdoc") {
      o.args->enableRenderDoc = 1;
    }
  }
}

// Debug mode's log sink: each line once, to standard output while console output is on, else to the
// debugger output (standard error).
void debugModeSink(int, const char* text) {
  if (zuLogConsoleOutput()) {
    std::fputs(text, stdout);
    std::fflush(stdout);
  } else {
    platform::os::debuggerOutput(text);
  }
}

// Outside debug mode the threshold starts above every level, and a host that lowers it
// (tovSetLogLevelThreshold) sees the lines at or above it, written as debug mode writes them; the
// stack backtraces that follow error lines are shown only to a threshold at the debug level. It is
// installed where no sink is, and stays: it holds nothing.
void hostThresholdSink(int level, const char* text) {
  if (level >= zuLogLevelThreshold()) debugModeSink(level, text);
}

// The process's memory provider, made by the first instance build. It goes, and writes the leak
// report, when the engine library is unloaded at process exit: after the instances, and after the
// static objects of the program and of whatever ran, whose blocks are not leaks. (A static holder
// made at the first build would go before the program's earlier statics and report what they hold.)
struct MemoryProviderSlot {
  std::mutex mutex;
  zuMemoryProvider* provider = nullptr;
};
static_assert(std::is_trivially_destructible_v<MemoryProviderSlot>, "the slot outlives every static object");

MemoryProviderSlot& memoryProviderSlot() {
  static MemoryProviderSlot slot;
  return slot;
}

__attribute__((destructor)) void releaseMemoryProviderAtUnload() {
  MemoryProviderSlot& slot = memoryProviderSlot();
  std::lock_guard<std::mutex> hold(slot.mutex);
  delete slot.provider;
  slot.provider = nullptr;
}

void ensureMemoryProvider() {
  MemoryProviderSlot& slot = memoryProviderSlot();
  std::lock_guard<std::mutex> hold(slot.mutex);
  // A heap the host installed itself is left to the host.
  if (!slot.provider && !zuMemoryProvider::globalHeap()) slot.provider = new zuMemoryProvider;
}

struct InstanceDeleter {
  void operator()(tovInstanceData* in) const;
};
using InstanceOwner = std::unique_ptr<tovInstanceData, InstanceDeleter>;

// Releases the owned services and the record, in the order the services depend on each other.
void destroyRecord(tovInstanceData* in) {
  if (!in) return;
  in->m.hwnd = nullptr;
  in->tweakUI.shutdown();
  tovDestroyRpcServer(in);
  in->m.asyncLoader.stop();
  zuASSERT(in->m.loadResourceCache.empty());
  delete in->resourceFileProvider;
  in->resourceFileProvider = nullptr;
  if (in->globalJobManager) {
    in->globalJobManager->destroyGlobal();
    delete in->globalJobManager;
    in->globalJobManager = nullptr;
  }
  delete in->configManager;
  in->configManager = nullptr;
  in->matter.reset();
  if (in->propertyDatabase) in->propertyDatabase->destroy();
  in->propertyDatabase = nullptr;
  if (in->stringCache) in->stringCache->destroy();
  in->stringCache = nullptr;
  // The debug mode's log sink goes with the instance that installed it.
  if (in->m.createArgs.debugMode) zuSetLogSink(zuLogSink());
  delete in;
}

void InstanceDeleter::operator()(tovInstanceData* in) const { destroyRecord(in); }

// The check and build shared by tovCreateInstance and tovExecuteInstant.
tovStatus checkAndBuild(const tovCreateInstanceArgs* given, InstanceOwner& out) {
  ensureMemoryProvider();
  if (!given) return tovERROR_INVALID_ARGS;
  tovCreateInstanceArgs args;
  if (!convertRecord(given, &args)) {
    zuLogError("tovERROR_VERSION_MISMATCH except:%d != args:%d", int(tovCREATE_INSTANCE_ARGS_VERSION),
               int(given->version));
    return tovERROR_VERSION_MISMATCH;
  }
  if (tovLiveInstance()) {
    zuLogError("<tovCreateInstance> an instance already lives in this process; one instance at a time");
    return tovERROR_NO_INSTANCE;
  }
  CommandLineOptions options{51126, 1, &args};

  if (args.debugMode) {
    if (!zuProcess::hasToolkit()) {
      zuLogSetLevelThreshold(zuLOG_DEBUG);
      zuLogSetUdpOutput(false);
      zuLogSetFileOutput(true);
    }
    if (args.buildLabel && args.buildLabel[0]) zuCrashDump::setLabel(args.buildLabel);
    zuCrashDump::installFilter();
  } else {
    args.enableValidationLayer = 0;
    args.enableRenderDoc = 0;
    args.enableRpc = 0;
    args.effectServerPort = 0;
    zuLogSetLevelThreshold(INT32_MAX);
    zuLogSetUdpOutput(false);
    zuLogSetConsoleOutput(0);
    zuSetAssertionHook([](const char*, const char*, int) {});
  }
  tovResetAllocationCounters();
  // The leak report's totals reach the standard error stream in debug mode only.
  if (zuSystemMemoryHeap* heap = zuSystemMemoryHeap::instance()) heap->setDebuggerOutput(args.debugMode != 0);
  if (args.debugMode) {
    tovInstallAllocationCounting();
    zuSetLogSink(zuLogSink(debugModeSink));
  } else if (!zuGetLogSink()) {
    zuSetLogSink(zuLogSink(hostThresholdSink));
  }
  if (const char* toolkit = zuProcess::toolkitDir()) {
    std::string res = std::string(toolkit) + "/tools/lookbox/resources";
    if (zuPath::isDirectoryNative(res.c_str())) zuPath::setSchemeDir("res", res.c_str());
  }
  if (args.debugMode) readCommandLine(options);

  if (args.workspaceDir) {
    char ws[zuPath::kCapacity];
    if (!zuPath::absolute(ws, args.workspaceDir, sizeof(ws)) || !zuPath::isDirectoryNative(ws)) {
      zuLogError("ワークスペースパスの設定に失敗（ディレクトリ %s がありません）", args.workspaceDir);
      return tovERROR_NOT_FOUND;
    }
    zuPath::setSchemeDir("ws", ws);
    if (args.debugMode) {
      zuLogDebug("path:app = %s", zuPath::schemeDir("app"));
      zuLogDebug("path:ws = %s", zuPath::schemeDir("ws"));
      std::string cut = zuPath::schemeDir("ws");
      const size_t slash = cut.rfind('/');
      if (slash != std::string::npos) cut.resize(slash);
      // The zero byte is part of what is encoded, as the toolkit's tools expect.
      zuGrab<zuSharedText> encoded = zuBase64::encode(cut.c_str(), int32_t(cut.size() + 1));
      if (encoded) setenv("zuWS_DIR", encoded->text().c_str(), 1);
    }
  }

  InstanceOwner in(new tovInstanceData());
  if (!zuJobManager::global()) {
    in->globalJobManager = new zuJobManager();
    in->globalJobManager->createGlobal(2048);
  }
  if (!zuStringCache::instance()) in->stringCache = new zuStringCache();
  if (!zu::sg::zuPropertyDatabase::instance()) in->propertyDatabase = new zu::sg::zuPropertyDatabase();
  in->matter = zuGrab<tovInstanceData::InstanceMatter>(new tovInstanceData::InstanceMatter(in.get()));

  tovInstanceData::Members& m = in->m;
  m.createArgs = args;
  m.rpcPort = options.rpcPort;
  m.rpcPortSearch = options.rpcPortSearch;
  tovCreateRpcServer(in.get());
  if (m.createArgs.asyncLoaderWorkers < 0) m.createArgs.asyncLoaderWorkers = zuThread::hardwareConcurrency();
  m.asyncLoader.initialize("tov.asyncLoader", m.createArgs.asyncLoaderQueueCapacity > 0 ? m.createArgs.asyncLoaderQueueCapacity : 1,
                           m.createArgs.asyncLoaderWorkers);
  if (!zuFileProvider::instance()) {
    in->resourceFileProvider =
        new zu::amf::zuResourceFileProvider(m.createArgs.debugMode && m.createArgs.enableResourceProvider);
  } else {
    zuLogWarn("<tovCreateInstance> another file provider is installed; the resource file provider is not created");
  }
  if (zuPath::isFile("wsconfig://tov.conf")) in->configManager = new zuConfigManager("wsconfig://tov.conf.zpk");

  m.hwnd = args.hwnd;
  m.currentSize[0] = args.width;
  m.currentSize[1] = args.height;
  if (m.hwnd) {
    uint32_t w = 0, h = 0;
    m.hwnd->publishedClientSize(w, h);
    m.currentSize[0] = m.appliedSize[0] = int32_t(w);
    m.currentSize[1] = m.appliedSize[1] = int32_t(h);
  } else if (uint32_t(args.width) * args.height == 0) {
    // Windowless with no size: the back buffer gets a common default.
    m.currentSize[0] = 1280;
    m.currentSize[1] = 720;
  }
  if (uint32_t(args.width) * args.height == 0) {
    m.createArgs.width = uint16_t(m.currentSize[0]);
    m.createArgs.height = uint16_t(m.currentSize[1]);
  }
  out = std::move(in);
  return tovSUCCESS;
}

// Joins the render thread (its loop end stops what it started), then releases the rest.
void shutdown(tovInstanceData* in) {
  in->m.running.store(0, std::memory_order_relaxed);
  if (in->m.renderThreadStarted && in->m.renderThread.joinable()) in->m.renderThread.join();
  in->m.renderThreadStarted = false;
  destroyRecord(in);
}

}  // namespace

void tovReleaseMemoryProviderForTesting() {
  MemoryProviderSlot& slot = memoryProviderSlot();
  std::lock_guard<std::mutex> hold(slot.mutex);
  delete slot.provider;
  slot.provider = nullptr;
}

tovStatus tovCreateInstance(const tovCreateInstanceArgs* args, tovInstanceData** out) {
  if (!out) return tovERROR_INVALID_ARGS;
  InstanceOwner in;
  if (tovStatus s = checkAndBuild(args, in); s != tovSUCCESS) return s;
  tovStartHandshake handshake;
  tovInstanceData* raw = in.get();
  try {
    zuThread::start(raw->m.renderThread, [raw, &handshake] {
      zuThread::setName(zuThread::current(), "tov.render");
      tovRunFrameLoop(raw, &handshake);
    });
  } catch (const std::system_error&) {
    zuLogError("<tovCreateInstance> the render thread could not be started");
    return tovERROR_NO_INSTANCE;
  }
  raw->m.renderThreadStarted = true;
  if (handshake.wait() != tovStartHandshake::READY) {
    shutdown(in.release());
    zuLogError("<tovCreateInstance> the renderer could not be initialised");
    return tovERROR_NO_INSTANCE;
  }
  *out = in.release();
  return tovSUCCESS;
}

tovStatus tovExecuteInstant(const tovExecuteInstantArgs* args) {
  if (!args) return tovERROR_INVALID_ARGS;
  InstanceOwner in;
  if (tovStatus s = checkAndBuild(&args->create, in); s != tovSUCCESS) return s;
  in->m.userData = args->userData;
  in->m.onReady = args->onReady;
  in->m.executeInstant = true;
  const bool ran = tovRunFrameLoop(in.get(), nullptr);
  shutdown(in.release());
  if (!ran) {
    zuLogError("<tovExecuteInstant> the renderer could not be initialised");
    return tovERROR_NO_INSTANCE;
  }
  return tovSUCCESS;
}

void tovDestroyInstance(tovInstanceData* instance) {
  // An instance already torn down is not touched again.
  if (!instance || instance != tovLiveInstance()) return;
  if (instance->m.executeInstant) {
    // tovExecuteInstant tears it down when its loop ends, which may be at once: the store is the last
    // touch of the instance here, and releases what this call read to the loop that sees it.
    instance->m.running.store(0, std::memory_order_release);
    return;
  }
  if (!instance->isRenderThread() && instance->m.frameLock.ownedByCaller()) {
    // The teardown waits for the render thread to leave its loop, which it cannot do while this
    // thread holds the frame lock: the instance runs on, for a call made after the lock is released.
    zuLogWarn("<tovDestroyInstance> called while holding the frame lock: refused, the instance runs on");
    return;
  }
  instance->m.running.store(0, std::memory_order_relaxed);
  if (instance->isRenderThread()) {
    zuLogWarn("<tovDestroyInstance> called on the render thread: the loop ends, and the teardown needs a "
              "call from another thread");
    return;
  }
  tovWakeFrameLoop(instance);
  shutdown(instance);
}
