// The renderer's five test boxes: made over the pass's shared table, placed and shown each frame from
// the renderer's settings.

#include "zu/gfw/testprimitiveset.h"

#include <cmath>

#include "zu/gfw/renderer.h"
#include "zu/gfx/pbrrenderingpass.h"

namespace zu::gfw {

namespace {

using zu::sg::zuMatrix;

constexpr float kDegree = 0.017453292f;

zuMatrix scaledAt(const float scale[3], float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  for (int k = 0; k < 3; ++k) m.at(k, k) = scale[k];
  m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
  return m;
}

// A turn of `radians` about axis 0 (x), 1 (y) or 2 (z), for row vectors.
zuMatrix turn(int axis, float radians) {
  zuMatrix m = zuMatrix::identity();
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  const float c = std::cos(radians), s = std::sin(radians);
  m.at(a, a) = c, m.at(a, b) = s, m.at(b, a) = -s, m.at(b, b) = c;
  return m;
}

}  // namespace

bool zuTestPrimitiveSet::initialize(zuDevice* device, ::zuPBRRenderingPass* pass) {
  if (!pass) return false;
  for (int i = 0; i < kBoxCount; ++i) {
    auto& box = boxes_[i];
    box = std::make_unique<zuPrimitiveBox>();
    box->forward = i < 2;   // the sphere and the rounded box are drawn forward
    box->initialize(device, &pass->sharedResources(), zuPrimitiveBox::kBox);
    box->gather(pass);
  }
  return true;
}

void zuTestPrimitiveSet::terminate(::zuPBRRenderingPass* pass) {
  for (auto& box : boxes_) {
    if (!box) continue;
    box->remove(pass);
    box->terminate();
    box.reset();
  }
}

void zuTestPrimitiveSet::update(const zuRendererSettings& settings, const float target[3]) {
  if (!boxes_[0]) return;
  static constexpr float kUnit[3] = {1, 1, 1};
  // The three around the origin: a sphere and a rounded box drawn forward, a cube in the G-buffer.
  static constexpr float kPlaces[3][3] = {{5, 0.5f, 0}, {0, 0.5f, -5}, {0, 0.5f, 5}};
  static constexpr float kRoundness[3] = {1.0f, 0.5f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    zuPrimitiveBox& box = *boxes_[i];
    box.transform = scaledAt(kUnit, kPlaces[i][0], kPlaces[i][1], kPlaces[i][2]);
    box.roundness = kRoundness[i];
    box.cullRadius = 1.5f;
    box.visibility = settings.enableTestPrimitives ? 1.0f : 0.0f;
  }
  zuPrimitiveBox& floor = *boxes_[3];
  static constexpr float kFloor[3] = {200, 1, 200};
  floor.transform = scaledAt(kFloor, 0, settings.floorHeight - 0.5f, 0);
  floor.roughness = settings.floorParam0;
  floor.metallic = settings.floorParam1;
  for (int k = 0; k < 3; ++k) floor.color[k] = settings.floorColor[k];
  floor.color[3] = 1.0f;
  floor.visibility = settings.enableTestFloor ? 1.0f : 0.0f;

  zuPrimitiveBox& object = *boxes_[4];
  zuMatrix m = scaledAt(settings.testObjectScale, 0, 0, 0);
  for (int axis = 0; axis < 3; ++axis)
    m = zu::sg::zuMatrixMultiply(m, turn(axis, settings.testObjectRotation[axis] * kDegree));
  for (int k = 0; k < 3; ++k) m.at(3, k) = target[k];
  object.transform = m;
  object.roughness = settings.testObjectParam0;
  object.metallic = settings.testObjectParam1;
  object.roundness = settings.testObjectParam2;
  for (int k = 0; k < 3; ++k) object.color[k] = settings.testObjectColor[k];
  object.color[3] = 1.0f;
  object.visibility = settings.showTestObject ? 1.0f : 0.0f;
}

}  // namespace zu::gfw
