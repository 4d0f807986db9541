// The timeline-source loader over small YAML fixtures (tests/data/timeline_source), read as the engine
// reads them: as the ".zpk" pack that the resource file provider makes from the text. Each fixture's
// source is described line by line (tracks, then clips) and compared with what the file says, with
// the warnings it gives. Motions come from take files written for the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_take_util.h"
#include "qel_build_paths.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/instanceservices.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/singleton.h"
#include "zu/gfw/motionsource.h"
#include "zu/pack/yamlserializer.h"
#include "zu/tml/timelinesource.h"

namespace {

using namespace zu::tml;
using gfx::testing::TakeFields;

// A null string prints as "-", so the expected text tells an unset name from one that is set but
// empty.
std::string text(const zuInternedString& s) { return s.isNull() ? "-" : s.str(); }

// The fourth component shows up only as ",w?" when it is not 1, so an expected "(1,2,0)" also
// checks that w is 1.
std::string vec(const zuVector& v) {
  std::ostringstream o;
  o << "(" << v.x << "," << v.y << "," << v.z << (v.w == 1.0f ? "" : ",w?") << ")";
  return o.str();
}

// The clip's keyType picks which member of the key is read: text for STRING, value.f for FLOAT and
// value.i for the rest. The caller must therefore pass the clip that owns the key.
std::string key(const zuPropertyClip& c, const zuPropertyClip::Key& k) {
  std::ostringstream o;
  if (c.keyType == zuPropertyClip::STRING) return text(k.text);
  if (c.keyType == zuPropertyClip::FLOAT) o << k.value.f;
  else o << k.value.i;
  return o.str();
}

// The source as lines: the timeline, each track, each clip with its own fields.
std::string describe(const zuTimelineSource& source) {
  // Default stream formatting applies: a bool prints as 0 or 1 and a float drops trailing zeros,
  // which is why the tables say "repeat 0" and "x2.5".
  std::ostringstream o;
  const zuTimelineData* d = source.data();
  o << "duration " << d->duration << " repeat " << d->repeat << "\n";
  // Tracks print in stored order, so the first track line is the one that clips refer to as t0.
  for (const auto& t : d->tracks) {
    o << "track " << zuTimelineSourceTrackKindName(t->kind) << " [";
    for (size_t i = 0; i < t->targets.size(); ++i) o << (i ? "," : "") << text(t->targets[i]);
    o << "]";
    // The node part is printed only when the track has a node. An expected track line without it
    // also checks that none was made.
    if (t->node) o << " node " << text(t->node->name());
    o << "\n";
  }
  // Clips print in stored order, sorted neither by track nor by frame: durations.zutimeline
  // expects frames 10, 0, 5.
  for (const auto& c : d->clips) {
    o << zuTimelineClipKindName(c->kind) << " t" << c->trackIndex << " f" << c->frame << " d" << c->duration;
    // Each cast in this chain is expected to give null for a clip of another kind, so one branch
    // at most adds its fields. A motion clip must have its motion set. Only the file name of the
    // motion's path is printed, because the folder belongs to the temporary workspace.
    if (auto* m = zuTimelineClip::cast<zuMotionClip>(c.get())) {
      o << " start " << m->start << " " << zuPath::fileName(m->motion->path().str());
    } else if (auto* n = zuTimelineClip::cast<zuNotifyClip>(c.get())) {
      // "-" means that the clip has no usable param, which keeps it apart from a param that reads
      // as -1, as in default_track.zutimeline.
      o << " param " << (n->param.isok() ? std::to_string(n->param.toInt(-1)) : "-");
    } else if (auto* s = zuTimelineClip::cast<zuSoundClip>(c.get())) {
      o << " " << text(s->source);
    } else if (auto* e = zuTimelineClip::cast<zuEffectClip>(c.get())) {
      o << " x" << e->scaling << " " << text(e->source) << " " << text(e->tag) << " " << text(e->sender) << " "
        << text(e->receiver);
    } else if (auto* p = zuTimelineClip::cast<zuPropertyClip>(c.get())) {
      // All three keys go through key() with the clip's one key type, so a STRING clip prints "red
      // blue resume green" where a FLOAT clip prints "0 10 resume 0".
      o << " " << text(p->target) << " " << zuPropertyClip::keyTypeName(p->keyType) << " "
        << zuPropertyClip::curveTypeName(p->curveType) << " " << key(*p, p->keyStart) << " " << key(*p, p->keyEnd)
        << " resume " << key(*p, p->keyResume) << " " << zuPropertyClip::resumeTypeName(p->resumeType);
    } else if (auto* l = zuTimelineClip::cast<zuLoopClip>(c.get())) {
      o << " " << text(l->condition) << " " << l->endTrigger;
    } else if (auto* h = zuTimelineClip::cast<zuShowHideClip>(c.get())) {
      o << " show " << h->show;
    } else if (auto* v = zuTimelineClip::cast<zuMoveClip>(c.get())) {
      o << " " << vec(v->startPos) << vec(v->startRot) << vec(v->startScl) << "->" << vec(v->endPos)
        << vec(v->endRot) << vec(v->endScl) << " " << text(v->curveType);
    }
    o << "\n";
  }
  return o.str();
}

// Builds the warning expected for a clip of an unknown kind. The tag's CRC is computed here
// instead of being written into the table as a number. A null tag stands for a clip without one
// and gives crc=0x00000000. The file name must be short enough for the whole line to fit in 159
// bytes, since snprintf cuts off the rest.
std::string unknownTag(const char* name, int index, const char* tag) {
  char line[160];
  std::snprintf(line, sizeof line, "不明なクリップが配置されています(%s,%d,crc=0x%08x)", name, index,
                unsigned(tag ? zuCrc32(tag, std::strlen(tag)) : 0));
  return line;
}

class TimelineSourceLoad : public SgDatabaseTest {
protected:
  // The base class is set up first and the cache last; TearDown() undoes this in reverse, so the
  // cache is gone before the workspace it was used with.
  void SetUp() override {
    SgDatabaseTest::SetUp();
    ws_ = std::make_unique<TempWorkspace>();
    cache_ = std::make_unique<zu::gfw::zuMotionSourceCache>();
    const std::filesystem::path data = QEL_SOURCE_ROOT + "/engine/framework/tests/data/timeline_source";
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      // Binary mode keeps the bytes as they are in the source tree, with no newline conversion on
      // Windows.
      std::ifstream in(entry.path(), std::ios::binary);
      ws_->write(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // The last frame is 30, so the take has 31 frames. That is where motions.zutimeline gets its
    // durations: 31 for the clip that starts at 0, and 31 - 10 = 21 for the one that starts at 10.
    take("anim/walk.editMA", 30);
    take("anim/run.editMA", 9);
  }
  void TearDown() override {
    cache_.reset();
    ws_.reset();
    SgDatabaseTest::TearDown();
  }
  // A take of `end` + 1 frames beside the motion file's name (x.editMA is read as x.editMA.take).
  void take(const std::string& name, int64_t end, const zuPackVar& extradata = zuPackVar(), bool repeat = false) {
    TakeFields f;
    f.end = end;
    f.isRepeat = repeat;
    f.extradataValue = extradata;
    const std::vector<uint8_t> bytes = gfx::testing::takeFile(f);
    // The suffix is added to the full name, extension included, so "anim/walk.editMA" is written
    // as "anim/walk.editMA.take".
    ws_->write(name + ".take", std::string(bytes.begin(), bytes.end()));
  }
  // The lines of a load at or above the level, without the file layer's own about missing files.
  static std::vector<std::pair<int, std::string>> lines(CapturedLog& log, int level) {
    // Each entry pairs a level with its text. The empty prefix selects every captured line, and
    // rfind(..., 0) != 0 then drops those that begin with "<zuFile::".
    std::vector<std::pair<int, std::string>> out;
    for (const auto& entry : log.startingWith(""))
      if (entry.first >= level && entry.second.rfind("<zuFile::", 0) != 0) out.push_back(entry);
    return out;
  }
  // Keeps the text of lines at exactly the warning level, in the order logged; errors pass the
  // filter in lines() but are left out here.
  static std::vector<std::string> warnings(CapturedLog& log) {
    std::vector<std::string> out;
    for (const auto& [level, line] : lines(log, zuLOG_WARN))
      if (level == zuLOG_WARN) out.push_back(line);
    return out;
  }

  // Declared before cache_, so that even without TearDown() the members would be destroyed in the
  // same order: cache first, workspace second.
  std::unique_ptr<TempWorkspace> ws_;
  std::unique_ptr<zu::gfw::zuMotionSourceCache> cache_;
};

// One fixture and its expected result: `file` is relative to the workspace root, `expected` is the
// full describe() text, and `warnings` must match in number and order.
struct FixtureRow {
  const char* file;
  const char* expected;
  std::vector<std::string> warnings;
};

// Loads each fixture and compares the whole description at once, so an extra, lost or reordered
// track or clip fails as surely as a wrong field.
TEST_F(TimelineSourceLoad, Fixtures) {
  // The durations can be checked by hand. In default_track the clips end at 3 + 2 and 1 + 4,
  // giving 5; in anchors the last end is 1 + 10 = 11; in motions it is 2 + 31 = 33. In durations
  // the clip at frame 5 lasts 45 frames and so ends with the timeline at 50. Clips reported with
  // an unknown kind or a refused duration are missing from the expected lines: warnings.zutimeline
  // lists no LOOP or SHOWHIDE.
  const FixtureRow rows[] = {
      {"default_track.zutimeline",
       "duration 5 repeat 0\n"
       "track NONE [:actor,:timelinePlayer]\n"
       "NOTIFY t0 f3 d2 param -1\n"
       "SOUND t0 f1 d4 se/step\n",
       {}},
      {"anchors.zutimeline",
       "duration 11 repeat 0\n"
       "track NONE [hero:actor]\n"
       "track NONE [door:audiosource,lamp:effect,-]\n"
       "NOTIFY t1 f0 d10 param -\n"
       "NOTIFY t0 f1 d10 param -\n"
       "SOUND t1 f3 d1 se/creak\n",
       {"タイムラインソースで指定されているトラックが見つからない(anchors.zutimeline,4)"}},
      {"bad_target.zutimeline",
       "duration 2 repeat 0\n"
       "track NONE [:actor,:timelinePlayer]\n"
       "track NONE [hero:actor]\n"
       "NOTIFY t0 f0 d1 param -\n"
       "NOTIFY t1 f0 d2 param -\n",
       {"トラックのターゲットがおかしい(bad_target.zutimeline,0)",
        "トラックのターゲットがおかしい(bad_target.zutimeline,3)"}},
      {"durations.zutimeline",
       "duration 50 repeat 0\n"
       "track NONE [:actor,:timelinePlayer]\n"
       "SOUND t0 f10 d20 -\n"
       "SOUND t0 f0 d50 -\n"
       "SOUND t0 f5 d45 -\n",
       {}},
      {"clip_kinds.zutimeline",
       "duration 60 repeat 1\n"
       "track NONE [:actor,:timelinePlayer]\n"
       "NOTIFY t0 f2 d3 param 12\n"
       "NOTIFY t0 f4 d0 param -\n"
       "SOUND t0 f5 d6 se/step\n"
       "EFFECT t0 f7 d8 x2.5 fx/spark hit hero door\n"
       "EFFECT t0 f0 d60 x1 fx/aura - - -\n"
       "PROPERTY t0 f9 d1 body:mesh.alpha FLOAT LINEAR 0 10 resume 0 NONE\n"
       "LOOP t0 f40 d20 waitDoor 3\n"
       "LOOP t0 f10 d50 - 0\n"
       "SHOWHIDE t0 f12 d1 show 1\n"
       "SHOWHIDE t0 f13 d47 show 0\n"
       "MOVE t0 f14 d15 (1,2,0)(0,0,0)(1,1,1)->(4,5,6)(0,90,0)(2,2.5,2) InOutQuad\n"
       "MOVE t0 f20 d0 (0,0,0)(0,0,0)(1,1,1)->(0,0,0)(0,0,0)(1,1,1) -\n",
       {}},
      {"property_clips.zutimeline",
       "duration 30 repeat 0\n"
       "track NONE [:actor,:timelinePlayer]\n"
       "PROPERTY t0 f0 d1 a FLOAT LINEAR 0 10 resume 0 NONE\n"
       "PROPERTY t0 f0 d1 b INT32 CONSTANT 0 10 resume 0 NONE\n"
       "PROPERTY t0 f0 d1 c FLOAT CONSTANT 1 2.5 resume 1 NONE\n"
       "PROPERTY t0 f0 d1 d STRING LINEAR red red resume red NONE\n"
       "PROPERTY t0 f0 d1 e STRING LINEAR red blue resume green SET\n"
       "PROPERTY t0 f0 d1 f INT32 CONSTANT 3 3 resume 7 EX\n"
       "PROPERTY t0 f0 d1 g FLOAT LINEAR 1.5 1.5 resume 1.5 NONE\n"
       "PROPERTY t0 f0 d30 h FLOAT LINEAR 1 1 resume 1 NONE\n"
       "PROPERTY t0 f4 d26 i FLOAT LINEAR 0 0 resume 0 NONE\n",
       {}},
      {"warnings.zutimeline",
       "duration 9 repeat 0\n"
       "track NONE [:actor,:timelinePlayer]\n"
       "PROPERTY t0 f0 d1 alpha FLOAT LINEAR 0 1 resume 0 NONE\n"
       "SOUND t0 f0 d9 -\n",
       {unknownTag("warnings.zutimeline", 1, "Sparkle"), unknownTag("warnings.zutimeline", 2, nullptr),
        "ループクリップのdurationは1F以上に設定してください(warnings.zutimeline,3)",
        "ShowHideクリップのdurationは-1か1F以上に設定してください(warnings.zutimeline,4)",
        "不明なカーブタイプ名です(warnings.zutimeline,5,PropertyClip,curveType=bezier"}},
      {"motions.zutimeline",
       "duration 33 repeat 0\n"
       "track NONE [hero:actor]\n"
       "MOTION t0 f2 d31 start 0 walk.editMA.take\n"
       "MOTION t0 f5 d21 start 10 walk.editMA.take\n"
       "MOTION t0 f0 d4 start 0 run.editMA.take\n",
       {}},
      {"targets.zutimeline",
       "duration 1 repeat 0\n"
       "track ACTOR [hero:actor,:actor]\n"
       "track EFFECT [spark:effect]\n"
       "track AUDIOSOURCE [radio:audiosource]\n"
       "track NONE [prop:other]\n"
       "track NONE [guard:actor]\n"
       "NOTIFY t0 f0 d1 param -\n",
       {}},
  };
  for (const FixtureRow& row : rows) {
    SCOPED_TRACE(row.file);
    // A new log for each row keeps the warnings of one fixture out of the next one's comparison.
    CapturedLog log;
    const std::string path = std::string("ws://") + row.file;
    zuGrab<zuTimelineSource> source = zuTimelineSource::loadFromFile(path.c_str());
    // An ASSERT, because the lines below dereference the source; a failed load ends the test here,
    // and the remaining rows are not run.
    ASSERT_TRUE(source);
    // The source is named by the path that was asked for, not by the ".zpk" path that is read.
    EXPECT_EQ(text(source->name()), path);
    EXPECT_EQ(describe(*source), row.expected);
    EXPECT_EQ(warnings(log), row.warnings);
  }
}

// Loaded motion clips are named from one process-wide counter: each clip and each load a new name.
TEST_F(TimelineSourceLoad, MotionClipNamesCountUp) {
  // The unchecked cast relies on motions.zutimeline holding nothing but motion clips, which its
  // row in the Fixtures test confirms.
  auto names = [](const zuTimelineSource& s) {
    std::vector<std::string> out;
    for (const auto& c : s.data()->clips) out.push_back(static_cast<zuMotionClip*>(c.get())->motionName.bytes);
    return out;
  };
  // The loaded source lives only until the end of this statement, so names() returns the names as
  // strings of its own.
  const std::vector<std::string> first = names(*zuTimelineSource::loadFromFile("ws://motions.zutimeline"));
  const std::vector<std::string> again = names(*zuTimelineSource::loadFromFile("ws://motions.zutimeline"));
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(again.size(), 3u);
  // Tests that ran earlier in the process may have moved the counter on, so the start is read from
  // the first name and only the steps after it are checked.
  unsigned base = 0;
  ASSERT_EQ(std::sscanf(first[0].c_str(), "mc%08X", &base), 1);
  char expected[16];
  const std::vector<std::string>* loads[] = {&first, &again};
  // i / 3 picks the load and i % 3 the clip: i = 4 is the second clip of the second load and must
  // be named base + 4.
  for (unsigned i = 0; i < 6; ++i) {
    std::snprintf(expected, sizeof expected, "mc%08X", base + i);
    EXPECT_EQ((*loads[i / 3])[i % 3], expected);
  }
}

// A motion file reads the timeline beside it, or becomes one motion clip on the ":actor" track, with
// any elements its take's extra data holds.
TEST_F(TimelineSourceLoad, MotionFiles) {
  // This take has 100 frames. At the 2000 ticks a frame seen at the end of this test, it would
  // give 200000 ticks as a single clip, so the 16000 expected below (8 frames) can only come from
  // hero.zutimeline.
  take("hero.editMA", 99);
  zuGrab<zuTimelineSource> beside = zuTimelineSource::loadFromFile("ws://hero.editMA");
  ASSERT_TRUE(beside);
  EXPECT_EQ(text(beside->name()), "ws://hero.zutimeline");
  EXPECT_EQ(beside->getDurationTick(), 16000);

  // Three elements, counted from 0 in warnings. The sound clip refers to a track "x" that is not
  // defined, so it is dropped and reported as element 1, while the elements before and after it
  // still take effect.
  const std::string elements =
      "- !NotifyClip {frame: 3, duration: 2}\n- !SoundClip {track: *x, frame: 1}\n- !Timeline {repeat: false}\n";
  zuMemoryBuffer::Handle extra = zuPackYamlSerializer::load(elements.c_str(), int64_t(elements.size()), false);
  ASSERT_TRUE(extra);
  // The elements go into the take's extra data and the take itself is marked as repeating, so the
  // expected "repeat 0" has to come from the Timeline element.
  take("anim/wave.ma", 30, zuPackVar::fromBuffer(extra.get()), true);
  take("anim/plain.FBX", 30, zuPackVar(), true);
  CapturedLog log;
  zuGrab<zuTimelineSource> wave = zuTimelineSource::loadFromFile("ws://anim/wave.ma");
  ASSERT_TRUE(wave);
  const std::string takePath = ws_->path("anim/wave.ma.take");
  EXPECT_EQ(text(wave->name()), takePath);
  // The extra data's Timeline element sets the repeat flag the motion gave.
  EXPECT_EQ(describe(*wave),
            "duration 31 repeat 0\n"
            "track NONE [:actor]\n"
            "MOTION t0 f0 d31 start 0 wave.ma.take\n"
            "NOTIFY t0 f3 d2 param -\n");
  EXPECT_EQ(warnings(log), std::vector<std::string>{
                               "タイムラインソースで指定されているトラックが見つからない(wave.ma.take,1)"});
  // Here the clip's name comes from the CRC of the take's path, not from the counter that timeline
  // files use, so loading the same path again gives the same name.
  char name[16];
  std::snprintf(name, sizeof name, "mc%08X", unsigned(zuCrc32(takePath.c_str(), takePath.size())));
  // Clip 0 is the one made from the motion itself; clips from the extra data follow it.
  EXPECT_STREQ(static_cast<zuMotionClip*>(wave->data()->clips[0].get())->motionName.bytes, name);

  // With no extra data, the repeat flag of the take reaches the timeline unchanged.
  zuGrab<zuTimelineSource> plain = zuTimelineSource::loadFromFile("ws://anim/plain.FBX");
  ASSERT_TRUE(plain);
  EXPECT_EQ(describe(*plain),
            "duration 31 repeat 1\n"
            "track NONE [:actor]\n"
            "MOTION t0 f0 d31 start 0 plain.FBX.take\n");
  // 31 frames at 2000 ticks each.
  EXPECT_EQ(plain->getDurationTick(), 62000);
}

// A path that must not load and what the log should then hold. `line` is compared as a prefix, so
// details that follow it in the log are not checked.
struct RefusedRow {
  std::string path;
  int level;           // of the line the refusal gives, 0 for none
  std::string line;
};

TEST_F(TimelineSourceLoad, Refusals) {
  // The empty file is written as timeline text, while the garbage goes directly under the ".zpk"
  // name that the loader asks for.
  ws_->write("empty.zutimeline", "");
  ws_->write("garbage.zutimeline.zpk", "not a pack at all");
  // Long enough that no path can be formed from it. The timeline row fails when ".zpk" is added.
  // The motion row fails earlier, on the name of the timeline beside it, which is why its message
  // shows ".zutimeline".
  const std::string longName = std::string(600, 'n') + ".zutimeline";
  const RefusedRow rows[] = {
      {"ws://not_content.zutimeline", zuLOG_ERROR, ".zutimelineのルート要素が !Content[] になっていない"},
      {"ws://content_dict.zutimeline", zuLOG_ERROR, ".zutimelineのルート要素が !Content[] になっていない"},
      {"ws://absent.zutimeline", 0, ""},
      {"ws://empty.zutimeline", 0, ""},
      {"ws://garbage.zutimeline", 0, ""},
      {"ws://clip_kinds.yaml", 0, ""},
      {"ws://absent.editMA", zuLOG_ERROR, "<failed to load motion> '" + ws_->path("absent.editMA.take") + "'"},
      {"ws://" + longName, zuLOG_ERROR,
       "zuTimelineSource::loadFromFile >> the path 'ws://" + longName + ".zpk' cannot be formed."},
      {"ws://" + std::string(600, 'n') + ".editMA", zuLOG_ERROR,
       "zuTimelineSource::loadFromFile >> the path 'ws://" + longName + "' cannot be formed."},
  };
  for (const RefusedRow& row : rows) {
    SCOPED_TRACE(row.path);
    CapturedLog log;
    EXPECT_FALSE(zuTimelineSource::loadFromFile(row.path.c_str()));
    // Lines from the file layer are filtered out, so a level of 0 means that the loader itself
    // reports nothing at warning level or above.
    const std::vector<std::pair<int, std::string>> said = lines(log, zuLOG_WARN);
    if (row.level == 0) {
      // The streamed message is evaluated only when the check fails, so front() is not called on
      // an empty list.
      EXPECT_TRUE(said.empty()) << said.front().second;
    } else {
      // Exactly one line is allowed; an ASSERT, because said[0] is read next.
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].first, row.level);
      EXPECT_EQ(said[0].second.substr(0, row.line.size()), row.line);
    }
  }
  // A null path is refused like the others and must not crash.
  EXPECT_FALSE(zuTimelineSource::loadFromFile(nullptr));
}

