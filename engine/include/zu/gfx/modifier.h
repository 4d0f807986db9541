#pragma once

// Property modifiers: what the animator puts between the curves of its playing takes and one
// animatable property. Each frame it begins a modifier's state, feeds it one sample per curve that
// targets the property (weighted per animation layer) and applies the blend through the property's
// setter. In difference mode a sample adds its curve's change since a reference tick instead of its
// value (root motion).

#include <cstdint>
#include <memory>

#include "zu/foundation/reference.h"
#include "zu/gfx/take.h"
#include "zu/sg/propertydatabase.h"

namespace zu::gfx::scene {

// One property's blend for one frame, owned by the caller.
struct zuPropertyModifierState {
  int32_t intValue = 0;       // the int modifier's value
  float value[4] = {};        // the float modifier's in [0]; the quaternion modifier's x, y, z, w
  int32_t count = 0;          // samples taken so far
  bool interpolate = false;   // handed to every curve evaluation
};

struct zuCurveSample {
  const zuTakeCurve* curve = nullptr;
  int32_t tick = 0;
  int32_t referenceTick = 0;   // difference mode: the tick the change is measured from
  float weight = 1.0f;
};

class zuPropertyModifier : public zuMemoryAllocatable<zuPropertyModifier> {
public:
  explicit zuPropertyModifier(std::unique_ptr<zu::sg::zuPropertyAccessor> accessor) : accessor_(std::move(accessor)) {}
  virtual ~zuPropertyModifier() = default;

  // Reads the property's current value as the base the first sample blends from.
  virtual void captureBaseValue() = 0;
  // The state starts at the base value with no samples.
  virtual void begin(zuPropertyModifierState& state) = 0;
  virtual void accumulate(zuPropertyModifierState& state, const zuCurveSample& sample) = 0;
  // Writes the state's value through the setter; the setter's result (false for a read-only key).
  virtual bool apply(const zuPropertyModifierState& state) = 0;
  // There is no way back: a modifier stays in difference mode.
  void setUseDifferenceValue() { useDifferenceValue_ = true; }
  bool useDifferenceValue() const { return useDifferenceValue_; }
  const zu::sg::zuPropertyAccessor& accessor() const { return *accessor_; }

protected:
  std::unique_ptr<zu::sg::zuPropertyAccessor> accessor_;
  bool useDifferenceValue_ = false;
};

class zuIntPropertyModifier final : public zuPropertyModifier {
public:
  using zuPropertyModifier::zuPropertyModifier;
  void captureBaseValue() override;
  void begin(zuPropertyModifierState& state) override;
  void accumulate(zuPropertyModifierState& state, const zuCurveSample& sample) override;
  bool apply(const zuPropertyModifierState& state) override;
  int32_t baseValue() const { return base_; }

private:
  int32_t base_ = 0;
};

class zuFloatPropertyModifier final : public zuPropertyModifier {
public:
  using zuPropertyModifier::zuPropertyModifier;
  void captureBaseValue() override;
  void begin(zuPropertyModifierState& state) override;
  void accumulate(zuPropertyModifierState& state, const zuCurveSample& sample) override;
  bool apply(const zuPropertyModifierState& state) override;
  float baseValue() const { return base_; }

private:
  float base_ = 0;
};

class zuQuatPropertyModifier final : public zuPropertyModifier {
public:
  using zuPropertyModifier::zuPropertyModifier;
  void captureBaseValue() override;
  void begin(zuPropertyModifierState& state) override;
  void accumulate(zuPropertyModifierState& state, const zuCurveSample& sample) override;
  bool apply(const zuPropertyModifierState& state) override;
  const float* baseValue() const { return base_; }

private:
  float base_[4] = {0, 0, 0, 0};
};

// The modifier for the property's declared type (INT, FLOAT, FLOAT4), or for the value it holds when
// the type says nothing (integers, floats and arrays of them); null, and the accessor freed, for a
// property that is not animatable (quietly) or of another kind (with a warning).
std::unique_ptr<zuPropertyModifier> zuMakePropertyModifier(std::unique_ptr<zu::sg::zuPropertyAccessor> accessor);

}  // namespace zu::gfx::scene
