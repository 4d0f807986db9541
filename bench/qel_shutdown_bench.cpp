// The game program's exit: the time from SIGTERM to the end of the process, for a copy of qel in a
// program folder of its own ("dev" environment, software GL, dummy audio), started afresh for every
// iteration and left to run for 3 s after its start-up lines. Run it under a real X server to measure
// a real window (for example `xvfb-run -s "-screen 0 1920x1080x24"`); without a display the window is
// SDL's offscreen one. The label says which.
//
// BM_ExitAfterSignal/Idle: frames at the default rate. Goal: under 200 ms.
// BM_ExitAfterSignal/FramesAt5Fps: every present of the window takes 200 ms (a preloaded stand-in
// for a slow machine), so frames come at 5 a second. Goal: under 1 s.
// BM_ExitAfterSignal/Title: the boot cards pass by themselves to the title, whose music plays; the
// signal comes 3 s after the title's screen was loaded. Goal: under 200 ms, as idle.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "brisk/game/applicationinfo.h"
#include "brisk/fw/frame/startupdata.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path buildFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A program folder with a copy of qel, a "dev" inf.dat, the build's boot.dat (the demo, whose fonts
// the start-up screens need) and a configuration without the boot menu; gone with the object.
class ProgramCopy {
public:
  ProgramCopy() {
    folder_ = fs::temp_directory_path() / ("qel_shutdown_bench_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "data");
    fs::copy_file(buildFolder() / "qel", folder_ / "qel");
    uint8_t digest[16];
    brisk::fw::frame::environmentDigest(brisk::game::getApplicationId(), "dev", digest);
    std::ofstream(folder_ / "inf.dat", std::ios::binary) << std::string(reinterpret_cast<const char*>(digest), 16);
    fs::copy_file(buildFolder() / "boot.dat", folder_ / "boot.dat");
    std::ofstream(folder_ / "data/brisk.config") << "brisk {\ndisp_debug_menu: false\n}\n";
  }
  ~ProgramCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::optional<platform::os::Process> start() const {
    platform::os::ProcessOptions options;
    options.errorOutput = platform::os::ErrorOutput::Pipe;
    options.workingDirectory = folder_.string();
    return platform::os::Process::start((folder_ / "qel").string(), {}, options);
  }

private:
  fs::path folder_;
};

// Reads the child's standard error until `text` has appeared (true), the pipe ends or `until` passes.
// With an empty text, reads until the pipe ends.
bool readErrorUntil(platform::os::Process& process, const std::string& text, Clock::time_point until) {
  std::string seen;
  for (;;) {
    if (!text.empty() && seen.find(text) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{process.errorFd(), POLLIN, 0};
    if (poll(&ready, 1, int(left)) <= 0) return false;
    std::array<char, 4096> buffer;
    const ptrdiff_t n = process.readError(buffer.data(), buffer.size());
    if (n <= 0) return text.empty();
    // Only the tail can still hold the start of the text.
    seen.append(buffer.data(), size_t(n));
    if (seen.size() > 65536) seen.erase(0, seen.size() - 4096);
  }
}

// Where a run is signalled: at the start-up screens (3 s after the start-up lines), or at the title.
enum class Scene { kStartUp, kTitle };

void BM_ExitAfterSignal(benchmark::State& state, bool slowFrames, Scene scene) {
  setenv("LD_LIBRARY_PATH", buildFolder().c_str(), 1);
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  state.SetLabel(display ? "window" : "offscreen");
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  if (slowFrames) {
    setenv("LD_PRELOAD", SLOW_PRESENT_PATH.c_str(), 1);
    setenv("SLOW_PRESENT_MS", "200", 1);
  } else {
    unsetenv("LD_PRELOAD");
  }
  const ProgramCopy copy;
  for (auto _ : state) {
    std::optional<platform::os::Process> qel = copy.start();
    if (!qel) {
      state.SkipWithError("qel did not start");
      break;
    }
    // The start-up lines, or the title's screen loaded once the boot cards have passed.
    const bool title = scene == Scene::kTitle;
    if (!readErrorUntil(*qel, title ? "<load layer(title_h)>" : "appver: dev",
                        Clock::now() + std::chrono::seconds(title ? 120 : 60))) {
      qel->killTree();
      state.SkipWithError(title ? "qel did not reach the title" : "qel did not get running");
      break;
    }
    // At the default rate the start-up screens' fades (or the title's, and its music's fade-in) are
    // over by then and the program idles; at 5 frames a second it is still making the screens that
    // follow them.
    readErrorUntil(*qel, "", Clock::now() + std::chrono::seconds(3));
    const Clock::time_point signalled = Clock::now();
    kill(qel->pid(), SIGTERM);
    readErrorUntil(*qel, "", signalled + std::chrono::seconds(30));
    const std::optional<int> status = qel->waitFor(30000);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - signalled).count());
    if (!status || *status != 0) {
      if (!status) qel->killTree();
      state.SkipWithError("qel did not end with status 0 after SIGTERM");
      break;
    }
  }
}

BENCHMARK_CAPTURE(BM_ExitAfterSignal, Idle, false, Scene::kStartUp)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExitAfterSignal, FramesAt5Fps, true, Scene::kStartUp)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExitAfterSignal, Title, false, Scene::kTitle)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
