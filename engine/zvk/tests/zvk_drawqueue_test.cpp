// The draw queue's batching, state, culling and conversion rules, seen through its internal object.
// Both engine test binaries run them from one compile: they use only the interface the two builds
// share. What differs in the game's build is checked in zvk_drawqueue_build_test.cpp.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "engine/zvk/src/zvk_debugfont.h"
#include "engine/zvk/src/zvk_drawqueue_internal.h"
#include "zu/pack/packformat.h"
#include "engine/zvk/tests/zvk_drawqueue_fixture.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::DrawQueue;
using zvk::DrawQueueImpl;
using zvk::testing::BatchRange;
using zvk::testing::DrawQueueTest;
using zvk::testing::kSizeOneLefts;
using zvk::testing::kWhite;
using zvk::testing::mainQuadLefts;
using zvk::testing::quad;
using zvk::testing::ZvkTest;
using Vertex = DrawQueue::Vertex;

// The index that ends one strip and starts the next. It stands apart from real vertex numbers
// because a work set holds 2730 vertices at most, so the highest number in use is 2729.
constexpr uint16_t R = 0xFFFF;

// A zigzag of points inside the clip volume, so culling under the starting identity view keeps it.
// Neighbours differ in x (-0.5, then -0.4), so the strip has no repeated vertices and cannot be
// taken for joined quads: N points are queued as N vertices and N indices, which the overflow
// counts rely on.
std::vector<Vertex> strip(int count, float z = 0.5f) {
  std::vector<Vertex> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) v[size_t(i)] = {-0.5f + float(i % 2) * 0.1f, float(i % 3) * 0.1f, z, 0, 0, kWhite};
  return v;
}

// ---- batch breaks ----

struct BreakCase {
  const char* what;
  // Gets the fixture for its ready-made primitives and the queue for its state setters, and runs
  // them in drawing order.
  std::function<void(DrawQueueTest&, DrawQueue&)> calls;
  // Expected {first index, index count} of each batch. The restart index between two batches
  // belongs to neither, so {0,4} is followed by {5,4}, with index 4 left out.
  std::vector<BatchRange> batches;
};

class DrawQueueBreaks : public DrawQueueTest, public ::testing::WithParamInterface<BreakCase> {};

// batches() closes the open batch before listing, so the last primitive of a case is counted
// without a flush.
TEST_P(DrawQueueBreaks, GroupsPrimitivesByState) {
  const BreakCase& c = GetParam();
  c.calls(*this, *queue_);
  EXPECT_EQ(batches(), c.batches) << c.what;
}

// Doubles x and y. The fixture's quad then reaches 0.2 instead of 0.1 and is still in view, so the
// view-projection case sees a batch break and not a culled quad.
const float kOther[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawQueueBreaks,
    ::testing::Values(
        BreakCase{"the same values again close nothing",
                  [](DrawQueueTest& t, DrawQueue& q) {
                    // Both quads share one batch: 4 indices, a restart index and 4 more make the 9
                    // of {0,9}. The setters between them repeat the values in force, the full 64
                    // by 64 target among them.
                    t.tri();
                    q.setBlendFunc(DrawQueue::BLEND_NONE);
                    q.setViewport({0, 0, 64, 64, 0.0f, 1.0f});
                    q.setScissor({0, 0, 64, 64});
                    q.setViewProjection(kIdentity);
                    q.setColorWriteMask(15);
                    t.tri();
                  },
                  {{0, 9}}},
        BreakCase{"a changed value and the first again make three batches",
                  [](DrawQueueTest& t, DrawQueue& q) {
                    // Going back to the first blend function does not reopen the first batch,
                    // since the primitives must keep their drawing order. Three quads therefore
                    // give ranges that start at 0, 5 and 10.
                    t.tri();
                    q.setBlendFunc(DrawQueue::BLEND_ALPHA);
                    t.tri();
                    q.setBlendFunc(DrawQueue::BLEND_NONE);
                    t.tri();
                  },
                  {{0, 4}, {5, 4}, {10, 4}}},
        BreakCase{"sampler state and aspect flag close nothing",
                  [](DrawQueueTest& t, DrawQueue& q) {
                    // A sampler state matters to the slot a texture takes, and these quads have no
                    // texture. The aspect flag makes no difference to an orthographic view such as
                    // the identity in force here.
                    t.tri();
                    q.setSamplerState(zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE);
                    q.setAdjustAspectRatio(false);
                    t.tri();
                  },
                  {{0, 9}}},
        BreakCase{"line strips share a batch", [](DrawQueueTest& t, DrawQueue&) { t.line(), t.line(); }, {{0, 5}}},
        BreakCase{"a triangle strip after a line strip opens a batch",
                  [](DrawQueueTest& t, DrawQueue&) { t.line(), t.tri(); }, {{0, 2}, {3, 4}}},
        BreakCase{"viewport", [](DrawQueueTest& t, DrawQueue& q) { t.tri(), q.setViewport({0, 0, 32, 32, 0, 1}), t.tri(); },
                  {{0, 4}, {5, 4}}},
        BreakCase{"scissor", [](DrawQueueTest& t, DrawQueue& q) { t.tri(), q.setScissor({1, 1, 8, 8}), t.tri(); },
                  {{0, 4}, {5, 4}}},
        BreakCase{"colour write mask", [](DrawQueueTest& t, DrawQueue& q) { t.tri(), q.setColorWriteMask(7), t.tri(); },
                  {{0, 4}, {5, 4}}},
        BreakCase{"alpha scale", [](DrawQueueTest& t, DrawQueue& q) { t.tri(), q.setAlphaScale(0.5f), t.tri(); },
                  {{0, 4}, {5, 4}}},
        BreakCase{"cull mode", [](DrawQueueTest& t, DrawQueue& q) { t.tri(), q.setCullMode(zvkCullMode::NONE), t.tri(); },
                  {{0, 4}, {5, 4}}},
        BreakCase{"depth state",
                  [](DrawQueueTest& t, DrawQueue& q) { t.tri(), q.setDepthState(DrawQueue::DEPTH_TEST), t.tri(); },
                  {{0, 4}, {5, 4}}},
        BreakCase{"colour correction",
                  [](DrawQueueTest& t, DrawQueue& q) {
                    // Swaps red and green, so the correction rows differ from the identity rows
                    // the queue starts with.
                    t.tri(), q.setColorCorrect({0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}), t.tri();
                  },
                  {{0, 4}, {5, 4}}},
        BreakCase{"view-projection", [](DrawQueueTest& t, DrawQueue& q) { t.tri(), q.setViewProjection(kOther), t.tri(); },
                  {{0, 4}, {5, 4}}},
        BreakCase{"camera",
                  [](DrawQueueTest& t, DrawQueue&) { t.tri(), t.q_->setCameraImpl({1, 2, 3}, 0.5f), t.tri(); },
                  {{0, 4}, {5, 4}}}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return "Case" + std::to_string(info.index); });

// Vertices are numbered on through the work set, not from 0 for each strip. The restart index is
// also put in where the topology changes from lines to triangles, although the new batch starts
// after it.
TEST_F(DrawQueueTest, StripsAreJoinedByRestartIndices) {
  line();
  line();
  tri();
  EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, R, 2, 3, R, 4, 5, 6, 7}));
}

// Quads strung into one strip by giving each quad's last corner and the next quad's first twice.
std::vector<Vertex> joinedQuads(int count, bool repeatJoins = true) {
  // N quads come to 4N + 2(N - 1) vertices: 16 for three quads, 2728 for 455. With repeatJoins
  // false the count is the same, but the vertex before each later quad is a stray point instead of
  // that quad's first corner, so the joins are no longer degenerate repeats.
  std::vector<Vertex> v;
  for (int q = 0; q < count; ++q) {
    // A step of 0.001 gives each quad its own place while keeping even 455 of them in view: the
    // last one starts near x = -0.446.
    auto corners = quad(-0.9f + 0.001f * float(q), 0.0f);
    if (q != 0) v.push_back(repeatJoins ? corners[0] : quad(0.5f, 0.5f)[1]);
    v.insert(v.end(), corners.begin(), corners.end());
    if (q + 1 != count) v.push_back(corners[3]);
  }
  return v;
}

// The 16 vertices sent shrink to 12, as the repeated ones are dropped, and the topology becomes 3,
// a triangle list. Each quad a, b, c, d is indexed a b c, c b d, which keeps the winding its two
// triangles had in the strip.
TEST_F(DrawQueueTest, AJoinedStripIsQueuedAsItsQuads) {
  tri();
  const std::vector<Vertex> strip = joinedQuads(3);
  queue_->drawTriStrip(strip.data(), int32_t(strip.size()), nullptr);
  EXPECT_EQ(q_->vertices.size(), 4u + 12u);
  EXPECT_EQ(q_->topology, 3);
  // The strip's batch ends at 3; the list's batch starts one index on, at 5.
  EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 3, R, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11, 12, 13, 14, 14,
                                              13, 15}));
  tri();   // a strip after the list starts past a restart index again
  // The list's 3 × 6 = 18 indices run from 5 to 22. Indices 4 and 23 are restart indices outside
  // the batches, so the last strip starts at 24.
  EXPECT_EQ(batches(), (std::vector<BatchRange>{{0, 4}, {5, 18}, {24, 4}}));
}

