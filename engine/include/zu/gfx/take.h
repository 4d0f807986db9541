#pragma once

// Animation takes: ".take" packs of curves, each naming a property of a piece on a node
// ("node:piece.property") and its value over time in engine ticks (60000 a second). A joint's three
// rotation-angle curves are merged at load into one quaternion curve.

#include <cstdint>
#include <memory>
#include <vector>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"
#include "zu/pack/packvar.h"

namespace zu::gfx::scene {

class zuTakeCurve {
public:
  // Splits "node:piece.property" (node before the last ':', piece before the first '.' after it);
  // false when a part is missing or empty.
  static bool parseTarget(const char* target, zuInternedString* node, zuInternedString* piece,
                          zuInternedString* property);

  virtual ~zuTakeCurve() = default;
  virtual uint8_t valueType() const = 0;
  // The classes answer their own kind; the others fail the engine assertion and give zeros.
  virtual void evaluateFloat4(int32_t tick, bool interpolate, float out[4]) const;
  virtual void evaluateFloat(int32_t tick, bool interpolate, float* out) const;
  virtual void evaluateInt(int32_t tick, bool interpolate, int32_t* out) const;
  // A curve value as an integer: truncated toward zero and held to the 32-bit range (NaN reads 0).
  static int32_t intOf(float value);

  const zuInternedString& target() const { return target_; }
  uint32_t targetCrc() const { return targetCrc_; }
  const zuInternedString& nodeName() const { return nodeName_; }
  const zuInternedString& pieceName() const { return pieceName_; }
  const zuInternedString& propertyName() const { return propertyName_; }

protected:
  // The target has been checked with parseTarget.
  explicit zuTakeCurve(const zuInternedString& target);

  zuInternedString target_;
  uint32_t targetCrc_ = 0;
  zuInternedString nodeName_, pieceName_, propertyName_;
};

class zuTakeKeyedCurve : public zuTakeCurve {
public:
  uint8_t interpolationType() const { return interpolation_; }
  const std::vector<int32_t>& keys() const { return keys_; }

protected:
  zuTakeKeyedCurve(const zuInternedString& target, std::vector<int32_t> keys, uint8_t interpolation)
      : zuTakeCurve(target), interpolation_(interpolation), keys_(std::move(keys)) {}
  // The key at or before the tick (i) and the share of the way to the next (f, 0 when stepped or at
  // either end); i + 1 is valid when f > 0.
  void locate(int32_t tick, bool interpolate, size_t* i, float* f) const;

  uint8_t interpolation_ = 0;   // 0 linear, else stepped
  std::vector<int32_t> keys_;
};

class zuTakeFloatCurve final : public zuTakeKeyedCurve {
public:
  zuTakeFloatCurve(const zuInternedString& target, std::vector<int32_t> keys, std::vector<float> values,
                   uint8_t interpolation)
      : zuTakeKeyedCurve(target, std::move(keys), interpolation), values_(std::move(values)) {}
  uint8_t valueType() const override { return 1; }
  void evaluateFloat(int32_t tick, bool interpolate, float* out) const override;
  void evaluateInt(int32_t tick, bool interpolate, int32_t* out) const override;
  const std::vector<float>& values() const { return values_; }

private:
  std::vector<float> values_;
};

class zuTakeIntCurve final : public zuTakeKeyedCurve {
public:
  zuTakeIntCurve(const zuInternedString& target, std::vector<int32_t> keys, std::vector<int32_t> values,
                 uint8_t interpolation)
      : zuTakeKeyedCurve(target, std::move(keys), interpolation), values_(std::move(values)) {}
  uint8_t valueType() const override { return 6; }
  void evaluateFloat(int32_t tick, bool interpolate, float* out) const override;
  void evaluateInt(int32_t tick, bool interpolate, int32_t* out) const override;

private:
  std::vector<int32_t> values_;
};

// A joint's three angle curves (radians about X, Y and Z) as one quaternion in the XYZ order.
class zuTakeRotationCurve final : public zuTakeCurve {
public:
  zuTakeRotationCurve(const zuInternedString& target, std::unique_ptr<zuTakeFloatCurve> x,
                      std::unique_ptr<zuTakeFloatCurve> y, std::unique_ptr<zuTakeFloatCurve> z);
  uint8_t valueType() const override { return 9; }
  void evaluateFloat4(int32_t tick, bool interpolate, float out[4]) const override;
  const zuTakeFloatCurve* axis(int i) const { return axes_[i].get(); }

private:
  std::unique_ptr<zuTakeFloatCurve> axes_[3];
};

class zuTake : public zuGrabbable<zuTake> {
public:
  static constexpr int64_t kVersion = 6;

  // True for a version-6 take pack; `name` (may be null) names the file in the error lines.
  static bool checkBinarySource(const void* data, size_t size, const char* name);

  // Reads checked bytes. False, with a line, for a curve of an unknown type or one that cannot be
  // read (no keys, fewer values than keys, a target without ':' or '.', "fps" 0); the curves read
  // before it stay and no rotation merge is done.
  bool load(const void* data, size_t size);

  // The edit operations: a float curve of one key per frame (2000 ticks apart) from the values.
  bool createCurveData(const zuInternedString& target, const zuPackVar& values);
  bool updateCurveData(const zuInternedString& target, const zuPackVar& values);
  bool destroyCurveData(const zuInternedString& target);
  bool hasCurve(const zuInternedString& target) const;

  const std::vector<std::unique_ptr<zuTakeCurve>>& curves() const { return curves_; }
  int32_t startTick() const { return startTick_; }
  int32_t endTick() const { return endTick_; }
  int32_t fps() const { return fps_; }
  bool loaded() const { return loaded_; }
  bool isRepeat() const { return isRepeat_; }
  uint32_t layerId() const { return layerId_; }

private:
  std::unique_ptr<zuTakeCurve> curveFromValues_(const zuInternedString& target, const zuPackVar& values,
                                                const char* operation);
  void mergeRotations_();
  int findCurve_(const zuInternedString& target) const;

  std::vector<std::unique_ptr<zuTakeCurve>> curves_;
  int32_t startTick_ = 0;
  int32_t endTick_ = 60000;
  int32_t fps_ = 0;
  bool loaded_ = false;
  bool isRepeat_ = true;
  uint32_t layerId_ = 0;
};

}  // namespace zu::gfx::scene
