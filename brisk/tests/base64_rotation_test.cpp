#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "brisk/fw/util/base64.h"
#include "brisk/fw/util/rotation.h"

namespace brisk::fw::util {
namespace {

TEST(EncodeBase64, Table) {
  struct Case {
    std::string input;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe\x3f", 4), "AP/+Pw=="},  // '+' and '/' of the alphabet, zero bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out(base64BufferSize(c.input.size()), '#');
    const size_t written = encodeBase64(out.data(), c.input.data(), c.input.size());
    EXPECT_EQ(written, std::strlen(c.text) + 1);
    EXPECT_EQ(written, out.size());  // the buffer size the caller is told to provide is exact
    EXPECT_STREQ(out.c_str(), c.text);
  }
}

TEST(EncodeBase64, MissingInputWritesNothing) {
  char out[8] = "#######";
  EXPECT_EQ(encodeBase64(out, nullptr, 3), 0u);
  EXPECT_STREQ(out, "#######");
  EXPECT_EQ(encodeBase64(out, nullptr, 0), 1u);
  EXPECT_STREQ(out, "");
}

// The test vectors of RFC 4648, section 10.
TEST(ToBase64, Rfc4648Vectors) {
  const struct {
    const char* input;
    const char* text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(toBase64(c.input, int32_t(std::strlen(c.input))), c.text);
  }
  EXPECT_EQ(toBase64("foo", -1), "");
  EXPECT_EQ(toBase64(nullptr, 4), "");
}

Vector3 rotate(const Transform& t, const Vector3& p) {
  return {p.x * t.m[0][0] + p.y * t.m[1][0] + p.z * t.m[2][0] + t.m[3][0],
          p.x * t.m[0][1] + p.y * t.m[1][1] + p.z * t.m[2][1] + t.m[3][1],
          p.x * t.m[0][2] + p.y * t.m[1][2] + p.z * t.m[2][2] + t.m[3][2]};
}

Vector3 unit(float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  return {x / length, y / length, z / length};
}

TEST(Rotation, EqualDirectionsGiveTheIdentity) {
  const Quaternion q = quaternionBetween(unit(1, 2, 3), unit(1, 2, 3));
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.y, 0, 1e-6);
  EXPECT_NEAR(q.z, 0, 1e-6);
  EXPECT_NEAR(q.w, 1, 1e-6);
}

TEST(Rotation, IdentityWithPositionIsATranslation) {
  const Transform t = transformFromRotation({0, 0, 0, 1}, {1, 2, 3});
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], expected[r][c]) << r << "," << c;
}

TEST(Rotation, TurnsFromOntoTo) {
  struct Case {
    const char* name;
    Vector3 from, to;
    bool halfTurn;
  } cases[] = {
      {"quarter turn x to y", unit(1, 0, 0), unit(0, 1, 0), false},
      {"oblique", unit(1, 2, 3), unit(-2, 0.5f, 1), false},
      {"opposite x", unit(1, 0, 0), unit(-1, 0, 0), true},
      {"opposite y", unit(0, 1, 0), unit(0, -1, 0), true},
      {"opposite z", unit(0, 0, -1), unit(0, 0, 1), true},
      {"opposite oblique", unit(1, -2, 3), unit(-1, 2, -3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Quaternion q = quaternionBetween(c.from, c.to);
    ASSERT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w));
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5);
    if (c.halfTurn) {
      EXPECT_EQ(q.w, 0.0f);
      EXPECT_NEAR(q.x * c.from.x + q.y * c.from.y + q.z * c.from.z, 0.0f, 1e-6);  // axis perpendicular
    }
    const Vector3 moved = rotate(transformFromRotation(q, {0, 0, 0}), c.from);
    EXPECT_NEAR(moved.x, c.to.x, 1e-5);
    EXPECT_NEAR(moved.y, c.to.y, 1e-5);
    EXPECT_NEAR(moved.z, c.to.z, 1e-5);
  }
}

TEST(Rotation, TransformMovesAfterRotating) {
  const Quaternion quarterAboutZ = quaternionBetween({1, 0, 0}, {0, 1, 0});
  const Vector3 p = rotate(transformFromRotation(quarterAboutZ, {10, 20, 30}), {0, 1, 0});
  EXPECT_NEAR(p.x, 9, 1e-5);  // y turns to -x
  EXPECT_NEAR(p.y, 20, 1e-5);
  EXPECT_NEAR(p.z, 30, 1e-5);
}

}  // namespace
}  // namespace brisk::fw::util
