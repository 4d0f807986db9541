// The unattended test mode's command line, its run of a selected test (frame rate, screenshots, the
// quit with its status) and what it does to folders and the player's save data.
#include "game/tester/advtester.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/tester/tests/advtester_support.h"
#include "brisk/tests/fake_main_frame.h"
#include "game/player/adv_player.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TesterBench;

// Each row's command line is judged right after construction, without prepareRun, so the options
// take effect as the tester is built. They apply from left to right: "-ttime 1" after "-tname t1"
// gives 1.0 s and 30 frames, while before it the test's own capsec of 2.5 wins and gives 75
// frames. A bad value for -ttime or -tbuild is logged and dropped, leaving the default of 5.0 s
// and no recorder, but does not refuse the whole run.
TEST(AdvTesterCommandLine, OptionsTable) {
  const struct Row {
    const char* name;
    std::vector<std::string> arguments;
    // Expected values are 0 while no root is accepted, 1 once -tdir is, and 3 once -tctx is too.
    // Choosing a test or a build leaves the number as it is.
    int flags;
    double seconds;
    int frames;
    // The "data" number of the chosen entry in the list, 3 for t1 and 4 for the bracketed test, or
    // -1 while no test is chosen.
    int slot;
    bool recorder;
    bool refusal = false;  // a level-400 "advtest:" line for a value refused
  } rows[] = {
      {"no options", {}, 0, 5.0, 150, -1, false},
      {"dir, context, name", {"-tdir", "root", "-tctx", "ctx", "-tname", "t1"}, 3, 2.5, 75, 3, false},
      {"time after name", {"-tdir", "root", "-tctx", "ctx", "-tname", "t1", "-ttime", "1"}, 3, 1.0, 30, 3, false},
      {"time before name", {"-ttime", "1", "-tdir", "root", "-tctx", "ctx", "-tname", "t1"}, 3, 2.5, 75, 3, false},
      {"bracketed name, byte for byte", {"-tdir", "root", "-tctx", "ctx", "-tname", "【章】t2"}, 3, 1.0, 30, 4, false},
      {"a second context after the name", {"-tdir", "root", "-tctx", "ctx", "-tname", "t1", "-tctx", "ctx"}, 3, 2.5, 75, 3, false},
      {"build with three values", {"-tdir", "root", "-tbuild", "b", "10", "65"}, 1, 5.0, 150, -1, false},
      {"build with four values", {"-tdir", "root", "-tbuild", "b", "10", "65", "lab"}, 1, 5.0, 150, -1, true},
      {"build with a negative interval", {"-tdir", "root", "-tbuild", "b", "-10", "65", "lab"}, 1, 5.0, 150, -1, false, true},
      {"build with a duration not a number", {"-tdir", "root", "-tbuild", "b", "10", "x", "lab"}, 1, 5.0, 150, -1, false, true},
      {"build into a folder climbing out", {"-tdir", "root", "-tbuild", "../b", "10", "65", "lab"}, 1, 5.0, 150, -1, false, true},
      {"time not a number", {"-tdir", "root", "-ttime", "soon"}, 1, 5.0, 150, -1, false, true},
      {"a negative time", {"-tdir", "root", "-ttime", "-2"}, 1, 5.0, 150, -1, false, true},
      {"time's leading number", {"-tdir", "root", "-ttime", "0.5s"}, 1, 0.5, 15, -1, false},
      {"capitals", {"-TDIR", "root", "-Tctx", "ctx"}, 0, 5.0, 150, -1, false},
      {"a prefix", {"-tdirx", "root", "-tdir=root"}, 0, 5.0, 150, -1, false},
      {"value missing at the end", {"-tdir"}, 0, 5.0, 150, -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TesterBench bench;
    // The capture has to exist before the tester, because the lines about refused values are
    // logged during its construction.
    fw::testing::CapturedLog log;
    const auto tester = bench.tester(row.arguments);
    EXPECT_EQ(tester->flags(), row.flags);
    EXPECT_DOUBLE_EQ(tester->seconds(), row.seconds);
    // Frames are seconds times 30: 5.0 gives 150, 2.5 gives 75 and 0.5 gives 15.
    EXPECT_EQ(tester->totalFrames(), row.frames);
    EXPECT_EQ(tester->getSelectedSaveSlot(), row.slot);
    EXPECT_EQ(tester->recorder() != nullptr, row.recorder);
    EXPECT_FALSE(tester->refused());
    // With "../b" as the build folder under "root", the path would land on exactly this folder.
    // Rows that name "b" must not create it here either, since a build folder belongs below the
    // root.
    EXPECT_FALSE(fs::exists(bench.work() / "b")) << "nothing is made outside the root";
    bool refusal = false;
    // rfind with position 0 matches only at the start of the text, so a line that merely contains
    // "advtest: " further on does not count.
    for (const auto& line : log.lines()) refusal |= line.level == 400 && line.text.rfind("advtest: ", 0) == 0;
    EXPECT_EQ(refusal, row.refusal);
  }
}

// A relative root is joined to the host's work folder and an absolute one is used as given, so
// both forms must give identical strings. The comparisons are exact: a trailing slash or an
// unresolved part in one of the paths would fail them.
TEST(AdvTesterCommandLine, FoldersOfARootBelowTheWorkFolderOrGivenWhole) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "absolute root" : "root below the work folder");
    TesterBench bench;
    const std::string root = bench.root().string();
    const auto tester = bench.tester({"-tdir", whole ? root : "root", "-tctx", "ctx"});
    EXPECT_EQ(tester->rootFolder(), root);
    EXPECT_EQ(tester->contextFolder(), root + "/ctx");
    EXPECT_EQ(tester->outputFolder(), root + "/env1");
    EXPECT_EQ(tester->contextTempFolder(), root + "/env1/_temp/ctx");
    EXPECT_EQ(tester->capturesFolder(), root + "/env1/_temp/ctx/captures");
    // The captures folder is already on disk although prepareRun has not been called; naming a
    // context is enough to make it.
    EXPECT_TRUE(fs::is_directory(bench.captures()));
    ASSERT_NE(tester->testList(), nullptr);
    // Both checks on the list are ASSERTs because the next line calls front(), which is undefined
    // on an empty vector.
    ASSERT_EQ(tester->testList()->size(), 2u);
    EXPECT_EQ(tester->testList()->front().path, root + "/ctx/udat_0.bin");
    EXPECT_EQ(tester->config()->width, 640);
  }
}