// One vertex of each join differs from the corner it should repeat, so dropping it would change
// what is drawn. All 16 vertices stay and the topology is 4, a triangle strip.
TEST_F(DrawQueueTest, AStripWhoseJoinsDoNotRepeatStaysAStrip) {
  const std::vector<Vertex> strip = joinedQuads(3, false);
  queue_->drawTriStrip(strip.data(), int32_t(strip.size()), nullptr);
  EXPECT_EQ(q_->vertices.size(), strip.size());
  EXPECT_EQ(q_->topology, 4);
}

// A joined strip is culled by the box of its quads' corners: whole when outside, kept whole when
// only its last quad is inside.
TEST_F(DrawQueueTest, AJoinedStripIsCulledByItsQuads) {
  std::vector<Vertex> joined = joinedQuads(20);
  // Moves the quads to x = 1.1 and beyond, past the right edge of the volume at 1, so the first
  // draw queues nothing.
  for (Vertex& v : joined) v.x += 2.0f;
  queue_->drawTriStrip(joined.data(), int32_t(joined.size()), nullptr);
  EXPECT_EQ(q_->vertices.size(), 0u);
  for (size_t i = joined.size() - 4; i < joined.size(); ++i) joined[i].x -= 1.5f;
  // The corner repeated ahead of the last quad has to move with it. If it stayed behind, the join
  // would no longer repeat and the strip would be queued as its 118 vertices instead of 20 × 4.
  joined[joined.size() - 5].x -= 1.5f;   // the repeated corner of the join
  queue_->drawTriStrip(joined.data(), int32_t(joined.size()), nullptr);
  EXPECT_EQ(q_->vertices.size(), 20u * 4u);
}

// A strip of 2728 vertices fits an empty work set but not the 2730 - 2000 = 730 vertices left in
// this one. As quads it can be divided: 182 quads take 728 of them, and the remaining 455 - 182 =
// 273 start the next set with 273 × 4 vertices and 273 × 6 indices.
TEST_F(DrawQueueTest, AJoinedStripIsSplitBetweenWorkSetsAtAQuad) {
  std::vector<Vertex> wide = strip(2000);
  queue_->drawTriStrip(wide.data(), int32_t(wide.size()), nullptr);
  const std::vector<Vertex> joined = joinedQuads(455);   // 2728 vertices: 1820 as quads
  queue_->drawTriStrip(joined.data(), int32_t(joined.size()), nullptr);
  // 730 free vertices hold 182 quads; the other 273 go to the next work set.
  EXPECT_TRUE(q_->workSets[0].inFlight);
  EXPECT_EQ(q_->currentWorkSet, 1);
  EXPECT_EQ(q_->vertices.size(), 273u * 4u);
  EXPECT_EQ(q_->indices.size(), 273u * 6u);
}

// ---- texture slots ----

struct SlotCase {
  const char* what;
  std::vector<int> textures;   // index into the fixture's textures per quad; -1 none; 10 + i: texture i after a
                               // point-sampling sampler state
  std::vector<BatchRange> batches;
  // Expected slot of each quad as its vertices carry it, -2 for an untextured quad. The runs below
  // name the untextured slot -1 instead.
  std::vector<int> slots;
  // Per batch: the stage of its pipeline (only the textures it binds are read) and its runs of one
  // slot, each drawn by itself (none: the batch is one draw).
  std::vector<DrawQueueImpl::PixelStage> stages;
  // Each run is {first index, index count, slot}. A restart index between two quads of the same
  // run is counted in it; one between two runs belongs to neither.
  std::vector<std::vector<zvk::SlotRun>> runs;
};

class DrawQueueSlots : public DrawQueueTest, public ::testing::WithParamInterface<SlotCase> {};

// A point-sampling entry changes the sampler state for the quads after it too, as nothing sets it
// back. The helpers close the open batch again each time they are called, which adds nothing once
// it is closed, so their order does not matter.
TEST_P(DrawQueueSlots, SharesFourTexturesPerBatch) {
  const SlotCase& c = GetParam();
  for (int t : c.textures) {
    if (t >= 10) queue_->setSamplerState(zvkFilter::POINT, zvkAddressMode::REPEAT);
    tri(t < 0 ? nullptr : textures_[t % 10].get());
  }
  EXPECT_EQ(quadSlots(), c.slots) << c.what;
  EXPECT_EQ(batches(), c.batches) << c.what;
  EXPECT_EQ(stages(), c.stages) << c.what;
  EXPECT_EQ(runs(), c.runs) << c.what;
}

// The stage follows from how the batch is drawn, not just from its number of textures. A batch
// split into runs uses the one-texture stage even with four textures bound in turn; the
// four-texture stage is for a batch with too many runs to keep.
constexpr auto kFour = DrawQueueImpl::kFourTextures, kOne = DrawQueueImpl::kOneTexture,
               kNone = DrawQueueImpl::kNoTexture;

// Quads of textures 0 and 1 in turn, as many as make `runs` runs.
std::vector<int> alternating(int runs) {
  // Every quad changes slot, so the number of quads equals the number of runs. Texture 0 comes
  // first and takes slot 0, texture 1 takes slot 1, and the same list therefore serves as the
  // expected slots.
  std::vector<int> out;
  for (int i = 0; i < runs; ++i) out.push_back(i % 2);
  return out;
}
// Their runs, a quad each.
std::vector<zvk::SlotRun> alternatingRuns(int runs) {
  // A quad takes 4 indices and a restart index, so run i starts at 5i. The sixteenth starts at 75
  // and ends at 79, the length of its batch.
  std::vector<zvk::SlotRun> out;
  for (int i = 0; i < runs; ++i) out.push_back({uint16_t(5 * i), 4, int16_t(i % 2)});
  return out;
}

// In the case of seven quads the batch has 7 × 5 - 1 = 34 indices. The first two quads share slot
// 0 and form {0,9,0}, covering their restart index at 4; index 9 separates them from the
// untextured run {10,4,-1} and is in no run. A batch with a single texture keeps no runs, because
// the one-texture stage also draws its untextured quads.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawQueueSlots,
    ::testing::Values(SlotCase{"untextured", {-1, -1}, {{0, 9}}, {-2, -2}, {kNone}, {{}}},
                      SlotCase{"one texture among untextured quads", {-1, 0, -1, 0}, {{0, 19}}, {-2, 0, -2, 0}, {kOne},
                               {{}}},
                      SlotCase{"four textures, one batch, one run a slot in turn",
                               {0, 1, 2, 3, 0},
                               {{0, 24}},
                               {0, 1, 2, 3, 0},
                               {kOne},
                               {{{0, 4, 0}, {5, 4, 1}, {10, 4, 2}, {15, 4, 3}, {20, 4, 0}}}},
                      SlotCase{"the fifth texture opens a batch in slot 0",
                               {0, 1, 2, 3, 4},
                               {{0, 19}, {20, 4}},
                               {0, 1, 2, 3, 0},
                               {kOne, kOne},
                               {{{0, 4, 0}, {5, 4, 1}, {10, 4, 2}, {15, 4, 3}}, {}}},
                      SlotCase{"another sampler takes a second slot", {0, 10}, {{0, 9}}, {0, 1}, {kOne},
                               {{{0, 4, 0}, {5, 4, 1}}}},
                      SlotCase{"consecutive quads of one slot are one run, their restart index in it; untextured "
                               "quads run apart",
                               {0, 0, -1, 1, 1, -1, 0},
                               {{0, 34}},
                               {0, 0, -2, 1, 1, -2, 0},
                               {kOne},
                               {{{0, 9, 0}, {10, 4, -1}, {15, 9, 1}, {25, 4, -1}, {30, 4, 0}}}},
                      SlotCase{"as many runs as are kept", alternating(16), {{0, 79}}, alternating(16), {kOne},
                               {alternatingRuns(16)}},
                      SlotCase{"more runs than are kept: drawn whole by the four-slot stage",
                               alternating(17),
                               {{0, 84}},
                               alternating(17),
                               {kFour},
                               {{}}}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return "Case" + std::to_string(info.index); });

// One draw of a submitted work set as its replay makes it: the pixel stage and the texture bound
// for it (-1 none; either as the draws before left it when the draw binds none), its index range,
// and whether the batch's constants went to its pipeline just before it.
struct ReplayedDraw {
  // Taken from the pipeline cache entry whose pipeline the draw uses; kPixelStageCount when no
  // entry matches.
  DrawQueueImpl::PixelStage stage;
  int texture;
  uint32_t first, count;
  // Expected just at the first draw of each pipeline within the batch, since the constants are the
  // same for all of the batch's runs.
  bool pushed;
  bool operator==(const ReplayedDraw&) const = default;
};

// Lets a failed comparison print the draws by their fields.
std::ostream& operator<<(std::ostream& os, const ReplayedDraw& d) {
  return os << "{stage " << d.stage << ", texture " << d.texture << ", " << d.first << "," << d.count
            << (d.pushed ? ", pushed}" : "}");
}

