#pragma once

#include <array>
#include <cstdint>

#include "nutmeg/nmlog.h"
#include "nutmeg/nmqid.h"

namespace mk::gui {

class GuiManager;

// One loaded layer file: the node trees of a menu's layer, shared through its reference count.
// Only what the manager's bookkeeping uses exists yet.
class GuiLayer : public nutmeg::NmRefCountedAttr {
public:
  static constexpr uint32_t kDisableHidden = 0x80;
  static constexpr uint32_t kDisableOthers = 0x02;

  explicit GuiLayer(const nutmeg::NmQID& id) : id_(id) {}

  const nutmeg::NmQID& getId() const { return id_; }
  // Fits the layer again after a screen or orientation change.
  void refit() {}
  // The chips of the layer's image assets go back to their atlases.
  void releaseChips() {}
  // The layer's content rectangle on the screen (x0, y0, x1, y1); all 0 before it is fitted.
  const std::array<int32_t, 4>& screenRect() const { return screenRect_; }
  void setScreenRect(const std::array<int32_t, 4>& rect) { screenRect_ = rect; }
  // Draws the layer's widgets with the draw queue's view-projection.
  void draw() {}

  // Placement in 3-D: the camera looks from the eye (in lines of 720) at the aim, which is given or
  // else placed by the aim alignment (0-8, a 3 x 3 grid of the screen).
  bool placed3D = false;
  bool aimGiven = false;
  int32_t aimAlignment = 4;
  std::array<float, 2> aim{};
  std::array<float, 3> eye{};

  GuiManager* manager = nullptr;
  uint32_t disableWord = 0;
  uint32_t flags = 0;

private:
  nutmeg::NmQID id_;
  std::array<int32_t, 4> screenRect_{};
};

}  // namespace mk::gui