// What the instance's creators answer: an actor node holding an actor piece, an effect node; both
// under the scene's root, with one reference for the caller.
class Creators : public zu::amf::zuIActorFactory, public zu::amf::zuIEffectFactory {
public:
  // Registers this object as the process-wide instance of both interfaces, which is where the
  // loader finds it. It has to exist before the load whose nodes it should make.
  explicit Creators(zu::sg::zuNode* root) : root_(root) {
    zuStonPtr<zu::amf::zuIActorFactory>::set(this);
    zuStonPtr<zu::amf::zuIEffectFactory>::set(this);
  }
  // Takes back both registrations, in reverse order, so that later tests load without creators and
  // no pointer to this object is left behind.
  ~Creators() override {
    zuStonPtr<zu::amf::zuIEffectFactory>::clear(this);
    zuStonPtr<zu::amf::zuIActorFactory>::clear(this);
  }
  // The node is named "loaded" on purpose: the test expects "hero" on the track, so the loader
  // must have renamed it. The local reference to the piece ends with this method; from then on the
  // node holds the piece, and the test reads it back with getPiece().
  zu::sg::zuNode* createActorNode(const char* model) override {
    calls.push_back(std::string("actor ") + model);
    zu::sg::zuNode* node = make("loaded");
    zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
    actor->setOwner(node, true);
    return node;
  }
  zu::sg::zuNode* createEffectNode(const char* name, uint32_t a, uint32_t b) override {
    // Both numbers are recorded as text so that the test can compare them with the fixture's
    // values, 4 and 9.
    calls.push_back(std::string("effect ") + name + " " + std::to_string(a) + " " + std::to_string(b));
    return make("effect");
  }
  // Needed only to complete the interface; it starts nothing and returns -1.
  int32_t playEffect(const char*, const char*, zu::sg::zuNode*, zu::sg::zuMatter*, bool, float, float,
                     uint32_t) override {
    return -1;
  }
  void stopEffect(int32_t) override {}

