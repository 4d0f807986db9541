// The patch download against net_standin over HTTPS: a whole run, a second run that skips, hostile
// servers that must leave the installation as it was, an archive cut half way, and a run killed at
// chosen moments that a restart completes.

#include <csignal>
#include <cstdlib>

#include "brisk/fw/util/fileutil.h"
#include "brisk/tests/patch_test_support.h"
#include "platform/os/process.h"

namespace brisk::fw::testing {
namespace {

namespace fs = std::filesystem;

// The installation before the patch and what the server publishes: two archives, one file changed in
// each, one new file and one that stays.
struct Scenario {
  std::map<std::string, std::string> installed = {
      {"a/one.txt", "one, old"}, {"b/two.bin", std::string(70000, 't')}, {"keep.txt", "the same"}};
  PatchPublication publication;
  Scenario() {
    // Bytes that do not compress, so the archive is as long as its file.
    std::string two(200000, '\0');
    uint32_t seed = 12345;
    for (char& byte : two) byte = char((seed = seed * 1103515245u + 12345u) >> 24);
    publication.files = {{"a/one.txt", "one, new and longer", "qel/p1.arc"},
                         {"keep.txt", "the same", "qel/p1.arc"},
                         {"b/two.bin", two, "qel/p2.arc"},
                         {"c/three.txt", "a new file", "qel/p2.arc"}};
  }
  void install(const fs::path& root) const {
    for (const auto& [path, bytes] : installed) writeBytes(root / path, bytes);
  }
  // The server started, the old files installed and the patch published.
  void serve(PatchBench& bench, const std::string& announce = {}) {
    bench.startServer();
    install(bench.dataRoot());
    publication.publish(bench.serverRoot(), *bench.info, bench.httpsPort(), announce);
  }
  // Every file of the data root (the patch folder aside), path -> bytes.
  static std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      // The patch folder and the test CA the server wrote are not part of the installation.
      if (relative.rfind(".patch", 0) == 0 || relative.rfind("root/", 0) == 0 || !entry.is_regular_file()) continue;
      files[relative] = readBytes(entry.path());
    }
    return files;
  }
  std::map<std::string, std::string> patched() const {
    std::map<std::string, std::string> files = installed;
    for (const auto& file : publication.files) files[file.path] = file.bytes;
    return files;
  }
};

std::string fileInfoDigest(const fs::path& dataRoot) { return md5Hex(readBytes(dataRoot / ".patch/fileinfo.bin")); }

TEST(PatchDownload, WholeRunOverHttpsThenASecondStartSkips) {
  PatchBench bench;
  Scenario scenario;
  scenario.serve(bench);

  ASSERT_EQ(bench.check(), 2);
  EXPECT_EQ(bench.info->patchUrl, "https://localhost:" + std::to_string(bench.httpsPort()) + "/patch/app");
  const std::vector<int> codes = bench.runPatch();
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(bench.menuApi->opened,
            (std::vector<std::string>{"message", "filecheck", "choice text", "download2", "extract"}));
  EXPECT_EQ(Scenario::tree(bench.dataRoot()), scenario.patched());
  EXPECT_EQ(fileInfoDigest(bench.dataRoot()), scenario.publication.hs);
  EXPECT_FALSE(fs::exists(bench.dataRoot() / ".patch/staging"));
  EXPECT_FALSE(fs::exists(bench.dataRoot() / ".patch/qel"));  // the archives went with the finish
  // Only the differing files' archives were counted (keep.txt's archive holds a changed file too).
  EXPECT_EQ(bench.downloader->state(), 0);
  EXPECT_FALSE(bench.checker->locked());

  // The stored digest now equals "hs": nothing is asked of the server.
  bench.menuApi->opened.clear();
  ASSERT_EQ(bench.check(), 2);
  EXPECT_EQ(bench.runPatch(), (std::vector<int>{2, 4}));
  EXPECT_TRUE(bench.menuApi->opened.empty());
}

