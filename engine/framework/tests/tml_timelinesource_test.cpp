// Timeline sources: the clip classes and their identity records, the timeline's bounds-checked track
// lookup (both builds), and, where sources can be made (not TOV_RODUVA), the notify-clip operations,
// motion-clip renaming, the reflected properties and what a source takes with it when it goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_take_util.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/gfw/motionsource.h"
#include "zu/pack/packwriter.h"
#include "zu/tml/timelinesource.h"

namespace {

using namespace zu::tml;

// One of each clip class, in kind order.
std::vector<std::unique_ptr<zuTimelineClip>> oneOfEach() {
  // Position in this list is the clip's kind: KindsRecordsAndCasts expects clips[k] to carry kind
  // k and picks the loop and show/hide clips by index 5 and 6. Reordering the pushes breaks both.
  std::vector<std::unique_ptr<zuTimelineClip>> clips;
  clips.push_back(std::make_unique<zuMotionClip>());
  clips.push_back(std::make_unique<zuNotifyClip>());
  clips.push_back(std::make_unique<zuSoundClip>());
  clips.push_back(std::make_unique<zuEffectClip>());
  clips.push_back(std::make_unique<zuPropertyClip>());
  clips.push_back(std::make_unique<zuLoopClip>());
  clips.push_back(std::make_unique<zuShowHideClip>());
  clips.push_back(std::make_unique<zuMoveClip>());
  return clips;
}

TEST(TimelineClipClasses, KindsRecordsAndCasts) {
  const std::vector<std::unique_ptr<zuTimelineClip>> clips = oneOfEach();
  // The records, sizes and names tables run parallel to oneOfEach(), so a new kind needs an entry
  // at the same position in all of them. The loop is bounded by clips.size(), so a table that is
  // too short would be read past its end.
  const zuTimelineClipClass* records[] = {
      zuMotionClip::staticClassRecord(),   zuNotifyClip::staticClassRecord(), zuSoundClip::staticClassRecord(),
      zuEffectClip::staticClassRecord(),   zuPropertyClip::staticClassRecord(), zuLoopClip::staticClassRecord(),
      zuShowHideClip::staticClassRecord(), zuMoveClip::staticClassRecord()};
  const size_t sizes[] = {sizeof(zuMotionClip),   sizeof(zuNotifyClip), sizeof(zuSoundClip), sizeof(zuEffectClip),
                          sizeof(zuPropertyClip), sizeof(zuLoopClip),   sizeof(zuShowHideClip), sizeof(zuMoveClip)};
  const char* names[] = {"MOTION", "NOTIFY", "SOUND", "EFFECT", "PROPERTY", "LOOP", "SHOWHIDE", "MOVE"};
  // The base record ends the parent chain with null. Each clip class hangs directly beneath it,
  // which is why a clip matches the base and its own record but none of its siblings.
  const zuTimelineClipClass* base = zuTimelineClip::staticClassRecord();
  EXPECT_EQ(base->parent, nullptr);
  for (size_t k = 0; k < clips.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const zuTimelineClip* clip = clips[k].get();
    EXPECT_EQ(clip->kind, int32_t(k));
    EXPECT_STREQ(zuTimelineClipKindName(clip->kind), names[k]);
    // A fresh clip belongs to no track until an index is assigned; trackAt(-1) answers null for
    // that default.
    EXPECT_EQ(clip->trackIndex, -1);
    EXPECT_EQ(clip->classRecord(), records[k]);
    EXPECT_EQ(records[k]->parent, base);
    EXPECT_EQ(records[k]->objectSize, sizes[k]);
    EXPECT_EQ(records[k]->getter(), records[k]);
    EXPECT_TRUE(clip->isOfClass(base));
    for (size_t other = 0; other < clips.size(); ++other)
      EXPECT_EQ(clip->isOfClass(records[other]), other == k) << "as " << names[other];
  }
  // Index 5 holds a loop clip and index 6 a show/hide clip, so the same cast succeeds on one and
  // gives null on the other instead of a mistyped pointer.
  EXPECT_NE(zuTimelineClip::cast<zuLoopClip>(clips[5].get()), nullptr);
  EXPECT_EQ(zuTimelineClip::cast<zuLoopClip>(clips[6].get()), nullptr);
  // The static_cast gives the null a clip pointer type; casting a null clip yields null rather
  // than reading its class record.
  EXPECT_EQ(zuTimelineClip::cast<zuLoopClip>(static_cast<zuTimelineClip*>(nullptr)), nullptr);
  // Kinds run from 0 (MOTION) to 7 (MOVE), so 8 is the first value past the end and gets the
  // fallback name.
  EXPECT_STREQ(zuTimelineClipKindName(8), "(unknown)");
  EXPECT_STREQ(zuTimelineSourceTrackKindName(zuTimelineSourceTrackKind::AUDIOSOURCE), "AUDIOSOURCE");
  EXPECT_STREQ(zuPropertyClip::keyTypeName(zuPropertyClip::INT32), "INT32");
  EXPECT_STREQ(zuPropertyClip::curveTypeName(zuPropertyClip::CONSTANT), "CONSTANT");
  EXPECT_STREQ(zuPropertyClip::resumeTypeName(zuPropertyClip::SET), "SET");
  EXPECT_STREQ(zuPropertyClip::resumeTypeName(-1), "(unknown)");
}

TEST(TimelineClipClasses, DefaultFields) {
  const zuEffectClip effect;
  EXPECT_EQ(effect.scaling, 1.0f);
  const zuMoveClip move;
  // A default move leaves size alone: scale starts at 1, and the end position is the origin with w
  // set to 1, not an all-zero vector.
  EXPECT_EQ(move.startScl.x, 1.0f);
  EXPECT_EQ(move.endPos.w, 1.0f);
  EXPECT_EQ(move.endPos.x, 0.0f);
  const zuPropertyClip property;
  EXPECT_EQ(property.keyType, zuPropertyClip::FLOAT);
  EXPECT_EQ(property.curveType, zuPropertyClip::LINEAR);
  EXPECT_EQ(property.resumeType, zuPropertyClip::NONE);
}

// A clip's index is looked up with a bounds check: an index that names no track gives no track.
TEST(TimelineData, TrackLookupIsBoundsChecked) {
  // create() hands out the data with one reference already counted for the caller, which the
  // release() at the end of the test gives back.
  zuTimelineData* data = zuTimelineData::create();
  EXPECT_EQ(data->count.load(), 1);
  EXPECT_EQ(data->trackAt(0), nullptr);
  data->tracks.push_back(std::make_unique<zuTimelineSourceTrack>());
  EXPECT_EQ(data->trackAt(0), data->tracks[0].get());
  // With one track, index 1 equals the track count and is the nearest index out of range above; -1
  // checks the lower side.
  EXPECT_EQ(data->trackAt(1), nullptr);
  EXPECT_EQ(data->trackAt(-1), nullptr);
  data->release();
}

// The requires expression depends on T, so a class without a callable loadFromFile makes this
// false instead of stopping the build. The call is never evaluated, so no file is opened.
template <class T>
constexpr bool hasLoader = requires { T::loadFromFile(""); };

#if defined(TOV_RODUVA)

// The game's build keeps the records but cannot make a source.
TEST(TimelineSourceBuild, GameBuildMakesNoSource) {
  EXPECT_FALSE(std::is_default_constructible_v<zuTimelineSource>);
  EXPECT_FALSE(hasLoader<zuTimelineSource>);
}

#else

TEST(TimelineSourceBuild, FullBuildMakesSources) {
  EXPECT_TRUE(std::is_default_constructible_v<zuTimelineSource>);
  EXPECT_TRUE(hasLoader<zuTimelineSource>);
}

using gfx::testing::TakeFields;
using zu::gfw::zuMotionSource;

// Fixture that supplies motions loaded from real take files and builds timelines in memory. Grabs
// local to a test body are dropped before TearDown runs, so they let go of their motions while the
// cache still exists.
class TimelineSourceTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    ws_ = std::make_unique<TempWorkspace>();
    cache_ = std::make_unique<zu::gfw::zuMotionSourceCache>();
  }
  void TearDown() override {
    // Torn down in reverse of SetUp: the cache goes before the workspace its motions were loaded
    // from, and the database base class goes last.
    cache_.reset();
    ws_.reset();
    SgDatabaseTest::TearDown();
  }

  // A motion of `endFrame` + 1 frames on the layer, from a take file of its own.
  zuGrab<zuMotionSource> motion(const std::string& name, int64_t endFrame, uint64_t layer = 0) {
    TakeFields f;
    f.end = endFrame;
    f.layerId = layer;
    const std::vector<uint8_t> bytes = gfx::testing::takeFile(f);
    // The string is built from the iterator range, so zero bytes inside the take data are kept.
    // The file gets the .take extension, while the cache below is asked for the path without it.
    ws_->write(name + ".take", std::string(bytes.begin(), bytes.end()));
    return cache_->loadMotionSource(ws_->path(name).c_str());
  }

  // A source of the duration whose clips are of the kinds given (motion clips play `m`).
  static zuGrab<zuTimelineSource> sourceOf(int32_t duration, const std::vector<int32_t>& kinds,
                                           zuMotionSource* m = nullptr, bool withTrack = true) {
    // The single reference from create() passes to the source through setData() further down, so
    // this function does not release it. From then on the timeline lives as long as the source.
    zuTimelineData* data = zuTimelineData::create();
    data->duration = duration;
    if (withTrack) data->tracks.push_back(std::make_unique<zuTimelineSourceTrack>());
    for (int32_t kind : kinds) {
      std::unique_ptr<zuTimelineClip> clip;
      // Any kind other than MOTION becomes a notify clip, so the lists passed in use just 0 and 1.
      if (kind == zuTimelineClipKind::MOTION) {
        auto motionClip = std::make_unique<zuMotionClip>();
        // Wrapping the raw pointer adds a reference of the clip's own, so the caller may drop its
        // grab afterwards. With the default null m the clip has no motion.
        motionClip->motion = zuGrab<zuMotionSource>(m);
        clip = std::move(motionClip);
      } else {
        auto notify = std::make_unique<zuNotifyClip>();
        // The parameter and the frame below are both the clip's position in the list, read before
        // the push. For kinds {1, 0, 1} the notify clips get 0 and 2, which lets a test tell which
        // clips were visited.
        notify->param = zuPackVar::format("{'loaded': i}", int(data->clips.size()));
        clip = std::move(notify);
      }
      // The index is 0 even when withTrack is false; in that case it names no track.
      clip->trackIndex = 0;
      clip->frame = int32_t(data->clips.size());
      data->clips.push_back(std::move(clip));
    }
    zuGrab<zuTimelineSource> source(new zuTimelineSource);
    source->setData(data);
    return source;
  }

  // The frames of every notify dictionary, and their "loaded" parameter (-1 for none), until stop.
  static std::vector<std::pair<int64_t, int64_t>> notifies(const zuTimelineSource& source, size_t stopAfter = 99) {
    std::vector<std::pair<int64_t, int64_t>> seen;
    source.foreachNotifyClip([&](const zuPackVar& v) {
      // The fallbacks differ so that failures can be told apart: -9 means the dictionary had no
      // usable frame, -1 that the parameter carried no "loaded" number.
      seen.emplace_back(v.find(zuKey("frame")).toInt(-9), v.find(zuKey("param")).find(zuKey("loaded")).toInt(-1));
      // Returning true ends the walk. The test comes after the append, so stopAfter 1 yields
      // exactly one entry, and the default of 99 lets these short lists run to their end.
      return seen.size() >= stopAfter;
    });
    return seen;
  }

  std::unique_ptr<TempWorkspace> ws_;
  std::unique_ptr<zu::gfw::zuMotionSourceCache> cache_;
};

