/*
 * Blends animation curve samples into one value per property, for integer, float and
 * four-component rotation properties. A factory picks the modifier class from the property's
 * declared type, or from its current value when the type does not settle it. Once the base value
 * is captured, begin() loads it into a state supplied by the caller, accumulate() folds in one
 * sample per call, and apply() writes the result through the accessor. The running value and the
 * sample count live in that state, so begin() has to come before the first accumulate().
 */
#include "zu/gfx/modifier.h"

#include <cmath>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace zu::gfx::scene {

using zu::sg::zuPropertyAccessor;
namespace zuPropertyType = zu::sg::zuPropertyType;

namespace {

// Compared with what valueType() returns on a sample's curve, so these numbers have to stay equal
// to the curve's own codes.
constexpr uint8_t kFloatCurve = 1, kIntCurve = 6, kRotationCurve = 9;

// The first sample of a modifier in difference mode replaces the base whatever its weight.
float sampleWeight(const zuPropertyModifier& m, const zuPropertyModifierState& state, const zuCurveSample& sample) {
  return m.useDifferenceValue() && state.count == 0 ? 1.0f : sample.weight;
}

bool isIntValue(const zuPackVar& v) {
  const int t = v.type();
  return t == zuPackTypes::INT || t == zuPackTypes::UINT || (t == zuPackTypes::ARRAY &&
         (v.subtype() == zuPackSubTypes::INT || v.subtype() == zuPackSubTypes::UINT));
}

// Hands the setter a value written on the stack: a frame's apply allocates nothing. The value lives
// for the call only (a setter that keeps a value copies it).
template <class F>
bool setFromStack(const zuPropertyAccessor& accessor, F&& write) {
  zuPackWriterInline<64, 16> out;
  {
    // The inner block destroys the writer before out is read, so nothing is still writing when the
    // bytes are handed over.
    zuPackWriter w(&out);
    write(w);
  }
  return accessor.set(zuPackVar::fromBytes(out.data(), size_t(out.position())));
}

bool isFloatValue(const zuPackVar& v) {
  const int t = v.type();
  return t == zuPackTypes::FLOAT || (t == zuPackTypes::ARRAY && v.subtype() == zuPackSubTypes::FLOAT);
}

}  // namespace

// Takes the accessor over: when the result is null, the accessor is destroyed with the argument.
// Null comes back for a missing accessor or descriptor, a property without the ANIMATABLE flag, or
// a value of an unsupported kind, so callers have to check.
std::unique_ptr<zuPropertyModifier> zuMakePropertyModifier(std::unique_ptr<zuPropertyAccessor> accessor) {
  if (!accessor) return nullptr;
  const zu::sg::zuPropertyDescriptor* d = accessor->descriptor();
  if (!d || !(d->flags & zu::sg::zuPropertyFlags::ANIMATABLE)) return nullptr;
  switch (d->type) {
    case zuPropertyType::INT: return std::make_unique<zuIntPropertyModifier>(std::move(accessor));
    case zuPropertyType::FLOAT: return std::make_unique<zuFloatPropertyModifier>(std::move(accessor));
    case zuPropertyType::FLOAT4: return std::make_unique<zuQuatPropertyModifier>(std::move(accessor));
    default: break;
  }
  // The declared type did not decide, so the current value does. Arrays count by their element
  // type, whatever their length.
  const zuPackVar value = accessor->get();
  if (isIntValue(value)) return std::make_unique<zuIntPropertyModifier>(std::move(accessor));
  if (isFloatValue(value)) return std::make_unique<zuFloatPropertyModifier>(std::move(accessor));
  zuLogWarn("<zuMakePropertyModifier> プロパティ(%s)が非対応のzuPropertyType(%d)/zuPackTypes(%d)", d->name.str(),
            int(d->type), value.type());
  return nullptr;
}

// ---- integers ----

void zuIntPropertyModifier::captureBaseValue() { base_ = int32_t(accessor_->get().toInt(0)); }

void zuIntPropertyModifier::begin(zuPropertyModifierState& state) {
  state.intValue = base_;
  state.count = 0;
}

void zuIntPropertyModifier::accumulate(zuPropertyModifierState& state, const zuCurveSample& sample) {
  if (useDifferenceValue_) zuAssertionFailure("!useDifferenceValue && \"整数カーブは差分モード非対応\"", __FILE__, __LINE__);
  int32_t value = 0;
  const uint8_t type = sample.curve->valueType();
  if (type == kIntCurve) {
    sample.curve->evaluateInt(sample.tick, state.interpolate, &value);
  } else if (type == kFloatCurve) {
    float f = 0;
    // A float curve can drive an integer property: 2.5 becomes 3 and -2.5 becomes -3.
    sample.curve->evaluateFloat(sample.tick, state.interpolate, &f);
    // Halves away from zero.
    value = zuTakeCurve::intOf(std::round(f));
  } else {
    zuLogError("<DEBUG_ASSERT> !\"カーブの型が想定外\"");
    ++state.count;
    return;
  }
  // The last sample wins: integer properties are not blended.
  state.intValue = value;
  ++state.count;
}

bool zuIntPropertyModifier::apply(const zuPropertyModifierState& state) {
  // One code byte followed by the integer's four bytes in the machine's own byte order. The token
  // lives on the stack, so it is valid only during set().
  uint8_t token[5] = {zuPackCode::INT32};
  std::memcpy(token + 1, &state.intValue, 4);
  return accessor_->set(zuPackVar::fromBytes(token, sizeof token));
}

// ---- floats ----

void zuFloatPropertyModifier::captureBaseValue() { base_ = accessor_->get().toFloat(0.0f); }

