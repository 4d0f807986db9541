#pragma once

// The deferred pass's frame-wide table of shared inputs, read by the drawables (meshes, boxes, quads)
// when they build pipelines and bind their textures and constant blocks. The pass owns it and fills
// it at set-up and after every resize; every field is a borrowed pointer unless said. The field order
// is fixed: other code walks it by position.

#include <cstdint>

class zuConstantBuffer;
class zuDevice;
class zuFramebuffer;
class zuLightManager;
class zuRenderStateSet;
class zuSceneCommonResourceHolder;
class zuTexture;

struct zuPBRSharedResources {
  zuSceneCommonResourceHolder* sceneCommonResources = nullptr;   // 0
  zuRenderStateSet* renderStates = nullptr;                      // 1
  zuDevice* device = nullptr;                                    // 2
  zuConstantBuffer* everyFrameConstants = nullptr;               // 3: toolkit constant buffer 0
  zuConstantBuffer* shadowConstants = nullptr;                   // 4: toolkit constant buffer 1
  zuConstantBuffer* singleShadowConstants[4] = {};               // 5-8: the pass's per-cascade blocks
  zuFramebuffer* gBufferFramebuffer = nullptr;                   // 9: toolkit render target 0
  zuFramebuffer* compositeAlphaFramebuffer = nullptr;            // 10: render target 29
  zuFramebuffer* varianceShadowFramebuffer = nullptr;            // 11: render target 28
  zuFramebuffer* forwardFramebuffer = nullptr;                   // 12: render target 34
  zuFramebuffer* forwardWithIdFramebuffer = nullptr;             // 13: render target 35
  zuFramebuffer* occlusionQueryFramebuffer[2] = {};              // 14, 15: render target 33 (both)
  zuFramebuffer* tmpMainFramebuffer = nullptr;                   // 16: the temporary main buffer
  zuTexture* radianceCubeMap = nullptr;                          // 17: the light manager's current, else default
  zuTexture* irradianceCubeMap = nullptr;                        // 18
  zuTexture* refractionTexture = nullptr;                        // 19: first colour of render target 31
  zuTexture* linearDepth = nullptr;                              // 20: toolkit texture 18 (G-buffer RT4)
  zuTexture* brdfLut = nullptr;                                  // 21: toolkit texture 13
  zuTexture* ssShadowTexture = nullptr;                          // 22: first colour of render target 7
  zuTexture* ssaoTexture = nullptr;                              // 23: first colour of render target 6
  void* reserved = nullptr;                                      // 24: left null
  zuLightManager* lightManager = nullptr;                        // 25
  uint32_t rebindReason = 0;                                     // 26: 1 forced, 2 the cube maps changed
  uint8_t ezMode = 0;                                            // 27: 1 while the ez rendering mode is on
  // Kept beside the table for the mesh set-up: 1 asks it to rebuild the main pipelines; the
  // wireframe switch of the debug tools.
  int32_t rebuildRequest = 0;
  bool wireframe = false;
};
