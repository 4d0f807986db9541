// The version checker against scripted conductor answers and a scripted clock.

#include "brisk/fw/frame/versionchecker.h"

#include "brisk/fw/frame/mainframeoverlays.h"
#include "brisk/fw/frame/waitingmark.h"
#include "brisk/tests/patch_test_support.h"
#include "brisk/tests/recording_overlay_painter.h"

namespace brisk::fw::testing {
namespace {

// The checker's clock counts in nanoseconds.
constexpr int64_t kSecond = 1'000'000'000;

// A main frame (online unless asked) whose version checker answers from `replies` (one reply per
// query, the last repeating; a reply "error <code>" fails with that code) on a clock the test moves.
struct CheckerBench {
  // The order matters: the raw menu pointer is taken before ownership moves into the services, and
  // the clock and the query step are in place before `initialize`. Both callbacks capture `this`,
  // so a bench must stay where it was built and not be copied or moved.
  explicit CheckerBench(bool online = true) {
    frame::MainFrameServices services = frame::programServices();
    auto menus = std::make_unique<AnsweringMenuApi>();
    menuApi = menus.get();
    services.menuApi = std::move(menus);
    fixture.emplace(std::move(services));
    frame().setOfflineApplication(!online);
    checker = frame().services().versionCheck->checker();
    checker->setClock([this] { return now; });
    checker->setQueryStep([this](const char* query, std::string* reply) {
      queries.push_back(query);
      // The query was recorded just above, so its count is at least 1: with two replies, queries
      // 1, 2 and 3 use entries 0, 1 and 1. `replies` must never be empty, or the index would wrap
      // below 0.
      const std::string answer = replies[std::min(queries.size(), replies.size()) - 1];
      // "error " is 6 characters long, so "error -12003" fails with -12003. An ordinary answer is
      // stored in `reply` and reported as 1.
      if (answer.rfind("error ", 0) == 0) return std::stoi(answer.substr(6));
      *reply = answer;
      return 1;
    });
    checker->initialize();
  }
  frame::MainFrame& frame() { return fixture->frame(); }
  // Steps the checker until it gives a result other than 0, which means still busy. A check that
  // does not finish within 100 steps also returns 0, so tests comparing with 1 or 2 catch it.
  int check() {
    for (int i = 0; i < 100; ++i)
      if (const int r = checker->check()) return r;
    return 0;
  }
  // Runs update until it is back in state 0 or asks for a restart (at most 20 steps).
  void update() {
    for (int i = 0; i < 20 && !checker->restartRequested(); ++i) {
      checker->update();
      // State 0 after the very first step may only mean that the check has not begun, so it ends
      // the loop from the second step on.
      if (checker->updateState() == 0 && i > 0) return;
    }
  }

