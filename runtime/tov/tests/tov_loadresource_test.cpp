// The instance's file provider and its resource loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/memory_files.h"
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/foundation/thread.h"
#include "zu/fs/file.h"
#include "zu/amf/scenemanager.h"
#include "zu/sg/node.h"
#include "zu/tov/behavior.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/foundation/configmanager.h"
#include "zu/fs/fileprovider.h"

namespace {

using tovtest::RuntimeTest;

// The pointer goes into two places, the instance's own field and the process-wide provider slot,
// so both are compared while the instance lives. After the destroy only the slot is looked at,
// because the instance is gone by then.
TEST_F(RuntimeTest, InstanceInstallsTheProviderForItsLife) {
  // Only the YAML text of the configuration exists: its pack is made on the way in.
  std::filesystem::create_directories(workspace_.parent_path() / "config");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before tovCreateInstance can read it.
  std::ofstream(workspace_.parent_path() / "config" / "tov.conf") << "answer: 42\n";
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.enableResourceProvider = 1;   // without debug mode the tool stays off
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  ASSERT_NE(in->resourceFileProvider, nullptr);
  EXPECT_EQ(zuFileProvider::instance(), in->resourceFileProvider);
  EXPECT_FALSE(in->resourceFileProvider->toolEnabled());
  EXPECT_EQ(zuConfigManager::get(zuKey("answer")).toInt(), 42);
  tovDestroyInstance(in);
  EXPECT_EQ(zuFileProvider::instance(), nullptr);
}

// ---- resource loads ------------------------------------------------------------------------------

namespace flag = tovResourceFlags;

// Builders that make plain objects from small files read through the engine's file provider: nodes
// for models and cut-scenes, bare matters for textures and timelines. A missing or empty file builds
// nothing.
class Loads : public RuntimeTest {
protected:
  // Registers one pair of functions per kind: the first builds an object from the file, the second
  // prepares the finished object. Both capture the fixture, so TearDown has to unregister them
  // before the fixture goes away.
  void SetUp() override {
    RuntimeTest::SetUp();
    for (int32_t k : {2, 4, 7, 13}) {
      tovSetResourceBuilder(k, tovResourceBuilder{
                                   [this, k](tovInstanceData*, const char* path) -> zuGrab<zu::sg::zuMatter> {
                                     // Counted before the file is opened, so a load that ends up
                                     // building nothing is counted too. Atomic, because builders
                                     // may run on loader threads.
                                     builds_.fetch_add(1);
                                     {
                                       // Held for the push only; the file is read outside the
                                       // lock, so parallel builds don't wait for each other's
                                       // reading.
                                       std::lock_guard<std::mutex> hold(mutex_);
                                       built_.emplace_back(k, path);
                                     }
                                     zuMemoryBuffer::Handle bytes;
                                     zuFileProvider::open(bytes, path, 1, 16);
                                     // A null handle stands for the file that could not be read, a
                                     // size of one or less for the empty one. The empty result is
                                     // what a wait later reports as tovERROR_NO_OBJECT.
                                     if (!bytes || bytes->size() <= 1) return {};
                                     if (k == 2 || k == 4) {
                                       zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
                                       // The file's text becomes the node's name. It is read as a
                                       // C string, so it relies on a zero after the text in the
                                       // buffer.
                                       node->setName(zuInternedString(static_cast<const char*>(bytes->data())));
                                       // The new grab takes its own reference before the local one
                                       // lets go, so the node survives the return.
                                       return zuGrab<zu::sg::zuMatter>(node.get());
                                     }
                                     return zuGrab<zu::sg::zuMatter>(new zu::sg::zuMatter());
                                   },
                                   [this](zu::sg::zuMatter* object) {
                                     prepared_.fetch_add(1);
                                     // The cast gives null for the bare matters, so only nodes are
                                     // switched off. The model test uses the inactive state as its
                                     // sign that this step ran.
                                     if (auto* node = zu::sg::zuMatter::cast<zu::sg::zuNode>(object)) {
                                       node->setActive(false);
                                     }
                                   }});
    }
  }
  // The stop flag is lowered first: a test that left early through an ASSERT may still have loads
  // held back. The builders are replaced by empty ones before the base class finishes, since they
  // point into this object.
  void TearDown() override {
    tovDebugLoadResourceStop(0);
    for (int32_t k : {2, 4, 7, 13}) tovSetResourceBuilder(k, {});
    RuntimeTest::TearDown();
  }
  // Creates the folders of the name as well, so a nested name works. Writing the same name again
  // replaces the text.
  void file(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((workspace_ / name).parent_path());
    std::ofstream(workspace_ / name) << text;
  }
  // Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value.
  tovInstanceData* start(int32_t workers) {
    useRecordingRenderer();
    tovCreateInstanceArgs a = args();
    a.asyncLoaderWorkers = workers;
    tovInstanceData* in = nullptr;
    EXPECT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
    return in;
  }
  // Shorthand for one load. The callback goes on as a pointer, so callers keep the callback object
  // alive in a local of their own.
  tovStatus load(tovInstanceData* in, const char* path, int32_t kind, tovHandleData** out,
                 const tovResourceCallback* callback = nullptr, uint32_t version = 1302) {
    tovResourceArgs r{version, path, kind, nullptr, callback};
    return tovLoadResource(in, &r, out);
  }
  // Counts the direct children of the scene root. The frame lock keeps the render thread from
  // changing the sibling list during the walk.
  size_t sceneChildren(tovInstanceData* in) {
    tovFrameLockGuard guard(in);
    size_t n = 0;
    for (zu::sg::zuNode* c = in->m.sceneManager->getRoot()->firstChild(); c; c = c->nextSibling()) ++n;
    return n;
  }

