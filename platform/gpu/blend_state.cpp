/*
 * Resolves a blend description into the GL enums that a draw passes on unchanged. Creation checks
 * the whole description first and builds the object only afterwards, so the lookup tables can
 * answer 0 for an unknown value and leave the refusal to the caller. The finished object holds
 * eight resolved targets whether or not the targets were described separately, and it takes its
 * logic operation and dual-source flag from target 0 alone.
 */
#include "platform/gpu/blend_state.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

namespace {

GLenum glBlend(Blend b) {
  switch (b) {
    case Blend::ZERO: return GL_ZERO;
    case Blend::ONE: return GL_ONE;
    case Blend::SRC_COLOR: return GL_SRC_COLOR;
    case Blend::INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SRC_ALPHA: return GL_SRC_ALPHA;
    case Blend::INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DEST_ALPHA: return GL_DST_ALPHA;
    case Blend::INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DEST_COLOR: return GL_DST_COLOR;
    case Blend::INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
    case Blend::BLEND_FACTOR: return GL_CONSTANT_COLOR;
    case Blend::INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    case Blend::SRC1_COLOR: return GL_SRC1_COLOR;
    case Blend::INV_SRC1_COLOR: return GL_ONE_MINUS_SRC1_COLOR;
    case Blend::SRC1_ALPHA: return GL_SRC1_ALPHA;
    case Blend::INV_SRC1_ALPHA: return GL_ONE_MINUS_SRC1_ALPHA;
  }
  // An out-of-range factor yields 0, which is also the value of GL_ZERO. Whoever has to spot bad
  // input must let Blend::ZERO through first, as creation does.
  return 0;
}

// Alpha factors name colours as alphas, as the interface allows.
GLenum glBlendAlpha(Blend b) {
  switch (b) {
    case Blend::SRC_COLOR: return GL_SRC_ALPHA;
    case Blend::INV_SRC_COLOR: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DEST_COLOR: return GL_DST_ALPHA;
    case Blend::INV_DEST_COLOR: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::SRC1_COLOR: return GL_SRC1_ALPHA;
    case Blend::INV_SRC1_COLOR: return GL_ONE_MINUS_SRC1_ALPHA;
    case Blend::BLEND_FACTOR: return GL_CONSTANT_ALPHA;
    case Blend::INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_ALPHA;
    default: return glBlend(b);
  }
}

GLenum glBlendOp(BlendOp op) {
  switch (op) {
    case BlendOp::ADD: return GL_FUNC_ADD;
    case BlendOp::SUBTRACT: return GL_FUNC_SUBTRACT;
    case BlendOp::REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::MIN: return GL_MIN;
    case BlendOp::MAX: return GL_MAX;
  }
  return 0;
}

bool isSecondSource(Blend b) {
  return b == Blend::SRC1_COLOR || b == Blend::INV_SRC1_COLOR || b == Blend::SRC1_ALPHA || b == Blend::INV_SRC1_ALPHA;
}

// A factor counts only while blending is on, so a disabled target that names a second-source
// factor does not ask for the dual-source program.
bool usesSecondSource(const RenderTargetBlendDesc1& rt) {
  return rt.blendEnable && (isSecondSource(rt.srcBlend) || isSecondSource(rt.destBlend) ||
                            isSecondSource(rt.srcBlendAlpha) || isSecondSource(rt.destBlendAlpha));
}

// Indexed by the numeric value of the logic operation, so the order must not change: 0 gives
// GL_CLEAR, 2 gives GL_COPY and 15 gives GL_OR_INVERTED.
constexpr GLenum kLogicOps[16] = {GL_CLEAR, GL_SET, GL_COPY, GL_COPY_INVERTED, GL_NOOP, GL_INVERT,
                                  GL_AND, GL_NAND, GL_OR, GL_NOR, GL_XOR, GL_EQUIV,
                                  GL_AND_REVERSE, GL_AND_INVERTED, GL_OR_REVERSE, GL_OR_INVERTED};

}  // namespace

BlendState::BlendState(Device* device, const BlendDesc1& desc) : Object(device), desc_(desc) {
  for (uint32_t i = 0; i < 8; ++i) {
    // Without independent blending entry 0 is read eight times, and entries 1 to 7 do not
    // influence the result.
    const RenderTargetBlendDesc1& rt = desc.renderTarget[desc.independentBlendEnable ? i : 0];
    targets_[i] = {rt.blendEnable,
                   glBlend(rt.srcBlend), glBlend(rt.destBlend), glBlendOp(rt.blendOp),
                   glBlendAlpha(rt.srcBlendAlpha), glBlendAlpha(rt.destBlendAlpha), glBlendOp(rt.blendOpAlpha),
                   {(rt.renderTargetWriteMask & COLOR_WRITE_RED) != 0, (rt.renderTargetWriteMask & COLOR_WRITE_GREEN) != 0,
                    (rt.renderTargetWriteMask & COLOR_WRITE_BLUE) != 0, (rt.renderTargetWriteMask & COLOR_WRITE_ALPHA) != 0}};
  }
  dualSource_ = usesSecondSource(desc.renderTarget[0]);
  logicOpEnable_ = desc.renderTarget[0].logicOpEnable;
  logicOp_ = kLogicOps[static_cast<uint32_t>(desc.renderTarget[0].logicOp) & 15];
}

Result Device::createBlendState1(const BlendDesc1& desc, BlendState** state) {
  if (!state) return kInvalidArg;
  *state = nullptr;
  // All eight entries are checked even when independent blending is off, so a bad factor in an
  // unused entry still fails the call.
  for (uint32_t i = 0; i < 8; ++i) {
    const RenderTargetBlendDesc1& rt = desc.renderTarget[i];
    auto valid = [](Blend b) { return b == Blend::ZERO || glBlend(b) != 0; };
    if (!valid(rt.srcBlend) || !valid(rt.destBlend) || !glBlendOp(rt.blendOp) || !valid(rt.srcBlendAlpha) ||
        !valid(rt.destBlendAlpha) || !glBlendOp(rt.blendOpAlpha) || static_cast<uint32_t>(rt.logicOp) > 15)
      return kInvalidArg;
    // GL skips blending while a logic operation is enabled, so one target cannot have both.
    if (rt.blendEnable && rt.logicOpEnable) return kInvalidArg;
  }
  *state = new BlendState(this, desc);
  return kOk;
}

}  // namespace platform::gpu
