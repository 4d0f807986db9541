// The instance's flat functions other than creation, resources and properties. Built per engine
// build: the TOV_RODUVA build has no debug drawer and no path decoding.
#include "zu/tov/instance.h"

#include <cstring>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_memorycounters.h"
#include "zu/amf/animator.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/fx/spfx.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/debugdrawer.h"
#include "zu/gfw/layertable.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/zvk/zvk.h"

using zu::gfw::zuIRenderer;

namespace {

// The loop's thread deletes the renderer under the frame lock; calls from host threads that reach
// into it hold that lock.
zuIRenderer* rendererOf(tovInstanceData* in) { return in ? in->m.renderer : nullptr; }

}  // namespace

// The match is exact in both directions: a struct newer than the engine is refused just like an
// older one. The log line is written on a mismatch, so callers need only return the error.
bool tovVersionMatches(uint32_t expected, uint32_t found) {
  if (expected == found) return true;
  zuLogError("tovERROR_VERSION_MISMATCH except:%d != args:%d", int(expected), int(found));
  return false;
}

bool zuAnimationLinearInterpolation() { return zu::amf::zuAnimator::linearInterpolationEnable(); }

// ---- frame -------------------------------------------------------------------------------------------

tovStatus tovSetFramebufferSize(tovInstanceData* in, int32_t width, int32_t height) {
  if (!in || width <= 0 || height <= 0) return tovERROR_INVALID_ARGS;
  // Taken directly rather than through tovFrameLockGuard; the lock is recursive, so a thread that
  // already holds it gets through. The frame lock comes before sizeMutex, and code that needs both
  // must keep that order. The call records the size and resizes nothing itself.
  std::lock_guard<tovFrameLock> frame(in->m.frameLock);
  std::lock_guard<std::mutex> hold(in->m.sizeMutex);
  in->m.currentSize[0] = width;
  in->m.currentSize[1] = height;
  return tovSUCCESS;
}

void tovDebugDisplayText(tovInstanceData* in, const tovDebugDisplayTextArgs* args) {
  // A wrong version is dropped without a log line or an error, unlike in the status queries below,
  // which go through tovVersionMatches().
  if (!in || !args || args->version != tovDEBUG_DISPLAY_TEXT_ARGS_VERSION || !args->text || !args->text[0]) return;
  in->queueDebugLine(args->text, args->color);
}

zvkInstanceData* tovGetDrawHandle(tovInstanceData* in) {
  // The guard covers the lookup, not what the caller later does with the returned pointer. With a
  // null instance the guard takes no lock and rendererOf() gives null, so the result is null as
  // well.
  tovFrameLockGuard frame(in);
  zuIRenderer* r = rendererOf(in);
  return r ? r->getZvkInstance() : nullptr;
}

zvk::DrawQueue* tovGetDrawQueue(tovInstanceData* in) {
  tovFrameLockGuard frame(in);
  zuIRenderer* r = rendererOf(in);
  return r ? r->getDrawQueue() : nullptr;
}

#ifndef TOV_RODUVA
zvk::IDebugDrawer* tovGetDebugDrawer(tovInstanceData* in) {
  tovFrameLockGuard frame(in);
  zuIRenderer* r = rendererOf(in);
  return r ? static_cast<zvk::IDebugDrawer*>(r->getDebugDrawer()) : nullptr;
}
#endif

tov3DDrawMode tovGet3DDrawMode(tovInstanceData* in) {
  tovFrameLockGuard frame(in);
  zuIRenderer* r = rendererOf(in);
  return r ? r->get3DDrawMode() : tov3DDRAW_MODE_DEFAULT;
}

void tovSet3DDrawMode(tovInstanceData* in, tov3DDrawMode mode) {
  tovFrameLockGuard frame(in);
  // Without a renderer the mode is dropped, not kept for a later one; the getter then reports the
  // default mode.
  if (zuIRenderer* r = rendererOf(in)) r->set3DDrawMode(mode);
}