  // Runs of the build function and of the prepare function, counted apart: a build that yields
  // nothing raises only the first.
  std::atomic<int> builds_{0}, prepared_{0};
  std::mutex mutex_;
  // Kind and path of each build in the order they began, guarded by mutex_.
  std::vector<std::pair<int32_t, std::string>> built_;
};

// Runs a table of paths, kinds and versions through one instance, then tries the null arguments
// one at a time. Kind -2 leaves the choice to the file's extension, so the same call gives builder
// 2 for .FBX and 4 for .zus.
TEST_F(Loads, KindsRecordsAndArguments) {
  file("m.FBX", "model");
  file("s.zus", "sequence");
  file("t.txb", "texture");
  tovInstanceData* in = start(2);
  struct Case {
    const char* path;
    int32_t kind;
    uint32_t version;
    tovStatus status;
    int32_t builtAs;   // the builder's kind, or -1 when no load starts
  };
  const Case cases[] = {
      {"ws://m.FBX", -2, 1302, tovSUCCESS, 2},
      {"ws://s.zus", -2, 1302, tovSUCCESS, 4},
      {"ws://sound.wav", -2, 1302, tovERROR_INVALID_ARGS, -1},
#ifdef TOV_RODUVA
      {"ws://t.txb", -2, 1302, tovERROR_INVALID_ARGS, -1},   // the game's build names its textures itself
#else
      {"ws://t.txb", -2, 1302, tovSUCCESS, 7},
#endif
      {"ws://m.FBX", 11, 1302, tovERROR_NOT_LOADABLE, -1},
      {"ws://m.FBX", 0, 1302, tovERROR_INVALID_ARGS, -1},
      {"ws://m.FBX", 1, 1302, tovERROR_INVALID_ARGS, -1},
      {"ws://m.FBX", -2, 1301, tovERROR_VERSION_MISMATCH, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " kind " + std::to_string(c.kind));
    // No lock is needed here: the previous row either started no load or waited for it to end.
    built_.clear();
    CapturedLog log;
    // Starts as a pointer that is not null, so the null check further down proves that a refused
    // load cleared it.
    tovHandleData* h = reinterpret_cast<tovHandleData*>(0x1);
    ASSERT_EQ(load(in, c.path, c.kind, &h, nullptr, c.version), c.status);
    if (c.version != 1302) {
      // The text names 1301, which fits because that is the one wrong version in the table. The
      // handle is not looked at in this case.
      EXPECT_EQ(log.count(zuLOG_ERROR, "tovERROR_VERSION_MISMATCH except:1302 != args:1301"), 1);
      continue;
    }
    if (c.builtAs < 0) {
      EXPECT_EQ(h, nullptr);
      continue;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
    {
      // The lock covers only the look at built_. Exactly one entry shows that one load ran one
      // builder, and its kind shows which.
      std::lock_guard<std::mutex> hold(mutex_);
      ASSERT_EQ(built_.size(), 1u);
      EXPECT_EQ(built_[0].first, c.builtAs);
    }
    tovHandleRelease(h);
  }
  // Each of the three calls leaves out one argument and keeps the other two good, so every refusal
  // has a single cause.
  tovHandleData* h = nullptr;
  tovResourceArgs r{1302, "ws://m.FBX", -2, nullptr, nullptr};
  EXPECT_EQ(tovLoadResource(nullptr, &r, &h), tovERROR_INVALID_ARGS);
  EXPECT_EQ(tovLoadResource(in, &r, nullptr), tovERROR_INVALID_ARGS);
  EXPECT_EQ(tovLoadResource(in, nullptr, &h), tovERROR_INVALID_ARGS);
  CapturedLog log;
  r.addr = in;   // only reported
  ASSERT_EQ(tovLoadResource(in, &r, &h), tovSUCCESS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !args.addr"), 1);
  EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
  tovHandleRelease(h);
  tovDestroyInstance(in);
}

// Follows one texture through its life in the cache: two loads share a running job, a third finds
// the finished object, and after the last release a fourth starts from the file again.
TEST_F(Loads, OneTextureOneHandleOneJob) {
  file("t.png", "pixels");
  tovInstanceData* in = start(2);
  std::vector<std::string> heard;
  std::mutex heardMutex;
  // The returned callback takes the name by value but the list and its mutex by reference, so
  // those two must outlive every load that uses it.
  auto listener = [&](const char* name) {
    return tovResourceCallback([&, name](tovHandleData*) {
      std::lock_guard<std::mutex> hold(heardMutex);
      heard.push_back(name);
    });
  };
  const tovResourceCallback first = listener("first"), second = listener("second");
  // Holds the job back so that the second load surely arrives while the first is still running.
  // Without it the counts below would depend on timing.
  tovDebugLoadResourceStop(1);
  tovHandleData *a = nullptr, *b = nullptr;
  ASSERT_EQ(load(in, "ws://t.png", -2, &a, &first), tovSUCCESS);
  // Asks for kind 7 outright while the first load left it to the extension; .png resolves to 7, so
  // both mean the same entry.
  ASSERT_EQ(load(in, "ws://t.png", 7, &b, &second), tovSUCCESS);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refcount.load(), 3);   // two callers and the job
  EXPECT_EQ(in->m.loadsInFlight.load(), 1);
  tovDebugLoadResourceStop(0);
  EXPECT_EQ(tovWaitResource(a, 0xFFFFFFFFu), tovSUCCESS);
  EXPECT_EQ(builds_.load(), 1);
  {
    std::lock_guard<std::mutex> hold(heardMutex);
    // Both callbacks have run by the time the wait returns, in the order the loads were made.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  }
  // A load of the finished texture calls at once, on the caller's thread.
  std::thread::id caller;
  const tovResourceCallback third([&](tovHandleData*) { caller = std::this_thread::get_id(); });
  tovHandleData* c = nullptr;
  // The path differs from the first in case only and still finds the same handle. The build count
  // staying at 1 shows that no file was read for it.
  ASSERT_EQ(load(in, "ws://T.PNG", 7, &c, &third), tovSUCCESS);
  EXPECT_EQ(c, a);
  EXPECT_EQ(caller, std::this_thread::get_id());
  EXPECT_EQ(builds_.load(), 1);
  // The job has already given up its own reference, so these three releases are the last ones and
  // the cache entry goes with them.
  for (tovHandleData* h : {a, b, c}) tovHandleRelease(h);
  {
    std::lock_guard<std::mutex> hold(in->m.loadCacheMutex);
    EXPECT_TRUE(in->m.loadResourceCache.empty());
  }
  // Once every holder is gone, the next load reads the file again.
  ASSERT_EQ(load(in, "ws://t.png", 7, &a), tovSUCCESS);
  EXPECT_EQ(tovWaitResource(a, 0xFFFFFFFFu), tovSUCCESS);
  // The second build shows that the cache does not keep a texture whose holders have all let go.
  EXPECT_EQ(builds_.load(), 2);
  tovHandleRelease(a);
  tovDestroyInstance(in);
}

// The counterpart of the texture test: the same path loaded twice gives two handles, two builds
// and two nodes, because each model has a place of its own in the scene.
TEST_F(Loads, ModelsGetAHandleAndANodeEach) {
  file("hero.fbx", "hero");
  tovInstanceData* in = start(2);
  tovHandleData *a = nullptr, *b = nullptr;
  ASSERT_EQ(load(in, "ws://hero.fbx", -2, &a), tovSUCCESS);
  ASSERT_EQ(load(in, "ws://hero.fbx", -2, &b), tovSUCCESS);
  ASSERT_NE(a, b);
  EXPECT_EQ(tovWaitResource(a, 0xFFFFFFFFu), tovSUCCESS);
  EXPECT_EQ(tovWaitResource(b, 0xFFFFFFFFu), tovSUCCESS);
  ASSERT_NE(a->target, nullptr);
  ASSERT_NE(b->target, nullptr);
  EXPECT_NE(a->target, b->target);
  auto* node = zu::sg::zuMatter::cast<zu::sg::zuNode>(a->target);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->parent(), in->m.sceneManager->getRoot());
  EXPECT_FALSE(node->isActive());   // prepared before it joined the scene
  EXPECT_EQ(prepared_.load(), 2);
  // The root holds nothing but the two models, so the count can be followed exactly: 2, then 1 and
  // 0 as the handles are released.
  EXPECT_EQ(sceneChildren(in), 2u);
  // The last release of a loaded model takes its node out of the scene.
  tovHandleRelease(a);
  EXPECT_EQ(sceneChildren(in), 1u);
  tovHandleRelease(b);
  EXPECT_EQ(sceneChildren(in), 0u);
  {
    // The last release also takes the handle out of the instance's map, not only the node out of
    // the scene.
    std::lock_guard<std::mutex> hold(in->m.handleMapMutex);
    EXPECT_TRUE(in->m.handleMap.empty());
  }
  tovDestroyInstance(in);
}

// Walks a handle through its states: held back, settled, destroyed, and finally a load that fails.
// At each one the answers of tovWaitResource and tovDestroyResource are checked.
TEST_F(Loads, WaitsAndDestruction) {
  file("w.png", "pixels");
  tovInstanceData* in = start(2);
  tovDebugLoadResourceStop(1);
  tovHandleData* h = nullptr;
  ASSERT_EQ(load(in, "ws://w.png", 7, &h), tovSUCCESS);
  {
    CapturedLog log;
    // A timeout of 0 only asks for the state. It returns at once, and an unfinished load is no
    // reason for a log line.
    EXPECT_EQ(tovWaitResource(h, 0), tovERROR_NOT_READY);
    EXPECT_TRUE(log.startingWith("<tovWaitResource").empty());
  }
  EXPECT_EQ(tovDestroyResource(h), tovERROR_NOT_SETTLED);
  // Held back by the stop flag, a wait of one second ends unfinished.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(tovWaitResource(h, 1), tovERROR_NOT_READY);
  // Only a lower bound, with 50 ms of slack for the clock; a busy machine may well wake the thread
  // later.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(950));
  tovDebugLoadResourceStop(0);
  EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);
  EXPECT_NE(h->flags.load() & flag::SETTLED, 0);
  EXPECT_EQ(tovDestroyResource(h), tovSUCCESS);
  // Destroying twice is allowed, and the handle still answers as finished afterwards. The
  // reference is separate and is given back by the release below.
  EXPECT_EQ(tovDestroyResource(h), tovSUCCESS);
  EXPECT_EQ(tovWaitResource(h, 0), tovSUCCESS);
  tovHandleRelease(h);
  // A file that builds nothing: the wait says so, and the failure sticks while the handle lives.
  ASSERT_EQ(load(in, "ws://missing.png", 7, &h), tovSUCCESS);
  EXPECT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovERROR_NO_OBJECT);
  // While h lives, the failed load stays in the cache, so this call gets the same handle and no
  // new attempt.
  tovHandleData* again = nullptr;
  ASSERT_EQ(load(in, "ws://missing.png", 7, &again), tovSUCCESS);
  EXPECT_EQ(again, h);
  // The failure is known already, so even a timeout of 0 gives tovERROR_NO_OBJECT and not
  // tovERROR_NOT_READY.
  EXPECT_EQ(tovWaitResource(again, 0), tovERROR_NO_OBJECT);
  // A failed load never becomes settled, so there is nothing to destroy.
  EXPECT_EQ(tovDestroyResource(h), tovERROR_NOT_SETTLED);
  tovHandleRelease(h);
  tovHandleRelease(again);
  EXPECT_EQ(tovWaitResource(nullptr, 0), tovERROR_INVALID_ARGS);
  EXPECT_EQ(tovDestroyResource(nullptr), tovERROR_INVALID_ARGS);
  tovDestroyInstance(in);
}

