// tov_view: the engine's scene viewer, a host of the runtime's public interface.
//
//   tov_view SCENE.json [--frames N --out F.png] [--debug]
//
// Opens a 1280 x 720 window (offscreen without a display), runs an engine instance with the scene
// file's folder as its workspace and the render module on, loads the models the scene file lists
// (view_scene.h), shows them and turns each by its rate, seen by a camera from the file's eye, aim
// and field of view with the file's camera preset. With --frames and --out it renders N frames on
// the fixed frame time once every model has loaded (or failed to), writes the last one to F.png
// (through a temporary file beside it, renamed once written) and ends. A window close or SIGTERM
// ends it. The engine's warning and error lines reach the standard error stream; a model that does
// not load is left out, and a texture a model names that does not load is left off it, each with a
// line of the viewer's own. --debug sets the creation record's debug flag; the instance then writes
// all its lines and reads its own options (--rpc_port) from the command line.
//
// Exit status: 0 done; 1 a refused scene file, a failed window, instance or render module, or a
// frame that could not be written; 2 a wrong command line; 3 (with --frames) the frame was written,
// but a model or a texture the scene names did not load.

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "runtime/tov/tools/view/view_scene.h"
#include "zu/tov/behavior.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace fs = std::filesystem;
namespace win = platform::window;

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kWarningLevel = 300;   // the engine's lines from warnings up
constexpr float kPi = 3.14159265358979f;

void say(const std::string& line) { std::fprintf(stderr, "tov_view: %s\n", line.c_str()); }

struct Options {
  fs::path scene;
  int frames = 0;   // 0: run until closed
  fs::path out;
  bool debug = false;
};

int usage(const std::string& why) {
  say(why);
  std::fprintf(stderr, "usage: tov_view SCENE.json [--frames N --out F.png] [--debug]\n");
  return 2;
}

// False (with the line said) for a command line the viewer does not take.
bool readOptions(int argc, char** argv, Options& o, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--frames") {
      if (!hasValue) return why = "--frames needs a number", false;
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 1 || n > 1000000) return why = "--frames takes a number from 1 to 1000000", false;
      o.frames = int(n);
    } else if (arg == "--out") {
      if (!hasValue) return why = "--out needs a file name", false;
      o.out = argv[++i];
    } else if (arg == "--debug") {
      o.debug = true;
    } else if (arg == "--rpc_port") {
      // The instance's own option, which it reads from the command line in debug mode.
      if (hasValue) ++i;
    } else if (arg.rfind("--", 0) == 0 || !o.scene.empty()) {
      return why = "unknown argument " + arg, false;
    } else {
      o.scene = arg;
    }
  }
  if (o.scene.empty()) return why = "no scene file given", false;
  if ((o.frames == 0) != o.out.empty()) return why = "--frames and --out go together", false;
  if (!o.out.empty() && o.out.extension() != ".png") return why = "--out takes a .png file", false;
  return true;
}

// A packed value of the property "hide": 0 shows the actor.
tov::PackVar packedInteger(const char* text) {
  tov::Memory* block = nullptr;
  if (tovPackParseJson(text, &block) != tovSUCCESS) return {};
  void* bytes = nullptr;
  tovGetMemoryPointer(block, &bytes);
  return tov::PackVar(block, tovPackCheck(bytes, tovGetMemorySize(block)));
}

// The relative names of the textures a baked model lists (its "textures", each entry's "relative"),
// read from the model's file through the checked pack cursor; none for a file that cannot be read.
std::vector<std::string> textureNames(const std::string& modelPath) {
  std::vector<std::string> names;
  tov::Memory* block = nullptr;
  if (tovReadFile((modelPath + ".scn").c_str(), &block) != tovSUCCESS) return names;
  void* bytes = nullptr;
  tovGetMemoryPointer(block, &bytes);
  const tov::Key texturesKey("textures"), relativeKey("relative");
  tovPackReadResult list{};
  const void* entry = tovPackReadOne(tovPackFind(tovPackCheck(bytes, tovGetMemorySize(block)), &texturesKey), &list);
  for (int64_t n = list.type == 9 ? list.value.i : 0; n > 0 && entry; --n, entry = tovPackNext(entry, 1)) {
    tovPackReadResult name{};
    tovPackReadOne(tovPackFind(entry, &relativeKey), &name);
    if (name.type == 6 && name.value.p) names.emplace_back(static_cast<const char*>(name.value.p));
  }
  tovMemoryRelease(block);
  return names;
}

