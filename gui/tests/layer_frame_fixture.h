#pragma once

// Layers read from layer files and drawn for real: each frame goes through the manager's draw pass into
// the back buffer of the shared software-GPU instance and is read back.

#include <cstdint>
#include <vector>

#include "gui/tests/layer_fixture.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nutmeg/nmdwapi.h"

namespace mk::gui::testing {

class LayerFrameFixture : public LayerFileFixture {
protected:
  // One frame of the manager's draw pass with the layer in it, over a back buffer cleared to `clear`.
  std::vector<uint8_t> drawFrame(nutmeg::testing::RealDrawLayer& target, GuiLayer* layer, uint32_t clear) {
    manager->draw(0, nullptr);
    nutmeg::NmDwApi::clear(clear);
    layer->draw();
    nutmeg::NmDwApi::setScissor(false, 0, 0, 0, 0);
    return target.frame();
  }
};

}  // namespace mk::gui::testing