  // Optional because the services have to be prepared before the fixture can be built. The two
  // pointers below refer to objects the frame's services own and are valid only as long as the
  // fixture.
  std::optional<MainFrameFixture> fixture;
  AnsweringMenuApi* menuApi = nullptr;
  frame::VersionChecker* checker = nullptr;
  int64_t now = 1000 * kSecond;
  // The smallest answer that counts as one from a server: it carries a time.
  std::vector<std::string> replies{"pt {\n  tm: 1\n};\n"};
  std::vector<std::string> queries;
};

// The time line is included because a reply without one counts as no answer. `pt` and `gm` are
// whole lines, each ending in its own newline, since the closing brace follows directly.
std::string reply(const std::string& pt, const std::string& gm = {}) {
  return "pt {\n  tm: 00000000000000ff\n" + pt + "};\ngm {\n" + gm + "};\n";
}

TEST(VersionChecker, OfflineAnswersOneAtOnceWithoutAQuery) {
  CheckerBench bench(false);
  // Even offline the first step returns 0; the result comes with the second.
  EXPECT_EQ(bench.checker->check(), 0);
  EXPECT_EQ(bench.checker->check(), 1);
  EXPECT_TRUE(bench.queries.empty());
  EXPECT_TRUE(bench.menuApi->opened.empty());
}

TEST(VersionChecker, QueryTextAndTheAppliedReply) {
  CheckerBench bench;
  bench.frame().setApplicationVersionText("1.2.3");
  bench.replies = {reply("  pe: stg\n  ht: patch.example\n  pr: https\n  po: 443\n  sp: 7\n",
                         "  ht: game.example\n  pr: https\n  po: 8443\n  hw: 2048|1\n") +
                   "wb {\n  ht: web.example\n  pr: http\n  po: 70000\n};\n"};
  const frame::PatchInfo& info = *bench.checker->patchInfo();
  // An empty environment name in the frame appears as "rel" in the patch info and in the query.
  const std::string env = bench.frame().environment().empty() ? "rel" : bench.frame().environment();
  EXPECT_EQ(info.env, env);
  EXPECT_EQ(bench.checker->queryText(), info.code + "::" + env + "::" + info.platform + "::999999999::::jp::jp::win::" +
                                            bench.frame().machineModel() + "::jp::");
  ASSERT_EQ(bench.check(), 2);
  EXPECT_EQ(info.patchEnv, "stg");
  // The names built after the reply use the environment it sent, "stg", while the query above was
  // built with the frame's own.
  EXPECT_EQ(info.patchInfoName, info.code + "_stg_" + info.platform + "_patchinfo");
  EXPECT_EQ(info.patchUrl, "https://patch.example:443/patch/app");
  const frame::ServerSettings& settings = bench.frame().serverSettings();
  EXPECT_EQ(settings.specialAttributes, 7);
  EXPECT_EQ(settings.gameHost, "game.example");
  EXPECT_EQ(settings.gamePort, 8443);
  // Ports are kept in 16 bits, so 70000 is stored as 70000 - 65536 = 4464 and not refused.
  EXPECT_EQ(settings.webPort, uint16_t(70000));
  EXPECT_EQ(settings.hardwareClass[0], 2048);
  EXPECT_EQ(settings.hardwareClass[1], 1);
  // `rfind` with position 0 tests for a prefix; what follows the environment's folder is left
  // open.
  EXPECT_EQ(settings.obbUrl.rfind("https://patch.example:443/patch/app/" + info.code + "/stg/", 0), 0u);
}

TEST(VersionChecker, HardwareClassTable) {
  // A class counts only when it has two parts and the first is not 0. So "4096" and "0|5" both
  // give 0 and 0, the 5 being discarded as well, while a third part, as in "8192|3|9", is ignored.
  struct Row {
    const char* hw;
    int first, second;
  } rows[] = {{"0|5", 0, 0}, {"2048|1", 2048, 1}, {"4096", 0, 0}, {"", 0, 0}, {"8192|3|9", 8192, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hw);
    CheckerBench bench;
    bench.replies = {reply("", std::string("  hw: ") + row.hw + "\n")};
    ASSERT_EQ(bench.check(), 2);
    EXPECT_EQ(bench.frame().serverSettings().hardwareClass[0], row.first);
    EXPECT_EQ(bench.frame().serverSettings().hardwareClass[1], row.second);
  }
}

TEST(VersionChecker, NoTimeInTheReplyOrNoReplyCountsAsNoServerAnswer) {
  for (const std::string& answer : {std::string("pt {\n  ht: x\n};\n"), std::string()}) {
    CheckerBench bench;
    bench.replies = {answer};
    // 1 is also the offline result: the caller may go on without server data, no dialog opens and
    // the checker is no longer locked.
    EXPECT_EQ(bench.check(), 1);
    EXPECT_TRUE(bench.menuApi->opened.empty());
    EXPECT_FALSE(bench.checker->locked());
  }
}

TEST(VersionChecker, ConductorErrorShowsItsCodeAndAsksAgain) {
  CheckerBench bench;
  bench.replies = {"error -12003", reply("")};
  // The single call covers both rounds: the error opens the code dialog, and once that is answered
  // the second query brings the result 2.
  EXPECT_EQ(bench.check(), 2);
  EXPECT_EQ(bench.menuApi->codes, std::vector<int>{-12003});
  EXPECT_EQ(bench.queries.size(), 2u);
}

TEST(VersionChecker, TheWaitingMarkShowsWhileACheckWaitsForItsServer) {
  RecordingOverlayPainter painter;
  OverlayFolder folder;
  folder.config(frame::ShellOverlays::kWaitingConfig, "back_alpha_max: 0.5\nfade_in_sec: 0.2\n");
  CheckerBench bench;
  auto* overlays = dynamic_cast<frame::ShellOverlays*>(bench.frame().services().overlays.get());
  ASSERT_NE(overlays, nullptr);
  overlays->load(folder.root(), 640, 360, false);
  const frame::WaitingMark* mark = overlays->waitingMark();
  ASSERT_NE(mark, nullptr);
  // The server takes two steps, then fails; after its code dialog it takes one more and answers.
  std::vector<int> answers = {0, 0, -12003, 0, 1};
  size_t next = 0;
  bench.checker->setQueryStep([&](const char*, std::string* out) {
    // The last entry repeats should the checker ask more often than planned. 0 means still
    // waiting, a negative value is an error code, and only a positive one comes with a reply.
    const int r = answers[std::min(next++, answers.size() - 1)];
    if (r > 0) *out = reply("");
    return r;
  });
  bench.menuApi->codeAnswer = -1;  // the code dialog stays until the test answers it
  std::vector<std::string> trace;
  int result = 0;
  for (int step = 0; step < 16 && result == 0; ++step) {
    // The dialog has been open since the failure at step 3, so the mark is seen to stay off for
    // several steps before the answer comes.
    if (step == 8) bench.menuApi->codeAnswer = 0;
    result = bench.checker->check();
    // Three updates of 0.1 s cover the 0.2 s fade-in, so each trace entry shows a settled mark and
    // not one halfway through its fade.
    for (int i = 0; i < 3; ++i) overlays->update(0.1f);
    trace.push_back(std::to_string(overlays->waitingRequests()) + (mark->backAlpha() > 0.0f ? " shown" : " hidden"));
  }
  EXPECT_EQ(result, 2);
  EXPECT_EQ(bench.menuApi->codes, std::vector<int>{-12003});
  // Locked; two waiting steps; the failure ends the mark, which stays off while the code dialog
  // waits for its answer; the second query waits one step and its answer ends the mark again.
  EXPECT_EQ(trace, (std::vector<std::string>{"0 hidden", "1 shown", "1 shown", "0 hidden", "0 hidden", "0 hidden",
                                             "0 hidden", "0 hidden", "0 hidden", "1 shown", "0 hidden", "0 hidden"}));
}

TEST(VersionChecker, ResumeAfterTenSecondsSkipsTheDigestAfterSeventyComparesIt) {
  struct Row {
    // The clock is moved between suspend and resume, so this is the time spent in the background.
    int64_t seconds;
    bool skip;
  } rows[] = {{10, true}, {70, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    CheckerBench bench;
    bench.frame().setApplicationVersionText("1.0");
    bench.checker->onSuspend();
    // Suspending alone already makes the checker busy; the check itself is requested on resume.
    EXPECT_FALSE(bench.checker->idle());
    bench.now += row.seconds * kSecond;
    bench.checker->onResume();
    EXPECT_TRUE(bench.checker->checkRequested());
    EXPECT_EQ(bench.checker->skipDigest(), row.skip);
    // A differing "hs": the skipped comparison stays silent, the made one asks for the update.
    bench.replies = {reply("  hs: " + std::string(32, 'f') + "\n")};
    bench.update();
    EXPECT_EQ(bench.checker->restartRequested(), !row.skip);
    EXPECT_EQ(bench.menuApi->opened, row.skip ? std::vector<std::string>{} : std::vector<std::string>{"choice update"});
  }
}

TEST(VersionChecker, UpdateAnswersTable) {
  struct Row {
    // A row's `pt` and `gm` lines go into the reply, and `restart` is expected of both the restart
    // request and the stopped state. When maintenance and `dl` come together, only the maintenance
    // dialog opens.
    const char* name;
    std::string pt, gm;
    bool restart;
    std::vector<std::string> dialogs;
  };
  const std::string digestOfNothing = md5Hex("");
  const Row rows[] = {
      {"equal hs is silent", "  hs: " + digestOfNothing + "\n", "", false, {}},
      {"dl asks for the update", "  dl: https://store.example/qel\n", "", true, {"choice update"}},
      {"maintenance", "", "  pm: closed\n", true, {"choice maintenance"}},
      {"maintenance before dl", "  dl: https://store.example/qel\n", "  pm: closed\n", true, {"choice maintenance"}},
      {"short hs is ignored", "  hs: abc\n", "", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CheckerBench bench;
    bench.frame().setApplicationVersionText("1.0");
    // Turns the 32 hex digits into 16 bytes, two digits for each: byte 3 comes from characters 6
    // and 7. The checker's own digest then equals the `hs` of the first row, whose comparison must
    // stay silent.
    bench.checker->setFileListDigest([&] {
      std::array<uint8_t, 16> digest{};
      for (size_t i = 0; i < 16; ++i) digest[i] = uint8_t(std::stoul(digestOfNothing.substr(2 * i, 2), nullptr, 16));
      return digest;
    }());
    bench.replies = {reply(row.pt, row.gm)};
    bench.checker->requestCheck();
    bench.update();
    EXPECT_EQ(bench.checker->restartRequested(), row.restart);
    EXPECT_EQ(bench.checker->stopped(), row.restart);
    EXPECT_EQ(bench.menuApi->opened, row.dialogs);
    // One query per row: neither a dialog nor its answer makes the checker ask again.
    EXPECT_EQ(bench.queries.size(), 1u);
  }
}

TEST(VersionChecker, UpdateChecksAgainOnlyAfterSixtySecondsAndWithoutAVersionTextStaysSilent) {
  CheckerBench bench;
  bench.replies = {reply("  dl: https://store.example/qel\n")};
  bench.checker->requestCheck();
  bench.update();  // no version text: nothing is compared
  EXPECT_FALSE(bench.checker->restartRequested());
  EXPECT_EQ(bench.queries.size(), 1u);
  bench.checker->requestCheck();
  bench.now += 30 * kSecond;
  // Only 30 s have passed since the last query, so the request is held back. Plain `update` calls
  // are used because the bench's loop would stop as soon as it saw state 0.
  for (int i = 0; i < 5; ++i) bench.checker->update();
  EXPECT_EQ(bench.queries.size(), 1u);
  // 61 s in all since the first query. The request made before is still pending and goes out now
  // without being repeated.
  bench.now += 31 * kSecond;
  bench.update();
  EXPECT_EQ(bench.queries.size(), 2u);
}

}  // namespace
}  // namespace brisk::fw::testing
