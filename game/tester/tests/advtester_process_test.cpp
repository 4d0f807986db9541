// The built program run as an unattended test, as a tester starts it: a copy of qel with its
// libraries, the build's boot.dat and a "dev" inf.dat in a temporary folder, a fresh HOME, an
// offscreen window. The test's save data file is a copy of what a new user's play left: a child runs
// the program from a fresh start to the demo's first line and saves it in slot 2 as the save page
// does. The test list, written by writeTestList, names that copy; `qel -tdir tests -tctx ctx -tname
// demo-2` plays it for its half second from the saved line, writes 15 numbered PNGs of the window
// (the first matching its reference), ends with status 0 and leaves the player's own save data file
// in place again (its own slot there, the test's not).
// A replay run by the program in a child of this process, its captures set beside the picture the
// window showed after the same frame's present: the same RGB, the room and Mio in both; the replay
// over a data root without the room's picture writes another picture. A replay of demo02's street
// shows Mio where its script puts her.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/process_output.h"
#include "gui/tests/nmdw_fixture.h"
#include "game/tests/demo_start_director.h"
#include "game/tests/fresh_start_support.h"
#include "game/tester/tests/advtester_support.h"
#include "game/tester/tests/program_copy.h"
#include "game/app/gameapplication.h"
#include "game/app/gamesystem.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "platform/gpu/image_save.h"
#include "platform/gpu/swap_chain.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"
#include "game/app/savejob.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/db/database.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"
#include "game/player/adv_player.h"
#include "game/save/savedocument.h"
#include "game/save/saveslotwriter.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using testing::readText;

// The save data file a new user's first play leaves: a child process runs the program from a fresh
// start to the demo's first line and saves it in save slot `slot` through the slot save, then ends;
// the file's bytes (empty, with a failure, when the child did not save).
std::string freshStartSave(int slot) {
  constexpr int kWidth = kUnseenWindowWidth, kHeight = kUnseenWindowHeight;
  FreshStart start;
  start.prepare(kWidth, kHeight);
  if (::testing::Test::HasFatalFailure()) return {};
  EXPECT_EQ(fw::getApplication(), &Application::instance());
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    fw::setLogOutput(+[](int, const char*) {});
    std::unique_ptr<SaveSlotWriter> writer;
    testing::DemoStartDirector director(kWidth, kHeight, [&](AdventureView& view) {
      if (!writer) {
        if (!view.player()->isWaitingForReader()) return;
        // 2026-12-19 12:00 in Tokyo.
        writer = std::make_unique<SaveSlotWriter>(testing::DemoStartDirector::slotSources(view, 1797649200000));
        if (!writer->start(slot)) _exit(3);
        return;
      }
      if (!writer->step()) return;
      if (writer->hasFailed()) _exit(4);
      const std::string path = fw::db::Database::instance()->containerPath() + "\n";
      _exit(write(channel[1], path.data(), path.size()) == ssize_t(path.size()) ? 0 : 5);
    });
    director.run("", "the child never saved");
    _exit(2);
  }
  close(channel[1]);
  std::string path;
  pollfd wait{channel[0], POLLIN, 0};
  for (char byte = 0; poll(&wait, 1, 120000) > 0 && read(channel[0], &byte, 1) == 1 && byte != '\n';) path += byte;
  close(channel[0]);
  if (path.empty()) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
  EXPECT_FALSE(path.empty()) << "the child never saved";
  return path.empty() ? std::string() : readText(path);
}

// A PNG file's pixels, bytes r, g, b, a (empty when it cannot be read).
std::vector<uint8_t> readPicture(const fs::path& path, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgba;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgba;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) rgba.clear();
  width = image.width;
  height = image.height;
  return rgba;
}