tovStatus tovGetDrawStatus(tovInstanceData* in, tovDrawStatus* status) {
  if (!in || !status) return tovERROR_INVALID_ARGS;
  if (!tovVersionMatches(tovDRAW_STATUS_VERSION, status->version)) return tovERROR_VERSION_MISMATCH;
  // The version is saved because the memset clears the caller's whole struct, including the field
  // that was just checked.
  const uint32_t version = status->version;
  std::memset(status, 0, sizeof(*status));
  status->version = version;
  tovFrameLockGuard frame(in);
  if (zuIRenderer* r = rendererOf(in)) r->getDrawStatus(status);
  // Written again after the renderer has filled the struct, so the caller gets back the version it
  // passed in, whatever getDrawStatus() left there.
  status->version = version;
  return tovSUCCESS;
}

tovStatus tovGetMemoryUtilizationStatus(tovInstanceData* in, tovMemoryUtilizationStatus* status) {
  if (!in || !status) return tovERROR_INVALID_ARGS;
  if (!tovVersionMatches(tovMEMORY_UTILIZATION_STATUS_VERSION, status->version)) return tovERROR_VERSION_MISMATCH;
  const uint32_t version = status->version;
  std::memset(status, 0, sizeof(*status));
  status->version = version;
  // Debug mode keeps the counters; another instance's counting earlier in the process is not this one's.
  if (in->m.createArgs.debugMode) {
    // With debug mode off both engine fields stay 0 from the memset, which a reader should take as
    // not counted.
    status->engineBytes = uint64_t(tovAllocatedBytes());
    status->engineBlocks = uint32_t(tovAllocatedBlocks());
  }
  tovFrameLockGuard frame(in);
  zuIRenderer* r = rendererOf(in);
  if (zvkInstanceData* zvk = r ? r->getZvkInstance() : nullptr) {
    zvkMemoryUtilizationStatus gpu{};
    gpu.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
    // A failed query is not an error for the caller: the graphics fields then carry just the
    // renderer's own numbers, and the function still returns tovSUCCESS.
    if (zvkGetMemoryUtilizationStatus(zvk, &gpu) == zvkSUCCESS) {
      status->graphicsBytes += gpu.textures.bytes + gpu.buffers.bytes;
      status->graphicsObjects += gpu.textures.count + gpu.buffers.count;
    }
  }
  if (r) {
    int32_t a = 0, b = 0;
    uint32_t c = 0;
    r->getMemoryStatus(&a, &b, &c);
    // Widened before the sum, which could overflow 32 signed bits: 2,000,000,000 + 2,000,000,000
    // is beyond INT32_MAX. The renderer's amounts are added on top of the texture and buffer
    // totals above.
    status->graphicsBytes += uint64_t(int64_t(a)) + uint64_t(int64_t(b)) + c;
  }
  return tovSUCCESS;
}

void tovEnableObjIDPick(tovInstanceData* in, bool enable) {
  tovFrameLockGuard frame(in);
  if (zuIRenderer* r = rendererOf(in)) r->getSettings()->objIdPick = enable ? 1 : 0;
}

void tovSetPickerUV(tovInstanceData* in, float u, float v) {
  if (!in) return;
  // The record's copy is stored before the lock and whether or not a renderer exists; the
  // renderer's settings get the same pair under the frame lock, so u and v change there together
  // for others who hold it.
  in->m.pickerU.store(u, std::memory_order_relaxed);
  in->m.pickerV.store(v, std::memory_order_relaxed);
  tovFrameLockGuard frame(in);
  if (zuIRenderer* r = rendererOf(in)) {
    r->getSettings()->pickerU = u;
    r->getSettings()->pickerV = v;
  }
}

