/*
 * Resolves a depth-stencil description into GL functions and operations at creation, so that
 * applying the state only reads them. Both faces and the depth function are range-checked before
 * the object is built, even when the tests themselves are switched off.
 */
#include "platform/gpu/depth_stencil_state.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

namespace {

GLenum glStencilOp(StencilOp op) {
  switch (op) {
    case StencilOp::KEEP: return GL_KEEP;
    case StencilOp::ZERO: return GL_ZERO;
    case StencilOp::REPLACE: return GL_REPLACE;
    case StencilOp::INCR_SAT: return GL_INCR;
    case StencilOp::DECR_SAT: return GL_DECR;
    case StencilOp::INVERT: return GL_INVERT;
    // GL_INCR clamps at the largest value, so the wrapping pair needs the _WRAP enums: with 8 bits
    // INCR takes 255 to 0, while INCR_SAT leaves it at 255.
    case StencilOp::INCR: return GL_INCR_WRAP;
    case StencilOp::DECR: return GL_DECR_WRAP;
  }
  return 0;
}

// GL_ZERO is 0, so the GL value cannot tell a bad operation apart.
bool validStencilOp(StencilOp op) {
  return static_cast<uint32_t>(op) >= 1 && static_cast<uint32_t>(op) <= 8;
}

// Valid functions are numbered 1 to 8, so a zero-filled description is refused.
bool validFunc(ComparisonFunc f) {
  return static_cast<uint32_t>(f) >= 1 && static_cast<uint32_t>(f) <= 8;
}

DepthStencilState::Face glFace(const DepthStencilOpDesc& d) {
  return {glCompare(d.stencilFunc), glStencilOp(d.stencilFailOp), glStencilOp(d.stencilDepthFailOp),
          glStencilOp(d.stencilPassOp)};
}

}  // namespace

DepthStencilState::DepthStencilState(Device* device, const DepthStencilDesc& desc)
    : Object(device), desc_(desc), depthFunc_(glCompare(desc.depthFunc)), front_(glFace(desc.frontFace)),
      back_(glFace(desc.backFace)) {}

Result Device::createDepthStencilState(const DepthStencilDesc& desc, DepthStencilState** state) {
  if (!state) return kInvalidArg;
  *state = nullptr;
  for (const DepthStencilOpDesc* f : {&desc.frontFace, &desc.backFace})
    if (!validFunc(f->stencilFunc) || !validStencilOp(f->stencilFailOp) || !validStencilOp(f->stencilDepthFailOp) ||
        !validStencilOp(f->stencilPassOp))
      return kInvalidArg;
  if (!validFunc(desc.depthFunc) || static_cast<uint32_t>(desc.depthWriteMask) > 1) return kInvalidArg;
  *state = new DepthStencilState(this, desc);
  return kOk;
}

}  // namespace platform::gpu
