// Property modifiers: which kind a property gets, and the blends of the int, float and quaternion
// modifiers (weights, difference mode, the short-way slerp) written back through the setter.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "zu/gfx/modifier.h"
#include "zu/pack/packwriter.h"

namespace {
// A namespace of its own keeps the using-directives to this file where test files are compiled in
// groups.
namespace modifier_rows {

using namespace zu::gfx::scene;
using namespace zu::sg;

// The properties' storage and the last value a setter received.
struct Store {
  // Every property in the table reads this one slot, so a test must fill it before
  // captureBaseValue, and for the compound "c" even before make(). Being static, it keeps its
  // value from one test to the next.
  static inline zuPackVar current;
  static inline zuPackVar written;
};

// Both the object and the descriptor are ignored, which is what lets make() hand the accessor a
// null object.
zuPackVar getCurrent(zuMatter*, const zuPropertyDescriptor*) { return Store::current; }
// The tests look at the stored value after apply has returned, so it has to outlive the setter
// call.
void setWritten(zuMatter*, const zuPropertyDescriptor*, const zuPackVar& v) { Store::written = v.copyToMemory(); }

template <class F>
zuPackVar pack(F&& f) {
  return zuPackVar::fromWriter(std::forward<F>(f));
}

class PropertyModifierTest : public ::testing::Test {
protected:
  PropertyModifierTest() : table_(zuInternedString("ModifierTest")) {
    // Takes the descriptor by value and ORs the flag in, so flags set by the constructor survive.
    auto animatable = [](zuPropertyDescriptor d) {
      d.flags |= zuPropertyFlags::ANIMATABLE;
      return d;
    };
    table_.add(animatable(zuPropertyDescriptor("i", zuPropertyType::INT, getCurrent, setWritten)));
    table_.add(animatable(zuPropertyDescriptor("f", zuPropertyType::FLOAT, getCurrent, setWritten)));
    table_.add(animatable(zuPropertyDescriptor("q", zuPropertyType::FLOAT4, getCurrent, setWritten)));
    table_.add(zuPropertyDescriptor("c", getCurrent, setWritten));   // compound: animatable when writable
    table_.add(animatable(zuPropertyDescriptor("s", zuPropertyType::STRING, getCurrent, setWritten)));
    // Carries the animatable flag but has no setter: the flag alone must not be enough to get a
    // modifier.
    table_.add(animatable(zuPropertyDescriptor("r", zuPropertyType::INT, getCurrent, nullptr)));
    table_.add(zuPropertyDescriptor("m", [](zuMatter*, const zuPropertyDescriptor*, const zuPackVar& a) { return a; }));
  }
  std::unique_ptr<zuPropertyModifier> make(const char* key) {
    // The accessor's ownership passes to zuMakePropertyModifier. Each call builds a fresh modifier
    // whose base value the test still has to capture.
    return zuMakePropertyModifier(std::make_unique<zuPropertyAccessor>(nullptr, table_.find(zuKey(key))));
  }

