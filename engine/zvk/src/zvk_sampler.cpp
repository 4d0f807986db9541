/*
 * Translates zvk sampler descriptions into native sampler states and manages the objects that hold
 * them. Creation runs the description through zvkSamplerStateDesc, which uses the two small
 * mappers for filter and address mode, and asks the instance's dx11 member for the state. The
 * object keeps its own copy of the zvk description for later queries.
 */
#include "platform/gpu/sampler_state.h"
#include "engine/zvk/src/zvk_internal.h"

namespace {

namespace gpu = platform::gpu;

// The compare flag picks the comparison twin of the same filter. Values outside the enum fall back
// to linear.
gpu::Filter filterOf(zvkFilter filter, bool compare) {
  switch (filter) {
    case zvkFilter::POINT: return compare ? gpu::Filter::COMPARISON_MIN_MAG_MIP_POINT : gpu::Filter::MIN_MAG_MIP_POINT;
    case zvkFilter::ANISOTROPIC: return compare ? gpu::Filter::COMPARISON_ANISOTROPIC : gpu::Filter::ANISOTROPIC;
    case zvkFilter::LINEAR:
    default: return compare ? gpu::Filter::COMPARISON_MIN_MAG_MIP_LINEAR : gpu::Filter::MIN_MAG_MIP_LINEAR;
  }
}

gpu::TextureAddressMode addressOf(zvkAddressMode mode) {
  switch (mode) {
    case zvkAddressMode::MIRRORED_REPEAT: return gpu::TextureAddressMode::MIRROR;
    case zvkAddressMode::CLAMP_TO_EDGE: return gpu::TextureAddressMode::CLAMP;
    case zvkAddressMode::REPEAT:
    default: return gpu::TextureAddressMode::WRAP;
  }
}

}  // namespace

// The sampler-state description a zvk sampler description stands for.
gpu::SamplerDesc zvkSamplerStateDesc(const zvkSamplerDesc& d) {
  gpu::SamplerDesc s;
  // NEVER stands for "no comparison", so such a sampler gets an ordinary filter.
  bool compare = d.compareOp != zvkCompareOp::NEVER;
  s.filter = filterOf(d.filter, compare);
  s.addressU = s.addressV = s.addressW = addressOf(d.addressMode);
  s.mipLODBias = 0.0f;
  // Anisotropy is 16 for the anisotropic filter and 0 for the others.
  s.maxAnisotropy = d.filter == zvkFilter::ANISOTROPIC ? 16 : 0;
  // Values past ALWAYS compare always rather than name no function.
  int32_t op = static_cast<int32_t>(d.compareOp);
  // Native comparison functions are numbered from 1, hence the shift: 0 becomes 1 and 7 becomes 8.
  // Negative values and those above 7 also give 8, which is ALWAYS.
  s.comparisonFunc = static_cast<gpu::ComparisonFunc>(op >= 0 && op <= 7 ? op + 1 : 8);
  for (float& c : s.borderColor) c = 0.0f;
  s.minLOD = 0.0f;
  // The largest finite float, which leaves the mip range without an upper limit.
  s.maxLOD = 3.4028235e38f;
  return s;
}

zvkStatus zvkCreateSampler(zvkInstanceData* instance, const zvkCreateSamplerArgs* args, zvkSamplerData** sampler) {
  if (!instance || !sampler || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (*sampler)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateSampler()> 結果代入先のポインタ(*sampler)がクリアされていません",
                   kInvalid);
  *sampler = nullptr;
  // Both the argument record and the description nested in it carry a code, and both must match.
  if (args->code != zvkCREATE_SAMPLER_ARGS_CODE || args->desc.code != zvkSAMPLER_DESC_CODE)
    return zvkFail(zvkERROR_VERSION_MISMATCH);
  zvkSamplerData* object = zvk::allocateObject<zvkSamplerData>(zvk::kTagSampler);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->instance = instance;
  object->desc = args->desc;
  object->state = instance->dx11.createSamplerState(zvkSamplerStateDesc(args->desc));
  // createSamplerState reports failure by null alone, so there is no finer status to pass on than
  // zvkERROR_INTERNAL.
  if (!object->state) {
    zvk::freeObject(object);
    return zvkFail(zvkERROR_INTERNAL);
  }
  *sampler = object;
  return zvkSUCCESS;
}

zvkStatus zvkDestroySampler(zvkSamplerData* sampler) {
  if (!sampler) return zvkFail(zvkERROR_INVALID_ARGS);
  zvk::settleSubmissions(sampler->instance);
  if (sampler->state) sampler->state->release();
  zvk::freeObject(sampler);
  return zvkSUCCESS;
}

platform::gpu::SamplerState* zvkGetNativeSamplerStateDX11(zvkSamplerData* sampler) {
  return sampler ? sampler->state : nullptr;
}

// Points into the sampler itself, so it must not be kept past zvkDestroySampler.
const zvkSamplerDesc* zvkGetSamplerDesc(zvkSamplerData* sampler) { return sampler ? &sampler->desc : nullptr; }