void tovGetPickerUV(tovInstanceData* in, float* u, float* v) {
  tovFrameLockGuard frame(in);
  zuIRenderer* r = rendererOf(in);
  // Read from the renderer's settings, not the record's atomics, so without a renderer both
  // outputs are 0. Either pointer may be null when the caller wants one coordinate.
  if (u) *u = r ? r->getSettings()->pickerU : 0.0f;
  if (v) *v = r ? r->getSettings()->pickerV : 0.0f;
}

// The object under the picker as the pass's picker last read it back (a frame after the frame that
// copied it); 0 before any pick. Neither the pass nor the device is touched, nor the frame lock taken.
uint32_t tovGetPickedObjID(tovInstanceData* in) {
  if (!in) return 0;
  std::shared_ptr<zuColorPicker::Result> result;
  {
    std::lock_guard<std::mutex> hold(in->m.pickMutex);
    // Copying the shared pointer keeps this result alive even if the render thread publishes
    // another one. pickMutex is released before the result's own mutex is taken, so the two are
    // not nested.
    result = in->m.pickResult;
  }
  if (!result) return 0;
  std::lock_guard<std::mutex> hold(result->mutex);
  return result->objectId;
}

// The graphics manager's layer table; without one no name has a layer.
int32_t tovGetLayerIndexByName(const char* name) {
  zu::gfw::zuLayerTable* table = zuStonPtr<zu::gfw::zuLayerTable>().get();
  return table ? table->indexOf(zuKey(name)) : -1;
}

tovStatus tovCreateSwapchainAndroid(void*) { return tovERROR_NOT_AVAILABLE; }
tovStatus tovDestroySwapchainAndroid(void*) { return tovERROR_NOT_AVAILABLE; }

// ---- files --------------------------------------------------------------------------------------

tovStatus tovReadFile(const char* path, tov::Memory** out) {
  if (!out) return tovERROR_INVALID_ARGS;
  *out = nullptr;
  char absolute[zuPath::kCapacity];
  // Three cases end in tovERROR_NOT_FOUND: a null path, one that cannot be resolved, and one whose
  // resolved form is still not absolute.
  if (!path || !zuPath::absolute(absolute, path, sizeof(absolute)) || !zuPath::isAbsolute(absolute))
    return tovERROR_NOT_FOUND;
  zuMemoryBuffer::Handle data;
  zuFileProvider::open(data, absolute, 0, 16);
  // A file that could not be opened and an empty file give the same error, so callers cannot tell
  // them apart by status.
  if (!data || data->size() == 0) return tovERROR_INVALID_DATA;
  *out = reinterpret_cast<tov::Memory*>(data.detach());
  // The handle has been detached, so its destructor leaves the buffer alone and the caller now
  // holds it.
  return tovSUCCESS;
}

bool tovIsFileExists(const char* path) { return path && zuPath::isFile(path); }

bool tovIsDirectoryExists(const char* path) { return path && zuPath::isDirectory(path); }

const char* tovGetAbsolutePath(char* out, const char* path, uint32_t capacity) {
  if (!out || !path || capacity == 0) return nullptr;
  if (!zuPath::isAbsolute(path) && !std::strstr(path, "://")) return nullptr;
  return zuPath::absolute(out, path, capacity);
}

#ifndef TOV_RODUVA
namespace {
// Valid UTF-8 holding at least one multi-byte character.
bool hasMultiByteUtf8(const char* text) {
  // Stays false for pure ASCII text and for an empty string, so both count as having nothing to
  // decode.
  bool multi = false;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    int extra = 0;
    if (*p < 0x80) {
      ++p;
      continue;
    } else if ((*p & 0xE0) == 0xC0 && *p >= 0xC2) {
      // Lead bytes C0 and C1 are left to the rejecting branch, since they could only spell ASCII
      // in two bytes. For C3 A9 one continuation byte must follow.
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4) {
      // Leads above F4 would encode values past U+10FFFF and are rejected.
      extra = 3;
    } else {
      return false;
    }
    ++p;
    // A string cut off inside a character stops here: the terminator 0 is not of the form
    // 10xxxxxx, so the scan does not run past the end.
    for (int i = 0; i < extra; ++i, ++p)
      if ((*p & 0xC0) != 0x80) return false;
    multi = true;
  }
  return multi;
}
}  // namespace