TEST_F(DrawQueueTest, ABatchOfSeveralTexturesIsReplayedAsItsRunsOfOneSlot) {
  for (int t : {0, 0, -1, 1, 2, 3, -1, 0}) tri(t < 0 ? nullptr : textures_[t].get());
  // The constants are copied by value before the flush. The batch has to be closed first, as it is
  // not in the work set's list until then.
  const zvk::ConstantBlock constants = [&] {
    q_->closeBatch(false);
    return q_->workSets[0].batches[0].constants;
  }();
  queue_->flush();
  queue_->waitAll();
  const zvk::CommandStream& stream = q_->workSets[0].commandBuffer->dx11.stream;
  std::vector<ReplayedDraw> draws;
  // These three carry over from command to command in the way bound state does. A draw that names
  // no pipeline or no descriptor set is recorded with what the commands before it left in place.
  const zvk::PipelineDX11* pipeline = nullptr;
  int texture = -1;
  bool pushed = false;
  for (const zvk::Command& command : stream.commands()) {
    if (const auto* push = std::get_if<zvk::CmdPushConstants>(&command)) {
      EXPECT_EQ(std::memcmp(stream.resolve(push->data), &constants, sizeof(constants)), 0);
      pushed = true;
      pipeline = push->pipeline;   // checked against the draw's below
      continue;
    }
    const auto* draw = std::get_if<zvk::CmdDrawIndexed>(&command);
    if (!draw) continue;
    const zvk::DrawSetup setup = stream.drawSetup(draw->setup).expand();
    if (pushed) {
      // The draw right after a push has to name its pipeline itself, and the same one the
      // constants went to. Otherwise its shaders would read the constants of another pipeline.
      EXPECT_EQ(setup.pipeline, pipeline) << "constants pushed to another pipeline than drawn with";
    }
    if (setup.pipeline) pipeline = setup.pipeline;
    // A run needs just its own texture, hence one item where a batch drawn whole would need
    // several. 99 stays when the bound texture is none of the fixture's five, so a wrong binding
    // shows up as a mismatch.
    if (setup.setCount) {
      const zvkDescriptorItem& item = setup.sets[0].set->items()[0];
      EXPECT_EQ(item.count, 1u);
      texture = 99;
      for (int i = 0; i < 5; ++i)
        if (item.textures[0] == textures_[i].get()) texture = i;
    }
    DrawQueueImpl::PixelStage stage = DrawQueueImpl::kPixelStageCount;
    for (const auto& [key, cached] : q_->pipelineCache)
      if (&cached->dx11 == pipeline) stage = DrawQueueImpl::PixelStage(key.pixelStage);
    draws.push_back({stage, texture, draw->firstIndex, draw->indexCount, pushed});
    pushed = false;
  }
  // Eight quads start at indices 0, 5, 10 up to 35, and the first two merge into one run of 9. The
  // constants are pushed once for the one-texture pipeline and once for the untextured one. The
  // second untextured draw still shows texture 3 because it binds none and the run before it left
  // that in place.
  const std::vector<ReplayedDraw> expected = {{kOne, 0, 0, 9, true},     // two quads of slot 0
                                              {kNone, 0, 10, 4, true},   // untextured: no texture bound
                                              {kOne, 1, 15, 4, false},  {kOne, 2, 20, 4, false},
                                              {kOne, 3, 25, 4, false},  {kNone, 3, 30, 4, false},
                                              {kOne, 0, 35, 4, false}};
  EXPECT_EQ(draws, expected);
}

// ---- overflow and refusal ----

struct OverflowCase {
  const char* what;
  int firstVertices;          // one strip of this many vertices
  int secondIndexCount;       // then an index list of this length over 4 vertices (0: a 4-vertex strip)
  // True when the second primitive would not fit beside the first but does fit in an empty work
  // set.
  bool submitted;             // the second primitive made the first work set go
  size_t verticesAfter, indicesAfter;
  bool refused;               // an error line and nothing of the second queued
};

class DrawQueueOverflow : public DrawQueueTest, public ::testing::WithParamInterface<OverflowCase> {};

// The limits are 2730 vertices and 13650 indices a work set, and a restart index counts towards
// the second. A primitive that goes over either limit makes the current set go and starts the next
// one; one too large for even an empty set is refused without submitting anything.
TEST_P(DrawQueueOverflow, SubmitsWhenTheArraysAreFull) {
  const OverflowCase& c = GetParam();
  CapturedLog log;
  std::vector<Vertex> first = strip(c.firstVertices);
  queue_->drawTriStrip(first.data(), c.firstVertices, nullptr);
  auto v = quad();
  if (c.secondIndexCount) {
    std::vector<uint16_t> list(size_t(c.secondIndexCount));
    // The long list keeps to the four vertices sent with it, so the index limit is reached while
    // the vertex array stays nearly empty.
    for (size_t i = 0; i < list.size(); ++i) list[i] = uint16_t(i % 4);
    q_->addPrimitive(4, v.data(), 4, list.data(), c.secondIndexCount, nullptr);
  } else {
    queue_->drawTriStrip(v.data(), 4, nullptr);
  }
  EXPECT_EQ(q_->currentWorkSet, c.submitted ? 1 : 0) << c.what;
  EXPECT_EQ(bool(q_->workSets[0].inFlight), c.submitted) << c.what;
  EXPECT_EQ(q_->vertices.size(), c.verticesAfter) << c.what;
  EXPECT_EQ(q_->indices.size(), c.indicesAfter) << c.what;
  EXPECT_EQ(log.startingWith("<zvk::DrawQueue> primitive too large").size(), c.refused ? 1u : 0u) << c.what;
  // Vertices and indices are written straight into the current work set's upload memory. Both
  // arrays must move to the new set's memory when the set changes, or new primitives would
  // overwrite data the submitted set is still to read.
  EXPECT_EQ(q_->vertices.data(), q_->workSets[q_->currentWorkSet].uploadVertices);
  EXPECT_EQ(q_->indices.data(), q_->workSets[q_->currentWorkSet].uploadIndices);
}

// 2726 + 4 vertices make 2730 with 2726 + 1 + 4 = 2731 indices. 4 + 1 + 13645 indices make 13650;
// one more submits the set, and the new one holds 13646 since its first primitive needs no restart
// index. In the last case the first strip is the one refused, and the 4 vertices left are those of
// the quad after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawQueueOverflow,
    ::testing::Values(OverflowCase{"2726 + 4 vertices fit exactly", 2726, 0, false, 2730, 2731, false},
                      OverflowCase{"2727 + 4 vertices go over", 2727, 0, true, 4, 4, false},
                      OverflowCase{"4 + 1 + 13645 indices fit exactly", 4, 13645, false, 8, 13650, false},
                      OverflowCase{"4 + 1 + 13646 indices go over", 4, 13646, true, 4, 13646, false},
                      OverflowCase{"13651 indices are refused", 4, 13651, false, 4, 4, true},
                      OverflowCase{"2731 vertices are refused", 2731, 0, false, 4, 4, true}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) { return "Case" + std::to_string(info.index); });

// A target with no render pass (a plain sampled texture as the colour attachment): the overflow
// submission cannot take the open batch, which is dropped with its line; batches closed earlier still go.
struct StuckCase {
  const char* what;
  bool closedBatchFirst;   // a quad drawn to the swap chain before switching targets
  // Chosen so that the strip fits and the quad after it does not: 2727 + 4 = 2731, or 4 + 2724 + 4
  // = 2732 when a quad was drawn first.
  int stripVertices;       // then a strip to the bad target, and a quad that overflows
  bool submitted;
};

class DrawQueueStuckOverflow : public DrawQueueTest, public ::testing::WithParamInterface<StuckCase> {};

// setAttachment accepts the texture; the failure comes when the batch is closed and its render
// pass is to be created. Dropping the open batch still has to empty the arrays, or the new quad
// would be written past their end.
TEST_P(DrawQueueStuckOverflow, DropsTheOpenBatchAndKeepsWithinTheArrays) {
  const StuckCase& c = GetParam();
  CapturedLog log;
  if (c.closedBatchFirst) tri();
  // Changing the target closes the batch of the quad drawn before, which is how that quad is out
  // of reach of the failure and can still be submitted.
  ASSERT_EQ(queue_->setAttachment(textures_[0].get(), nullptr), zvkSUCCESS);
  std::vector<Vertex> first = strip(c.stripVertices);
  queue_->drawTriStrip(first.data(), c.stripVertices, nullptr);
  auto v = quad();
  queue_->drawTriStrip(v.data(), 4, nullptr);
  EXPECT_GE(log.count(zuLOG_ERROR, "<zvk::DrawQueue> create renderPass is failed."), 1) << c.what;
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zvk::DrawQueue> the queued primitives could not be submitted and are dropped"), 1)
      << c.what;
  EXPECT_EQ(q_->currentWorkSet, c.submitted ? 1 : 0) << c.what;
  EXPECT_EQ(bool(q_->workSets[0].inFlight), c.submitted) << c.what;
  // Indices start again from 0 in both cases: in the emptied first set when there was nothing to
  // submit, in the second set when the earlier batch went.
  EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 3})) << c.what;   // only the new quad is queued
  EXPECT_EQ(q_->vertices.size(), 4u) << c.what;
  EXPECT_EQ(q_->vertices.data(), q_->workSets[q_->currentWorkSet].uploadVertices);
  EXPECT_EQ(q_->indices.data(), q_->workSets[q_->currentWorkSet].uploadIndices);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawQueueStuckOverflow,
                         ::testing::Values(StuckCase{"nothing closed before", false, 2727, false},
                                           StuckCase{"a closed batch before", true, 2724, true}),
                         [](const ::testing::TestParamInfo<StuckCase>& info) { return "Case" + std::to_string(info.index); });

