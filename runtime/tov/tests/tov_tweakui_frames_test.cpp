// The tweak panel's runtime settings on a drawn scene (software GPU): the output channel NORMAL shows
// the renderer's normal view of the baked hero (golden), and the metadata button reads the hero's file
// again. The game's build (TOV_RODUVA) has no render module and no output channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/jsonrpc_test_util.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "engine/zvk/tests/golden_image.h"
#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfx/mesh.h"
#include "zu/sg/traverser.h"
#include "zu/tov/actor.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"

#ifndef TOV_RODUVA

namespace {

using namespace std::chrono_literals;

// The golden picture is compared at this size, so a change here also needs a new reference
// picture. The probed pixel (80, 30) is the middle column, a quarter of the way down.
constexpr uint16_t kTweakFramesWidth = 160, kTweakFramesHeight = 120;

// Filled on the runner thread and read on the test thread. Only instance is atomic: camera and
// view are plain pointers that may be read once instance is seen non-null, because they are
// written before it.
struct TweakFramesHost {
  std::atomic<tovInstanceData*> instance{nullptr};
  tovHandleData* camera = nullptr;
  tov::Camera2* view = nullptr;
};

// Before the first frame: the render module, the host's camera made current, no debug display (its
// rows follow the frame timing).
void tweakFramesReady(tovInstanceData* in, void* user) {
  auto* host = static_cast<TweakFramesHost*>(user);
  tov::Instance* instance = tov::Instance::castTo(in);
  instance->enableRenderModule();
  in->m.enableRenderUI.store(0);
  // If the node can't be made, view stays null and the instance is still handed over, so SetUp
  // fails at its check of view instead of running into the 20 second wait.
  if (tovCreateNode(in, 1, &host->camera) == tovSUCCESS) {
    tov::Node* node = tovHandle_node(host->camera);
    host->view = reinterpret_cast<tov::Camera2*>(node->_getPieceByTypeImpl(tov::CAMERA_PIECE));
    host->view->lookAt({0, 1.4f, 3.6f, 1}, {0, 1.0f, 0, 1}, {0, 1, 0, 0});
    instance->getSceneRenderer()->setCurrentCamera(host->view);
  }
  // Must stay the last step: this store is what SetUp waits for, and it makes the camera and view
  // written above visible to the test thread.
  host->instance = in;
}

// A debug-mode instance with its server, the render module on and the baked hero loaded and shown.
class TweakUIFrames : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "hero.fbx.scn", workspace_ / "hero.fbx.scn");
    tovCreateInstanceArgs create = args(kTweakFramesWidth, kTweakFramesHeight);
    create.debugMode = 1;
    create.enableRpc = 1;
    // tovExecuteInstant gets a thread of its own so that the test can go on beside the running
    // frames. create is captured by copy because it is a local of SetUp; host_ is a member and
    // outlives the thread, which TearDown joins.
    runner_ = std::thread([this, create] {
      tovExecuteInstantArgs a{};
      a.create = create;
      a.userData = &host_;
      a.onReady = &tweakFramesReady;
      tovExecuteInstant(&a);
    });
    ASSERT_TRUE(tovtest::waitFor([&] { return host_.instance.load() != nullptr; }, 20s));
    in_ = host_.instance.load();
    ASSERT_NE(host_.view, nullptr);
    // A port of 0 means that the server isn't listening yet. The condition stores what it polls,
    // so port_ holds the real port as soon as the wait succeeds.
    ASSERT_TRUE(tovtest::waitFor([&] { return (port_ = tov::Instance::castTo(in_)->getRPCServerPort()) != 0; }));
    // Kind -2 leaves the choice of loader to the file's extension. The path names hero.fbx, while
    // the file in the workspace is hero.fbx.scn.
    tovResourceArgs r{tovRESOURCE_ARGS_VERSION, "ws://hero.fbx", -2, nullptr, nullptr};
    ASSERT_EQ(tovLoadResource(in_, &r, &hero_), tovSUCCESS);
    ASSERT_EQ(tovWaitResource(hero_, 0xFFFFFFFFu), tovSUCCESS);
    tov::Node* node = tovHandle_node(hero_);
    ASSERT_NE(node, nullptr);
    actor_ = reinterpret_cast<tov::Actor2*>(node->_getPieceByTypeImpl(tov::ACTOR_PIECE));
    ASSERT_NE(actor_, nullptr);
    {
      // The actor belongs to a scene that is already being drawn, so it is changed under the frame
      // lock, between two frames.
      tovFrameLockGuard frame(in_);
      actor_->setHide(false);
    }
  }
  // The order matters: the references go while their instance still exists, then the instance is
  // destroyed, and only then is the runner joined, since it is still inside tovExecuteInstant
  // until that point.
  void TearDown() override {
    if (in_) {
      for (tovHandleData* h : {hero_, host_.camera})
        if (h) tovReleaseReference(h);
      tovDestroyInstance(in_);
      in_ = nullptr;
    }
    if (runner_.joinable()) runner_.join();
    RuntimeTest::TearDown();
  }
  // The reply body of "tweakui" (or another method) with the params.
  std::string tweak(const std::string& params, const char* method = "tweakui") {
    // params is pasted in as it stands, so it has to be valid JSON text. The id is fixed at 1,
    // which lets the tests compare whole reply bodies such as kTweakOk.
    const std::string body = std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + R"(","params":)" + params + "}";
    return jsonrpc_test::httpBody(jsonrpc_test::exchange(
        port_, "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
  }
  // Waits until at least n more frames are counted. The ASSERT leaves only this function on a
  // timeout, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
  void frames(uint32_t n) {
    const uint32_t from = in_->m.frameCounter.load();
    ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= from + n; }));
  }
  tovtest::Picture frame() {
    tovtest::Picture out = tovtest::readBackBuffer(in_);
    // Alpha is every fourth byte, starting at index 3. Setting it to 255 keeps whatever the back
    // buffer holds there out of the golden comparison.
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return out;
  }

  TweakFramesHost host_;
  std::thread runner_;
  tovInstanceData* in_ = nullptr;
  tovHandleData* hero_ = nullptr;
  tov::Actor2* actor_ = nullptr;
  int port_ = 0;
};

