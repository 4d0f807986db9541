#pragma once

// What the post-effect task rows share: the frame block's screen sizes that the full-screen triangle
// reads, a float source and a float target over a screen inside the reserved size, and the texels of
// a float target read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/rendertarget.h"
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

// An R32G32B32A32_FLOAT texture of reserveWidth x reserveHeight whose top-left width x height texels
// are `texel(x, y, rgba)`, the rest zero: a source as the pass's images are, the screen in its corner.
template <class Texel>
zuGrab<zuTexture> floatSource(zuDevice* device, uint32_t width, uint32_t height, uint32_t reserveWidth,
                              uint32_t reserveHeight, Texel texel) {
  std::vector<float> texels(size_t(reserveWidth) * reserveHeight * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) texel(x, y, &texels[(size_t(y) * reserveWidth + x) * 4]);
  zuGrab<zuTexture> source(new zuTexture);
  source->create2DWithData(device, zvkFormat::R32G32B32A32_FLOAT, reserveWidth, reserveHeight, texels.data(), "source");
  return source;
}

// A fixed-size R32G32B32A32_FLOAT render buffer drawn over width x height of a reserveWidth x
// reserveHeight texture (the reserve the screen size itself when not given).
inline std::unique_ptr<zuRenderBuffer> floatTarget(zuDevice* device, uint32_t width, uint32_t height,
                                                   uint32_t reserveWidth = 0, uint32_t reserveHeight = 0) {
  auto buffer = std::make_unique<zuRenderBuffer>();
  zvkFormat format = zvkFormat::R32G32B32A32_FLOAT;
  buffer->create(device, 1, width, height, reserveWidth ? reserveWidth : width, reserveHeight ? reserveHeight : height,
                 &format, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, nullptr, 0, false);
  return buffer;
}

// Each value of `got` within `tolerance` of `want`, both the RGBA floats of a `width`-wide image; the
// first eight that are not each make a failure naming the pixel and the channel.
inline void expectTexelsNear(const std::vector<float>& got, const std::vector<float>& want, uint32_t width,
                             float tolerance = 1e-3f) {
  ASSERT_EQ(got.size(), want.size());
  int failures = 0;
  for (size_t i = 0; i < got.size() && failures < 8; ++i)
    if (!(std::fabs(got[i] - want[i]) <= tolerance)) {
      ADD_FAILURE() << "pixel " << (i / 4) % width << ", " << (i / 4) / width << " channel " << i % 4 << " got "
                    << got[i] << " want " << want[i];
      ++failures;
    }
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