// A model's file as the engine takes it: an absolute path as it is, any other below the workspace
// (the scene file's folder).
std::string enginePath(const std::string& file) { return fs::path(file).is_absolute() ? file : "ws://" + file; }

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

// The texture files of a model that the engine cannot make a texture of: each name as the engine's
// loader takes it (beside the model, ".txb" appended unless it ends in ".txb" or ".ies"; movies are
// no texture files), read and made into a texture by the same reader, and destroyed again.
std::vector<std::string> unloadableTextures(zvkInstanceData* zvk, const std::string& modelFile) {
  std::vector<std::string> failed;
  const std::string folder = fs::path(modelFile).parent_path().string();
  for (const std::string& name : textureNames(enginePath(modelFile))) {
    if (endsWith(name, ".mov") || endsWith(name, ".avi") || endsWith(name, ".mp4")) continue;
    std::string file = (folder.empty() ? name : folder + "/" + name);
    if (!endsWith(file, ".txb") && !endsWith(file, ".ies")) file += ".txb";
    if (endsWith(file, ".ies")) continue;   // a light profile always becomes a texture
    tov::Memory* block = nullptr;
    bool made = false;
    if (tovReadFile(enginePath(file).c_str(), &block) == tovSUCCESS) {
      void* bytes = nullptr;
      tovGetMemoryPointer(block, &bytes);
      zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE, {}, tovGetMemorySize(block), bytes, file.c_str()};
      zvkTextureData* texture = nullptr;
      made = zvk && zvkCreateTextureFromFileImage(zvk, &args, &texture) == zvkSUCCESS;
      if (made) zvkDestroyTexture(texture);
      tovMemoryRelease(block);
    }
    if (!made) failed.push_back(file);
  }
  return failed;
}

// The host inside the frame: makes the camera and starts the loads at its start, then each frame
// shows what has loaded, turns the models and counts the frames of a --frames run.
class ViewerHost final : public tov::UserBehavior<ViewerHost> {
public:
  ViewerHost(tov::Instance* instance, win::Window* window, const tovview::Scene& scene, const Options& options,
             fs::path shot)
      : instance_(instance), window_(window), scene_(scene), options_(options), shot_(std::move(shot)) {}

  // Set once the run is over (after the frame of the screenshot, or when the camera cannot be made).
  std::atomic<bool> finished{false};
  std::atomic<bool> failed{false};
  // Set when a model or a texture the scene names did not load.
  std::atomic<bool> incomplete{false};

  void onStart() override {
    makeCamera();
    loads_.resize(scene_.models.size());
    for (size_t i = 0; i < scene_.models.size(); ++i) {
      const std::string path = enginePath(scene_.models[i].file);
      const tovResourceArgs args{tovRESOURCE_ARGS_VERSION, path.c_str(), 2, nullptr, nullptr};
      if (tovLoadResource(*instance_, &args, &loads_[i].handle) != tovSUCCESS) leaveOut(i);
    }
    tov::UserBehavior<ViewerHost>::onStart();
  }

  void onUpdate() override {
    if (finished.load()) return;
    if (!settle()) return;
    // Frames are counted, and models turned, from the first frame after every load settled.
    ticks_ += instance_->getDeltaTick();
    ++frame_;
    const float seconds = float(ticks_) / float(instance_->getTickPerSecond());
    for (size_t i = 0; i < loads_.size(); ++i)
      if (loads_[i].transform) place(i, scene_.models[i].turnRate * seconds);
    if (options_.frames == 0) return;
    if (frame_ == options_.frames) tovSaveScreenShot(*instance_, shot_.c_str());
    if (frame_ > options_.frames) finish(false);
  }