TEST(AdvTesterProcess, ARunOfASavedTestWritesItsPicturesAndEndsWithStatusZero) {
  fw::testing::PackFolder folder;
  testing::ProgramCopy copy;
  copy.make(folder.path(), true, testing::kFirstStartWindow);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path& program = copy.program;

  // The test: a copy of the save a new user's play left at the demo's first line, in slot 2.
  constexpr int kTestSlot = 2;
  const std::string testSave = freshStartSave(kTestSlot);
  ASSERT_FALSE(testSave.empty());
  const fs::path tests = program / "tests";
  fs::create_directories(tests / "ctx");
  std::ofstream(tests / "ctx/udat_2.bin", std::ios::binary) << testSave;
  AdvValueStore saved;
  ASSERT_TRUE(loadPlayDataDocument(saved, testing::playDataIn((tests / "ctx/udat_2.bin").string(),
                                                     folder.path() + "/read/saved", kTestSlot)));
  const std::string savedLine = saved.playValues["__script_path__"] + ":" + saved.playValues["__script_pos__"];
  ASSERT_EQ(savedLine.rfind("demo/scr/demo01.xml:", 0), 0u) << savedLine;
  std::ofstream(tests / "tester-config.json") << R"({"width": 1280, "height": 750, "env": "linux"})";
  AdvTestEntry entry;
  entry.name = "demo-2";
  entry.original = "demo";
  entry.file = "udat_2.bin";
  entry.data = kTestSlot;
  entry.captureSeconds = 0.5f;
  ASSERT_TRUE(writeTestList({entry}, (tests / "ctx").string(), kTestListFile));
  // The player's own save data, another file the save service made (slot 1).
  AdvValueStore own;
  own.playValues = {{"__script_path__", "demo/scr/demo01.xml"}, {"__script_pos__", "13"}};
  const std::string playerSave = testing::saveDataFile(folder.path() + "/made/player", 1, makePlayDataDocument(own));
  const fs::path saveFile = copy.saveFile();
  std::ofstream(saveFile, std::ios::binary) << playerSave;

  std::optional<platform::os::Process> qel = copy.start({"-tdir", "tests", "-tctx", "ctx", "-tname", "demo-2"});
  ASSERT_TRUE(qel);
  const std::string errors = fw::testing::readErrorUntil(*qel, std::string(1, '\0'), std::chrono::seconds(150));
  const std::optional<int> status = qel->waitFor(30000);
  if (!status) qel->killTree();
  EXPECT_EQ(status, std::optional<int>(0)) << errors;
  EXPECT_NE(errors.find("reload pos " + savedLine), std::string::npos) << errors;

  const fs::path captures = tests / "linux/_temp/ctx/captures";
  size_t pictures = 0;
  for (const fs::directory_entry& item : fs::directory_iterator(captures)) pictures += item.path().extension() == ".png";
  EXPECT_EQ(pictures, 15u);
  EXPECT_TRUE(fs::exists(captures / "00014.png"));
  // The first picture is the first frame of play, before the page shows (QEL_UPDATE_GOLDEN=1 writes
  // its reference); by the last one the message window stands over the scene.
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> first = readPicture(captures / "00000.png", width, height);
  ASSERT_EQ(width, 1280u);
  ASSERT_EQ(height, 750u);
  nutmeg::testing::expectMatchesReference(first, width, height,
                                          QEL_SOURCE_ROOT + "/game/tester/tests/data/first_capture.png", 0.01);
  const std::vector<uint8_t> last = readPicture(captures / "00014.png", width, height);
  ASSERT_EQ(last.size(), first.size());
  const std::array<int, 3> panel = nutmeg::testing::pixelAt(last, width, 640, 640);
  EXPECT_NEAR(panel[0], 23, 8);
  EXPECT_NEAR(panel[1], 31, 8);
  EXPECT_NEAR(panel[2], 52, 8);
  // The player's file is back: its own slot, and not the test's.
  EXPECT_EQ(testing::playDataIn(saveFile.string(), folder.path() + "/read/own", 1), makePlayDataDocument(own));
  EXPECT_EQ(testing::playDataIn(saveFile.string(), folder.path() + "/read/test", kTestSlot), "");
  EXPECT_FALSE(fs::exists(saveFile.string() + AdvTester::kBackupSuffix));
}

// The picture the window showed after the present of the frame whose capture goes to `capture`,
// written beside it as "<capture>.presented.png": read by a job of the render thread, which runs right
// after that frame's present.
void readPresentedAfterThisFrame(const std::string& capture) {
  tovInvokeJobArgs args{};
  args.version = tovINVOKE_JOB_ARGS_VERSION;
  args.queue = 0;
  args.data = nullptr;
  args.wait = 0;
  tovInvokeJob(tovJob([capture](void*) {
                 zvk::Instance* gpu = tovGetDrawHandle(fw::tovwrap::instance());
                 platform::gpu::SwapChain* chain = gpu != nullptr ? zvkGetNativeSwapchainDX11(gpu) : nullptr;
                 std::vector<uint8_t> rgba;
                 uint32_t width = 0, height = 0;
                 if (chain != nullptr && chain->readPresentedImage(&rgba, &width, &height) == platform::gpu::kOk)
                   platform::gpu::savePngRgba8((capture + ".presented.png").c_str(), width, height, rgba.data(),
                                               size_t(width) * 4);
               }),
               &args);
}

