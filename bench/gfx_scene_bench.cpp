// Scene resources' hot paths: the ".scn" load of a baked 200-mesh, 500,000-vertex model against
// creating the same buffers from the same file bytes with the device alone (goal within 1.3x); a
// node's local matrix from its SRT against a plain scalar composition of the same nine factors (goal
// at most 0.5x); a 255-joint world update against the same matrices composed by a plain loop (goal
// 1.2x), and that loop over the nodes' own matrices; a material key written and read back against
// the same round trip of a hierarchy node's float key (goal 2x).

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "bench/gfx_bench_device.h"
#include "qel_build_paths.h"
#include "zu/gfx/device.h"
#include "zu/gfx/modelresource.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packvar.h"

#include "zu/foundation/log.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/pbrmaterial.h"
#include "zu/gfx/srt.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"

namespace {

using zu::gfx::scene::zuHierarchyNode;
using zu::gfx::scene::zuSRT;
using zu::sg::zuMatrix;

const std::vector<uint8_t>& benchModel() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(BENCH_SCENE_PATH, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}


void SceneFileLoad(benchmark::State& state) {
  zuDevice& d = device();
  const std::vector<uint8_t>& file = benchModel();
  gfx::testing::NoServices services;  // the model has no textures or shaders
  for (auto _ : state) {
    auto resource = std::make_unique<zuModelResource>();
    if (!resource->load(&d, "grid200.scn", file.data(), file.size(), services)) state.SkipWithError("the load failed");
    state.PauseTiming();
    state.counters["meshes"] = resource->getMeshElementCount();
    resource.reset();
    d.present(true);   // the collector frees what the resource handed back
    state.ResumeTiming();
  }
}
BENCHMARK(SceneFileLoad)->Unit(benchmark::kMillisecond);

// The peer: the same vertex and index buffers made with the device alone, from the blobs and arrays
// where they lie in the same file bytes (found before the clock starts).
void DeviceBuffersFromTheFile(benchmark::State& state) {
  zuDevice& d = device();
  const std::vector<uint8_t>& file = benchModel();
  const zuPackVar root = zuPackVar::fromBytes(file.data(), file.size());
  struct Stream {
    const void* data;
    uint32_t size;
  };
  struct Indices {
    const void* data;
    uint32_t stride, count;
  };
  std::vector<Stream> vertices;
  std::vector<Indices> indices;
  for (zuPackVar e = root.find(zuKey("vertices")).begin(); e.isok(); ++e) {
    const zuPackVar data = e.find(zuKey("data"));
    vertices.push_back({data.blobData(), uint32_t(data.size())});
  }
  for (zuPackVar e = root.find(zuKey("indices")).begin(); e.isok(); ++e)
    indices.push_back({pack_array_data(e.valuePosition(), e.end()), uint32_t(e.stride()), uint32_t(e.size())});
  for (auto _ : state) {
    std::vector<zuGrab<zuBuffer>> vertexBuffers(vertices.size());
    std::vector<zuGrab<zuIndexBuffer>> indexBuffers(indices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
      const zuBufferInitData init{vertices[i].data};
      vertexBuffers[i] = zuGrab<zuBuffer>(d.createBuffer({5301, 1, vertices[i].size, 0x10, 1}, &init, nullptr));
    }
    for (size_t i = 0; i < indices.size(); ++i) {
      const zuBufferInitData init{indices[i].data};
      indexBuffers[i] = zuGrab<zuIndexBuffer>(d.createIndexBuffer(indices[i].stride, indices[i].count, 0, &init));
    }
    state.PauseTiming();
    vertexBuffers.clear();
    indexBuffers.clear();
    d.present(true);
    state.ResumeTiming();
  }
  state.counters["buffers"] = double(vertices.size() + indices.size());
}
BENCHMARK(DeviceBuffersFromTheFile)->Unit(benchmark::kMillisecond);

zuSRT sampleSRT(uint8_t order) {
  zuSRT s;
  const float v[3] = {0.3f, -0.2f, 0.7f};
  for (int i = 0; i < 3; ++i) {
    s.scale[i] = 1.0f + 0.1f * float(i);
    s.translation[i] = float(i);
    s.jointOrient[i] = 0.1f * v[i];
    s.scalePivot[i] = 0.2f * v[i];
    s.scaleOffset[i] = -0.1f * v[i];
    s.rotatePivot[i] = 0.3f * v[i];
    s.rotateOffset[i] = 0.05f * v[i];
    s.rotation[i] = v[i];
  }
  s.rotationOrder = order;
  return s;
}

zuMatrix translation(const float* t) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = t[0], m.at(3, 1) = t[1], m.at(3, 2) = t[2];
  return m;
}

