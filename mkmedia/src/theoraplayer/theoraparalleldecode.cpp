/*
 * Splits a picture conversion between two long-lived threads. convertSplit posts two bands, each
 * to a worker claimed through its busy flag, and polls until both flags are clear. The flags are
 * changed under the busyFlag_ spin lock, while a mutex, a condition variable and a pending count
 * wake the chosen worker.
 */
#include "mkmedia/src/theoraplayer/theoraparalleldecode.h"

#include "mkmedia/src/sound/util/soundthread.h"

namespace mk::theora {

ParallelDecode::ParallelDecode() {
  // Started in the body, when quit_ and busyFlag_ are already initialised, since run reads both at
  // once.
  for (Worker& w : workers_) w.thread = std::thread([this, &w] { run(w); });
}

ParallelDecode::~ParallelDecode() {
  quit_.store(1);
  for (Worker& w : workers_) {
    // Once idle, a job with a non-zero work word wakes the worker, which then sees the quit flag.
    for (;;) {
      lockBusy();
      const bool idle = w.busy.load() == 0;
      if (idle) w.busy.store(1);
      unlockBusy();
      if (idle) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Job wakeUp;
    wakeUp.work = 1;
    post(w, wakeUp);
    w.thread.join();
  }
}

void ParallelDecode::lockBusy() {
  while (busyFlag_.exchange(0) == 0) {
  }
}

void ParallelDecode::unlockBusy() { busyFlag_.store(1); }

void ParallelDecode::post(const Job& job) {
  for (;;) {
    Worker* chosen = nullptr;
    lockBusy();
    for (Worker& w : workers_) {
      if (w.busy.load() == 0) {
        w.busy.store(1);
        chosen = &w;
        break;
      }
    }
    unlockBusy();
    if (chosen) {
      post(*chosen, job);
      return;
    }
    // Real time: the workers run in production and in manual mode alike.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ParallelDecode::post(Worker& worker, const Job& job) {
  // Written before taking the mutex: the caller has set busy, so the worker is not reading its
  // job. The lock that follows makes it visible to the worker.
  worker.job = job;
  std::lock_guard<std::mutex> lock(worker.mutex);
  ++worker.pending;
  worker.wake.notify_one();
}

void ParallelDecode::run(Worker& worker) {
  mk::sound::setThreadName("mkmedia_conv");
  while (quit_.load() == 0) {
    {
      std::unique_lock<std::mutex> lock(worker.mutex);
      // The pending count keeps a wake-up that arrives before the worker waits.
      worker.wake.wait(lock, [&] { return worker.pending > 0; });
      --worker.pending;
    }
    const Job& job = worker.job;
    if (job.work == 0) convertRows(job.mode, job.picture, job.out, job.outStride, job.rowBegin, job.rowEnd);
    lockBusy();
    worker.busy.store(0);
    unlockBusy();
  }
}

void ParallelDecode::convertSplit(int mode, const Picture& picture, uint8_t* out, int64_t outStride) {
  // Height 5 gives rows 0 to 2 and 2 to 5, end excluded, so an odd row goes to the second band.
  const int half = picture.plane[0].height / 2;
  Job job;
  job.mode = mode;
  job.picture = picture;
  job.out = out;
  job.outStride = outStride;
  job.rowBegin = 0;
  job.rowEnd = half;
  post(job);
  job.rowBegin = half;
  job.rowEnd = picture.plane[0].height;
  post(job);
  // Both bands are done once both workers are idle again.
  for (;;) {
    lockBusy();
    const bool idle = workers_[0].busy.load() == 0 && workers_[1].busy.load() == 0;
    unlockBusy();
    if (idle) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace mk::theora
