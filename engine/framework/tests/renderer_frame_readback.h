#pragma once

// Frames of the engine's renderer for golden comparisons: a renderer set up as the runtime sets up
// its own, the back buffer read back as opaque RGBA rows, one lit frame of a scene through a camera,
// and how many pixels two frames differ in.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "zu/amf/frameworklightmanager.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"
#include "zu/sg/node.h"
#include "zu/zvk/zvk.h"

namespace renderer_frames {

// A renderer of width x height with its render module and resource managers, its shadow map, cube
// face and reflection scale as the runtime gives them; null (with a failure) when it cannot start.
inline std::unique_ptr<zu::gfw::zuRenderer> startRenderer(uint32_t width, uint32_t height) {
  auto renderer = std::make_unique<zu::gfw::zuRenderer>();
  zu::gfw::zuRendererInitArgs args;
  args.renderWidth = int32_t(width);
  args.renderHeight = int32_t(height);
  args.withResourceManagers = 1;
  args.param0 = 1024;
  args.param1 = 32;
  args.param2 = 0.5f;
  if (renderer->initialize(args) != 0) {
    ADD_FAILURE() << "the renderer did not start";
    return nullptr;
  }
  renderer->enableRenderModule();
  return renderer;
}

// The pixels whose colour differs from the other frame's by more than `step` in some channel.
inline size_t pixelsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int step) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      if (std::abs(int(a[i + k]) - int(b[i + k])) > step) {
        ++n;
        break;
      }
  return n;
}

// The renderer's back buffer, width x height from its top left, as RGBA rows with alpha 255 (the
// back buffer's own alpha is not part of the picture). A failed read is a test failure.
inline std::vector<uint8_t> readBackBufferRGBA(zu::gfw::zuRenderer& renderer, uint32_t width, uint32_t height) {
  zvkTextureData* back = zvkGetSwapchainTexture(renderer.getZvkInstance());
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{width, height, 1};
  EXPECT_EQ(zvkReadTexture(back, &sub, &offset, &extent, uint32_t(rgba.size()), rgba.data()), zvkSUCCESS);
  const zvkFormat format = zvkGetTextureDesc(back)->format;
  const bool bgra = format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    if (bgra) std::swap(rgba[i], rgba[i + 2]);
    rgba[i + 3] = 255;
  }
  return rgba;
}

// One frame of the scene below root through the camera, its lights collected as the runtime does
// once a frame, read back and flipped.
inline std::vector<uint8_t> drawLitFrame(zu::gfw::zuRenderer& renderer, zu::gfw::zuCameraPiece* camera,
                                         zu::sg::zuNode* root, uint32_t width, uint32_t height) {
  renderer.getLightManager()->collect(root);
  zu::gfw::zuRenderFrameParams params;
  params.time = 2000;
  params.camera = camera;
  params.collectLights = 1;
  renderer.prepareFrame(params);
  renderer.beginFrame();
  renderer.draw3D(camera, root, nullptr);
  renderer.setDrawQueueToScreen();
  renderer.copyToBackBuffer();
  renderer.endFrame();
  std::vector<uint8_t> rgba = readBackBufferRGBA(renderer, width, height);
  renderer.flip(true);
  return rgba;
}

}  // namespace renderer_frames