TEST(PatchDownload, FilesAlreadyCurrentReplaceOnlyTheFileList) {
  PatchBench bench;
  bench.startServer();
  Scenario scenario;
  for (const auto& file : scenario.publication.files) writeBytes(bench.dataRoot() / file.path, file.bytes);
  scenario.publication.publish(bench.serverRoot(), *bench.info, bench.httpsPort());
  ASSERT_EQ(bench.check(), 2);
  EXPECT_EQ(bench.runPatch(), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(fileInfoDigest(bench.dataRoot()), scenario.publication.hs);
  EXPECT_EQ(readBytes(bench.serverRoot() / "requests.log").find(".arc"), std::string::npos);
}

TEST(PatchDownload, PlainHttpPatchServerIsATransportError) {
  PatchBench bench;
  Scenario scenario;
  scenario.serve(bench);
  std::string reply = readBytes(bench.serverRoot() / "conductor.reply");
  reply.replace(reply.find("pr: https"), 9, "pr: http");
  writeBytes(bench.serverRoot() / "conductor.reply", reply);
  ASSERT_EQ(bench.check(), 2);
  bench.menuApi->codeAnswer = -1;
  bench.downloader->start({}, {});
  ASSERT_TRUE(bench.runUntil([&] { return !bench.menuApi->codes.empty(); }));
  EXPECT_LE(bench.menuApi->codes[0], -20002);
  EXPECT_FALSE(fs::exists(bench.serverRoot() / "requests.log"));
  EXPECT_EQ(Scenario::tree(bench.dataRoot()), scenario.installed);
}

// A hostile server: the run stops at an error dialog and the installed tree is byte for byte as it was.
struct HostileCase {
  const char* name;
  int code;  // the error dialog's code; 0 when the run ends without one
  void (*spoil)(PatchPublication&, std::string& announce);
};

TEST(PatchDownload, HostileServersLeaveTheInstallationAsItWas) {
  const HostileCase cases[] = {
      {"file list other than announced", -11311,
       [](PatchPublication&, std::string& announce) { announce = std::string(32, 'a'); }},
      {"a line climbing out", 0,
       [](PatchPublication& p, std::string&) {
         p.files.clear();
         p.extraEntries["qel/p1.arc"] = {{"x", "outside"}};
         p.extraLines = {md5Hex("outside") + "::7::qel/p1.arc::../x::64", md5Hex("outside") + "::7::../p1.arc::x::64",
                         md5Hex("outside") + "::7::qel/p1.arc::/etc/x::64"};
       }},
      {"an entry outside data/", -11318,
       [](PatchPublication& p, std::string&) { p.extraEntries["qel/p1.arc"] = {{"elsewhere/evil.txt", "evil"}}; }},
      {"a staged file with another MD5", -11318,
       [](PatchPublication& p, std::string&) { p.listedDigest["c/three.txt"] = md5Hex("something else"); }},
      // The second archive carries a file the first one staged, of the listed size but other bytes.
      {"a later archive replacing a staged file", -11318,
       [](PatchPublication& p, std::string&) { p.extraEntries["qel/p2.arc"] = {{"data/a/one.txt", "one, odd and longer"}}; }},
  };
  for (const HostileCase& hostile : cases) {
    SCOPED_TRACE(hostile.name);
    PatchBench bench;
    bench.startServer();
    Scenario scenario;
    scenario.install(bench.dataRoot());
    std::string announce;
    hostile.spoil(scenario.publication, announce);
    scenario.publication.publish(bench.serverRoot(), *bench.info, bench.httpsPort(), announce);
    ASSERT_EQ(bench.check(), 2);
    bench.menuApi->codeAnswer = -1;  // the error dialog stays open
    std::vector<int> codes;
    bench.downloader->start({}, [&](api::PatchDownloaderCode code, const std::string&, std::string&) {
      codes.push_back(int(code));
    });
    ASSERT_TRUE(bench.runUntil([&] { return !bench.menuApi->codes.empty() || (!codes.empty() && codes.back() >= 3); }));
    EXPECT_EQ(bench.menuApi->codes, hostile.code ? std::vector<int>{hostile.code} : std::vector<int>{});
    EXPECT_EQ(Scenario::tree(bench.dataRoot()), scenario.installed);
    EXPECT_FALSE(fs::exists(bench.dataRoot() / ".." / "x"));
    EXPECT_FALSE(fs::exists(bench.dataRoot() / ".." / "elsewhere"));
    EXPECT_FALSE(fs::exists(bench.dataRoot() / ".patch/staging"));
  }
}

TEST(PatchDownload, ArchiveFailingItsBlockCheckIsDeletedAndFetchedAgain) {
  PatchBench bench;
  Scenario scenario;
  scenario.serve(bench);
  const std::string good = readBytes(bench.serverRoot() / "qel/p2.arc");
  std::string bad = good;
  bad[10] ^= 0x55;
  writeBytes(bench.serverRoot() / "qel/p2.arc", bad);
  ASSERT_EQ(bench.check(), 2);
  bench.menuApi->codeAnswer = -1;
  std::vector<int> codes;
  bench.downloader->start({}, [&](api::PatchDownloaderCode code, const std::string&, std::string&) {
    codes.push_back(int(code));
  });
  ASSERT_TRUE(bench.runUntil([&] { return !bench.menuApi->codes.empty(); }));
  EXPECT_EQ(bench.menuApi->codes, std::vector<int>{-11316});
  EXPECT_EQ(Scenario::tree(bench.dataRoot()), scenario.installed);
  EXPECT_FALSE(fs::exists(bench.dataRoot() / ".patch/qel/p2.arc"));
  EXPECT_TRUE(fs::exists(bench.dataRoot() / ".patch/qel/p1.arc"));

  // The server mends it; the player closes the dialog and the new run fetches only that archive.
  writeBytes(bench.serverRoot() / "qel/p2.arc", good);
  fs::remove(bench.serverRoot() / "requests.log");
  bench.menuApi->codeAnswer = 0;
  ASSERT_TRUE(bench.runUntil([&] { return !codes.empty() && codes.back() == 3; }));
  EXPECT_EQ(Scenario::tree(bench.dataRoot()), scenario.patched());
  const std::string requests = readBytes(bench.serverRoot() / "requests.log");
  EXPECT_NE(requests.find("qel/p2.arc"), std::string::npos);
  EXPECT_EQ(requests.find("qel/p1.arc"), std::string::npos);
}

TEST(PatchDownload, ArchiveCutHalfWayIsCompletedByARangeRequest) {
  PatchBench bench;
  Scenario scenario;
  scenario.serve(bench);
  const size_t size = readBytes(bench.serverRoot() / "qel/p2.arc").size();
  writeBytes(bench.serverRoot() / "qel/p2.arc.cut", "");
  ASSERT_EQ(bench.check(), 2);
  EXPECT_EQ(bench.runPatch().back(), 3);
  EXPECT_EQ(Scenario::tree(bench.dataRoot()), scenario.patched());
  const std::string requests = readBytes(bench.serverRoot() / "requests.log");
  EXPECT_NE(requests.find("qel/p2.arc bytes=" + std::to_string(size / 2) + "-\n"), std::string::npos) << requests;
  EXPECT_TRUE(bench.menuApi->codes.empty());
}

// The child side of the kill test: runs when the parent sets QEL_PATCH_CHILD to
// "<working folder> <stage> <count>" and kills itself at that moment of the run.
TEST(PatchDownloadChild, RunsUntilItsSeededMoment) {
  const char* task = std::getenv("QEL_PATCH_CHILD");
  if (!task) GTEST_SKIP() << "started by PatchDownload.KilledRunsKeepEveryFileOldOrNewAndARestartCompletes";
  std::istringstream words(task);
  std::string folder, stage;
  int64_t count = 0;
  int port = 0;
  words >> folder >> stage >> count >> port;
  PatchBench bench(folder);
  net::ServiceLibraries::initialize();
  util::conductorSettings().httpsPort = uint16_t(port);
  bench.downloader->setStageWatch([&](const char* at, int64_t n) {
    if (stage == at && n >= count) std::raise(SIGKILL);
  });
  ASSERT_EQ(bench.check(), 2);
  bench.runPatch();
}

TEST(PatchDownload, KilledRunsKeepEveryFileOldOrNewAndARestartCompletes) {
  struct Moment {
    const char* stage;
    int64_t count;
  };
  const Moment moments[] = {{"download", 40000}, {"download", 120000}, {"unpack", 1}, {"move", 1}, {"move", 3}};
  for (const Moment& moment : moments) {
    SCOPED_TRACE(std::string(moment.stage) + " " + std::to_string(moment.count));
    platform_test::TempFolder folder;
    Scenario scenario;
    {
      PatchBench bench(folder.path());
      bench.startServer();
      scenario.install(bench.dataRoot());
      scenario.publication.publish(bench.serverRoot(), *bench.info, bench.httpsPort());
      const std::string task = folder.path() + " " + moment.stage + " " + std::to_string(moment.count) + " " +
                               std::to_string(bench.httpsPort());
      ::setenv("QEL_PATCH_CHILD", task.c_str(), 1);
      auto child = platform::os::Process::start("/proc/self/exe",
                                                {"--gtest_filter=PatchDownloadChild.RunsUntilItsSeededMoment"});
      ::unsetenv("QEL_PATCH_CHILD");
      ASSERT_TRUE(child);
      child->readAllOutput();
      EXPECT_EQ(child->wait(), platform::os::Process::kKilledExitCode);

      const auto old = scenario.installed;
      const auto patched = scenario.patched();
      for (const auto& [path, bytes] : Scenario::tree(bench.dataRoot())) {
        const bool isOld = old.count(path) && old.at(path) == bytes;
        const bool isNew = patched.count(path) && patched.at(path) == bytes;
        EXPECT_TRUE(isOld || isNew) << path;
      }
      EXPECT_NE(fileInfoDigest(bench.dataRoot()), scenario.publication.hs);

      // A restart completes the patch.
      ASSERT_EQ(bench.check(), 2);
      EXPECT_EQ(bench.runPatch().back(), 3);
      EXPECT_EQ(Scenario::tree(bench.dataRoot()), patched);
      EXPECT_EQ(fileInfoDigest(bench.dataRoot()), scenario.publication.hs);
    }
  }
}

TEST(PatchFileList, LinesAndTheirArchives) {
  const std::string digest = std::string(32, 'a');
  const std::string text = digest + "::12::arc/1.bin::data/a.txt::100\n" +      // counted
                           digest + "::5::arc/2.bin::other/b.txt\n" +           // filtered out, archive kept
                           digest + "::5::arc/1.bin::data/c.txt\n" +            // same archive, no size
                           "short::line\n" +                                    // fewer than four fields
                           digest + "::x::arc/1.bin::data/d.txt\n" +            // size not a number
                           digest + "::1::arc/3.bin::data/../../e.txt\n" +      // climbs out
                           digest + "::1::arc\\3.bin::data/f.txt\n" +           // a backslash
                           digest + "::1::arc/3.bin::" + std::string(2100, 'g') + "\n" +  // too long
                           digest + "::9::arc/4.bin::data/last.txt";            // no line feed
  frame::PatchFileList list;
  frame::parseFileList(text.data(), text.size(), "^data/", list);
  EXPECT_EQ(list.archives, (std::vector<std::string>{"arc/1.bin", "arc/2.bin"}));
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].path, "data/a.txt");
  EXPECT_EQ(list.entries[0].size, 12);
  EXPECT_EQ(list.entries[0].archiveSize, 100);
  EXPECT_EQ(list.entries[0].digest[0], 0xaa);
  EXPECT_EQ(list.entries[1].archiveIndex, 0);
  EXPECT_EQ(list.entries[1].archiveSize, 0);

  // The filter matches any part of the path.
  frame::PatchFileList anywhere;
  frame::parseFileList(text.data(), text.size(), "b\\.txt", anywhere);
  ASSERT_EQ(anywhere.entries.size(), 1u);
  EXPECT_EQ(anywhere.entries[0].path, "other/b.txt");
}

TEST(PatchDownload, FileCheckCountsEachArchiveOnceAndLinesWithoutArchiveSizeAddNothing) {
  PatchBench bench;
  const std::string text = md5Hex("x") + "::1::q/1.arc::a.txt::1000\n" + md5Hex("y") + "::1::q/1.arc::b.txt::1000\n" +
                           md5Hex("z") + "::1::q/2.arc::c.txt\n";
  frame::PatchFileList list;
  frame::parseFileList(text.data(), text.size(), "", list);
  bench.downloader->setFileList(std::move(list));
  bench.downloader->checkFiles();
  EXPECT_EQ(bench.downloader->downloadSize(), 1000);
  EXPECT_EQ(bench.downloader->requiredSpace(), 1003);
  EXPECT_EQ(bench.downloader->archivesToFetch(), (std::vector<std::string>{"q/1.arc", "q/2.arc"}));
}

}  // namespace
}  // namespace brisk::fw::testing
