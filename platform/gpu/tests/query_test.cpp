/*
 * Issues timestamp, disjoint and event queries on the immediate context and polls for their
 * results, checking values, data sizes and refused reads.
 */
#include "platform/gpu/tests/gpu_fixture.h"
#include "platform/gpu/query.h"

namespace platform::gpu::testing {
namespace {

using QueryTest = GpuTest;

// Polls because a result may not be ready yet, which getData reports as kFalse. The tries are
// bounded, so a query that never finishes returns kFalse and fails the caller's ASSERT instead of
// hanging the run.
template <class T>
Result waitFor(DeviceContext* ctx, Query* q, T& out) {
  Result r;
  for (int i = 0; i < 100000; ++i)
    if ((r = ctx->getData(q, &out, sizeof out, 0)) != kFalse) return r;
  return r;
}

TEST_F(QueryTest, TimestampsAdvanceInNanosecondsAndAreNeverDisjoint) {
  Ref<Query> disjoint, start, stop;
  ASSERT_EQ(device_->createQuery({QueryType::TIMESTAMP_DISJOINT, 0}, disjoint.out()), kOk);
  ASSERT_EQ(device_->createQuery({QueryType::TIMESTAMP, 0}, start.out()), kOk);
  ASSERT_EQ(device_->createQuery({QueryType::TIMESTAMP, 0}, stop.out()), kOk);
  EXPECT_EQ(disjoint->dataSize(), 16u);
  EXPECT_EQ(start->dataSize(), 8u);
  ctx_->begin(disjoint.get());
  ctx_->end(start.get());
  ctx_->flush();
  ctx_->end(stop.get());
  // Ended last, so that both timestamps fall inside the disjoint interval.
  ctx_->end(disjoint.get());
  QueryDataTimestampDisjoint d;
  ASSERT_EQ(waitFor(ctx_, disjoint.get(), d), kOk);
  EXPECT_EQ(d.frequency, 1000000000u);
  EXPECT_EQ(d.disjoint, 0);
  uint64_t t0 = 0, t1 = 0;
  ASSERT_EQ(waitFor(ctx_, start.get(), t0), kOk);
  ASSERT_EQ(waitFor(ctx_, stop.get(), t1), kOk);
  EXPECT_GT(t0, 0u);
  // Equal stamps are allowed, as the clock may not advance between two close calls.
  EXPECT_GE(t1, t0);
}

TEST_F(QueryTest, ReadsAreCheckedAndEventsSignal) {
  Ref<Query> stamp, event;
  ASSERT_EQ(device_->createQuery({QueryType::TIMESTAMP, 0}, stamp.out()), kOk);
  ASSERT_EQ(device_->createQuery({QueryType::EVENT, 0}, event.out()), kOk);
  uint64_t value = 0;
  EXPECT_EQ(ctx_->getData(stamp.get(), &value, sizeof value, 0), kInvalidCall);   // never ended
  ctx_->end(stamp.get());
  uint32_t small = 0;
  EXPECT_EQ(ctx_->getData(stamp.get(), &small, sizeof small, 0), kInvalidArg);   // wrong size
  ctx_->end(event.get());
  int32_t done = 0;
  ASSERT_EQ(waitFor(ctx_, event.get(), done), kOk);
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace platform::gpu::testing