// Each setBlendFunc call changes the function (the queue starts with BLEND_NONE and the loop sets
// BLEND_ALPHA first), so every quad is closed as a batch of its own. A work set holds 32; the 33rd
// close submits those and puts its batch first in the next set, along with its 4 indices.
TEST_F(DrawQueueTest, ThirtyThreeClosesSubmitTheFirstThirtyTwo) {
  for (int i = 0; i < 33; ++i) {
    tri();
    queue_->setBlendFunc(i % 2 ? DrawQueue::BLEND_NONE : DrawQueue::BLEND_ALPHA);
  }
  EXPECT_TRUE(q_->workSets[0].inFlight);
  EXPECT_EQ(q_->workSets[0].batchCount, 0u);
  EXPECT_EQ(q_->currentWorkSet, 1);
  EXPECT_EQ(q_->workSets[1].batchCount, 1u);
  EXPECT_EQ(q_->workSets[1].batches[0].indexCount, 4u);
}

// ---- clears ----

TEST_F(DrawQueueTest, ClearsGoIntoTheNextBatch) {
  const zvkClearValue color{{0.25f, 0.5f, 0.75f, 1.0f}};
  zvkClearValue depth{};
  depth.depthStencil.depth = 1.0f;

  queue_->flush();   // nothing queued, nothing pending: nothing submitted
  EXPECT_EQ(q_->currentWorkSet, 0);

  queue_->clear(nullptr, &depth);   // no depth attachment: dropped, nothing to submit
  queue_->flush();
  EXPECT_EQ(q_->currentWorkSet, 0);
  EXPECT_FALSE(q_->workSets[0].inFlight);

  queue_->clear(&color, &depth);   // a clear-only batch
  queue_->flush();
  EXPECT_EQ(q_->currentWorkSet, 1);
  // Submitting sets the batch count back to 0 but leaves the entries' contents, so the batch can
  // be examined through the array after the flush.
  const zvk::Batch& b = q_->workSets[0].batches[0];
  EXPECT_EQ(b.indexCount, 0u);
  EXPECT_EQ(b.clearColorFlag, 1);
  EXPECT_EQ(b.clearDepthFlag, 0);
  EXPECT_EQ(b.clearColor.color[2], 0.75f);
  // Both pending flags must be down after the clear went out, the one for the dropped depth clear
  // included. A flag left up would clear the target again with the next batch.
  EXPECT_EQ(q_->clearColorFlag + q_->clearDepthFlag, 0);
}

// ---- quads that draw what a clear would ----

struct ClearQuadCase {
  const char* what;
  // Runs after the first quad and before the full-screen one. It may change the queue's state, the
  // four corners or both.
  std::function<void(DrawQueue&, std::array<DrawQueue::ByteColorVertex, 4>&)> setUp;
  bool cleared;
  std::array<float, 4> value;   // the clear's value when cleared
};

class DrawQueueClearQuad : public DrawQueueTest, public ::testing::WithParamInterface<ClearQuadCase> {};

// The screen fade at full strength: an opaque quad over the unit screen in alpha blending. Only when
// every pixel of the target gets one value whatever it held is it queued as a clear, in its place.
TEST_P(DrawQueueClearQuad, IsQueuedAsAClearOnlyWhenItWritesOneValueEverywhere) {
  // The clear stays pending in the queue until the next batch takes it, so the test looks at the
  // queue's own flag and colour instead of at a batch.
  const ClearQuadCase& c = GetParam();
  // The corners span -1 to 1 in x and y, the whole clip volume under the identity view. The bytes
  // 51, 102 and 204 are 0.2, 0.4 and 0.8 as floats.
  std::array<DrawQueue::ByteColorVertex, 4> v = {{{-1, 1, 0, 0, 0, 51, 102, 204, 255},
                                                  {-1, -1, 0, 0, 1, 51, 102, 204, 255},
                                                  {1, 1, 0, 1, 0, 51, 102, 204, 255},
                                                  {1, -1, 0, 1, 1, 51, 102, 204, 255}}};
  queue_->setBlendFunc(DrawQueue::BLEND_ALPHA);
  queue_->setCullMode(zvkCullMode::NONE);
  tri();   // drawn before: the clear must come after it
  c.setUp(*queue_, v);
  queue_->drawTriStrip(v.data(), 4, nullptr);
  EXPECT_EQ(q_->clearColorFlag, c.cleared ? 1 : 0) << c.what;
  // 4 indices are those of the first quad alone; 9 are that quad, a restart index and the
  // full-screen quad drawn as usual.
  EXPECT_EQ(indices().size(), c.cleared ? 4u : 9u) << c.what;
  if (!c.cleared) return;
  // A clear takes effect ahead of its batch's primitives. If the first quad stayed in the open
  // batch, the clear would run before it and the quad would wrongly show.
  EXPECT_EQ(q_->workSets[q_->currentWorkSet].batchCount, 1u) << c.what << ": the quad before it was closed first";
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q_->clearColor.color[i], c.value[i], 1e-6f) << c.what << " channel " << i;
}

// The refused cases each change one thing: the result would depend on what the target holds,
// differ between pixels, miss part of the target, or be cut off by culling or a depth test. The
// scissor case is 60 rows high on a target of 64, so 4 rows would keep their old contents.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawQueueClearQuad,
    ::testing::Values(
        ClearQuadCase{"opaque, alpha-blended: its colour, alpha 0", [](auto&, auto&) {}, true, {0.2f, 0.4f, 0.8f, 0}},
        ClearQuadCase{"corners listed the other way round",
                      [](auto&, auto& v) { std::swap(v[1], v[2]); }, true, {0.2f, 0.4f, 0.8f, 0}},
        ClearQuadCase{"larger than the screen, colour corrected",
                      [](DrawQueue& q, auto& v) {
                        // Corners at x = ±3 still form a rectangle around the whole target;
                        // covering more than the screen is no obstacle.
                        for (auto& p : v) p.x *= 3;
                        // Worked through for (0.2, 0.4, 0.8): red takes the blue 0.8, green stays
                        // 0.4, and blue takes the red 0.2 plus 0.1, giving 0.3. The clear has to
                        // carry the corrected colour because no shader runs on it.
                        q.setColorCorrect({0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0.1f});
                      },
                      true,
                      {0.8f, 0.4f, 0.3f, 0}},
        ClearQuadCase{"translucent: blends with what is there",
                      [](auto&, auto& v) {
                        for (auto& p : v) p.a = 128;
                      },
                      false, {}},
        ClearQuadCase{"opaque by vertex, scaled down", [](DrawQueue& q, auto&) { q.setAlphaScale(0.5f); }, false, {}},
        ClearQuadCase{"no blending writes any alpha: alpha 0",
                      [](DrawQueue& q, auto& v) {
                        q.setBlendFunc(DrawQueue::BLEND_NONE);
                        // Without blending the alpha does not weigh the colour, so a quad with
                        // alpha 10 still replaces everything beneath it.
                        for (auto& p : v) p.a = 10;
                      },
                      true,
                      {0.2f, 0.4f, 0.8f, 0}},
        ClearQuadCase{"additive", [](DrawQueue& q, auto&) { q.setBlendFunc(DrawQueue::BLEND_ADD); }, false, {}},
        ClearQuadCase{"two colours", [](auto&, auto& v) { v[3].g = 0; }, false, {}},
        ClearQuadCase{"short of one edge", [](auto&, auto& v) { v[2].x = v[3].x = 0.99f; }, false, {}},
        ClearQuadCase{"not a rectangle", [](auto&, auto& v) { v[3].x = 2; }, false, {}},
        ClearQuadCase{"behind the far plane", [](auto&, auto& v) { for (auto& p : v) p.z = 1.5f; }, false, {}},
        ClearQuadCase{"viewport over half the target",
                      [](DrawQueue& q, auto&) { q.setViewport({0, 0, 32, 64, 0.0f, 1.0f}); }, false, {}},
        ClearQuadCase{"scissored", [](DrawQueue& q, auto&) { q.setScissor({0, 0, 64, 60}); }, false, {}},
        ClearQuadCase{"back faces culled", [](DrawQueue& q, auto&) { q.setCullMode(zvkCullMode::BACK); }, false, {}},
        ClearQuadCase{"depth tested", [](DrawQueue& q, auto&) { q.setDepthState(DrawQueue::DEPTH_TEST); }, false, {}},
        ClearQuadCase{"alpha not written", [](DrawQueue& q, auto&) { q.setColorWriteMask(7); }, false, {}}),
    [](const ::testing::TestParamInfo<ClearQuadCase>& info) { return "Case" + std::to_string(info.index); });

// Three flushes use sets 0, 1 and 2 and leave set 3 current. Waiting frees the sets but does not
// go back to set 0, so the order in which they are used goes on unbroken.
TEST_F(DrawQueueTest, WaitAllClearsFlightsAndKeepsTheCurrentSet) {
  for (int i = 0; i < 3; ++i) {
    tri();
    queue_->flush();
  }
  EXPECT_EQ(q_->currentWorkSet, 3);
  queue_->waitAll();
  EXPECT_EQ(q_->currentWorkSet, 3);
  for (const zvk::WorkSet& w : q_->workSets) {
    EXPECT_FALSE(w.inFlight);
    EXPECT_EQ(w.nextFirst, 0u);
  }
}

// ---- caches ----

TEST_F(DrawQueueTest, PipelinesDifferingOnlyInWriteMaskAreTwoEntries) {
  tri();
  queue_->setColorWriteMask(7);
  tri();
  queue_->flush();
  // The mask change closed the first batch and the flush the second, so both pipelines have been
  // created by now.
  EXPECT_EQ(q_->pipelineCache.size(), 2u);
}

