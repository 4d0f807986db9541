// The bounding-box collector: placed boxes merged into one, the unit box when it holds none.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zu/gfx/aabbcollector.h"

namespace {

using zu::gfx::scene::zuAABBCollector;
using zu::sg::zuMatrix;

// Checks the collector through its order of calls: add() boxes with matrices, compute(), then read
// result(). The helpers build matrices for row vectors, with the translation in row 3, and
// expectBox() compares the outcome with boxes worked out by hand.
zuMatrix translation(float x, float y, float z) {
  zuMatrix m = zuMatrix::identity();
  m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
  return m;
}

// With row vectors, (1, 0, 0) goes to row 0, which is (cos, 0, -sin).
zuMatrix rotationY(float radians) {
  zuMatrix m = zuMatrix::identity();
  const float c = std::cos(radians), s = std::sin(radians);
  m.at(0, 0) = c, m.at(0, 2) = -s, m.at(2, 0) = s, m.at(2, 2) = c;
  return m;
}

// The scale is the left factor, so with row vectors it acts before the matrix passed as then.
zuMatrix scaled(float x, float y, float z, const zuMatrix& then) {
  zuMatrix m = zuMatrix::identity();
  m.at(0, 0) = x, m.at(1, 1) = y, m.at(2, 2) = z;
  return zu::sg::zuMatrixMultiply(m, then);
}

// Compares w as well; components 0 to 3 are min and 4 to 7 are max. The tolerance absorbs the
// rounding of the sine and cosine.
void expectBox(const zuAABB& box, const zuAABB& expected) {
  const float got[8] = {box.min.x, box.min.y, box.min.z, box.min.w, box.max.x, box.max.y, box.max.z, box.max.w};
  const float want[8] = {expected.min.x, expected.min.y, expected.min.z, expected.min.w,
                         expected.max.x, expected.max.y, expected.max.z, expected.max.w};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
}

TEST(AABBCollector, MergesThePlacedBoxesOfItsEntries) {
  const zuAABB unit = zuAABBCollector::defaultUnitBox();
  const zuAABB small{{0, 0, 0, 1}, {1, 2, 3, 1}};
  // Half the width of the unit box after a 45 degree turn: cos + sin = 0.7071 + 0.7071.
  const float r = std::sqrt(2.0f);
  struct Case {
    const char* name;
    std::vector<zuAABBCollector::Entry> entries;
    zuAABB expected;
  };
  // In the mirrored case x runs from 0 to 1 and becomes 0 to -2, so min and max must be sorted
  // anew. In the last case the first box covers x -5 to -3 and the second y 6 to 8 and z 0 to 3;
  // their union is the expected box.
  const Case cases[] = {
      {"none: the unit box", {}, {{-1, -1, -1, 1}, {1, 1, 1, 1}}},
      {"one box moved", {{translation(10, 0, -5), small}}, {{10, 0, -5, 1}, {11, 2, -2, 1}}},
      // The rotated corners, not the rotated min and max points: wider than the box itself.
      {"a unit box turned 45 degrees about y", {{rotationY(0.78539816f), unit}}, {{-r, -1, -r, 1}, {r, 1, r, 1}}},
      {"a box mirrored by a negative scale", {{scaled(-2, 1, 1, zuMatrix::identity()), small}}, {{-2, 0, 0, 1}, {0, 2, 3, 1}}},
      {"two boxes far apart", {{translation(-4, 0, 0), unit}, {translation(0, 6, 0), small}},
       {{-5, -1, -1, 1}, {1, 8, 3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zuAABBCollector collector;
    // An entry is listed as matrix then box, while add() takes the box first.
    for (const auto& e : c.entries) collector.add(e.box, e.matrix);
    EXPECT_EQ(collector.entries().size(), c.entries.size());
    collector.compute();
    expectBox(collector.result(), c.expected);
  }
}

TEST(AABBCollector, ClearGivesTheUnitBoxUntilTheNextCompute) {
  zuAABBCollector collector;
  collector.add({{0, 0, 0, 1}, {1, 1, 1, 1}}, translation(5, 5, 5));
  collector.compute();
  expectBox(collector.result(), {{5, 5, 5, 1}, {6, 6, 6, 1}});
  collector.clear();
  EXPECT_TRUE(collector.entries().empty());
  expectBox(collector.result(), zuAABBCollector::defaultUnitBox());
  collector.add({{0, 0, 0, 1}, {2, 2, 2, 1}}, zuMatrix::identity());
  // The new entry doesn't show yet: add() leaves the result alone until compute() runs.
  expectBox(collector.result(), zuAABBCollector::defaultUnitBox());
  collector.compute();
  expectBox(collector.result(), {{0, 0, 0, 1}, {2, 2, 2, 1}});
  // The empty box grows to the first point it meets.
  const zuAABB grown = zuAABBCollector::transformAABB({{1, 1, 1, 1}, {1, 1, 1, 1}}, zuMatrix::identity());
  // A box without extent stays a point at (1, 1, 1); the result isn't stretched to take in the
  // origin.
  expectBox(grown, {{1, 1, 1, 1}, {1, 1, 1, 1}});
}

}  // namespace
