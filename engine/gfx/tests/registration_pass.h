#pragma once

// A pass that only keeps registrations, for the tests and benchmarks that drive the drawables'
// phases themselves; `clear` (and its destruction) removes whatever is still registered.

#include "zu/gfx/simplerenderingpass.h"

namespace gfx::testing {

class RegistrationPass final : public zuSimpleRenderingPass {
public:
  ~RegistrationPass() override { clear(); }
  void resize(zuDevice*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void setRenderSize(zuDevice*, uint32_t, uint32_t) override {}
  void clear() {
    while (activeList_) removeDrawItem(activeList_->subject);
  }
  // Registrations in the list.
  size_t count() const { return pool_.size(); }
};

}  // namespace gfx::testing
