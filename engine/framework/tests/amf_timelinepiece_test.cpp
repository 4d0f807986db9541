// The timeline piece: loading the baker's timeline packs (groups, their depth limit, the kinds of
// track entry, a wrong signature) and motion files, stepping and seeking with the end and the loop,
// its five properties and the bindings, and the baked skinned bar driven through a scene's update.
//
// The packs are baked from the JSON fixtures under data/timeline_piece/ and copied, with the bar's
// bend as "motions/bar_bend.editMA.take", into the test's workspace.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/matrix_convention_table.h"
#include "qel_build_paths.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/scenegraphpiece.h"
#include "zu/amf/timelinepiece.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/transformpiece.h"

namespace {

namespace fs = std::filesystem;
using zu::amf::zuActorPiece;
using zu::amf::zuAnimator;
using zu::amf::zuTimelinePiece;
using zu::amf::zuTimelineTrackAnimation;
using zu::sg::zuMatrix;
using zu::sg::zuNode;

zuPackVar timelinepieceFloatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v, zuPackPrecision::FLOAT32); });
}
zuPackVar boolValue(bool v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}
zuPackVar stringValue(const char* v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeString(v); });
}
zuPackVar stringList(const std::vector<std::string>& texts) {
  return zuPackVar::fromWriter([&texts](zuPackWriter& w) {
    zuPackWriter::ListScope list(w);
    for (const std::string& t : texts) w.writeString(t.c_str());
  });
}

std::vector<std::string> bindingTexts(const zuTimelinePiece& piece) {
  std::vector<std::string> out;
  for (const zuInternedString& b : piece.bindings()) out.emplace_back(b.str());
  return out;
}
std::vector<std::string> trackNames(const zuTimelinePiece& piece) {
  std::vector<std::string> out;
  piece.forEachTrack([&out](const zuInternedString& name, const zu::amf::zuTimelineTrack&) { out.emplace_back(name.str()); });
  return out;
}

class TimelinePieceTest : public amf::testing::ActorSceneTest {
protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    ws_ = std::make_unique<TempWorkspace>();
    const fs::path baked(QEL_BAKED_SCENES_DIR);
    fs::create_directories(ws_->path("timelines"));
    for (const fs::directory_entry& e : fs::directory_iterator(baked / "timeline_piece"))
      fs::copy_file(e.path(), ws_->path("timelines/" + e.path().filename().string()));
    fs::create_directories(ws_->path("motions"));
    fs::copy_file(baked / "skinned_bar_bend.take", ws_->path("motions/bar_bend.editMA.take"));

    root_ = zuNode::create();
    root_->setName(zuInternedString("scene"));
    zuGrab<zu::amf::zuSceneGraphPiece> graph(new zu::amf::zuSceneGraphPiece(nullptr));
    graph->setOwner(root_.get());
    graph_ = graph.get();
  }
  void TearDown() override {
    root_->destroy();
    root_ = nullptr;
    ws_.reset();
    ActorSceneTest::TearDown();
  }

  // The timeline of a file, its node placed below the scene's root.
  zuTimelinePiece* load(const char* path) {
    zuGrab<zuNode> node = zuTimelinePiece::loadFromFile(path);
    if (!node) return nullptr;
    node->setParent(root_.get(), true);
    return node->getPiece<zuTimelinePiece>();
  }
  // The skinned bar's actor on the node "actor" below the root.
  zuActorPiece* bar() {
    zuActorPiece* actor = nullptr;
    scene_.actorNode("skinned_bar.scn", &actor)->setParent(root_.get(), true);
    return actor;
  }
  static zuTimelineTrackAnimation* animationTrack(const zuTimelinePiece* piece, const char* name) {
    return dynamic_cast<zuTimelineTrackAnimation*>(piece->findTrack(name));
  }

  std::unique_ptr<TempWorkspace> ws_;
  zuGrab<zuNode> root_;
  zu::amf::zuSceneGraphPiece* graph_ = nullptr;
};

// ---- loading ----

