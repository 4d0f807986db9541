// Picking: the object under a texel of the G-buffer's id target, and the picker's result. The mesh
// programs write the draw record's number there; the drawers put each record's object id into buffer C
// while they fill the record, so the id is the record's entry in C's CPU array, as the last frame left it.

#include "zu/gfx/pbrrenderingpass.h"

uint32_t zuPBRRenderingPass::objectIdOfRecord(uint32_t record) const {
  const std::vector<uint32_t>& ids = frameData_[2].words;
  return record < ids.size() ? ids[record] : 0;
}

std::shared_ptr<zuColorPicker::Result> zuPBRRenderingPass::pickResult() const {
  auto* picker = dynamic_cast<zuColorPicker*>(task(kColorPickerTask));
  return picker ? picker->result() : nullptr;
}
