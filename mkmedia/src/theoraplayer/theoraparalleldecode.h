#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "mkmedia/src/theoraplayer/theoracolour.h"

namespace mk::theora {

// The conversion pool: two threads ("mkmedia_conv") that can each convert one horizontal band of a
// picture, so an RGB conversion is split in two. The caller posts both bands and waits until both
// workers are idle again, so the result never depends on timing.
class ParallelDecode {
public:
  ParallelDecode();
  ~ParallelDecode();  // quits and joins both workers
  ParallelDecode(const ParallelDecode&) = delete;
  ParallelDecode& operator=(const ParallelDecode&) = delete;

  // Converts the picture in two bands (rows from 0 and from height / 2) on the two workers.
  void convertSplit(int mode, const Picture& picture, uint8_t* out, int64_t outStride);

private:
  struct Job {
    int work = 0;  // 0 = convert; anything else only wakes the worker
    int mode = 0;
    Picture picture;
    uint8_t* out = nullptr;
    int64_t outStride = 0;
    int rowBegin = 0;
    int rowEnd = 0;
  };
  struct Worker {
    std::atomic<int> busy{0};
    std::thread thread;
    Job job;
    std::mutex mutex;
    std::condition_variable wake;
    int pending = 0;
  };

  void post(const Job& job);
  void post(Worker& worker, const Job& job);
  void run(Worker& worker);
  void lockBusy();
  void unlockBusy();

  Worker workers_[2];
  std::atomic<int> quit_{0};
  std::atomic<int> busyFlag_{1};  // 1 = free
};

}  // namespace mk::theora
