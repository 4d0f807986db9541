/*
 * Supports drawing from several recording jobs with one set of per-frame data. Draws are appended
 * to the main context while collecting; each job then gets a read-only copy and a range of items,
 * and a final check compares the copy's per-frame pointers and offsets with the main context's.
 */
#include "zu/gfx/drawcontext.h"

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"

zuDrawContext zuDrawContext::jobCopy(zuContext* jobContext) const {
  zuDrawContext copy = *this;
  copy.context = jobContext;
  copy.readOnly_ = true;
  return copy;
}

bool zuDrawContext::appendDraw(uint32_t argBytes, uint32_t* argOffset, int32_t* drawIndex) {
  if (!zuDEBUG_ASSERT(drawMode == zuPHASE_COLLECTING && !readOnly_)) return false;
  // The caller receives the positions as they were before this draw, then they move past its
  // arguments and its 32-byte record.
  if (argOffset) *argOffset = indirectArgsOffset;
  if (drawIndex) *drawIndex = drawIndirectIndex;
  indirectArgsOffset += argBytes;
  drawRecordsOffset += 32;
  drawIndirectIndex += 1;
  return true;
}

zuItemRange zuGBufferJobRange(uint32_t count, uint32_t job) {
  if (job >= kGBufferJobsPerClass) return {count, count};
  const uint32_t share = count / kGBufferJobsPerClass;
  // The last job takes the remainder: 10 items over 4 jobs give a share of 2 and the ranges 0-2,
  // 2-4, 4-6 and 6-10.
  return {share * job, job + 1 == kGBufferJobsPerClass ? count : share * (job + 1)};
}

bool zuCheckJobCopyUnchanged(const zuDrawContext& main, const zuDrawContext& copy) {
  const bool same = copy.indirectArgs == main.indirectArgs && copy.indirectArgsOffset == main.indirectArgsOffset &&
                    copy.drawIndirectIndex == main.drawIndirectIndex && copy.spheres == main.spheres &&
                    copy.drawRecords == main.drawRecords && copy.drawRecordsOffset == main.drawRecordsOffset &&
                    copy.objectIds == main.objectIds && copy.idColors == main.idColors;
  if (!same) zuLogError("<DEBUG_ASSERT> a recording job changed its draw context's per-frame data");
  return same;
}