  zuPropertyTable table_;
};

std::unique_ptr<zuTakeFloatCurve> floatCurve(std::vector<int32_t> keys, std::vector<float> values) {
  // Keys are ticks and pair up with the values by index, so both vectors need the same length.
  return std::make_unique<zuTakeFloatCurve>(zuInternedString("n:p.v"), std::move(keys), std::move(values), 0);
}

std::unique_ptr<zuTakeRotationCurve> rotationCurve(std::vector<int32_t> keys, std::vector<float> x, std::vector<float> y,
                                                   std::vector<float> z) {
  // Each axis gets its own copy of the same keys. The angles are in radians: z = 1.5707964 is a
  // quarter turn.
  return std::make_unique<zuTakeRotationCurve>(zuInternedString("n:p.rotate"), floatCurve(keys, x), floatCurve(keys, y),
                                               floatCurve(keys, z));
}

TEST_F(PropertyModifierTest, TheDeclaredTypeOrTheHeldValueChoosesTheModifier) {
  struct Case {
    const char* key;
    zuPackVar value;
    const char* kind;   // null: no modifier
    bool logged;
  };
  // The entries with an empty value show that a declared type decides without looking at what is
  // held; "c" declares none, so its kind follows the packed value, and arrays count like their
  // elements.
  const Case cases[] = {
      {"i", {}, "int", false},
      {"f", {}, "float", false},
      {"q", {}, "quat", false},
      {"c", pack([](zuPackWriter& w) { w.writeInt(3); }), "int", false},
      {"c", pack([](zuPackWriter& w) { const int64_t v[2] = {1, 2}; w.writeIntArray(v, 2); }), "int", false},
      {"c", pack([](zuPackWriter& w) { w.writeFloat(0.5f); }), "float", false},
      {"c", pack([](zuPackWriter& w) { const float v[3] = {1, 2, 3}; w.writeFloatArray(v, 3); }), "float", false},
      {"c", pack([](zuPackWriter& w) { w.writeString("red"); }), nullptr, true},
      {"s", {}, nullptr, false},
      {"r", {}, nullptr, false},   // read-only: not animatable
      {"m", {}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + (c.kind ? c.kind : "none"));
    // Must come before make(), which judges "c" by the value held at that moment.
    Store::current = c.value;
    CapturedLog log;
    std::unique_ptr<zuPropertyModifier> m = make(c.key);
    // "quat" is the fallback for any modifier that is neither int nor float, so a further modifier
    // class would be reported under that name too.
    const std::string kind = !m                                                ? "none"
                             : dynamic_cast<zuIntPropertyModifier*>(m.get())   ? "int"
                             : dynamic_cast<zuFloatPropertyModifier*>(m.get()) ? "float"
                                                                               : "quat";
    EXPECT_EQ(kind, c.kind ? c.kind : "none");
    // Checked for every case, so the refusals of "s", "r" and "m" are also proven to be silent;
    // only the unsupported compound value warns.
    EXPECT_EQ(log.startingWith("<zuMakePropertyModifier>").size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(log.count(zuLOG_WARN, "<zuMakePropertyModifier> プロパティ(c)が非対応のzuPropertyType(6)/zuPackTypes(" +
                                           std::to_string(c.value.type()) + ")"),
                1);
    }
  }
  EXPECT_EQ(zuMakePropertyModifier(nullptr), nullptr);
}

TEST_F(PropertyModifierTest, FloatBlendsByWeightAndAddsChangesInDifferenceMode) {
  // The curve reads 3 at tick 0, 5 at 2000 and 20 at 4000.
  const auto curve = floatCurve({0, 2000, 4000}, {3, 5, 20});
  struct Sample {
    int32_t tick, reference;
    float weight;
  };
  struct Case {
    const char* name;
    bool difference;
    float base;
    std::vector<Sample> samples;
    float value;
    int32_t count;
  };
  // Worked out: 10 + 0.25 * (20 - 10) = 12.5. In difference mode the first change, 5 - 3 = 2, is
  // taken whole despite its weight of 0.5; the next is 20 - 5 = 15, giving 2 + 0.5 * (15 - 2) =
  // 8.5. A change of 0 is not even counted, so the base of 10 stays.
  const Case cases[] = {
      {"absolute, a quarter of the way", false, 10, {{4000, 0, 0.25f}}, 12.5f, 1},
      {"absolute, every weight 1: the last sample", false, 10, {{2000, 0, 1}, {4000, 0, 1}}, 20, 2},
      {"difference: the first sample replaces the base", true, 10, {{2000, 0, 0.5f}}, 2, 1},
      {"difference: then it blends", true, 10, {{2000, 0, 0.5f}, {4000, 2000, 0.5f}}, 8.5f, 2},
      {"difference without change: nothing taken", true, 10, {{2000, 2000, 1}}, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store::current = pack([&](zuPackWriter& w) { w.writeFloat(c.base); });
    std::unique_ptr<zuPropertyModifier> m = make("f");
    ASSERT_NE(m, nullptr);
    if (c.difference) m->setUseDifferenceValue();
    // The order matters: the base is read from the property here, and begin then starts the state
    // from it.
    m->captureBaseValue();
    zuPropertyModifierState state;
    m->begin(state);
    for (const Sample& s : c.samples) m->accumulate(state, {curve.get(), s.tick, s.reference, s.weight});
    EXPECT_FLOAT_EQ(state.value[0], c.value);
    EXPECT_EQ(state.count, c.count);
    // Holds for the case with count 0 as well: the untouched base is written back.
    ASSERT_TRUE(m->apply(state));
    EXPECT_EQ(Store::written.cursor()[0], zuPackCode::FLOAT32);
    EXPECT_FLOAT_EQ(Store::written.toFloat(), c.value);
  }
}

TEST_F(PropertyModifierTest, IntTakesTheLastSampleRoundingHalvesAwayFromZero) {
  // A base too large for 16 bits, so a narrowed value would show.
  Store::current = pack([](zuPackWriter& w) { w.writeInt(70000); });
  std::unique_ptr<zuPropertyModifier> m = make("i");
  m->captureBaseValue();
  zuPropertyModifierState state;
  m->begin(state);
  EXPECT_EQ(state.intValue, 70000);
  const auto halves = floatCurve({0, 2000}, {2.5f, -2.5f});
  const zuTakeIntCurve steps(zuInternedString("n:p.i"), {0, 2000}, {4, 9}, 1);
  struct Case {
    const zuTakeCurve* curve;
    int32_t tick, value;
  };
  // One state runs through all three samples without a new begin. The weight of 0.1 has no
  // influence: a blend from 70000 towards 3 would give about 63000, not 3.
  for (const Case& c : {Case{halves.get(), 0, 3}, Case{halves.get(), 2000, -3}, Case{&steps, 2000, 9}}) {
    m->accumulate(state, {c.curve, c.tick, 0, 0.1f});
    EXPECT_EQ(state.intValue, c.value);
  }
  EXPECT_EQ(state.count, 3);
  ASSERT_TRUE(m->apply(state));
  EXPECT_EQ(Store::written.cursor()[0], zuPackCode::INT32);
  EXPECT_EQ(Store::written.toInt(), 9);
  // A rotation curve is no integer's: counted, value kept, and said.
  const auto rotation = rotationCurve({0}, {1}, {0}, {0});
  CapturedLog log;
  m->accumulate(state, {rotation.get(), 0, 0, 1});
  EXPECT_EQ(state.intValue, 9);
  EXPECT_EQ(state.count, 4);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"カーブの型が想定外\""), 1);
  // Integers have no difference mode.
  ReturningAssertions assertions;
  // With ReturningAssertions in place the failed check is recorded and execution goes on. The
  // sample is then taken as a plain value, 2.5 rounded to 3; as a difference of tick 0 against
  // tick 0 it would have changed nothing and left 9.
  m->setUseDifferenceValue();
  m->accumulate(state, {halves.get(), 0, 0, 1});
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"!useDifferenceValue && \"整数カーブは差分モード非対応\""}));
  EXPECT_EQ(state.intValue, 3);
}