// Groups only structure the file: their tracks join the piece under their own names, and they add
// no track and no binding entry of their own.
TEST_F(TimelinePieceTest, APackLoadsItsTracksOutOfNestedGroups) {
  zuGrab<zuNode> node = zuTimelinePiece::loadFromFile("ws://timelines/bar.zutimeline");
  ASSERT_TRUE(node);
  EXPECT_STREQ(node->name().str(), "transform");
  // The timeline heads the node's pieces, before the transform.
  zuTimelinePiece* piece = zu::sg::zuMatter::cast<zuTimelinePiece>(node->firstPiece());
  ASSERT_NE(piece, nullptr);
  ASSERT_NE(piece->next(), nullptr);
  EXPECT_NE(zu::sg::zuMatter::cast<zu::sg::zuTransformPiece>(piece->next()), nullptr);
  EXPECT_STREQ(piece->name().str(), "timeline");

  EXPECT_EQ(trackNames(*piece), (std::vector<std::string>{"bar", "idle"}));
  EXPECT_EQ(bindingTexts(*piece), (std::vector<std::string>{"bar:", "idle:"}));
  EXPECT_EQ(piece->endTick(), 180000);
  EXPECT_EQ(piece->currentTick(), 0);
  EXPECT_EQ(piece->singleMotionClip(), nullptr);
  EXPECT_STREQ(piece->getProperty(zuKey("filename")).toString(), "ws://timelines/bar.zutimeline");

  const zuTimelineTrackAnimation* track = animationTrack(piece, "bar");
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->clips().size(), 3u);
  const zu::amf::zuTimelineAnimationClip& a = track->clips()[0];
  EXPECT_EQ(a.start, 0);
  EXPECT_EQ(a.duration, 80000);
  EXPECT_EQ(a.easeIn, 20000);
  EXPECT_EQ(a.easeOut, 20000);
  EXPECT_FLOAT_EQ(a.speed, 1.0f);
  ASSERT_TRUE(a.motion);
  EXPECT_EQ(a.motion->durationTick(), 62000);
  const zu::amf::zuTimelineAnimationClip& b = track->clips()[1];
  EXPECT_EQ(b.start, 60000);
  EXPECT_EQ(b.clipBegin, 10000);
  EXPECT_FLOAT_EQ(b.speed, 2.0f);
  EXPECT_TRUE(b.hide);
  EXPECT_EQ(b.transform, (zuMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}}));
  EXPECT_FALSE(track->clips()[2].motion);
  node->destroy();
}

// The signature and "group" are read without regard to case, "animation" exactly; a later track of
// a name replaces the earlier one while both keep their binding entries; what is not a dictionary is
// left out; without "end_frame" the timeline has no length.
TEST_F(TimelinePieceTest, TheKindsOfTrackEntry) {
  CapturedLog log;
  zuTimelinePiece* piece = load("ws://timelines/kinds.zutimeline");
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(trackNames(*piece), (std::vector<std::string>{"", "grouped", "twice"}));
  EXPECT_EQ(bindingTexts(*piece), (std::vector<std::string>{"grouped:", "capital:", "twice:", "twice:", ":"}));
  EXPECT_EQ(piece->endTick(), 0);
  const zuTimelineTrackAnimation* twice = animationTrack(piece, "twice");
  ASSERT_NE(twice, nullptr);
  ASSERT_EQ(twice->clips().size(), 1u);
  EXPECT_EQ(twice->clips()[0].start, 20000);
  EXPECT_TRUE(animationTrack(piece, "")->clips().empty());
  const std::string entryStep = "zu::amf::zuTimelinePiece::initializeZuTimeline_::readTrackEntry >> ";
  EXPECT_EQ(log.startingWith(entryStep + "undefined track").size(), 1u);
  EXPECT_EQ(log.startingWith(entryStep + "track entry is not a dictionary").size(), 1u);
  EXPECT_EQ(log.startingWith("zuTimelineTrackAnimation::zuTimelineTrackAnimation >> Failed to load motion clip "
                             "[ws://motions/missing.editMA]")
                .size(),
            1u);
}

