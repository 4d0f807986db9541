// HTTP transfers against the tests' loopback server: the framework's Http against a bare libcurl easy
// handle doing the same (small HTTPS round trips and a 100 MB body), 8 transfers at once through the
// share, and the crypto pool's peak use for 1 and 8 TLS transfers, verified against the test CA and
// against the system's CA bundle (printed before the timings).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/net/http.h"
#include "brisk/fw/net/servicelibraries.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"
#if __has_include("brisk/fw/crypt/aes.h")
#include "brisk/fw/crypt/aes.h"
#define NET_BENCH_AES 1
#endif

namespace {

namespace fs = std::filesystem;
using namespace brisk::fw;

class BenchFrame final : public frame::IMainFrame {
public:
  explicit BenchFrame(std::string data) : data_(std::move(data)) {}
  const char* getWorkDirectoryCStr() const override { return data_.c_str(); }
  std::string getEnvironmentName() const override { return "dev"; }
  std::string getPlayerFolder() const override { return data_; }
  int getLanguageIndex() const override { return 0; }

private:
  std::string data_;
};

struct Server {
  fs::path folder = fs::temp_directory_path() / ("net_bench_" + std::to_string(getpid()));
  std::string caFile;
  std::optional<platform::os::Process> process;
  int httpsPort = 0;

  Server() {
    fs::create_directories(folder / "data");
    caFile = net::ServiceLibraries::caFileFor((folder / "data").string());
    fs::create_directories(fs::path(caFile).parent_path());
    process = platform::os::Process::start(NET_STANDIN_PATH, {"--ca-out", caFile});
    std::string text;
    char byte;
    int lines = 0;
    while (process && lines < 2 && process->readOutput(&byte, 1) == 1) {
      text += byte;
      lines += byte == '\n';
    }
    std::istringstream stream(text);
    std::string word;
    int httpPort = 0;
    stream >> word >> httpPort >> word >> httpsPort;
  }
  ~Server() {
    if (process) {
      process->killTree();
      process->wait();
    }
    fs::remove_all(folder);
  }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(httpsPort) + path; }
};

Server* gServer = nullptr;

int64_t peakPoolUse() {
  client::ClientPool* pool = client::ClientAllocator::cryptoPool();
  if (!pool) return -1;
  std::lock_guard<std::mutex> lock(pool->mutex);
  return int64_t(client::ClientAllocator::cryptoArenaSize()) - 160 - pool->lowWaterMark;
}

// maxBodyBytes zero keeps the client's own body bound; a larger body names its size here.
int32_t httpGet(const std::string& url, size_t* bytes = nullptr, uint64_t maxBodyBytes = 0) {
  net::Http http;
  http.url_ = url;
  http.verbose_ = false;
  if (maxBodyBytes != 0) http.maxBodyBytes_ = maxBodyBytes;
  const int32_t code = http.request(net::Http::RequestLogType::None);
  if (bytes) *bytes = http.responseBody_.size();
  return code;
}

void parallelGets(int count, const std::string& url) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back([&url] { httpGet(url); });
  for (auto& thread : threads) thread.join();
}

// The bare easy handle: the same options that matter (TLS 1.2+, verification against the CA file, a
// share of SSL sessions and DNS), a body collected in a vector.
struct BareCurl {
  CURLSH* share = curl_share_init();
  BareCurl() {
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~BareCurl() { curl_share_cleanup(share); }
  static size_t collect(char* data, size_t size, size_t count, void* body) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(body);
    bytes->insert(bytes->end(), data, data + size * count);
    return size * count;
  }
  CURLcode get(const std::string& url, size_t* received) {
    std::vector<uint8_t> body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_CAINFO, gServer->caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 1048576L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BareCurl::collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    *received = body.size();
    return code;
  }
};

