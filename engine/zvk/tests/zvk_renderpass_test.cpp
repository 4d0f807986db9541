#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/render_target_view.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::testing::textureArgs;
using zvk::testing::ZvkTest;
namespace gpu = platform::gpu;

class ZvkRenderPassTest : public ZvkTest {
 protected:
  zvkTextureData* make(zvkFormat format, uint32_t w, uint32_t h, uint32_t mips = 1, uint32_t layers = 1,
                       uint32_t usage = zvkTextureUsage::ATTACHMENT_BIT) {
    zvkCreateTextureArgs args = textureArgs(format, w, h, 1, mips, layers, usage);
    zvkTextureData* t = nullptr;
    EXPECT_EQ(zvkCreateTexture(instance_, &args, &t), zvkSUCCESS);
    textures_.push_back(t);
    return t;
  }
  void TearDown() override {
    for (zvkTextureData* t : textures_) zvkDestroyTexture(t);
  }
  static zvkRenderPassAttachment at(zvkTextureData* t, uint32_t mip = 0, uint32_t layer = 0, uint32_t count = 1,
                                    uint32_t load = 0) {
    zvkRenderPassAttachment a;
    a.texture = t;
    a.mipLevel = mip;
    a.baseArrayLayer = layer;
    a.layerCount = count;
    a.loadOp = load;
    return a;
  }
  std::vector<zvkTextureData*> textures_;
};