// Groups nest 64 deep; a 65th level is left out with its tracks, and the rest of the file loads.
TEST_F(TimelinePieceTest, GroupsNestAtMost64Deep) {
  CapturedLog log;
  zuTimelinePiece* piece = load("ws://timelines/deep_groups.zutimeline");
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(trackNames(*piece), (std::vector<std::string>{"deep64", "top"}));
  EXPECT_EQ(bindingTexts(*piece), (std::vector<std::string>{"top:", "deep64:"}));
  EXPECT_EQ(piece->endTick(), 20000);
  EXPECT_EQ(log.startingWith("zu::amf::zuTimelinePiece::initializeZuTimeline_::readTrackEntry >> groups nested deeper "
                             "than 64 levels are left out [ws://timelines/deep_groups.zutimeline]")
                .size(),
            1u);
}

// A file that cannot be read as a timeline leaves an empty timeline on the node; an unknown
// extension gives no node.
TEST_F(TimelinePieceTest, FilesThatAreNoTimeline) {
  // The bar's pack with one more element in its "tracks" count than the list holds.
  {
    std::ifstream in(ws_->path("timelines/bar.zutimeline.zpk"), std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const zuPackVar root = zuPackVar::fromBytes(bytes.data(), bytes.size());
    uint8_t* list = bytes.data() + (root.find(zuKey("tracks")).valuePosition() - bytes.data());
    ASSERT_EQ(*list, zuPackCode::LIST32);   // its 32-bit count follows, little-endian
    ASSERT_EQ(list[1], 1);
    list[1] = 2;
    ws_->write("timelines/miscounted.zutimeline.zpk", std::string(bytes.begin(), bytes.end()));
  }
  const struct {
    const char* path;
    const char* line;   // null: no node
  } cases[] = {
      {"ws://timelines/wrong_signature.zutimeline",
       "zu::amf::zuTimelinePiece::initializeZuTimeline_ >> failed to load zutimeline [ws://timelines/wrong_signature.zutimeline]"},
      {"ws://timelines/miscounted.zutimeline",
       "zu::amf::zuTimelinePiece::initializeZuTimeline_ >> failed to load zutimeline [ws://timelines/miscounted.zutimeline]"},
      {"ws://timelines/absent.zutimeline",
       "zu::amf::zuTimelinePiece::initializeZuTimeline_ >> failed to load zutimeline [ws://timelines/absent.zutimeline]"},
      {"nowhere://x.zutimeline", "zu::amf::zuTimelinePiece::initializeZuTimeline_ >> cannot form the absolute path of "
                                 "[nowhere://x.zutimeline]"},
      {"ws://motions/absent.zucurve", "<failed to load motion>"},
      {"ws://timelines/bar.yaml", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CapturedLog log;
    zuGrab<zuNode> node = zuTimelinePiece::loadFromFile(c.path);
    if (!c.line) {
      EXPECT_FALSE(node);
      EXPECT_EQ(log.startingWith(std::string("zuTimelinePiece::loadFromFile >> Failed to create a new timeline (") +
                                 c.path + ")")
                    .size(),
                1u);
      continue;
    }
    ASSERT_TRUE(node);
    zuTimelinePiece* piece = node->getPiece<zuTimelinePiece>();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->trackCount(), 0u);
    EXPECT_TRUE(piece->bindings().empty());
    EXPECT_EQ(piece->endTick(), 0);
    EXPECT_STREQ(piece->filename().str(), c.path);
    EXPECT_EQ(log.startingWith(c.line).size(), 1u);
    node->destroy();
  }
}

TEST_F(TimelinePieceTest, TheExtensionIsComparedWithoutRegardToCase) {
  fs::copy_file(ws_->path("timelines/bar.zutimeline.zpk"), ws_->path("timelines/BAR.ZUTIMELINE.zpk"));
  zuTimelinePiece* piece = load("ws://timelines/BAR.ZUTIMELINE");
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(trackNames(*piece), (std::vector<std::string>{"bar", "idle"}));
}

// A motion file plays as one track "track" whose one clip covers the whole motion at speed 1.
TEST_F(TimelinePieceTest, AMotionFileIsAOneTrackTimeline) {
  zuTimelinePiece* piece = load("ws://motions/bar_bend.editMA");
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(trackNames(*piece), (std::vector<std::string>{"track"}));
  EXPECT_EQ(bindingTexts(*piece), (std::vector<std::string>{"track:"}));
  EXPECT_EQ(piece->endTick(), 62000);
  const zu::amf::zuTimelineAnimationClip* clip = piece->singleMotionClip();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip, &animationTrack(piece, "track")->clips()[0]);
  EXPECT_EQ(clip->start, 0);
  EXPECT_EQ(clip->duration, 62000);
  EXPECT_FLOAT_EQ(clip->speed, 1.0f);
  EXPECT_EQ(clip->clipBegin, 0);
  EXPECT_EQ(clip->clipEnd, 0);
  EXPECT_FALSE(clip->loop || clip->hide);
  EXPECT_EQ(clip->transform, zuMatrix::identity());
  ASSERT_TRUE(clip->motion);
  EXPECT_STREQ(zuPath::fileName(clip->motion->path().str()), "bar_bend.editMA.take");
}

