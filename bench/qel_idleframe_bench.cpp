// The shell's idle frame: the program run in this process as the "dev" environment in a 1280 x 720
// window, showing the start-up screens and what follows them (little more than the debug rows on
// black), its frames unpaced so that each one takes what it costs. Run it under a real X server to
// measure a real window (for example `xvfb-run -s "-screen 0 1920x1080x24"`); without a display it
// uses SDL's offscreen driver. The goal is under 8 ms a frame on the software GPU (over 120 fps), with
// the main thread, which only pumps the window's events, under 5 % of a core.
//
// Time is the mean frame over the measured frames (manual time). Counters:
//   fps            frames per second over the measured span
//   main_cpu_pct   the main thread's CPU time over the span, in percent of one core
//   gl_cpu_ms      CPU time of the GL driver's rasteriser threads per frame
//   faults         minor page faults of the process per frame (memory taken and freed each frame)
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/applicationinfo.h"
#include "brisk/fw/frame/framecallbacks.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowplacement.h"
#include "brisk/fw/util/fileutil.h"
#include "overlaysheets.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace {

using namespace brisk::fw;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kWarmUpFrames = 120;  // past the first frames' shader compiles and loads
constexpr int kMeasuredFrames = 600;
constexpr auto kLongest = std::chrono::seconds(20);  // a slow machine stops earlier

// Nanoseconds the threads of this process have run so far: the one with id `tid`, or those whose
// name starts with `prefix`.
double threadCpuNanoseconds(pid_t tid, const std::string& prefix) {
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (prefix.empty()) {
      if (task.path().filename() != std::to_string(tid)) continue;
    } else {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
    }
    std::ifstream schedstat(task.path() / "schedstat");
    double ran = 0;
    if (schedstat >> ran) total += ran;
  }
  return total;
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct Sample {
  std::chrono::steady_clock::time_point at;
  double mainCpu = 0, glCpu = 0;
  long faults = 0;
};

// In place of the game: the shell's frame alone, idle until the window closes (the game's frame has a
// benchmark of its own, game_app_bench).
class ShellOnlySubFrame final : public frame::FrameBase {
public:
  int onInitialize(float) override { return 1; }
  int onUpdate(float) override { return 0; }
  int onFinalize(float) override { return 1; }
};

// Counts the main frame's updates (render thread, one per engine frame) and samples the figures at
// the start and the end of the measured span.
class FrameCounter {
public:
  explicit FrameCounter(pid_t mainThread) : mainThread_(mainThread) {}

  void onUpdate() {
    const int frame = frames_++;
    if (frame == kWarmUpFrames) first_ = sample();
    if (frame > kWarmUpFrames &&
        (frame == kWarmUpFrames + kMeasuredFrames || std::chrono::steady_clock::now() - first_.at > kLongest)) {
      last_ = sample();
      measured_ = frame - kWarmUpFrames;
      done_.store(true);
    }
  }

  bool done() const { return done_.load(); }
  int measured() const { return measured_; }
  const Sample& first() const { return first_; }
  const Sample& last() const { return last_; }

private:
  Sample sample() const {
    return Sample{std::chrono::steady_clock::now(), threadCpuNanoseconds(mainThread_, ""),
                  threadCpuNanoseconds(0, "llvmpipe"), minorFaults()};
  }

  pid_t mainThread_;
  int frames_ = 0, measured_ = 0;
  std::atomic<bool> done_{false};
  Sample first_, last_;
};

// A program folder of its own: the inf.dat of "dev", a saved 1280 x 720 window, the overlay files,
// and a configuration that leaves the frames unpaced and skips the boot menu.
std::string prepareFolders() {
  char pattern[] = "/tmp/qel_idleframe_bench.XXXXXX";
  const std::string root = mkdtemp(pattern) ? pattern : "";
  if (root.empty()) return "";
  if (!useProgramFolders(chooseProgramFolders(root, brisk::game::getApplicationId(), root + "/local")))
    return "";
  uint8_t digest[16];
  frame::environmentDigest(brisk::game::getApplicationId(), "dev", digest);
  const ProgramFolders& folders = programFolders();
  const std::string placement = formatWindowPlacement({kWidth, kHeight, 0, 0});
  if (util::FileUtil::writeFile((folders.programDirectory + "/inf.dat").c_str(), digest, 16, 0644) != 0 ||
      util::FileUtil::writeFile((folders.workDirectory + "/.win.bin").c_str(), placement.data(),
                                int(placement.size()), 0644) != 0 ||
      !brisk::tools::writeOverlayData(folders.workDirectory + "/data") ||
      !brisk::tools::writeTextFile(folders.workDirectory + "/data/brisk.config", "brisk {\n  target_framerate: 0\n  disp_debug_menu: false\n}\n"))
    return "";
  return root;
}

void BM_IdleFrame(benchmark::State& state) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const std::string root = prepareFolders();
  if (root.empty()) {
    state.SkipWithError("the program folders could not be prepared");
    return;
  }

  FrameCounter counter(getpid());
  setMainFrameMaker({[&](int width, int height, int flags) {
                       std::shared_ptr<frame::IRunnableMainFrame> made =
                           frame::createRunnableMainFrame(width, height, flags);
                       if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) {
                         main->input().callbacks().add<frame::CallbackList::kUpdate>(
                             1000, true, [&](float) { counter.onUpdate(); });
                         main->setSubFrameFactory(frame::SubFrameKind::Application,
                                                  [] { return std::make_unique<ShellOnlySubFrame>(); });
                       }
                       return made;
                     },
                     &frame::MainFrame::releaseInstance});

  // Unpaces the frames once the engine runs (the instance starts at 30 fps and the configuration is
  // applied only by the sub-frames that run a game), and closes the window once the span is measured
  // (or the run is stuck).
  std::atomic<bool> ended{false};
  std::thread closer([&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!windowReady() && !ended.load() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tovwrap::setTargetFramerate(tovwrap::instance(), 0);
    while (!counter.done() && !ended.load() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (platform::window::Window* window = tovwrap::window()) window->postMessage(platform::window::kMsgClose);
  });
  int status = kExitFailed;
  for (auto _ : state) {
    status = runMain(0, nullptr);
    if (counter.measured() > 0)
      state.SetIterationTime(std::chrono::duration<double>(counter.last().at - counter.first().at).count() /
                             counter.measured());
  }
  ended.store(true);
  closer.join();
  setMainFrameMaker({});
  std::filesystem::remove_all(root);

  if (status != kExitOk || counter.measured() == 0) {
    state.SkipWithError("the program did not run its frames to the end");
    return;
  }
  const Sample& a = counter.first();
  const Sample& b = counter.last();
  const double frames = counter.measured();
  const double seconds = std::chrono::duration<double>(b.at - a.at).count();
  state.counters["fps"] = frames / seconds;
  state.counters["main_cpu_pct"] = (b.mainCpu - a.mainCpu) / 1e9 / seconds * 100.0;
  state.counters["gl_cpu_ms"] = (b.glCpu - a.glCpu) / 1e6 / frames;
  state.counters["faults"] = double(b.faults - a.faults) / frames;
}
BENCHMARK(BM_IdleFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
