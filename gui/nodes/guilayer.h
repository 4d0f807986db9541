#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/guiimageasset.h"
#include "nutmeg/nmlog.h"
#include "nutmeg/nmqid.h"

namespace mk::gui {

class GuiManager;
class KeyFrameTimeline;
struct GuiElement;

// One loaded layer file: the node trees of a menu's layer, shared through its reference count.
// Only what the manager's bookkeeping uses exists yet.
class GuiLayer : public nutmeg::NmRefCountedAttr {
public:
  static constexpr uint32_t kDisableHidden = 0x80;
  static constexpr uint32_t kDisableOthers = 0x02;

  explicit GuiLayer(const nutmeg::NmQID& id) : imageAssets(new GuiImageAssetTable), id_(id) {}
  // Releases the shared components the layer asked for.
  ~GuiLayer() override;

  const nutmeg::NmQID& getId() const { return id_; }
  // Reads the layer from the root record of its layout file.
  void load(const GuiElement* /*root*/, bool /*loadOnly*/) {}
  // Notes a shared component the layer asked for (also when it could not be loaded); the component
  // manager releases one use per noted name when the layer goes.
  void addComponentFile(const char* name) { componentFiles.emplace_back(name != nullptr ? name : ""); }
  // Fits the layer again after a screen or orientation change.
  void refit() {}
  // The textures of the layer's image assets go.
  void releaseChips() {
    if (imageAssets.get() != nullptr) imageAssets->releaseAll(false);
  }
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

  // Drawable while visible and the manager takes the pointer; hidden when not drawable or transparent.
  bool isDrawable() const;
  bool isHidden() const;

  GuiManager* manager = nullptr;
  std::vector<std::string> componentFiles;
  bool visible = true;
  float alpha = 1.0f;
  // The design resolution (width, height), its fit to the screen and the screen size in pixels.
  std::array<float, 2> resolution{};
  float fitScale = 1.0f;
  float resolutionScale = 0.0f;
  int32_t orientation = 0;
  std::array<float, 2> screenSize{};
  // The transform of the layer's root nodes, row-vector convention.
  std::array<float, 16> worldMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Dirty bytes its root nodes inherit (transform, colour), its scissor rectangle (all 0: none) and
  // whether it is fitted with letterbox bars.
  uint8_t transformDirty = 0;
  uint8_t colorDirty = 0;
  std::array<int32_t, 4> scissor{};
  bool letterboxed = false;
  // The fitted design's size on the screen, the reference short side it was fitted with and where the
  // fitted design begins and ends on the screen (x0, y0, x1, y1).
  std::array<int32_t, 2> fittedSize{};
  float usedShortSide = 0.0f;
  std::array<float, 4> visibleBounds{};
  // The layer's own key frames, which drive its root nodes' timelines.
  KeyFrameTimeline* timeline = nullptr;
  uint32_t disableWord = 0;
  uint32_t flags = 0;
  // The image assets the layer's nodes draw from (the manager is the loader's to set), and whether a
  // node read a label the table did not have yet.
  nutmeg::NmRefCounted<GuiImageAssetTable> imageAssets;
  bool assetsPending = false;
  // The shadow pass's translation and colour.
  std::array<float, 16> shadowOffsetMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 16> shadowColorMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

private:
  nutmeg::NmQID id_;
  std::array<int32_t, 4> screenRect_{};
};

}  // namespace mk::gui
