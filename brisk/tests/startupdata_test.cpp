/*
 * Checks the data a program start reads from disk: the environment named by inf.dat, the boot
 * archive unpacked into the data root, the resident file inside that root, and the saved window
 * placement. Tests that touch the disk work in a temporary PackFolder, put files there, run the
 * startup function and then look at its result, the files left behind and the captured log. The
 * log matters because several functions return the same false for "nothing to do" and for
 * "failed". Many cases sit in tables whose rows carry a name that SCOPED_TRACE prints on a
 * mismatch.
 */
#include "brisk/fw/frame/startupdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>
#include <fstream>
#include <string>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/platform/tov/windowplacement.h"
#include "brisk/fw/util/md5.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::frame {
namespace {

using testing::CapturedLog;

// A file that cannot be opened reads as an empty string, so compare with non-empty content, or
// check existence separately, to prove a file was written.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The length 16 is passed explicitly because a digest is binary and may hold zero bytes, which
// would end a plain C string early.
std::string digestOf(const char* identifier, const char* label) {
  uint8_t digest[16];
  environmentDigest(identifier, label, digest);
  return std::string(reinterpret_cast<char*>(digest), 16);
}

// Two fallbacks must stay apart. A missing file or one that is not exactly 16 bytes long selects
// the release build, while 16 bytes that match no known identifier and label give an empty
// environment and project. The "relsteam" label also reports "rel"; only storeBuild tells it from
// plain release.
TEST(StartupData, InfDatNamesTheEnvironment) {
  const char* const identifiers[] = {"jp.pvto.qel03", "jp.pvto.qel03", nullptr};
  struct Case {
    const char* name;
    // Only null or not null counts here; the bytes written to inf.dat come from the file field.
    const char* content;  // null: no file
    std::string file;
    const char* environment;
    const char* project;
    bool store;
  } cases[] = {
      {"store release", "", digestOf("jp.pvto.qel03", "relsteam"), "rel", "jp.pvto.qel03", true},
      {"release", "", digestOf("jp.pvto.qel03", "rel"), "rel", "jp.pvto.qel03", false},
      {"development", "", digestOf("jp.pvto.qel03", "dev"), "dev", "jp.pvto.qel03", false},
      {"staging", "", digestOf("jp.pvto.qel03", "stg"), "stg", "jp.pvto.qel03", false},
      {"another application's file", "", digestOf("jp.other", "dev"), "", "", false},
      {"no file: the release build", nullptr, "", "rel", "jp.pvto.qel03", false},
      {"15 bytes: the release build", "", std::string(15, 'x'), "rel", "jp.pvto.qel03", false},
      {"17 bytes: the release build", "", digestOf("jp.pvto.qel03", "dev") + "x", "rel", "jp.pvto.qel03", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PackFolder folder;
    if (c.content) folder.write("inf.dat", c.file);
    const EnvironmentChoice choice = environmentFromInfDat(folder.path(), identifiers);
    EXPECT_EQ(choice.environment, c.environment);
    EXPECT_EQ(choice.projectName, c.project);
    EXPECT_EQ(choice.storeBuild, c.store);
  }
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and no
// digest left by another. The hidden shader entry in the archive is there to show that copyShader
// passes over dot files.
class BootArchiveTest : public ::testing::Test {
protected:
  std::string root() const { return folder_.path() + "/data"; }
  std::string digestFile() const { return archiveDigestPath(root(), "bootdat_brisk"); }
  std::string archive_ = common::buildArchive({{".brisk/shader/a.spv", "AAAA"}, {".brisk/shader/.hidden", "h"},
                                               {"root/resident.bin", "0\n"}});
  testing::PackFolder folder_;
};

TEST_F(BootArchiveTest, UnpacksOnlyWhenTheDigestChanged) {
  std::filesystem::create_directories(root());
  CapturedLog log;
  ASSERT_TRUE(unpackIfChanged(root(), "bootdat_brisk", archive_.data(), archive_.size()));
  EXPECT_EQ(readAll(root() + "/.brisk/shader/a.spv"), "AAAA");
  EXPECT_TRUE(log.contains("unpack to <" + root() + ">"));
  uint8_t digest[16];
  util::Md5 md5;
  md5.update(archive_.data(), int32_t(archive_.size()));
  md5.final(digest);
  EXPECT_EQ(readAll(digestFile()), std::string(reinterpret_cast<char*>(digest), 16));
  // The mask drops bits outside the ordinary permissions, such as set-user-ID, leaving exactly
  // read, write and execute for the owner (0700).
  EXPECT_EQ(std::filesystem::status(digestFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // False here means "already up to date", the same value a failed unpack returns; the two log
  // lines below tell the cases apart.
  EXPECT_FALSE(unpackIfChanged(root(), "bootdat_brisk", archive_.data(), archive_.size()));
  EXPECT_TRUE(log.contains("hash exist"));
  EXPECT_TRUE(log.contains("equal hash"));

  // A digest file of 15 bytes counts as different: unpacked again, and rewritten whole.
  folder_.write("data/.hash_bootdat_brisk.dat", std::string(15, '\0'));
  EXPECT_TRUE(unpackIfChanged(root(), "bootdat_brisk", archive_.data(), archive_.size()));
  EXPECT_EQ(readAll(digestFile()).size(), 16u);

  // Copies from .brisk/shader under the root, so it depends on the unpacking above having put
  // a.spv there.
  copyShader(root());
  EXPECT_EQ(readAll(root() + "/sten/resource/shader/a.spv"), "AAAA");
  EXPECT_FALSE(std::filesystem::exists(root() + "/sten/resource/shader/.hidden"));
}

// The digest marks a finished unpack. If it were stored before or despite a failure, the next
// start would find an equal hash and skip the archive, leaving the data incomplete.
TEST_F(BootArchiveTest, FailedUnpackKeepsNoDigestSoTheNextStartRetries) {
  std::filesystem::create_directories(root());
  std::string damaged = archive_.substr(0, archive_.size() - 3);
  CapturedLog log;
  EXPECT_FALSE(unpackIfChanged(root(), "bootdat_brisk", damaged.data(), damaged.size()));
  EXPECT_FALSE(std::filesystem::exists(digestFile()));
  EXPECT_TRUE(log.contains("failed"));
  EXPECT_FALSE(unpackIfChanged(root(), "bootdat_brisk", damaged.data(), damaged.size()));
  // The log gathers both attempts, so this shows that neither of them was taken for an unchanged
  // archive.
  EXPECT_FALSE(log.contains("equal hash"));
}

TEST_F(BootArchiveTest, BootDatBesideTheProgram) {
  std::filesystem::create_directories(root());
  CapturedLog log;
  EXPECT_FALSE(unpackBootDat(folder_.path(), root()));  // none there
  EXPECT_TRUE(log.contains("open <" + folder_.path() + "/boot.dat>"));
  folder_.write("boot.dat", archive_);
  EXPECT_TRUE(unpackBootDat(folder_.path(), root()));
  // The archive beside the program keeps its digest under its own name, apart from
  // "bootdat_brisk", so unpacking one does not make the other look changed.
  EXPECT_TRUE(std::filesystem::exists(archiveDigestPath(root(), "bootdat_app")));
  EXPECT_FALSE(unpackBootDat("", root()));
}

std::string entryText(const ResidentFile& file, const char* name) {
  const ResidentEntry* entry = file.find(name);
  if (!entry) return "<none>";
  return std::string(reinterpret_cast<const char*>(entry->data), size_t(entry->size));
}

// The first line announces the number of header lines, each "name::offset::size::", and offsets
// count from the first byte after them. In "two entries", b::4::2 takes bytes 4 and 5 of
// "abcdefgh", which is "ef". A bad line or an entry reaching outside the payload is dropped alone,
// but a header with fewer lines than announced yields no entries at all.
TEST(ResidentFile, HeaderAndPayload) {
  const std::string longLine(1024, 'n');
  struct Case {
    const char* name;
    std::string file;
    const char* a;
    const char* b;
    size_t count;
  } cases[] = {
      {"two entries", "2\na::0::4::\nb::4::2::\nabcdefgh", "abcd", "ef", 2},
      {"text behind the third field", "2\na::8::3::extra\nb::0::0::\n0123456789AB", "89A", "", 2},
      {"a header cut short", "3\na::0::1::\nb::1::1::\nxy", "<none>", "<none>", 0},
      {"a line without its last separator", "2\na::0::1\nb::1::1::\nxy", "<none>", "y", 1},
      {"outside the payload", "2\na::1::2::\nb::-1::1::\nxy", "<none>", "<none>", 0},
      {"a number too large", "1\na::99999999999::1::\nxy", "<none>", "<none>", 0},
      {"the first of two names wins", "2\na::0::1::\na::1::1::\nxy", "x", "<none>", 1},
      {"a header line of 1024 bytes", "1\n" + longLine + "::0::1::\nxy", "<none>", "<none>", 0},
      {"no entries", "0\n", "<none>", "<none>", 0},
      {"empty file", "", "<none>", "<none>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResidentFile file;
    file.parse(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size());
    EXPECT_EQ(entryText(file, "a"), c.a);
    EXPECT_EQ(entryText(file, "b"), c.b);
    EXPECT_EQ(file.entryCount(), c.count);
  }
}

// The same object is loaded twice: a failed load must not keep a later one from succeeding, and
// clear() must make the names unknown again.
TEST(ResidentFile, LoadsFromTheDataRootAndLogs) {
  testing::PackFolder folder;
  const std::string root = folder.path() + "/data";
  CapturedLog log;
  ResidentFile file;
  EXPECT_FALSE(file.load(root));
  EXPECT_TRUE(log.contains("regident path = " + root + "/root/resident.bin"));
  EXPECT_TRUE(log.contains("regident not exist"));
  folder.write("data/root/resident.bin", "1\nfont::0::3::\nTTF");
  ASSERT_TRUE(file.load(root));
  EXPECT_TRUE(log.contains("regident file exist"));
  EXPECT_EQ(entryText(file, "font"), "TTF");
  file.clear();
  EXPECT_EQ(file.find("font"), nullptr);
}

// The numbers are width, height, x, y, separated by any of the line ends or spaces shown. Reading
// stops at the first bad one and the rest stay 0: in "800 600 x 9" the 9 is never reached, so y is
// 0. Without a position the result is still usable; with a zero width it is not, though the
// numbers read are kept.
TEST(WindowPlacementFile, NumbersAndFailures) {
  struct Case {
    const char* text;
    bool usable;
    WindowPlacement expected;
  } cases[] = {
      {"1280\r\n750\r\n-20\r\n30\r\n", true, {1280, 750, -20, 30}},
      {"800 600 5", true, {800, 600, 5, 0}},
      {"800\n600\nx\n9\n", true, {800, 600, 0, 0}},
      {"0\n600\n1\n1\n", false, {0, 600, 1, 1}},
      {"99999999999\n600\n1\n1\n", false, {0, 0, 0, 0}},
      {"", false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WindowPlacement placement;
    EXPECT_EQ(parseWindowPlacement(c.text, std::strlen(c.text), placement), c.usable);
    EXPECT_EQ(placement.width, c.expected.width);
    EXPECT_EQ(placement.height, c.expected.height);
    EXPECT_EQ(placement.x, c.expected.x);
    EXPECT_EQ(placement.y, c.expected.y);
  }
  const WindowPlacement saved{1280, 750, -8, 12};
  const std::string text = formatWindowPlacement(saved);
  WindowPlacement read;
  ASSERT_TRUE(parseWindowPlacement(text.data(), text.size(), read));
  EXPECT_EQ(read.x, -8);
  EXPECT_EQ(read.y, 12);
}

// At least half of the window must lie on one monitor. At x 1920 on the 2560 wide main monitor,
// 640 of 1280 columns are inside, exactly half, and it is restored; at x 2000 only 560 are, and it
// is not. The top edge must also be at least 10 pixels below the monitor's top, so y 9 fails.
TEST(WindowPlacementState, RestoresOnAMonitorThatShowsTheWindow) {
  const std::vector<MonitorArea> monitors = {{"left", -1920, 0, 1920, 1080}, {"main", 0, 0, 2560, 1440}};
  const struct {
    const char* name;
    WindowPlacement saved;
    const char* monitor;  // null: not restored
  } cases[] = {
      {"on the main monitor", {1280, 750, 100, 100}, "main"},
      {"on the left monitor", {1280, 750, -1800, 50}, "left"},
      {"less than 10 pixels below the top", {1280, 750, 100, 9}, nullptr},
      {"less than half inside", {1280, 750, 2000, 100}, nullptr},
      {"half inside exactly", {1280, 750, 1920, 100}, "main"},
      {"off every monitor", {1280, 750, 5000, 5000}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PackFolder folder;
    folder.write(".win.bin", formatWindowPlacement(c.saved));
    WindowPlacementState state(folder.path() + "/.win.bin");
    testing::CapturedLog log;
    ASSERT_TRUE(state.load());
    EXPECT_TRUE(log.contains("load window size 1280 750"));
    const std::optional<WindowPlacement> target = state.restoreTarget(monitors);
    EXPECT_EQ(target.has_value(), c.monitor != nullptr);
    if (c.monitor) {
      EXPECT_EQ(target->x, c.saved.x);
      EXPECT_TRUE(log.contains(std::string("in monitor(\"") + c.monitor + "\""));
    }
  }
  WindowPlacementState none("/nonexistent/.win.bin");
  EXPECT_FALSE(none.load());
  // With nothing loaded there is no target, whatever monitors are present.
  EXPECT_FALSE(none.restoreTarget(monitors).has_value());
}

TEST(WindowPlacementState, SavesHalfASecondAfterTheLastChange) {
  testing::PackFolder folder;
  const std::string path = folder.path() + "/.win.bin";
  WindowPlacementState state(path);
  // Setting the initial size does not count as a change, so the state is still clean below.
  state.setSize(1280, 750);
  state.onWindowMove(5, 6, 0);  // not tracking yet: only logged
  EXPECT_FALSE(state.dirty());
  state.setTracking(true);
  // Times are passed in nanoseconds; this is one millisecond.
  const int64_t ms = 1'000'000;
  state.onWindowMove(40, 50, 100 * ms);
  state.onWindowSize(1000, 700, 300 * ms);
  // The wait runs from the last change, at 300 ms, not from the move at 100 ms: 499 ms have passed
  // here and 500 at the next call, which saves.
  EXPECT_FALSE(state.saveIfDue(799 * ms));
  EXPECT_TRUE(state.saveIfDue(800 * ms));
  EXPECT_EQ(readAll(path), "1000\n700\n40\n50\n");
  EXPECT_FALSE(state.saveIfDue(2000 * ms));  // nothing changed since

  // Minimised (0 x 0): the change only clears the dirty flag.
  state.onWindowSize(0, 0, 3000 * ms);
  // Writing 0 x 0 would replace a good placement with one that the parser reports as unusable, so
  // the file must keep its earlier content.
  EXPECT_FALSE(state.saveIfDue(4000 * ms));
  EXPECT_FALSE(state.dirty());
  EXPECT_EQ(readAll(path), "1000\n700\n40\n50\n");
}

}  // namespace
}  // namespace brisk::fw::frame
