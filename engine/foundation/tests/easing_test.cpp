/*
 * Pins the numeric results of the easing curves and the lookup of a curve by its name. Calls go
 * through ease(time, start, change, duration, type), so 0, 1, 1 after the time asks for the plain
 * unit curve. Two tables feed parameterized tests, while the plain tests cover end points,
 * midpoints, scaling, narrowing to float and bad input. The bad-input tests create a CapturedLog
 * before the call, because the logged error is part of the result they check.
 */
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "zu/foundation/easing.h"

namespace {

using E = zuEasing;

struct EaseCase {
  uint32_t type;
  double t;
  double expected;
  double tolerance;  // 0 means the value is exact
};

// b = 0, c = 1, d = 1. The single-precision pi of the sine curves and the 0.001 offsets of the
// exponential curves show up as the odd-looking end values.
const EaseCase kEaseCases[] = {
    {E::InExpo, 1, 0.999, 1e-15},
    {E::OutInExpo, 1, 0.9995, 1e-15},
    {E::InSine, 1, 1.00000004371139, 1e-14},
    {E::OutInSine, 1, 1.000000021855695, 1e-14},
    {E::OutBack, 0, 2.220446049250313e-16, 1e-30},
    {E::Constant, 0.5, 1, 0},
    {E::Constant, 0.49, 0, 0},
    {E::InOutSine, 0.5, 0.500000021855695, 1e-14},
    {E::InOutExpo, 0.5, 0.50025, 1e-15},
    {E::OutExpo, 0.5, 0.9697187499999999, 1e-15},
    {E::InBounce, 0.5, 0.234375, 0},
    {E::OutBounce, 0.5, 0.765625, 0},
    {E::InBack, 0.5, -0.08769750000000004, 1e-15},
    {E::OutBack, 0.5, 1.0876975, 1e-15},
    {E::InElastic, 0.5, -0.015625, 1e-7},
    {E::OutElastic, 0.5, 1.015625, 1e-7},
    {E::InQuad, 0.25, 0.0625, 0},
    {E::OutCubic, 0.25, 0.578125, 0},
    {E::InQuint, 0.5, 0.03125, 0},
    {E::OutQuart, 0.5, 0.9375, 0},
    {E::InCirc, 0.6, 0.2, 1e-15},
};

class EasingValues : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EasingValues, MatchesTable) {
  const EaseCase c = GetParam();
  const double v = E::ease(c.t, 0, 1, 1, static_cast<E::EasingType>(c.type));
  // Exact rows hold results a double represents without rounding, such as 0.25 squared = 0.0625,
  // so the slightest difference is a real change.
  if (c.tolerance == 0) {
    EXPECT_EQ(v, c.expected);
  } else {
    EXPECT_NEAR(v, c.expected, c.tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EasingValues, ::testing::ValuesIn(kEaseCases));

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
  // These four miss 1 by more than the tolerance below, for example InExpo with 0.999; their end
  // values are pinned in kEaseCases instead.
  const std::set<uint32_t> offEnd = {E::InExpo, E::OutInExpo, E::InSine, E::OutInSine};
  for (uint32_t type = 0; type < E::Count; ++type) {
    const auto et = static_cast<E::EasingType>(type);
    // OutBack leaves a rounding residue of about 2.2e-16 at time 0, so an exact comparison with 0
    // would fail; the table covers it.
    if (type != E::OutBack) {
      EXPECT_EQ(E::ease(0, 0, 1, 1, et), 0.0) << "type " << type;
    }
    // cos of the single-precision pi is 3.8e-15 short of -1, which in-out sine halves.
    const double tolerance = type == E::InOutSine ? 2e-15 : 1e-15;
    if (!offEnd.count(type)) {
      EXPECT_NEAR(E::ease(1, 0, 1, 1, et), 1.0, tolerance) << "type " << type;
    }
  }
}

TEST(Easing, SymmetricMembersAreExactlyHalfAtTheMiddle) {
  // Raw enumerator values: reordering the enum or inserting a curve makes them point at other
  // curves.
  const uint32_t halves[] = {1, 4, 5, 8, 9, 12, 13, 16, 17, 21, 24, 25, 29, 33, 36, 37, 40, 41};
  for (uint32_t type : halves) {
    EXPECT_EQ(E::ease(0.5, 0, 1, 1, static_cast<E::EasingType>(type)), 0.5) << "type " << type;
  }
}

TEST(Easing, StartChangeAndDurationScaleTheCurve) {
  // Time 2 of 4 is 0.5, squared 0.25, so 10 + 5 * 0.25 = 11.25.
  EXPECT_EQ(E::ease(2, 10, 5, 4, E::InQuad), 11.25);
  EXPECT_EQ(E::ease(4, 10, 5, 4, E::OutInQuad), 15.0);
  // First half: the in-out member at double speed over half the change.
  EXPECT_EQ(E::ease(1, 10, 5, 4, E::OutInQuad), E::ease(2, 10, 2.5, 4, E::InOutQuad));
  // Second half: time 3 is 1 past the middle, doubled to 2, on an in curve from 12.5 over 2.5,
  // giving 12.5 + 2.5 * 0.25 = 13.125.
  EXPECT_EQ(E::ease(3, 10, 5, 4, E::OutInQuad), E::ease(2, 12.5, 2.5, 4, E::InQuad));
}

TEST(Easing, Ease01NarrowsTheDoubleCurve) {
  EXPECT_EQ(E::ease01(0.25f, E::InQuad), 0.0625f);
  EXPECT_EQ(E::ease01(1.0f, E::InSine), static_cast<float>(E::ease(1, 0, 1, 1, E::InSine)));
}

TEST(Easing, UnknownTypeGivesZeroAndAnError) {
  CapturedLog log;
  // The start value is 1, so a result of 0.0 shows that an unknown type does not fall back to the
  // start.
  EXPECT_EQ(E::ease(0.5, 1, 1, 1, static_cast<E::EasingType>(42)), 0.0);
  EXPECT_EQ(log.count(zuLOG_ERROR, "不正なEasingType"), 1);
}

TEST(Easing, UnknownNameIsLoggedAsGiven) {
  CapturedLog log;
  EXPECT_EQ(E::fromName("Quad"), E::Linear);
  EXPECT_EQ(E::fromName(""), E::Linear);
  // Both lookups log an error, yet each count is 1, so the second text must not match the line
  // that ends in Quad.
  EXPECT_EQ(log.count(zuLOG_ERROR, "不正なEasing文字列 Quad"), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "不正なEasing文字列"), 1);  // the log cuts trailing spaces
}

struct NameCase {
  const char* name;
  uint32_t type;
};

class EasingNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(EasingNames, Resolve) { EXPECT_EQ(E::fromName(GetParam().name), GetParam().type); }

// Names match without regard to case but need the direction too: "quad" alone, an empty name and
// null all resolve to Linear.
INSTANTIATE_TEST_SUITE_P(Table, EasingNames,
                         ::testing::Values(NameCase{"OutBounce", E::OutBounce}, NameCase{"outbounce", E::OutBounce},
                                           NameCase{"OUTINELASTIC", E::OutInElastic},
                                           NameCase{"constant", E::Constant}, NameCase{"quad", E::Linear},
                                           NameCase{"", E::Linear}, NameCase{nullptr, E::Linear}));

}  // namespace