  std::vector<std::string> calls;

private:
  zu::sg::zuNode* make(const char* name) {
    zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
    node->setName(zuInternedString(name));
    node->setParent(root_, true);
    // The local handle gives up its reference on return, which would leave only the parent's.
    // Without this extra one, the caller's release would take away the parent's reference.
    node->grab();   // the caller's
    return node.get();
  }
  // Not owned; the test declares the root before this object, so the root outlives it.
  zu::sg::zuNode* root_;
};

// With creators registered, targets.zutimeline gets nodes on its ACTOR and EFFECT tracks. In the
// Fixtures test, where none are registered, the same file loads with no nodes.
TEST_F(TimelineSourceLoad, TrackNodesFromTheInstanceCreators) {
  zuGrab<zu::sg::zuNode> root = zu::sg::zuNode::create();
  Creators creators(root.get());
  zuGrab<zuTimelineSource> source = zuTimelineSource::loadFromFile("ws://targets.zutimeline");
  ASSERT_TRUE(source);
  // Two calls for five tracks: the audio source track and the two NONE tracks ask for nothing,
  // even though one of those targets an actor.
  EXPECT_EQ(creators.calls, (std::vector<std::string>{"actor ws://models/hero.fbx", "effect ws://fx/spark.fx 4 9"}));
  // The loader replaces the target "hero:actor" with the path of the created actor piece. The text
  // is read back from the piece, and only its "/hero:" start is fixed, further down.
  const std::string actorPath = source->data()->tracks[0]->node->getPiece<zu::amf::zuActorPiece>()->path().str();
  EXPECT_EQ(describe(*source),
            "duration 1 repeat 0\n"
            "track ACTOR [" + actorPath + ",:actor] node hero\n"
            "track EFFECT [spark:effect] node spark\n"
            "track AUDIOSOURCE [radio:audiosource]\n"
            "track NONE [prop:other]\n"
            "track NONE [guard:actor]\n"
            "NOTIFY t0 f0 d1 param -\n");
  EXPECT_EQ(actorPath.substr(0, 6), "/hero:");
  // The nodes go with the timeline.
  zu::sg::zuNode* hero = source->data()->tracks[0]->node.get();
  // `hero` is a raw pointer, so it is checked before the source is released and not used
  // afterwards.
  EXPECT_EQ(hero->parent(), root.get());
  source.reset();
  // The root held the nodes as children too, so an empty root shows that they were detached from
  // it and not merely released by the track.
  EXPECT_EQ(root->firstChild(), nullptr);
}

}  // namespace
