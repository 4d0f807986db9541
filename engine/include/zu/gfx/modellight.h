#pragma once

// A model's light records: one fixed-size record per light element of its resource, read by the light
// manager and the lighting passes. One factory per light kind copies the element's common head and
// the kind's own fields, and holds a count on each texture the light names.

#include <cstdint>
#include <memory>

#include "zu/foundation/reference.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/texture.h"

namespace zu::gfx::scene {

class zuModelLight : public zuMemoryAllocatable<zuModelLight> {
public:
  enum Kind : uint8_t {
    DIRECTIONAL = 0,
    SPOT = 1,
    POINT = 2,
    AREA = 3,
    IES = 4,
    HEMISPHERE = 5,
    PROJECTIVE_SPOT = 6,
    GAME_POINT = 7,
    DECAL = 8,
  };

  explicit zuModelLight(uint8_t kind) : kind(kind) {}

  static std::unique_ptr<zuModelLight> createDirectional(const zuLightElement& element);
  static std::unique_ptr<zuModelLight> createSpot(const zuLightElement& element);
  static std::unique_ptr<zuModelLight> createPoint(const zuLightElement& element);
  static std::unique_ptr<zuModelLight> createArea(const zuLightElement& element);
  static std::unique_ptr<zuModelLight> createIES(const zuLightElement& element);
  static std::unique_ptr<zuModelLight> createHemiSphere(const zuLightElement& element);
  static std::unique_ptr<zuModelLight> createProjectiveSpot(const zuLightElement& element);
  static std::unique_ptr<zuModelLight> createGamePoint(const zuLightElement& element);
  static std::unique_ptr<zuModelLight> createDecal(const zuDecalLightElement& element);

  // Holds `texture` in slot n; a slot that already holds it keeps its count.
  void setTexture(int n, zuTexture* texture);

  uint8_t kind;
  int32_t nodeID = -1;
  float color[4] = {0, 0, 0, 0};
  float intensity = 0;
  float priority = 0;
  float distanceLimit = 0;
  bool castShadow = false;
  uint8_t enabled = 1;   // always 1: no light kind clears it
  float radius = 0;
  float innerRadius = 0;
  float coneAngle = 0;
  int32_t layerMask = -1;   // set by the model from the light's node
  // IES and projective spot: [0] their texture; decal: albedo, normal, roughness, metallic.
  zuGrab<zuTexture> textures[4];
  float decalAlbedoColor[4];
  float decalNormalColor[4];
  float decalRoughness[4];
  float decalMetallic[4];
  float decalStartSize[4];
  float decalEndSize[4];
  float decalUVOffsetScale[4];
  float decalThickness = 0;
  uint32_t decalOneShot = 0;
};

}  // namespace zu::gfx::scene
