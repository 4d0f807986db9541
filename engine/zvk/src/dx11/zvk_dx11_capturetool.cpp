#include "engine/zvk/src/dx11/zvk_dx11_capturetool.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/zvk/src/zvk_internal.h"
#include "zu/foundation/log.h"
#include "zu/fs/file.h"

namespace zvk {

namespace {

using GetApiFunction = int (*)(int version, void** table);

std::atomic<const CaptureToolApi*> g_api{nullptr};

// Hook and unhook run one at a time.
std::mutex g_hookMutex;
// The reference that finding the library in the process took; given back at unhook so that the
// library goes away when its owner lets go of it. A library loaded here stays for the process:
// the code it hooked in may still run.
void* g_lookupHandle = nullptr;

void releaseLookupHandle() {
  if (g_lookupHandle) dlclose(g_lookupHandle);
  g_lookupHandle = nullptr;
}

// A table is only used when every entry the engine calls is there.
bool usable(const CaptureToolApi* api) {
  return api && api->getApiVersion && api->setCaptureOptionU32 && api->maskOverlayBits && api->removeHooks &&
         api->getNumCaptures && api->getCapture && api->triggerCapture && api->isTargetControlConnected;
}

// Capture options by number, with the values every capture is made with.
struct CaptureOption {
  uint32_t option;
  uint32_t value;
};

}  // namespace

void captureToolHook(bool load, bool debugLayer) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  void* library = dlopen(kCaptureToolLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (library) {
    // One held reference is enough; a second lookup gives the same library.
    if (g_lookupHandle)
      dlclose(library);
    else
      g_lookupHandle = library;
    library = g_lookupHandle;
  } else if (load) {
    library = dlopen(kCaptureToolLibrary, RTLD_NOW);
  }
  if (!library) return;

  auto getApi = reinterpret_cast<GetApiFunction>(dlsym(library, kCaptureToolEntry));
  if (!getApi) {
    if (!g_api.load()) releaseLookupHandle();
    return;
  }
  void* table = nullptr;
  int result = getApi(kCaptureToolApiVersion, &table);
  const auto* api = static_cast<const CaptureToolApi*>(table);
  if (result != 1) {
    zuLogError("RENDERDOC_GetAPI() -> %d", result);
  } else if (!usable(api)) {
    zuLogDebug("RenderDocのAPIが正常に取得できませんでした");
  } else {
    int major = 0, minor = 0, patch = 0;
    api->getApiVersion(&major, &minor, &patch);
    zuLogInfo("RenderDoc-%d.%d.%dが読み込まれました", major, minor, patch);
    // A connected tool client has chosen its own settings.
    if (!api->isTargetControlConnected()) {
      api->maskOverlayBits(0, 0);
      const CaptureOption options[] = {
          {0, 1},  {1, 1}, {2, debugLayer ? 1u : 0u}, {3, 0}, {4, 0},  {5, 0},
          {6, 1},  {7, 0}, {8, 1},                    {9, 1}, {10, 1}, {11, 0},
      };
      for (const CaptureOption& o : options) api->setCaptureOptionU32(o.option, o.value);
    }
    g_api.store(api);
    return;
  }
  if (!g_api.load()) releaseLookupHandle();
}

void captureToolUnhook() {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  const CaptureToolApi* api = g_api.load();
  if (!api) return;
  // Captures are temporary files of this run, unless a connected client is there to take them.
  if (!api->isTargetControlConnected()) {
    uint32_t count = api->getNumCaptures();
    std::vector<char> name;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      if (!api->getCapture(i, nullptr, &length, nullptr)) continue;
      name.assign(size_t(length) + 1, '\0');
      uint32_t room = static_cast<uint32_t>(name.size());
      if (!api->getCapture(i, name.data(), &room, nullptr)) continue;
      name.back() = '\0';
      if (zuFileExistsAsFile(name.data()) && zuFile::remove(name.data()))
        zuLogDebug("<zvkDestroyInstance()> removed: %s", name.data());
    }
  }
  api->removeHooks();
  g_api.store(nullptr);
  releaseLookupHandle();
}

const CaptureToolApi* captureToolApi() { return g_api.load(); }

zvkStatus captureToolTriggerCapture() {
  const CaptureToolApi* api = g_api.load();
  if (!api) {
    zuLogWarn("RenderDocが有効化されていません");
    return zvkERROR_INVALID_OP;
  }
  api->triggerCapture();
  return zvkSUCCESS;
}

zvkStatus captureToolNewestCaptureFileName(char* buffer, uint32_t length) {
  if (!buffer) return zvkFail(zvkERROR_INVALID_ARGS);
  const CaptureToolApi* api = g_api.load();
  if (!api) return zvkERROR_INVALID_OP;
  uint32_t count = api->getNumCaptures();
  if (count == 0) return zvkERROR_NOTFOUND;
  // The tool writes the whole path: ask for its length first and refuse a buffer that cannot take
  // it with its terminator.
  uint32_t pathLength = 0;
  if (!api->getCapture(count - 1, nullptr, &pathLength, nullptr)) return zvkERROR_NOTFOUND;
  if (uint64_t(pathLength) + 1 > length) return zvkFail(zvkERROR_INVALID_ARGS);
  uint32_t slot = length;
  if (!api->getCapture(count - 1, buffer, &slot, nullptr)) return zvkERROR_NOTFOUND;
  return zvkSUCCESS;
}

}  // namespace zvk
