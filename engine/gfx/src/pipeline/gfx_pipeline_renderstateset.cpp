/*
 * Turns small constant tables into the fixed blend, depth-stencil, rasterizer and sampler states
 * that drawing code picks by index or by flags. The helper functions translate a table index into
 * a description, create() passes each description to the device and stores the result in the slot
 * of the same index, and the getters hand out plain pointers that the set still owns. Such a
 * pointer is therefore good only until release(), a further create() or the destructor. A separate
 * function at the end sets viewport and scissor together and uses no state from the set.
 */
#include "zu/gfx/renderstateset.h"

#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"

namespace {

// Blend factors and operations of the state descriptions.
enum : uint32_t { ZERO = 0, ONE = 1, SRC_ALPHA = 4, INV_SRC_ALPHA = 5 };
constexpr uint32_t ADD = uint32_t(zvkBlendOp::ADD);

struct BlendRow {
  bool enable;
  uint32_t src, dest, srcAlpha, destAlpha;
  uint8_t mask;
};

// The row number is the index that getBlendState() takes, so reordering rows changes what existing
// callers get.
constexpr BlendRow kBlendRows[zuRenderStateSet::kBlendPairCount] = {
    {false, ONE, ZERO, ONE, ZERO, 0xF},                          // opaque
    {true, SRC_ALPHA, INV_SRC_ALPHA, ZERO, INV_SRC_ALPHA, 0xF},  // alpha blending
    {true, SRC_ALPHA, ONE, ZERO, ONE, 0xF},                      // additive weighted by the source alpha
    {true, ONE, ONE, ONE, ONE, 0xF},                             // additive
    {true, ONE, SRC_ALPHA, ONE, ZERO, 0xF},                      // destination scaled by the source alpha
    {false, ZERO, ZERO, ZERO, ZERO, 0x0},                        // no colour written
    {false, ONE, ZERO, ONE, ZERO, 0xF},                          // target 0 only (below)
    {true, SRC_ALPHA, INV_SRC_ALPHA, SRC_ALPHA, INV_SRC_ALPHA, 0xF},
};
// Row 6 has the same factors as row 0; what sets it apart is the write mask, which blendDesc()
// clears for targets 1 to 7.
constexpr int32_t kFirstTargetOnlyPair = 6;

zuBlendDesc blendDesc(int32_t pair, bool perTarget) {
  const BlendRow& r = kBlendRows[pair];
  zuBlendDesc d{};
  d.independentBlendEnable = perTarget;
  for (uint32_t t = 0; t < 8; ++t) {
    // Without independent blending one entry is enough, and the other seven keep the zeros of the
    // initialiser.
    if (!perTarget && t > 0) break;
    // For pair 6, target 0 gets mask 0xF and target 3 gets 0; for pair 1 both get 0xF.
    const uint8_t mask = pair == kFirstTargetOnlyPair && t > 0 ? 0 : r.mask;
    d.renderTarget[t] = {r.enable, r.src, r.dest, ADD, r.srcAlpha, r.destAlpha, ADD, mask};
  }
  return d;
}

// Entries: 0 test only, 1 write only, 2 test and write, 3 neither, 4 the GREATER test without write.
zuDepthStencilDesc depthStencilDesc(int32_t entry, bool stencilWrite) {
  static constexpr bool kTest[5] = {true, false, true, false, true};
  static constexpr bool kWrite[5] = {false, true, true, false, false};
  zuDepthStencilDesc d{};
  d.depthEnable = kTest[entry];
  d.depthWriteMask = kWrite[entry] ? 1 : 0;
  d.depthFunc = uint32_t(entry == 4 ? zvkCompareOp::GREATER : zvkCompareOp::LESS_OR_EQUAL);
  d.stencilEnable = stencilWrite;
  d.stencilReadMask = 0xFF;
  d.stencilWriteMask = 0xFF;
  // The comparison always passes, and back faces keep the stored value in all three operations, so
  // only front faces can change the stencil. With stencilWrite false these fields are still
  // filled, but the stencil is disabled.
  const uint32_t keep = uint32_t(zvkStencilOp::KEEP), always = uint32_t(zvkCompareOp::ALWAYS);
  d.frontFace = {keep, keep, uint32_t(zvkStencilOp::REPLACE), always};
  d.backFace = {keep, keep, keep, always};
  return d;
}

zuRasterizerDesc rasterizerDesc(int32_t index) {
  // Entries 5 to 7 add a slope-scaled bias to the cull modes NONE, FRONT and BACK. Entry 2 is
  // entry 1 without depth clipping, and entry 4 is entry 3 with the other fill mode.
  static constexpr zvkCullMode kCull[8] = {zvkCullMode::NONE, zvkCullMode::FRONT, zvkCullMode::FRONT,
                                           zvkCullMode::BACK, zvkCullMode::BACK, zvkCullMode::NONE,
                                           zvkCullMode::FRONT, zvkCullMode::BACK};
  zuRasterizerDesc d{};
  d.fillMode = index == 4 ? 0 : 1;
  d.cullMode = uint32_t(kCull[index]);
  d.frontCounterClockwise = true;
  d.depthBias = 0;
  d.depthBiasClamp = 0.0f;
  d.slopeScaledDepthBias = index >= 5 ? 1.6f : 0.0f;
  d.depthClipEnable = index != 2;
  d.reserved = true;
  return d;
}

zvkSamplerDesc samplerDesc(int32_t index) {
  using F = zvkFilter;
  using A = zvkAddressMode;
  using C = zvkCompareOp;
  // Rows 2 and 6 are the ones with a real comparison; the others carry NEVER.
  static constexpr zvkSamplerDesc kRows[8] = {
      {zvkSAMPLER_DESC_CODE, F::POINT, A::REPEAT, C::NEVER},
      {zvkSAMPLER_DESC_CODE, F::ANISOTROPIC, A::REPEAT, C::NEVER},
      {zvkSAMPLER_DESC_CODE, F::POINT, A::REPEAT, C::LESS},
      {zvkSAMPLER_DESC_CODE, F::POINT, A::CLAMP_TO_EDGE, C::NEVER},
      {zvkSAMPLER_DESC_CODE, F::POINT, A::MIRRORED_REPEAT, C::NEVER},
      {zvkSAMPLER_DESC_CODE, F::ANISOTROPIC, A::CLAMP_TO_EDGE, C::NEVER},
      {zvkSAMPLER_DESC_CODE, F::LINEAR, A::CLAMP_TO_EDGE, C::LESS_OR_EQUAL},
      {zvkSAMPLER_DESC_CODE, F::LINEAR, A::CLAMP_TO_EDGE, C::NEVER},
  };
  return kRows[index];
}

}  // namespace

