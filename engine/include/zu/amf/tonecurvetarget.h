#pragma once

// Where the per-frame tone-curve update hands a camera's curves: the renderer's tone-curve modifier.

#include <cstdint>

class zuPackVar;

namespace zu::amf {

class zuToneCurveTarget {
public:
  virtual ~zuToneCurveTarget() = default;
  // A curve left by a preset: per channel "red", "green", "blue" a list of points with "cx", "cy".
  virtual void readToneCurve(const zuPackVar& curve) = 0;
  virtual void setPointCount(int channel, int32_t count) = 0;
  virtual void setPoint(int channel, int index, float x, float y) = 0;
};

}  // namespace zu::amf