  void onDestroy() override {
    for (Load& load : loads_)
      if (load.handle) tovReleaseReference(load.handle);
    loads_.clear();
    if (camera_) tovReleaseReference(camera_);
    camera_ = nullptr;
    tov::UserBehavior<ViewerHost>::onDestroy();
  }

private:
  struct Load {
    tovHandleData* handle = nullptr;
    bool settled = false;
    tov::Transform* transform = nullptr;   // once shown
  };

  void makeCamera() {
    if (tovCreateNode(*instance_, 1, &camera_) != tovSUCCESS) return finish(true, "the camera could not be made");
    tov::Node* node = tovHandle_node(camera_);
    auto* camera = node ? reinterpret_cast<tov::Camera2*>(node->_getPieceByTypeImpl(tov::CAMERA_PIECE)) : nullptr;
    tov::SceneRenderer2* renderer = instance_->getSceneRenderer();
    if (!camera || !renderer) return finish(true, "the camera could not be made");
    const auto& e = scene_.eye;
    const auto& a = scene_.aim;
    camera->lookAt({e[0], e[1], e[2], 1}, {a[0], a[1], a[2], 1}, {0, 1, 0, 0});
    camera->setVFov({scene_.fov * kPi / 180.0f});
    if (!scene_.preset.empty()) {
      if (tovIsFileExists(("ws://presets/" + scene_.preset + ".yaml").c_str()))
        camera->setPreset(scene_.preset.c_str());
      else
        say("the preset " + scene_.preset + " is not in " + (options_.scene.parent_path() / "presets").string() +
            "; the camera keeps the engine's settings");
    }
    renderer->setCurrentCamera(camera);
  }

  // True once every load has settled: a loaded model is shown, a failed one left out.
  bool settle() {
    bool all = true;
    for (size_t i = 0; i < loads_.size(); ++i) {
      Load& load = loads_[i];
      if (load.settled) continue;
      const tovStatus status = tovWaitResource(load.handle, 0);
      if (status == tovERROR_NOT_READY) {
        all = false;
      } else if (status != tovSUCCESS || !show(i)) {
        leaveOut(i);
      }
    }
    return all;
  }

  bool show(size_t i) {
    Load& load = loads_[i];
    load.settled = true;
    tov::Node* node = tovHandle_node(load.handle);
    tov::Piece* actor = node ? node->_getPieceByTypeImpl(tov::ACTOR_PIECE) : nullptr;
    if (!actor || !actor->setPropertyValue(tov::Key("hide"), packedInteger("0"))) return false;
    load.transform = static_cast<tov::Transform*>(node->_getPieceByTypeImpl(tov::TRANSFORM_PIECE));
    if (!load.transform) load.transform = tov::Transform::createTransform(node);
    if (!load.transform) return false;
    place(i, 0);
    for (const std::string& file : unloadableTextures(tovGetDrawHandle(*instance_), scene_.models[i].file)) {
      say("the texture " + file + " of the model " + scene_.models[i].file + " could not be loaded; the model is drawn without it");
      incomplete.store(true);
    }
    return true;
  }

  void leaveOut(size_t i) {
    Load& load = loads_[i];
    load.settled = true;
    load.transform = nullptr;
    if (load.handle) {
      tovDestroyResource(load.handle);
      tovReleaseReference(load.handle);
      load.handle = nullptr;
    }
    say("the model " + scene_.models[i].file + " could not be loaded; it is left out");
    incomplete.store(true);
  }

  // The model at its position, turned about the vertical axis by `degrees`.
  void place(size_t i, float degrees) {
    const float r = degrees * kPi / 180.0f, c = std::cos(r), s = std::sin(r);
    const auto& p = scene_.models[i].position;
    const tov::Matrix m{{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, p[0], p[1], p[2], 1}};
    loads_[i].transform->setLocalMatrix(m);
  }