// Handles can also be made for objects that no load produced. Asking twice for the same node gives
// one handle with two references, settled from the start.
TEST_F(Loads, HandlesOfExistingObjects) {
  tovInstanceData* in = start(0);
  zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
  tovHandleData* a = tovHandleOf(in, 0, node.get(), false);
  tovHandleData* b = tovHandleOf(in, 0, node.get(), false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refcount.load(), 2);
  EXPECT_EQ(a->flags.load(), flag::SETTLED);
  // Two callers share the handle, yet the handle holds the node just once, so the count is 2 and
  // not 3.
  EXPECT_EQ(node->referenceCount(), 2);   // ours and the handle's
  EXPECT_EQ(tovWaitResource(a, 0), tovSUCCESS);
  EXPECT_FALSE(tovIsResourceOfKind(node.get(), 11));
  EXPECT_TRUE(tovIsResourceOfKind(node.get(), 0));
  tovHandleRelease(a);
  tovHandleRelease(b);
  // Back to the test's own reference: the handle gave up its hold on the node with its last
  // release.
  EXPECT_EQ(node->referenceCount(), 1);
  tovDestroyInstance(in);
}

// A host behaviour whose update waits for a model on the render thread, while the frame lock must
// be given up: the load is held back until a host thread has been through the frame lock.
class WaitingBehaviour : public tov::UserBehavior<WaitingBehaviour> {
public:
  // Runs on the render thread. It raises the stop flag before it loads, so the wait can't end
  // until the test lowers the flag again.
  void onUpdate() override {
    // The exchange lets only the first update through; later frames return here.
    if (done.exchange(true)) return;
    tovDebugLoadResourceStop(1);
    tovHandleData* h = nullptr;
    tovResourceArgs r{1302, "ws://wait.fbx", -2, nullptr, nullptr};
    if (tovLoadResource(instance, &r, &h) != tovSUCCESS) return;
    // Set just before the wait, as the signal for the test to send its host thread in. If the load
    // was refused this stays false and the test fails on it.
    waiting.store(true);
    result.store(tovWaitResource(h, 0xFFFFFFFFu));
    tovHandleRelease(h);
  }
  tovInstanceData* instance = nullptr;
  std::atomic<bool> done{false}, waiting{false};
  // Starts at 1, which the test reads as "the wait has not returned yet".
  std::atomic<int32_t> result{1};
};