// ---- stepping ----

// From a tick, one update: the timeline's tick and the bar track's tick afterwards. The tracks
// never step backwards: past the end they are put at the end, and a looping timeline wraps the whole
// rest of the step into its length.
TEST_F(TimelinePieceTest, UpdatesStopOrWrapAtTheEnd) {
  const struct {
    const char* name;
    float endFrame;
    bool loop;
    int32_t from;
    int32_t delta;
    int32_t tick;
    int32_t trackTick;
  } cases[] = {
      {"inside", 300, false, 1000, 2000, 3000, 3000},
      {"reaching the end", 300, false, 599000, 2000, 600000, 600000},
      {"at the end", 300, false, 600000, 2000, 600000, 600000},
      {"sought past the end", 300, false, 700000, 2000, 600000, 600000},
      {"looping over the end", 300, true, 599000, 2000, 1000, 1000},
      {"looping exactly onto the end", 300, true, 598000, 2000, 0, 0},
      {"looping over several lengths", 300, true, 599000, 2000000, 199000, 199000},
      {"looping from past the end", 300, true, 700000, 2000, 102000, 102000},
      {"no length", 0, false, 25000, 2000, 25000, 25000},
      {"no length, looping", 0, true, 25000, 2000, 25000, 25000},
      {"a negative length, looping", -3, true, 0, 2000, 0, 0},
      {"a negative step", 300, false, 1000, -500, 1000, 1000},
  };
  zuTimelinePiece* piece = load("ws://timelines/bar.zutimeline");
  ASSERT_NE(piece, nullptr);
  const zuTimelineTrackAnimation* track = animationTrack(piece, "bar");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(piece->setProperty(zuKey("end_frame"), timelinepieceFloatValue(c.endFrame)));
    ASSERT_TRUE(piece->setProperty(zuKey("loop"), boolValue(c.loop)));
    piece->setCurrentTick(c.from);
    piece->update(c.delta);
    EXPECT_EQ(piece->currentTick(), c.tick);
    EXPECT_EQ(track->tick(), c.trackTick);
  }
}

// ---- properties ----