  void finish(bool failure, const std::string& why = {}) {
    if (!why.empty()) say(why);
    failed.store(failure);
    finished.store(true);
    window_->postMessage(win::kMsgUser);
  }

  tov::Instance* instance_;
  win::Window* window_;
  const tovview::Scene& scene_;
  const Options& options_;
  const fs::path shot_;
  tovHandleData* camera_ = nullptr;
  std::vector<Load> loads_;
  int frame_ = 0;
  int64_t ticks_ = 0;
};

// A temporary file, removed when the run ends without renaming it.
struct ScopedTemporary {
  fs::path path;
  ~ScopedTemporary() {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
  }
};

int run(const Options& options) {
  tovview::Scene scene;
  std::string error;
  if (!tovview::readSceneFile(options.scene, scene, error)) {
    say(error);
    return 1;
  }
  std::error_code ec;
  const fs::path folder = fs::absolute(options.scene, ec).parent_path();
  // The frame is written beside --out's file under a name of its own, and renamed once complete.
  ScopedTemporary shot;
  if (!options.out.empty())
    shot.path = fs::absolute(options.out, ec).parent_path() /
                ("." + options.out.stem().string() + ".tov_view-" + std::to_string(getpid()) + ".png");

  std::unique_ptr<win::Window> window = win::Window::create(win::WindowDesc{"tov_view", kWidth, kHeight});
  if (!window) {
    say("no window could be opened");
    return 1;
  }
  tovCreateInstanceArgs args{};
  args.version = tovCREATE_INSTANCE_ARGS_VERSION;
  const std::string workspace = folder.string();
  args.workspaceDir = workspace.c_str();
  args.hwnd = window.get();
  args.width = kWidth;
  args.height = kHeight;
  args.debugMode = options.debug ? 1 : 0;
  args.asyncLoaderWorkers = -1;
  args.asyncLoaderQueueCapacity = 64;
  tovInstanceData* data = nullptr;
  if (tovCreateInstance(&args, &data) != tovSUCCESS) {
    say("the engine instance could not be made");
    return 1;
  }
  // Debug mode writes every line; otherwise the warnings and errors are shown.
  if (!options.debug) tovSetLogLevelThreshold(kWarningLevel);
  tov::Instance* instance = tov::Instance::castTo(data);
  instance->enableRenderModule();
  tov::SceneRenderer2* renderer = instance->getSceneRenderer();
  if (!renderer || renderer->getPBRScreenWidth() == 0) {
    say("the render module could not be enabled");
    tovDestroyInstance(data);
    return 1;
  }
  if (options.frames) instance->setDeltaTickFixed(true);

  zuGrab<ViewerHost> host(new ViewerHost(instance, window.get(), scene, options, shot.path));
  host->create(instance);

  // The window's messages go to the engine first; a close (the window's button, SIGTERM, SIGINT)
  // ends the run.
  bool closed = false;
  while (!closed && !host->finished.load()) {
    window->waitMessage(50);
    win::MessageRecord m;
    while (window->peekMessage(m, true)) {
      tovWindowProc(data, window.get(), m.message, m.wParam, m.lParam);
      if (m.message == win::kMsgClose || m.message == win::kMsgQuit) closed = true;
    }
    window->refreshState();
  }
  const bool failed = host->failed.load();
  const bool incomplete = host->incomplete.load();
  tovDestroyInstance(data);
  host = nullptr;
  if (!options.frames) return failed ? 1 : 0;
  if (failed) return 1;
  if (closed) {
    say("closed before frame " + std::to_string(options.frames) + "; nothing is written");
    return 1;
  }
  if (!fs::is_regular_file(shot.path, ec)) {
    say("the frame could not be written to " + options.out.string());
    return 1;
  }
  fs::rename(shot.path, options.out, ec);
  if (ec) {
    say("the frame could not be written to " + options.out.string() + ": " + ec.message());
    return 1;
  }
  shot.path.clear();
  return incomplete ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string why;
  if (!readOptions(argc, argv, options, why)) return usage(why);
  return run(options);
}
