#pragma once

// The fixture of the rows that run a post-effect task over the toolkit holder's own images: a
// windowless device (gfx_fixture.h) with the pass's render-state set and a holder for a chosen screen
// size, both given back, and the collector run, before the device goes.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {

class HolderDeviceTest : public GfxDeviceTest {
protected:
  // The state set and a holder for a width x height screen, the reflections at `ssrScale`.
  void makeHolder(uint32_t width, uint32_t height, float ssrScale = 0.5f) {
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, width, height, 1.0f, ssrScale, 64, 64, 16));
  }
  // Gives the holder and the states back and runs the collector (they can be made again).
  void releaseHolder() {
    holder_.release();
    states_.release();
    collect();
  }
  void TearDown() override {
    releaseHolder();
    GfxDeviceTest::TearDown();
  }

  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
};

}  // namespace gfx::testing