// Slerp of unit quaternions in double precision, for the comparisons.
std::vector<double> slerp(const float* a, const float* b, double t) {
  double dot = 0;
  for (int i = 0; i < 4; ++i) dot += double(a[i]) * b[i];
  // The cap keeps acos in its domain when rounding pushes the dot product past 1. No short-way
  // flip happens here, so callers pass the sign they want, and the two inputs must differ because
  // the result is divided by sin(theta).
  const double theta = std::acos(std::min(1.0, dot));
  std::vector<double> out(4);
  for (int i = 0; i < 4; ++i)
    out[size_t(i)] = (std::sin((1 - t) * theta) * a[i] + std::sin(t * theta) * b[i]) / std::sin(theta);
  return out;
}

// Equal as rotations: the same quaternion or its negation.
void expectSameRotation(const float* got, const std::vector<double>& want) {
  // Each is the largest component error, one against the wanted quaternion and one against its
  // negation; a match needs just one of them to be small.
  double plus = 0, minus = 0;
  for (int i = 0; i < 4; ++i) {
    plus = std::max(plus, std::fabs(got[i] - want[size_t(i)]));
    minus = std::max(minus, std::fabs(got[i] + want[size_t(i)]));
  }
  EXPECT_LT(std::min(plus, minus), 1e-5) << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
}

