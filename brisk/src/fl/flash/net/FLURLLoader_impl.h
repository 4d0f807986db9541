#pragma once

#include <atomic>
#include <cstdint>

#include "fl/flash/events/FLEventDispatcher_impl.h"
#include "fw/thread/JobManager.h"

namespace brisk::flcore {
struct __fl_loading_info;
}

namespace brisk::fl::flash::net {

// An FL URL loader: the object a transfer belongs to and reports its events to. The URL-loader
// manager posts one of its job bodies to a worker pool and polls it on the frame thread until the
// body's last write stores kLoadEnded into loadState.
class FLURLLoader_impl : public events::FLEventDispatcher_impl {
public:
  static constexpr int32_t kLoadEnded = 8;

  // Job bodies, run by a worker of the local or the HTTP pool. Each ends by storing kLoadEnded.
  virtual void loadLocalJob(const fw::thread::JobManager::JobStartInfo& info);
  virtual void loadHttpJob(const fw::thread::JobManager::JobStartInfo& info);
  // The frame thread's poll, once per frame while the load is active.
  virtual void pollOnFrame();

  std::atomic<int32_t> loadState{0};
  std::atomic<uint8_t> abortRequested{0};
  fl_shared_ptr<flcore::__fl_loading_info> loadingInfo;
};

}  // namespace brisk::fl::flash::net