// A body over the client's bound (the 100 MB row) raises the bound to its own size for its transfer.
void BM_HttpRoundTrip(benchmark::State& state) {
  const std::string url = gServer->url("/bytes/" + std::to_string(state.range(0)));
  const uint64_t size = uint64_t(state.range(0));
  const uint64_t maxBodyBytes = size > net::HttpBounds::kMaxBodyBytes ? size : 0;
  for (auto _ : state) {
    size_t bytes = 0;
    if (httpGet(url, &bytes, maxBodyBytes) != 0) state.SkipWithError("transfer failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HttpRoundTrip)->Arg(100)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCurlRoundTrip(benchmark::State& state) {
  const std::string url = gServer->url("/bytes/" + std::to_string(state.range(0)));
  BareCurl curl;
  for (auto _ : state) {
    size_t bytes = 0;
    if (curl.get(url, &bytes) != CURLE_OK) state.SkipWithError("transfer failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BareCurlRoundTrip)->Arg(100)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpParallel8(benchmark::State& state) {
  const std::string url = gServer->url("/bytes/1048576");
  for (auto _ : state) parallelGets(8, url);
  state.SetBytesProcessed(int64_t(state.iterations()) * 8 * 1048576);
}
BENCHMARK(BM_HttpParallel8)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef NET_BENCH_AES
std::vector<uint8_t> aesInput() { return std::vector<uint8_t>(1 << 20, 0x5a); }

void BM_AesEncrypt(benchmark::State& state) {
  const std::vector<uint8_t> input = aesInput();
  crypt::Aes aes;
  aes.setKeyMaterial(std::vector<uint8_t>(32, 7));
  for (auto _ : state) benchmark::DoNotOptimize(aes.encrypt(input));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_AesEncrypt);

void BM_RawEvpEncrypt(benchmark::State& state) {
  const std::vector<uint8_t> input = aesInput();
  std::vector<uint8_t> output(input.size());
  const uint8_t key[32] = {7}, iv[16] = {1};
  for (auto _ : state) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, key, iv);
    int length = 0;
    EVP_EncryptUpdate(context, output.data(), &length, input.data(), int(input.size()));
    EVP_EncryptFinal_ex(context, output.data() + length, &length);
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_RawEvpEncrypt);
#endif

// The display reporter the command line asks for, noting whether any row reported an error, so that
// the program's exit status says so.
class ErrorNotingReporter final : public benchmark::BenchmarkReporter {
public:
  explicit ErrorNotingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) errorSeen_ = errorSeen_ || run.error_occurred;
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }
  bool errorSeen() const { return errorSeen_; }

private:
  benchmark::BenchmarkReporter* display_;
  bool errorSeen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // OpenSSL's memory must go to the crypto pool from its first allocation; a large arena here
  // measures what the transfers need.
  net::serviceSettings().cryptoPoolSize = 64u << 20;
  Server server;
  gServer = &server;
  if (server.httpsPort <= 0) {
    std::fprintf(stderr, "net_http_bench: the loopback server did not start\n");
    return 1;
  }
  frame::setMainFrame(std::make_shared<BenchFrame>((server.folder / "data").string()));
  net::ServiceLibraries::initialize();
  if (net::ServiceLibraries::cryptoHooksInstalled() != std::optional<bool>(true))
    std::fprintf(stderr, "net_http_bench: OpenSSL did not take the crypto pool\n");
  const std::string url = server.url("/bytes/1000");
  const int32_t first = httpGet(url);
  std::printf("crypto pool peak use, test CA: 1 transfer %lld bytes (result %d)", (long long)peakPoolUse(), first);
  parallelGets(8, url);
  std::printf(", 8 at once %lld bytes\n", (long long)peakPoolUse());

  // libcurl's built-in CA locations (the system bundle): the stand-in's certificate fails
  // verification there, after the bundle has been loaded.
  net::ServiceLibraries::finalize();
  frame::setMainFrame(std::make_shared<BenchFrame>((server.folder / "nothing").string()));
  net::ServiceLibraries::initialize();
  const int32_t bundle = httpGet(url);
  std::printf("crypto pool peak use, system bundle: 1 transfer %lld bytes (result %d)", (long long)peakPoolUse(), bundle);
  parallelGets(8, url);
  std::printf(", 8 at once %lld bytes\n", (long long)peakPoolUse());
  net::ServiceLibraries::finalize();
  frame::setMainFrame(std::make_shared<BenchFrame>((server.folder / "data").string()));
  net::ServiceLibraries::initialize();
  std::fflush(stdout);

  benchmark::Initialize(&argc, argv);
  ErrorNotingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  net::ServiceLibraries::finalize();
  frame::setMainFrame(nullptr);
  if (reporter.errorSeen()) {
    std::fprintf(stderr, "net_http_bench: a benchmark row reported an error\n");
    return 1;
  }
  return 0;
}
