// The draw queue where the game's build (TOV_RODUVA) differs: it lacks line segments, scene labels,
// the camera and sized labels, and draws its labels at size 1. Compiled for each engine build; the
// full build's sized labels are checked in zvk_drawqueue_test.cpp.

#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_drawqueue_internal.h"
#include "engine/zvk/tests/zvk_drawqueue_fixture.h"

namespace {

using zvk::DrawQueue;
using zvk::testing::DrawQueueTest;
using zvk::testing::kSizeOneLefts;
using zvk::testing::kWhite;
using zvk::testing::mainQuadLefts;

template <class Q>
concept HasLineSegment = requires(Q q, zuVector v, zvkColor c) { q.drawLineSegment(v, v, c); };
template <class Q>
concept HasLabel3D = requires(Q q, zuVector v, zvkColor c) { q.drawTextLabel3D(v, "", 1.0f, c); };
template <class Q>
concept HasCamera = requires(Q q, zuVector3 p, zuRadian a) { q.setCamera(p, a); };
template <class Q>
concept HasSizedLabel = requires(Q q, zuVector v, zvkColor c) { q.drawTextLabel(v, "", 1.0f, c); };

#ifdef TOV_RODUVA
static_assert(!HasLineSegment<DrawQueue> && !HasLabel3D<DrawQueue> && !HasCamera<DrawQueue> &&
              !HasSizedLabel<DrawQueue>);
static_assert(sizeof(DrawQueue::Vertex) == 36);

TEST_F(DrawQueueTest, GameLabelsAreDrawnAtSizeOne) {
  queue_->setOrthoView();
  queue_->drawTextLabel({10, 20, 0, 1}, "A\x82\xa0" "B", kWhite);
  EXPECT_EQ(mainQuadLefts(*q_), kSizeOneLefts);
  EXPECT_EQ(q_->vertices[5].x - q_->vertices[4].x, 16.0f);
}
#else
static_assert(HasLineSegment<DrawQueue> && HasLabel3D<DrawQueue> && HasCamera<DrawQueue> && HasSizedLabel<DrawQueue>);
#endif

}  // namespace