// The program run in a child of this process as "qel" + `arguments` would run it, from a fresh start
// whose data root is the demo's, less the files named in `removed` (paths below the data root's
// "root/assets"); every screenshot the test mode asks for is followed by the read-back of the window.
// The child's status.
int runTestModeInChild(const std::vector<std::string>& arguments, const std::vector<std::string>& removed) {
  constexpr int kWidth = 640, kHeight = 360;
  FreshStart start;
  start.prepare(kWidth, kHeight);
  if (::testing::Test::HasFatalFailure()) return -1;
  // Unpacked now, with its digest: the start-up finds it in place and leaves it as it is.
  const std::string archive = readText(DEMO_BOOT_DAT);
  EXPECT_TRUE(fw::frame::unpackIfChanged(start.dataRoot, "bootdat_app", archive.data(), archive.size()));
  for (const std::string& name : removed) EXPECT_TRUE(fs::remove(fs::path(start.dataRoot) / "root/assets" / name)) << name;
  const pid_t pid = fork();
  if (pid == 0) {
    fw::setLogOutput(+[](int, const char*) {});
    std::vector<std::string> commandLine = arguments;
    commandLine.insert(commandLine.begin(), "qel");
    static std::atomic<bool> quitAsked{false};
    Application::instance().setSystemMaker([commandLine] {
      GameSystemParts parts;
      parts.tester = [commandLine] {
        AdvTesterHost host = AdvTesterHost::program();
        host.saveScreenShot = [shoot = host.saveScreenShot](const std::string& path) {
          shoot(path);
          readPresentedAfterThisFrame(path);
        };
        host.requestQuit = [quit = host.requestQuit](int status) {
          quit(status);
          quitAsked.store(true);
        };
        return std::make_unique<AdvTester>(commandLine, std::move(host));
      };
      return std::make_unique<GameSystem>(std::move(parts));
    });
    fw::setMainFrameMaker({&fw::frame::createRunnableMainFrame, &fw::frame::MainFrame::releaseInstance});
    // The test mode ends the run itself.
    _exit(fw::testing::runMainUntil([] { return quitAsked.load(); }, "the run did not end after the test mode's quit",
                                    "the test mode never asked to quit", std::chrono::seconds(150)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A test list in `folder`/tests/ctx with one test, `name`: the page at line `line` of `script`, saved
// in slot 2 of a save data file of its own, run for `seconds`. The arguments that run it.
std::vector<std::string> pageTest(const std::string& folder, const std::string& name, const std::string& script, int line,
                                  float seconds) {
  constexpr int kTestSlot = 2;
  AdvValueStore page;
  page.playValues = {{"__script_path__", script}, {"__script_pos__", std::to_string(line)}};
  const std::string testSave = testing::saveDataFile(folder + "/made/test", kTestSlot, makePlayDataDocument(page));
  const fs::path tests = fs::path(folder) / "tests";
  fs::create_directories(tests / "ctx");
  std::ofstream(tests / "ctx/udat_2.bin", std::ios::binary) << testSave;
  std::ofstream(tests / "tester-config.json") << R"({"width": 640, "height": 360, "env": "linux"})";
  AdvTestEntry entry;
  entry.name = name;
  entry.file = "udat_2.bin";
  entry.data = kTestSlot;
  entry.captureSeconds = seconds;
  EXPECT_TRUE(writeTestList({entry}, (tests / "ctx").string(), kTestListFile));
  return {"-tdir", tests.string(), "-tctx", "ctx", "-tname", name};
}

// Where a run of pageTest's list writes its pictures.
fs::path capturesOf(const std::string& folder) { return fs::path(folder) / "tests/linux/_temp/ctx/captures"; }

TEST(AdvTesterProcess, ARunsCapturesHoldTheFrameTheWindowShows) {
  fw::testing::PackFolder folder;
  // The test: the demo's first line.
  const std::vector<std::string> run = pageTest(folder.path(), "first-page", "demo/scr/demo01.xml", 13, 1.0f);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path captures = capturesOf(folder.path());
  // The last of the run's 30 pictures: the page over the room, Mio standing in it.
  const fs::path last = captures / "00029.png";

  ASSERT_EQ(runTestModeInChild(run, {}), 0);
  uint32_t width = 0, height = 0, shownWidth = 0, shownHeight = 0;
  const std::vector<uint8_t> captured = readPicture(last, width, height);
  const std::vector<uint8_t> shown = readPicture(last.string() + ".presented.png", shownWidth, shownHeight);
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  ASSERT_EQ(shownWidth, width);
  ASSERT_EQ(shownHeight, height);
  // The window shows its frame opaque; the frame keeps the alpha its blending left, so only the colours
  // are compared.
  int worst = 0;
  for (size_t i = 0; i < captured.size(); ++i)
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(captured[i]) - int(shown[i])));
  EXPECT_LE(worst, 2) << "the capture is not the frame the window showed";
  const std::array<int, 3> wall = nutmeg::testing::pixelAt(captured, width, 320, 100);
  const std::array<int, 3> shirt = nutmeg::testing::pixelAt(captured, width, 190, 200);
  EXPECT_NEAR(wall[0], 54, 12) << "the room's wall";
  EXPECT_NEAR(wall[1], 65, 12);
  EXPECT_NEAR(wall[2], 82, 12);
  EXPECT_NEAR(shirt[0], 193, 12) << "Mio's shirt";
  EXPECT_NEAR(shirt[1], 80, 12);
  EXPECT_NEAR(shirt[2], 77, 12);

  // Without the room's picture the same frame is another picture.
  const std::vector<uint8_t> withRoom = captured;
  ASSERT_EQ(runTestModeInChild(run, {"data_spec/adv/demo/bg/room.png"}), 0);
  const std::vector<uint8_t> withoutRoom = readPicture(last, width, height);
  ASSERT_EQ(withoutRoom.size(), withRoom.size());
  EXPECT_NE(nutmeg::testing::pixelAt(withoutRoom, width, 320, 100), wall);
}

// demo02's street after its two lines: Mio stays in the rain, standing left of the middle at the
// size she has in demo01's room. A run from a save at the scene's camera, its pictures searched for her
// red dress (rows of red well above green and blue, wider than a mouth: nothing else in the street is)
// above the message box and its name tag: the picture showing most of it holds a figure of her size,
// left of the middle.
TEST(AdvTesterProcess, InDemo02sStreetMioStandsWhereTheScriptPutsHer) {
  fw::testing::PackFolder folder;
  const std::vector<std::string> run = pageTest(folder.path(), "street", "demo/scr/demo02.xml", 11, 3.0f);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(runTestModeInChild(run, {}), 0);

  constexpr int kBoxTop = 230;  // the name tag's top, the message box below it
  struct Dress {
    int pixels = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  } most;
  for (const auto& file : fs::directory_iterator(capturesOf(folder.path()))) {
    if (file.path().extension() != ".png" || file.path().filename().string().find(".presented") != std::string::npos)
      continue;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> picture = readPicture(file.path(), width, height);
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 360u);
    Dress dress;
    const auto red = [&](int x, int y) {
      const std::array<int, 3> p = nutmeg::testing::pixelAt(picture, width, x, y);
      return p[0] >= p[1] + 60 && p[0] >= p[2] + 60;
    };
    for (int y = 0; y < kBoxTop; ++y) {
      int inRow = 0;
      for (int x = 0; x < int(width); ++x) inRow += red(x, y);
      if (inRow < 40) continue;  // the mouths' row, not the dress's (70 wide)
      for (int x = 0; x < int(width); ++x) {
        if (!red(x, y)) continue;
        ++dress.pixels;
        dress.left = std::min(dress.left, x);
        dress.right = std::max(dress.right, x);
        dress.top = std::min(dress.top, y);
        dress.bottom = std::max(dress.bottom, y);
      }
    }
    if (dress.pixels > most.pixels) most = dress;
  }
  ASSERT_GE(most.pixels, 2000) << "Mio is in none of the street's pictures";
  // In demo01's room, at the same place and depth, her dress stands at x 190 .. 250 of 640, from
  // y 140 down behind the message box.
  EXPECT_GT(most.left, 120);
  EXPECT_LT(most.right, 320);
  EXPECT_GE(most.right - most.left, 40);
  EXPECT_LT(most.top, 160);
  EXPECT_GE(most.bottom - most.top, 60);
}

// A damaged scenario root ends a run or a build with status 2 and an "advtest:" line naming the file
// and its line, in the release build too (whose log is otherwise quiet): the start script cut or
// missing, or its first message turned into a jump to a label no script holds or to a script that is
// missing.
TEST(AdvTesterProcess, ADamagedScenarioEndsARunOrABuildWithStatusTwoAndALineNamingTheFile) {
  enum class Damage { Cut, Missing, JumpToNoLabel, JumpToAMissingScript };
  const std::vector<std::string> build = {"-tdir", "tests", "-tctx", "ctx", "-tbuild", "built", "1", "10", "lab"};
  const std::vector<std::string> run = {"-tdir", "tests", "-tctx", "ctx", "-tname", "page"};
  const struct {
    const char* name;
    bool dev;
    std::vector<std::string> arguments;
    Damage damage;
  } rows[] = {
      {"a build over the cut script", true, build, Damage::Cut},
      {"a run of a page in the cut script", true, run, Damage::Cut},
      {"a build of the release build over the cut script", false, build, Damage::Cut},
      {"a build without the start script", true, build, Damage::Missing},
      {"a run of a page in a missing script", true, run, Damage::Missing},
      {"a build over a jump to a label no script holds", true, build, Damage::JumpToNoLabel},
      {"a build over a jump to a script that is missing", true, build, Damage::JumpToAMissingScript},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fw::testing::PackFolder folder;
    testing::ProgramCopy copy;
    copy.make(folder.path(), row.dev);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The game reads each scene's localised copy (scr/localized/, the same commands on the same
    // lines, its texts by id) and the script itself only where there is no copy: the damage is done
    // to the copy, and a missing script is missing in both places.
    const fs::path scripts = copy.unpackDemo() / "root/assets/data_spec/adv/demo/scr";
    const fs::path script = scripts / "localized/demo01.xml";
    const std::string whole = readText(script);
    // The start script's first message, on line 13.
    const size_t first = whole.find("<message __line__=\"13\"");
    ASSERT_NE(first, std::string::npos);
    const std::string firstMessage = whole.substr(first, whole.find('\n', first) - first);
    std::string named;
    switch (row.damage) {
      case Damage::Cut:  // in the middle of the message's tag
        std::ofstream(script, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.find("text=\"$demo01_0001"));
        named = script.string() + " line 13: ";
        break;
      case Damage::Missing:
        fs::remove(script);
        fs::remove(scripts / "demo01.xml");
        named = (scripts / "demo01.xml").string() + ": there is no such file";
        break;
      case Damage::JumpToNoLabel:
        std::ofstream(script, std::ios::binary | std::ios::trunc)
            << std::string(whole).replace(first, firstMessage.size(), R"(<jump __line__="13" id="nowhere"/>)");
        named = script.string() + " line 13: the jump target <nowhere> is a label of no script";
        break;
      case Damage::JumpToAMissingScript:  // the scene-jump table maps the label to shooting.xml
        std::ofstream(script, std::ios::binary | std::ios::trunc)
            << std::string(whole).replace(first, firstMessage.size(), R"(<jump __line__="13" id="shooting_start"/>)");
        fs::remove(scripts / "localized/shooting.xml");
        fs::remove(scripts / "shooting.xml");
        named = (scripts / "shooting.xml").string() + ": there is no such file";
        break;
    }
    // The test "page": that first message, in save slot 2.
    const fs::path tests = copy.program / "tests";
    fs::create_directories(tests / "ctx");
    std::ofstream(tests / "tester-config.json") << R"({"width": 320, "height": 180, "env": "linux"})";
    AdvValueStore page;
    page.playValues = {{"__script_path__", "demo/scr/demo01.xml"}, {"__script_pos__", "13"}};
    std::ofstream(tests / "ctx/udat_2.bin", std::ios::binary)
        << testing::saveDataFile(folder.path() + "/made", 2, makePlayDataDocument(page));
    AdvTestEntry entry;
    entry.name = "page";
    entry.file = "udat_2.bin";
    entry.data = 2;
    entry.captureSeconds = 1.0f;
    ASSERT_TRUE(writeTestList({entry}, (tests / "ctx").string(), kTestListFile));

    const auto [status, log] = testing::runToEnd(copy, row.arguments, std::chrono::seconds(120));
    EXPECT_EQ(status, std::optional<int>(AdvTester::kScenarioUnreadable)) << log;
    EXPECT_NE(log.find("advtest: the scenario could not be read: " + named), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace brisk::game
