// The physics world against a bare double-precision Bullet world holding the same scene: 1000
// dynamic spheres (never sleeping, as the world's bodies) resting and jostling on a 10,000-triangle
// ground. A frame of the world (owners synced, bounds and pairs updated, one 1/60 s step, the
// narrowphase again, contacts gathered and reported, moved owners written) against the bare world's
// stepSimulation alone and with the world's extra Bullet passes, step by step; closest ray casts
// from 1 and 4 threads against the same rayTest calls (serialised by one mutex on the bare world,
// as the world's lock serialises its own).

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "zu/foundation/memory.h"
#include "zu/phy/world.h"

namespace {

using zu::sg::zuMatrix;

constexpr int kQuadsX = 50, kQuadsZ = 100;  // 10,000 triangles
constexpr int kSpheres = 1000;
constexpr double kStep = 1.0 / 60.0;

struct GroundMesh {
  std::vector<float> vertices;  // x, y, z
  std::vector<uint16_t> indices;
  GroundMesh() {
    for (int z = 0; z <= kQuadsZ; ++z)
      for (int x = 0; x <= kQuadsX; ++x) {
        vertices.push_back(float(x) - kQuadsX / 2.0f);
        vertices.push_back(0.1f * float((x * 7 + z * 3) % 5));  // a little unevenness
        vertices.push_back(float(z) * 0.5f - kQuadsZ / 4.0f);
      }
    for (int z = 0; z < kQuadsZ; ++z)
      for (int x = 0; x < kQuadsX; ++x) {
        uint16_t a = uint16_t(z * (kQuadsX + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kQuadsX + 1),
                 d = uint16_t(c + 1);
        for (uint16_t i : {a, c, d, a, d, b}) indices.push_back(i);
      }
  }
};

btVector3 sphereStart(int i) {
  return btVector3(double(i % 20) * 2.0 - 19.0, 1.5 + double(i / 400) * 1.2, double((i / 20) % 20) * 2.0 - 19.0);
}

// An owner holding its node's matrix.
struct Owner : zuPhyObjectListener {
  zuMatrix matrix = zuMatrix::identity();
  void setWorldMatrix(const zuMatrix& m) override { matrix = m; }
  zuMatrix getWorldMatrix() override { return matrix; }
};

struct EngineScene {
  GroundMesh mesh;
  Owner groundOwner;
  std::vector<Owner> owners{size_t(kSpheres)};
  std::vector<zuGrab<zuPhyObject>> objects;

  EngineScene() {
    zuPhyCreateWorld();
    zuPhyCreateRigidBodyArgs groundArgs;
    groundArgs.listener = &groundOwner;
    auto ground = zuPhyCreateObject(groundArgs);
    tovCreateModelShapeArgs shape;
    shape.vertices = reinterpret_cast<const uint8_t*>(mesh.vertices.data());
    shape.vertexCount = uint32_t(mesh.vertices.size() / 3);
    shape.vertexStride = 3 * sizeof(float);
    shape.indices = mesh.indices.data();
    shape.indexCount = uint32_t(mesh.indices.size());
    ground->createModelShape(shape);
    ground->setActive(true);
    objects.push_back(ground);
    for (int i = 0; i < kSpheres; ++i) {
      btVector3 at = sphereStart(i);
      owners[i].matrix.at(3, 0) = float(at.x());
      owners[i].matrix.at(3, 1) = float(at.y());
      owners[i].matrix.at(3, 2) = float(at.z());
      zuPhyCreateRigidBodyArgs args;
      args.mass = 1;
      args.friction = 0.5f;
      args.listener = &owners[i];
      auto body = zuPhyCreateObject(args);
      body->createShape({zuPHY_SHAPE_SPHERE, {0.5f, 0.5f, 0.5f, 0}, zuMatrix::identity()});
      body->setActive(true);
      objects.push_back(body);
    }
  }
  ~EngineScene() {
    objects.clear();
    zuPhyDestroyWorld();
  }
  static void frame() {
    zuPhyPrepareStep(1000);
    zuPhyStep();
    zuPhyFinishFrame();
  }
};

// The same scene in a Bullet world of the same parts, with nothing of the engine's.
struct BareScene {
  GroundMesh mesh;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::vector<double> positions;  // Bullet's scalars
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> triangles;
  std::unique_ptr<btBvhTriangleMeshShape> groundShape;
  std::unique_ptr<btRigidBody> ground;
  btSphereShape sphereShape{0.25};
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  BareScene() {
    world.setGravity(btVector3(0, -10, 0));
    positions.assign(mesh.vertices.begin(), mesh.vertices.end());
    indices.assign(mesh.indices.begin(), mesh.indices.end());
    triangles = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), indices.data(),
                                                             3 * int(sizeof(int)), int(positions.size() / 3),
                                                             positions.data(), 3 * int(sizeof(double)));
    groundShape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true, true);
    groundShape->setMargin(0.001);
    ground = std::make_unique<btRigidBody>(0.0, nullptr, groundShape.get());
    world.addRigidBody(ground.get());
    for (int i = 0; i < kSpheres; ++i) {
      btVector3 inertia;
      sphereShape.calculateLocalInertia(1.0, inertia);
      states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), sphereStart(i))));
      btRigidBody::btRigidBodyConstructionInfo info(1.0, states.back().get(), &sphereShape, inertia);
      info.m_friction = 0.5;
      info.m_linearSleepingThreshold = 0;
      info.m_angularSleepingThreshold = 0;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    }
  }
  ~BareScene() {
    for (auto& body : bodies) world.removeRigidBody(body.get());
    world.removeRigidBody(ground.get());
  }
};

