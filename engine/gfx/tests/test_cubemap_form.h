#pragma once

// The form the engine's test binaries make the built-in cube maps in: their RGBA16F images, which
// hold the BC6H images' colours texel for texel and which the software GPU samples several times
// faster (it decodes BC6H texel by texel). A row whose point is the device's own choice clears the
// override, and puts this back when it ends.

#include "zu/gfx/builtincubemaps.h"

namespace gfx::testing {

inline void useTestCubemapForm() {
  static const zuBuiltinCubemapForm form = zuBuiltinCubemapForm::RGBA16F;
  zuOverrideBuiltinCubemapForm(&form);
}

}  // namespace gfx::testing
