#pragma once

// The bridge between the light pieces of a scene and the deferred pass: once a frame it collects the
// lights below the scene root, and in each camera's draw it hands every listed light to the pass in
// the form its kind needs, makes the strongest directional light the camera's main light and retires
// the one-shot decals already drawn. The renderer owns one. (The pass's own light lists and buffers
// are zuLightManager, zu/gfx/lightmanager.h, which this fills through the pass.)
//
// The list holds a counted reference on each light for the frame: a light torn down between the
// collect and a submission (by a hook, or by an earlier camera's submission) is skipped and dropped,
// never read through a stale address.

#include <vector>

#include "zu/foundation/reference.h"
#include "zu/sg/node.h"

class zuPBRRenderingPass;

namespace zu::gfw {
struct zuCameraParameters;
}

namespace zu::amf {

class zuLightPiece;

class zuFrameworkLightManager : public zuMemoryAllocatable<zuFrameworkLightManager> {
public:
  zuFrameworkLightManager();
  ~zuFrameworkLightManager();
  zuFrameworkLightManager(const zuFrameworkLightManager&) = delete;
  zuFrameworkLightManager& operator=(const zuFrameworkLightManager&) = delete;

  // Rebuilds the list from the lights below the root (the root's own pieces are not visited), depth
  // first in tree order. The list's storage is kept from frame to frame.
  void collect(zu::sg::zuNode* root);
  // Empties the pass's light lists, hands them every active listed light of non-zero intensity, and
  // sets the pass's main light from the block (its directional light first, when `useDirectional`
  // and the scene has one: the highest priority, the first of equal ones). A null block is refused
  // (assertion "pbrOption").
  void submit(::zuPBRRenderingPass* pass, zu::gfw::zuCameraParameters* pbrOption, bool useDirectional);
  // One light to the pass (a directional one to the candidates); true when the entry is to go from
  // the list (a spent one-shot decal, torn down here, or a light no longer of a valid kind).
  bool submitLight(zuLightPiece* light, ::zuPBRRenderingPass* pass, std::vector<zuLightPiece*>& candidates);

  size_t lightCount() const { return lights_.size(); }
  zuLightPiece* light(size_t index) const { return lights_[index].get(); }

private:
  std::vector<zuGrab<zuLightPiece>> lights_;
  // Reused by every submission: the directional candidates and a one-shot decal's models.
  std::vector<zuLightPiece*> candidates_;
  std::vector<void*> models_;
};

}  // namespace zu::amf
