// The scene dump: the document of a small scene as YAML against its reference (addresses made
// neutral), the pack file read back, an empty scene, a dump of 10,000 nodes, and F3 in a paused
// debug-mode instance writing the workspace's files (TOV_RODUVA: the text file only, without a
// byte-order mark, and the clipboard line at warning level).

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "runtime/tov/src/tov_scenedump.h"
#include "platform/window/messages.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/yamlserializer.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/instance.h"

namespace {

using tovtest::RuntimeTest;
using tovtest::waitFor;

std::string sceneDumpFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Addresses differ from run to run: anchors, aliases and address values (twelve digits or more) lose
// theirs.
std::string sceneDumpNeutral(const std::string& yaml) {
  const std::string named = std::regex_replace(yaml, std::regex("_0x[0-9A-F]{16}"), "_0xADDRESS");
  return std::regex_replace(named, std::regex("UINT\\([0-9]{12,}\\)"), "UINT(ADDRESS)");
}

// A small scene below its own root: a box moved up 1 with a child "lid" (an animator and a joint
// bound to no model), a camera named "eye" with its post-effect piece, and an empty leaf.
class SceneDumpDocument : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = new zu::sg::zuPropertyDatabase();
    root_ = zu::sg::zuNode::create();
    root_->setName(zuInternedString("root"));
    zuGrab<zu::sg::zuNode> box = zu::sg::zuTransformPiece::createTransformNode();
    box->setName(zuInternedString("box"));
    box->setParent(root_.get(), true);
    zu::sg::zuMatrix up = zu::sg::zuMatrix::identity();
    up.at(3, 1) = 1.0f;
    box->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(up);
    box->getPiece<zu::sg::zuTransformPiece>()->updateHierarchy();
    zuGrab<zu::sg::zuNode> lid = zu::sg::zuNode::create();
    lid->setName(zuInternedString("lid"));
    lid->setParent(box.get(), true);
    zuGrab<zu::amf::zuAnimator> animator = zu::amf::zuAnimator::create();
    animator->setOwner(lid.get(), true);
    zuGrab<zu::amf::zuJointPiece> joint(new zu::amf::zuJointPiece());
    joint->setOwner(lid.get(), true);
    zuGrab<zu::sg::zuNode> eye = zu::gfw::createCameraNode("eye");
    eye->setParent(root_.get(), true);
    eye->getPiece<zu::gfw::zuCameraPiece>()->lookAt({0, 2, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
    eye->getPiece<zu::gfw::zuCameraPiece>()->setVFov(0.7853982f);
    zuGrab<zu::sg::zuNode> leaf = zu::sg::zuNode::create();
    leaf->setName(zuInternedString("leaf"));
    leaf->setParent(root_.get(), true);
  }
  void TearDown() override {
    root_->destroy();
    root_ = nullptr;
    db_->destroy();
  }

  zuPackVar document(zu::sg::zuNode* root) {
    return zuPackVar::fromWriter([root](zuPackWriter& w) { tovWriteSceneGraph(root, w); });
  }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  zuGrab<zu::sg::zuNode> root_;
};

// The reference under runtime/tov/tests/data; QEL_UPDATE_GOLDEN=1 (run from engine/) rewrites it and fails.
TEST_F(SceneDumpDocument, TheSmallScenesYamlMatchesItsReference) {
  const std::string yaml = sceneDumpNeutral(zuPackYamlSerializer::dumpToString(document(root_.get())));
  const std::string path = "../runtime/tov/tests/data/scenedump_small.yaml";
  if (std::getenv("QEL_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << yaml;
    FAIL() << "reference written: " << path;
  }
  EXPECT_EQ(yaml, sceneDumpFileText(path));
}

// Read back as a pack: the tag, one entry per child of the root, each anchored and tagged with its
// type; every dictionary of an object ends with "this", the object's address; the camera's field of
// view in degrees; a joint without a model node has only its group, with index -1; the identity and
// the up vector are named constants.
TEST_F(SceneDumpDocument, TheDocumentReadsBackEntryByEntry) {
  const zuPackVar doc = document(root_.get());
  ASSERT_TRUE(doc.validate());
  EXPECT_STREQ(doc.tag().text, "SceneGraph");
  ASSERT_TRUE(doc.isList());
  std::vector<zu::sg::zuNode*> children;
  for (zu::sg::zuNode* c = root_->firstChild(); c; c = c->nextSibling()) children.push_back(c);
  ASSERT_EQ(doc.size(), int64_t(children.size()));
  for (size_t i = 0; i < children.size(); ++i) {
    const zuPackVar entry = doc.at(int64_t(i));
    EXPECT_STREQ(entry.tag().text, "Node");
    char anchor[64];
    std::snprintf(anchor, sizeof anchor, "Node_0x%016" PRIXPTR, reinterpret_cast<uintptr_t>(children[i]));
    EXPECT_STREQ(entry.anchor().text, anchor);
    EXPECT_EQ(entry.findValue("this").toUInt(), uint64_t(reinterpret_cast<uintptr_t>(children[i])));
    zuPackVar last;
    for (zuPackVar item = entry.begin(); item.isok(); ++item) last = item;
    EXPECT_STREQ(last.key().text, "this");
  }
  zuPackVar camera;
  for (zuPackVar piece = doc.at(1).findValue("pieces").begin(); piece.isok(); ++piece)
    if (std::string(piece.tag().text ? piece.tag().text : "") == "CameraPiece") camera = piece;
  ASSERT_TRUE(camera.isok());
  EXPECT_NEAR(camera.findValue("vfov").toFloat(), 45.0f, 1e-4f);
  EXPECT_STREQ(camera.findValue("upvector").alias().text, "Vector_yunit");
  EXPECT_TRUE(camera.findValue("captureTarget").isNull());
  const zuPackVar box = doc.at(0).findValue("pieces").at(0);
  EXPECT_STREQ(box.tag().text, "TransformPiece");
  EXPECT_STREQ(box.findValue("localMatrix").findValue("c0").alias().text, "Vector_xunit");
  const zuPackVar lid = doc.at(0).findValue("children").at(0);
  const zuPackVar joint = lid.findValue("pieces").at(1);
  EXPECT_STREQ(joint.tag().text, "JointPiece");
  EXPECT_EQ(joint.findValue("jointGroup").findValue("index").toInt(), -1);
  EXPECT_FALSE(joint.find("uid").isok());
  EXPECT_STREQ(joint.findValue("localMatrix").alias().text, "Matrix_identity");
  EXPECT_FALSE(lid.findValue("pieces").at(0).findValue("playing").toBool(true));
  const zuPackVar leaf = doc.at(2);
  EXPECT_TRUE(leaf.findValue("pieces").isList());
  EXPECT_EQ(leaf.findValue("pieces").size(), 0);
  EXPECT_EQ(leaf.findValue("children").size(), 0);
  EXPECT_FALSE(leaf.find("parent").isok());
}

// An effect below an actor's node: its sender and receiver (the actor, found on its ancestors) are
// written as aliases to the actor piece already in the document; without an actor both are null.
TEST_F(SceneDumpDocument, AnEffectsActorsAreAliasesToTheActorWrittenBefore) {
  zuGrab<zu::sg::zuNode> hero = zu::sg::zuTransformPiece::createTransformNode();
  hero->setName(zuInternedString("hero"));
  hero->setParent(root_.get(), true);
  zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
  actor->setOwner(hero.get(), true);
  for (zu::sg::zuNode* parent : {hero.get(), root_.get()}) {
    zuGrab<zu::sg::zuNode> spark = zu::sg::zuTransformPiece::createTransformNode();
    spark->setName(zuInternedString("spark"));
    spark->setParent(parent, true);
    zu::amf::zuFXPiece::create()->setOwner(spark.get(), true);
  }
  const zuPackVar doc = document(root_.get());
  ASSERT_EQ(doc.size(), 5);
  const zuPackVar heroEntry = doc.at(3);
  const zuPackVar actorEntry = heroEntry.findValue("pieces").at(1);
  EXPECT_STREQ(actorEntry.tag().text, "ActorPiece");
  const zuPackVar effect = heroEntry.findValue("children").at(0).findValue("pieces").at(1);
  EXPECT_STREQ(effect.tag().text, "FXPiece");
  EXPECT_FALSE(effect.findValue("playing").toBool(true));
  EXPECT_STREQ(effect.findValue("filename").toString(), "");
  EXPECT_STREQ(effect.findValue("sender").alias().text, actorEntry.anchor().text);
  EXPECT_STREQ(effect.findValue("reciever").alias().text, actorEntry.anchor().text);
  const zuPackVar alone = doc.at(4).findValue("pieces").at(1);
  EXPECT_TRUE(alone.findValue("sender").isNull());
  EXPECT_TRUE(alone.findValue("reciever").isNull());
}

// A cut-scene at tick 120000 (two seconds, sixty frames), paused and repeating on a shown node; one
// without cuts has no duration.
TEST_F(SceneDumpDocument, ACutSceneWritesItsTickInSecondsAndFrames) {
  zuGrab<zu::sg::zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  node->setName(zuInternedString("cutscene"));
  node->setParent(root_.get(), true);
  zuGrab<zu::cs::zuCutScenePiece> cutScene = zu::cs::zuCutScenePiece::create();
  cutScene->setOwner(node.get(), true);
  cutScene->setPaused(true);
  cutScene->setRepeat(true);
  cutScene->setCurrentTick(120000);
  const zuPackVar doc = document(root_.get());
  const zuPackVar entry = doc.at(doc.size() - 1).findValue("pieces").at(1);
  EXPECT_STREQ(entry.tag().text, "CutScenePiece");
  EXPECT_DOUBLE_EQ(entry.findValue("currentTick").toDouble(), 2.0);
  EXPECT_DOUBLE_EQ(entry.findValue("currentFrame").toDouble(), 60.0);
  EXPECT_DOUBLE_EQ(entry.findValue("durationTick").toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(entry.findValue("durationFrame").toDouble(), 0.0);
  EXPECT_FALSE(entry.findValue("hide").toBool(true));
  EXPECT_TRUE(entry.findValue("paused").toBool());
  EXPECT_TRUE(entry.findValue("repeat").toBool());
  EXPECT_STREQ(entry.findValue("filename").toString(), "");
}

// A root without children: the tag and an empty list.
TEST_F(SceneDumpDocument, AnEmptySceneIsAnEmptyList) {
  const zuPackVar empty = document(zu::sg::zuNode::create().get());
  EXPECT_STREQ(empty.tag().text, "SceneGraph");
  ASSERT_TRUE(empty.isList());
  EXPECT_EQ(empty.size(), 0);
  const zuPackVar none = document(nullptr);
  EXPECT_EQ(none.size(), 0);
}

// 10,000 nodes (100 under the root, 99 below each), each with a transform: every node and piece
// written once with an anchor of its own, far beyond the writer's first buffer.
TEST_F(SceneDumpDocument, TenThousandNodesAreEachWrittenOnce) {
  zuGrab<zu::sg::zuNode> big = zu::sg::zuNode::create();
  for (int i = 0; i < 100; ++i) {
    zuGrab<zu::sg::zuNode> top = zu::sg::zuTransformPiece::createTransformNode();
    top->setParent(big.get(), true);
    for (int k = 0; k < 99; ++k) zu::sg::zuTransformPiece::createTransformNode()->setParent(top.get(), true);
  }
  const zuPackVar doc = document(big.get());
  ASSERT_TRUE(doc.validate());
  ASSERT_EQ(doc.size(), 100);
  EXPECT_GT(doc.end() - doc.cursor(), 64 * 1024);
  std::set<std::string> anchors;
  size_t nodes = 0;
  for (zuPackVar top = doc.begin(); top.isok(); ++top) {
    anchors.insert(top.anchor().text);
    anchors.insert(top.findValue("pieces").at(0).anchor().text);
    ++nodes;
    for (zuPackVar child = top.findValue("children").begin(); child.isok(); ++child) {
      anchors.insert(child.anchor().text);
      anchors.insert(child.findValue("pieces").at(0).anchor().text);
      ++nodes;
    }
  }
  EXPECT_EQ(nodes, 10000u);
  EXPECT_EQ(anchors.size(), 20000u);
  big->destroy();
}

// A paused debug-mode instance without a listener: F3 is taken whether or not it dumps; released
// while running it writes nothing, released while paused the next frame's jobs write the files.
class SceneDumpInstance : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    tovCreateInstanceArgs a = args(64, 64);
    a.debugMode = 1;
    ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
    ASSERT_TRUE(waitFor([&] { return in_->m.frameCounter.load() >= 2; }));
  }
  void TearDown() override {
    tovDestroyInstance(in_);
    RuntimeTest::TearDown();
  }
  bool key(uint32_t message) { return tovWindowProc(in_, in_->m.hwnd, message, platform::window::kVkF3, 0); }
  tovInstanceData* in_ = nullptr;
};

TEST_F(SceneDumpInstance, F3ReleasedWhilePausedDumpsTheScene) {
  ASSERT_EQ(in_->debugListener, nullptr);
  {
    tovFrameLockGuard frame(in_);
    zuGrab<zu::sg::zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
    node->setName(zuInternedString("crate"));
    in_->m.sceneManager->addNode(node.get());
  }
  const std::filesystem::path text = workspace_ / "sgdump.txt", pack = workspace_ / "sgdump.zpk";
  EXPECT_TRUE(key(platform::window::kMsgKeyDown));
  EXPECT_TRUE(key(platform::window::kMsgKeyUp));
  uint32_t frame = in_->m.frameCounter.load();
  ASSERT_TRUE(waitFor([&] { return in_->m.frameCounter.load() >= frame + 3; }));
  EXPECT_FALSE(std::filesystem::exists(text));
  EXPECT_FALSE(tovWindowProc(in_, in_->m.hwnd, platform::window::kMsgKeyUp, platform::window::kVkF4, 0));

  CapturedLog log;
  in_->m.paused.store(1);
  EXPECT_TRUE(key(platform::window::kMsgKeyUp));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(text); }));
  frame = in_->m.frameCounter.load();
  ASSERT_TRUE(waitFor([&] { return in_->m.frameCounter.load() >= frame + 2; }));
  const std::string written = sceneDumpFileText(text);
#if defined(TOV_RODUVA)
  const std::string head = "# -*- mode: yaml; coding: utf-8-unix -*-\n\n";
  EXPECT_FALSE(std::filesystem::exists(pack));
  EXPECT_EQ(log.count(zuLOG_WARN, "クリップボードにシーングラフツリーをダンプしました"), 1);
#else
  const std::string head = "\xEF\xBB\xBF# -*- mode: yaml; coding: utf-8-unix -*-\n\n";
  EXPECT_EQ(log.count(zuLOG_NOTICE, "シーングラフツリーをダンプ"), 1);
  // The pack file holds the document's value as it was written: read back, it gives the same text.
  const std::string bytes = sceneDumpFileText(pack);
  const zuPackVar back = zuPackVar::copyOf(bytes.data(), bytes.size());
  ASSERT_TRUE(back.validate());
  EXPECT_STREQ(back.tag().text, "SceneGraph");
  EXPECT_EQ(tovSceneDumpText(zuPackYamlSerializer::dumpToString(back)), written);
#endif
  ASSERT_EQ(written.compare(0, head.size(), head), 0);
  EXPECT_NE(written.find("name: \"crate\""), std::string::npos);
  EXPECT_EQ(written.back(), '\n');
}

}  // namespace
