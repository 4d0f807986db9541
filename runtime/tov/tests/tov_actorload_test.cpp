// Actors loaded through the instance's resource loads on the software GPU: a model name ending in
// ".fbx" becomes an actor node that joins the scene hidden, at the head of the root's children, and
// loads of one model from several threads at once make actors of their own with distinct mesh ids.
// The game's build has no render module and so no models.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/tov/src/tov_handle.h"
#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/sg/node.h"
#include "zu/tov/instance.h"

#ifndef TOV_RODUVA

namespace {

using namespace std::chrono_literals;

// An instance running its frames on a thread of its own, with the render module (and so the model
// cache) on, and loader workers.
class ActorLoads : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The lit bar under the name the game's loads use.
    std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "lit_bar.scn", workspace_ / "bar.fbx.scn");
    tovCreateInstanceArgs create = args(64, 64);
    create.asyncLoaderWorkers = 4;
    runner_ = std::thread([this, create] {
      tovExecuteInstantArgs a{};
      a.create = create;
      a.userData = &instance_;
      a.onReady = [](tovInstanceData* in, void* user) {
        tov::Instance::castTo(in)->enableRenderModule();
        static_cast<std::atomic<tovInstanceData*>*>(user)->store(in);
      };
      tovExecuteInstant(&a);
    });
    ASSERT_TRUE(tovtest::waitFor([&] { return instance_.load() != nullptr; }, 20s));
    in_ = instance_.load();
  }
  void TearDown() override {
    if (in_) tovDestroyInstance(in_);
    if (runner_.joinable()) runner_.join();
    RuntimeTest::TearDown();
  }

  tovHandleData* load(const char* path) {
    tovResourceArgs r{tovRESOURCE_ARGS_VERSION, path, -2, nullptr, nullptr};
    tovHandleData* h = nullptr;
    EXPECT_EQ(tovLoadResource(in_, &r, &h), tovSUCCESS);
    return h;
  }

  std::atomic<tovInstanceData*> instance_{nullptr};
  tovInstanceData* in_ = nullptr;
  std::thread runner_;
};

zu::sg::zuNode* nodeOf(tovHandleData* h) { return h ? zu::sg::zuMatter::cast<zu::sg::zuNode>(h->target) : nullptr; }

TEST_F(ActorLoads, ModelNameSettlesAsAHiddenActorAtTheHeadOfTheScene) {
  tovHandleData* first = load("ws://bar.fbx");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(tovWaitResource(first, 0xFFFFFFFFu), tovSUCCESS);
  tovHandleData* second = load("ws://bar.fbx");
  ASSERT_EQ(tovWaitResource(second, 0xFFFFFFFFu), tovSUCCESS);
  {
    tovFrameLockGuard frame(in_);
    zu::sg::zuNode* a = nodeOf(first);
    zu::sg::zuNode* b = nodeOf(second);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(tovIsResourceOfKind(first->target, 2));
    EXPECT_STREQ(a->name().str(), "bar");
    zu::sg::zuNode* root = in_->m.sceneManager->getRoot();
    EXPECT_EQ(root->firstChild(), b);   // the newer at the head
    EXPECT_EQ(b->nextSibling(), a);
    for (zu::sg::zuNode* n : {a, b}) {
      zu::amf::zuActorPiece* actor = n->getPiece<zu::amf::zuActorPiece>();
      ASSERT_NE(actor, nullptr);
      EXPECT_TRUE(actor->isHide());
      EXPECT_FALSE(n->isActive());
      EXPECT_FALSE(actor->model()->isVisible());
      EXPECT_STREQ(actor->filename().str(), "ws://bar.fbx");
    }
  }
  tovReleaseReference(first);
  tovReleaseReference(second);
}

TEST_F(ActorLoads, MissingModelFinishesWithoutAnObject) {
  tovHandleData* h = load("ws://absent.fbx");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovERROR_NO_OBJECT);
  tovReleaseReference(h);
}

// Four threads load the same model at once (the loader's four workers build them side by side): four
// actors, every mesh with an id of its own.
TEST_F(ActorLoads, OneModelFromFourThreadsAtOnce) {
  constexpr int kThreads = 4;
  tovHandleData* handles[kThreads] = {};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      handles[i] = load("ws://bar.fbx");
      EXPECT_EQ(tovWaitResource(handles[i], 0xFFFFFFFFu), tovSUCCESS);
    });
  for (std::thread& t : threads) t.join();
  {
    tovFrameLockGuard frame(in_);
    std::set<uint32_t> ids;
    std::set<zu::sg::zuNode*> nodes;
    for (tovHandleData* h : handles) {
      zu::sg::zuNode* node = nodeOf(h);
      ASSERT_NE(node, nullptr);
      nodes.insert(node);
      EXPECT_EQ(node->parent(), in_->m.sceneManager->getRoot());
      zu::gfx::scene::zuModel* model = node->getPiece<zu::amf::zuActorPiece>()->model();
      for (uint32_t m = 0; m < model->getMeshCount(); ++m) EXPECT_TRUE(ids.insert(model->getMesh(m)->objectId()).second);
    }
    EXPECT_EQ(nodes.size(), size_t(kThreads));
    EXPECT_EQ(ids.size(), size_t(kThreads) * 2);
  }
  for (tovHandleData* h : handles) tovReleaseReference(h);
}

}  // namespace

#endif  // TOV_RODUVA
