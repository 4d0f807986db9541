#include "brisk/src/flcore/fl_url_loader_manager.h"


#include "brisk/src/fl/fl_trace.h"

namespace brisk::flcore {

namespace {

constexpr const char* kUrlLoaderManagerSource = "flcore/fl_url_loader_manager";

std::unique_ptr<fw::thread::JobManager> makePool(const char* name, int workers) {
  auto pool = std::make_unique<fw::thread::JobManager>(name);
  pool->start(workers);
  return pool;
}

}  // namespace

fl_url_loader_manager_impl::fl_url_loader_manager_impl() {
  fl::fl_trace_line("Initialized fl_url_loader_manager");
  localPool_ = makePool("fl_url_loader_local", 2);
  httpPool_ = makePool("fl_url_loader_http", 4);
}

fl_url_loader_manager_impl::~fl_url_loader_manager_impl() {
  fl::fl_trace_line("Finalized fl_url_loader_manager");
  for (auto* pool : {&localPool_, &httpPool_}) {
    (*pool)->stop();
    pool->reset();
  }
  // A loader and its record hold each other until retirement: loads still active let go here, or
  // neither would ever be freed.
  for (auto* active : {&localActive_, &httpActive_})
    for (const auto& info : *active) info->loader->loadingInfo.reset();
  retired_.clear();
  httpActive_.clear();
  localActive_.clear();
  httpPending_.clear();
  localPending_.clear();
}

void fl_url_loader_manager_impl::enqueue(const fl_shared_ptr<Loader>& loader, Pool pool) {
  if (!loader) return fl_report_check(kUrlLoaderManagerSource, __LINE__, "loader");
  (pool == Pool::kLocal ? localPending_ : httpPending_).push_back(loader);
}

void fl_url_loader_manager_impl::postPending(std::deque<fl_shared_ptr<Loader>>& pending, ActiveList& active,
                                             fw::thread::JobManager& pool,
                                             void (Loader::*body)(const fw::thread::JobManager::JobStartInfo&)) {
  while (!pending.empty()) {
    fl_shared_ptr<Loader> loader = std::move(pending.front());
    pending.pop_front();
    auto info = fl_shared_ptr<__fl_loading_info>(
        boost::allocate_shared<__fl_loading_info>(fl_allocator<__fl_loading_info>(), loader));
    active.push_back(info);
    loader->loadingInfo = info;
    pool.post([loader, body](const fw::thread::JobManager::JobStartInfo& start) {
      if (!loader) return fl_report_check(kUrlLoaderManagerSource, __LINE__, "loader");
      ((*loader).*body)(start);
    });
  }
}

void fl_url_loader_manager_impl::update() {
  retired_.clear();
  postPending(localPending_, localActive_, *localPool_, &Loader::loadLocalJob);
  postPending(httpPending_, httpActive_, *httpPool_, &Loader::loadHttpJob);
  pollActive(localActive_);
  pollActive(httpActive_);
  localPool_->update();
  httpPool_->update();
}

void fl_url_loader_manager_impl::pollActive(ActiveList& active) {
  for (auto it = active.begin(); it != active.end();) {
    Loader& loader = *(*it)->loader;
    loader.pollOnFrame();
    if (loader.loadState.load() == Loader::kLoadEnded) {
      loader.loadingInfo.reset();
      retired_.splice(retired_.end(), active, it++);
    } else {
      ++it;
    }
  }
}

void fl_url_loader_manager_impl::dispose() {
  fl::fl_trace_line("fl_url_loader_manager_impl::dispose()");
  localPending_.clear();
  for (const auto& info : localActive_) info->loader->abortRequested.exchange(1);
  httpPending_.clear();
  for (const auto& info : httpActive_) info->loader->abortRequested.exchange(1);
}

}  // namespace brisk::flcore