TEST_F(TimelinePieceTest, TheFiveProperties) {
  zuTimelinePiece* piece = load("ws://timelines/bar.zutimeline");
  ASSERT_NE(piece, nullptr);
  const zuTimelineTrackAnimation* track = animationTrack(piece, "bar");

  // "frame" seeks at once and is not clamped; what is no number seeks to 0.
  ASSERT_TRUE(piece->setProperty(zuKey("frame"), timelinepieceFloatValue(12.5f)));
  EXPECT_EQ(piece->currentTick(), 25000);
  EXPECT_EQ(track->tick(), 25000);
  EXPECT_FLOAT_EQ(piece->getProperty(zuKey("frame")).toFloat(), 12.5f);
  piece->setProperty(zuKey("frame"), timelinepieceFloatValue(-3));
  EXPECT_EQ(piece->currentTick(), -6000);
  piece->setProperty(zuKey("frame"), timelinepieceFloatValue(3.4028235e38f));
  EXPECT_EQ(piece->currentTick(), INT32_MAX);
  piece->setProperty(zuKey("frame"), stringValue("ten"));
  EXPECT_EQ(piece->currentTick(), 0);

  // "end_frame" changes only the end.
  piece->setProperty(zuKey("end_frame"), timelinepieceFloatValue(45));
  EXPECT_EQ(piece->endTick(), 90000);
  EXPECT_EQ(track->tick(), 0);
  EXPECT_FLOAT_EQ(piece->getProperty(zuKey("end_frame")).toFloat(), 45.0f);

  // "loop" keeps its value for what is no flag.
  EXPECT_FALSE(piece->getProperty(zuKey("loop")).toBool(true));
  piece->setProperty(zuKey("loop"), boolValue(true));
  EXPECT_TRUE(piece->loop());
  piece->setProperty(zuKey("loop"), stringValue("no"));
  EXPECT_TRUE(piece->getProperty(zuKey("loop")).toBool(false));

  // "filename" is read only.
  EXPECT_FALSE(piece->setProperty(zuKey("filename"), stringValue("ws://other.zutimeline")));
  EXPECT_STREQ(piece->getProperty(zuKey("filename")).toString(), "ws://timelines/bar.zutimeline");

  const struct {
    const char* key;
    uint8_t type;
    const char* label;
    int32_t order;
    bool writable, animatable;
  } descriptors[] = {
      {"filename", zu::sg::zuPropertyType::COMPOUND, "ファイル名", 11, false, false},
      {"frame", zu::sg::zuPropertyType::FLOAT, "現在フレーム", 13, true, true},
      {"end_frame", zu::sg::zuPropertyType::FLOAT, "終了フレーム", 15, true, true},
      {"loop", zu::sg::zuPropertyType::INT, "ループ再生", 17, true, true},
      {"bindings", zu::sg::zuPropertyType::COMPOUND, "バインディング", 19, true, false},
  };
  for (const auto& d : descriptors) {
    SCOPED_TRACE(d.key);
    const zu::sg::zuPropertyDescriptor* found = piece->findPropertyDescription(zuKey(d.key));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, d.type);
    EXPECT_STREQ(found->label.str(), d.label);
    EXPECT_EQ(found->order, d.order);
    EXPECT_EQ((found->flags & zu::sg::zuPropertyFlags::WRITABLE) != 0, d.writable);
    EXPECT_EQ((found->flags & zu::sg::zuPropertyFlags::ANIMATABLE) != 0, d.animatable);
    EXPECT_EQ((found->flags & zu::sg::zuPropertyFlags::HIDDEN), 0u);
    ASSERT_NE(found->uiSpec, nullptr);
  }
  const zuPackVar frameSpec = piece->findPropertyDescription(zuKey("frame"))->uiSpec(piece, nullptr);
  EXPECT_STREQ(frameSpec.find(zuKey("control")).toString(), "doublespinbox");
  EXPECT_FLOAT_EQ(frameSpec.find(zuKey("maxBound")).toFloat(), 3.4028235e38f);
}