// The parameter is the number of loader workers given to start().
class RenderThreadWait : public Loads, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RenderThreadWait, HostThreadsGetThroughWhileTheRenderThreadWaits) {
  file("wait.fbx", "waited");
  tovInstanceData* in = start(GetParam());
  in->m.targetFramerate.store(0);
  zuGrab<WaitingBehaviour> b(new WaitingBehaviour());
  // Set before create(), because updates may come from the render thread as soon as the behaviour
  // exists.
  b->instance = in;
  b->create(tov::Instance::castTo(in));
  // Bounded polling: 20000 rounds of 500 microseconds make about ten seconds, after which the
  // ASSERT reports the failure.
  for (int i = 0; i < 20000 && !b->waiting.load(); ++i) zuThread::sleepMicroseconds(500);
  ASSERT_TRUE(b->waiting.load());
  std::thread host([&] {
    {
      tovFrameLockGuard guard(in);   // what every host call touching the scene takes
    }
    // Lowered only after the frame lock was taken and given back. If the waiting render thread
    // kept the lock, this line would never be reached and the join below would hang.
    tovDebugLoadResourceStop(0);
  });
  host.join();
  for (int i = 0; i < 20000 && b->result.load() == 1; ++i) zuThread::sleepMicroseconds(500);
  EXPECT_EQ(b->result.load(), tovSUCCESS);
  b->destroy();
  tovDestroyInstance(in);
}

