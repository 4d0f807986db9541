#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/flash/net/FLURLLoader_impl.h"
#include "brisk/src/fw/thread/JobManager.h"

namespace brisk::flcore {

// One load while its job is posted: shared by the manager's active list and the loader.
struct __fl_loading_info {
  explicit __fl_loading_info(fl_shared_ptr<fl::flash::net::FLURLLoader_impl> loader) : loader(std::move(loader)) {}

  fl_shared_ptr<fl::flash::net::FLURLLoader_impl> loader;
  std::atomic<uint64_t> reportedBytes{0};  // the byte count last reported to the frame thread
  std::atomic<uint32_t> lock{0};  // the loader's spin lock for its worker-side steps (bit 0: held)
};

// Turns load requests into jobs on two worker pools ("fl_url_loader_local", 2 workers, and
// "fl_url_loader_http", 4) and brings their ends back to the frame thread: once per frame it posts
// the waiting loaders, polls the active ones and retires those whose job ended. Everything but the
// job bodies runs on the frame thread.
class fl_url_loader_manager_impl : public fl_unique_base {
public:
  using Loader = fl::flash::net::FLURLLoader_impl;
  using ActiveList = std::list<fl_shared_ptr<__fl_loading_info>>;
  enum class Pool { kLocal, kHttp };

  fl_url_loader_manager_impl();
  // Stops both pools (a running job is waited for) before the lists go.
  ~fl_url_loader_manager_impl() override;

  // The loader waits for its pool until the next update. An empty loader is reported and refused.
  void enqueue(const fl_shared_ptr<Loader>& loader, Pool pool);
  void update();
  // Polls every record of the list; the ones whose load ended move to the retired list.
  void pollActive(ActiveList& active);
  // Drops the waiting loaders and asks the active ones to abort.
  void dispose();

  ActiveList& localActive() { return localActive_; }
  ActiveList& httpActive() { return httpActive_; }

private:
  void postPending(std::deque<fl_shared_ptr<Loader>>& pending, ActiveList& active, fw::thread::JobManager& pool,
                   void (Loader::*body)(const fw::thread::JobManager::JobStartInfo&));

  std::deque<fl_shared_ptr<Loader>> localPending_;
  std::deque<fl_shared_ptr<Loader>> httpPending_;
  ActiveList localActive_;
  ActiveList httpActive_;
  ActiveList retired_;
  std::unique_ptr<fw::thread::JobManager> localPool_;
  std::unique_ptr<fw::thread::JobManager> httpPool_;
};

}  // namespace brisk::flcore
