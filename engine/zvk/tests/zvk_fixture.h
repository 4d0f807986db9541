#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "zu/zvk/zvk.h"

namespace zvk::testing {

inline zvkCreateInstanceArgs windowlessArgs(uint16_t width = 64, uint16_t height = 64) {
  zvkCreateInstanceArgs args{};
  args.code = zvkCREATE_INSTANCE_ARGS_CODE;
  args.format = static_cast<zvkFormat>(-2);
  args.width = width;
  args.height = height;
  return args;
}

// The instance's back buffer as RGBA rows (empty, with a failure, when it cannot be read).
inline std::vector<uint8_t> readBackBuffer(zvkInstanceData* instance, uint32_t width, uint32_t height) {
  zvkTextureData* back = zvkGetSwapchainTexture(instance);
  const zvkTextureDesc* desc = zvkGetTextureDesc(back);
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D offset{0, 0, 0};
  zvkExtent3D extent{width, height, 1};
  if (desc->extent.width != width ||
      zvkReadTexture(back, &sub, &offset, &extent, uint32_t(pixels.size()), pixels.data()) != zvkSUCCESS) {
    ADD_FAILURE() << "the back buffer could not be read";
    return {};
  }
  if (desc->format == zvkFormat::B8G8R8A8_UNORM)
    for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

inline zvkCreateTextureArgs textureArgs(zvkFormat format, uint32_t width, uint32_t height, uint32_t depth = 1,
                                        uint32_t mipLevels = 1, uint32_t layers = 1, uint32_t usage = 0) {
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc.code = zvkTEXTURE_DESC_CODE;
  args.desc.format = format;
  args.desc.extent = {width, height, depth};
  args.desc.mipLevels = mipLevels;
  args.desc.arrayLayers = layers;
  args.desc.usage = usage;
  args.name = "test";
  return args;
}

inline zvkCreateBufferArgs bufferArgs(uint32_t elementSize, uint32_t count, uint32_t usage, uint32_t memory = 0,
                                      const void* data = nullptr) {
  zvkCreateBufferArgs args{};
  args.code = zvkCREATE_BUFFER_ARGS_CODE;
  args.desc = {zvkBUFFER_DESC_CODE, elementSize, count, usage, memory};
  args.data = data;
  args.name = "test";
  return args;
}

// One windowless instance for the whole binary: a GL context is the slow part of every test.
class ZvkTest : public ::testing::Test {
 protected:
  static zvkInstanceData* sharedInstance() {
    struct Holder {
      zvkInstanceData* instance = nullptr;
      Holder() {
        zvkCreateInstanceArgs args = windowlessArgs();
        zvkCreateInstance(&args, &instance);
      }
      ~Holder() {
        if (instance) zvkDestroyInstance(instance);
      }
    };
    static Holder holder;
    return holder.instance;
  }

  void SetUp() override {
    instance_ = sharedInstance();
    ASSERT_NE(instance_, nullptr);
  }

  zvkMemoryUtilizationStatus memoryStatus() {
    zvkMemoryUtilizationStatus s{};
    s.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
    EXPECT_EQ(zvkGetMemoryUtilizationStatus(instance_, &s), zvkSUCCESS);
    return s;
  }

  zvkInstanceData* instance_ = nullptr;
};

// A case of an entry-check table: how the record is spoiled, the status and the one error line.
// A pipeline for the textured quad the drawing tests share: one vertex stream of 16-byte vertices
// (position at 0, texture coordinate at 8, both two floats), triangle list, no culling, one target.
inline zvkCreateGraphicsPipelineArgs quadPipelineArgs(zvkShaderData* vs, zvkShaderData* ps) {
  static const zvkVertexBinding binding{0, 16, 0};
  static const zvkVertexAttribute attributes[2] = {{0, 0, zvkFormat::R32G32_FLOAT, 0},
                                                   {1, 0, zvkFormat::R32G32_FLOAT, 8}};
  zvkCreateGraphicsPipelineArgs args;
  args.shaders[0] = vs;
  args.shaders[1] = ps;
  args.shaderCount = 2;
  args.vertexBindings = &binding;
  args.vertexBindingCount = 1;
  args.vertexAttributes = attributes;
  args.vertexAttributeCount = 2;
  args.topology = zvkPrimitiveTopology::TRIANGLE_LIST;
  args.cullMode = zvkCullMode::NONE;
  args.attachmentCount = 1;
  return args;
}

// A shader made from compiled code (a generated word array); null, with a test failure, when it
// cannot be made. The test destroys it.
template <size_t N>
zvkShaderData* makeShader(zvkInstanceData* instance, zvkShaderStage stage, const uint32_t (&code)[N]) {
  zvkCreateShaderArgs args{zvkCREATE_SHADER_ARGS_CODE, stage, uint32_t(sizeof(code)), code, "test shader"};
  zvkShaderData* shader = nullptr;
  EXPECT_EQ(zvkCreateShader(instance, &args, &shader), zvkSUCCESS);
  return shader;
}

// A render pass over one colour attachment (`loadOp` 1 clears it at the start of the pass); empty,
// with a test failure, when the pass cannot be made.
inline zvk::UniqueHandle<zvkRenderPassData, zvkDestroyRenderPass> colorPass(zvkInstanceData* instance,
                                                                          zvkTextureData* target,
                                                                          uint32_t loadOp = 0) {
  zvkCreateRenderPassArgs args;
  args.colorAttachmentCount = 1;
  args.colorAttachments[0].texture = target;
  args.colorAttachments[0].loadOp = loadOp;
  zvkRenderPassData* pass = nullptr;
  EXPECT_EQ(zvkCreateRenderPass(instance, &args, &pass), zvkSUCCESS);
  return zvk::UniqueHandle<zvkRenderPassData, zvkDestroyRenderPass>(pass);
}

template <class Record>
struct RecordCase {
  const char* what;
  std::function<void(Record&)> mutate;
  zvkStatus status;
  std::string line;
};

template <class Record>
std::ostream& operator<<(std::ostream& os, const RecordCase<Record>& c) {
  return os << c.what;
}

}  // namespace zvk::testing
