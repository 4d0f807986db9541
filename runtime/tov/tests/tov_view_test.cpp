// The scene viewer: its scene-file reader (what it takes, what it refuses and the line it says), and
// the program itself run as a process on the baked sky scene: exit statuses, bad input, the frames
// it writes and nothing else, the end on SIGTERM, and the debug tools as a user drives them (the
// camera jack with xdotool in a real window, the debug listener with curl).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/gfx/tests/baked_levels.h"
#include "engine/zvk/tests/golden_image.h"
#include "qel_build_paths.h"
#include "runtime/tov/tools/view/view_scene.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---- the reader ----

TEST(ViewSceneReader, TakesEveryKeyAndFillsTheDefaults) {
  tovview::Scene scene;
  std::string error;
  ASSERT_TRUE(tovview::parseScene(R"({
      "models": [{"file": "ground.fbx"},
                 {"file": "sub/craft.fbx", "position": [1, -2.5, 3], "turnRate": -45}],
      "camera": {"eye": [0, 4, 12], "aim": [0, 2, 0], "fov": 40},
      "preset": "sky3d"})",
                                  "s.json", scene, error))
      << error;
  ASSERT_EQ(scene.models.size(), 2u);
  EXPECT_EQ(scene.models[0].file, "ground.fbx");
  EXPECT_EQ(scene.models[0].position, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(scene.models[0].turnRate, 0);
  EXPECT_EQ(scene.models[1].file, "sub/craft.fbx");
  EXPECT_EQ(scene.models[1].position, (std::array<float, 3>{1, -2.5f, 3}));
  EXPECT_EQ(scene.models[1].turnRate, -45);
  EXPECT_EQ(scene.eye, (std::array<float, 3>{0, 4, 12}));
  EXPECT_EQ(scene.aim, (std::array<float, 3>{0, 2, 0}));
  EXPECT_EQ(scene.fov, 40);
  EXPECT_EQ(scene.preset, "sky3d");

  // No models and no preset: a camera over nothing, with the engine's settings.
  ASSERT_TRUE(tovview::parseScene(R"({"models": [], "camera": {"eye": [0, 0, 1], "aim": [0, 0, 0], "fov": 1}})",
                                  "s.json", scene, error))
      << error;
  EXPECT_TRUE(scene.models.empty());
  EXPECT_TRUE(scene.preset.empty());
}

struct ViewSceneRefusal {
  const char* what;
  std::string text;
  const char* line;
};

TEST(ViewSceneReader, RefusesWithALineNamingTheFileAndTheKey) {
  const char* camera = R"("camera": {"eye": [0, 0, 1], "aim": [0, 0, 0], "fov": 40})";
  const std::string good = std::string("{\"models\": [], ") + camera;
  const ViewSceneRefusal rows[] = {
      {"not JSON", "{\"models\": [", "s.json: not JSON: "},
      {"no object", "[1, 2]", "s.json: (top): an object is expected"},
      {"unknown key at the top", "{\"model\": []}", "s.json: model: unknown key"},
      {"models missing", "{\"camera\": {}}", "s.json: models: missing"},
      {"models not a list", "{\"models\": {}}", "s.json: models: a list is expected"},
      {"a model not an object", "{\"models\": [3]}", "s.json: models[0]: an object is expected"},
      {"unknown model key", "{\"models\": [{\"file\": \"a\", \"colour\": 1}]}", "s.json: models[0].colour: unknown key"},
      {"file missing", "{\"models\": [{\"position\": [0, 0, 0]}]}", "s.json: models[0].file: missing"},
      {"file not a text", "{\"models\": [{\"file\": 7}]}", "s.json: models[0].file: a text is expected"},
      {"file empty", "{\"models\": [{\"file\": \"\"}]}", "s.json: models[0].file: the text is empty"},
      {"position of two", "{\"models\": [{\"file\": \"a\", \"position\": [1, 2]}]}",
       "s.json: models[0].position: a list of 3 numbers is expected"},
      {"position holds a text", "{\"models\": [{\"file\": \"a\", \"position\": [1, \"2\", 3]}]}",
       "s.json: models[0].position[1]: a number is expected"},
      {"turn rate a text", "{\"models\": [{\"file\": \"a\", \"turnRate\": \"fast\"}]}",
       "s.json: models[0].turnRate: a number is expected"},
      {"turn rate beyond a float", "{\"models\": [{\"file\": \"a\", \"turnRate\": 1e300}]}",
       "s.json: models[0].turnRate: the number is out of range"},
      {"camera missing", "{\"models\": []}", "s.json: camera: missing"},
      {"camera not an object", "{\"models\": [], \"camera\": [0]}", "s.json: camera: an object is expected"},
      {"unknown camera key", "{\"models\": [], \"camera\": {\"up\": [0, 1, 0]}}", "s.json: camera.up: unknown key"},
      {"eye missing", "{\"models\": [], \"camera\": {\"aim\": [0, 0, 0], \"fov\": 40}}", "s.json: camera.eye: missing"},
      {"fov missing", "{\"models\": [], \"camera\": {\"eye\": [0, 0, 1], \"aim\": [0, 0, 0]}}",
       "s.json: camera.fov: missing"},
      {"fov of 180", "{\"models\": [], \"camera\": {\"eye\": [0, 0, 1], \"aim\": [0, 0, 0], \"fov\": 180}}",
       "s.json: camera.fov: a number above 0 and below 180 is expected"},
      {"fov of 0", "{\"models\": [], \"camera\": {\"eye\": [0, 0, 1], \"aim\": [0, 0, 0], \"fov\": 0}}",
       "s.json: camera.fov: a number above 0 and below 180 is expected"},
      {"aim on the eye", "{\"models\": [], \"camera\": {\"eye\": [1, 2, 3], \"aim\": [1, 2, 3], \"fov\": 40}}",
       "s.json: camera.aim: the aim is the eye's own point"},
      {"preset not a text", good + ", \"preset\": 1}", "s.json: preset: a text is expected"},
      {"preset a path", good + ", \"preset\": \"../sky3d\"}", "s.json: preset: a preset's name is expected, not a path"},
  };
  for (const ViewSceneRefusal& row : rows) {
    tovview::Scene scene;
    scene.preset = "untouched";
    std::string error;
    EXPECT_FALSE(tovview::parseScene(row.text, "s.json", scene, error)) << row.what;
    EXPECT_EQ(error.rfind(row.line, 0), 0u) << row.what << ": " << error;
    EXPECT_EQ(scene.preset, "untouched") << row.what;   // a refused file changes nothing
  }
}

