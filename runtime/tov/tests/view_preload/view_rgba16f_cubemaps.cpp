// Loaded into the scene viewer by its tests (LD_PRELOAD), before the viewer makes its instance: the
// built-in cube maps are then made from their RGBA16F images, which the software GPU samples several
// times faster than the BC6H ones and which hold the same colours. The rows whose point is not the
// form start the viewer with it; the viewer itself has no such switch.
#include "zu/gfx/builtincubemaps.h"

namespace {

[[gnu::constructor]] void forceRgba16fCubemaps() {
  const zuBuiltinCubemapForm form = zuBuiltinCubemapForm::RGBA16F;
  zuOverrideBuiltinCubemapForm(&form);
}

}  // namespace