// Runs the test once without any loader worker and once with two, since the wait has to give up
// the lock in both setups.
INSTANTIATE_TEST_SUITE_P(Workers, RenderThreadWait, ::testing::Values(0, 2));

// Loads and releases of one texture from four host threads, its file served by the host's file
// functions from a table in memory.
TEST_F(Loads, FourThreadsShareOneTexture) {
  // Declared before the instance and the threads, as the installed hooks go on reading from this
  // table until they are uninstalled.
  MemoryFiles files;
  files.put(workspace_.string() + "/shared.png", "pixels");
  tovInstanceData* in = start(2);
  ASSERT_TRUE(zuFileHooks::install(files.hooks()));
  std::atomic<int> loaded{0}, heard{0};
  const tovResourceCallback count([&](tovHandleData*) { heard.fetch_add(1); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        tovHandleData* h = nullptr;
        if (load(in, "ws://shared.png", 7, &h, &count) != tovSUCCESS) continue;
        // Every third round skips the wait and releases straight away, perhaps with the job still
        // running. Adding t shifts the pattern: thread 0 skips rounds 0, 3, 6 and thread 1 rounds
        // 2, 5, 8.
        if ((i + t) % 3 != 0 && tovWaitResource(h, 0xFFFFFFFFu) == tovSUCCESS) loaded.fetch_add(1);
        tovHandleRelease(h);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Jobs may still hold the last handles: the instance's end runs them before it checks the cache.
  tovDestroyInstance(in);
  // Comes after the instance's end, since the jobs run there may still read through the hooks.
  zuFileHooks::uninstall();
  EXPECT_GT(loaded.load(), 0);
  // Four threads with 100 loads each: every callback runs exactly once, also for handles released
  // without a wait.
  EXPECT_EQ(heard.load(), 400);
  // How often the texture is built depends on how often all holders happen to let go at the same
  // time, so only the minimum is fixed.
  EXPECT_GE(builds_.load(), 1);
}

}  // namespace
