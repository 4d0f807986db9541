#pragma once

// The environment-map writing task (slot 14 of the deferred pass's table): per G-buffer pixel, the
// image-based lighting inputs of the deferred lighting in the holder's render target 5 ("Radiance",
// "Irradiance"). A full-screen draw fills both from the light manager's cube maps with a weak weight;
// then each visible local environment map draws its box, adding its own cube maps' lighting weighted
// by the pixel's distance from its centre. The deferred lighting divides by the summed weights.

#include <cstdint>
#include <cstddef>
#include <vector>

#include "zu/gfx/buffer.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/toolkittask.h"

class zuBuffer;
class zuConstantBuffer;
class zuCullingView;
class zuRenderStateSet;

class zuEnvMap final : public zuToolkitTask {
public:
  // Local maps beyond this many are not drawn: as many as the light manager lists.
  static constexpr uint32_t kMaxLocalEnvMaps = zuLightManager::kMaxLocalEnvMaps;
  // The holder's shaders: the full-screen fill and the box (vertex and pixel).
  static constexpr int32_t kFillPixelShader = 0, kBoxVertexShader = 2, kBoxPixelShader = 1;
  static constexpr int32_t kTarget = 5;   // holder render target "Radiance" / "Irradiance"
  // The visibility sphere and the drawn box both scale the map's radius by this.
  static constexpr float kBoxScale = 2.1f;

  // The pushed block of the box pipeline (vertex and pixel stages, register 2).
  struct BoxParam {
    float boxParam0[4];       // (0, 7, 0, 0)
    float boxParam1[4];       // the centre, as stored
    float boxParam2[4];       // fade width q, radius r, the layer mask's bits, 1
    float boxParam3[4];       // not written
    float boxTransform[16];   // scale by 2.1 r and move to the centre, stored transposed
  };
  static_assert(sizeof(BoxParam) == 128);
  static_assert(offsetof(BoxParam, boxParam1) == 16 && offsetof(BoxParam, boxParam2) == 32 &&
                offsetof(BoxParam, boxParam3) == 48 && offsetof(BoxParam, boxTransform) == 64);

  explicit zuEnvMap(zuLightManager* lightManager);
  ~zuEnvMap() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Writes render target 5; `destination` is not used.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  // Releases both pipelines and the box table, and lets go of the light manager and the draw records.
  void terminate() override;

  // Set by the pass each frame.
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  void setCullingView(const zuCullingView* view) { cullingView_ = view; }
  void setLightManager(zuLightManager* lightManager) { lightManager_ = lightManager; }

  // The block pushed for one local map.
  static BoxParam boxParam(const float centre[4], float radius, float second, uint32_t layerMask);

  zuPipeline* fillDefaultEnvMapPipeline() const { return fillDefaultEnvMapPipeline_.get(); }
  zuPipeline* localCubemapPipeline() const { return localCubemapPipeline_.get(); }

private:
  zuDeviceObjectOwner<zuPipeline> fillDefaultEnvMapPipeline_;
  zuDeviceObjectOwner<zuPipeline> localCubemapPipeline_;
  zuBuffer* drawParameter_ = nullptr;
  zuLightManager* lightManager_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  const zuCullingView* cullingView_ = nullptr;
  zuRenderStateSet* stateSets_ = nullptr;
  zuGrab<zuConstantBuffer> boxVertices_;
  std::vector<uint32_t> visible_;   // this frame's visible maps, by index
  bool tooManyLogged_ = false;      // the over-long list's line is written once while it lasts
};
