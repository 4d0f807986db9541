/*
 * Makes a sampler from its description; releaseNative destroys it and nulls the handle, so
 * repeating it does nothing.
 */
#include "zu/gfx/state.h"

#include "zu/gfx/device.h"

void zuSampler::releaseNative() {
  if (sampler_) zvkDestroySampler(sampler_);
  sampler_ = nullptr;
}

zvkStatus zuSampler::create(zuDevice* device, const zvkSamplerDesc& desc) {
  const zvkCreateSamplerArgs args{zvkCREATE_SAMPLER_ARGS_CODE, desc};
  return zvkCreateSampler(device->getZvkInstance(), &args, &sampler_);
}