TEST(ViewSceneReader, RefusesAMissingFileAndAFolder) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("view_reader_" + std::to_string(getpid()));
  fs::create_directories(dir / "folder.json");
  tovview::Scene scene;
  std::string error;
  EXPECT_FALSE(tovview::readSceneFile(dir / "none.json", scene, error));
  EXPECT_EQ(error, (dir / "none.json").string() + ": no such file");
  EXPECT_FALSE(tovview::readSceneFile(dir / "folder.json", scene, error));
  EXPECT_EQ(error, (dir / "folder.json").string() + ": not a file");
  std::ofstream(dir / "bad.json") << "{\"models\": [], \"camera\": 5}";
  EXPECT_FALSE(tovview::readSceneFile(dir / "bad.json", scene, error));
  EXPECT_EQ(error, (dir / "bad.json").string() + ": camera: an object is expected");
  fs::remove_all(dir);
}

// ---- the sky scene's textures ----

// The sky scene's two colour textures as the baker wrote them (the craft's paint 256 x 256, the
// grass 512 x 512), in both files of each: in sRGB, with every level down to 1 x 1, each level's
// texel the mean in linear light of its four parents (within one 8-bit step).
TEST(ViewSkyTextures, AreSrgbWithTheirWholeMipChain) {
  const struct {
    const char* file;
    uint32_t side, levels;
    const char* format;
  } rows[] = {{"sky_craft.dds.txb", 256, 9, "R8G8B8A8_SRGB"},
              {"sky_craft.dds", 256, 9, "DXGI 29"},
              {"sky_ground.dds.txb", 512, 10, "R8G8B8A8_SRGB"},
              {"sky_ground.dds", 512, 10, "DXGI 29"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const gfx::testing::BakedLevels t = gfx::testing::readBakedLevels(fs::path(QEL_VIEW_DATA_DIR) / row.file);
    EXPECT_EQ(t.format, row.format);
    EXPECT_EQ(t.width, row.side);
    EXPECT_EQ(t.height, row.side);
    ASSERT_EQ(t.levels.size(), row.levels);
    EXPECT_EQ(t.levels.back().size(), 4u);
    EXPECT_EQ(gfx::testing::bakedLevelsOffTheMean(t, true), 0u);
  }
}

// ---- the program ----

// A frame the viewer wrote, as RGBA; empty when it cannot be read.
struct ViewFrame {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

ViewFrame viewReadFrame(const fs::path& path) {
  ViewFrame f;
  if (!zvk::testing::readPng(path.string(), f.rgba, f.width, f.height)) f = {};
  return f;
}

struct ViewRun {
  int status = -1;   // the exit status; -1 when it did not exit by itself
  std::string out, err;
};

// How often the text holds the line.
size_t viewLineCount(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

std::string viewFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below the folder, as paths relative to it.
std::set<std::string> viewFilesBelow(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

// The form of the viewer's built-in cube maps: the one its device picks (BC6H on the software GPU),
// or the RGBA16F images forced.
enum class ViewCubemaps { Device, Rgba16f };
// The viewer's window: its own size, or half as wide and high (a quarter of the pixels to draw) for
// the rows whose point is not the picture's size.
enum class ViewWindow { Full, Half };

// Each case runs the viewer on a copy of the sky scene's folder, so that what it writes (its log in
// debug mode lies beside the workspace) stays in the case's own folder.
class ViewerProgram : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("view_program_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::copy(QEL_VIEW_DATA_DIR, root_ / "view", fs::copy_options::recursive);
    scene_ = root_ / "view" / "sky3d.scene.json";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Starts the viewer with the arguments (and extra environment entries); its pid, or -1. The GL
  // driver draws on one thread of its own: the frames are the same, the run costs less CPU, and a
  // frame takes about as long on any machine (the camera jack's drag lands before its frame is
  // written). Unless the row asks for the device's form, the viewer's built-in cube maps are made
  // from their RGBA16F images (the same colours, sampled several times faster than BC6H).
  pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
              ViewCubemaps cubemaps = ViewCubemaps::Rgba16f, ViewWindow window = ViewWindow::Full) {
    std::vector<std::string> all{QEL_VIEW_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"LP_NUM_THREADS=1"};
    std::string preloads;
    if (cubemaps == ViewCubemaps::Rgba16f) preloads = QEL_VIEW_RGBA16F_CUBEMAPS;
    if (window == ViewWindow::Half) preloads += (preloads.empty() ? "" : ":") + QEL_VIEW_HALF_WINDOW;
    if (!preloads.empty()) {
      const char* preload = std::getenv("LD_PRELOAD");
      env.push_back("LD_PRELOAD=" + preloads + (preload && *preload ? std::string(":") + preload : ""));
#if defined(__SANITIZE_ADDRESS__)
      // The address checker's runtime then comes second in the viewer's libraries, which it allows.
      const char* asan = std::getenv("ASAN_OPTIONS");
      env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                    "verify_asan_link_order=0");
#endif
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The entries given replace the inherited ones of their names.
    envText_.clear();
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& own : env) replaced = replaced || entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
      if (!replaced) envText_.push_back(entry);
    }
    envText_.insert(envText_.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envText_) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (root_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // Waits for the process (killing it past the limit) and reads what it said.
  ViewRun finish(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(600)) {
    ViewRun run;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = viewFileText(root_ / "stdout.txt");
    run.err = viewFileText(root_ / "stderr.txt");
    return run;
  }
  ViewRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
             ViewCubemaps cubemaps = ViewCubemaps::Rgba16f, ViewWindow window = ViewWindow::Full) {
    const pid_t pid = start(args, env, cubemaps, window);
    EXPECT_GT(pid, 0);
    return pid > 0 ? finish(pid) : ViewRun{};
  }
    // The files of the output folder (the case's root holds the process's own two).
  std::vector<std::string> written() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_ / "out")) out.push_back(e.path().filename().string());
    return out;
  }
  fs::path outDir() {
    fs::create_directories(root_ / "out");
    return root_ / "out";
  }
  void writeScene(const std::string& text) { std::ofstream(scene_, std::ios::trunc) << text; }

  // An X server (Xvfb) on a display it picks itself, stopped with the guard; the display's number is
  // empty when none started.
  struct XServer {
    pid_t pid = -1;
    std::string display;
    ~XServer() {
      if (pid <= 0) return;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  };
  void startXServer(XServer& x) {
    // Xvfb writes the number of the display it took to the pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::string fd = std::to_string(pipeFds[1]);
    std::vector<std::string> xargs{"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1600x900x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : xargs) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ / "xvfb.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(posix_spawn(&x.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') x.display += c;
    close(pipeFds[0]);
    ASSERT_FALSE(x.display.empty()) << viewFileText(root_ / "xvfb.txt");
  }

  // Runs a tool to its end (killed past the limit) with its standard output in `out`; its exit
  // status, or -1.
  int runTool(std::vector<std::string> args, const fs::path& out, const std::vector<std::string>& env = {},
              std::chrono::seconds limit = std::chrono::seconds(180)) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits until the debug log beside the workspace `view` says that frames are drawn from the
  // viewer's camera.
  bool waitForFrames(const fs::path& view) {
    const fs::path log = view.parent_path() / "logs" / "tov.log";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (viewFileText(log).find("<camera changed>") == std::string::npos) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  fs::path root_, scene_;
  std::vector<std::string> envText_;
};

TEST_F(ViewerProgram, WrongCommandLinesEndWithStatusTwoAndTheUsage) {
  const std::vector<std::vector<std::string>> rows = {
      {},
      {scene_.string(), "--frames"},
      {scene_.string(), "--frames", "0", "--out", "a.png"},
      {scene_.string(), "--frames", "x", "--out", "a.png"},
      {scene_.string(), "--frames", "3"},
      {scene_.string(), "--out", "a.png"},
      {scene_.string(), "--frames", "3", "--out", "a.bmp"},
      {scene_.string(), "--fullscreen"},
      {scene_.string(), scene_.string()},
  };
  for (const auto& args : rows) {
    const ViewRun r = run(args);
    std::string line;
    for (const std::string& a : args) line += a + " ";
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("usage: tov_view SCENE.json"), std::string::npos) << line << r.err;
  }
}

TEST_F(ViewerProgram, ARefusedSceneFileEndsWithStatusOneAndWritesNothing) {
  const fs::path out = outDir() / "frame.png";
  const struct {
    const char* text;
    std::string line;
  } rows[] = {
      {nullptr, "tov_view: " + (root_ / "view" / "none.json").string() + ": no such file\n"},
      {"{\"models\": [], \"camera\": {\"eye\": [0, 0, 1], \"aim\": [0, 0, 0], \"fov\": 40}, \"sky\": 1}",
       "tov_view: " + scene_.string() + ": sky: unknown key\n"},
      {"{\"models\": [{\"file\": 3}], \"camera\": {}}", "tov_view: " + scene_.string() + ": models[0].file: a text is expected\n"},
  };
  for (const auto& row : rows) {
    fs::path scene = root_ / "view" / "none.json";
    if (row.text) {
      writeScene(row.text);
      scene = scene_;
    }
    const ViewRun r = run({scene.string(), "--frames", "2", "--out", out.string()});
    EXPECT_EQ(r.status, 1) << row.line;
    EXPECT_EQ(r.err, row.line);
    EXPECT_TRUE(written().empty());
  }
}

// Beside the model that is not there, the craft named by an absolute path loads, textures and all.
TEST_F(ViewerProgram, AModelThatFailsIsLeftOutWithOneLineAndTheRestDraws) {
  writeScene(R"({"models": [{"file": "nowhere.fbx"}, {"file": ")" + (root_ / "view" / "sky_craft.fbx").string() + R"("}],
                 "camera": {"eye": [0, 4.5, 10], "aim": [0, 3.2, -6], "fov": 40}, "preset": "sky3d"})");
  const fs::path out = outDir() / "frame.png";
  const ViewRun r = run({scene_.string(), "--frames", "2", "--out", out.string()});
  // The frame is written, and the status says that the scene is not all there.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(viewLineCount(r.err, "tov_view: the model nowhere.fbx could not be loaded; it is left out\n"), 1u) << r.err;
  EXPECT_EQ(viewLineCount(r.err, "tov_view: the"), 1u) << r.err;
  // The frame is there, and nothing else: the temporary file became it.
  EXPECT_EQ(written(), std::vector<std::string>{"frame.png"});
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(zvk::testing::readPng(out.string(), rgba, w, h));
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 720u);
  EXPECT_EQ(viewFilesBelow(root_ / "view"), viewFilesBelow(QEL_VIEW_DATA_DIR));
}

// A damaged texture is named: the craft's emptied, the ground's cut in half. Each model is drawn
// without its texture, the viewer says once which file did not load, the engine's own error lines
// for the cut one (a line each time the engine tries it) are shown without --debug, and the status
// says that the scene is not all there.
TEST_F(ViewerProgram, ADamagedTextureIsNamedAndTheStatusSaysSo) {
  const fs::path view = root_ / "view";
  std::ofstream(view / "sky_craft.dds.txb", std::ios::trunc | std::ios::binary);
  const std::string ground = viewFileText(view / "sky_ground.dds.txb");
  std::ofstream(view / "sky_ground.dds.txb", std::ios::trunc | std::ios::binary) << ground.substr(0, ground.size() / 2);
  const fs::path out = outDir() / "frame.png";
  const ViewRun r = run({scene_.string(), "--frames", "1", "--out", out.string()});
  EXPECT_EQ(r.status, 3) << r.err;
  for (const char* model : {"sky_craft", "sky_ground"})
    EXPECT_EQ(viewLineCount(r.err, std::string("tov_view: the texture ") + model + ".dds.txb of the model " + model +
                                       ".fbx could not be loaded; the model is drawn without it\n"),
              1u)
        << r.err;
  EXPECT_GE(viewLineCount(r.err, "テクスチャ生成に失敗しました (-98: "), 1u) << r.err;
  EXPECT_EQ(written(), std::vector<std::string>{"frame.png"});
}

// The shipped scene as a user runs it (no --debug): every model and texture loads, so the viewer says
// nothing of its own and ends with status 0; in a sanitizer build the run also shows no report (the
// pack cursor of its property value, say, stays inside its block).
TEST_F(ViewerProgram, TheShippedSceneLoadsWholeWithNoLineOfTheViewersOwn) {
  const fs::path out = outDir() / "frame.png";
  const ViewRun r = run({scene_.string(), "--frames", "1", "--out", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("tov_view: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
  EXPECT_EQ(written(), std::vector<std::string>{"frame.png"});
}

// A copy of the bytes with each bit flipped with the given probability (a fuzzer's ratio: 0.001
// flips about 0.8 % of the bytes), drawn from a generator seeded with `seed`.
std::string flippedBits(std::string bytes, double ratio, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::bernoulli_distribution flip(ratio);
  for (char& c : bytes)
    for (int bit = 0; bit < 8; ++bit)
      if (flip(random)) c = char(uint8_t(c) ^ uint8_t(1u << bit));
  return bytes;
}

// The sky scene with its models and textures damaged by bit flips, copy k of each file (k = 1, 2 ...)
// flipped at the ratio 0.0005, 0.001, 0.005, 0.01 or 0.05 (k - 1 modulo 5 picks it) from a
// generator seeded with 1000 f + k, f = 1 to 4 for sky_ground.fbx.scn, sky_craft.fbx.scn,
// sky_ground.dds.txb and sky_craft.dds.txb. Each copy is drawn in two runs, one model damaged with
// the other model's texture (so that the damaged texture is read onto a model that loads): the
// ground's model with the craft's texture, then the craft's model with the ground's texture. Each run
// ends by itself with its frame written, status 0 (what was damaged was read and drawn as read) or
// 3 with a line of the viewer's own for each damaged file that did not load, and nothing else fails;
// in a sanitizer build no report. One copy of each by default; QEL_VIEW_DAMAGED_COPIES=N runs copies
// 1 to N (QEL_VIEW_DAMAGED_FIRST=K starts at K).
TEST_F(ViewerProgram, DamagedCopiesOfTheSkySceneDrawOrAreLeftOutWithALine) {
  const auto setting = [](const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
  };
  const int first = setting("QEL_VIEW_DAMAGED_FIRST", 1), copies = setting("QEL_VIEW_DAMAGED_COPIES", 1);
  const double ratios[] = {0.0005, 0.001, 0.005, 0.01, 0.05};
  const char* files[] = {"sky_ground.fbx.scn", "sky_craft.fbx.scn", "sky_ground.dds.txb", "sky_craft.dds.txb"};
  // The viewer's line for each file: a model is named as the scene names it, without ".scn".
  const std::string lines[] = {"tov_view: the model sky_ground.fbx could not be loaded; it is left out",
                               "tov_view: the model sky_craft.fbx could not be loaded; it is left out",
                               "tov_view: the texture sky_ground.dds.txb of the model sky_ground.fbx could not be loaded; "
                               "the model is drawn without it",
                               "tov_view: the texture sky_craft.dds.txb of the model sky_craft.fbx could not be loaded; "
                               "the model is drawn without it"};
  const size_t runs[2][2] = {{0, 3}, {1, 2}};   // the files damaged together
  const fs::path view = root_ / "view";
  std::vector<std::string> intact;
  for (const char* file : files) intact.push_back(viewFileText(view / file));
  for (int k = first; k < first + copies; ++k) {
    const double ratio = ratios[(k - 1) % 5];
    for (const auto& damaged : runs) {
      SCOPED_TRACE("copy " + std::to_string(k) + ", ratio " + std::to_string(ratio) + ": " + files[damaged[0]] + " and " +
                   files[damaged[1]]);
      for (size_t f = 0; f < 4; ++f) {
        const bool flip = f == damaged[0] || f == damaged[1];
        std::ofstream(view / files[f], std::ios::trunc | std::ios::binary)
            << (flip ? flippedBits(intact[f], ratio, 1000 * (f + 1) + uint64_t(k)) : intact[f]);
      }
      const fs::path out = outDir() / "frame.png";
      fs::remove(out);
      const ViewRun r = run({scene_.string(), "--frames", "1", "--out", out.string()});
      EXPECT_TRUE(r.status == 0 || r.status == 3) << r.status << "\n" << r.err;
      EXPECT_TRUE(fs::is_regular_file(out)) << r.err;
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
      // The viewer's own lines: at most one for each damaged file, none for another, and one at least
      // when the status says that something did not load.
      size_t named = 0;
      for (size_t f = 0; f < 4; ++f) {
        const size_t count = viewLineCount(r.err, lines[f] + "\n");
        EXPECT_LE(count, f == damaged[0] || f == damaged[1] ? 1u : 0u) << r.err;
        named += count;
        if (count) std::printf("copy %d (ratio %g): %s\n", k, ratio, lines[f].c_str());
      }
      EXPECT_EQ(viewLineCount(r.err, "tov_view: "), named) << r.err;
      EXPECT_EQ(named > 0, r.status == 3) << r.err;
      std::printf("copy %d (ratio %g), %s and %s damaged: status %d\n", k, ratio, files[damaged[0]], files[damaged[1]],
                  r.status);
    }
  }
}

TEST_F(ViewerProgram, SigtermEndsARunningViewerWithNothingWritten) {
  // In debug mode, so that its log (beside the workspace) tells when frames are being drawn.
  const pid_t pid = start({scene_.string(), "--debug"});
  ASSERT_GT(pid, 0);
  const fs::path log = root_ / "logs" / "tov.log";
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (viewFileText(log).find("<camera changed>") == std::string::npos && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const ViewRun r = finish(pid, std::chrono::seconds(30));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_EQ(r.status, 0) << r.err;
  std::printf("the viewer ended %.2f s after SIGTERM\n", seconds);
  EXPECT_EQ(viewFilesBelow(root_ / "view"), viewFilesBelow(QEL_VIEW_DATA_DIR));
}

// Pixels of the rectangle [x0, x1) x [y0, y1) whose colour differs by more than `tolerance` in a channel.
size_t viewPixelsApart(const ViewFrame& a, const ViewFrame& b, uint32_t x0, uint32_t y0,
                       uint32_t x1, uint32_t y1, int tolerance) {
  size_t apart = 0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      for (int k = 0; k < 3; ++k)
        if (std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])) > tolerance) {
          ++apart;
          break;
        }
  return apart;
}

// The engine's tests run in the engine's source folder. The sky scene's first frame in the viewer's
// window, and its 31st, by when the craft has turned 20 degrees, in the half-size window (640 x 360).
const char* const kViewSkyReference = "../runtime/tov/tests/data/view_sky3d.png";
const char* const kViewHalfTurnedReference = "../runtime/tov/tests/data/view_sky3d_turned_half.png";
constexpr int kViewTurnedFrame = 31;
// In the half-size window: where the craft stands (it turns inside this rectangle), and the rows of
// the far ground, the hills and the sky above it (above the craft's fin, at about 187).
constexpr uint32_t kViewHalfCraftBox[4] = {220, 170, 450, 290};
constexpr uint32_t kViewHalfFarRows = 160;

// The sky scene's first frame, its cube maps in the form the device picks, against its reference. In
// the half-size window (the turn's point is not the size), the 31st frame against its reference: the
// craft has turned since the first frame (its rectangle differs) and nothing else far away has moved
// (the rows of the hills and the sky are equal). The debug log of each run holds no error line.
TEST_F(ViewerProgram, TheSkySceneMatchesItsReferenceAndTheCraftTurns) {
  const fs::path first = outDir() / "sky1.png", halfFirst = outDir() / "half1.png",
                 turned = outDir() / "half31.png";
  // Each run in a workspace of its own, so that the logs stay apart.
  for (const char* other : {"second", "third"}) {
    fs::create_directories(root_ / other);
    fs::copy(root_ / "view", root_ / other / "view", fs::copy_options::recursive);
  }
  const ViewRun firstRun = run({scene_.string(), "--frames", "1", "--out", first.string(), "--debug"}, {},
                               ViewCubemaps::Device);
  ASSERT_EQ(firstRun.status, 0) << firstRun.err;
  const ViewRun halfFirstRun = run({(root_ / "second" / "view" / "sky3d.scene.json").string(), "--frames", "1",
                                    "--out", halfFirst.string(), "--debug"},
                                   {}, ViewCubemaps::Rgba16f, ViewWindow::Half);
  ASSERT_EQ(halfFirstRun.status, 0) << halfFirstRun.err;
  const ViewRun turnedRun = run({(root_ / "third" / "view" / "sky3d.scene.json").string(), "--frames",
                                 std::to_string(kViewTurnedFrame), "--out", turned.string(), "--debug"},
                                {}, ViewCubemaps::Rgba16f, ViewWindow::Half);
  ASSERT_EQ(turnedRun.status, 0) << turnedRun.err;
  for (const fs::path& log : {root_ / "logs" / "tov.log", root_ / "second" / "logs" / "tov.log",
                              root_ / "third" / "logs" / "tov.log"}) {
    const std::string text = viewFileText(log);
    EXPECT_NE(text.find("|INFO|"), std::string::npos) << log;   // the log is there
    EXPECT_EQ(text.find("|ERROR|"), std::string::npos) << log << ":\n" << text;
    // Both models' albedo textures are read in sRGB.
    EXPECT_EQ(text.find("アルベドテクスチャがsRGBとして読まれませんでした。"), std::string::npos) << log << ":\n" << text;
  }
  const ViewFrame frame1 = viewReadFrame(first), half1 = viewReadFrame(halfFirst), half31 = viewReadFrame(turned);
  ASSERT_EQ(frame1.width, 1280u);
  ASSERT_EQ(frame1.height, 720u);
  zvk::testing::compareWithReference(frame1.rgba, frame1.width, frame1.height, kViewSkyReference, "view_sky3d.png");
  for (const ViewFrame* half : {&half1, &half31}) {
    ASSERT_EQ(half->width, 640u);
    ASSERT_EQ(half->height, 360u);
  }
  zvk::testing::compareWithReference(half31.rgba, half31.width, half31.height, kViewHalfTurnedReference,
                                     "view_sky3d_turned_half.png");

  const uint32_t* box = kViewHalfCraftBox;
  const size_t boxArea = size_t(box[2] - box[0]) * (box[3] - box[1]);
  EXPECT_GT(viewPixelsApart(half1, half31, box[0], box[1], box[2], box[3], 8), boxArea / 20);
  // The engines' bloom reaches these rows faintly as the craft turns: within 1 or 2 of a step.
  EXPECT_EQ(viewPixelsApart(half1, half31, 0, 0, 640, kViewHalfFarRows, 2), 0u);
}

// Under an X server (Xvfb) the viewer draws into a real window: the same picture.
TEST_F(ViewerProgram, InARealWindowUnderXvfbTheSkySceneIsTheSame) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  XServer x;
  ASSERT_NO_FATAL_FAILURE(startXServer(x));
  const std::string display = x.display;

  const fs::path out = outDir() / "window.png";
  const ViewRun r = run({scene_.string(), "--frames", "1", "--out", out.string()},
                        {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11"});
  ASSERT_EQ(r.status, 0) << r.err;
  const ViewFrame frame = viewReadFrame(out);
  ASSERT_EQ(frame.width, 1280u);
  ASSERT_EQ(frame.height, 720u);
  zvk::testing::compareWithReference(frame.rgba, frame.width, frame.height, kViewSkyReference, "view_sky3d_xvfb.png");
}

// ---- the debug tools, driven as a user drives them ----

// The jack's turned view of the 31st frame, in the half-size window.
const char* const kViewJackReference = "../runtime/tov/tests/data/view_sky3d_jack.png";

// In a real window under Xvfb, xdotool holds Alt and drags the left button 198 pixels to the right:
// the camera jack turns the view round the aim point, and the 31st frame is drawn from it. In a
// second run the same drag is followed by Escape, which ends the jack: the 31st frame is the scene's
// own view (the reference of that frame), so the scene's camera came back exactly. The window is
// half the viewer's size, which the jack's point is not. The drag and the key take about 3 s; the 31
// frames on the driver's one thread take longer.
TEST_F(ViewerProgram, UnderXvfbAnAltDragTurnsTheCameraJackAndEscapeEndsIt) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool (scripts/install-deps installs it)";
  XServer x;
  ASSERT_NO_FATAL_FAILURE(startXServer(x));
  const std::vector<std::string> env{"DISPLAY=:" + x.display, "SDL_VIDEODRIVER=x11"};
  fs::create_directories(root_ / "second");
  fs::copy(root_ / "view", root_ / "second" / "view", fs::copy_options::recursive);

  struct Case {
    const char* name;
    fs::path view;
    bool escape;
    const char* reference;
    const char* saved;
  };
  const Case cases[] = {
      {"drag", root_ / "view", false, kViewJackReference, "view_sky3d_jack.png"},
      {"drag and escape", root_ / "second" / "view", true, kViewHalfTurnedReference, "view_sky3d_after_escape.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = outDir() / (std::string(c.escape ? "escape" : "drag") + ".png");
    const pid_t viewer = start({(c.view / "sky3d.scene.json").string(), "--debug", "--frames",
                                std::to_string(kViewTurnedFrame), "--out", out.string()},
                               env, ViewCubemaps::Rgba16f, ViewWindow::Half);
    ASSERT_GT(viewer, 0);
    ASSERT_TRUE(waitForFrames(c.view)) << viewFileText(root_ / "stderr.txt");
    const fs::path found = root_ / "window_id.txt";
    ASSERT_EQ(runTool({"xdotool", "search", "--sync", "--name", "^tov_view$"}, found, env), 0);
    std::string window = viewFileText(found);
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
    // The drag begins where the first move after the press is; each step waits a little, as a hand
    // would, so that every event reaches the window on its own.
    std::vector<std::string> drag{"xdotool", "mousemove", "--window", window, "320", "180", "sleep", "0.3",
                                  "keydown", "alt", "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
                                  "mousemove", "--window", window, "322", "180", "sleep", "0.3",
                                  "mousemove", "--window", window, "420", "180", "sleep", "0.3",
                                  "mousemove", "--window", window, "520", "180", "sleep", "0.3",
                                  "mouseup", "1", "sleep", "0.3", "keyup", "alt"};
    if (c.escape) drag.insert(drag.end(), {"sleep", "0.3", "key", "Escape"});
    ASSERT_EQ(runTool(drag, root_ / "xdotool.txt", env), 0) << viewFileText(root_ / "xdotool.txt.err");
    // The viewer is still drawing once the drag (and the key) are in, so its frame comes after them.
    siginfo_t running{};
    ASSERT_EQ(waitid(P_PID, id_t(viewer), &running, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(running.si_pid, 0) << "the viewer ended before the drag was done";
    const ViewRun r = finish(viewer);
    ASSERT_EQ(r.status, 0) << r.err;
    const ViewFrame frame = viewReadFrame(out);
    ASSERT_EQ(frame.width, 640u);
    ASSERT_EQ(frame.height, 360u);
    zvk::testing::compareWithReference(frame.rgba, frame.width, frame.height, c.reference, c.saved);
    const std::string log = viewFileText(c.view.parent_path() / "logs" / "tov.log");
    EXPECT_EQ(log.find("|ERROR|"), std::string::npos) << log;
  }
}

// A free loopback port, as the system hands one out.
int viewFreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) close(s);
  return port;
}

// The craft's turn about the vertical axis in degrees, from its transform's local matrix as
// "scenegraph.getPiecesFromNode" lists it; NaN when the reply has none.
double viewCraftTurn(const std::string& reply) {
  const std::string key = "\"/sky_craft:transform.local\":[";
  const size_t at = reply.find(key);
  if (at == std::string::npos) return std::nan("");
  double m[9] = {};
  const char* p = reply.c_str() + at + key.size();
  for (double& v : m) {
    char* end = nullptr;
    v = std::strtod(p, &end);
    if (end == p) return std::nan("");
    p = end + 1;
  }
  return std::atan2(m[8], m[0]) * 180.0 / 3.14159265358979;
}

// With --debug --rpc_port N the viewer's debug listener answers curl on loopback: the scene's nodes,
// a pause that stops the craft, and "runtime.frameForward" stepping exactly one frame (the craft turns
// by its rate times one fixed step, 20 degrees a second over 1/30 s) and writing that frame's image,
// of the window's size (the half-size window: the picture is not the point).
TEST_F(ViewerProgram, CurlListsTheNodesPausesAndStepsOneFrame) {
  if (!fs::exists("/usr/bin/curl")) GTEST_SKIP() << "no curl (scripts/install-deps installs it)";
  const int port = viewFreePort();
  ASSERT_GT(port, 0);
  const pid_t viewer = start({scene_.string(), "--debug", "--rpc_port", std::to_string(port)}, {},
                             ViewCubemaps::Rgba16f, ViewWindow::Half);
  ASSERT_GT(viewer, 0);
  struct StopViewer {
    pid_t pid;
    bool stopped = false;
    ~StopViewer() {
      if (stopped) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } stop{viewer};
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const auto call = [&](const std::string& method, const std::string& params = "") {
    std::string body = R"({"jsonrpc":"2.0","id":1,"method":")" + method + "\"";
    if (!params.empty()) body += ",\"params\":" + params;
    body += "}";
    const fs::path reply = root_ / "reply.txt";
    if (runTool({"curl", "-s", "--max-time", "120", "-X", "POST", "-H", "Content-Type: application/json", "-d", body, url},
                reply) != 0)
      return std::string("<no answer>");
    return viewFileText(reply);
  };
  const auto waitForReply = [&](const std::string& method, const std::string& params, const std::string& part) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    std::string reply;
    while ((reply = call(method, params)).find(part) == std::string::npos) {
      if (std::chrono::steady_clock::now() > limit) return reply;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return reply;
  };
  const std::string okTrue = R"("result":{"value":true,"status":0,"message":""})";

  // The nodes, once both models have loaded (in either order: the craft's is the smaller file).
  waitForReply("scenegraph.getAllNodes", "", "/sky_craft/craft");
  const std::string nodes = waitForReply("scenegraph.getAllNodes", "", "/sky_ground/ground");
  for (const char* node : {R"({"path":"/","type":"Node"})", R"({"path":"/camera","type":"Node","parent":"/"})",
                           R"({"path":"/sky_ground","type":"Node","parent":"/"})",
                           R"({"path":"/sky_ground/ground","type":"Node","parent":"/sky_ground"})",
                           R"({"path":"/sky_craft","type":"Node","parent":"/"})",
                           R"({"path":"/sky_craft/craft","type":"Node","parent":"/sky_craft"})"})
    EXPECT_NE(nodes.find(node), std::string::npos) << node << " in " << nodes;

  EXPECT_NE(call("runtime.pause", "[true]").find(okTrue), std::string::npos);
  EXPECT_NE(call("runtime.isPause").find(okTrue), std::string::npos);
  const double paused = viewCraftTurn(call("scenegraph.getPiecesFromNode", R"(["/sky_craft"])"));
  ASSERT_FALSE(std::isnan(paused));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(viewCraftTurn(call("scenegraph.getPiecesFromNode", R"(["/sky_craft"])")), paused);

  const fs::path step = outDir() / "step.png";
  EXPECT_NE(call("runtime.frameForward", "[\"" + step.string() + "\"]").find(okTrue), std::string::npos);
  const double stepped = viewCraftTurn(call("scenegraph.getPiecesFromNode", R"(["/sky_craft"])"));
  EXPECT_NEAR(stepped - paused, 20.0 / 30.0, 1e-3);
  EXPECT_NE(call("runtime.isPause").find(okTrue), std::string::npos);   // paused again after the step
  const ViewFrame frame = viewReadFrame(step);
  EXPECT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.height, 360u);
  EXPECT_EQ(written(), std::vector<std::string>{"step.png"});

  ASSERT_EQ(kill(viewer, SIGTERM), 0);
  const ViewRun r = finish(viewer, std::chrono::seconds(60));
  stop.stopped = true;
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
