// Linked into each of the engine's test binaries: every row starts with the built-in cube maps in the
// tests' form (test_cubemap_form.h).
#include "engine/gfx/tests/test_cubemap_form.h"

namespace {

const bool testCubemapFormSet = [] {
  gfx::testing::useTestCubemapForm();
  return true;
}();

}  // namespace