zuMatrix rotation(float x, float y, float z) {
  float r[3][3];
  zuSRT::eulerToMatrix(x, y, z, 0, r);
  zuMatrix m = zuMatrix::identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.at(i, j) = r[i][j];
  return m;
}

// The same product, every factor a full matrix and every product a plain 4x4 loop.
zuMatrix plainComposition(const zuSRT& s) {
  float negSp[3], negRp[3];
  for (int i = 0; i < 3; ++i) negSp[i] = -s.scalePivot[i], negRp[i] = -s.rotatePivot[i];
  zuMatrix scale = zuMatrix::identity();
  for (int i = 0; i < 3; ++i) scale.at(i, i) = s.scale[i];
  const zuMatrix factors[] = {scale,
                              translation(s.scalePivot),
                              translation(s.scaleOffset),
                              translation(negRp),
                              rotation(s.rotation[0], s.rotation[1], s.rotation[2]),
                              rotation(s.jointOrient[0], s.jointOrient[1], s.jointOrient[2]),
                              translation(s.rotatePivot),
                              translation(s.rotateOffset),
                              translation(s.translation)};
  zuMatrix m = translation(negSp);
  for (const zuMatrix& f : factors) m = zu::sg::zuMatrixMultiply(m, f);
  return m;
}

void ComputeMatrix(benchmark::State& state) {
  zuSRT s = sampleSRT(0);
  float angle = 0.0f;
  for (auto _ : state) {
    s.rotation[0] = angle;
    angle += 1e-4f;
    zuMatrix m = s.computeMatrix();
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(ComputeMatrix);

void PlainScalarComposition(benchmark::State& state) {
  zuSRT s = sampleSRT(0);
  float angle = 0.0f;
  for (auto _ : state) {
    s.rotation[0] = angle;
    angle += 1e-4f;
    zuMatrix m = plainComposition(s);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(PlainScalarComposition);

// 255 joints: a root with five chains of 50 and four more leaves under the root.
struct Skeleton {
  zuNodeHeader header{};
  std::vector<zuHierarchyNode*> nodes;   // pre-order
  Skeleton() {
    header.nodeAlpha = 1.0f;
    header.flags = zuHierarchyNode::kVisibility;
    for (float& s : header.localScaling) s = 1.0f;
    header.localTranslation[1] = 0.1f;
    header.localRotation[2] = 0.01f;
    zuHierarchyNode* root = make(nullptr);
    for (int chain = 0; chain < 5; ++chain) {
      zuHierarchyNode* parent = root;
      for (int i = 0; i < 50; ++i) parent = make(parent);
    }
    for (int i = 0; i < 4; ++i) make(root);
    // Pre-order as the update visits them.
    nodes.clear();
    collect(root);
  }
  ~Skeleton() {
    for (zuHierarchyNode* n : nodes) n->release();
  }
  zuHierarchyNode* make(zuHierarchyNode* parent) {
    zuHierarchyNode* n = new zuHierarchyNode;
    n->grab();
    n->init(&header, -1);
    n->setParent(parent);
    nodes.push_back(n);
    return n;
  }
  void collect(zuHierarchyNode* n) {
    nodes.push_back(n);
    for (zuHierarchyNode* c : n->children()) collect(c);
  }
};

void JointWorldUpdate(benchmark::State& state) {
  Skeleton skeleton;
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) skeleton.nodes[0]->updateWorldMatrices();
    benchmark::DoNotOptimize(skeleton.nodes.back()->worldMatrix());
  }
  state.counters["joints"] = double(skeleton.nodes.size());
}
BENCHMARK(JointWorldUpdate);

void PlainJointLoop(benchmark::State& state) {
  Skeleton skeleton;
  std::vector<int> parent(skeleton.nodes.size(), -1);
  std::vector<zuMatrix> local(skeleton.nodes.size()), world(skeleton.nodes.size());
  for (size_t i = 0; i < skeleton.nodes.size(); ++i) {
    local[i] = skeleton.nodes[i]->localMatrix();
    for (size_t j = 0; j < i; ++j)
      if (skeleton.nodes[j] == skeleton.nodes[i]->parent()) parent[i] = int(j);
  }
  for (auto _ : state) {
    for (int r = 0; r < 50; ++r)
      for (size_t i = 0; i < local.size(); ++i)
        world[i] = parent[i] < 0 ? local[i] : zu::sg::zuMatrixMultiply(local[i], world[size_t(parent[i])]);
    benchmark::DoNotOptimize(world.back());
  }
}
BENCHMARK(PlainJointLoop);

// The plain loop again, over the matrices where the nodes keep them (each in its own node, as a model
// allocates them): what the layout alone costs, without the walk.
void PlainJointLoopInNodes(benchmark::State& state) {
  Skeleton skeleton;
  const size_t n = skeleton.nodes.size();
  std::vector<int> parent(n, -1);
  std::vector<const zuMatrix*> local(n);
  std::vector<zuMatrix*> world(n);
  for (size_t i = 0; i < n; ++i) {
    local[i] = &skeleton.nodes[i]->localMatrix();
    world[i] = const_cast<zuMatrix*>(&skeleton.nodes[i]->worldMatrix());
    for (size_t j = 0; j < i; ++j)
      if (skeleton.nodes[j] == skeleton.nodes[i]->parent()) parent[i] = int(j);
  }
  for (auto _ : state) {
    for (int r = 0; r < 50; ++r)
      for (size_t i = 0; i < n; ++i)
        *world[i] = parent[i] < 0 ? *local[i] : zu::sg::zuMatrixMultiply(*local[i], *world[size_t(parent[i])]);
    benchmark::DoNotOptimize(world.back());
  }
}
BENCHMARK(PlainJointLoopInNodes);

zu::sg::zuPropertyDatabase& database() {
  static zu::sg::zuPropertyDatabase* db = [] {
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    zuLogSetLevelThreshold(100000);
    return new zu::sg::zuPropertyDatabase();
  }();
  return *db;
}

zuPackVar floatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}

void MaterialKeyRoundTrip(benchmark::State& state) {
  database();
  zu::gfx::scene::zuPBRMaterial* m = new zu::gfx::scene::zuPBRMaterial;
  m->grab();
  const zuKey key("Roughness");
  const zuPackVar value = floatValue(0.5f);
  for (auto _ : state) {
    m->setProperty(key, value);
    benchmark::DoNotOptimize(m->getProperty(key).toFloat());
  }
  m->release();
}
BENCHMARK(MaterialKeyRoundTrip);

void NodeKeyRoundTrip(benchmark::State& state) {
  database();
  zuHierarchyNode* n = new zuHierarchyNode;
  n->grab();
  const zuKey key("zuNODE_ALPHA");
  const zuPackVar value = floatValue(0.5f);
  for (auto _ : state) {
    n->setProperty(key, value);
    benchmark::DoNotOptimize(n->getProperty(key).toFloat());
  }
  n->release();
}
BENCHMARK(NodeKeyRoundTrip);

}  // namespace

BENCHMARK_MAIN();