// Drawing to another target keeps that target's pass in use while the swap chain's pass ages. A
// pass last used ten presents ago is kept and one of eleven is released, so the tenth and the
// eleventh present are looked at separately.
TEST_F(DrawQueueTest, RenderPassesAgeOutAfterTenPresents) {
  zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 64, 64, 1, 1, 1,
                                                        zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture target = zvk::createUniqueTexture(instance_, &args);
  ASSERT_TRUE(target);
  tri();
  queue_->flush();
  zvkRenderPassData* first = q_->workSets[0].batches[0].renderPass;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(queue_->setAttachment(target.get(), nullptr), zvkSUCCESS);
  for (int i = 0; i < 10; ++i) {
    zvkPresentSwapchain(instance_);
    tri();
    queue_->flush();
  }
  EXPECT_EQ(q_->renderPassCache.size(), 2u);   // the swap chain's pass is ten presents old: kept
  zvkPresentSwapchain(instance_);
  tri();
  queue_->flush();
  EXPECT_EQ(q_->renderPassCache.size(), 1u);   // eleven: released
  // The texture is released at the end of the test, before the fixture lets go of the queue, so
  // the work drawing to it has to finish here.
  queue_->waitAll();
}

// A texture created right after another with the same description was destroyed may get the same
// address. A cache keyed by address would then return the pass made for the destroyed one.
TEST_F(DrawQueueTest, ARenderPassKeyNamesTheTextureNotItsAddress) {
  zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 64, 64, 1, 1, 1,
                                                        zvkTextureUsage::ATTACHMENT_BIT);
  zvkTextureData* target = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &target), zvkSUCCESS);
  queue_->setAttachment(target, nullptr);
  tri();
  queue_->flush();
  queue_->waitAll();
  // The queue has to let go of the target before it is destroyed, and the wait above makes sure
  // submitted work has finished with it.
  queue_->setAttachment(nullptr, nullptr);
  zvkDestroyTexture(target);
  zvkTextureData* again = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &again), zvkSUCCESS);
  queue_->setAttachment(again, nullptr);
  tri();
  queue_->flush();
  queue_->waitAll();
  // One pass for each of the two textures. Nothing was drawn to the swap chain, so it adds none.
  EXPECT_EQ(q_->renderPassCache.size(), 2u);   // whatever address the new texture got
  queue_->setAttachment(nullptr, nullptr);
  zvkDestroyTexture(again);
}

// ---- scissor, culling, aspect, conversion ----

struct ScissorCase {
  zvkViewport viewport;
  zvkRect2D scissor;
  // The part of the scissor inside the viewport. When they do not meet, the size is 0 and the
  // position stays where the scissor had it.
  zvkRect2D applied;
};

class DrawQueueScissor : public ::testing::TestWithParam<ScissorCase> {};

TEST_P(DrawQueueScissor, IsIntersectedWithTheViewport) {
  const ScissorCase& c = GetParam();
  zvkRect2D r = zvk::appliedScissor(c.viewport, c.scissor);
  EXPECT_EQ(r.x, c.applied.x);
  EXPECT_EQ(r.y, c.applied.y);
  EXPECT_EQ(r.width, c.applied.width);
  EXPECT_EQ(r.height, c.applied.height);
}

// The first scissor runs from -10 to 40 on both axes and is cut at the viewport's 0, leaving 40 by
// 40. The second starts at x = 200, beyond the right edge at 100, and its width must become 0
// rather than wrap round as a negative number.
INSTANTIATE_TEST_SUITE_P(Cases, DrawQueueScissor,
                         ::testing::Values(ScissorCase{{0, 0, 100, 100, 0, 1}, {-10, -10, 50, 50}, {0, 0, 40, 40}},
                                           ScissorCase{{0, 0, 100, 100, 0, 1}, {200, 10, 50, 50}, {200, 10, 0, 50}},
                                           ScissorCase{{10, 10, 20, 20, 0, 1}, {0, 0, 100, 100}, {10, 10, 20, 20}}));

struct CullCase {
  const char* what;
  std::vector<std::array<float, 3>> points;
  bool culled;
};

class DrawQueueCull : public DrawQueueTest, public ::testing::WithParamInterface<CullCase> {};

// A line strip takes any number of points, none included. Under the starting identity view with w
// = 1 the points are clip coordinates already, so the volume is -1 to 1 in x and y and 0 to 1 in
// z.
TEST_P(DrawQueueCull, DropsPrimitivesOutsideTheVolume) {
  const CullCase& c = GetParam();
  std::vector<Vertex> v;
  for (auto& p : c.points) v.push_back({p[0], p[1], p[2], 0, 0, kWhite});
  queue_->drawLineStrip(v.data(), int32_t(v.size()));
  EXPECT_EQ(q_->vertices.size(), c.culled ? 0u : v.size()) << c.what;
}

// A primitive goes when all its points lie beyond the same plane. Points at x = -3 and x = 3 are
// both outside, but on opposite sides, and the line between them crosses the view. The nine-point
// strips are judged by their bounding box: with the last y at -2 the box spans -2 to 3 and is
// kept. A NaN point must not spoil the box of the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawQueueCull,
    ::testing::Values(CullCase{"left of the volume", {{-3, 0, 0.5f}, {-2, 0.5f, 0.5f}}, true},
                      CullCase{"straddling, no point inside", {{-3, 0, 0.5f}, {3, 0, 0.5f}}, false},
                      CullCase{"behind the eye", {{0, 0, -0.5f}, {0.5f, 0, -1}}, true},
                      CullCase{"inside", {{0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}}, false},
                      CullCase{"nine points above, by their box",
                               {{-2, 2, 0.5f}, {-1, 3, 0.5f}, {0, 2, 0.5f}, {1, 3, 0.5f}, {2, 2, 0.5f}, {3, 2, 0.5f},
                                {4, 3, 0.5f}, {5, 2, 0.5f}, {6, 2, 0.5f}},
                               true},
                      CullCase{"nine points whose box straddles",
                               {{-2, 2, 0.5f}, {-1, 3, 0.5f}, {0, 2, 0.5f}, {1, 3, 0.5f}, {2, 2, 0.5f}, {3, 2, 0.5f},
                                {4, 3, 0.5f}, {5, 2, 0.5f}, {6, -2, 0.5f}},
                               false},
                      CullCase{"nine points above, one of them NaN: the box of the others",
                               {{-2, 2, 0.5f}, {-1, 3, 0.5f}, {0, 2, 0.5f}, {1, 3, 0.5f}, {NAN, NAN, NAN}, {3, 2, 0.5f},
                                {4, 3, 0.5f}, {5, 2, 0.5f}, {6, 2, 0.5f}},
                               true},
                      CullCase{"no points", {}, true}),
    [](const ::testing::TestParamInfo<CullCase>& info) { return "Case" + std::to_string(info.index); });

// A clip-space draw with the identity the queue starts with covers the whole viewport: the identity
// is orthographic, so no aspect scaling, before and after other view-projections.
TEST_F(DrawQueueTest, TheStartingIdentityIsNotScaledByTheAspect) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // m[11] = 1 makes w depend on z, which marks this matrix as a perspective one.
  const float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  // Height over width is 0.5 here, so an identity wrongly taken for a perspective matrix would
  // show m[0] = 0.5.
  queue_->setViewport({0, 0, 128, 64, 0, 1});
  float m[16];
  queue_->setViewProjection(identity);  // the same matrix: nothing changes
  q_->adjustedViewProjection(m);
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  queue_->setViewProjection(perspective);
  // Coming back from the perspective matrix, the queue has to work out again that the identity is
  // orthographic, not keep the earlier finding.
  queue_->setViewProjection(identity);
  q_->adjustedViewProjection(m);
  EXPECT_FLOAT_EQ(m[0], 1.0f);
}

// The aspect (height over width) scales the four entries that make clip x (x = p.x m[0] + p.y m[4] +
// p.z m[8] + m[12]) and no other: every entry of the matrix is non-zero and distinct, so a factor
// applied to a wrong entry, or missing from a right one, shows.
TEST_F(DrawQueueTest, PerspectiveXIsScaledByTheViewportAspect) {
  float perspective[16];
  for (int i = 0; i < 16; ++i) perspective[i] = float(i + 2);  // m[3], m[7], m[11], m[15]: perspective
  queue_->setViewport({0, 0, 128, 64, 0, 1});
  queue_->setViewProjection(perspective);
  float m[16];
  q_->adjustedViewProjection(m);
  // With 64 / 128 = 0.5, entries 0, 4, 8 and 12 are halved: m[4], stored as 6, comes out as 3. The
  // other twelve stay as they are.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], i % 4 == 0 ? perspective[i] * 0.5f : perspective[i]) << i;
  // The scaling goes into the copy handed out. If it were written back, each further call would
  // halve x again.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(q_->viewProjection[i], perspective[i]) << i;  // the stored matrix is kept
  queue_->setAdjustAspectRatio(false);
  q_->adjustedViewProjection(m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], perspective[i]) << i;
  queue_->setAdjustAspectRatio(true);
  // The aspect flag is on again, yet the values below are the plain pixel mapping: x = 0 goes to
  // -1 and x = 128 to 1. The minus in m[5] makes y grow downwards.
  queue_->setOrthoView();
  EXPECT_EQ(q_->orthographic, 1);
  q_->adjustedViewProjection(m);
  EXPECT_FLOAT_EQ(m[0], 2.0f / 128.0f);
  EXPECT_FLOAT_EQ(m[5], -2.0f / 64.0f);
  EXPECT_FLOAT_EQ(m[10], -1.0f / 1024.0f);
  EXPECT_FLOAT_EQ(m[12], -1.0f);
}

struct ConversionCase {
  float channel;
  uint8_t byte;
};

