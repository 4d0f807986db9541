// Motion sources: loading a take file, the busy count guarding the setters, the dump, and the
// graphics manager's cache, which hands out only live sources of the very path asked for.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_take_util.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/foundation/crc.h"
#include "zu/gfw/motionsource.h"

namespace {

using gfx::testing::TakeFields;
using zu::gfw::zuMotionSource;
using zu::gfw::zuMotionSourceCache;

// Gives each test its own folder and its own cache, so the entry counts below start from zero and
// no source is shared between tests.
class MotionSourceTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    ws_ = std::make_unique<TempWorkspace>();
    cache_ = std::make_unique<zuMotionSourceCache>();
  }
  // Undoes SetUp in reverse, with the cache going before the folder and the base class last.
  // Sources held in a test's local variables are already released by then, because the test body
  // returns before this runs.
  void TearDown() override {
    cache_.reset();
    ws_.reset();
    SgDatabaseTest::TearDown();
  }
  // Encodes the fields as take bytes and stores them under a name relative to the workspace. The
  // string is built from a pair of iterators, so zero bytes in the binary data survive. The result
  // is the full file path, which a loaded source reports as its own.
  std::string write(const std::string& name, const TakeFields& f) {
    const std::vector<uint8_t> bytes = gfx::testing::takeFile(f);
    return ws_->write(name, std::string(bytes.begin(), bytes.end()));
  }
  // The expected numbers in the tests come from here: layer 3, no repeat, and an end frame of 30
  // that becomes 31 frames. Changing a field means changing those expectations too.
  static TakeFields walk() {
    TakeFields f;
    f.end = 30;
    f.layerId = 3;
    f.isRepeat = false;
    f.extradata = true;
    f.curves.push_back({"hip:joint.translate.x", 1, 0, {0, 30}, {0, 1}});
    return f;
  }
  std::unique_ptr<TempWorkspace> ws_;
  std::unique_ptr<zuMotionSourceCache> cache_;
};

TEST_F(MotionSourceTest, LoadFieldsAndDump) {
  const std::string file = write("anim/walk.anim.take", walk());
  // Asked for without ".take", yet the source's path is compared with the full file name, so the
  // path it keeps is the one with the extension added.
  zuGrab<zuMotionSource> s = cache_->loadMotionSource(ws_->path("anim/walk.anim").c_str());
  ASSERT_TRUE(s);
  EXPECT_EQ(std::string(s->path().str()), file);
  // 31 frames at 2000 ticks each make 62000.
  EXPECT_EQ(s->durationTick(), 62000);   // end frame 30 plus one frame
  EXPECT_EQ(s->layerId(), 3);
  EXPECT_FALSE(s->repeat());
  EXPECT_STREQ(s->extraData().find(zuKey("note")).toString(""), "extra");
  EXPECT_TRUE(s->hasCurveData("hip:joint.translate.x"));
  EXPECT_EQ(s->getProperty(zuKey("durationTick")).toInt(), 62000);
  EXPECT_EQ(std::string(s->getProperty(zuKey("filename")).toString("")), file);
  EXPECT_STREQ(s->getTypeInfo()->name(), "MotionSource");
  const zuPackVar dump = zu::sg::zuMatter::dumpToPack(s.get(), 2);
  // The dump counts in frames, not ticks, and its end lies one past the last frame: 30 + 1 = 31,
  // equal to the duration as the start is 0.
  EXPECT_EQ(dump.find(zuKey("end")).toInt(), 31);
  EXPECT_EQ(dump.find(zuKey("duration")).toInt(), 31);
  EXPECT_EQ(dump.find(zuKey("start")).toInt(), 0);
  EXPECT_STREQ(dump.find(zuKey("extradata")).find(zuKey("note")).toString(""), "extra");

  // A path ending in ".take" is taken as it is; any other (".TAKE" too) gets ".take" appended.
  write("plain.take", walk());
  // Only the doubled name is written. If ".TAKE" counted as the extension, the load would look for
  // "upper.TAKE", which does not exist.
  write("upper.TAKE.take", walk());
  EXPECT_TRUE(zuMotionSource::load(ws_->path("plain.take").c_str()));
  EXPECT_TRUE(zuMotionSource::load(ws_->path("plain").c_str()));
  EXPECT_TRUE(zuMotionSource::load(ws_->path("upper.TAKE").c_str()));
  // Without "extradata" the dump writes null.
  TakeFields bare = walk();
  bare.extradata = false;
  write("bare.take", bare);
  zuGrab<zuMotionSource> b = zuMotionSource::load(ws_->path("bare").c_str());
  EXPECT_FALSE(b->extraData().isok());
  EXPECT_TRUE(zu::sg::zuMatter::dumpToPack(b.get(), 2).find(zuKey("extradata")).isNull());

  // Starts capturing after the successful loads, so the two lines counted below belong to the
  // missing and the broken file, one each.
  CapturedLog log;
  ws_->write("broken.take", "not a take");
  EXPECT_FALSE(cache_->loadMotionSource(ws_->path("missing").c_str()));
  EXPECT_FALSE(cache_->loadMotionSource(ws_->path("broken").c_str()));
  EXPECT_EQ(log.startingWith("<failed to load motion> '").size(), 2u);
  // Only the first source went through the cache. Loads through the static function add no entry,
  // and neither do failed ones.
  EXPECT_EQ(cache_->size(), 1u);
}

