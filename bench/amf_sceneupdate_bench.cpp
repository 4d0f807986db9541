// The scene's update pass with 1, 16, 64 and 256 actors of the baked 40-bone chain
// ("skinned_chain.scn"), each playing its three motions ("sway", "twist" and "curl" on layers 0, 1 and
// 2 at weights 1, 0.5 and 0.3), one update of 2000 ticks per iteration: inline (no global job
// manager, every actor on the calling thread) against one job per actor on a global job manager of
// 1, 4 and all workers (all: one per processor this process may run on). Goal: 4 workers at least
// 2.5x faster than inline at 64 actors. Wall time, as the calling thread waits for the workers.
//
// Under them, the steps of a pass that bound its speed-up: the actors' updates called one after the
// other without the pass (the work that is spread over the jobs), the transforms' propagation after
// the jobs (serial, on the calling thread), as many empty jobs posted and waited for as there are
// actors (what the job manager and the waiter cost alone), and those jobs queued on a manager without
// workers and run by the posting thread (the queue and its step aside after each post, no wake-up),
// and jobs of plain arithmetic as long as an actor's update inline and on 4 workers.

#include <benchmark/benchmark.h>


#include <memory>
#include <string>
#include <vector>

#include "engine/framework/tests/actor_scene.h"
#include "bench/engine_allocator_main.h"
#include "zu/amf/animator.h"
#include "zu/amf/scenegraphpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/foundation/thread.h"
#include "zu/gfw/motionsource.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuAnimator;
using zu::gfw::zuMotionSource;

constexpr int kMotions = 3;
constexpr const char* kTakes[kMotions] = {"skinned_chain_sway.take", "skinned_chain_twist.take", "skinned_chain_curl.take"};
constexpr float kWeights[kMotions] = {1.0f, 0.5f, 0.3f};

// "All workers": one per processor this process may run on (taskset's set).
int workerCount(int64_t arg) { return arg < 0 ? zuThread::hardwareConcurrency() : int(arg); }

// A global job manager of `workers` workers for the length of a row; none at 0.
class Workers {
public:
  explicit Workers(int workers) {
    if (workers <= 0) return;
    jobs_ = std::make_unique<zuJobManager>();
    jobs_->createGlobal(1024, workers);
  }
  ~Workers() {
    if (jobs_) jobs_->destroyGlobal();
  }

private:
  std::unique_ptr<zuJobManager> jobs_;
};

// `count` actors of the chain side by side below the scene root, each with an animator playing the
// three motions; every actor has 40 joints and 120 curves bound.
class ChainScene {
public:
  explicit ChainScene(int count) : savedSink_(zuGetLogSink()) {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    ready_ = scene_.start();
    if (!ready_) return;
    for (int m = 0; m < kMotions; ++m) {
      sources_.push_back(zuMotionSource::load((std::string(QEL_BAKED_SCENES_DIR) + "/" + kTakes[m]).c_str()));
      if (!sources_.back()) {
        ready_ = false;
        return;
      }
      sources_.back()->setLayerId(m);
    }
    manager_ = std::make_unique<zu::amf::zuSceneManager>();
    for (int k = 0; k < count; ++k) {
      zuActorPiece* actor = nullptr;
      zu::sg::zuNode* node = scene_.actorNode("skinned_chain.scn", &actor);
      zu::sg::zuMatrix at = zu::sg::zuMatrix::identity();
      at.at(3, 0) = float(k % 16) * 200.0f;
      at.at(3, 2) = float(k / 16) * 200.0f;
      node->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(at);
      manager_->addNode(node);
      zuAnimator* animator = actor->getAnimator(true);
      for (int m = 0; m < kMotions; ++m) {
        zuShortName16 name;
        name.assign(("m" + std::to_string(m)).c_str());
        zuAnimator::MotionDesc d;
        d.source = sources_[size_t(m)].get();
        animator->registerMotion(name, d);
        animator->playMotion(name, 0, m == 0 ? -1.0f : kWeights[m], 1.0f);
      }
      actors_.push_back(actor);
    }
  }
  ~ChainScene() {
    manager_.reset();   // the actors go with the scene's tree
    actors_.clear();
    if (ready_) scene_.stop();
    sources_.clear();
    // After the last update, as the renderer's shutdown does: the calling thread's buffer of the
    // inline rows would outlive the engine allocator otherwise.
    zuAnimator::releaseThreadScratch();
    zuSetLogSink(savedSink_);
  }

  bool ready() const { return ready_; }
  zu::amf::zuSceneManager& manager() { return *manager_; }
  const std::vector<zuActorPiece*>& actors() const { return actors_; }

private:
  zuLogSink savedSink_;
  amf::testing::ActorScene scene_;
  bool ready_ = false;
  std::vector<zuGrab<zuMotionSource>> sources_;
  std::unique_ptr<zu::amf::zuSceneManager> manager_;
  std::vector<zuActorPiece*> actors_;
};