class DrawQueueConversion : public DrawQueueTest, public ::testing::WithParamInterface<ConversionCase> {};

// A channel is multiplied by 255, truncated towards zero and cut to its low 8 bits, without
// clamping. 1.5 gives 382.5, then 382, then 382 - 256 = 126; -0.5 gives -127, which wraps to 129;
// 1000 gives 255000, whose low byte is 24. NaN and infinity give 0.
TEST_P(DrawQueueConversion, ColoursAreTruncatedAndWrapped) {
  const ConversionCase& c = GetParam();
  Vertex v[2] = {{0, 0, 0.5f, 0.5f, 2.0f, {c.channel, 0, 1, 0.5f}}, {0.1f, 0, 0.5f, 0, 0, kWhite}};
  queue_->drawLineStrip(v, 2);
  const zvk::GpuVertex& g = q_->vertices[0];
  EXPECT_EQ(g.color[0], c.byte);
  EXPECT_EQ(g.color[1], 0);
  EXPECT_EQ(g.color[2], 255);
  EXPECT_EQ(g.color[3], 127);
  EXPECT_EQ(g.u, 0x3800);   // 0.5
  EXPECT_EQ(g.v, 0x4000);   // 2.0
  EXPECT_EQ(g.slot, 0xC000);   // -2: untextured
  EXPECT_EQ(g.zero, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawQueueConversion,
                         ::testing::Values(ConversionCase{1.5f, 126}, ConversionCase{1.0f, 255},
                                           ConversionCase{0.5f, 127}, ConversionCase{-0.5f, 129},
                                           ConversionCase{NAN, 0}, ConversionCase{1000.0f, 24},
                                           // ×255 gives ±2147483520, the largest float below 2^31: 0
                                           ConversionCase{8421504.0f, 0}, ConversionCase{-8421504.0f, 0},
                                           ConversionCase{INFINITY, 0}));

// A byte colour is drawn as its float form, byte × (1 / 255): every byte value in every channel gives
// the same GPU vertices through the joined-quad path and the plain strip path, with texture
// coordinates that are normal halves and one quad's that are not.
TEST_F(DrawQueueTest, ByteColoursGiveTheGpuVerticesOfTheirFloatForm) {
  using ByteColorVertex = DrawQueue::ByteColorVertex;
  // 64 quads of 4 corners make 256 vertices, one for each byte value. Red takes i, green 255 - i,
  // and blue and alpha i times an odd number, so each channel goes through all 256 values in its
  // own order.
  constexpr int kQuads = 64;
  std::vector<ByteColorVertex> joined;
  for (int q = 0; q < kQuads; ++q) {
    ByteColorVertex corners[4];
    for (int c = 0; c < 4; ++c) {
      const int i = 4 * q + c;
      // The v of 1e-6 in quad 5 is too small for a normal half and needs the slower conversion, in
      // the middle of quads that do not.
      corners[c] = {0.01f * float(q) - 0.5f + 0.005f * float(c & 1), 0.005f * float(c >> 1), 0.5f, float(c & 1),
                    q == 5 ? 1e-6f : 0.25f * float(c), uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i * 13)};
    }
    if (q != 0) joined.push_back(corners[0]);
    joined.insert(joined.end(), corners, corners + 4);
    if (q + 1 != kQuads) joined.push_back(corners[3]);
  }
  std::vector<Vertex> joinedFloats;
  for (const ByteColorVertex& in : joined) {
    // The float form multiplies by 1 / 255 instead of dividing by 255. The two can round
    // differently, and the comparison below is bit for bit.
    const float s = 1.0f / 255.0f;
    joinedFloats.push_back(
        {in.x, in.y, in.z, in.u, in.v, {float(in.r) * s, float(in.g) * s, float(in.b) * s, float(in.a) * s}});
  }
  // The vertices are copied out before the flush, which moves the queue on to another set's
  // memory. Flushing each time means every call starts with an empty array, so equal positions in
  // two results hold the same vertex.
  const auto queued = [this](const auto* vertices, int32_t count) {
    queue_->drawTriStrip(vertices, count, textures_[1].get());
    std::vector<zvk::GpuVertex> out(q_->vertices.begin(), q_->vertices.end());
    queue_->flush();
    queue_->waitAll();
    return out;
  };
  // The full count takes the joined-quad path, where 64 × 6 - 2 = 382 vertices become 256. A count
  // of 4 sends the first quad alone, which has no joins and goes as a plain strip.
  for (const int32_t count : {int32_t(joined.size()), 4}) {
    SCOPED_TRACE(count);
    const std::vector<zvk::GpuVertex> fromBytes = queued(joined.data(), count);
    const std::vector<zvk::GpuVertex> fromFloats = queued(joinedFloats.data(), count);
    ASSERT_EQ(fromBytes.size(), count == 4 ? 4u : 4u * kQuads);
    ASSERT_EQ(fromFloats.size(), fromBytes.size());
    for (size_t i = 0; i < fromBytes.size(); ++i)
      EXPECT_EQ(std::memcmp(&fromBytes[i], &fromFloats[i], sizeof(zvk::GpuVertex)), 0) << "vertex " << i;
  }
}

// Half conversion field by field (exponent, then mantissa rounded up at its dropped half), the form
// the one-add conversions below must agree with.
uint16_t referenceHalf(float value) {
  uint32_t u;
  std::memcpy(&u, &value, sizeof(u));
  // Moves the sign from bit 31 to bit 15, its place in a half.
  const uint32_t s = (u >> 16) & 0x8000;
  uint32_t e = (u >> 23) & 0xFF;
  uint32_t m = u & 0x7FFFFF;
  // Infinity keeps a zero mantissa. A NaN keeps its top ten mantissa bits, or gets 1 when those
  // are all zero, since a zero mantissa would turn it into infinity.
  if (e == 255) return uint16_t(s | 0x7C00 | (m == 0 ? 0 : (m >> 13) ? (m >> 13) : 1));
  // The exponent biases are 127 and 15, so a half's exponent is e - 112, and e = 113 gives 1, the
  // smallest normal one.
  if (e >= 113) {
    // 0x1000 is the highest of the 13 dropped bits. When it is set the mantissa goes up by one
    // half step, so exact ties round up in size and not to even. A carry out of the mantissa
    // leaves it zero and raises the exponent.
    if (m & 0x1000) {
      m += 0x2000;
      if (m & 0x800000) {
        m = 0;
        e += 1;
      }
    }
    // Comes after the rounding because that can cause the overflow: 65520 has e = 142 and m =
    // 0x7FF000, which carries to e = 143, and 143 - 112 = 31 means infinity.
    if (e - 112 > 30) return uint16_t(s | 0x7C00);
    return uint16_t(s | ((e - 112) << 10) | (m >> 13));
  }
  if (e >= 102) {
    // A subnormal half has no implied leading bit, so the float's is made explicit and shifted
    // down with the rest. For 2^-24, e is 103 and 0x800000 >> 10 = 0x2000 gives 1, the smallest
    // half; 2^-25 shifts to 0x1000 and rounds up to 1 as well.
    uint32_t f = (m | 0x800000) >> (113 - e);
    if (f & 0x1000) f += 0x2000;
    return uint16_t(s | (f >> 13));
  }
  // Too small for even the smallest half. The sign is dropped too, so -0.0 becomes plain 0.
  return 0;
}

// The library's half conversion and the queue's for the coordinates of four vertices at a time give
// the field-by-field bits for every half mantissa under every sign and exponent, each with the low
// bits that decide its rounding. The four vertices take the values in turn, eight at a time.
TEST(DrawQueueHalf, GivesTheLibraryConversionsBits) {
  int mismatches = 0;
  uint32_t first = 0;
  Vertex corners[4] = {};
  float values[8];
  int filled = 0;
  // Nine bits: the sign and the eight exponent bits. The loops make 512 × 1024 × 6 values, a
  // multiple of 8, so no values are left over in the last group.
  for (uint32_t signExponent = 0; signExponent < 512; ++signExponent)
    for (uint32_t mantissa = 0; mantissa < 1024; ++mantissa)
      for (uint32_t low : {0x0u, 0x1u, 0xFFFu, 0x1000u, 0x1001u, 0x1FFFu}) {
        const uint32_t bits = (signExponent << 23) | (mantissa << 13) | low;
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        // The counter goes up on a mismatch alone, and the first one found is the one kept for the
        // message.
        if (zuFloatToHalf(value) != referenceHalf(value) && mismatches++ == 0) first = bits;
        values[filled++] = value;
        if (filled < 8) continue;
        filled = 0;
        for (int i = 0; i < 4; ++i) {
          corners[i].u = values[2 * i];
          corners[i].v = values[2 * i + 1];
        }
        uint32_t uv[4];
        zvk::halfCoords(corners, uv);
        for (int i = 0; i < 8; ++i) {
          // Each word packs one vertex: u in the low 16 bits and v in the high 16, the order in
          // which the values were handed out above.
          const uint16_t half = uint16_t(uv[i / 2] >> (16 * (i % 2)));
          if (half != referenceHalf(values[i]) && mismatches++ == 0) std::memcpy(&first, &values[i], sizeof(first));
        }
      }
  EXPECT_EQ(mismatches, 0) << "first at float bits 0x" << std::hex << first;
}

// ---- targets, attribute stack, colour correction ----

