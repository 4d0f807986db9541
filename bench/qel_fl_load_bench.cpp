// The FL URL loader's transfers: a 64 MiB local load against read(2) in the same 1 MiB chunks, a
// 64 MiB HTTP load on loopback against a bare libcurl transfer into a vector, and the longest wait of
// the frame thread's poll while a 32 MiB "text" result is stored.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/src/fl/flash/net/FLURLLoader_impl.h"
#include "brisk/src/flcore/fl_manager.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"

namespace {

using namespace brisk;
using fl::flash::net::FLURLLoader_impl;
using Clock = std::chrono::steady_clock;
using flcore::fl_shared_ptr;

constexpr size_t kLargeLoad = 64u << 20;
constexpr size_t kTextLoad = 32u << 20;
constexpr size_t kChunk = 1u << 20;

// A working folder whose "data" folder holds the files the loads read, and a running FL instance.
class LoadSetting {
public:
  LoadSetting() {
    folder_ = std::filesystem::temp_directory_path() / ("fl_load_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_ / "data");
    previousFolder_ = fw::frame::workingFolder();
    fw::frame::setWorkingFolder(folder_.string());
    writeFile("large.bin", kLargeLoad);
    writeFile("text.txt", kTextLoad);
    flcore::fl_manager::createInstance(1280, 720);
  }
  ~LoadSetting() {
    while (flcore::fl_manager::disposeInstance() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fw::frame::setWorkingFolder(previousFolder_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string path(const std::string& name) const { return (folder_ / "data" / name).string(); }

  // Runs the loader through the URL-loader manager, one update every 200 us, until it is retired.
  static void load(const fl_shared_ptr<FLURLLoader_impl>& loader) {
    flcore::fl_manager_impl* instance = flcore::fl_manager::current();
    instance->urlLoaderManager_->enqueue(loader, loader->isLocalURL() ? flcore::fl_url_loader_manager_impl::Pool::kLocal
                                                                       : flcore::fl_url_loader_manager_impl::Pool::kHttp);
    do {
      instance->update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (!instance->urlLoaderManager_->localActive().empty() || !instance->urlLoaderManager_->httpActive().empty());
  }

  static fl_shared_ptr<FLURLLoader_impl> makeLoader(const std::string& url, const fl::FLString& format) {
    auto loader = flcore::fl_make_shared<FLURLLoader_impl>();
    loader->request = flcore::fl_make_shared<fl::flash::net::FLURLRequest_impl>();
    loader->request->url = fl::FLString(url);
    loader->dataFormat = format;
    loader->timeoutMs = 120000;
    return loader;
  }

private:
  void writeFile(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i % 26);
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::filesystem::path folder_;
  std::string previousFolder_;
};

// The network tests' loopback server, for as long as the benchmark runs.
class Standin {
public:
  Standin() {
    caFile_ = std::filesystem::temp_directory_path() / ("fl_load_bench_ca_" + std::to_string(getpid()) + ".pem");
    process_ = platform::os::Process::start(NET_STANDIN_PATH, {"--ca-out", caFile_.string()});
    if (!process_) return;
    std::string text;
    char byte;
    for (int lines = 0; lines < 2 && process_->readOutput(&byte, 1) == 1;) {
      text += byte;
      if (byte == '\n') ++lines;
    }
    std::istringstream stream(text);
    std::string word;
    int httpsPort = 0;
    stream >> word >> port_ >> word >> httpsPort;
  }
  ~Standin() {
    if (process_) {
      process_->killTree();
      process_->wait();
    }
    std::error_code ignored;
    std::filesystem::remove(caFile_, ignored);
  }
  std::string url(size_t bytes) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/bytes/" + std::to_string(bytes);
  }

private:
  std::filesystem::path caFile_;
  std::optional<platform::os::Process> process_;
  int port_ = 0;
};

void BM_FlLocalLoad64MiB(benchmark::State& state) {
  LoadSetting setting;
  for (auto _ : state) {
    auto loader = LoadSetting::makeLoader("large.bin", fl::flash::net::url_loader_data_format::binary);
    LoadSetting::load(loader);
    if (!loader->data.bytes || loader->data.bytes->length() != kLargeLoad) state.SkipWithError("short load");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kLargeLoad));
}
BENCHMARK(BM_FlLocalLoad64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ReadSyscall64MiB(benchmark::State& state) {
  LoadSetting setting;
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    const int fd = ::open(setting.path("large.bin").c_str(), O_RDONLY);
    std::vector<char> bytes;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
    ::close(fd);
    if (bytes.size() != kLargeLoad) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kLargeLoad));
}
BENCHMARK(BM_ReadSyscall64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FlHttpLoad64MiB(benchmark::State& state) {
  Standin server;
  LoadSetting setting;
  for (auto _ : state) {
    auto loader = LoadSetting::makeLoader(server.url(kLargeLoad), fl::flash::net::url_loader_data_format::binary);
    LoadSetting::load(loader);
    if (!loader->data.bytes || loader->data.bytes->length() != kLargeLoad) state.SkipWithError("short load");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kLargeLoad));
}
BENCHMARK(BM_FlHttpLoad64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

size_t appendToVector(char* data, size_t size, size_t count, void* target) {
  auto* bytes = static_cast<std::vector<char>*>(target);
  bytes->insert(bytes->end(), data, data + size * count);
  return size * count;
}

void BM_CurlBare64MiB(benchmark::State& state) {
  Standin server;
  const std::string url = server.url(kLargeLoad);
  for (auto _ : state) {
    std::vector<char> bytes;
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendToVector);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &bytes);
    curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    if (bytes.size() != kLargeLoad) state.SkipWithError("short transfer");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kLargeLoad));
}
BENCHMARK(BM_CurlBare64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A loader that times the frame thread's poll.
class TimedLoader : public FLURLLoader_impl {
public:
  void pollOnFrame() override {
    const auto start = Clock::now();
    FLURLLoader_impl::pollOnFrame();
    longest = std::max(longest, Clock::now() - start);
  }
  Clock::duration longest{};
};

// The frame thread's CPU time so far.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The frame thread polls as fast as it can, so it meets the storing step of the job. Counters: the
// poll's longest wait for the loading lock, and the longest frame (one update of the FL instance,
// the one that delivers the result among them) in real time and in the frame thread's CPU time (on
// a busy machine the real time also holds the turns other threads take); a frame at 60 fps has 16 ms.
void BM_PollOnFrameWaitWhileStoringText32MiB(benchmark::State& state) {
  LoadSetting setting;
  flcore::fl_manager_impl* instance = flcore::fl_manager::current();
  Clock::duration longest{};
  Clock::duration longestFrame{};
  double longestFrameCpuMs = 0;
  for (auto _ : state) {
    auto loader = flcore::fl_make_shared<TimedLoader>();
    loader->request = flcore::fl_make_shared<fl::flash::net::FLURLRequest_impl>();
    loader->request->url = fl::FLString("text.txt");
    loader->dataFormat = fl::flash::net::url_loader_data_format::text;
    instance->urlLoaderManager_->enqueue(loader, flcore::fl_url_loader_manager_impl::Pool::kLocal);
    do {
      const auto start = Clock::now();
      const double startCpuMs = threadCpuMs();
      instance->update();
      longestFrame = std::max(longestFrame, Clock::now() - start);
      longestFrameCpuMs = std::max(longestFrameCpuMs, threadCpuMs() - startCpuMs);
    } while (!instance->urlLoaderManager_->localActive().empty());
    if (loader->data.text.text.size() != kTextLoad) state.SkipWithError("short text");
    longest = std::max(longest, loader->longest);
  }
  state.counters["longest_wait_ms"] = std::chrono::duration<double, std::milli>(longest).count();
  state.counters["longest_frame_ms"] = std::chrono::duration<double, std::milli>(longestFrame).count();
  state.counters["longest_frame_cpu_ms"] = longestFrameCpuMs;
}
BENCHMARK(BM_PollOnFrameWaitWhileStoringText32MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