TEST_F(TimelineSourceTest, NewSourceIsEmptyAndHeldOnce) {
  zuGrab<zuTimelineSource> source(new zuTimelineSource);
  EXPECT_EQ(source->referenceCount(), 1);
  EXPECT_EQ(source->data(), nullptr);
  EXPECT_TRUE(source->name().isNull());
  EXPECT_EQ(source->deltaTimeScale(), 1.0f);
  EXPECT_EQ(source->getDurationTick(), 0);
  EXPECT_FALSE(source->isRepeat());
  EXPECT_TRUE(zu::sg::zuIsKindOf(source.get(), zuTimelineSource::getTypeInfoStatic()));
  EXPECT_STREQ(source->getTypeInfo()->name(), "TimelineSource");
  // Notify operations on a source without a timeline do nothing.
  source->addNotifyClip(zuPackVar::format("i", 1));
  EXPECT_TRUE(notifies(*source).empty());
}

TEST_F(TimelineSourceTest, AddedNotifyClipsComeLastAndTheWalkStops) {
  // The grab returned by motion() is a temporary that dies at the end of this statement; the
  // motion clip's own reference keeps the motion alive.
  zuGrab<zuTimelineSource> source = sourceOf(120, {1, 0, 1}, motion("walk", 10).get());
  source->addNotifyClip(zuPackVar::format("{'loaded': i}", 7));
  const zuTimelineClip* added = source->data()->clips.back().get();
  EXPECT_EQ(added->kind, zuTimelineClipKind::NOTIFY);
  EXPECT_EQ(added->trackIndex, 0);
  // An added clip spans the whole timeline: it starts at frame 0 and takes the timeline's
  // duration, here 120, on track 0.
  EXPECT_EQ(added->frame, 0);
  EXPECT_EQ(added->duration, 120);
  // The walk follows storage order, not frame order: the added clip starts at frame 0 yet comes
  // after the one at frame 2. The motion clip at index 1 is skipped.
  EXPECT_EQ(notifies(*source), (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {2, 2}, {0, 7}}));
  EXPECT_EQ(notifies(*source, 1).size(), 1u);
  // A source without notify clips never calls.
  EXPECT_TRUE(notifies(*sourceOf(5, {0}, motion("run", 4).get())).empty());
}