// The full body for a "set" on "tweakui". The renderer panel answers "result":null instead, which
// is why the mask test has its own constant.
const char* const kTweakOk = R"({"jsonrpc":"2.0","id":1,"result":0})";

TEST_F(TweakUIFrames, TheNormalChannelShowsTheRenderersNormalView) {
  ASSERT_NO_FATAL_FAILURE(frames(3));
  const tovtest::Picture lit = frame();
  // 2 is the index of "NORMAL" in the control's item list. The setting comes in over the network
  // while frames run, so the picture is read only after three more frames.
  ASSERT_EQ(tweak(R"({"action":"set","tov_outputType":2})"), kTweakOk);
  ASSERT_NO_FATAL_FAILURE(frames(3));
  const tovtest::Picture normals = frame();
  ASSERT_EQ(normals.width, kTweakFramesWidth);
  ASSERT_EQ(normals.height, kTweakFramesHeight);
  zvk::testing::compareWithReference(normals.rgba, normals.width, normals.height,
                                     "../runtime/tov/tests/data/tweakui_output_normal.png",
                                     "tweakui_output_normal.png");
  // The hero's middle is drawn otherwise than in the lit picture, and "FINAL" brings that back.
  int apart = 0;
  // Takes the largest difference among red, green and blue. For example, (100,90,80) against
  // (130,95,200) gives 120, well over the limit of 24; a channel that changed nothing would give
  // about 0.
  for (int k = 0; k < 3; ++k) apart = std::max(apart, std::abs(int(lit.at(80, 30)[k]) - int(normals.at(80, 30)[k])));
  EXPECT_GT(apart, 24);
  ASSERT_EQ(tweak(R"({"action":"set","tov_outputType":0})"), kTweakOk);
  ASSERT_NO_FATAL_FAILURE(frames(3));
  const tovtest::Picture back = frame();
  // Compared within 8 steps per channel rather than exactly, as these are two separately drawn
  // frames.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back.at(80, 30)[k], lit.at(80, 30)[k], 8);
}

