// The game program's start: from exec to the title, for a copy of qel in a program folder of its own
// ("dev" environment, whose log lines mark the phases; software GL, dummy audio), started afresh for
// every iteration (the first start unpacks the data root; the figures are of the later ones). Run it
// under a real X server to measure a real window (`xvfb-run -s "-screen 0 1920x1080x24"`); without a
// display the window is SDL's offscreen one. The label says which.
//
// The time is exec to the title's screen loaded; the counters split it, in seconds:
//   window   exec to the window shown ("InitialScreenSize"): the program's load and the engine's start;
//   screens  the window to the application's first load ("uistring = "): the main frame's
//            initialise and the start-up sub-frames (standby, logo, download, patch);
//   loads    that to the boot screen loaded ("<load layer(boot_h)>"): the game's data, fonts and the
//            boot screen's pictures;
//   cards    that to the title's screen loaded ("<load layer(title_h)>"): the boot view's three
//            cards, each faded in over 0.5 s and held 2.0 s, the fades out between them (0.5, 0.5 and
//            1.0 s) and the last fade-in (0.5 s): 10.0 s set by the views' design.
// The title's own fade-in (1.0 s, set the same way) follows; the settled picture comes that much later.
// Goal: every phase but the cards at its floor, the data it reads.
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
#include <vector>

#include "brisk/game/applicationinfo.h"
#include "brisk/fw/frame/startupdata.h"
#include "platform/os/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path buildFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A program folder with a copy of qel, a "dev" inf.dat, the build's boot.dat and a configuration
// without the boot menu; gone with the object.
class ProgramCopy {
public:
  ProgramCopy() {
    folder_ = fs::temp_directory_path() / ("qel_startup_bench_" + std::to_string(getpid()));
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

// Reads the child's standard error until every mark has been seen (or the pipe ends, or `until`
// passes), noting when each was first seen; false when one is missing.
bool readMarks(platform::os::Process& process, const std::vector<std::string>& marks,
               std::vector<Clock::time_point>& seenAt, Clock::time_point until) {
  seenAt.assign(marks.size(), Clock::time_point{});
  std::string tail;
  size_t next = 0;
  while (next < marks.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{process.errorFd(), POLLIN, 0};
    if (poll(&ready, 1, int(left)) <= 0) return false;
    std::array<char, 4096> buffer;
    const ptrdiff_t n = process.readError(buffer.data(), buffer.size());
    if (n <= 0) return false;
    const Clock::time_point now = Clock::now();
    tail.append(buffer.data(), size_t(n));
    // Marks come in order; a later one may arrive in the same read.
    while (next < marks.size() && tail.find(marks[next]) != std::string::npos) {
      seenAt[next] = now;
      tail.erase(0, tail.find(marks[next]) + marks[next].size());
      ++next;
    }
    if (tail.size() > 65536) tail.erase(0, tail.size() - 4096);
  }
  return true;
}

void BM_ExecToTitle(benchmark::State& state) {
  setenv("LD_LIBRARY_PATH", buildFolder().c_str(), 1);
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  state.SetLabel(display ? "window" : "offscreen");
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  const std::vector<std::string> marks = {"InitialScreenSize", "uistring = ", "<load layer(boot_h)>",
                                          "<load layer(title_h)>"};
  const char* names[] = {"window", "screens", "loads", "cards"};
  const ProgramCopy copy;
  // The first start unpacks the data root.
  bool unpacked = false;
  std::vector<double> sums(marks.size(), 0.0);
  int counted = 0;
  for (auto _ : state) {
    for (;;) {
      const Clock::time_point started = Clock::now();
      std::optional<platform::os::Process> qel = copy.start();
      if (!qel) {
        state.SkipWithError("qel did not start");
        return;
      }
      std::vector<Clock::time_point> seenAt;
      const bool seen = readMarks(*qel, marks, seenAt, started + std::chrono::seconds(120));
      kill(qel->pid(), SIGTERM);
      // The rest of its lines, then its end.
      std::array<char, 4096> buffer;
      for (const Clock::time_point until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
        pollfd ready{qel->errorFd(), POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) continue;
        if (qel->readError(buffer.data(), buffer.size()) <= 0) break;
      }
      if (!qel->waitFor(30000)) qel->killTree();
      if (!seen) {
        state.SkipWithError("qel did not reach the title");
        return;
      }
      if (!unpacked) {
        unpacked = true;
        continue;
      }
      Clock::time_point from = started;
      for (size_t i = 0; i < marks.size(); ++i) {
        sums[i] += std::chrono::duration<double>(seenAt[i] - from).count();
        from = seenAt[i];
      }
      ++counted;
      state.SetIterationTime(std::chrono::duration<double>(seenAt.back() - started).count());
      break;
    }
  }
  for (size_t i = 0; i < marks.size(); ++i) state.counters[names[i]] = counted ? sums[i] / counted : 0.0;
}

BENCHMARK(BM_ExecToTitle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
