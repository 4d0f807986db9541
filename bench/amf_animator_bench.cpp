// The animator's update against the same work on bare arrays: 40 rotation targets (the "rotate"
// property of a piece named "joint" on each of 40 nodes below the actor's node) driven by three
// playing motions on layers 0, 1 and 2 at weights 1, 0.5 and 0.3, one update of 2000 ticks per
// iteration. The bare row evaluates the same take curves at the same ticks and folds them with the
// same slerp into an array of 40 quaternions. Under them, the steps the update's cost splits into:
// the nodes stepped into the scratch alone (an animator without owner binds nothing and folds
// nothing), the fold without the property write (the modifiers' begin and accumulate), and the
// write alone (the modifiers' apply through the property setter).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/gfx/tools/take_writer.h"
#include "bench/engine_allocator_main.h"
#include "zu/amf/animator.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfx/modifier.h"
#include "zu/gfx/take.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"

namespace {

using zu::amf::zuAnimator;
using zu::gfw::zuMotionSource;

constexpr int kTargets = 40;
constexpr int kMotions = 3;
constexpr uint32_t kFrames = 30;
constexpr float kWeights[kMotions] = {1.0f, 0.5f, 0.3f};

// One animatable rotation, as a joint carries it.
class RotationProbe : public zu::sg::zuMatterTrait<RotationProbe, zu::sg::zuPiece> {
public:
  RotationProbe() {
    setName(zuInternedString("joint"));
    ensurePropertyTable<RotationProbe>();
  }
  float rotate[4] = {0, 0, 0, 1};