void zuFloatPropertyModifier::begin(zuPropertyModifierState& state) {
  state.value[0] = base_;
  state.count = 0;
}

void zuFloatPropertyModifier::accumulate(zuPropertyModifierState& state, const zuCurveSample& sample) {
  const float w = sampleWeight(*this, state, sample);
  const uint8_t type = sample.curve->valueType();
  // Shared by both ticks, so a difference is taken between values converted in the same way.
  // Integer curves are widened to float here.
  auto evaluate = [&](int32_t tick) {
    if (type == kFloatCurve) {
      float f = 0;
      sample.curve->evaluateFloat(tick, state.interpolate, &f);
      return f;
    }
    int32_t i = 0;
    sample.curve->evaluateInt(tick, state.interpolate, &i);
    return float(i);
  };
  if (type != kFloatCurve && type != kIntCurve) {
    // The value stays untouched but the sample is counted, so in difference mode the next sample
    // uses its own weight instead of 1.
    zuLogError("<DEBUG_ASSERT> !\"カーブの型が想定外\"");
    ++state.count;
    return;
  }
  float d = evaluate(sample.tick);
  if (useDifferenceValue_) {
    // A curve that gives 7 at the tick and 5 at the reference tick yields 2; as the first counted
    // sample it replaces the base outright. If every sample is skipped below, the state still
    // holds the base.
    d -= evaluate(sample.referenceTick);
    // No change (or none that is a number) contributes nothing, not even to the count.
    if (!(std::fabs(d) >= 1e-8f)) return;
  }
  // Each sample pulls the running value toward itself, so order matters: from base 10, a sample of
  // 20 at weight 0.5 gives 15, then 30 at 0.5 gives 22.5.
  state.value[0] = (1.0f - w) * state.value[0] + w * d;
  ++state.count;
}

bool zuFloatPropertyModifier::apply(const zuPropertyModifierState& state) {
  const float value = state.value[0];
  return setFromStack(*accessor_, [value](zuPackWriter& w) { w.writeFloat(value, zuPackPrecision::FLOAT32); });
}

// ---- rotations ----

void zuQuatPropertyModifier::captureBaseValue() {
  const zuPackVar v = accessor_->get();
  // A value that is neither a vector, an array nor a list leaves the base at four zeros.
  float q[4] = {0, 0, 0, 0};
  if (v.isVector()) {
    v.asVector(q);
  } else if (v.isArray() || v.isList()) {
    v.copyTo(q, 0, 4);
  }
  std::memcpy(base_, q, sizeof q);
}

void zuQuatPropertyModifier::begin(zuPropertyModifierState& state) {
  std::memcpy(state.value, base_, sizeof base_);
  state.count = 0;
}

// Index 3 is the scalar part of each quaternion. Unlike the float version, a difference of no
// rotation is not skipped: it is blended in and counted.
void zuQuatPropertyModifier::accumulate(zuPropertyModifierState& state, const zuCurveSample& sample) {
  const float w = sampleWeight(*this, state, sample);
  if (sample.curve->valueType() != kRotationCurve) {
    zuAssertionFailure("!\"おかしい\"", __FILE__, __LINE__);
    ++state.count;
    return;
  }
  float q[4];
  sample.curve->evaluateFloat4(sample.tick, state.interpolate, q);
  float c[4] = {q[0], q[1], q[2], q[3]};
  if (useDifferenceValue_) {
    float r[4];
    sample.curve->evaluateFloat4(sample.referenceTick, state.interpolate, r);
    // c = q r*, with r* the conjugate of r.
    const float rx = -r[0], ry = -r[1], rz = -r[2], rw = r[3];
    // When q and r are the same unit quaternion, this gives (0, 0, 0, 1), the identity rotation.
    c[0] = q[3] * rx + q[0] * rw + q[1] * rz - q[2] * ry;
    c[1] = q[3] * ry + q[1] * rw + q[2] * rx - q[0] * rz;
    c[2] = q[3] * rz + q[2] * rw + q[0] * ry - q[1] * rx;
    c[3] = q[3] * rw - (q[0] * rx + q[1] * ry + q[2] * rz);
  }
  // Spherical blend from the state toward c by w, the short way round.
  const float* a = state.value;
  const float dot = a[0] * c[0] + a[1] * c[1] + a[2] * c[2] + a[3] * c[3];
  const float k = std::fabs(dot);
  // q and -q are the same rotation, so a negative dot flips the state's share. The sign passes
  // through sin(s * theta) below, because sine is odd.
  const float s = dot >= 0 ? 1.0f - w : -(1.0f - w);
  float result[4];
  // Nearly parallel inputs take the linear path, as the divisor sqrt(1 - k * k) would approach
  // zero. This also keeps a k rounded slightly above 1 away from acos, which would return NaN.
  if (double(k) > 1.0 - double(1e-6f)) {
    for (int i = 0; i < 4; ++i) result[i] = s * a[i] + w * c[i];
  } else {
    const float theta = std::acos(k);
    const float inverseSine = 1.0f / std::sqrt(1.0f - k * k);
    // With k = 0 and w = 0.5, theta is a quarter turn and both factors are about 0.707, so the two
    // rotations contribute equally.
    const float sa = std::sin(s * theta), sc = std::sin(w * theta);
    for (int i = 0; i < 4; ++i) result[i] = (sa * a[i] + sc * c[i]) * inverseSine;
  }
  std::memcpy(state.value, result, sizeof result);
  ++state.count;
}

bool zuQuatPropertyModifier::apply(const zuPropertyModifierState& state) {
  const float* q = state.value;
  return setFromStack(*accessor_, [q](zuPackWriter& w) { w.writeFloatArray(q, 4, zuPackPrecision::FLOAT32); });
}

}  // namespace zu::gfx::scene