// "bindings" names a track and a piece path below the root; an empty path unbinds, a path that
// finds a piece of another kind is refused by the track, and a name without a track is logged.
TEST_F(TimelinePieceTest, BindingsResolveBelowTheRoot) {
  zuActorPiece* actor = bar();
  zuTimelinePiece* piece = load("ws://timelines/bar.zutimeline");
  ASSERT_NE(piece, nullptr);
  zuTimelineTrackAnimation* track = animationTrack(piece, "bar");
  zuTimelineTrackAnimation* idle = animationTrack(piece, "idle");

  ASSERT_TRUE(piece->setProperty(zuKey("bindings"), stringList({"bar:actor:actor", "idle:"})));
  EXPECT_EQ(track->actor(), actor);
  EXPECT_EQ(idle->actor(), nullptr);
  EXPECT_EQ(sgStrings(piece->getProperty(zuKey("bindings"))), (std::vector<std::string>{"bar:actor:actor", "idle:"}));

  const zuPackVar spec = piece->findPropertyDescription(zuKey("bindings"))->uiSpec(piece, nullptr);
  EXPECT_STREQ(spec.find(zuKey("control")).toString(), "group");
  const zuPackVar items = spec.find(zuKey("properties"));
  ASSERT_EQ(items.size(), 2);
  const char* keys[] = {"path", "label", "control", "pieceType"};
  const char* first[] = {"bar:actor:actor", "bar", "refpiece", "ActorPiece"};
  int k = 0;
  for (zuPackVar item = items.at(0).begin(); item.isok(); ++item, ++k) {
    ASSERT_LT(k, 4);
    EXPECT_EQ(item.key().hash, zuKey(keys[k]).hash);
    EXPECT_STREQ(item.value().toString(), first[k]);
  }
  EXPECT_EQ(k, 4);
  EXPECT_STREQ(items.at(1).find(zuKey("label")).toString(), "idle");

  CapturedLog log;
  piece->setProperty(zuKey("bindings"), stringList({"bar:actor:transform", "ghost:actor:actor", "bar:nothing:here"}));
  EXPECT_EQ(track->actor(), nullptr);
  EXPECT_EQ(log.startingWith("zuTimelineTrackAnimation::setPiece >> Failed to set piece as an actor piece [").size(), 1u);
  EXPECT_EQ(log.startingWith("zuTimelinePiece::updateBindingPieces >> track not found [ghost]").size(), 1u);

  // What is not a list leaves no entries; an entry without ':' is a track name with an empty path.
  piece->setProperty(zuKey("bindings"), stringList({"bar:actor:actor"}));
  ASSERT_EQ(track->actor(), actor);
  piece->setProperty(zuKey("bindings"), stringValue("bar:actor:actor"));
  EXPECT_TRUE(piece->bindings().empty());
  EXPECT_EQ(track->actor(), actor);
  piece->setProperty(zuKey("bindings"), stringList({"bar", ""}));
  EXPECT_EQ(track->actor(), nullptr);
  EXPECT_EQ(sgStrings(piece->getProperty(zuKey("bindings"))), (std::vector<std::string>{"bar", ""}));
}

TEST_F(TimelinePieceTest, WithoutARootNothingIsBoundAndTheSeekStillHappens) {
  zuGrab<zuNode> node = zuTimelinePiece::loadFromFile("ws://timelines/bar.zutimeline");
  zuTimelinePiece* piece = node->getPiece<zuTimelinePiece>();
  CapturedLog log;
  piece->setProperty(zuKey("frame"), timelinepieceFloatValue(10));
  EXPECT_EQ(piece->currentTick(), 20000);
  EXPECT_EQ(animationTrack(piece, "bar")->tick(), 20000);
  EXPECT_EQ(log.startingWith("zuTimelinePiece::updateBindingPieces >> root node not found").size(), 1u);
  node->destroy();
}

// ---- the baked bar ----

