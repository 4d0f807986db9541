// The patch sub-frame over the real version checker and downloader, its conductor answered from a
// script (a whole download over HTTPS is the patch download test's).

#include "brisk/fw/frame/patch/subframepatch.h"

#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/patch_test_support.h"

namespace brisk::fw::testing {
namespace {

using frame::patch::SubFramePatch;

// A main frame whose menus and conductor queries are answered by the test, with the patch
// sub-frame on top. Members are destroyed in reverse order, so sub, declared after fixture, goes
// while the frame it works on still exists.
struct PatchFrameBench {
  explicit PatchFrameBench(bool online, std::string answer = {}) : reply(std::move(answer)) {
    frame::MainFrameServices services = frame::programServices();
    auto menus = std::make_unique<AnsweringMenuApi>();
    // Taken before the move, after which the services own the menus.
    menuApi = menus.get();
    services.menuApi = std::move(menus);
    fixture.emplace(std::move(services));
    frame().setOfflineApplication(!online);
    checker = frame().services().versionCheck->checker();
    // Each query is counted and answered at once with the scripted text. The step captures this,
    // so the bench must stay at the address where it was built.
    checker->setQueryStep([this](const char*, std::string* out) {
      ++queries;
      *out = reply;
      return 1;
    });
    frame().setMachineModel("Model");
    checker->initialize();
    sub = std::make_unique<SubFramePatch>(frame());
  }
  frame::MainFrame& frame() { return fixture->frame(); }
  // Initialises the sub-frame and updates it until it ends (at most 200 frames): its result, and the
  // states it went through.
  int run() {
    for (int i = 0; i < 100 && sub->onInitialize(0.016f) == 0; ++i) {}
    for (int i = 0; i < 200; ++i) {
      // Only a change is recorded, so a state that lasts several updates leaves one entry.
      if (states.empty() || states.back() != sub->state()) states.push_back(sub->state());
      if (const int r = sub->onUpdate(0.016f)) {
        // The update that ends the run can also change the state; without this second look the
        // final 18 would be missing from the lists.
        if (states.back() != sub->state()) states.push_back(sub->state());
        return r;
      }
    }
    // Reached when the sub-frame has not ended within the 200 updates.
    return 0;
  }

