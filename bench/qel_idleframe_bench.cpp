// The program's frames in a 1280 x 720 window, run in this process: the shell alone (the "dev"
// environment, little more than the debug rows on black, frames unpaced), and the game as a new user
// meets it (the release environment over the demo's boot.dat): the title at rest, the title with the
// pointer on a menu item (its hover animating), and the first page of the demo (the room with Mio,
// the rain heard, the message box with its whole page waiting for the reader), each at the game's
// own frame pacing. Beside them, the floor of the same path: the shell's frame that also
// draws N full-window textured, alpha-blended quads through the GUI's drawing layer and presents
// (N = 1 and 2), unpaced; and the page's floor, the same frame drawing the passes a page such as the
// demo's first must draw (the room and a character into a layer's texture, that texture into a lane's,
// the lane's into the screen, the message box), one texture read a pixel each. Run it under a real X
// server to measure a real window (for example
// `xvfb-run -s "-screen 0 1920x1080x24"`); without a display it uses SDL's offscreen driver.
//
// Time is the mean frame over the measured frames (manual time). Counters:
//   cpu_ms         CPU time of all threads of the process per frame (getrusage)
//   gl_cpu_ms      CPU time of the GL driver's rasteriser threads per frame
//   fps            frames per second over the measured span
//   cpu_pct_mpx    CPU of all threads in percent of one core, per megapixel of window
//   main_cpu_pct   the main thread's CPU time over the span, in percent of one core (it only pumps
//                  the window's events)
//   faults         minor page faults of the process per frame (memory taken and freed each frame)
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <array>
#include <vector>

#include "brisk/game/applicationinfo.h"
#include "game/app/gameapplication.h"
#include "game/app/gamesystem.h"
#include "game/app/gameviewmanager.h"
#include "brisk/fw/frame/framecallbacks.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowplacement.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/menu/guimenu.h"
#include "game/menus/gamescreen.h"
#include "game/menus/titlepage.h"
#include "game/menus/uicontroller.h"
#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"
#include "brisk/tools/overlaysheets.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "game/player/adv_player.h"
#include "game/views/advview.h"
#include "game/views/bootview.h"
#include "game/views/titleview.h"