TEST_F(TweakUIFrames, TheMetadataButtonReadsTheModelsFileAgain) {
  ASSERT_NO_FATAL_FAILURE(frames(2));
  zu::amf::zuActorPiece* actor = reinterpret_cast<zu::amf::zuActorPiece*>(actor_);
  // The baked file must have "body" to begin with; otherwise its absence at the end would prove
  // nothing about the reload.
  ASSERT_NE(actor->getCollision("body"), nullptr);
  // The file now holds one collision, "crown", on the head.
  const std::vector<uint8_t> file = gfx::testing::sceneFile({{"extradata", [](zuPackWriter& w) {
                                                               w.setTag(zuKey("ExtraData"));
                                                               // The writer scopes end at the closing brace of the
                                                               // lambda in reverse order of declaration: shape,
                                                               // list, collision, root. That nesting is what closes
                                                               // the dictionaries and the list properly, so the
                                                               // declarations can't be reordered.
                                                               zuPackWriter::DictScope root(w);
                                                               w.writeKey(zuKey("Collision"));
                                                               zuPackWriter::DictScope c(w);
                                                               w.writeKey(zuKey("name"));
                                                               w.writeString("crown");
                                                               w.writeKey(zuKey("attach"));
                                                               w.writeString("head");
                                                               w.writeKey(zuKey("shapes"));
                                                               zuPackWriter::ListScope shapes(w);
                                                               zuPackWriter::DictScope s(w);
                                                               w.writeKey(zuKey("size"));
                                                               const float size[1] = {0.2f};
                                                               w.writeFloatArray(size, 1);
                                                             }}});
  // Overwrites the file the hero was loaded from. The stream is a temporary, closed at the end of
  // this statement, so the whole file is on disk before the reload is asked for.
  std::ofstream(workspace_ / "hero.fbx.scn", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  // The capture has to exist before the request, because the log lines are checked right after the
  // reply, without waiting.
  tovrpctest::LogCapture log;
  ASSERT_EQ(tweak(R"({"action":"set","tov_reload_metadata":true})"), kTweakOk);
  EXPECT_TRUE(log.contains("モデルのメタデータを再読込"));
  EXPECT_TRUE(log.contains("モデル(hero.fbx)のコリジョンを再読込完了"));
  tovFrameLockGuard frame(in_);
  EXPECT_EQ(actor->getCollision("body"), nullptr);
  EXPECT_NE(actor->getCollision("crown"), nullptr);
}

TEST_F(TweakUIFrames, InstancedMeshesNeedTheInstancingBitBesideTheMeshBit) {
  std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "instanced_trio.scn", workspace_ / "trio.fbx.scn");
  tovResourceArgs r{tovRESOURCE_ARGS_VERSION, "ws://trio.fbx", -2, nullptr, nullptr};
  tovHandleData* trio = nullptr;
  ASSERT_EQ(tovLoadResource(in_, &r, &trio), tovSUCCESS);
  ASSERT_EQ(tovWaitResource(trio, 0xFFFFFFFFu), tovSUCCESS);
  ASSERT_NO_FATAL_FAILURE(frames(2));
  // The meshes of both actors: the hero's drawn plainly, the trio's with instancing.
  struct Seen {
    // Plain pointers, collected under the frame lock. They are used only while hero_ and trio keep
    // the two models loaded.
    zu::gfx::scene::zuMesh* mesh;
    bool instanced;
  };
  std::vector<Seen> meshes;
  {
    tovFrameLockGuard frame(in_);
    zu::sg::zuTraverser walk(in_->m.sceneManager->getRoot());
    while (zu::gfx::scene::zuMesh* mesh = walk.nextPiece<zu::gfx::scene::zuMesh>())
      meshes.push_back({mesh, mesh->instancingReserveCount() != 0});
  }
  int instanced = 0;
  for (const Seen& m : meshes) instanced += m.instanced;
  // Both sorts of mesh must be present. With one missing, half of the checks in shownAs would pass
  // without testing anything.
  ASSERT_GT(instanced, 0);
  ASSERT_LT(instanced, int(meshes.size()));
  // Checks the node that owns the mesh, as the mask works through node visibility. The frame lock
  // keeps the scene still during the loop.
  auto shownAs = [&](bool instancedShown, bool plainShown) {
    tovFrameLockGuard frame(in_);
    for (const Seen& m : meshes) EXPECT_EQ(m.mesh->owner()->isVisible(), m.instanced ? instancedShown : plainShown);
  };
  const char* const kSetOk = R"({"jsonrpc":"2.0","id":1,"result":null})";
  // The bits follow the item list: actor 1, mesh 2, instancing 4, vfx 8. Mask 3 is actor + mesh,
  // so plain meshes show and instanced ones don't.
  ASSERT_EQ(tweak(R"({"action":"set","tov_disp_mask":3})", "tweakui.tov.renderer"), kSetOk);
  shownAs(false, true);
  ASSERT_EQ(tweak(R"({"action":"set","tov_disp_mask":7})", "tweakui.tov.renderer"), kSetOk);
  shownAs(true, true);
  // 13 is 1 + 4 + 8, everything but the mesh bit. Instanced meshes are hidden too: their own bit
  // is not enough without the mesh bit.
  ASSERT_EQ(tweak(R"({"action":"set","tov_disp_mask":13})", "tweakui.tov.renderer"), kSetOk);
  shownAs(false, false);
  ASSERT_EQ(tweak(R"({"action":"set","tov_disp_mask":15})", "tweakui.tov.renderer"), kSetOk);
  shownAs(true, true);
  // TearDown releases just hero_ and the camera, so this handle is given back here, after the last
  // use of the collected meshes.
  tovReleaseReference(trio);
}

}  // namespace

#endif