  static void registerProperties(zu::sg::zuPropertyTable* table) {
    using namespace zu::sg;
    zuPropertyDescriptor d(
        "rotate", zuPropertyType::FLOAT4,
        [](zuMatter* o, const zuPropertyDescriptor*) {
          const float* q = cast<RotationProbe>(o)->rotate;
          return zuPackVar::fromWriter([q](zuPackWriter& w) { w.writeFloatArray(q, 4); });
        },
        [](zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) { v.copyTo(cast<RotationProbe>(o)->rotate, 0, 4); });
    d.flags |= zuPropertyFlags::ANIMATABLE;
    table->add(d);
  }
};

// The actor: 40 nodes with a probe each, three motions registered and playing.
class Scene {
public:
  Scene() : dir_(std::filesystem::temp_directory_path() / ("amf_animator_bench_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    actor_ = zu::sg::zuNode::create();
    actor_->setName(zuInternedString("actor"));
    for (int j = 0; j < kTargets; ++j) {
      zuGrab<zu::sg::zuNode> n = zu::sg::zuNode::create();
      n->setName(zuInternedString(("j" + std::to_string(j)).c_str()));
      n->setParent(actor_.get(), true);
      zuGrab<RotationProbe> p(new RotationProbe);
      p->setOwner(n.get());
    }
    for (int m = 0; m < kMotions; ++m) sources_.push_back(writeMotion(m));
  }
  ~Scene() {
    animator_ = nullptr;
    actor_->destroy();
    sources_.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Plays the three motions on an animator on the actor's node (or on none).
  zuAnimator& play(bool owned) {
    animator_ = zuAnimator::create();
    if (owned) animator_->setOwner(actor_.get());
    for (int m = 0; m < kMotions; ++m) {
      zuShortName16 name;
      name.assign(("m" + std::to_string(m)).c_str());
      zuAnimator::MotionDesc d;
      d.source = sources_[m].get();
      animator_->registerMotion(name, d);
      animator_->playMotion(name, 0, m == 0 ? -1.0f : kWeights[m], 1.0f);
    }
    return *animator_;
  }
  const zuMotionSource& source(int m) const { return *sources_[m]; }
  // The rotation curve of motion m for target j (each take merges its three angle curves per target).
  const zu::gfx::scene::zuTakeCurve* curve(int m, int j) const { return sources_[m]->take()->curves()[size_t(j)].get(); }
  int32_t duration() const { return sources_[0]->durationTick(); }
  // The modifiers an owned animator bound for the 40 targets, in target order.
  std::vector<zu::gfx::scene::zuPropertyModifier*> boundModifiers() {
    zuAnimator& animator = play(true);
    std::vector<zu::gfx::scene::zuPropertyModifier*> modifiers;
    for (int j = 0; j < kTargets; ++j) modifiers.push_back(animator.modifierOf(int32_t(curve(0, j)->targetCrc())));
    return modifiers;
  }

private:
  // Three angle curves per target, a key every frame; each motion turns its own way.
  zuGrab<zuMotionSource> writeMotion(int m) {
    scene_writers::TakeFields f;
    f.end = kFrames - 1;
    f.layerId = uint64_t(m);
    for (int j = 0; j < kTargets; ++j) {
      for (int axis = 0; axis < 3; ++axis) {
        scene_writers::TakeCurveFields c;
        c.target = "j" + std::to_string(j) + ":joint.rotate." + "xyz"[axis];
        for (uint32_t k = 0; k < kFrames; ++k) {
          c.keyFrames.push_back(k);
          c.values.push_back(0.05f * float(k) * float(axis + 1) * float(m + 1) + 0.01f * float(j));
        }
        f.curves.push_back(c);
      }
    }
    const std::vector<uint8_t> bytes = scene_writers::takeFile(f);
    const std::filesystem::path file = dir_ / ("m" + std::to_string(m) + ".take");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return zuMotionSource::load(file.c_str());
  }

  std::filesystem::path dir_;
  zu::amf::zuResourceFileProvider provider_{false};
  zuGrab<zu::sg::zuNode> actor_;
  std::vector<zuGrab<zuMotionSource>> sources_;
  zuGrab<zuAnimator> animator_;
};

struct Database {
  zu::sg::zuPropertyDatabase* db = new zu::sg::zuPropertyDatabase();
  ~Database() { db->destroy(); }
};

void AnimatorUpdate(benchmark::State& state) {
  Database db;
  Scene scene;
  zuAnimator& animator = scene.play(true);
  animator.update(2000);
  for (auto _ : state) benchmark::DoNotOptimize(animator.update(2000));
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargets * kMotions);
}
BENCHMARK(AnimatorUpdate);

// The modifiers' slerp, as it stands: from value toward c by w, the short way round.
void slerpInto(float* value, const float* c, float w) {
  const float dot = value[0] * c[0] + value[1] * c[1] + value[2] * c[2] + value[3] * c[3];
  const float k = std::fabs(dot);
  const float s = dot >= 0 ? 1.0f - w : -(1.0f - w);
  float r[4];
  if (double(k) > 1.0 - double(1e-6f)) {
    for (int i = 0; i < 4; ++i) r[i] = s * value[i] + w * c[i];
  } else {
    const float theta = std::acos(k);
    const float inverseSine = 1.0f / std::sqrt(1.0f - k * k);
    const float sa = std::sin(s * theta), sc = std::sin(w * theta);
    for (int i = 0; i < 4; ++i) r[i] = (sa * value[i] + sc * c[i]) * inverseSine;
  }
  std::memcpy(value, r, sizeof r);
}

void BareArraySlerps(benchmark::State& state) {
  Database db;
  Scene scene;
  float values[kTargets][4];
  int32_t tick = 0;
  for (auto _ : state) {
    tick = (tick + 2000) % scene.duration();
    for (int j = 0; j < kTargets; ++j) {
      float* v = values[j];
      v[0] = v[1] = v[2] = 0;
      v[3] = 1;
      for (int m = 0; m < kMotions; ++m) {
        float q[4];
        scene.curve(m, j)->evaluateFloat4(tick, false, q);
        slerpInto(v, q, kWeights[m]);
      }
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargets * kMotions);
}
BENCHMARK(BareArraySlerps);

// Step: the nodes stepped and their samples gathered, nothing bound or folded.
void AnimatorGatherOnly(benchmark::State& state) {
  Database db;
  Scene scene;
  zuAnimator& animator = scene.play(false);
  animator.update(2000);
  for (auto _ : state) benchmark::DoNotOptimize(animator.update(2000));
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargets * kMotions);
}
BENCHMARK(AnimatorGatherOnly);

// Step: the fold through the bound modifiers without the write (begin and the three accumulates per
// target), the same samples as an update gathers.
void ModifierFoldWithoutWrite(benchmark::State& state) {
  Database db;
  Scene scene;
  const std::vector<zu::gfx::scene::zuPropertyModifier*> modifiers = scene.boundModifiers();
  zu::gfx::scene::zuPropertyModifierState st;
  int32_t tick = 0;
  for (auto _ : state) {
    tick = (tick + 2000) % scene.duration();
    for (int j = 0; j < kTargets; ++j) {
      modifiers[size_t(j)]->begin(st);
      for (int m = 0; m < kMotions; ++m)
        modifiers[size_t(j)]->accumulate(st, zu::gfx::scene::zuCurveSample{scene.curve(m, j), tick, tick, kWeights[m]});
    }
    benchmark::DoNotOptimize(st);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargets * kMotions);
}
BENCHMARK(ModifierFoldWithoutWrite);

// Step: the write alone, one apply per target through the property's setter (the value handed over
// as a pack value, as every property write is).
void ModifierWriteOnly(benchmark::State& state) {
  Database db;
  Scene scene;
  const std::vector<zu::gfx::scene::zuPropertyModifier*> modifiers = scene.boundModifiers();
  zu::gfx::scene::zuPropertyModifierState st;
  st.value[2] = 0.6f;
  st.value[3] = 0.8f;
  for (auto _ : state)
    for (zu::gfx::scene::zuPropertyModifier* m : modifiers) benchmark::DoNotOptimize(m->apply(st));
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargets);
}
BENCHMARK(ModifierWriteOnly);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
