// The main frame's post-draw under a full load of overlays: 8192 debug-font glyphs, the waiting and
// the networking mark fully shown, 24 tap mark instances and the drawn cursor in wait mode, drawn
// through the GUI's drawing layer and the engine's draw queue on a windowless instance (the software
// GPU when there is no other). The frame budget at 120 fps is 8.33 ms; the goal for this pass is 5 %
// of it, 0.42 ms of CPU time.
//
// BM_PostDraw times what the render thread spends: the main frame's post-draw (the GUI's present step
// draws the cursor in its bracket) and the flush that submits the frame. Its CPU column is that thread's CPU time. The
// submitted work sets are replayed into the GPU layer and the driver by the instance's submission
// thread ("zvk submit"); its CPU time per frame is the counter "submit_cpu_ms" (with the software GPU
// it includes the driver's vertex work). Whenever the queue reuses a work set within the frame the
// render thread waits for that set's replay, which costs wall time, not CPU. The counter "wait_ms"
// is the wall time spent after the submission waiting for the drawing to finish (not timed).
// BM_PostDrawShellOnly draws the same frame into a queue that keeps nothing: the shell's own share
// (glyph and overlay quads, the drawing layer) without the draw queue and the driver.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "gui/tests/null_draw_queue.h"
#include "bench/allocation_count.h"
#include "brisk/fw/frame/debugprint.h"
#include "brisk/fw/frame/drawcursor.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/mainframeoverlays.h"
#include "brisk/fw/frame/overlaypainter.h"
#include "brisk/fw/frame/tapactionmark.h"
#include "brisk/fw/frame/waitingmark.h"
#include "gui/nutmeg/nmdwapi.h"
#include "brisk/tools/overlaysheets.h"
#include "zu/zvk/zvk.h"

namespace {

using brisk::fw::frame::MainFrame;
using brisk::fw::frame::ShellOverlays;
using nutmeg::NmDwApi;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kGlyphLines = 64, kGlyphsPerLine = 128;  // 8192 glyphs
constexpr int kTaps = 12;                              // two instances each: 24

// Nanoseconds that the threads named `name` have run so far (from the scheduler's figures).
double threadCpuNanoseconds(const std::string& name) {
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string shown;
    std::getline(comm, shown);
    if (shown != name) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    double ran = 0;
    if (schedstat >> ran) total += ran;
  }
  return total;
}

// A queue that keeps nothing: what the shell does before the draw queue takes over.
class DiscardingQueue final : public nutmeg::testing::NullQueue {
public:
  void drawTriStrip(const nutmeg::NmDwVertex* vertices, int32_t count, zvk::Texture*) override {
    benchmark::DoNotOptimize(vertices);
    benchmark::DoNotOptimize(count);
  }
};

// A windowless instance with the drawing layer on it (its own queue, or a discarding one), and a
// main frame over the program's services, initialised over a data root holding the overlay files,
// with every overlay showing.
class LoadedPostDraw {
public:
  explicit LoadedPostDraw(bool discard) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    zvkCreateInstanceArgs args{};
    args.code = zvkCREATE_INSTANCE_ARGS_CODE;
    args.format = static_cast<zvkFormat>(-2);
    args.width = kWidth;
    args.height = kHeight;
    zvkCreateInstance(&args, &instance_);
    if (discard) NmDwApi::setQueueFactory([](zvk::Instance*) { return std::make_unique<DiscardingQueue>(); });
    NmDwApi::initialize(instance_);

    char pattern[] = "/tmp/qel_postdraw_bench.XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "/tmp";
    brisk::tools::writeOverlayData(folder_ + "/data");
    brisk::fw::frame::setWorkingFolder(folder_);
    frame_ = std::make_unique<MainFrame>(kWidth, kHeight, 0, brisk::fw::frame::programServices());
    while (frame_->onInitialize(0.016f) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame_->onResolutionUpdated(kWidth, kHeight);
    for (int i = 0; i < 64; ++i) frame_->onUpdate(0.016f);

    overlays_ = dynamic_cast<ShellOverlays*>(frame_->services().overlays.get());
    if (!ready()) return;
    // Both marks started and past their delay and fade-in; the cursor in wait mode, fully shown.
    overlays_->waitingMark()->start();
    overlays_->networkingMark()->start();
    brisk::fw::frame::DrawCursor* cursor = overlays_->drawCursor();
    cursor->setWaitAnimation();
    cursor->show(true);
    const float point[2] = {kWidth * 0.5f, kHeight * 0.5f};
    cursor->setPosition(point);
    for (int i = 0; i < 40; ++i) {
      overlays_->waitingMark()->update(0.05f);
      overlays_->networkingMark()->update(0.05f);
      cursor->update(0.05f);
    }
    // Taps last a fraction of a second: nothing updates them from here on.
    for (int i = 0; i < kTaps; ++i) {
      const int32_t x = 100 + 90 * i, y = 200 + 25 * i;
      overlays_->touchesBegan(&x, &y, 1);
    }
  }