// There are two sets of defaults. A file that is absent, not JSON or not an object gives 1280 x
// 750, while an object that lacks a key gives 1024 or 768 for that key alone. So "{}" reads as
// 1024 x 768, and a width of "800" without a height reads as 800 x 768. Merging the two sets would
// break one group of rows.
TEST(AdvTesterConfig, DefaultsWithAndWithoutTheFile) {
  const struct {
    const char* name;
    const char* text;  // null: no file
    int width, height;
    const char* env;
  } rows[] = {
      {"no file", nullptr, 1280, 750, ""},
      {"no keys", "{}", 1024, 768, ""},
      {"numbers as text, an env not a string", R"({"width": "800", "env": 5})", 800, 768, "5"},
      {"not JSON", "width: 640", 1280, 750, ""},
      {"not an object", "[640, 360]", 1280, 750, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fw::testing::PackFolder folder;
    if (row.text) folder.write(AdvTester::kConfigFile, row.text);
    const AdvTesterConfig config = readTesterConfig(folder.path());
    EXPECT_EQ(config.width, row.width);
    EXPECT_EQ(config.height, row.height);
    EXPECT_EQ(config.env, row.env);
  }
}

TEST(AdvTesterRun, TwoAndAHalfSecondsGiveSeventyFivePicturesThenTheQuitWithStatusZero) {
  TesterBench bench;
  bench.width = 1280;  // the screen differs from the tests' 640 x 360
  fw::testing::CapturedLog log;
  const auto tester = bench.tester({"-tdir", "root", "-tctx", "ctx", "-tname", "t1"});
  tester->prepareRun();
  // prepareRun sets the frame rate to 30, the rate by which the number of pictures is worked out:
  // 2.5 s x 30 = 75.
  EXPECT_EQ(bench.rates, std::vector<int>{30});
  EXPECT_TRUE(log.contains("advtest: 画面解像度(1280x360)がテスト解像度(640x360)と一致していません！ "));
  EXPECT_EQ(readText(bench.save()), "test save data");

  AdvPlayer player;
  // Skip mode is switched on first so that the checks after the loop show onFrame turning it off
  // as well as turning auto mode on.
  player.setSkipMode(true);
  // Eighty frames are five more than the run needs. The surplus shows that a finished run takes no
  // further picture and does not ask to quit again.
  for (int frame = 0; frame < 80; ++frame) {
    EXPECT_TRUE(tester->onFrame(&player, 2000));
    tester->captureFrame();
  }
  EXPECT_TRUE(player.isAutoMode());
  EXPECT_FALSE(player.isSkipMode());
  EXPECT_FALSE(player.isReadSkipMode());
  // One call for each onFrame, including the five frames after the run has finished, hence 80 and
  // not 75.
  EXPECT_EQ(bench.debugTextHidden, 80);
  ASSERT_EQ(bench.shots.size(), 75u);
  EXPECT_EQ(bench.shots.front(), (bench.captures() / "00000.png").string());
  // Pictures are numbered from zero with five digits, so the 75th is 00074.
  EXPECT_EQ(bench.shots.back(), (bench.captures() / "00074.png").string());
  EXPECT_TRUE(tester->isFinished());
  EXPECT_EQ(bench.quits, std::vector<int>{AdvTester::kCompleted}) << "asked once";
}

// The scenario stops after 10 of t1's 75 frames. That counts as a completed run, and the second
// endOfPlay and the late captureFrame must add neither a quit nor a picture.
TEST(AdvTesterRun, AScenarioEndingEarlyEndsTheRunOrTheBuild) {
  TesterBench bench;
  const auto tester = bench.tester({"-tdir", "root", "-tctx", "ctx", "-tname", "t1"});
  tester->prepareRun();
  for (int frame = 0; frame < 10; ++frame) tester->captureFrame();
  tester->endOfPlay();
  tester->endOfPlay();
  tester->captureFrame();
  EXPECT_TRUE(tester->isFinished());
  EXPECT_EQ(bench.shots.size(), 10u);
  EXPECT_EQ(bench.quits, std::vector<int>{AdvTester::kCompleted});

  // A build ends there too, with the tests it recorded.
  const auto build = bench.tester({"-tdir", "root", "-tbuild", "builds", "1", "20", "lab"});
  build->prepareRun();
  build->endOfPlay();
  EXPECT_TRUE(build->isFinished());
  // The bench outlives both testers and gathers their quits in one vector, so the second entry is
  // the build's.
  EXPECT_EQ(bench.quits, (std::vector<int>{AdvTester::kCompleted, AdvTester::kCompleted}));

  // Without a selected test or a build the game plays on.
  const auto idle = bench.tester({"-tdir", "root", "-tctx", "ctx"});
  idle->endOfPlay();
  EXPECT_FALSE(idle->isFinished());
  EXPECT_EQ(bench.quits.size(), 2u);
}

// A scenario that cannot be read ends a run or a build with status 2 and an "advtest:" line naming
// the file; with no test to play the game goes on (the player is told).
TEST(AdvTesterRun, AnUnreadableScenarioEndsTheRunOrTheBuildWithStatusTwo) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    // What failPlay returns: true when the tester ends the run itself, false when the game is left
    // to deal with the failure.
    bool taken;
  } rows[] = {
      {"a run", {"-tdir", "root", "-tctx", "ctx", "-tname", "t1"}, true},
      {"a build", {"-tdir", "root", "-tbuild", "builds", "1", "20", "lab"}, true},
      {"no test to play", {"-tdir", "root", "-tctx", "ctx"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TesterBench bench;
    fw::testing::CapturedLog log;
    const auto tester = bench.tester(row.arguments);
    tester->prepareRun();
    EXPECT_EQ(tester->failPlay("/data/demo01.xml line 14: cut"), row.taken);
    EXPECT_EQ(tester->failPlay("/data/demo01.xml line 14: cut"), row.taken) << "a second report changes nothing";
    // The scenario's end may still be reported after the failure. The first status has to stand,
    // so this call must not add kCompleted to the quits.
    tester->endOfPlay();
    EXPECT_EQ(tester->isFinished(), row.taken);
    EXPECT_EQ(bench.quits, row.taken ? std::vector<int>{AdvTester::kScenarioUnreadable} : std::vector<int>{});
    EXPECT_EQ(log.contains("advtest: the scenario could not be read: /data/demo01.xml line 14: cut"), row.taken);
  }
}

// Six nested names of 200 characters, each with its slash, add 1206 characters to "root". Each
// single name stays below the 255 bytes common file systems allow, so only the length of the whole
// path is put to the test; a fixed buffer of some hundred characters would cut it short.
TEST(AdvTesterRun, APictureUnderALongFolderKeepsItsWholePath) {
  TesterBench bench;
  std::string deep = "root";
  for (int level = 0; level < 6; ++level) deep += "/" + std::string(200, char('a' + level));
  bench.folder.write(deep + "/tester-config.json", R"({"env": "env1"})");
  bench.folder.write(deep + "/ctx/context-config.json", R"({"tests": [{"name": "t1", "file": "udat_0.bin", "capsec": 1}]})");
  bench.folder.write(deep + "/ctx/udat_0.bin", "test save data");
  const auto tester = bench.tester({"-tdir", deep, "-tctx", "ctx", "-tname", "t1"});
  tester->prepareRun();
  tester->captureFrame();
  ASSERT_EQ(bench.shots.size(), 1u);
  EXPECT_GT(bench.shots[0].size(), 1200u);
  EXPECT_EQ(bench.shots[0], tester->capturesFolder() + "/00000.png");
}

// The game calls the same hooks in a normal start, so with no options prepareRun, onFrame and
// captureFrame must leave the player's modes, the frame rate, the debug text and the quit alone.
TEST(AdvTesterRun, WithoutOptionsNothingIsTouched) {
  TesterBench bench;
  const auto tester = bench.tester({});
  tester->prepareRun();
  AdvPlayer player;
  tester->onFrame(&player, 2000);
  tester->captureFrame();
  EXPECT_FALSE(player.isAutoMode());
  EXPECT_TRUE(bench.rates.empty()) << "the frame rate is left alone";
  EXPECT_EQ(bench.debugTextHidden, 0);
  EXPECT_TRUE(bench.shots.empty());
  EXPECT_TRUE(bench.quits.empty());
}

// A refusal is known as soon as the tester is built, but the quit is looked for after prepareRun.
// One refused option spoils the whole command line, even when an earlier part was good: after
// "-tname t1", a later "-tctx ../x" drops the chosen test again. Order matters too, since a
// context needs its root before it and a name needs its context.
TEST(AdvTesterSafety, RefusedFoldersAndNamesTouchNothingAndEndWithStatusOne) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* env;   // the configuration's env name
    const char* file;  // the test's file
    // Texts that must appear in the logged line. Rows that leave this empty only require that some
    // "advtest:" line of level 400 is logged.
    std::vector<std::string> named = {};  // what the "advtest:" line names
  } rows[] = {
      {"context climbing out", {"-tdir", "root", "-tctx", "../x"}, "env1", "udat_0.bin"},
      {"absolute context", {"-tdir", "root", "-tctx", "/abs"}, "env1", "udat_0.bin"},
      {"empty context", {"-tdir", "root", "-tctx", ""}, "env1", "udat_0.bin"},
      {"context of two parts", {"-tdir", "root", "-tctx", "a/b"}, "env1", "udat_0.bin"},
      {"context before the root", {"-tctx", "ctx", "-tdir", "root"}, "env1", "udat_0.bin"},
      {"root that does not exist", {"-tdir", "nowhere", "-tctx", "ctx"}, "env1", "udat_0.bin"},
      {"env climbing out", {"-tdir", "root", "-tctx", "ctx"}, "../up", "udat_0.bin"},
      {"empty env", {"-tdir", "root", "-tctx", "ctx"}, "", "udat_0.bin"},
      {"test file outside its folder", {"-tdir", "root", "-tctx", "ctx", "-tname", "t1"}, "env1", "../udat_0.bin"},
      {"absolute test file", {"-tdir", "root", "-tctx", "ctx", "-tname", "t1"}, "env1", "/etc/passwd"},
      {"a test chosen, then a context climbing out",
       {"-tdir", "root", "-tctx", "ctx", "-tname", "t1", "-tctx", "../x"}, "env1", "udat_0.bin"},
      {"a test chosen, then a root that does not exist",
       {"-tdir", "root", "-tctx", "ctx", "-tname", "t1", "-tdir", "nowhere"}, "env1", "udat_0.bin"},
      {"a name the list does not hold", {"-tdir", "root", "-tctx", "ctx", "-tname", "t3"}, "env1", "udat_0.bin",
       {"<t3>", "root/ctx/context-config.json"}},
      {"a name before its context", {"-tdir", "root", "-tname", "t1", "-tctx", "ctx"}, "env1", "udat_0.bin", {"<t1>", "-tctx"}},
      {"a name, the context's folder missing", {"-tdir", "root", "-tctx", "nosuch", "-tname", "t1"}, "env1", "udat_0.bin",
       {"<t1>", "root/nosuch/context-config.json"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TesterBench bench;
    // These writes replace the configuration and the list the bench made, and must come before the
    // tester, which reads them while it is built. The values are pasted into the JSON unescaped,
    // so a row's env or file must not hold quotes or backslashes.
    bench.folder.write("root/tester-config.json", std::string(R"({"env": ")") + row.env + "\"}");
    bench.folder.write("root/ctx/context-config.json",
                       std::string(R"({"tests": [{"name": "t1", "data": 3, "capsec": 2.5, "file": ")") + row.file + "\"}]}");
    // From "root", the context "../x" leads to this folder, so a tester that accepted it and
    // worked there could damage this file.
    bench.folder.write("x/keep.txt", "outside");
    bench.folder.write("player/udat.bin", "player's");
    fw::testing::CapturedLog log;
    const auto tester = bench.tester(row.arguments);
    EXPECT_TRUE(tester->refused());
    EXPECT_FALSE(tester->isActive());
    EXPECT_FALSE(tester->isTestSelected());
    EXPECT_EQ(tester->selectedTest(), nullptr);
    EXPECT_EQ(tester->getSelectedSaveSlot(), -1);
    bool logged = false;
    for (const auto& line : log.lines()) {
      if (line.level != 400 || line.text.find("advtest: ") == std::string::npos) continue;
      logged = true;
      // The texts are looked for in each matching line, not in one of them, so a second level 400
      // "advtest:" line without them would fail the row.
      for (const std::string& named : row.named) EXPECT_NE(line.text.find(named), std::string::npos) << line.text;
    }
    EXPECT_TRUE(logged);
    tester->prepareRun();
    EXPECT_EQ(bench.quits, std::vector<int>{AdvTester::kCannotStart});
    EXPECT_TRUE(bench.rates.empty());
    tester->captureFrame();
    EXPECT_TRUE(bench.shots.empty());
    EXPECT_EQ(readText(bench.work() / "x/keep.txt"), "outside");
    EXPECT_EQ(readText(bench.save()), "player's");
    // A missing backup shows that the player's file was not moved aside at all, rather than moved
    // and put back.
    EXPECT_FALSE(fs::exists(bench.backup()));
  }
}

// Choosing a context empties its temp folder. Links found there must be removed as links:
// following "old/link" while deleting would take the files in "outside" with it. The neighbouring
// context's folder must be left alone.
TEST(AdvTesterSafety, LinksInTheTempFolderAreRemovedWithoutWhatTheyPointAt) {
  TesterBench bench;
  bench.folder.write("outside/keep.txt", "outside");
  bench.folder.write("outside/inner/deep.txt", "deep");
  bench.folder.write("root/env1/_temp/ctx/old/capture.png", "old");
  bench.folder.write("root/env1/_temp/other/keep.txt", "another context");
  fs::create_directory_symlink(bench.work() / "outside", bench.root() / "env1/_temp/ctx/old/link");
  fs::create_symlink(bench.work() / "outside/keep.txt", bench.root() / "env1/_temp/ctx/file_link");
  const auto tester = bench.tester({"-tdir", "root", "-tctx", "ctx"});
  EXPECT_FALSE(tester->refused());
  // symlink_status looks at the link itself. A plain exists follows it and would report a link
  // left behind with its target gone as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(bench.root() / "env1/_temp/ctx/old")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(bench.root() / "env1/_temp/ctx/file_link")));
  // The captures folder is made anew after the emptying, so it must be there even though
  // everything old is gone.
  EXPECT_TRUE(fs::is_directory(bench.captures()));
  EXPECT_EQ(readText(bench.work() / "outside/keep.txt"), "outside");
  EXPECT_EQ(readText(bench.work() / "outside/inner/deep.txt"), "deep");
  EXPECT_EQ(readText(bench.root() / "env1/_temp/other/keep.txt"), "another context");

  // The context's temp folder itself a link out of the temp folder: nothing is emptied.
  TesterBench linked;
  linked.folder.write("outside/keep.txt", "outside");
  fs::create_directories(linked.root() / "env1/_temp");
  fs::create_directory_symlink(linked.work() / "outside", linked.root() / "env1/_temp/ctx");
  const auto refused = linked.tester({"-tdir", "root", "-tctx", "ctx"});
  // Here the folder to be emptied is itself the link, so its contents are those of "outside". The
  // tester refuses the command line instead of emptying it.
  EXPECT_TRUE(refused->refused());
  EXPECT_EQ(readText(linked.work() / "outside/keep.txt"), "outside");
}

// A run plays on the test's save data, the player's file moved aside; a build saves its tests into
// the slots of the player's file, so it plays on a copy, the player's file whole aside. Either way
// the player's file comes back when it ends (cut short, at the next start: below).
TEST(AdvTesterSaveData, TheBackupIsKeptAndPutBack) {
  const struct {
    const char* name;
    // In the third row this file is a leftover of the cut run and the backup is the player's real
    // one. Moving the current file aside without regard to the backup would overwrite "player's"
    // with "a test's" and lose it.
    const char* save;    // the player's file before the run (null: none)
    const char* backup;  // a backup left by a run cut short (null: none)
    const char* after;   // the player's file after the run (null: none)
  } rows[] = {
      {"a save, no backup", "player's", nullptr, "player's"},
      {"no save", nullptr, nullptr, nullptr},
      {"a backup left by a run cut short", "a test's", "player's", "player's"},
  };
  for (const bool build : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(build ? "build, " : "run, ") + row.name);
      TesterBench bench;
      if (row.save) bench.folder.write("player/udat.bin", row.save);
      if (row.backup) bench.folder.write("player/udat.bin.advtest-backup", row.backup);
      {
        // The block around the tester matters: the player's file is put back when the tester is
        // destroyed at its end. Checks inside the block see the state during the run, those after
        // it the restored state.
        const auto tester = build ? bench.tester({"-tdir", "root", "-tctx", "ctx", "-tbuild", "builds", "1", "20", "lab"})
                                  : bench.tester({"-tdir", "root", "-tctx", "ctx", "-tname", "t1"});
        tester->prepareRun();
        EXPECT_TRUE(bench.quits.empty());
        // This holds in the "no save" row as well, where there is no file to move and no backup
        // appears.
        EXPECT_TRUE(tester->keepsPlayerSaveDataAside());
        // readText gives an empty string for a file it cannot open, so in the "no save" row an
        // absent file and an empty one both pass.
        if (build) {
          // The build starts from the player's save data.
          EXPECT_EQ(readText(bench.save()), row.after ? row.after : "");
          EXPECT_TRUE(bench.damagedCopySuffixes.empty()) << "the build's file is the player's, copied";
          bench.folder.write("player/udat.bin", "the build's slots");
        } else {
          EXPECT_EQ(readText(bench.save()), "test save data");
          // A damaged copy of the test's save data is not taken for the player's own.
          EXPECT_EQ(bench.damagedCopySuffixes, std::vector<std::string>{".advtest-bad"});
        }
        if (row.after) {
          EXPECT_EQ(readText(bench.backup()), row.after);
        } else {
          EXPECT_FALSE(fs::exists(bench.backup()));
        }
      }
      EXPECT_FALSE(fs::exists(bench.backup()));
      if (row.after) {
        EXPECT_EQ(readText(bench.save()), row.after);
      } else {
        // The player had no file before, so the one the run or build left in its place must be
        // removed, not kept as the player's.
        EXPECT_FALSE(fs::exists(bench.save()));
      }
      if (!build) {
        // The suffix for damaged copies goes back to ".bad" when the run ends, so a copy made
        // later is again named as the player's own.
        EXPECT_EQ(bench.damagedCopySuffixes, (std::vector<std::string>{".advtest-bad", ".bad"}));
      }
    }
  }
}

TEST(AdvTesterSaveData, ANormalStartPutsBackWhatACutRunLeftAndAMissingTestFileCannotStart) {
  TesterBench bench;
  bench.folder.write("player/udat.bin", "a test's");
  bench.folder.write("player/udat.bin.advtest-backup", "player's");
  // No options are given, so the repair does not depend on test mode. The tester is a temporary
  // that is gone at the end of this statement, before the files are checked.
  bench.tester({})->prepareRun();
  EXPECT_EQ(readText(bench.save()), "player's");
  EXPECT_FALSE(fs::exists(bench.backup()));

  // The list still names t1 and only its data file is gone, so the name is found but the run
  // cannot start. The player's file must then be in place, with no backup left over.
  fs::remove(bench.root() / "ctx/udat_0.bin");
  const auto tester = bench.tester({"-tdir", "root", "-tctx", "ctx", "-tname", "t1"});
  tester->prepareRun();
  EXPECT_EQ(bench.quits, std::vector<int>{AdvTester::kCannotStart});
  EXPECT_FALSE(tester->isTestSelected());
  EXPECT_EQ(readText(bench.save()), "player's");
  EXPECT_FALSE(fs::exists(bench.backup()));
}

}  // namespace
}  // namespace brisk::game