TEST_F(ZvkRenderPassTest, AttachmentChecks) {
  zvkTextureData* color = make(zvkFormat::R8G8B8A8_UNORM, 1000, 600, 2);
  zvkTextureData* half = make(zvkFormat::R8G8B8A8_UNORM, 500, 300);
  zvkTextureData* odd = make(zvkFormat::R8G8B8A8_UNORM, 501, 300);
  zvkTextureData* plain = make(zvkFormat::R8G8B8A8_UNORM, 500, 300, 1, 1, 0);
  zvkTextureData* depth = make(zvkFormat::D32_FLOAT, 500, 300);
  zvkTextureData* layered = make(zvkFormat::R8G8B8A8_UNORM, 500, 300, 1, 2);
  char broken[sizeof(zvkTextureData)] = "NOTATEXT";

  struct Case {
    const char* what;
    std::function<void(zvkCreateRenderPassArgs&)> fill;
    const char* line;
  };
  const Case cases[] = {
      {"null texture", [&](zvkCreateRenderPassArgs& a) { a.colorAttachmentCount = 1; },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントのテクスチャ指定がnullptrです"},
      {"broken texture",
       [&](zvkCreateRenderPassArgs& a) {
         a.colorAttachmentCount = 1;
         a.colorAttachments[0] = at(reinterpret_cast<zvkTextureData*>(broken));
       },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントに指定されたテクスチャが破損しています"},
      {"depth as colour",
       [&](zvkCreateRenderPassArgs& a) {
         a.colorAttachmentCount = 1;
         a.colorAttachments[0] = at(depth);
       },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントに指定されたテクスチャがカラーテクスチャではありません"},
      {"colour as depth", [&](zvkCreateRenderPassArgs& a) { a.depthAttachment = at(half); },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントに指定されたテクスチャが深度ステンシルテクスチャではありません"},
      {"not an attachment",
       [&](zvkCreateRenderPassArgs& a) {
         a.colorAttachmentCount = 1;
         a.colorAttachments[0] = at(plain);
       },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントに指定されたテクスチャがアタッチメントではありません"},
      {"sizes differ",
       [&](zvkCreateRenderPassArgs& a) {
         a.colorAttachmentCount = 2;
         a.colorAttachments[0] = at(color, 1);
         a.colorAttachments[1] = at(odd);
       },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントの解像度が一致しません"},
      {"layer counts differ",
       [&](zvkCreateRenderPassArgs& a) {
         a.colorAttachmentCount = 2;
         a.colorAttachments[0] = at(half);
         a.colorAttachments[1] = at(layered, 0, 0, 2);
       },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントのレイヤー数が一致しません"},
      {"mip level",
       [&](zvkCreateRenderPassArgs& a) {
         a.colorAttachmentCount = 1;
         a.colorAttachments[0] = at(half, 1);
       },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントのミップレベル指定が不正です"},
      {"layers",
       [&](zvkCreateRenderPassArgs& a) {
         a.colorAttachmentCount = 1;
         a.colorAttachments[0] = at(layered, 0, 1, 2);
       },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> アタッチメントのテクスチャ配列のレイヤー指定が不正です"},
      {"seventeen colours", [&](zvkCreateRenderPassArgs& a) { a.colorAttachmentCount = 17; },
       "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> is failed."},
      {"record code", [&](zvkCreateRenderPassArgs& a) { a.code = 1602; },
       "[zvkERROR_VERSION_MISMATCH] <zvkCreateRenderPass()> is failed."},
  };
  for (const Case& c : cases) {
    zvkCreateRenderPassArgs args;
    c.fill(args);
    CapturedLog log;
    zvkRenderPassData* pass = nullptr;
    EXPECT_LT(zvkCreateRenderPass(instance_, &args, &pass), 0) << c.what;
    EXPECT_EQ(pass, nullptr) << c.what;
    EXPECT_EQ(log.count(zuLOG_ERROR, c.line), 1) << c.what;
  }

  // Mip 1 of 1000x600 meets mip 0 of 500x300; a 5-wide texture halves to 3, then 2.
  zvkCreateRenderPassArgs args;
  args.colorAttachmentCount = 2;
  args.colorAttachments[0] = at(color, 1);
  args.colorAttachments[1] = at(half);
  args.depthAttachment = at(depth);
  zvkRenderPassData* pass = nullptr;
  ASSERT_EQ(zvkCreateRenderPass(instance_, &args, &pass), zvkSUCCESS);
  int32_t count = -1;
  EXPECT_EQ(zvkGetRenderPassColorAttachments(pass, &count), &pass->dx11.colorAttachments()[0]);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zvkGetRenderPassDepthAttachment(pass)->texture, depth);
  EXPECT_NE(zvkGetRenderPassNativeDepthStencilViewDX11(pass), nullptr);
  EXPECT_EQ(pass->dx11.clearCount(), 0u);
  EXPECT_EQ(zvkDestroyRenderPass(pass), zvkSUCCESS);
  zvkTextureData* five = make(zvkFormat::R8_UNORM, 5, 5, 3);
  zvkTextureData* two = make(zvkFormat::R8_UNORM, 2, 2);
  args = zvkCreateRenderPassArgs{};
  args.colorAttachmentCount = 2;
  args.colorAttachments[0] = at(five, 2);
  args.colorAttachments[1] = at(two);
  pass = nullptr;
  ASSERT_EQ(zvkCreateRenderPass(instance_, &args, &pass), zvkSUCCESS);
  zvkDestroyRenderPass(pass);
}

TEST_F(ZvkRenderPassTest, EntryChecksOfHandles) {
  CapturedLog log;
  zvkCreateRenderPassArgs args;
  zvkRenderPassData* pass = nullptr;
  EXPECT_EQ(zvkCreateRenderPass(nullptr, &args, &pass), zvkERROR_INVALID_ARGS);
  char notInstance[64] = "ZVKTEXTR";
  EXPECT_EQ(zvkCreateRenderPass(reinterpret_cast<zvkInstanceData*>(notInstance), &args, &pass), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateRenderPass(instance_, &args, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> is failed."), 3);
  auto* filled = reinterpret_cast<zvkRenderPassData*>(uintptr_t(0x50));
  EXPECT_EQ(zvkCreateRenderPass(instance_, &args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "[zvkERROR_INVALID_ARGS] <zvkCreateRenderPass()> 結果代入先のポインタ(*renderPass)がクリアされていません"),
            1);
  EXPECT_EQ(zvkDestroyRenderPass(nullptr), zvkERROR_INVALID_ARGS);
}

TEST_F(ZvkRenderPassTest, BeginClearsWhatLoadsWithClearAndDepthReadsItsValueAfterTheColours) {
  zvkTextureData* a = make(zvkFormat::R8G8B8A8_UNORM, 4, 4);
  zvkTextureData* b = make(zvkFormat::R8G8B8A8_UNORM, 4, 4, 1, 2);
  zvkTextureData* depth = make(zvkFormat::D32_FLOAT, 4, 4);
  zvkCreateRenderPassArgs args;
  args.colorAttachmentCount = 2;
  args.colorAttachments[0] = at(a);
  args.colorAttachments[1] = at(b, 0, 1, 1, 1);
  args.depthAttachment = at(depth, 0, 0, 1, 1);
  zvkRenderPassData* pass = nullptr;
  ASSERT_EQ(zvkCreateRenderPass(instance_, &args, &pass), zvkSUCCESS);
  EXPECT_EQ(pass->dx11.clearCount(), 3u);
  int32_t count = 0;
  gpu::RenderTargetView* const* views = zvkGetRenderPassNativeRenderTargetViewsDX11(pass, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(views[1]->desc().viewDimension, gpu::RtvDimension::TEXTURE2DARRAY);
  EXPECT_EQ(views[0]->desc().viewDimension, gpu::RtvDimension::TEXTURE2D);

  zvkClearValue values[3] = {};
  values[0].color[0] = 1.0f;   // not used: attachment 0 keeps its contents
  values[1].color[1] = 1.0f;
  values[1].color[3] = 1.0f;
  values[2].depthStencil.depth = 0.25f;
  {
    gpu::DeviceLock lock(*zvkGetNativeDeviceDX11(instance_));
    gpu::DeviceContext& ctx = *zvkGetNativeDeviceDX11(instance_)->immediateContext();
    pass->dx11.begin(ctx, 3, values);
    ctx.clearState();
  }
  uint8_t texel[4];
  float depthValue = 0;
  zvkTextureSubresource layer1{0, 1, 1}, layer0{0, 0, 1};
  zvkOffset3D origin{0, 0, 0};
  zvkExtent3D one{1, 1, 1};
  ASSERT_EQ(zvkReadTexture(b, &layer1, &origin, &one, 4, texel), zvkSUCCESS);
  EXPECT_EQ(texel[0], 0);
  EXPECT_EQ(texel[1], 255);
  EXPECT_EQ(texel[3], 255);
  ASSERT_EQ(zvkReadTexture(a, &layer0, &origin, &one, 4, texel), zvkSUCCESS);
  EXPECT_EQ(texel[0], 0);
  ASSERT_EQ(zvkReadTexture(depth, &layer0, &origin, &one, 4, &depthValue), zvkSUCCESS);
  EXPECT_FLOAT_EQ(depthValue, 0.25f);

  // Clearing by index: colour 0, then the depth attachment right after the colours.
  zvk::ClearAttachmentItem items[2] = {};
  items[0].attachment = 0;
  items[0].value.color[2] = 1.0f;
  items[1].attachment = 2;
  items[1].value.depthStencil.depth = 0.75f;
  {
    gpu::DeviceLock lock(*zvkGetNativeDeviceDX11(instance_));
    gpu::DeviceContext& ctx = *zvkGetNativeDeviceDX11(instance_)->immediateContext();
    pass->dx11.clearAttachments(ctx, 2, items);
  }
  ASSERT_EQ(zvkReadTexture(a, &layer0, &origin, &one, 4, texel), zvkSUCCESS);
  EXPECT_EQ(texel[2], 255);
  ASSERT_EQ(zvkReadTexture(depth, &layer0, &origin, &one, 4, &depthValue), zvkSUCCESS);
  EXPECT_FLOAT_EQ(depthValue, 0.75f);
  zvkDestroyRenderPass(pass);
}

}  // namespace