  ~LoadedPostDraw() {
    NmDwApi::waitAll();
    while (frame_->onFinalize(0.016f) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame_.reset();
    NmDwApi::finalize();
    NmDwApi::setQueueFactory(nullptr);
    if (instance_) zvkDestroyInstance(instance_);
    std::filesystem::remove_all(folder_);
  }

  // False (with the reason) when something the frame is meant to draw is missing.
  bool ready(std::string* why = nullptr) const {
    const char* missing = nullptr;
    if (!instance_) missing = "no windowless instance";
    else if (!overlays_) missing = "the main frame has no shell overlays";
    else if (!overlays_->waitingMark() || !overlays_->networkingMark()) missing = "a waiting mark did not load";
    else if (!overlays_->tapActionMark()) missing = "the tap action mark did not load";
    else if (!overlays_->drawCursor()) missing = "the cursor did not load";
    else if (!brisk::fw::debugfont::fontReady()) missing = "the debug font was not made";
    if (missing && why) *why = missing;
    return missing == nullptr;
  }

  // What the callers of the debug print put in the buffer during a frame.
  static void fillGlyphs() {
    char line[kGlyphsPerLine + 1];
    for (int i = 0; i < kGlyphsPerLine; ++i) line[i] = char('0' + (i * 7) % 43);  // digits, signs, letters
    line[kGlyphsPerLine] = 0;
    for (int y = 0; y < kGlyphLines; ++y) brisk::fw::debugfont::drawText(0, 11 * y, line, 0, 0);
  }

  // The render thread's part after the frame's draw.
  void postDraw() {
    frame_->onPostDraw();
    NmDwApi::flush();
  }

  int tapInstances() const { return int(overlays_->tapActionMark()->instances().size()); }

private:
  zvk::Instance* instance_ = nullptr;
  std::string folder_;
  std::unique_ptr<MainFrame> frame_;
  ShellOverlays* overlays_ = nullptr;
};

void runPostDraw(benchmark::State& state, bool discard) {
  LoadedPostDraw frame(discard);
  std::string why;
  if (!frame.ready(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (int i = 0; i < 8; ++i) {  // warm
    LoadedPostDraw::fillGlyphs();
    frame.postDraw();
    NmDwApi::waitAll();
  }
  double waitSeconds = 0;
  const double submitStart = threadCpuNanoseconds("zvk submit");
  AllocationCount count;
  for (auto _ : state) {
    state.PauseTiming();
    LoadedPostDraw::fillGlyphs();
    state.ResumeTiming();
    frame.postDraw();
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    NmDwApi::waitAll();
    waitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  const double iterations = double(state.iterations());
  state.counters["wait_ms"] = benchmark::Counter(waitSeconds * 1000.0 / iterations);
  state.counters["allocs/frame"] = benchmark::Counter(double(sAllocations.load()) / iterations);
  // Read after the allocation count: listing the threads allocates.
  state.counters["submit_cpu_ms"] =
      benchmark::Counter((threadCpuNanoseconds("zvk submit") - submitStart) / 1e6 / iterations);
  state.counters["glyphs"] = benchmark::Counter(double(kGlyphLines * kGlyphsPerLine));
  state.counters["taps"] = benchmark::Counter(frame.tapInstances());
}

void BM_PostDraw(benchmark::State& state) { runPostDraw(state, false); }
BENCHMARK(BM_PostDraw)->Unit(benchmark::kMicrosecond);

void BM_PostDrawShellOnly(benchmark::State& state) { runPostDraw(state, true); }
BENCHMARK(BM_PostDrawShellOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
