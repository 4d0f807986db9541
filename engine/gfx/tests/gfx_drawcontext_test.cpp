/*
 * Checks zuDrawContext, the state that draws share during a frame, on plain stack objects without
 * a device. A gathering context reserves room in the frame arrays through appendDraw; jobCopy then
 * gives a recording job a read-only copy with its own zuContext, and zuCheckJobCopyUnchanged
 * compares that copy with the main context afterwards. zuGBufferJobRange decides which items each
 * job draws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "zu/gfx/drawcontext.h"

namespace {

using zu::sg::zuMatrix;

// Both texts are searched for in the log, so they must follow the wording of the assertions
// exactly.
const char* const kOnlyGathering = "<DEBUG_ASSERT> drawMode == zuPHASE_COLLECTING && !readOnly_";
const char* const kJobChanged = "<DEBUG_ASSERT> a recording job changed its draw context's per-frame data";

bool isIdentity(const zuMatrix& m) {
  const zuMatrix identity = zuMatrix::identity();
  // A bytewise comparison is stricter than comparing floats: an element of -0 would fail against
  // 0.
  return std::memcmp(&m, &identity, sizeof m) == 0;
}

TEST(DrawContext, StartsEmptyWithIdentityMatrices) {
  const zuDrawContext c;
  EXPECT_EQ(c.frameNumber, 0u);
  // A new context starts out gathering and writable, so it can take draws without further setup.
  EXPECT_EQ(c.drawMode, uint32_t(zuPHASE_COLLECTING));
  EXPECT_EQ(c.mainQueueSet, nullptr);
  EXPECT_EQ(c.shadowQueueSetCount, 0u);
  EXPECT_EQ(c.context, nullptr);
  EXPECT_EQ(c.sceneCommonResources, nullptr);
  EXPECT_EQ(c.renderStates, nullptr);
  EXPECT_EQ(c.firstItemArray, nullptr);
  EXPECT_EQ(c.secondItemArray, nullptr);
  EXPECT_EQ(c.drawParameterBuffer, nullptr);
  // The record fill starts at 0, not past the reserved bytes; tests that need the reserved head
  // set it themselves.
  EXPECT_EQ(c.drawRecordsOffset, 0u);
  EXPECT_EQ(c.drawCount, 0u);
  EXPECT_EQ(c.totalIndices, 0u);
  EXPECT_EQ(c.early, 0);
  EXPECT_EQ(c.viewKind, 0u);
  EXPECT_EQ(c.renderMode, 0u);
  EXPECT_EQ(c.renderWidth, 0u);
  EXPECT_EQ(c.renderHeight, 0u);
  EXPECT_FALSE(c.readOnly());
  for (const zuMatrix* m : {&c.viewMatrix, &c.inverseViewMatrix, &c.projectionMatrix, &c.lightViewMatrix,
                            &c.inverseLightViewMatrix, &c.lightToCascadeMatrix})
    EXPECT_TRUE(isIdentity(*m));
  // The fourth component is 1, which makes the default a point at the origin, not a direction.
  EXPECT_EQ(std::vector<float>(c.cameraPosition, c.cameraPosition + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(std::vector<float>(c.lightPosition, c.lightPosition + 4), (std::vector<float>{0, 0, 0, 1}));
}

// Each class of items is split in four: integer shares, the last job taking the remainder.
TEST(DrawContext, GBufferJobRanges) {
  struct Row {
    uint32_t count;
    zuItemRange ranges[kGBufferJobsPerClass];
  };
  // Each share is count / 4 rounded down. With 7 items it is 1, so the first three jobs take one
  // each and the last takes 3 to 7, four items. Below four items the share is 0 and the last job
  // draws them all.
  const Row rows[] = {
      {0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {3, {{0, 0}, {0, 0}, {0, 0}, {0, 3}}},
      {4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
      {7, {{0, 1}, {1, 2}, {2, 3}, {3, 7}}},
      {8, {{0, 2}, {2, 4}, {4, 6}, {6, 8}}},
      {10001, {{0, 2500}, {2500, 5000}, {5000, 7500}, {7500, 10001}}},
  };
  for (const Row& row : rows)
    for (uint32_t job = 0; job < kGBufferJobsPerClass; ++job) {
      const zuItemRange r = zuGBufferJobRange(row.count, job);
      EXPECT_EQ(r.first, row.ranges[job].first) << row.count << " items, job " << job;
      EXPECT_EQ(r.last, row.ranges[job].last) << row.count << " items, job " << job;
    }
  // A job outside the four of a class draws nothing.
  EXPECT_EQ(zuGBufferJobRange(7, 4), (zuItemRange{7, 7}));
  // Two classes of items with four jobs each.
  EXPECT_EQ(kGBufferJobCount, 2 * kGBufferJobsPerClass);
}

// Only gathering takes room in arrays A-D; a job's read-only copy never does, whatever its draw mode.
TEST(DrawContext, DrawsAppendToTheFrameArraysOnlyWhileGathering) {
  struct Row {
    const char* what;
    uint32_t drawMode;
    bool jobCopy;
    bool appended;
  };
  const Row rows[] = {
      {"gathering", zuPHASE_COLLECTING, false, true},
      {"the preparation queue", zuPHASE_UPDATE_BUFFER, false, false},
      {"the G-buffer", zuPHASE_RENDER_TO_GBUFFER, false, false},
      {"forward", zuPHASE_RENDER_TO_FORWARD, false, false},
      {"a shadow cascade", zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_2, false, false},
      {"a job's copy gathering", zuPHASE_COLLECTING, true, false},
      {"a job's copy in the G-buffer", zuPHASE_RENDER_TO_GBUFFER, true, false},
  };
  for (const Row& row : rows) {
    zuDrawContext main;
    main.drawMode = row.drawMode;
    // The fills start away from zero, so a draw that wrongly restarted an array would show.
    main.indirectArgsOffset = 40;
    main.drawIndirectIndex = 2;
    main.drawRecordsOffset = zuDrawContext::kReservedRecordBytes + 64;
    zuDrawContext c = row.jobCopy ? main.jobCopy(nullptr) : main;
    // 99 marks the outputs as untouched: a refused draw must leave them alone.
    uint32_t offset = 99;
    int32_t index = 99;
    CapturedLog log;
    // An accepted draw returns the fills from before it, offset 40 and index 2, and then advances
    // them: 20 argument bytes take 40 to 60, and the index becomes 3.
    EXPECT_EQ(c.appendDraw(20, &offset, &index), row.appended) << row.what;
    EXPECT_EQ(log.count(zuLOG_ERROR, kOnlyGathering), row.appended ? 0 : 1) << row.what;
    EXPECT_EQ(c.indirectArgsOffset, row.appended ? 60u : 40u) << row.what;
    EXPECT_EQ(c.drawIndirectIndex, row.appended ? 3 : 2) << row.what;
    // The reserved head is 32 bytes, so the fill starts at 32 + 64 = 96, and one 32-byte record
    // takes it to 128.
    EXPECT_EQ(c.drawRecordsOffset, row.appended ? 128u : 96u) << row.what;
    EXPECT_EQ(offset, row.appended ? 40u : 99u) << row.what;
    EXPECT_EQ(index, row.appended ? 2 : 99) << row.what;
  }
}

TEST(DrawContext, AJobCopyKeepsEveryMemberOnItsOwnContext) {
  uint32_t args[8] = {};
  uint8_t records[64] = {};
  zuDrawContext main;
  main.frameNumber = 41;
  main.drawMode = zuPHASE_RENDER_TO_GBUFFER;
  main.shadowQueueSetCount = 3;
  main.indirectArgs = args;
  main.drawRecords = records;
  main.drawRecordsOffset = 64;
  main.viewKind = 7;
  main.renderWidth = 320;
  main.renderHeight = 180;
  // Values are set deep inside the matrix and arrays, so a copy that took just their first
  // elements would be caught.
  main.viewMatrix.at(3, 2) = -3;
  main.cameraPosition[2] = 3;
  main.decalData[95] = 5;
  // A made-up address that is compared but never dereferenced.
  zuContext* const jobContext = reinterpret_cast<zuContext*>(uintptr_t(0x40));

  const zuDrawContext copy = main.jobCopy(jobContext);
  EXPECT_TRUE(copy.readOnly());
  EXPECT_FALSE(main.readOnly());
  EXPECT_EQ(copy.context, jobContext);
  EXPECT_EQ(main.context, nullptr);
  EXPECT_EQ(copy.frameNumber, 41u);
  EXPECT_EQ(copy.drawMode, uint32_t(zuPHASE_RENDER_TO_GBUFFER));
  EXPECT_EQ(copy.shadowQueueSetCount, 3u);
  // The copy points at the same arrays as the main context; their contents are not duplicated.
  EXPECT_EQ(copy.indirectArgs, args);
  EXPECT_EQ(copy.drawRecords, records);
  EXPECT_EQ(copy.drawRecordsOffset, 64u);
  EXPECT_EQ(copy.viewKind, 7u);
  EXPECT_EQ(copy.renderWidth, 320u);
  EXPECT_EQ(copy.renderHeight, 180u);
  EXPECT_EQ(copy.viewMatrix.at(3, 2), -3);
  EXPECT_EQ(copy.cameraPosition[2], 3);
  EXPECT_EQ(copy.decalData[95], 5);
  // A copy of a job's copy is read-only too.
  const zuDrawContext again = copy;
  EXPECT_TRUE(again.readOnly());
}

// After a job, its copy's counters are its own, but its per-frame arrays and fills must be the main
// context's.
TEST(DrawContext, TheCheckAfterAJobFindsMovedPerFrameData) {
  // Only its address matters: the main context's array pointers are null, so pointing C or D here
  // counts as a change.
  uint32_t other[4] = {};
  struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; the second argument
    // hands them the array above.
    void (*change)(zuDrawContext&, uint32_t*);
    bool unchanged;
  };
  const Row rows[] = {
      {"nothing", [](zuDrawContext&, uint32_t*) {}, true},
      {"its counters", [](zuDrawContext& c, uint32_t*) { c.drawCount = 12, c.totalIndices = 360; }, true},
      {"A's fill", [](zuDrawContext& c, uint32_t*) { c.indirectArgsOffset += 20; }, false},
      {"B's fill", [](zuDrawContext& c, uint32_t*) { c.drawRecordsOffset += 32; }, false},
      {"the element fill", [](zuDrawContext& c, uint32_t*) { c.drawIndirectIndex += 1; }, false},
      {"array C", [](zuDrawContext& c, uint32_t* p) { c.objectIds = p; }, false},
      {"array D", [](zuDrawContext& c, uint32_t* p) { c.idColors = p; }, false},
  };
  for (const Row& row : rows) {
    zuDrawContext main;
    main.drawRecordsOffset = zuDrawContext::kReservedRecordBytes;
    zuDrawContext copy = main.jobCopy(nullptr);
    // Read-only makes appendDraw refuse, but the members stay writable, so a direct change like
    // these is found only by the comparison afterwards.
    row.change(copy, other);
    CapturedLog log;
    EXPECT_EQ(zuCheckJobCopyUnchanged(main, copy), row.unchanged) << row.what;
    // Each mismatch logs one error as well as returning false; a copy that differs only in its
    // counters logs nothing.
    EXPECT_EQ(log.count(zuLOG_ERROR, kJobChanged), row.unchanged ? 0 : 1) << row.what;
  }
}

}   // namespace