EngineScene* engine_s = nullptr;
BareScene* bare_s = nullptr;
std::mutex bareLock_s;

void BM_WorldFrame(benchmark::State& state) {
  for (auto _ : state) EngineScene::frame();
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMillisecond);

// The bare world step by step: 0 stepSimulation alone; 1 with the bounds and pairs pass before it;
// 2 also with the narrowphase after it; 3 also gathering the manifolds with contact points.
void BM_BareStep(benchmark::State& state) {
  btDiscreteDynamicsWorld& world = bare_s->world;
  const int64_t parts = state.range(0);
  int64_t touching = 0;
  for (auto _ : state) {
    if (parts >= 1) {
      world.updateAabbs();
      world.computeOverlappingPairs();
    }
    world.stepSimulation(kStep, 1, kStep);
    if (parts >= 2) world.performDiscreteCollisionDetection();
    if (parts >= 3) {
      const int manifolds = bare_s->dispatcher.getNumManifolds();
      for (int i = 0; i < manifolds; ++i)
        touching += bare_s->dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0;
    }
  }
  benchmark::DoNotOptimize(touching);
}
BENCHMARK(BM_BareStep)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

zuPhyRaycastParam rayFor(int64_t n) {
  const float x = float(n * 7 % 40) - 19.5f, z = float(n * 13 % 40) - 19.5f;
  return zuPhyRaycastParam{{x, 20, z, 1}, {x, -5, z, 1}, -1, -1};
}

void BM_WorldRaycast(benchmark::State& state) {
  int64_t n = state.thread_index() * 1000, hits = 0;
  for (auto _ : state) hits += zuPhyRaycast(rayFor(n++), [](const zuPhyHitResult&) {});
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldRaycast)->Threads(1)->Threads(4)->UseRealTime();

void BM_BareRayTest(benchmark::State& state) {
  int64_t n = state.thread_index() * 1000, hits = 0;
  for (auto _ : state) {
    const zuPhyRaycastParam ray = rayFor(n++);
    const btVector3 from(ray.from.x, ray.from.y, ray.from.z), to(ray.to.x, ray.to.y, ray.to.z);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    std::lock_guard<std::mutex> hold(bareLock_s);
    bare_s->world.rayTest(from, to, result);
    hits += result.hasHit();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareRayTest)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  auto provider = std::make_unique<zuMemoryProvider>();
  zuSetMemoryBacktraceEnable(0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The engine world first: it routes Bullet's memory through the engine allocator, the bare
  // world's too.
  engine_s = new EngineScene();
  bare_s = new BareScene();
  // Both settle for two seconds before anything is timed.
  for (int i = 0; i < 120; ++i) {
    EngineScene::frame();
    bare_s->world.stepSimulation(kStep, 1, kStep);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete bare_s;
  delete engine_s;
  return 0;
}