void label(benchmark::State& state, int workers) {
  state.SetLabel(workers == 0 ? "inline" : std::to_string(workers) + " workers");
}

// The whole pass: the actors' jobs, the wait and the propagation.
void SceneUpdate(benchmark::State& state) {
  const int workers = workerCount(state.range(1));
  Workers jobs(workers);
  ChainScene scene(int(state.range(0)));
  if (!scene.ready()) {
    state.SkipWithError("the chain scene could not be made");
    return;
  }
  scene.manager().update(2000);
  for (auto _ : state) scene.manager().update(2000);
  label(state, workers);
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void sceneArgs(benchmark::internal::Benchmark* b) {
  for (int actors : {1, 16, 64, 256})
    for (int workers : {0, 1, 4, -1}) b->Args({actors, workers});
}
BENCHMARK(SceneUpdate)->Apply(sceneArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Step: the actors' updates one after the other on the calling thread, outside the pass.
void ActorUpdatesAlone(benchmark::State& state) {
  ChainScene scene(int(state.range(0)));
  if (!scene.ready()) {
    state.SkipWithError("the chain scene could not be made");
    return;
  }
  for (zuActorPiece* a : scene.actors()) a->update(2000);
  for (auto _ : state)
    for (zuActorPiece* a : scene.actors()) a->update(2000);
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(ActorUpdatesAlone)->Arg(1)->Arg(64)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Step: the propagation the pass runs on the calling thread after the jobs (every transform below
// the root follows its parent; the joints' nodes are walked too).
void PropagationAlone(benchmark::State& state) {
  ChainScene scene(int(state.range(0)));
  if (!scene.ready()) {
    state.SkipWithError("the chain scene could not be made");
    return;
  }
  std::vector<zu::sg::zuTransformPiece*> tops;
  for (zuActorPiece* a : scene.actors()) tops.push_back(a->owner()->getPiece<zu::sg::zuTransformPiece>());
  for (auto _ : state)
    for (zu::sg::zuTransformPiece* t : tops) t->updateHierarchy();
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(PropagationAlone)->Arg(64)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One empty job for each counter (it counts it up), posted through the group.
void postEmptyJobs(zuJobGroup& group, std::vector<int>& counters) {
  for (int& c : counters)
    group.post(
        [&group](void* p) {
          ++*static_cast<int*>(p);
          group.finishOne();
        },
        &c);
}

// Step: as many empty jobs as actors, posted to the global job manager and waited for as the pass
// does (the job group's count and its waiter).
void EmptyJobs(benchmark::State& state) {
  const int workers = workerCount(state.range(1));
  Workers jobs(workers);
  const int count = int(state.range(0));
  zuJobGroup group;
  std::vector<int> data(size_t(count), 0);
  for (auto _ : state) {
    postEmptyJobs(group, data);
    group.wait();
  }
  benchmark::DoNotOptimize(data);
  label(state, workers);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(EmptyJobs)->Args({64, 1})->Args({64, 4})->Args({64, -1})->UseRealTime()->Unit(benchmark::kMicrosecond);

// Step: the same empty jobs queued on a manager without workers and run by the posting thread: the
// queue's lock and the step aside after each post, without a worker to wake.
void EmptyJobsQueuedAndRunHere(benchmark::State& state) {
  zuJobManager manager;
  manager.initialize("scene bench", 1024, 0);
  const int count = int(state.range(0));
  zuJobGroup group(&manager);
  std::vector<int> data(size_t(count), 0);
  for (auto _ : state) {
    postEmptyJobs(group, data);
    manager.runPending();
    group.wait();
  }
  manager.stop();
  benchmark::DoNotOptimize(data);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(EmptyJobsQueuedAndRunHere)->Arg(64)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Step: 64 jobs of plain arithmetic of about an actor's length (a 25 us update) and no memory, inline
// and on the workers: the speed-up the job manager allows work of that grain, actors or not.
void ArithmeticJobs(benchmark::State& state) {
  const int workers = workerCount(state.range(1));
  Workers jobs(workers);
  const int count = int(state.range(0));
  zuJobGroup group;
  struct Job {
    zuJobGroup* group;
    double value;
  };
  std::vector<Job> data(size_t(count), Job{&group, 0.0});
  for (auto _ : state) {
    for (Job& d : data)
      group.post(
          [](void* p) {
            Job* j = static_cast<Job*>(p);
            double x = j->value;
            for (int i = 0; i < 12000; ++i) x = x * 0.999999 + 1e-6;
            j->value = x;
            j->group->finishOne();
          },
          &d);
    group.wait();
  }
  benchmark::DoNotOptimize(data);
  label(state, workers);
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(ArithmeticJobs)->Args({64, 0})->Args({64, 4})->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
