// The boot menu as a developer sees it, through the real program: run in this process as "dev" on an
// offscreen 960 x 540 window and the software GPU with the configuration's boot menu left on. The
// debug top waits at the menu (its seven choices in the debug text at the centre of the window and,
// beside them, the remote debug link's direct port and this machine's addresses, matching
// tests/data/screen/boot_menu.png; QEL_UPDATE_GOLDEN=1 writes it instead and fails) until a choice is
// made; a press on "boot game" only lights it up, a move of the held pointer chooses it, and the run
// goes on to the logo in the configured environment. So that the picture is the same on every
// machine, the menus are shown a made-up machine and a fixed port once the real port was seen open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "brisk/fw/debug/debugmenutop.h"
#include "brisk/fw/debug/debugwindow.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"

namespace brisk::fw {
namespace {

constexpr int kWidth = 960, kHeight = 540;
// The debug text is drawn by one software GPU on every machine: colours within 8, at most 60 pixels off.
constexpr double kOffShare = 60.0 / (kWidth * kHeight);
// The menu stands centred: its title ("brisk boot menu", 15 characters) and seven rows of 56 pixels.
constexpr int32_t kListX = kWidth / 2 - (16 * 15 + 40) / 2;
constexpr int32_t kListY = kHeight / 2 - (56 * 7) / 2;
// Inside the first row, "boot game" (a row's box stands 20 pixels above and left of its place).
constexpr int32_t kBootGameX = kListX + 60, kBootGameY = kListY + 56 + 20;
constexpr int kShownPort = 61000;

// The machine the menu is shown: a loopback, an Ethernet link that is up and a tunnel.
std::vector<platform::net::AdapterInfo> madeUpMachine() {
  const auto adapter = [](const char* name, uint32_t index, int type, std::vector<uint8_t> v4) {
    platform::net::AdapterInfo info;
    info.name = name;
    info.index = index;
    info.hardwareType = type;
    info.up = info.running = true;
    platform::net::AdapterAddress address;
    address.family = AF_INET;
    std::copy(v4.begin(), v4.end(), address.bytes);
    address.prefixLength = 24;
    info.addresses.push_back(address);
    return info;
  };
  return {adapter("lo", 1, 772, {127, 0, 0, 1}), adapter("eth0", 2, 1, {192, 168, 1, 10}),
          adapter("tun0", 5, 65534, {10, 8, 0, 2})};
}

class Director : public testing::DirectorSteps {
public:
  void early() {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (main) main->config().dispDebugString = false;  // frame counts and times change each frame
    if (pending_.empty()) return;
    if (!testing::readBackBuffer(frames_[pending_])) fail("no back buffer to read");
    pending_.clear();
  }

  void late(float frameTime) {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (!main || done_.load()) return;
    clock_ += frameTime;
    const int32_t kind = main->currentKind();
    io::hid::HidSys* hid = io::hid::HidSys::instance();
    switch (step_) {
      case 0:  // before the debug top: the menus are shown the made-up machine and port
        if (!menus_) {
          menus_ = dynamic_cast<debug::DebugMenuManager*>(main->services().debugMenus.get());
          if (!menus_) return fail("the main frame made no debug menus");
          realPort_ = menus_->environment().directPort;
          menus_->environment().directPort = [] { return kShownPort; };
          menus_->environment().adapters = madeUpMachine;
        }
        if (kind == int32_t(frame::SubFrameKind::Logo)) return fail("the run went past the boot menu by itself");
        if (kind == int32_t(frame::SubFrameKind::DebugTop) && main->child && main->runStep == 2) next(1);
        return;
      case 1:  // it waits at the menu with nothing chosen; its fade-in ends well within a second
        if (kind != int32_t(frame::SubFrameKind::DebugTop) || main->runStep != 2)
          return fail("the boot menu ended without a choice");
        if (realPort_ && port_ == 0) port_ = realPort_();
        if (clock_ >= 1.5f) {
          pending_ = "boot_menu";
          next(2);
        }
        return;
      case 2:  // a press on "boot game" lights it up and chooses nothing
        if (!pending_.empty()) return;
        hid->pushMouseMove(kBootGameX, kBootGameY);
        hid->pushLeftButtonDown(kBootGameX, kBootGameY);
        next(3);
        return;
      case 3:
        if (clock_ < 0.5f) return;
        if (kind != int32_t(frame::SubFrameKind::DebugTop) || main->runStep != 2)
          return fail("a press alone made a choice");
        pending_ = "boot_game_lit";
        next(4);
        return;
      case 4:  // the held pointer moves inside it: chosen
        if (!pending_.empty()) return;
        hid->pushMouseMove(kBootGameX + 8, kBootGameY);
        hid->pushLeftButtonUp(kBootGameX + 8, kBootGameY);
        next(5);
        return;
      case 5:
        if (kind == int32_t(frame::SubFrameKind::Logo)) {
          environment_ = main->environment();
          done_.store(true);
        } else if (clock_ > 10.0f) {
          fail("the choice never led to the logo");
        }
        return;
    }
  }

  const std::map<std::string, testing::ScreenFrame>& frames() const { return frames_; }
  const std::string& environment() const { return environment_; }
  // The remote debug link's direct port while the menu showed.
  int port() const { return port_; }

private:
  debug::DebugMenuManager* menus_ = nullptr;
  std::function<int()> realPort_;
  int port_ = 0;
  std::string pending_;
  std::map<std::string, testing::ScreenFrame> frames_;
  std::string environment_;
};

TEST(BootMenuProgram, TheMenuWaitsForAChoiceAndBootGameGoesOnToTheLogo) {
  testing::PackFolder folder;
  const ProgramFolders folders = chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local");
  ASSERT_TRUE(useProgramFolders(folders));
  const std::string dataRoot = programFolders().workDirectory + "/data";
  testing::writeDevScreenData(programFolders(), dataRoot, kWidth, kHeight);
  if (HasFatalFailure()) return;
  // "dev" shows the boot menu unless the configuration turns it off.
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/brisk.config", "brisk {\nmousepad: false\n}\n"));

  Director director;
  testing::runDirected([] { return std::make_unique<testing::PlainSubFrame>(); }, director);
  if (HasFatalFailure()) return;
  EXPECT_EQ(director.environment(), "dev") << "boot game keeps the configured environment";
  EXPECT_GE(director.port(), 61000) << "the direct link was open while the menu showed";
  EXPECT_LE(director.port(), 61015);
  const auto& frames = director.frames();
  ASSERT_EQ(frames.count("boot_menu"), 1u);
  ASSERT_EQ(frames.count("boot_game_lit"), 1u);
  testing::expectScreenReference(frames.at("boot_menu"), kWidth, kHeight, "boot_menu", kOffShare);

  // Lit, "boot game"'s box turns from the default box colour to 0xFF101030 and its text to white:
  // the row changes and the others stay.
  const auto differing = [&](int32_t row) {
    int count = 0;
    for (int32_t y = kListY - 20 + 56 * row; y < kListY - 20 + 56 * (row + 1); ++y)
      for (int32_t x = kListX - 20; x < kListX - 20 + 16 * 17; ++x)
        count += !testing::nearColour(testing::screenPixel(frames.at("boot_menu"), x, y),
                                      testing::screenPixel(frames.at("boot_game_lit"), x, y));
    return count;
  };
  EXPECT_GT(differing(1), 500) << "the first row lit up";
  EXPECT_EQ(differing(2), 0) << "the second row stays";
  EXPECT_EQ(differing(0), 0) << "the title stays";
}

}  // namespace
}  // namespace brisk::fw
