// Log lines that no output takes, lines that reach the sink, lines written to the log file, and
// job manager round trips (queue a job, wait until it has run).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"

namespace {

// Atomic, so lines logged from several threads at once could be added without a data race.
std::atomic<int64_t> sinkBytes{0};

// Installs a sink that only counts, with the given threshold; restores everything afterwards.
class SinkSetting {
public:
  // The initializer list reads the current sink and threshold before the body replaces them; read
  // afterwards, the destructor would put back the counting sink.
  explicit SinkSetting(int threshold) : saved_(zuGetLogSink()), threshold_(zuLogLevelThreshold()) {
    zuSetLogSink(zuLogSink([](int, const char* text) { sinkBytes += int64_t(std::char_traits<char>::length(text)); }));
    zuLogSetLevelThreshold(threshold);
  }
  // Runs on early returns too, such as the failed mkdtemp in BM_LogLineToFile, so the next
  // benchmark starts from the settings that were found.
  ~SinkSetting() {
    zuSetLogSink(saved_);
    zuLogSetLevelThreshold(threshold_);
  }

private:
  zuLogSink saved_;
  int threshold_;
};

void BM_LogLineBelowThreshold(benchmark::State& state) {
  SinkSetting sink(zuLOG_WARN);
  int i = 0;
  for (auto _ : state) zuLogDebug("frame %d took %.3f ms in %s", ++i, 16.6, "render");
}
BENCHMARK(BM_LogLineBelowThreshold);

void BM_LogLineToSink(benchmark::State& state) {
  SinkSetting sink(zuLOG_DEBUG);
  int i = 0;
  for (auto _ : state) zuLogInfo("frame %d took %.3f ms in %s", ++i, 16.6, "render");
}
BENCHMARK(BM_LogLineToSink);

void BM_LogLongLineToSink(benchmark::State& state) {
  SinkSetting sink(zuLOG_DEBUG);
  const std::string text(1000, 'x');
  for (auto _ : state) zuLogInfo("%s", text.c_str());
}
BENCHMARK(BM_LogLongLineToSink);

void BM_LogLineToFile(benchmark::State& state) {
  SinkSetting sink(zuLOG_ERROR);
  // mkdtemp overwrites the six X characters in place, so this must be a writable array; from then
  // on it holds the real folder name.
  char pattern[] = "/tmp/zu_log_bench_XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string savedWorkspace = zuPath::schemeDir("ws");
  zuPath::setSchemeDir("ws", (std::string(pattern) + "/assets/").c_str());
  zuLogSetFileOutput(true);
  int i = 0;
  for (auto _ : state) zuLogInfo("frame %d took %.3f ms in %s", ++i, 16.6, "render");
  // File output stops and the files are cleared while "ws" still points into the temporary folder;
  // restoring the path or deleting the folder first would pull the location away from a log still
  // in use.
  zuLogSetFileOutput(false);
  zuLogClearFiles();
  zuPath::setSchemeDir("ws", savedWorkspace.c_str());
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}
BENCHMARK(BM_LogLineToFile);

void BM_JobInvokeAndWait(benchmark::State& state) {
  zuJobManager manager;
  manager.initialize("bench", 64, int(state.range(0)));
  int64_t sum = 0;
  // A plain integer is enough here: the next job is queued after the previous one has run, so no
  // two jobs touch the sum together.
  for (auto _ : state) manager.invokeAndWait([&sum](void*) { ++sum; }, nullptr);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_JobInvokeAndWait)->Arg(1)->Arg(4)->UseRealTime();

// 64 jobs queued, then joined: the cost per job when the pool stays busy.
void BM_JobBatchAndJoin(benchmark::State& state) {
  zuJobManager manager;
  manager.initialize("bench", 64, int(state.range(0)));
  // With four workers several jobs may add at the same moment, so this sum has to be atomic,
  // unlike the one in BM_JobInvokeAndWait.
  std::atomic<int64_t> sum{0};
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) manager.enqueue([&sum](void*) { ++sum; }, nullptr);
    manager.join();
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_JobBatchAndJoin)->Arg(1)->Arg(4)->UseRealTime();

void BM_JobGroupPostAndWait(benchmark::State& state) {
  zuJobManager global;
  global.createGlobal(64);
  for (auto _ : state) {
    zuJobGroup group;
    // Jobs report their own end through finishOne, and wait() must see all 16 before the iteration
    // ends, because they hold a reference to a group on this stack frame.
    for (int i = 0; i < 16; ++i) group.post([&group](void*) { group.finishOne(); }, nullptr);
    group.wait();
  }
  state.SetItemsProcessed(state.iterations() * 16);
  global.destroyGlobal();
}
BENCHMARK(BM_JobGroupPostAndWait)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