  std::optional<MainFrameFixture> fixture;
  AnsweringMenuApi* menuApi = nullptr;
  frame::VersionChecker* checker = nullptr;
  std::unique_ptr<SubFramePatch> sub;
  std::string reply;
  int queries = 0;
  std::vector<int> states;
};

// Puts the given lines into the two blocks of a conductor answer. They are inserted as they are,
// so each must bring its own line break.
std::string reply(const std::string& pt, const std::string& gm = {}) {
  return "pt {\n  tm: 00000000000000ff\n" + pt + "};\ngm {\n" + gm + "};\n";
}

TEST(SubFramePatch, OfflinePassesStraightThroughWithoutDialogOrDownload) {
  CapturedLog log;
  PatchFrameBench bench(false);
  EXPECT_EQ(bench.run(), 1);
  EXPECT_EQ(bench.states, (std::vector<int>{0, 1, 2, 4, 6, 18}));
  EXPECT_TRUE(bench.menuApi->opened.empty());
  EXPECT_EQ(bench.queries, 0);
  EXPECT_TRUE(bench.checker->patching());
  int logged = 0;
  // Searching at position 0 only accepts a match at the start of the line, and the comparison adds
  // 1 or 0. The six lines correspond to the six states above.
  for (const auto& line : log.lines()) logged += line.text.rfind("patch state <", 0) == 0;
  EXPECT_EQ(logged, 6);
  // Its finalise restores what it changed.
  bench.frame().savedSetting64 = 5000;
  for (int i = 0; i < 10 && bench.sub->onFinalize(0.016f) == 0; ++i) {}
  EXPECT_FALSE(bench.checker->patching());
  EXPECT_EQ(bench.frame().savedSetting32, 0);
  EXPECT_EQ(bench.frame().savedSetting64, 5000);
}

TEST(SubFramePatch, MandatoryUpdateEndsWithMinusOneAndKeepsThePageCut) {
  // 22 characters before the filler and 300 of it make 322, of which the first 255 are kept.
  const std::string page = "https://store.example/" + std::string(300, 'p');
  // The answer announces both an update and a closure. The single dialog shows that the update is
  // dealt with first and ends the run.
  PatchFrameBench bench(true, reply("  dl: " + page + "\n", "  pm: closed for repairs\n"));
  bench.frame().setApplicationVersionText("1.0");
  // The exit page is not part of the bench and outlives it, so it is reset before the run and
  // again at the end.
  setExitPage("");
  EXPECT_EQ(bench.run(), -1);
  EXPECT_EQ(bench.menuApi->opened, std::vector<std::string>{"choice"});  // the update only
  EXPECT_EQ(pendingExitPage(), page.substr(0, 255));
  EXPECT_EQ(bench.sub->onUpdate(0.016f), -1);  // final
  setExitPage("");
}

TEST(SubFramePatch, MaintenanceShowsTheServersTextAndEndsWithMinusOne) {
  PatchFrameBench bench(true, reply("", "  pm: closed\n"));
  bench.frame().setApplicationVersionText("1.0");
  EXPECT_EQ(bench.run(), -1);
  // A different dialog from the update's plain choice, since this one carries the text of the pm
  // line.
  EXPECT_EQ(bench.menuApi->opened, std::vector<std::string>{"choice text"});
}

TEST(SubFramePatch, WithoutAVersionTextTheDownloadStartsAtOnce) {
  // The announced digest equals the stored one, so the run ends at once with code 4.
  PatchFrameBench bench(true, reply("  dl: https://store.example/\n  hs: " + md5Hex("") + "\n", "  pm: closed\n"));
  // The lambda is called on the spot and its result is passed on. It turns 32 hex digits into 16
  // bytes, byte i coming from the digits at 2i and 2i + 1.
  bench.checker->setFileListDigest([] {
    std::array<uint8_t, 16> digest;
    const std::string hex = md5Hex("");
    for (size_t i = 0; i < 16; ++i) digest[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return digest;
  }());
  EXPECT_EQ(bench.run(), 1);
  // Compared with the offline run, state 3 is added, and 7, 11 and 12 come between 6 and 18. The
  // pm line opens no dialog here because there is no version text.
  EXPECT_EQ(bench.states, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 11, 12, 18}));
  EXPECT_TRUE(bench.menuApi->opened.empty());
}

TEST(SubFramePatch, OfflineInstallationAnswersItselfFromItsConductorFile) {
  PatchFrameBench bench(false);
  // A reference, so code and env are read before the run and patchUrl afterwards shows what the
  // run filled in.
  const frame::PatchInfo& info = *bench.checker->patchInfo();
  // The section the identity's code, machine model and environment name.
  const std::string section = info.code + "_Model_" + info.env;
  writeBytes(std::filesystem::path(bench.frame().dataRoot()) / "root/conductor.conf",
             section + " {\n  patch_host: patch.local\n  patch_protocol: https\n  patch_port: 443\n  game_host: game.local\n"
                       "  game_protocol: https\n  game_port: 9000\n  web_host: web.local\n  web_protocol: https\n"
                       "  web_port: 8080\n};\n");
  EXPECT_EQ(bench.run(), 1);
  EXPECT_EQ(info.patchUrl, "https://patch.local:443/patch/app");
  EXPECT_EQ(bench.frame().serverSettings().webHost, "web.local");
  EXPECT_EQ(bench.frame().serverSettings().webPort, 8080);
  // Offline, the game server stays as it was.
  EXPECT_EQ(bench.frame().serverSettings().gameHost, "");
}

}  // namespace
}  // namespace brisk::fw::testing