TEST_F(TimelineSourceTest, NotifyClipWithoutParameterWritesNull) {
  zuGrab<zuTimelineSource> source = sourceOf(30, {}, nullptr, false);
  // Capture starts before the clip is added, so a message from either adding or walking would be
  // counted; one is expected in total.
  CapturedLog log;
  source->addNotifyClip(zuPackVar());
  const auto* clip = zuTimelineClip::cast<zuNotifyClip>(source->data()->clips.back().get());
  ASSERT_NE(clip, nullptr);
  EXPECT_FALSE(clip->param.isok());
  // The checks inside the callback would pass unnoticed if it never ran, so the calls are counted
  // as well.
  int calls = 0;
  source->foreachNotifyClip([&](const zuPackVar& v) {
    ++calls;
    // The invalid parameter does not suppress the notification: the dictionary is still delivered,
    // with null for "param" and the other entries intact.
    EXPECT_TRUE(v.find(zuKey("param")).isNull());
    EXPECT_EQ(v.find(zuKey("duration")).toInt(-1), 30);
    return false;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.startingWith("<zuPackWriter::writePackVar()> value is invalid.").size(), 1u);
  // The source has no tracks: the appended clip's index 0 names none.
  EXPECT_EQ(clip->trackIndex, 0);
  EXPECT_EQ(source->data()->trackAt(clip->trackIndex), nullptr);
}

TEST_F(TimelineSourceTest, MotionClipNamesCountMotionClipsOnly) {
  zuGrab<zuMotionSource> m = motion("walk", 10);
  // Clips 0 and 2 are motion clips, so motion number 0 is clips[0] and motion number 1 is
  // clips[2]; the notify clip between them is not counted.
  zuGrab<zuTimelineSource> source = sourceOf(10, {0, 1, 0}, m.get());
  zuShortName16 renamed;
  renamed.assign("cutActor1");
  auto nameOf = [&](size_t i) {
    // The static_cast is unchecked, so nameOf() may be given just 0 or 2 here; clips[1] is a
    // notify clip.
    return std::string(static_cast<zuMotionClip*>(source->data()->clips[i].get())->motionName.bytes);
  };
  // 2 is a valid clip index but there is no third motion clip, so nothing is renamed. A lookup by
  // clip index would have changed clips[2].
  source->setMotionClipName(2, renamed);
  EXPECT_EQ(nameOf(0), "");
  EXPECT_EQ(nameOf(2), "");
  source->setMotionClipName(1, renamed);
  EXPECT_EQ(nameOf(0), "");
  EXPECT_EQ(nameOf(2), "cutActor1");
  source->setMotionClipName(-1, renamed);
  EXPECT_EQ(nameOf(0), "");
}

TEST_F(TimelineSourceTest, Properties) {
  zuGrab<zuMotionSource> m = motion("walk", 10, 2);
  struct Row {
    int32_t duration;
    std::vector<int32_t> kinds;
    int64_t durationTick;
    int64_t motionLayerId;
  };
  // The ticks come to 2000 per frame: 45 frames give 90000. The layer is that of the first motion
  // clip wherever it stands in the list, so {1, 0} finds layer 2, and -1 reports that there is no
  // motion clip.
  const Row rows[] = {{0, {}, 0, -1}, {45, {1}, 90000, -1}, {45, {1, 0}, 90000, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.duration);
    zuGrab<zuTimelineSource> source = sourceOf(row.duration, row.kinds, m.get());
    EXPECT_EQ(source->getProperty(zuKey("durationTick")).toInt(-9), row.durationTick);
    EXPECT_EQ(source->getProperty(zuKey("motionLayerId")).toInt(-9), row.motionLayerId);
    // Read only: the write is refused and changes nothing.
    EXPECT_FALSE(source->setProperty(zuKey("durationTick"), zuPackVar::format("i", 5)));
    EXPECT_EQ(source->getDurationTick(), row.durationTick);
  }
  zuGrab<zuTimelineSource> source = sourceOf(45, {1}, m.get());
  // The fallback is true, so a property that is missing or not a boolean would fail here instead
  // of passing as false.
  EXPECT_FALSE(source->getProperty(zuKey("repeat")).toBool(true));
  EXPECT_TRUE(source->setProperty(zuKey("repeat"), zuPackVar::format("b", true)));
  EXPECT_TRUE(source->isRepeat());
  source->setProperty(zuKey("repeat"), zuPackVar::format("s", "yes"));   // not a boolean: false
  EXPECT_FALSE(source->isRepeat());
  EXPECT_EQ(source->getProperty(zuKey("deltaTimeScale")).toFloat(), 1.0f);
  source->setProperty(zuKey("deltaTimeScale"), zuPackVar::format("f", 0.5f));
  EXPECT_EQ(source->deltaTimeScale(), 0.5f);
  source->setProperty(zuKey("deltaTimeScale"), zuPackVar::format("s", "fast"));   // kept
  EXPECT_EQ(source->deltaTimeScale(), 0.5f);
  // Without a motion clip the layer cannot be written.
  source->setProperty(zuKey("motionLayerId"), zuPackVar::format("i", 3));
  EXPECT_EQ(m->layerId(), 2);
  // The duration saturates rather than wrapping.
  source->data()->duration = 2000000;
  EXPECT_EQ(source->getDurationTick(), INT32_MAX);

  // The first motion clip's motion takes the layer, unless it is being played.
  zuGrab<zuTimelineSource> playing = sourceOf(10, {1, 0}, m.get());
  EXPECT_TRUE(playing->setProperty(zuKey("motionLayerId"), zuPackVar::format("i", 3)));
  EXPECT_EQ(playing->getProperty(zuKey("motionLayerId")).toInt(), 3);
  // beginUse() marks the motion as being played, which makes the layer write below bounce.
  // endUse() comes before the checks, so the pair stays balanced whatever they report.
  m->beginUse();
  CapturedLog log;
  playing->setProperty(zuKey("motionLayerId"), zuPackVar::format("i", 1));
  m->endUse();
  EXPECT_EQ(m->layerId(), 3);
  // The warning is matched as a whole, including the motion's path; its Japanese text says that
  // the layer cannot be changed during playback.
  EXPECT_EQ(log.count(zuLOG_WARN, "[zu::gfw::zuMotionSource::setLayerId] 再生中は変更できません: " +
                                      std::string(m->path().str())),
            1);
}

TEST_F(TimelineSourceTest, PropertyTableOrder) {
  zuGrab<zuTimelineSource> source(new zuTimelineSource);
  std::vector<std::pair<int32_t, std::string>> own;
  source->forEachProperty([&](const zu::sg::zuPropertyDescriptor* d) {
    // Other properties met in the walk are passed over, so the check concerns the relative order
    // of these four and not their absolute numbers.
    if (d->name.str() == std::string("durationTick") || d->name.str() == std::string("repeat") ||
        d->name.str() == std::string("motionLayerId") || d->name.str() == std::string("deltaTimeScale"))
      own.emplace_back(d->order, d->name.str());
  });
  // Pairs sort by their first member, the descriptor's order value, so the result does not depend
  // on the sequence in which forEachProperty visits them.
  std::sort(own.begin(), own.end());
  // An assertion rather than an expectation, because the lines below index own[0] to own[3].
  ASSERT_EQ(own.size(), 4u);
  EXPECT_EQ(own[0].second, "durationTick");
  EXPECT_EQ(own[1].second, "repeat");
  EXPECT_EQ(own[2].second, "motionLayerId");
  EXPECT_EQ(own[3].second, "deltaTimeScale");
  const zu::sg::zuPropertyDescriptor* layer = source->findPropertyDescription(zuKey("motionLayerId"));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->type, zu::sg::zuPropertyType::INT);
  // durationTick is described as COMPOUND although its value reads back as an integer, unlike
  // motionLayerId, which is INT.
  EXPECT_EQ(source->findPropertyDescription(zuKey("durationTick"))->type, zu::sg::zuPropertyType::COMPOUND);
}

