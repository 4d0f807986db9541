#include "platform/gpu/rasterizer_state.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

// With the upper-left origin the winding seen in window space is that of Direct3D's screen, so
// clockwise-front maps to GL_CW unchanged.
RasterizerState::RasterizerState(Device* device, const RasterizerDesc& desc)
    : Object(device),
      desc_(desc),
      polygonMode_(desc.fillMode == FillMode::WIREFRAME ? GL_LINE : GL_FILL),
      cullFace_(desc.cullMode == CullMode::FRONT ? GL_FRONT : GL_BACK),
      frontFace_(desc.frontCounterClockwise ? GL_CCW : GL_CW),
      cullEnable_(desc.cullMode != CullMode::NONE) {}

Result Device::createRasterizerState(const RasterizerDesc& desc, RasterizerState** state) {
  if (!state) return kInvalidArg;
  *state = nullptr;
  if ((desc.fillMode != FillMode::SOLID && desc.fillMode != FillMode::WIREFRAME) ||
      (desc.cullMode != CullMode::NONE && desc.cullMode != CullMode::FRONT && desc.cullMode != CullMode::BACK))
    return kInvalidArg;
  *state = new RasterizerState(this, desc);
  return kOk;
}

}  // namespace platform::gpu
