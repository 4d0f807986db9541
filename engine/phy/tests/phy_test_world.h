#pragma once

// The physics rows' fixture: a fresh world for each row, owners that record what the world tells
// them, and frames run as the scene manager runs them.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "zu/phy/world.h"

namespace phy_test {

using zu::sg::zuMatrix;

inline zuMatrix translation(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

// An owner: its node is a world matrix, and every call is logged ("begin", "stay", "end" with the
// other object, "resolve", "detached").
class RecordingListener : public zuPhyObjectListener {
public:
  explicit RecordingListener(zuMatrix place = zuMatrix::identity()) : matrix(place) {}

  void resolveTarget() override { log("resolve"); }
  void onDetached() override { log("detached"); }
  void onContactBegin(const zuPhyContactInfo& info) override { contact("begin", info); }
  void onContactStay(const zuPhyContactInfo& info) override { contact("stay", info); }
  void onContactEnd(const zuPhyContactInfo& info) override { contact("end", info); }
  void setWorldMatrix(const zuMatrix& m) override {
    std::lock_guard<std::mutex> hold(mutex);
    matrix = m;
    ++moves;
  }
  zuMatrix getWorldMatrix() override {
    std::lock_guard<std::mutex> hold(mutex);
    return matrix;
  }

  // The calls so far, emptied.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  float y() {
    std::lock_guard<std::mutex> hold(mutex);
    return matrix.at(3, 1);
  }

  std::mutex mutex;
  zuMatrix matrix;
  int moves = 0;
  std::vector<std::string> calls;
  std::vector<zuPhyContactInfo> contacts;

private:
  void log(const std::string& call) {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back(call);
  }
  void contact(const std::string& kind, const zuPhyContactInfo& info) {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back(kind);
    contacts.push_back(info);
  }
};

// One frame of `ticks` (1000 ticks = 1/60 s) as the scene manager runs it.
inline void frame(int32_t ticks = 1000) {
  zuPhyPrepareStep(ticks);
  zuPhyStep();
  zuPhyFinishFrame();
}

// An active object of the record's kind with one primitive.
inline zuGrab<zuPhyObject> makeObject(zuPhyCreateObjectArgs& args, zuPhyObjectListener* owner,
                                      int32_t shapeKind = zuPHY_SHAPE_SPHERE, zuVector size = {1, 1, 1, 0}) {
  args.listener = owner;
  zuGrab<zuPhyObject> object = zuPhyCreateObject(args);
  zuPhyCreateShapeArgs shape;
  shape.kind = shapeKind;
  shape.size = size;
  object->createShape(shape);
  object->setActive(true);
  return object;
}

// A static box (a rigid body of mass 0), 2 x 2 x 2 unless told, at the owner's place.
inline zuGrab<zuPhyObject> staticBox(zuPhyObjectListener* owner, zuVector size = {2, 2, 2, 0}) {
  zuPhyCreateRigidBodyArgs args;
  return makeObject(args, owner, zuPHY_SHAPE_BOX, size);
}

// A dynamic sphere of mass 1 at the owner's place.
inline zuGrab<zuPhyObject> sphere(zuPhyObjectListener* owner, float diameter = 1.0f) {
  zuPhyCreateRigidBodyArgs args;
  args.mass = 1.0f;
  return makeObject(args, owner, zuPHY_SHAPE_SPHERE, {diameter, diameter, diameter, 0});
}

// Each row in a world of its own.
class PhysicsWorld : public ::testing::Test {
protected:
  void SetUp() override { zuPhyCreateWorld(); }
  void TearDown() override { zuPhyDestroyWorld(); }
};

}  // namespace phy_test
