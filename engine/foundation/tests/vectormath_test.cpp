#include <cmath>

#include <gtest/gtest.h>

#include "zu/foundation/vectormath.h"

namespace {

// A vector type of the kind the viewer and the draw queue use: x, y, z and a fourth member.
struct VectormathPoint4 {
  float x, y, z, w;
};

TEST(VectorMath, ProductsAndLengthOfThreeComponents) {
  const zuVector3 a{1, 2, 3}, b{4, -5, 6};
  EXPECT_EQ(zuDot(a, b), 12.0f);
  const zuVector3 c = zuCross(a, b);
  EXPECT_EQ(c.x, 27.0f);
  EXPECT_EQ(c.y, 6.0f);
  EXPECT_EQ(c.z, -13.0f);
  EXPECT_EQ(zuDot(c, a), 0.0f);
  EXPECT_EQ(zuLength(zuVector3{2, 3, 6}), 7.0f);
  const zuVector3 d = a + b * 2.0f - zuVector3{1, 1, 1};
  EXPECT_EQ(d.x, 8.0f);
  EXPECT_EQ(d.y, -9.0f);
  EXPECT_EQ(d.z, 14.0f);
}

// The fourth member takes no part: the cross product leaves it at zero whatever the operands hold.
TEST(VectorMath, FourthMemberStaysOutOfTheProducts) {
  const VectormathPoint4 a{1, 0, 0, 5}, b{0, 1, 0, 7};
  EXPECT_EQ(zuDot(a, b), 0.0f);
  const VectormathPoint4 c = zuCross(a, b);
  EXPECT_EQ(c.z, 1.0f);
  EXPECT_EQ(c.w, 0.0f);
  EXPECT_EQ(zuLength(a), 1.0f);
}

TEST(VectorMath, NormalizedScalesToUnitLengthAndKeepsAZeroVector) {
  const zuVector3 n = zuNormalized(zuVector3{0, 3, 4});
  EXPECT_FLOAT_EQ(n.y, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  EXPECT_FLOAT_EQ(zuLength(n), 1.0f);
  const zuVector3 zero = zuNormalized(zuVector3{0, 0, 0});
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  const zuVector3 nan = zuNormalized(zuVector3{NAN, 0, 0});
  EXPECT_TRUE(std::isnan(nan.x));
}

// Three floats in a row: a float[4] row of a matrix is read for its first three only.
TEST(VectorMath, ThreeFloatsInARow) {
  const float a[4] = {1, 2, 3, 100}, b[4] = {4, -5, 6, 100};
  EXPECT_EQ(zuDot3(a, b), 12.0f);
  float c[3];
  zuCross3(a, b, c);
  EXPECT_EQ(c[0], 27.0f);
  EXPECT_EQ(c[1], 6.0f);
  EXPECT_EQ(c[2], -13.0f);
  const float v[3] = {2, 3, 6};
  EXPECT_EQ(zuLength3(v), 7.0f);
}

}  // namespace
