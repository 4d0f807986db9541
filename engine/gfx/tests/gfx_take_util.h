#pragma once

// ".take" packs for the take and motion-source tests, written key by key by the baker's own take
// writer: the root's fields and each curve's fields are given as they stand in the file.

#include "engine/gfx/tools/take_writer.h"

namespace gfx::testing {

using scene_writers::TakeCurveFields;
using scene_writers::TakeFields;
using scene_writers::takeFile;

}  // namespace gfx::testing
