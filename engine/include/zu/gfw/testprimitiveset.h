#pragma once

// The renderer's test primitives: five boxes drawn through the deferred pass like scene objects, for
// looking at the lighting without a scene. Boxes 0-2 (a sphere and a rounded box drawn forward, and a
// cube in the G-buffer) stand around the origin while `enableTestPrimitives` is on, box 3 is the floor
// (200 x 1 x 200 with its top at `floorHeight`) while `enableTestFloor` is on, box 4 the test object at
// the camera's target while `showTestObject` is on. Render thread only.

#include <memory>

#include "zu/gfx/primitivebox.h"

class zuDevice;
class zuPBRRenderingPass;

namespace zu::gfw {

struct zuRendererSettings;

class zuTestPrimitiveSet {
public:
  static constexpr int kBoxCount = 5;

  // The boxes over the pass's shared table, each handed to the pass; false without a pass.
  bool initialize(zuDevice* device, ::zuPBRRenderingPass* pass);
  // Each box taken off the pass and terminated.
  void terminate(::zuPBRRenderingPass* pass);
  // Placements, material values, colours and visibilities from the settings and the camera's target.
  void update(const zuRendererSettings& settings, const float target[3]);
  zuPrimitiveBox* box(int index) const { return index >= 0 && index < kBoxCount ? boxes_[index].get() : nullptr; }

private:
  std::unique_ptr<zuPrimitiveBox> boxes_[kBoxCount];
};

}  // namespace zu::gfw
