#pragma once

// What the post-effect task rows share: the frame block's screen sizes that the full-screen triangle
// reads, and the texels of a float target read back.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {

// Records `body` on the device's back-buffer context, submits it and waits until the GPU is done.
template <class Body>
void recordAndWait(zuDevice* device, Body&& body) {
  zuContext* context = device->getBackBufferContext();
  context->beginCommand(nullptr, 0);
  body(context);
  context->endCommand();
  context->submit();
  zvkQueueWaitIdle(device->getZvkInstance());
}

// Records the 576-byte frame block (holder constant buffer 0), zero but for the screen sizes at byte
// 384: width x height, no reserve beyond it.
inline void writeScreenSizes(zuContext* context, zuToolkitResourceHolder& holder, uint32_t width, uint32_t height) {
  float frame[576 / 4] = {};
  const float sizes[8] = {float(width), float(height), 1.0f / float(width), 1.0f / float(height),
                          float(width), float(height), 1.0f / float(width), 1.0f / float(height)};
  std::memcpy(frame + 384 / 4, sizes, sizeof sizes);
  context->updateBuffer(holder.getConstantBuffer(0), 0, sizeof frame, frame);
}

// The four channels of each texel of the top-left width x height of a texture, as stored.
template <class Channel>
std::vector<Channel> readChannels(zuTexture* texture, uint32_t width, uint32_t height) {
  std::vector<Channel> out(size_t(width) * height * 4);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{width, height, 1};
  EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(out.size() * sizeof(Channel)),
                           out.data()),
            zvkSUCCESS);
  return out;
}

// The four floats a texel of the top-left width x height of an R32G32B32A32_FLOAT texture.
inline std::vector<float> readFloatTexels(zuTexture* texture, uint32_t width, uint32_t height) {
  return readChannels<float>(texture, width, height);
}

// The same of an R16G16B16A16_FLOAT texture.
inline std::vector<float> readHalfTexels(zuTexture* texture, uint32_t width, uint32_t height) {
  const std::vector<uint16_t> raw = readChannels<uint16_t>(texture, width, height);
  std::vector<float> out(raw.size());
  zuHalfToFloatArray(raw.data(), out.data(), raw.size());
  return out;
}

}  // namespace gfx::testing
