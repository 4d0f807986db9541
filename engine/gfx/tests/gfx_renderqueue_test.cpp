/*
 * Checks how draw items are stored, sorted and walked in a single queue and in a set of eleven
 * queues, then the choice of queue index, the phase names and the resources that the pass tests
 * share. The queue tests need no device: an item carries a small number in place of a subject, and
 * drawing it appends that number to the global list `drawn`, which is then compared with the
 * expected order. Because that list is shared, it has to be cleared before each draw that is
 * checked. Refused or corrected input is observed through captured log lines, whose texts must
 * match exactly. Only the last test, on the pass resources, runs on a graphics device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/pass_resources.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/scenecommonresourceholder.h"

namespace {

using gfx::testing::PassResources;
using gfx::testing::GfxDeviceTest;

// Draw items whose subjects are small numbers; drawing one appends its number to the draw record.
std::vector<int> drawn;

// Turns the subject pointer back into its number without ever dereferencing it. The context is not
// touched either, which is why the tests can draw with a null one.
void recordDraw(zuDrawContext*, const zuDrawItem* item) {
  drawn.push_back(int(reinterpret_cast<intptr_t>(item->subject)));
}

// The number is widened to intptr_t before the cast so that it fills a pointer, and recordDraw
// reverses the same steps.
zuDrawItem numbered(int n) { return {&recordDraw, reinterpret_cast<void*>(intptr_t(n))}; }

int numberOf(const zuRenderQueue::Item& item) { return int(reinterpret_cast<intptr_t>(item.entry.subject)); }

// Reads the values in storage order. The reverse flag acts on the walk only, so it would not show
// here.
std::vector<float> sortValues(const zuRenderQueue& q) {
  std::vector<float> v;
  for (uint32_t i = 0; i < q.count(); ++i) v.push_back(q.items()[i].sortValue);
  return v;
}

// These are the texts of the queue's own assertions as logged, so rewording a condition in the
// queue makes the counts below drop to 0.
const char* const kFull = "<DEBUG_ASSERT> registeredCount_ < maxCount_";
const char* const kNotFinite = "<DEBUG_ASSERT> !std::isnan(sortValue) && !std::isinf(sortValue)";

// A queue keeps the first `capacity` pushes and reports each one beyond.
TEST(RenderQueue, CapacityKeepsTheFirstPushes) {
  // Capacity 0 is the edge case: nothing is stored and both pushes are reported.
  for (uint32_t capacity : {0u, 1u, 3u, 10000u}) {
    zuRenderQueue q(capacity);
    EXPECT_EQ(q.capacity(), capacity);
    EXPECT_FALSE(q.reverse());
    CapturedLog log;
    // Pushes two more than fit, so exactly two errors are expected whatever the capacity, and the
    // numbers kept are 0 to capacity - 1 in push order.
    for (uint32_t i = 0; i < capacity + 2; ++i) q.push(numbered(int(i)), float(i));
    EXPECT_EQ(q.count(), capacity);
    EXPECT_EQ(log.count(zuLOG_ERROR, kFull), 2) << capacity;
    for (uint32_t i = 0; i < q.count(); ++i) EXPECT_EQ(numberOf(q.items()[i]), int(i));
  }
}

// 0xFFFFFFFF is the 4294967295 named in the log line. When the storage cannot be had, the capacity
// falls to 0, so a later push is turned away by the ordinary full check instead of writing to
// storage that does not exist.
TEST(RenderQueue, ACapacityBeyondTheAllocatorLeavesAnEmptyQueue) {
  CapturedLog log;
  zuRenderQueue q(0xFFFFFFFFu);
  EXPECT_EQ(q.capacity(), 0u);
  EXPECT_EQ(log.startingWith("<zuRenderQueue> 4294967295 items").size(), 1u);
  q.push(numbered(1), 1.0f);
  EXPECT_EQ(q.count(), 0u);
  EXPECT_EQ(log.count(zuLOG_ERROR, kFull), 1);
}

// Sorted 3, 1, 2 draw 3, 2, 1 reversed and 1, 2, 3 forward; `clear` empties the queue after.
TEST(RenderQueue, ReverseFlagAndClear) {
  struct Row {
    bool reverse, clear;
    std::vector<int> order;
    uint32_t countAfter;
  } rows[] = {
      {true, false, {3, 2, 1}, 3},
      {false, false, {1, 2, 3}, 3},
      {true, true, {3, 2, 1}, 0},
      {false, true, {1, 2, 3}, 0},
  };
  for (const Row& row : rows) {
    zuRenderQueue q(8);
    q.setReverse(row.reverse);
    for (int n : {3, 1, 2}) q.push(numbered(n), float(n));
    // Sorting gives 1, 2, 3 whatever the flag says; the reversed rows get 3, 2, 1 because the walk
    // starts from the back.
    q.sort();
    drawn.clear();
    q.draw(nullptr, row.clear);
    EXPECT_EQ(drawn, row.order) << row.reverse << row.clear;
    EXPECT_EQ(q.count(), row.countAfter);
  }
}

// A forward walk draws what is pushed onto the queue while it walks; a reversed walk draws what there
// was at its start.
zuRenderQueue* growing = nullptr;
// A draw function that pushes onto the queue being drawn, reached through `growing` because a draw
// function is handed no queue. The pushed item uses plain recordDraw, so it adds nothing further
// and the walk ends.
void pushOnceMore(zuDrawContext* a, const zuDrawItem* item) {
  recordDraw(a, item);
  if (growing->count() < 3) growing->push(numbered(int(growing->count()) + 1), 0.0f);
}

TEST(RenderQueue, AForwardWalkDrawsItemsPushedDuringIt) {
  // Both walks start with one item and push number 2 while drawing it. The forward walk compares
  // with the current count and reaches it; the reversed walk has already started at the last item
  // and only moves down.
  for (bool reverse : {false, true}) {
    zuRenderQueue q(8);
    growing = &q;
    q.setReverse(reverse);
    q.push({&pushOnceMore, reinterpret_cast<void*>(intptr_t(1))}, 0.0f);
    drawn.clear();
    q.draw(nullptr, false);
    EXPECT_EQ(drawn, (reverse ? std::vector<int>{1} : std::vector<int>{1, 2})) << reverse;
    // The queue is local to this pass of the loop, so the pointer must not outlive it.
    growing = nullptr;
  }
}

// Positions count in drawing order; a range past the end stops at the last item.
TEST(RenderQueue, DrawRangeInDrawingOrder) {
  // With 0 to 4 stored, a reversed queue draws 4, 3, 2, 1, 0, so positions 1 and 2 are the numbers
  // 3 and 2. The end is exclusive: 2 to 2 draws nothing, and neither does a range that begins past
  // the last item.
  struct Row {
    bool reverse;
    uint32_t begin, end;
    std::vector<int> order;
  } rows[] = {
      {false, 1, 3, {1, 2}}, {true, 1, 3, {3, 2}}, {false, 3, 9, {3, 4}},
      {true, 0, 5, {4, 3, 2, 1, 0}}, {false, 2, 2, {}}, {true, 7, 9, {}},
  };
  for (const Row& row : rows) {
    zuRenderQueue q(8);
    q.setReverse(row.reverse);
    for (int n = 0; n < 5; ++n) q.push(numbered(n), float(n));
    drawn.clear();
    q.drawRange(nullptr, row.begin, row.end, false);
    EXPECT_EQ(drawn, row.order) << row.reverse << " " << row.begin << "-" << row.end;
    EXPECT_EQ(q.count(), 5u);
  }
  zuRenderQueue q(8);
  for (int n = 0; n < 5; ++n) q.push(numbered(n), float(n));
  // Clearing after a range empties the whole queue, not just the part drawn: one item is drawn and
  // all five are gone.
  q.drawRange(nullptr, 0, 1, true);
  EXPECT_EQ(q.count(), 0u);
}

// The quicksort's key sequence is std::stable_sort's, and every entry keeps its own key.
TEST(RenderQueue, SortGivesAscendingKeys) {
  // A fixed seed gives the engine the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(74);
  std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
  // Five possible values over 1,000 entries make long runs of ties, which a quicksort's partition
  // has to get through without leaving its range.
  std::uniform_int_distribution<int> fewValues(0, 4);
  struct Row {
    const char* what;
    std::vector<float> keys;
  };
  // The empty key lists are filled below by row index, so the order of these rows must agree with
  // those loops.
  std::vector<Row> rows = {{"10,000 random", {}}, {"1,000 tied", {}}, {"1,000 equal", std::vector<float>(1000, 2.5f)},
                           {"ascending", {}},     {"descending", {}}, {"one", {7.0f}},
                           {"two", {2.0f, 1.0f}}};
  for (int i = 0; i < 10000; ++i) rows[0].keys.push_back(spread(random));
  for (int i = 0; i < 1000; ++i) rows[1].keys.push_back(float(fewValues(random)) - 2.0f);
  for (int i = 0; i < 3000; ++i) rows[3].keys.push_back(float(i) * 0.5f);
  for (int i = 0; i < 3000; ++i) rows[4].keys.push_back(float(3000 - i));
  for (const Row& row : rows) {
    // The capacity equals the longest row, so no push is refused and the sizes can be compared
    // directly.
    zuRenderQueue q(10000);
    for (size_t i = 0; i < row.keys.size(); ++i) q.push(numbered(int(i)), row.keys[i]);
    q.sort();
    std::vector<float> expected = row.keys;
    std::stable_sort(expected.begin(), expected.end());
    // Only the key sequence is compared with the stable sort. Entries with equal keys may come out
    // in any order, so their numbers are left out of this check.
    EXPECT_EQ(sortValues(q), expected) << row.what;
    // Sorting the pairs by number, which is unique within a row, puts the entries back in push
    // order. Entry i must then have number i and its original key, which catches an entry lost,
    // doubled or parted from its key.
    std::vector<std::pair<int, float>> kept;
    for (uint32_t i = 0; i < q.count(); ++i) kept.emplace_back(numberOf(q.items()[i]), q.items()[i].sortValue);
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), row.keys.size()) << row.what;
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].first, int(i)) << row.what;
      EXPECT_EQ(kept[i].second, row.keys[i]) << row.what;
    }
  }
}

// A value that is no number is reported once per push and stored at the end of the range it leans
// to (a NaN at +FLT_MAX), so the sort orders it with the rest and stays inside the queue.
TEST(RenderQueue, NaNAndInfinitiesAreStoredAsTheExtremes) {
  // The negated NaN differs only in its sign bit and must still go to +FLT_MAX; only the
  // infinities follow their sign. The rows with ±FLT_MAX itself are finite, so they are stored
  // without a report.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Row {
    float pushed, stored;
    int lines;
  } rows[] = {
      {nan, FLT_MAX, 1}, {-nan, FLT_MAX, 1}, {inf, FLT_MAX, 1}, {-inf, -FLT_MAX, 1},
      {FLT_MAX, FLT_MAX, 0}, {-FLT_MAX, -FLT_MAX, 0}, {0.5f, 0.5f, 0},
  };
  for (const Row& row : rows) {
    zuRenderQueue q(1);
    CapturedLog log;
    q.push(numbered(0), row.pushed);
    ASSERT_EQ(q.count(), 1u);
    EXPECT_EQ(q.items()[0].sortValue, row.stored) << row.pushed;
    EXPECT_EQ(log.count(zuLOG_ERROR, kNotFinite), row.lines) << row.pushed;
  }

  // NaNs in every place the pivot may fall, among finite values and infinities.
  zuRenderQueue q(64);
  CapturedLog log;
  // Six NaNs and two infinities make the eight reports. After sorting, -inf has become the single
  // -FLT_MAX in front, the four finite values follow, and the NaNs and +inf form the seven
  // +FLT_MAX at the end.
  const float pushed[] = {nan, 3.0f, nan, -inf, 1.0f, nan, inf, nan, 2.0f, nan, -1.0f, nan};
  for (float v : pushed) q.push(numbered(0), v);
  EXPECT_EQ(log.count(zuLOG_ERROR, kNotFinite), 8);
  q.sort();
  const std::vector<float> expected = {-FLT_MAX, -1.0f,   1.0f,    2.0f,    3.0f,    FLT_MAX,
                                       FLT_MAX,  FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  EXPECT_EQ(sortValues(q), expected);
}

// The set's masks: which queues a mask draws, counts and sorts, in index order.
TEST(RenderQueueSet, MasksAndCounts) {
  // Two items go into each of the eleven queues: queues 0 to 3 are the static group with 8 items,
  // queues 4 to 10 the dynamic group with 14.
  zuRenderQueueSet set(4);
  for (uint32_t i = 0; i < zuRenderQueueSet::kQueueCount; ++i) {
    EXPECT_EQ(set.queue(i).capacity(), 4u);
    // The larger sort value is pushed first, so the drawing order below comes out right only if
    // sortAll really sorted each queue.
    set.push(numbered(int(i) * 10 + 1), i, 1.0f);
    set.push(numbered(int(i) * 10), i, 0.0f);
  }
  EXPECT_EQ(set.countStatic(), 8u);
  EXPECT_EQ(set.countDynamic(), 14u);
  {
    CapturedLog log;
    // Index 11 is one past the last queue. The push must be reported and dropped, leaving the
    // total at 22.
    set.push(numbered(99), 11, 0.0f);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> index < kQueueCount"), 1);
    EXPECT_EQ(set.countStatic() + set.countDynamic(), 22u);
  }
  set.sortAll();
  drawn.clear();
  set.drawStatic(nullptr, false);
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 10, 11, 20, 21, 30, 31}));
  // Reversing turns the order within each queue but not the order of the queues, so the dynamic
  // group begins 41, 40 and then 51, 50.
  set.setReverse(true);
  for (uint32_t i = 0; i < zuRenderQueueSet::kQueueCount; ++i) EXPECT_TRUE(set.queue(i).reverse()) << i;
  drawn.clear();
  set.drawDynamic(nullptr, true);
  EXPECT_EQ(drawn, (std::vector<int>{41, 40, 51, 50, 61, 60, 71, 70, 81, 80, 91, 90, 101, 100}));
  EXPECT_EQ(set.countDynamic(), 0u);
  EXPECT_EQ(set.countStatic(), 8u);
  drawn.clear();
  // The dynamic queues were emptied by the draw before, so drawing everything gives just the
  // static items, still reversed.
  set.drawAll(nullptr, false);
  EXPECT_EQ(drawn, (std::vector<int>{1, 0, 11, 10, 21, 20, 31, 30}));
  set.clearCounts();
  EXPECT_EQ(set.countStatic(), 0u);
}

// Ranges over the masked queues laid end to end.
TEST(RenderQueueSet, DrawRangeMasked) {
  // Mask 0x24 has bits 2 and 5 set, so positions 0 to 2 fall in queue 2 and 3 to 7 in queue 5; the
  // range 2 to 6 is 22, 50, 51, 52. Reversed, each queue turns round in its own place, so position
  // 2 is 20 and queue 5 follows from 54. Mask 0xA4 adds queue 7, whose item is position 8. Queues
  // outside the mask take up no positions: with 0x20, position 0 is already 50.
  struct Row {
    const char* what;
    uint32_t mask, begin, end;
    bool reverse;
    std::vector<int> order;
  } rows[] = {
      // Queue 2 holds 20, 21, 22 and queue 5 holds 50 to 54; queue 7 holds 70.
      {"across two queues", 0x24, 2, 6, false, {22, 50, 51, 52}},
      {"reversed", 0x24, 2, 6, true, {20, 54, 53, 52}},
      {"all of both", 0x24, 0, 8, false, {20, 21, 22, 50, 51, 52, 53, 54}},
      {"past the end", 0xA4, 7, 20, false, {54, 70}},
      {"inside the second", 0x24, 4, 6, false, {51, 52}},
      {"empty", 0x24, 3, 3, false, {}},
      {"masked out", 0x20, 0, 2, false, {50, 51}},
      {"static group", zuRenderQueueSet::kStaticMask, 1, 3, false, {21, 22}},
      {"other group", zuRenderQueueSet::kDynamicMask, 4, 7, false, {54, 70}},
  };
  for (const Row& row : rows) {
    zuRenderQueueSet set(8);
    set.setReverse(row.reverse);
    for (int n = 0; n < 3; ++n) set.push(numbered(20 + n), 2, float(n));
    for (int n = 0; n < 5; ++n) set.push(numbered(50 + n), 5, float(n));
    set.push(numbered(70), 7, 0.0f);
    drawn.clear();
    set.drawRangeMasked(nullptr, row.mask, row.begin, row.end, false);
    EXPECT_EQ(drawn, row.order) << row.what;
  }

  // The group ranges take their group's mask; `clear` empties only the queues the range drew from.
  zuRenderQueueSet set(8);
  for (int n = 0; n < 3; ++n) set.push(numbered(20 + n), 2, float(n));
  for (int n = 0; n < 5; ++n) set.push(numbered(50 + n), 5, float(n));
  set.push(numbered(70), 7, 0.0f);
  drawn.clear();
  set.drawStaticRange(nullptr, 0, 2, false);
  // In the dynamic group, queue 5 takes positions 0 to 4 and queue 7 position 5, so 4 to 6 draws
  // 54 and 70. Both queues are then emptied completely, the undrawn 50 to 53 included, while queue
  // 2 keeps its items because the static range was drawn without clearing.
  set.drawDynamicRange(nullptr, 4, 6, true);
  EXPECT_EQ(drawn, (std::vector<int>{20, 21, 54, 70}));
  EXPECT_EQ(set.queue(2).count(), 3u);
  EXPECT_EQ(set.queue(5).count(), 0u);
  EXPECT_EQ(set.queue(7).count(), 0u);
}

// The rows set several flags at once to pin which one wins. The geometry cache (10) beats
// everything, then opaque (3 static, 9 not), then alpha test (2 static, 8 not). Skinned with
// instanced gives 7 even for a static object, so being static does not by itself lead to one of
// the queues 0 to 3.
TEST(RenderQueueIndex, FirstRuleThatApplies) {
  struct Case {
    bool alphaTest, opaque, geometryCache, staticObject, skinned, instanced;
    uint32_t index;
  } cases[] = {
      {true, true, true, true, true, true, 10},      {true, true, false, true, false, false, 3},
      {false, true, false, false, true, true, 9},    {true, false, false, true, true, false, 2},
      {true, false, false, false, false, false, 8},  {false, false, false, true, true, true, 7},
      {false, false, false, false, true, false, 5},  {false, false, false, true, false, true, 1},
      {false, false, false, true, false, false, 0},  {false, false, false, false, false, true, 6},
      {false, false, false, false, false, false, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zuSelectRenderQueueIndex(c.alphaTest, c.opaque, c.geometryCache, c.staticObject, c.skinned, c.instanced),
              c.index)
        << c.alphaTest << c.opaque << c.geometryCache << c.staticObject << c.skinned << c.instanced;
}

// Number 24 follows directly after the last name checked and must answer a fixed text, not null or
// a read past the names.
TEST(RenderPhaseName, NamesAndTheUndefined) {
  EXPECT_STREQ(zuRenderPhaseName(0), "COLLECTING");
  EXPECT_STREQ(zuRenderPhaseName(7), "RENDER_TO_GBUFFER");
  EXPECT_STREQ(zuRenderPhaseName(21), "SETUP");
  EXPECT_STREQ(zuRenderPhaseName(23), "USERDEFINE_START");
  EXPECT_STREQ(zuRenderPhaseName(24), "(UNDEFINED)");
}

// The tests' pass objects make every built-in mesh shader on the device (the pixel shaders still to
// come answered by their stand-ins), answer a number they lack with null and its line, and fill every
// field of the shared resource table the pass fills.
using PassResourcesTest = GfxDeviceTest;

TEST_F(PassResourcesTest, EveryMeshShaderIsMadeAndEveryTableFieldFilled) {
  PassResources resources(device_);
  zuSceneCommonResourceHolder* common = resources.table()->sceneCommonResources;
  // Compares addresses: the table must point at the very holder the resources object owns, not at
  // another one.
  ASSERT_EQ(common, &resources.common());
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kVertexShaderCount; ++n) EXPECT_NE(common->getVertexShader(n), nullptr) << n;
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kHullShaderCount; ++n) EXPECT_NE(common->getHullShader(n), nullptr) << n;
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kDomainShaderCount; ++n) EXPECT_NE(common->getDomainShader(n), nullptr) << n;
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kComputeShaderCount; ++n) EXPECT_NE(common->getComputeShader(n), nullptr) << n;
  EXPECT_NE(common->getGeometryShader(0), nullptr);
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kPixelShaderCount; ++n) EXPECT_NE(common->getPixelShader(n), nullptr) << n;
  EXPECT_NE(common->getPixelShader(7), common->getPixelShader(4));   // the shadow passes have their own
  EXPECT_NE(common->getPixelShader(10), common->getPixelShader(3));  // the movie, colour-only and
  EXPECT_NE(common->getPixelShader(12), common->getPixelShader(3));  // refraction have their own
  EXPECT_NE(common->getPixelShader(11), common->getPixelShader(3));
  // Every pointer field but the one the pass leaves null (24), in the table's order.
  const zuPBRSharedResources& t = *resources.table();
  // Leaves out position 24, the reserved field, so the light manager is entry 24 of this list but
  // field 25 of the table. The message below adds one from there on to name the right field.
  const void* fields[] = {t.sceneCommonResources, t.renderStates, t.device, t.everyFrameConstants, t.shadowConstants,
                          t.singleShadowConstants[0], t.singleShadowConstants[1], t.singleShadowConstants[2],
                          t.singleShadowConstants[3], t.gBufferFramebuffer, t.compositeAlphaFramebuffer,
                          t.varianceShadowFramebuffer, t.forwardFramebuffer, t.forwardWithIdFramebuffer,
                          t.occlusionQueryFramebuffer[0], t.occlusionQueryFramebuffer[1], t.tmpMainFramebuffer,
                          t.radianceCubeMap, t.irradianceCubeMap, t.refractionTexture, t.linearDepth, t.brdfLut,
                          t.ssShadowTexture, t.ssaoTexture, t.lightManager};
  for (size_t i = 0; i < std::size(fields); ++i) EXPECT_NE(fields[i], nullptr) << "field " << (i < 24 ? i : i + 1);
  EXPECT_EQ(t.reserved, nullptr);
  // Captures from here on, so just the failed lookup's line is counted and nothing logged while
  // the resources were made.
  CapturedLog log;
  EXPECT_EQ(common->getVertexShader(42), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuSceneCommonResourceHolder::getVertexShader(42)> is failed."), 1);
}

}  // namespace