// The bar's track through the scene's update: its clips drive the bar's two entries (motion ticks
// and weights with the ease in and out), hide it and place it, and the bend turns its second bone.
TEST_F(TimelinePieceTest, TheTrackDrivesTheBakedBar) {
  zuActorPiece* actor = bar();
  zu::amf::zuJointPiece* bone1 = actor->findJoint("bone1");
  ASSERT_NE(bone1, nullptr);
  zuTimelinePiece* piece = load("ws://timelines/bar.zutimeline");
  ASSERT_NE(piece, nullptr);
  piece->setProperty(zuKey("bindings"), stringList({"bar:actor:actor"}));
  zu::amf::zuSceneStatistics stats;
  graph_->getStatistics(&stats);
  EXPECT_EQ(stats.timelinePieces, 1);

  const zuShortName16& first = zuTimelineTrackAnimation::firstEntry();
  const zuShortName16& second = zuTimelineTrackAnimation::secondEntry();
  const auto node = [&actor](const zuShortName16& entry) -> const zuAnimator::AnimNode* {
    zuAnimator* animator = actor->getAnimator(false);
    for (int32_t layer = 0; animator && layer < zuAnimator::kLayerCount; ++layer)
      for (const zuAnimator::AnimNode* n = animator->layers().head(layer); n; n = n->next)
        if (n->name == entry) return n;
    return nullptr;
  };
  const zu::sg::zuTransformPiece* transform = actor->owner()->getPiece<zu::sg::zuTransformPiece>();

  // Frame 15 in one step: the first clip (eased in by frame 10) at full weight, and the bend's
  // frame 15 on the bone: an eighth of a turn about Z.
  graph_->update(30000);
  EXPECT_EQ(piece->currentTick(), 30000);
  ASSERT_NE(node(first), nullptr);
  EXPECT_EQ(node(first)->seek, 30000);
  EXPECT_FLOAT_EQ(node(first)->blendRate(), 1.0f);
  EXPECT_EQ(node(second), nullptr);
  EXPECT_FALSE(actor->isHide());
  float q[4];
  ASSERT_EQ(bone1->getProperty(zuKey("rotate")).copyTo(q, 0, 4), 4);
  const double eighth[4] = {0, 0, std::sin(M_PI / 8), std::cos(M_PI / 8)};
  EXPECT_TRUE(amf::testing::quaternionsNear(q, eighth));

  // Frame 5: half way into the ease in.
  piece->setProperty(zuKey("frame"), timelinepieceFloatValue(5));
  EXPECT_EQ(node(first)->seek, 10000);
  EXPECT_FLOAT_EQ(node(first)->blendRate(), 0.5f);

  // Frame 35: both clips. The first holds the bend's last frame half way into its ease out; the
  // second starts its motion at the clip's begin (frame 5) at twice the speed, hides the bar and
  // places it. Both motions lie on layer 0, so starting the second entry ends the first.
  piece->setProperty(zuKey("frame"), timelinepieceFloatValue(35));
  EXPECT_EQ(node(first), nullptr);
  ASSERT_NE(node(second), nullptr);
  EXPECT_EQ(node(second)->seek, 40000);
  EXPECT_TRUE(actor->isHide());
  EXPECT_EQ(transform->localMatrix(), (zuMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}}));

  // Frame 75: the clip without a motion shows the bar again, turned and raised; no entry plays.
  piece->setProperty(zuKey("frame"), timelinepieceFloatValue(75));
  EXPECT_EQ(node(first), nullptr);
  EXPECT_EQ(node(second), nullptr);
  EXPECT_FALSE(actor->isHide());
  const zuMatrix raised{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1}};
  EXPECT_EQ(transform->localMatrix(), raised);

  // On a layer of its own (changed while nothing plays it) the second motion plays beside the first.
  zu::gfw::zuMotionSource* motion = animationTrack(piece, "bar")->clips()[1].motion.get();
  motion->setLayerId(1);
  ASSERT_EQ(motion->layerId(), 1);
  piece->setProperty(zuKey("frame"), timelinepieceFloatValue(35));
  ASSERT_NE(node(first), nullptr);
  ASSERT_NE(node(second), nullptr);
  EXPECT_EQ(node(first)->seek, 60000);
  EXPECT_FLOAT_EQ(node(first)->blendRate(), 0.5f);
  EXPECT_EQ(node(second)->seek, 40000);
  EXPECT_FLOAT_EQ(node(second)->blendRate(), 1.0f);

  // Looping over the end (frame 90) back into the first clip: frame 2 of it.
  piece->setProperty(zuKey("loop"), boolValue(true));
  piece->setProperty(zuKey("frame"), timelinepieceFloatValue(89));
  graph_->update(6000);
  EXPECT_EQ(piece->currentTick(), 4000);
  ASSERT_NE(node(first), nullptr);
  EXPECT_EQ(node(first)->seek, 4000);
  EXPECT_FLOAT_EQ(node(first)->blendRate(), 0.2f);
  EXPECT_EQ(transform->localMatrix(), zuMatrix::identity());

  // Unbinding takes the entries off the bar's animator.
  piece->setProperty(zuKey("bindings"), stringList({"bar:"}));
  EXPECT_FALSE(actor->getAnimator(false)->findMotion(first));
  EXPECT_EQ(node(first), nullptr);
}

}  // namespace
