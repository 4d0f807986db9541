#pragma once

// Fixed-function state objects (descriptions the pipeline build translates) and the sampler.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/zvk/zvk.h"

class zuDevice;

struct zuRenderTargetBlendDesc {
  bool blendEnable;
  uint32_t srcBlend, destBlend;   // engine blend factors 0..16
  uint32_t blendOp;               // zvkBlendOp
  uint32_t srcBlendAlpha, destBlendAlpha;
  uint32_t blendOpAlpha;
  uint8_t renderTargetWriteMask;   // R 1, G 2, B 4, A 8
};

struct zuBlendDesc {
  bool reserved;
  bool independentBlendEnable;   // false: render target 0's description applies to all eight
  zuRenderTargetBlendDesc renderTarget[8];
};

struct zuRasterizerDesc {
  uint32_t fillMode;   // 1 solid, anything else wireframe
  uint32_t cullMode;   // zvkCullMode
  bool frontCounterClockwise;
  int32_t depthBias;
  float depthBiasClamp;
  float slopeScaledDepthBias;
  bool depthClipEnable;
  bool reserved;
};

struct zuDepthStencilOpDesc {
  uint32_t stencilFailOp, stencilDepthFailOp, stencilPassOp;   // zvkStencilOp
  uint32_t stencilFunc;                                         // zvkCompareOp
};

struct zuDepthStencilDesc {
  bool depthEnable;
  uint32_t depthWriteMask;   // 1 all, anything else none
  uint32_t depthFunc;        // zvkCompareOp
  bool stencilEnable;
  uint8_t stencilReadMask, stencilWriteMask;
  zuDepthStencilOpDesc frontFace, backFace;
};

// A state object that only keeps its description.
template <class Desc>
class zuStateObject : public zuDeviceObject {
public:
  zuStateObject() : desc_() {}
  void releaseNative() override {}
  void set(zuDevice*, const Desc& desc) { desc_ = desc; }
  const Desc& desc() const { return desc_; }

private:
  Desc desc_;
};

class zuBlendState : public zuStateObject<zuBlendDesc> {};
class zuRasterizerState : public zuStateObject<zuRasterizerDesc> {};
class zuDepthStencilState : public zuStateObject<zuDepthStencilDesc> {};

class zuSampler : public zuDeviceObject {
public:
  void releaseNative() override;
  zvkStatus create(zuDevice* device, const zvkSamplerDesc& desc);
  zvkSamplerData* getZvkSampler() const { return sampler_; }

private:
  zvkSamplerData* sampler_ = nullptr;
};
