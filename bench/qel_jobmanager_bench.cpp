// Post-to-delivery of 10,000 empty jobs through the framework's worker pool, on 1 and 4 workers:
// every job is posted from the owner's thread, runs on a worker and has its completion callback
// delivered by the owner's update loop. The reference is a plain pool of the same size (one mutex,
// a condition variable and a deque of std::function, completions handed back through a second
// mutex-guarded deque), doing the same round trip. Time per iteration / 10,000 = cost per job.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "brisk/src/fw/thread/JobManager.h"

namespace {

constexpr int kJobs = 10000;

using brisk::fw::thread::JobManager;

void BM_JobManagerPostToDelivery(benchmark::State& state) {
  JobManager pool("bench");
  pool.start(int(state.range(0)));
  int64_t delivered = 0;
  for (auto _ : state) {
    int64_t seen = 0;
    for (int i = 0; i < kJobs; ++i)
      pool.post([](const JobManager::JobStartInfo&) {}, [&seen](const JobManager::JobEndInfo&) { ++seen; });
    while (pool.isBusy()) pool.update();
    delivered += seen;
  }
  pool.stop();
  state.SetItemsProcessed(delivered);
  state.counters["per_job"] =
      benchmark::Counter(double(kJobs) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The plain pool: the same round trip with nothing but a mutex, a condition variable and deques.
class PlainPool {
public:
  using Task = std::function<void()>;
  explicit PlainPool(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
  }
  ~PlainPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  void post(Task body, Task done) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({std::move(body), std::move(done)});
      ++outstanding_;
    }
    wake_.notify_one();
  }
  // Runs the completions of the jobs that have ended, on the calling thread.
  void update() {
    std::deque<Task> ready;
    {
      std::lock_guard<std::mutex> lock(doneMutex_);
      ready.swap(done_);
    }
    for (Task& task : ready) {
      if (task) task();
      std::lock_guard<std::mutex> lock(mutex_);
      --outstanding_;
    }
  }
  bool isBusy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_ != 0;
  }

private:
  struct Job {
    Task body, done;
  };
  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      if (job.body) job.body();
      std::lock_guard<std::mutex> lock(doneMutex_);
      done_.push_back(std::move(job.done));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  int64_t outstanding_ = 0;
  bool stopping_ = false;
  std::mutex doneMutex_;
  std::deque<Task> done_;
  std::vector<std::thread> threads_;
};

void BM_PlainPoolPostToDelivery(benchmark::State& state) {
  PlainPool pool(int(state.range(0)));
  int64_t delivered = 0;
  for (auto _ : state) {
    int64_t seen = 0;
    for (int i = 0; i < kJobs; ++i) pool.post([] {}, [&seen] { ++seen; });
    while (pool.isBusy()) pool.update();
    delivered += seen;
  }
  state.SetItemsProcessed(delivered);
  state.counters["per_job"] =
      benchmark::Counter(double(kJobs) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_JobManagerPostToDelivery)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPoolPostToDelivery)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