TEST_F(MotionSourceTest, BusyCountGuardsTheSetters) {
  write("walk.take", walk());
  zuGrab<zuMotionSource> s = zuMotionSource::load(ws_->path("walk").c_str());
  const zuPackVar five = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(5); });
  const zuPackVar yes = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeBool(true); });
  const zuPackVar text = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("7"); });
  // Raises the busy count to 1. Until the matching endUse, a property write reaches the setter,
  // which logs a warning and leaves the value as it was.
  s->beginUse();
  CapturedLog log;
  s->setProperty(zuKey("layerId"), five);
  s->setProperty(zuKey("repeat"), yes);
  EXPECT_EQ(s->layerId(), 3);
  EXPECT_FALSE(s->repeat());
  EXPECT_EQ(log.count(zuLOG_WARN, "[zu::gfw::zuMotionSource::setLayerId] 再生中は変更できません: " +
                                      std::string(s->path().str())),
            1);
  EXPECT_EQ(log.count(zuLOG_WARN, "[zu::gfw::zuMotionSource::setRepeat] 再生中は変更できません: " +
                                      std::string(s->path().str())),
            1);
  // Brings the count back to 0, so the same two writes now take effect.
  s->endUse();
  s->setProperty(zuKey("layerId"), five);
  s->setProperty(zuKey("repeat"), yes);
  EXPECT_EQ(s->getProperty(zuKey("layerId")).toInt(), 5);
  EXPECT_TRUE(s->getProperty(zuKey("repeat")).toBool());
  s->setProperty(zuKey("layerId"), text);   // not an integer: unchanged
  EXPECT_EQ(s->layerId(), 5);
  // Has to exist before the unbalanced endUse: it records the failed assertion and lets the call
  // return. The count is already 0 here, so the check for a positive count fails.
  ReturningAssertions assertions;
  s->endUse();
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"busyCount_ > 0"}));
}

TEST_F(MotionSourceTest, CacheSharedByTwoUsersAndGoneWithTheLast) {
  write("walk.take", walk());
  const std::string path = ws_->path("walk");
  zuGrab<zuMotionSource> first = cache_->loadMotionSource(path.c_str());
  zuGrab<zuMotionSource> second = cache_->loadMotionSource(path.c_str());
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  // Two handles give a count of 2, so the cache's entry holds no reference of its own. If it did,
  // the source would outlive its last user.
  EXPECT_EQ(first->referenceCount(), 2);
  // The lookup is given the full file name, while the load above was given the path without
  // ".take".
  EXPECT_EQ(cache_->findMotionSource((path + ".take").c_str()).get(), first.get());
  first = nullptr;
  EXPECT_EQ(cache_->size(), 1u);
  // Releasing the last handle also removes the entry, so the lookup after it finds nothing instead
  // of a dead object.
  second = nullptr;
  EXPECT_EQ(cache_->size(), 0u);
  EXPECT_FALSE(cache_->findMotionSource((path + ".take").c_str()));
  // Loaded again after that.
  zuGrab<zuMotionSource> again = cache_->loadMotionSource(path.c_str());
  EXPECT_TRUE(again);
  EXPECT_EQ(cache_->size(), 1u);

  // Removing a source whose path maps to another object leaves the entry.
  write("walk2.take", walk());
  // Makes a second object for the same file outside the cache. Removal has to compare the object
  // as well as the path; going by path alone would drop the entry of the source still in use.
  zuGrab<zuMotionSource> stray = zuMotionSource::load((path + ".take").c_str());
  cache_->removeMotionSource(stray.get());
  EXPECT_EQ(cache_->findMotionSource((path + ".take").c_str()).get(), again.get());
}

// Two paths of one CRC-32: a hit on the other path is no hit.
TEST_F(MotionSourceTest, CacheConfirmsThePath) {
  // Names of one length and one CRC-32 keep it under any common folder.
  const std::string a = ws_->path("c29685295.take"), b = ws_->path("c32060020.take");
  // A precondition of the test: without equal checksums the lookups below would pass without ever
  // meeting a collision.
  ASSERT_EQ(zuCrc32(a.c_str(), a.size()), zuCrc32(b.c_str(), b.size()));
  ASSERT_NE(a, b);
  const TakeFields f = walk();
  const std::vector<uint8_t> bytes = gfx::testing::takeFile(f);
  for (const std::string& p : {a, b}) {
    // Both paths are already absolute, so they are written directly. The temporary stream closes
    // at the end of the statement, which leaves each file complete before it is loaded.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Cuts the five characters of ".take", so "c29685295.take" becomes "c29685295" and the load adds
  // the extension again.
  const std::string stemA = a.substr(0, a.size() - 5), stemB = b.substr(0, b.size() - 5);
  zuGrab<zuMotionSource> sa = cache_->loadMotionSource(stemA.c_str());
  // Only the first path is loaded so far. A lookup that trusted the checksum would return its
  // source here.
  EXPECT_FALSE(cache_->findMotionSource(b.c_str()));
  zuGrab<zuMotionSource> sb = cache_->loadMotionSource(stemB.c_str());
  ASSERT_TRUE(sb);
  EXPECT_NE(sa.get(), sb.get());
  EXPECT_EQ(std::string(sb->path().str()), b);

  // Each path keeps its own entry.
  EXPECT_EQ(cache_->findMotionSource(a.c_str()).get(), sa.get());
  // Both sources stay reachable under the one checksum, so the second load did not displace the
  // first.
  EXPECT_EQ(cache_->findMotionSource(b.c_str()).get(), sb.get());
}

}  // namespace