TEST_F(PropertyModifierTest, QuaternionsBlendTheShortWayAndCompoundChangesInDifferenceMode) {
  // About z: 0 at tick 0, 90 degrees at 2000, 120 degrees at 4000.
  const auto curve = rotationCurve({0, 2000, 4000}, {0, 0, 0}, {0, 0, 0}, {0, 1.5707964f, 2.0943952f});
  float at90[4], at120[4];
  curve->evaluateFloat4(2000, false, at90);
  curve->evaluateFloat4(4000, false, at120);

  // A base on the far side of the sphere from the sample: the blend goes toward the sample's negation.
  const float base[4] = {0.0f, 0.0f, -0.38268343f, -0.92387953f};   // -(45 degrees about z)
  Store::current = pack([&](zuPackWriter& w) { w.writeFloatArray(base, 4, zuPackPrecision::FLOAT32); });
  std::unique_ptr<zuPropertyModifier> m = make("q");
  m->captureBaseValue();
  zuPropertyModifierState state;
  m->begin(state);
  // The dot product of base and sample is about -0.92, so the sample is negated first. Halfway
  // from 45 to 90 degrees is 67.5, whose half angle is the 0.58904862 below; without the flip the
  // result would be a 247.5-degree turn.
  m->accumulate(state, {curve.get(), 2000, 0, 0.5f});
  const float negated[4] = {-at90[0], -at90[1], -at90[2], -at90[3]};
  expectSameRotation(state.value, slerp(base, negated, 0.5));
  // The result is a 67.5-degree turn about z.
  expectSameRotation(state.value, {0, 0, std::sin(0.58904862), std::cos(0.58904862)});
  ASSERT_TRUE(m->apply(state));
  EXPECT_EQ(Store::written.size(), 4);
  float written[4];
  Store::written.copyTo(written, 0, 4);
  // Compared component by component, sign included, since apply must write the state exactly as it
  // stands.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(written[i], state.value[i]);

  // Difference mode: the change from 90 to 120 degrees is a 30-degree turn, taken whole at first.
  std::unique_ptr<zuPropertyModifier> d = make("q");
  d->setUseDifferenceValue();
  d->captureBaseValue();
  // Restarts the state left over from the first modifier, including its count.
  d->begin(state);
  // The weight of 0.25 is ignored for this first change; 0.26179939 is 15 degrees, the half angle
  // of the full 30-degree turn.
  d->accumulate(state, {curve.get(), 4000, 2000, 0.25f});
  expectSameRotation(state.value, {0, 0, std::sin(0.26179939), std::cos(0.26179939)});

  // Any curve but a joint rotation fails the check and is only counted.
  const auto scalar = floatCurve({0}, {1});
  ReturningAssertions assertions;
  const float before[4] = {state.value[0], state.value[1], state.value[2], state.value[3]};
  d->accumulate(state, {scalar.get(), 0, 0, 1});
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"!\"おかしい\""}));
  // One for the accepted change and one for the rejected curve, while the value stays as it was.
  EXPECT_EQ(state.count, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(state.value[i], before[i]);
}

}  // namespace modifier_rows
}  // namespace