// Members go in reverse order of declaration: samplers, rasterizer states, the set without stencil,
// the stencil-writing set, the blend pairs.
zuRenderStateSet::~zuRenderStateSet() = default;

bool zuRenderStateSet::create(zuDevice* device) {
  for (int32_t p = 0; p < kBlendPairCount; ++p) {
    // This pair needs different masks per target, so both slots use the per-target description and
    // the perTarget flag of getBlendState() makes no difference for it.
    if (p == kFirstTargetOnlyPair) {
      const zuBlendDesc d = blendDesc(p, true);
      blendStates_[p][0].reset(device->createBlendState(d));
      blendStates_[p][1].reset(device->createBlendState(d));
      continue;
    }
    blendStates_[p][0].reset(device->createBlendState(blendDesc(p, false)));
    blendStates_[p][1].reset(device->createBlendState(blendDesc(p, true)));
  }
  for (int32_t e = 0; e < kDepthStencilCount; ++e)
    stencilWriteStates_[e].reset(device->createDepthStencilState(depthStencilDesc(e, true)));
  for (int32_t e = 0; e < kDepthStencilCount; ++e)
    depthStencilStates_[e].reset(device->createDepthStencilState(depthStencilDesc(e, false)));
  for (int32_t i = 0; i < kRasterizerCount; ++i) rasterizerStates_[i].reset(device->createRasterizerState(rasterizerDesc(i)));
  for (int32_t i = 0; i < kSamplerCount; ++i) samplers_[i].reset(device->createSampler(samplerDesc(i)));
  return true;
}

// Empties every slot, after which the getters return null until create() runs again.
bool zuRenderStateSet::release() {
  for (auto& s : samplers_) s.reset();
  for (auto& r : rasterizerStates_) r.reset();
  for (auto& d : stencilWriteStates_) d.reset();
  for (auto& d : depthStencilStates_) d.reset();
  for (auto& pair : blendStates_)
    for (auto& b : pair) b.reset();
  return true;
}

zuBlendState* zuRenderStateSet::getBlendState(int32_t index, bool perTarget) const {
  if (index < 0 || index >= kBlendPairCount) {
    zuLogError("<DEBUG_ASSERT> 0 <= index && index < zuARRAYSIZE(blendStates_) (index %d)", index);
    return nullptr;
  }
  return blendStates_[index][perTarget ? 1 : 0].get();
}

zuDepthStencilState* zuRenderStateSet::getDepthStencilState(bool depthTest, bool depthWrite, bool stencilWrite) const {
  // Test and write give 2, test alone 0, write alone 1 and neither 3, matching the entry order of
  // depthStencilDesc().
  const int32_t entry = depthTest ? (depthWrite ? 2 : 0) : (depthWrite ? 1 : 3);
  return (stencilWrite ? stencilWriteStates_ : depthStencilStates_)[entry].get();
}

zuRasterizerState* zuRenderStateSet::getRasterizerState(int32_t index) const {
  // Unlike getBlendState(), an index out of range gives null here without a log line.
  return index >= 0 && index < kRasterizerCount ? rasterizerStates_[index].get() : nullptr;
}

zuSampler* zuRenderStateSet::getSampler(int32_t index) const {
  return index >= 0 && index < kSamplerCount ? samplers_[index].get() : nullptr;
}

void zuSetViewportAndScissor(const zuRenderStateSet*, zuContext* context, int32_t x, int32_t y, uint32_t width,
                             uint32_t height, float minDepth, float maxDepth) {
  if (!context) return;
  // The scissor covers exactly the viewport's rectangle, so both must be changed together to keep
  // drawing from being cut off.
  const zvkRect2D scissor{x, y, width, height};
  context->setScissors(1, &scissor);
  context->setViewport({x, y, width, height, minDepth, maxDepth});
}