TEST_F(DrawQueueTest, SetAttachmentChecksTheTargets) {
  CapturedLog log;
  zvkCreateTextureArgs colorArgs = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 1280, 720, 1, 1, 1,
                                                             zvkTextureUsage::ATTACHMENT_BIT);
  zvkCreateTextureArgs depthArgs = zvk::testing::textureArgs(zvkFormat::D32_FLOAT, 1920, 1080, 1, 1, 1,
                                                             zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture color = zvk::createUniqueTexture(instance_, &colorArgs);
  zvk::UniqueTexture depth = zvk::createUniqueTexture(instance_, &depthArgs);
  ASSERT_TRUE(color && depth);
  // The 1280 by 720 colour and the 1920 by 1080 depth target differ in size. The call has to fail
  // before it changes anything, which is why the viewport is still the swap chain's 64.
  EXPECT_EQ(queue_->setAttachment(color.get(), depth.get()), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zvk::DrawQueue::setAttachment()> カラーと深度の解像度が一致していません"), 1);
  EXPECT_EQ(q_->viewport.width, 64u);   // unchanged by the failure

  EXPECT_EQ(queue_->setAttachment(color.get(), nullptr), zvkSUCCESS);
  // Switching the target also sets the viewport and scissor to its full size, so a caller that
  // wants another viewport has to set it afterwards.
  EXPECT_EQ(q_->viewport.width, 1280u);
  EXPECT_EQ(q_->scissor.height, 720u);
  tri();
  EXPECT_EQ(queue_->setAttachment(color.get(), nullptr), zvkSUCCESS);   // the same pair: the batch stays open
  EXPECT_EQ(q_->workSets[0].batchCount, 0u);
  EXPECT_EQ(queue_->setAttachment(nullptr, nullptr), zvkSUCCESS);
  EXPECT_EQ(q_->workSets[0].batchCount, 1u);
  EXPECT_EQ(q_->viewport.width, 64u);
  queue_->flush();
  queue_->waitAll();
}

TEST_F(DrawQueueTest, PopAttribRestoresTargetsAndViewport) {
  zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 32, 32, 1, 1, 1,
                                                        zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture target = zvk::createUniqueTexture(instance_, &args);
  queue_->setViewport({4, 4, 40, 40, 0, 1});
  queue_->pushAttrib(DrawQueue::ATTRIB_ALL);
  ASSERT_EQ(queue_->setAttachment(target.get(), nullptr), zvkSUCCESS);
  queue_->setViewport({0, 0, 8, 8, 0, 1});
  // Setting the target resets the viewport, so the target has to be restored first and the saved
  // viewport after it. The other way round, x would be 0 and the width 64 instead of 4 and 40.
  queue_->popAttrib();
  EXPECT_EQ(q_->colorAttachment, nullptr);
  EXPECT_EQ(q_->viewport.x, 4);
  EXPECT_EQ(q_->viewport.width, 40u);
  EXPECT_EQ(q_->scissor.width, 64u);   // the restored target's full size
  EXPECT_TRUE(q_->attribStack.empty());
}

TEST_F(DrawQueueTest, ColorCorrectMatrixTakesTheUpperPartByColumns) {
  CapturedLog log;
  // The numbers differ so that a transposed or shifted copy shows: row 0 of the correction takes
  // m[0], m[4], m[8] and m[12], here 1, 4, 7 and 10. m[15] becomes the alpha scale.
  float m[16] = {1, 2, 3, 0.5f, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0.25f};
  queue_->setColorCorrectMatrix(m);
  EXPECT_EQ(log.count(zuLOG_WARN, "zvk::DrawQueue::setColorMatrixの仕様が変わりました"), 1);
  const float rows[3][4] = {{1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(q_->colorCorrect[r][c], rows[r][c]);
  EXPECT_EQ(q_->alphaScale, 0.25f);
  m[3] = 0;
  queue_->setColorCorrectMatrix(m);
  // With m[3] at 0 the second call adds no further warning.
  EXPECT_EQ(log.count(zuLOG_WARN, "zvk::DrawQueue::setColorMatrixの仕様が変わりました"), 1);
}

TEST_F(DrawQueueTest, BlendFuncRowsGiveReferenceAndBias) {
  struct Row {
    int32_t func;
    uint8_t enabled;
    float reference, bias;
  };
  // The values -1 and 9 must give a row too, with blending off. The reference and bias are
  // compared exactly, as they are constants and not results of arithmetic.
  for (const Row& r : {Row{-1, 0, 0.01f, -1000000.0f}, Row{0, 0, -1.0f, -1000000.0f}, Row{1, 1, 0.01f, 1000000.0f},
                       Row{4, 1, 0.01f, 1000000.0f}, Row{5, 1, 0.01f, 0.0f}, Row{8, 1, -1.0f, 0.0f},
                       Row{9, 0, 0.01f, 0.0f}}) {
    zvk::BlendRow row = zvk::blendRow(r.func);
    EXPECT_EQ(row.attachment.blendEnable, r.enabled) << r.func;
    EXPECT_EQ(row.alphaReference, r.reference) << r.func;
    EXPECT_EQ(row.alphaBias, r.bias) << r.func;
  }
  EXPECT_EQ(zvk::blendRow(2).attachment.srcColorBlendFactor, zvkBlendFactor::DST_COLOR);
  EXPECT_EQ(zvk::blendRow(7).attachment.colorBlendOp, zvkBlendOp::REVERSE_SUBTRACT);
  EXPECT_EQ(zvk::blendRow(8).attachment.dstColorBlendFactor, zvkBlendFactor::SRC_ALPHA);
}

// ---- shapes ----

TEST(DrawQueueShapes, SphereAndBoxMeshes) {
  // The counts include restart indices: 199 is what 40 strips of 4 indices and 39 restarts come
  // to, and 359 what 120 separate edges of 2 indices and 119 restarts come to.
  const zvk::ShapeGeometry& g = zvk::shapeGeometry();
  EXPECT_EQ(g.box.size(), 8u);
  EXPECT_EQ(g.boxSolid.size(), 17u);
  EXPECT_EQ(g.boxWire.size(), 19u);
  ASSERT_EQ(g.sphere.size(), 42u);
  EXPECT_EQ(g.sphereSolid.size(), 199u);
  EXPECT_EQ(g.sphereWire.size(), 359u);
  for (const auto& p : g.sphere) EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-5f);
  // Every triangle of the strips, in strip winding, faces the same way (outwards).
  int triangles = 0, outward = 0;
  std::vector<uint16_t> run;
  auto flush = [&] {
    for (size_t i = 2; i < run.size(); ++i) {
      const auto& a = g.sphere[run[i - 2]];
      auto b = g.sphere[run[i - 1]], c = g.sphere[run[i]];
      // Every second triangle of a strip has the opposite winding, so two corners are swapped to
      // make its normal comparable with the others.
      if (i % 2) std::swap(b, c);
      const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
      const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      ++triangles;
      // The sphere is centred on the origin, so the sum of the corners points outwards from the
      // triangle. A positive dot product with the normal means the triangle faces out.
      outward += nx * (a.x + b.x + c.x) + ny * (a.y + b.y + c.y) + nz * (a.z + b.z + c.z) > 0;
    }
    run.clear();
  };
  for (uint16_t i : g.sphereSolid) {
    if (i == R)
      flush();
    else
      run.push_back(i);
  }
  // The last strip has no restart index after it, so it is counted here.
  flush();
  EXPECT_EQ(triangles, 80);
  EXPECT_TRUE(outward == 0 || outward == 80) << outward;
}

TEST_F(DrawQueueTest, BoxesShadeTheirLowerCorners) {
  // Halves x and y, quarters z and moves the box to z = 0.5, which puts it between 0.25 and 0.75,
  // wholly in view.
  zvk::zuMatrix m{{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0.5f, 1}};
  const zvkColor color{1, 1, 1, 1};
  queue_->drawBox(m, color, true);
  ASSERT_EQ(q_->vertices.size(), 8u);
  EXPECT_EQ(indices().size(), 17u);
  // The lower corners get half the colour: 0.5 × 255 = 127.5, truncated to 127.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(q_->vertices[i].color[0], q_->vertices[i].y < 0 ? 127 : 255) << i;
  EXPECT_EQ(q_->vertices[7].z, 0.25f);
  queue_->drawBox(m, color, false);
  EXPECT_EQ(q_->topology, 2);
  EXPECT_EQ(indices().size(), 17u + 1u + 19u);   // a new batch, begun after a restart index
}

struct CapsuleCase {
  float radius;
  size_t spheres;
};

class DrawQueueCapsule : public DrawQueueTest, public ::testing::WithParamInterface<CapsuleCase> {};

TEST_P(DrawQueueCapsule, DrawsSpheresAlongTheAxis) {
  // Shrinks the scene so that the capsule is in view: the axis from z = 0 to 10 lands between 0.5
  // and 0.6, and a radius of 2 spans ±0.2 in x and y.
  const float perspective[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0.5f, 1};
  queue_->setViewProjection(perspective);
  // For radius 2 the spheres are 1 apart, so an axis of length 10 takes 11 with both ends. A
  // radius of 20 is longer than the axis and leaves one sphere. Radii that are zero, negative or
  // not finite draw nothing; they would otherwise give an endless or undefined number of spheres.
  queue_->drawCapsule({0, 0, 0, 1}, {0, 0, 10, 1}, GetParam().radius, kWhite, false);
  EXPECT_EQ(q_->vertices.size(), GetParam().spheres * 42u);
  if (GetParam().spheres == 11) {
    // Each sphere adds 42 vertices in the same order, so vertex 42s is the same point of sphere s
    // and differs from that of sphere 0 by the step along the axis.
    for (size_t s = 0; s < 11; ++s) EXPECT_NEAR(q_->vertices[s * 42].z - q_->vertices[0].z, float(s), 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawQueueCapsule,
                         ::testing::Values(CapsuleCase{2.0f, 11}, CapsuleCase{20.0f, 1}, CapsuleCase{0.0f, 0},
                                           CapsuleCase{-1.0f, 0}, CapsuleCase{NAN, 0}, CapsuleCase{INFINITY, 0}));

struct ArrowCase {
  const char* what;
  std::array<float, 3> a, b;
  size_t vertices;   // 2 without a head, 5 with
  float halfWidth;   // of the head at its base, in y
};

class DrawQueueArrow : public DrawQueueTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(DrawQueueArrow, SizesTheHeadFromTheCamera) {
  const ArrowCase& c = GetParam();
  // The camera is 1 away from the segment's end at (0.5, 0, 0.5) in every case, which makes the
  // head 1/16 = 0.0625 long and puts its base at x = 0.4375.
  q_->setCameraImpl({0.5f, 0, -0.5f}, 0.0f);
  q_->drawLineSegmentImpl({c.a[0], c.a[1], c.a[2], 1}, {c.b[0], c.b[1], c.b[2], 1}, true, kWhite);
  ASSERT_EQ(q_->vertices.size(), c.vertices) << c.what;
  if (c.vertices == 5) {
    EXPECT_NEAR(q_->vertices[3].y, -c.halfWidth, 1e-6f) << c.what;
    EXPECT_NEAR(q_->vertices[4].y, c.halfWidth, 1e-6f) << c.what;
    EXPECT_NEAR(q_->vertices[3].x, 0.5f - 0.0625f, 1e-6f) << c.what;
  }
}

// The second segment runs straight towards the camera, where a head facing it has no defined side
// direction, so the line's 2 vertices are all there is. The third is 0.0625 long, exactly the
// head's length, and its head closes to zero width but is still queued.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawQueueArrow,
    ::testing::Values(ArrowCase{"a head 1/16 of the camera distance long", {0, 0, 0.5f}, {0.5f, 0, 0.5f}, 5, 0.0125f},
                      ArrowCase{"pointing at the camera: no head", {0.5f, 0, 1.5f}, {0.5f, 0, 0.5f}, 2, 0},
                      ArrowCase{"as long as its head: zero width", {0.4375f, 0, 0.5f}, {0.5f, 0, 0.5f}, 5, 0}),
    [](const ::testing::TestParamInfo<ArrowCase>& info) { return "Case" + std::to_string(info.index); });

// ---- text ----

struct LabelCase {
  float size;
  std::vector<float> lefts;   // "A", a double-byte character, "B" at x = 10
};

class DrawQueueLabel : public DrawQueueTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(DrawQueueLabel, AdvancesHalfACellForSingleBytes) {
  queue_->setOrthoView();
  // The literal is split before B because B is a hexadecimal digit and would otherwise be read as
  // part of the escape in front of it.
  q_->drawTextLabelImpl({10, 20, 0, 1}, "A\x82\xa0" "B", GetParam().size, kWhite);
  // At size 1 the single byte advances 8 and the double-byte character 16, so the edges are 8, 16
  // and 32; at size 2 both advances double, giving 8, 24 and 56.
  EXPECT_EQ(mainQuadLefts(*q_), GetParam().lefts);
  const float cell = 16.0f * GetParam().size;
  EXPECT_EQ(q_->vertices[5].x - q_->vertices[4].x, cell);
  // Each character is two quads, its black shadow first and the coloured one over it. The shadow
  // is off by a sixteenth of the cell: 1 at size 1, 2 at size 2.
  EXPECT_EQ(q_->vertices[0].x - q_->vertices[4].x, cell / 16.0f);   // the shadow, down and right
  EXPECT_EQ(q_->vertices[4].color[0], 255);
  EXPECT_EQ(q_->vertices[0].color[3], 255);
  EXPECT_EQ(q_->vertices[0].color[0], 0);
  // The label leaves the queue in alpha blending and with the depth test on. A caller that needs
  // its earlier state has to save it or set it again.
  EXPECT_EQ(q_->blendFunc, DrawQueue::BLEND_ALPHA);
  EXPECT_EQ(q_->depthState, DrawQueue::DEPTH_TEST);
  EXPECT_EQ(q_->slotTextures[0], q_->fontTexture);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawQueueLabel,
                         ::testing::Values(LabelCase{1.0f, kSizeOneLefts}, LabelCase{2.0f, {8, 24, 56}}));

TEST_F(DrawQueueTest, AMissingGlyphIsTheBlackSquare) {
  queue_->setOrthoView();
  q_->drawTextLabelImpl({10, 20, 0, 1}, "\xea\xa4", 1.0f, kWhite);   // a level-2 kanji the font leaves out
  // Codes hold the first byte of a character in the low half, so the bytes 81 A1 are looked up as
  // 0xA181.
  const zvk::DebugFontGlyph* square = zvk::findDebugFontGlyph(0xA181);
  ASSERT_NE(square, nullptr);
  ASSERT_EQ(q_->vertices.size(), 8u);
  EXPECT_EQ(q_->vertices[4].u, zuFloatToHalf(square->u0));
  EXPECT_EQ(q_->vertices[7].u, zuFloatToHalf(square->u1));
  // The font's four pages lie one above the other in the texture. The glyph's v is therefore
  // scaled to a quarter and moved to the page that its mask selects.
  EXPECT_EQ(q_->vertices[4].v, zuFloatToHalf(0.25f * square->v0 + zvk::debugFontPageOffset(square->mask)));
}

struct SceneLabelCase {
  const char* what;
  std::array<float, 3> position;
  float w;   // the matrix's m[15]
  size_t vertices;
};

class DrawQueueSceneLabel : public DrawQueueTest, public ::testing::WithParamInterface<SceneLabelCase> {};

// The matrix halves z and sets w to m[15], so both culling rules can be reached through the
// position or w alone. The blend function is set even when the label is dropped.
TEST_P(DrawQueueSceneLabel, IsCulledBehindTheFarPlaneAndFarAway) {
  const SceneLabelCase& c = GetParam();
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, c.w};
  queue_->setViewProjection(m);
  q_->drawTextLabel3DImpl({c.position[0], c.position[1], c.position[2], 1}, "AB", 1.0f, kWhite);
  EXPECT_EQ(q_->vertices.size(), c.vertices) << c.what;
  EXPECT_EQ(q_->blendFunc, DrawQueue::BLEND_ALPHA) << c.what;
}

// Two characters of 8 vertices make 16. At z = 4 the clip z is 2, beyond w = 1; with w at 2000 the
// label is past the limit of 1000 although its z of 0.25 is in range.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawQueueSceneLabel,
    ::testing::Values(SceneLabelCase{"in view", {0, 0, 0.5f}, 1, 16}, SceneLabelCase{"W < Z", {0, 0, 4}, 1, 0},
                      SceneLabelCase{"W > 1000", {0, 0, 0.5f}, 2000, 0},
                      SceneLabelCase{"not a number", {NAN, 0, 0.5f}, 1, 0}),
    [](const ::testing::TestParamInfo<SceneLabelCase>& info) { return "Case" + std::to_string(info.index); });

// ---- the debug font ----

TEST(DebugFont, TableHoldsDistinctCodesInDistinctCells) {
  const zvk::DebugFont& font = zvk::debugFont();
  ASSERT_EQ(font.glyphCount, 3815u);
  std::set<uint32_t> codes;
  std::set<std::pair<uint32_t, std::pair<float, float>>> cells;
  for (uint32_t i = 0; i < font.glyphCount; ++i) {
    const zvk::DebugFontGlyph& g = font.glyphs[i];
    codes.insert(g.code);
    // A cell is a page, told by the mask, and a corner in it. Cells are 1/32 wide and high, so a
    // page has 1024 of them and four pages have room for the 3815 glyphs.
    cells.insert({g.mask, {g.u0, g.v0}});
    EXPECT_TRUE(g.u0 >= 0 && g.v0 >= 0 && g.u1 <= 1 && g.v1 <= 1) << i;
    // Compared exactly: multiples of 1/32 up to 1 have exact float values, so the difference has
    // no rounding error.
    EXPECT_EQ(g.u1 - g.u0, 1.0f / 32) << i;
    EXPECT_EQ(g.v1 - g.v0, 1.0f / 32) << i;
    EXPECT_TRUE(g.mask == 0x0000FF00u || g.mask == 0x00FF0000u || g.mask == 0xFF000000u || g.mask == 0x000000FFu)
        << i;
  }
  // A set drops duplicates, so a size equal to the glyph count shows that no two glyphs share a
  // code, and the next line that none share a cell.
  EXPECT_EQ(codes.size(), 3815u);
  EXPECT_EQ(cells.size(), 3815u);
  EXPECT_TRUE(codes.count(0xA181));
  EXPECT_TRUE(codes.count(0x5C) && codes.count(0x7E) && codes.count(0xDF));
  const zvk::DebugFontGlyph* a = zvk::findDebugFontGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->utf8, uint32_t('A'));
  // The expression swaps the two bytes of 0x82A0 to get the table's 0xA082. The utf8 field also
  // keeps its first byte lowest: 0x8281E3 stands for the bytes E3 81 82.
  EXPECT_EQ(zvk::findDebugFontGlyph(0x82A0 >> 8 | (0x82A0 & 0xFF) << 8)->utf8, 0x8281E3u);   // "あ"
}

}  // namespace
