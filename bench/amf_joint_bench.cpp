// A joint's reflected properties by key against the landed round trip of a transform piece's "local"
// matrix (get, then set back): the joint's world matrix (computed on each read through the actor
// above it, and taken back through the actor's affine inverse on each write), its local matrix and
// one SRT component. Goal: a joint round trip within 2x the transform piece's.
#include <benchmark/benchmark.h>

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"

using namespace zu::sg;
using zu::amf::zuActorPiece;
using zu::amf::zuJointPiece;
using zu::gfx::scene::zuHierarchyNode;

namespace {

zuPropertyDatabase* database() {
  static zuPropertyDatabase* db = new zuPropertyDatabase();
  return db;
}

// An actor node (turned, scaled and moved) with a bone below a root bone, as an actor's skeleton
// hangs below it.
struct ActorWithBone {
  ActorWithBone() {
    database();
    root.init(nullptr, -1);
    bone.init(nullptr, -1);
    bone.setParent(&root);
    bone.transform().translation[0] = 1.0f;
    bone.markLocalDirty();
    root.updateWorldMatrices();
    node = zuTransformPiece::createTransformNode();
    zuMatrix p = zuMatrix::identity();
    p.at(0, 0) = 0.0f;
    p.at(0, 1) = 2.0f;
    p.at(1, 0) = -2.0f;
    p.at(1, 1) = 0.0f;
    p.at(2, 2) = 2.0f;
    p.at(3, 0) = 5.0f;
    node->getPiece<zuTransformPiece>()->setWorldMatrix(p);
    actor = zuActorPiece::create();
    actor->setOwner(node.get());
    zuGrab<zuNode> joints = zuJointPiece::createJointNodeTree(&bone);
    joints->setParent(node.get());
    joint = joints->getPiece<zuJointPiece>();
  }
  ~ActorWithBone() { node->destroy(); }

  zuHierarchyNode root, bone;
  zuGrab<zuNode> node;
  zuGrab<zuActorPiece> actor;
  zuJointPiece* joint = nullptr;
};

void roundTrip(benchmark::State& state, zuMatter* object, const char* name) {
  const zuKey key(name);
  for (auto _ : state) {
    const zuPackVar value = object->getProperty(key);
    benchmark::DoNotOptimize(object->setProperty(key, value));
  }
}

void BM_TransformLocalRoundTrip(benchmark::State& state) {
  database();
  zuGrab<zuNode> node = zuTransformPiece::createTransformNode();
  roundTrip(state, node->getPiece<zuTransformPiece>(), "local");
}
BENCHMARK(BM_TransformLocalRoundTrip);

// The joint's properties by key: each read, then written back.
void BM_JointRoundTrip(benchmark::State& state, const char* name) {
  ActorWithBone a;
  roundTrip(state, a.joint, name);
}
BENCHMARK_CAPTURE(BM_JointRoundTrip, worldMatrix, "worldMatrix");
BENCHMARK_CAPTURE(BM_JointRoundTrip, localMatrix, "localMatrix");
BENCHMARK_CAPTURE(BM_JointRoundTrip, translateX, "translate.x");
BENCHMARK_CAPTURE(BM_JointRoundTrip, rotate, "rotate");

// The steps of the world matrix's round trip: the read alone, the write alone, and the arithmetic
// under them without the property layer (the product H x P; the write's inverse of P, W x inverse(P)
// and the bone's own setWorldMatrix, which inverts its parent and decomposes the local matrix).
void BM_JointWorldMatrixGet(benchmark::State& state) {
  ActorWithBone a;
  const zuKey key("worldMatrix");
  for (auto _ : state) benchmark::DoNotOptimize(a.joint->getProperty(key));
}
BENCHMARK(BM_JointWorldMatrixGet);

void BM_JointWorldMatrixSet(benchmark::State& state) {
  ActorWithBone a;
  const zuKey key("worldMatrix");
  const zuPackVar value = a.joint->getProperty(key);
  for (auto _ : state) benchmark::DoNotOptimize(a.joint->setProperty(key, value));
}
BENCHMARK(BM_JointWorldMatrixSet);

void BM_TransformLocalGet(benchmark::State& state) {
  database();
  zuGrab<zuNode> node = zuTransformPiece::createTransformNode();
  zuTransformPiece* t = node->getPiece<zuTransformPiece>();
  const zuKey key("local");
  for (auto _ : state) benchmark::DoNotOptimize(t->getProperty(key));
}
BENCHMARK(BM_TransformLocalGet);

void BM_JointWorldMatrixArithmetic(benchmark::State& state) {
  ActorWithBone a;
  for (auto _ : state) {
    const zuMatrix w = a.joint->worldMatrix();
    a.joint->setWorldMatrix(w);
    benchmark::DoNotOptimize(a.bone.worldMatrix());
  }
}
BENCHMARK(BM_JointWorldMatrixArithmetic);

void BM_BoneSetWorldMatrix(benchmark::State& state) {
  ActorWithBone a;
  const zuMatrix h = a.bone.worldMatrix();
  for (auto _ : state) {
    a.bone.setWorldMatrix(h);
    benchmark::DoNotOptimize(a.bone.localMatrix());
  }
}
BENCHMARK(BM_BoneSetWorldMatrix);

}  // namespace

BENCHMARK_MAIN();