namespace {

using namespace brisk::fw;
namespace fs = std::filesystem;

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kMegapixels = kWidth * kHeight / 1e6;
constexpr int kWarmUpFrames = 120;  // past the first frames' shader compiles and loads
constexpr int kMeasuredFrames = 600;
constexpr int kGameMeasuredFrames = 300;
constexpr auto kLongest = std::chrono::seconds(20);  // a slow machine stops a span earlier

// Nanoseconds the threads of this process have run so far: the one with id `tid`, or those whose
// name starts with `prefix`.
double threadCpuNanoseconds(pid_t tid, const std::string& prefix) {
  double total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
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

struct Sample {
  std::chrono::steady_clock::time_point at;
  double processCpu = 0, mainCpu = 0, glCpu = 0;
  long faults = 0;

  static Sample now(pid_t mainThread) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e9 +
                       (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e3;
    return Sample{std::chrono::steady_clock::now(), cpu, threadCpuNanoseconds(mainThread, ""),
                  threadCpuNanoseconds(0, "llvmpipe"), usage.ru_minflt};
  }
};

// One measured span: its first and last sample and the frames between them.
struct Span {
  Sample first, last;
  int frames = 0;

  double seconds() const { return std::chrono::duration<double>(last.at - first.at).count(); }
  void report(benchmark::State& state) const {
    const double s = seconds();
    state.SetIterationTime(s / frames);
    state.counters["cpu_ms"] = (last.processCpu - first.processCpu) / 1e6 / frames;
    state.counters["gl_cpu_ms"] = (last.glCpu - first.glCpu) / 1e6 / frames;
    state.counters["fps"] = frames / s;
    state.counters["cpu_pct_mpx"] = (last.processCpu - first.processCpu) / 1e9 / s * 100.0 / kMegapixels;
    state.counters["main_cpu_pct"] = (last.mainCpu - first.mainCpu) / 1e9 / s * 100.0;
    state.counters["faults"] = double(last.faults - first.faults) / frames;
  }
};

// Counts the frames of a span from the main frame's update (render thread, one per engine frame).
class SpanCounter {
public:
  explicit SpanCounter(int measured) : measured_(measured) {}
  void start() {
    span_ = Span{Sample::now(getpid()), {}, 0};
    running_ = true;
  }
  // True once the span has its frames (or has run as long as any may).
  bool count() {
    if (!running_) return false;
    ++span_.frames;
    if (span_.frames < measured_ && std::chrono::steady_clock::now() - span_.first.at < kLongest) return false;
    span_.last = Sample::now(getpid());
    running_ = false;
    return true;
  }
  const Span& span() const { return span_; }

private:
  int measured_;
  bool running_ = false;
  Span span_;
};

// The window's saved size in the work folder.
bool writePlacement(const ProgramFolders& folders) {
  const std::string placement = formatWindowPlacement({kWidth, kHeight, 0, 0});
  return util::FileUtil::writeFile((folders.workDirectory + "/.win.bin").c_str(), placement.data(),
                                   int(placement.size()), 0644) == 0;
}

// A program folder of its own (removed at the end) with a saved 1280 x 720 window. `environment`
// "dev" adds its inf.dat, the overlay files and a configuration that leaves the frames unpaced and
// skips the boot menu; the release environment (empty) gets the build's boot.dat beside the program,
// as a new user's first start has it, and a HOME of its own for the storefront stand-in's files.
class ProgramFolder {
public:
  explicit ProgramFolder(const std::string& environment) {
    char pattern[] = "/tmp/qel_idleframe_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    root_ = pattern;
    if (!useProgramFolders(chooseProgramFolders(root_, brisk::game::getApplicationId(), root_ + "/local"))) return;
    const ProgramFolders& folders = programFolders();
    if (!writePlacement(folders)) return;
    if (environment.empty()) {
      std::error_code error;
      fs::copy_file(buildFolder() / "boot.dat", fs::path(folders.programDirectory) / "boot.dat", error);
      fs::create_directories(root_ + "/home", error);
      if (const char* home = std::getenv("HOME")) savedHome_ = home;
      setenv("HOME", (root_ + "/home").c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      unsetenv("XDG_CONFIG_HOME");
      ready_ = !error;
      return;
    }
    uint8_t digest[16];
    frame::environmentDigest(brisk::game::getApplicationId(), environment.c_str(), digest);
    ready_ = util::FileUtil::writeFile((folders.programDirectory + "/inf.dat").c_str(), digest, 16, 0644) == 0 &&
             brisk::tools::writeOverlayData(folders.workDirectory + "/data") &&
             brisk::tools::writeTextFile(folders.workDirectory + "/data/brisk.config",
                                         "brisk {\n  target_framerate: 0\n  disp_debug_menu: false\n}\n");
  }
  ~ProgramFolder() {
    if (!savedHome_.empty()) setenv("HOME", savedHome_.c_str(), 1);
    if (!root_.empty()) fs::remove_all(root_);
  }
  bool ready() const { return ready_; }

private:
  static fs::path buildFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

  std::string root_, savedHome_;
  bool ready_ = false;
};

void useSoftwareDriver() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

// Runs the program with `onFrame` called at the end of every update (render thread) until it returns
// true, then closes the window; `made` sees the main frame once it is made. The program's status.
int runProgram(const std::function<void(frame::MainFrame&)>& made, const std::function<bool()>& onFrame,
               bool unpaced) {
  std::atomic<bool> done{false}, ended{false};
  setMainFrameMaker({[&](int width, int height, int flags) {
                       std::shared_ptr<frame::IRunnableMainFrame> runnable =
                           frame::createRunnableMainFrame(width, height, flags);
                       if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) {
                         main->input().callbacks().add<frame::CallbackList::kUpdate>(
                             1000, true, [&](float) {
                               if (!done.load() && onFrame()) done.store(true);
                             });
                         if (made) made(*main);
                       }
                       return runnable;
                     },
                     &frame::MainFrame::releaseInstance});
  // Unpaces the frames once the engine runs when asked to (the instance starts at 30 fps and the
  // configuration is applied only by the sub-frames that run a game), and closes the window once the
  // frames are measured (or the run is stuck).
  std::thread closer([&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!windowReady() && !ended.load() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (unpaced) tovwrap::setTargetFramerate(tovwrap::instance(), 0);
    while (!done.load() && !ended.load() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (platform::window::Window* window = tovwrap::window()) window->postMessage(platform::window::kMsgClose);
  });
  const int status = runMain(0, nullptr);
  ended.store(true);
  closer.join();
  setMainFrameMaker({});
  return status;
}

// ---- the shell and its floor ------------------------------------------------------------------------

// One textured, alpha-blended quad of a floor frame: from the picture or a texture drawn before into
// the screen or a texture, over a rectangle in fractions of the window.
enum FloorTexture { kScreenOrPicture = 0, kLayer = 1, kLane = 2 };
struct FloorQuad {
  FloorTexture target, source;
  float left, top, right, bottom;
};

// The page's floor: the passes the adventure's frame order draws for a page such as the demo's first
// (the room and a character into the lane's layer, the layer composited into the lane's texture, the
// lane composited into the screen, the message box over it), each reading one texture a pixel. The
// character's body and the message box at the places and sizes the demo's page has them.
constexpr FloorQuad kPageFloor[] = {
    {kLayer, kScreenOrPicture, 0.0f, 0.0f, 1.0f, 1.0f},
    {kLayer, kScreenOrPicture, 0.18f, 0.07f, 0.43f, 0.93f},
    {kLane, kLayer, 0.0f, 0.0f, 1.0f, 1.0f},
    {kScreenOrPicture, kLane, 0.0f, 0.0f, 1.0f, 1.0f},
    {kScreenOrPicture, kScreenOrPicture, 40.0f / kWidth, 510.0f / kHeight, 1240.0f / kWidth, 710.0f / kHeight},
};

// In place of the game: the shell's frame alone, idle until the window closes (the game's frame has a
// benchmark of its own, game_app_bench); with quads, the screen faded in and those quads drawn in its
// draw (a picture of the window's size, two textures of that size to draw into).
class ShellOnlySubFrame final : public frame::FrameBase {
public:
  explicit ShellOnlySubFrame(std::vector<FloorQuad> quads) : quads_(std::move(quads)) {}
  int onInitialize(float) override {
    if (!quads_.empty()) {
      // The screen faded in, as the game's views have it, so that the quads are what it shows.
      if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
      std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xC0000000u | uint32_t(i * 2654435761u >> 8);
      picture_ = nutmeg::dw::NmTexture::create(nutmeg::dw::NmPixelRGBA8, kWidth, kHeight, pixels.data(), true, false);
      for (auto& texture : textures_)
        texture = nutmeg::dw::NmTexture::createForAttachment(nutmeg::dw::NmPixelRGBA8, kWidth, kHeight);
    }
    return 1;
  }
  int onUpdate(float) override { return 0; }
  void onDraw() override {
    if (picture_.get() == nullptr) return;
    nutmeg::dw::NmTexture* const textures[] = {picture_.get(), textures_[0].get(), textures_[1].get()};
    nutmeg::NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
    FloorTexture target = kScreenOrPicture;
    for (const FloorQuad& quad : quads_) {
      if (quad.target != target) {
        nutmeg::NmDwApi::flush();
        nutmeg::NmDwApi::setAttachment(quad.target == kScreenOrPicture ? nullptr : textures[quad.target]);
        target = quad.target;
      }
      const float l = quad.left * kWidth, t = quad.top * kHeight, r = quad.right * kWidth, b = quad.bottom * kHeight;
      const nutmeg::NmDwVertex corners[4] = {{l, t, 0, quad.left, quad.top, 255, 255, 255, 255},
                                             {r, t, 0, quad.right, quad.top, 255, 255, 255, 255},
                                             {l, b, 0, quad.left, quad.bottom, 255, 255, 255, 255},
                                             {r, b, 0, quad.right, quad.bottom, 255, 255, 255, 255}};
      nutmeg::NmDwApi::drawTriStrip(corners, 4, textures[quad.source]);
    }
    nutmeg::NmDwApi::flush();
    if (target != kScreenOrPicture) nutmeg::NmDwApi::setAttachment(nullptr);
  }
  int onFinalize(float) override {
    picture_ = {};
    for (auto& texture : textures_) texture = {};
    return 1;
  }

private:
  std::vector<FloorQuad> quads_;
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> picture_;
  std::array<nutmeg::NmRefCounted<nutmeg::dw::NmTexture>, 2> textures_;
};

// N full-window quads of the picture into the screen.
std::vector<FloorQuad> fullWindowQuads(int count) {
  return std::vector<FloorQuad>(size_t(count), FloorQuad{kScreenOrPicture, kScreenOrPicture, 0.0f, 0.0f, 1.0f, 1.0f});
}

// The shell's frames, unpaced, after its warm-up; `quads` as the sub-frame above draws them.
void runShell(benchmark::State& state, const char* environment, const std::vector<FloorQuad>& quads) {
  useSoftwareDriver();
  ProgramFolder folder(environment);
  if (!folder.ready()) {
    state.SkipWithError("the program folders could not be prepared");
    return;
  }
  SpanCounter counter(kMeasuredFrames);
  int frames = 0;
  bool measured = false;
  int status = kExitFailed;
  for (auto _ : state) {
    status = runProgram(
        [&](frame::MainFrame& main) {
          main.setSubFrameFactory(frame::SubFrameKind::Application,
                                  [quads] { return std::make_unique<ShellOnlySubFrame>(quads); });
        },
        [&] {
          if (++frames == kWarmUpFrames) counter.start();
          return measured = counter.count();
        },
        true);
    if (measured) counter.span().report(state);
  }
  if (status != kExitOk || !measured) state.SkipWithError("the program did not run its frames to the end");
}

void BM_FloorFrame(benchmark::State& state) { runShell(state, "", fullWindowQuads(int(state.range(0)))); }
BENCHMARK(BM_FloorFrame)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_FloorFrame_Page(benchmark::State& state) {
  runShell(state, "", std::vector<FloorQuad>(std::begin(kPageFloor), std::end(kPageFloor)));
}
BENCHMARK(BM_FloorFrame_Page)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the game ---------------------------------------------------------------------------------------

using brisk::game::AdventureView;
using brisk::game::AppView;
using brisk::game::BootView;
using brisk::game::GameSystem;
using brisk::game::TitleView;

// Steers one start of the game as a new user: each boot card tapped once it rests, the title measured
// at rest and then with the pointer on its first item, that item ("new") clicked, and the first
// page of the demo measured once it is whole and waits for the reader.
class GameDirector {
public:
  enum Step { kBoot, kTitleRest, kTitleStill, kHoverRest, kTitleHover, kChoose, kPageWait, kPage, kDone };

  bool frame() {
    AppView* view = currentView();
    if (view == nullptr) return false;
    switch (step_) {
      case kBoot:
        if (auto* boot = dynamic_cast<BootView*>(view)) {
          const int state = boot->state();
          if ((state == 4 || state == 7 || state == 10) && state != tapped_ && ++rested_ >= kSettleFrames) {
            click(kWidth / 2, kHeight / 2);
            tapped_ = state;
            rested_ = 0;
          }
          return false;
        }
        if (titleShown(view)) next(kTitleRest);
        return false;
      case kTitleRest:  // the title's fade-in and the pointer's last move well behind
        if (!titleShown(view)) return fail();
        if (++rested_ < kWarmUpFrames) return false;
        counter_.start();
        next(kTitleStill);
        return false;
      case kTitleStill:
        if (!counter_.count()) return false;
        titleStill_ = counter_.span();
        if (!pointAtFirstItem(view)) return fail();
        next(kHoverRest);
        return false;
      case kHoverRest:
        if (++rested_ < kSettleFrames * 5) return false;
        counter_.start();
        next(kTitleHover);
        return false;
      case kTitleHover:
        if (!counter_.count()) return false;
        titleHover_ = counter_.span();
        next(kChoose);
        return false;
      case kChoose:  // a click on the first item, "new"
        click(itemX_, itemY_);
        next(kPageWait);
        return false;
      case kPageWait: {  // the first page whole, its voice and reveal behind it
        auto* adventure = dynamic_cast<AdventureView*>(view);
        brisk::game::AdvPlayer* player = adventure != nullptr ? adventure->player() : nullptr;
        if (player == nullptr || adventure->state() != 11 || !player->isWaitingForReader()) return false;
        if (++rested_ < kSettleFrames * 10) return false;
        counter_.start();
        next(kPage);
        return false;
      }
      case kPage:
        if (!counter_.count()) return false;
        page_ = counter_.span();
        next(kDone);
        return true;
      default:
        return true;
    }
  }

  bool finished() const { return step_ == kDone && !failed_; }
  int step() const { return int(step_); }
  const Span& titleStill() const { return titleStill_; }
  const Span& titleHover() const { return titleHover_; }
  const Span& page() const { return page_; }

private:
  static constexpr int kSettleFrames = 6;

  static AppView* currentView() {
    GameSystem* system = GameSystem::get();
    return system != nullptr && system->viewManager() != nullptr ? system->viewManager()->currentView() : nullptr;
  }
  static bool titleShown(AppView* view) {
    auto* title = dynamic_cast<TitleView*>(view);
    return title != nullptr && title->state() == 4 && title->page().screen() != nullptr &&
           title->page().screen()->lockMask() == 0;
  }
  static void click(int32_t x, int32_t y) {
    io::hid::HidSys* hid = io::hid::HidSys::instance();
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    hid->pushLeftButtonUp(x, y);
  }
  // The pointer moved onto the centre of the title menu's first item ("new"), as the screen shows it.
  bool pointAtFirstItem(AppView* view) {
    auto* title = dynamic_cast<TitleView*>(view);
    brisk::game::TitleScreen* screen = title != nullptr ? title->page().screen() : nullptr;
    if (screen == nullptr || screen->menu() == nullptr) return false;
    mk::gui::GuiLayer* layer = screen->menu()->currentLayer();
    for (mk::gui::GuiNode* node : screen->titleMenu().item(0).nodes()) {
      if (node->getLayer() != layer || node->getBounds() == nullptr) continue;
      const std::array<float, 4>& box = *node->getBounds();
      itemX_ = int32_t((box[0] + box[2]) / 2);
      itemY_ = int32_t((box[1] + box[3]) / 2);
      io::hid::HidSys::instance()->pushMouseMove(itemX_, itemY_);
      return true;
    }
    return false;
  }
  void next(Step step) {
    step_ = step;
    rested_ = 0;
  }
  bool fail() {
    failed_ = true;
    return true;
  }

  Step step_ = kBoot;
  int rested_ = 0;
  int tapped_ = 0;
  int32_t itemX_ = 0, itemY_ = 0;
  bool failed_ = false;
  SpanCounter counter_{kGameMeasuredFrames};
  Span titleStill_, titleHover_, page_;
};

// The game's run, made once for every row that reports from it.
const GameDirector* gameRun(std::string& failure) {
  static std::unique_ptr<GameDirector> director;
  static bool ran = false;
  static std::string why;
  failure = why;
  if (ran) return director && director->finished() ? director.get() : nullptr;
  ran = true;
  useSoftwareDriver();
  ProgramFolder folder("");
  if (!folder.ready()) {
    failure = why = "the program folders could not be prepared";
    return nullptr;
  }
  // The game registers as the program's application.
  brisk::game::Application::instance();
  director = std::make_unique<GameDirector>();
  // The program's warnings and errors go to standard error: a run that cannot be steered says why.
  setLogOutput(+[](int level, const char* text) {
    if (level >= 300 && text != nullptr) std::fprintf(stderr, "[%d] %s\n", level, text);
  });
  const int status = runProgram({}, [&] { return director->frame(); }, false);
  setLogOutput(nullptr);
  if (status == kExitOk && director->finished()) return director.get();
  failure = why = "the game was not steered to its first page (status " + std::to_string(status) + ", step " +
                  std::to_string(director->step()) + ")";
  return nullptr;
}

void reportGame(benchmark::State& state, const Span& (GameDirector::*span)() const) {
  std::string failure;
  const GameDirector* run = gameRun(failure);
  for (auto _ : state)
    if (run != nullptr) (run->*span)().report(state);
  if (run == nullptr) state.SkipWithError(failure.c_str());
}

void BM_TitleFrame_Still(benchmark::State& state) { reportGame(state, &GameDirector::titleStill); }
void BM_TitleFrame_Hover(benchmark::State& state) { reportGame(state, &GameDirector::titleHover); }
void BM_PageFrame(benchmark::State& state) { reportGame(state, &GameDirector::page); }
BENCHMARK(BM_TitleFrame_Still)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleFrame_Hover)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Last: the debug switch a "dev" start turns on stays with the process, and a release start after it
// would stop at the message box of its missing inf.dat's assertion.
void BM_IdleFrame(benchmark::State& state) { runShell(state, "dev", {}); }
BENCHMARK(BM_IdleFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