const char* tovDecodePath(const char* path, char* out, uint32_t capacity) {
  if (out && capacity > 0) out[0] = '\0';
  // The result may be path or out, so callers must use the returned pointer; out is left as an
  // empty string when path itself comes back.
  if (!path || !out || !hasMultiByteUtf8(path)) return path;
  // The system code page is UTF-8: the converted text is the text itself.
  const size_t length = std::strlen(path);
  // The terminator counts too: a 10-byte path needs a capacity of 11. A shorter buffer gets no
  // truncated text; the caller receives the original path.
  if (length + 1 > capacity) return path;
  std::memcpy(out, path, length + 1);
  return out;
}
#endif

// ---- logging ------------------------------------------------------------------------------------

void tovLogMessage(int32_t level, const char* text) { zuLog(level, "%s", text ? text : ""); }
void tovSetLogLevelThreshold(int32_t threshold) { zuLogSetLevelThreshold(threshold); }
void tovSetSendUdpEnable(bool enable) { zuLogSetUdpOutput(enable); }
int32_t tovSetSendUdpServer(const char* host, int32_t port) { return zuLogSetUdpServer(host, port); }
void tovSetConsoleOutputEnable(bool enable) { zuLogSetConsoleOutput(enable ? 1 : 0); }

// The switch is static in the animator and takes no instance, so it applies to the whole process.
void tovSetAnimationLinearInterpolationEnable(bool enable) { zu::amf::zuAnimator::setLinearInterpolationEnable(enable); }

// The effects' sound cues call it; the game's build hosts no kit and keeps nothing.
void tovSetEffectPlaySoundProc(tovEffectPlaySoundProc proc) { zu::fx::spfx::setPlaySoundProc(proc); }

// ---- jobs ---------------------------------------------------------------------------------------

tovStatus tovInvokeJob(const tovJob& job, const tovInvokeJobArgs* args) {
  if (!job || !args) return tovERROR_INVALID_ARGS;
  if (!tovVersionMatches(tovINVOKE_JOB_ARGS_VERSION, args->version)) return tovERROR_VERSION_MISMATCH;
  // The job is captured by value, because a posted one may run after the caller's reference is
  // gone. args->data is passed on as a bare pointer, so without wait the caller must keep what it
  // points to alive until the job has run.
  zuJobFunction run = [job](void* data) { job(data); };
  switch (args->queue) {
    case 0: {
      zu::gfw::zuIGraphicsJobQueue* queue = zuStonPtr<zu::gfw::zuIGraphicsJobQueue>().get();
      if (!queue) return tovERROR_NO_INSTANCE;
      if (args->wait) {
        // The render thread runs the job at its flip, which a caller's held frame lock would stop.
        tovFrameLockHandOver handOver(tovLiveInstance());
        queue->invokeJobAndWait(std::move(run), args->data);
      } else {
        // Posting does not block, so the caller keeps its frame lock.
        queue->postJob(std::move(run), args->data);
      }
      return tovSUCCESS;
    }
    case 1: {
      zuJobManager* global = zuJobManager::global();
      if (!global) {
        // Without a global manager the job runs here on the calling thread and is finished on
        // return, even when wait is not set.
        job(args->data);
      } else if (args->wait) {
        // No hand-over here: a frame lock held by the caller stays held during the wait, so the
        // job must not depend on another thread getting it.
        global->invokeAndWait(std::move(run), args->data);
      } else {
        global->enqueue(std::move(run), args->data);
      }
      return tovSUCCESS;
    }
    default:
      // Queues other than 0 and 1 are refused, and the job does not run.
      return tovERROR_INVALID_ARGS;
  }
}

void tovYieldJob() { zuJobManager::yieldCurrent(); }