// The last release takes the timeline with it: the motions its clips held and the nodes of its tracks.
TEST_F(TimelineSourceTest, LastReleaseDestroysTrackNodesAndLetsMotionsGo) {
  zuGrab<zuMotionSource> m = motion("walk", 10);
  // The count is taken as a baseline instead of being assumed to be 1, since holders besides this
  // test may exist; the checks compare against it.
  const int32_t before = m->referenceCount();
  zuGrab<zu::sg::zuNode> root = zu::sg::zuNode::create();
  zu::sg::zuNode* actor = sgChild(root.get(), "hero");
  zuGrab<zuTimelineSource> source = sourceOf(10, {0}, m.get());
  source->data()->tracks[0]->kind = zuTimelineSourceTrackKind::ACTOR;
  source->data()->tracks[0]->node = zuGrab<zu::sg::zuNode>(actor);
  EXPECT_EQ(m->referenceCount(), before + 1);
  EXPECT_EQ(root->firstChild(), actor);
  // This grab is the last holder, so the source and its timeline go here. The actor leaves the
  // tree although its parent is still alive, and the raw actor pointer must not be used from this
  // point.
  source.reset();
  EXPECT_EQ(root->firstChild(), nullptr);
  EXPECT_EQ(m->referenceCount(), before);
}

#endif  // TOV_RODUVA

}  // namespace
