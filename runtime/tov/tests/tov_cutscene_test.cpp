// Cut-scene loads through the instance: a ".zucutscene" path (kind 4, or by its extension) settles
// with a cut-scene node made on a loader worker, which joins the scene at the head of the root's
// children inactive and with its piece paused; the game's build (TOV_RODUVA) reads no cut-scene
// files, so the same load ends without an object.
#include <gtest/gtest.h>

#include <filesystem>

#include "../src/tov_handle.h"
#include "qel_build_paths.h"
#include "tov_test_support.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenepiece.h"

namespace {

class CutSceneLoads : public tovtest::RuntimeTest {};

TEST_F(CutSceneLoads, CutSceneFileSettlesInactiveAndPausedInTheFullBuildOnly) {
  // A cast-less cut-scene of one cut (the baked fixture "clamped"), as "ws://opening.zucutscene".
  std::filesystem::copy_file(std::string(QEL_BAKED_SCENES_DIR) + "/cutscene/clamped.zucutscene.zpk",
                             workspace_ / "opening.zucutscene.zpk");
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.asyncLoaderWorkers = 2;
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  for (int32_t kind : {4, -2}) {
    SCOPED_TRACE(kind);
    tovResourceArgs r{1302, "ws://opening.zucutscene", kind, nullptr, nullptr};
    tovHandleData* h = nullptr;
    ASSERT_EQ(tovLoadResource(in, &r, &h), tovSUCCESS);
    ASSERT_NE(h, nullptr);
#if defined(TOV_RODUVA)
    EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovERROR_NO_OBJECT);
    EXPECT_EQ(h->target, nullptr);
#else
    ASSERT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
    auto* node = zu::sg::zuMatter::cast<zu::sg::zuNode>(h->target);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(tovIsResourceOfKind(node, 4));
    EXPECT_STREQ(node->name().str(), "cutscene");
    EXPECT_STREQ(node->uid().str(), "opening");
    EXPECT_FALSE(node->isActive());
    zu::cs::zuCutScenePiece* piece = node->getPiece<zu::cs::zuCutScenePiece>();
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(piece->isPaused());
    EXPECT_EQ(piece->durationTick(), 2147462000);
    {
      tovFrameLockGuard guard(in);
      EXPECT_EQ(in->m.sceneManager->getRoot()->firstChild(), node);
    }
#endif
    tovHandleRelease(h);
  }
  tovDestroyInstance(in);
}

}  // namespace
