// The built program run as an unattended test, as a tester starts it: a copy of qel with its
// libraries, the build's boot.dat and a "dev" inf.dat in a temporary folder, a fresh HOME, an
// offscreen window. The test's save data file is a copy of what a new user's play left: a child runs
// the program from a fresh start to the demo's first line and saves it in slot 2 as the save page
// does. The test list, written by writeTestList, names that copy; `qel -tdir tests -tctx ctx -tname
// demo-2` plays it for its half second from the saved line, writes 15 numbered PNGs of the window
// (the first matching its reference), ends with status 0 and leaves the player's own save data file
// in place again (its own slot there, the test's not).
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../../../brisk/tests/pack_fixture.h"
#include "../../../brisk/tests/process_output.h"
#include "../../../gui/tests/nmdw_fixture.h"
#include "../../tests/demo_start_director.h"
#include "../../tests/fresh_start_support.h"
#include "advtester_support.h"
#include "program_copy.h"
#include "app/gameapplication.h"
#include "app/savejob.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/db/database.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"
#include "player/adv_player.h"
#include "save/savedocument.h"
#include "save/saveslotwriter.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using testing::readText;

// The save data file a new user's first play leaves: a child process runs the program from a fresh
// start to the demo's first line and saves it in save slot `slot` through the slot save, then ends;
// the file's bytes (empty, with a failure, when the child did not save).
std::string freshStartSave(int slot) {
  constexpr int kWidth = 640, kHeight = 360;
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

TEST(AdvTesterProcess, ARunOfASavedTestWritesItsPicturesAndEndsWithStatusZero) {
  fw::testing::PackFolder folder;
  testing::ProgramCopy copy;
  copy.make(folder.path());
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
  const auto picture = [](const fs::path& path, uint32_t& width, uint32_t& height) {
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
  };
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> first = picture(captures / "00000.png", width, height);
  ASSERT_EQ(width, 1280u);
  ASSERT_EQ(height, 750u);
  nutmeg::testing::expectMatchesReference(first, width, height,
                                          QEL_SOURCE_ROOT "/game/tester/tests/data/first_capture.png", 0.01);
  const std::vector<uint8_t> last = picture(captures / "00014.png", width, height);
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

}  // namespace
}  // namespace brisk::game
