/*
 * Builds render passes from textures that already exist and hands out their attachments and native
 * views. Creation tests the color attachments in order and then the optional depth attachment,
 * passing one PassShape through the tests so that a later attachment is compared with the first.
 * The native side is built once they have passed. The getters read from the finished object, so
 * their pointers are of no use after the pass is destroyed.
 */
#include "zu/foundation/assert.h"
#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/zvk_internal.h"

namespace {

// The format must hold exactly one %s, which kInvalid fills.
zvkStatus invalidRenderPass(const char* format) { return zvkFail(zvkERROR_INVALID_ARGS, format, kInvalid); }

// The size and layer count every attachment of one pass must share, fixed by the first one tested.
struct PassShape {
  // False until the first attachment reaches the size test; width, height and layers mean nothing
  // before that. A pass without attachments leaves it false.
  bool known = false;
  uint32_t width = 0, height = 0, layers = 0;
};

// The order of tests matters: the texture's presence and tag come before its description is read.
// The shape is recorded before the mip and layer ranges are tested, but a failure there ends the
// whole creation, so a shape taken from a refused attachment is not used.
zvkStatus checkAttachment(const zvkRenderPassAttachment& a, bool depth, PassShape& shape) {
  if (!a.texture) return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントのテクスチャ指定がnullptrです");
  if (!zvk::hasTag(a.texture, zvk::kTagTexture))
    return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントに指定されたテクスチャが破損しています");
  const zvkTextureDesc& desc = a.texture->dx11.desc();
  if (!depth && !zvkFormatIsColor(desc.format))
    return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントに指定されたテクスチャがカラーテクスチャではありません");
  // One of the two planes is enough: a format with depth or stencil alone is accepted.
  if (depth && !zvkFormatHasDepth(desc.format) && !zvkFormatHasStencil(desc.format))
    return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントに指定されたテクスチャが深度ステンシルテクスチャではありません");
  if (!(desc.usage & zvkTextureUsage::ATTACHMENT_BIT))
    return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントに指定されたテクスチャがアタッチメントではありません");
  uint32_t w = desc.extent.width, h = desc.extent.height;
  // mipLevel is tested against the texture's level count further down, so the bound of 32 keeps a
  // huge value from spinning this loop.
  for (uint32_t level = 0; level < a.mipLevel && level < 32; ++level) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  if (!shape.known) {
    shape = {true, w, h, a.layerCount};
  } else {
    if (w != shape.width || h != shape.height)
      return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントの解像度が一致しません");
    if (a.layerCount != shape.layers) return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントのレイヤー数が一致しません");
  }
  if (a.mipLevel >= desc.mipLevels) return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントのミップレベル指定が不正です");
  // The sum is taken in 64 bits so that base 1 with count 0xFFFFFFFF does not wrap to 0. With 6
  // layers, base 4 and count 2 just fit; count 3 is refused.
  if (a.layerCount == 0 || a.baseArrayLayer >= desc.arrayLayers ||
      uint64_t(a.baseArrayLayer) + a.layerCount > desc.arrayLayers)
    return invalidRenderPass("[%s] <zvkCreateRenderPass()> アタッチメントのテクスチャ配列のレイヤー指定が不正です");
  return zvkSUCCESS;
}

}  // namespace

zvkStatus zvkCreateRenderPass(zvkInstanceData* instance, const zvkCreateRenderPassArgs* args,
                              zvkRenderPassData** renderPass) {
  if (!instance || !zvk::hasTag(instance, zvk::kTagInstance) || !renderPass || !args)
    return invalidRenderPass("[%s] <zvkCreateRenderPass()> is failed.");
  if (*renderPass) return invalidRenderPass("[%s] <zvkCreateRenderPass()> 結果代入先のポインタ(*renderPass)がクリアされていません");
  *renderPass = nullptr;
  if (args->code != zvkCREATE_RENDER_PASS_ARGS_CODE)
    return zvkFail(zvkERROR_VERSION_MISMATCH, "[%s] <zvkCreateRenderPass()> is failed.",
                   zvkGetStatusName(zvkERROR_VERSION_MISMATCH));
  if (args->colorAttachmentCount > zvkMAX_COLORATTACHMENT_COUNT) return invalidRenderPass("[%s] <zvkCreateRenderPass()> is failed.");
  PassShape shape;
  for (uint32_t i = 0; i < args->colorAttachmentCount; ++i) {
    zvkStatus status = checkAttachment(args->colorAttachments[i], false, shape);
    if (status != zvkSUCCESS) return status;
  }
  // A null depth texture means a pass without depth, whereas a null texture among the counted
  // color attachments is an error. With no color attachments, depth fixes the shape.
  if (args->depthAttachment.texture) {
    zvkStatus status = checkAttachment(args->depthAttachment, true, shape);
    if (status != zvkSUCCESS) return status;
  }
  zvkRenderPassData* object = zvk::allocateObject<zvkRenderPassData>(zvk::kTagRenderPass);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->instance = instance;
  zvkStatus status = object->dx11.create(instance->dx11, *args);
  if (status != zvkSUCCESS) {
    zvkFail(status, "[%s] <zvkCreateRenderPass()> is failed.", zvkGetStatusName(status));
    zvk::freeObject(object);
    return status;
  }
  *renderPass = object;
  return zvkSUCCESS;
}

zvkStatus zvkDestroyRenderPass(zvkRenderPassData* renderPass) {
  if (!renderPass) return zvkFail(zvkERROR_INVALID_ARGS);
  // Submissions are settled before the views go away; the object is freed last since both steps
  // read from it.
  zvk::settleSubmissions(renderPass->instance);
  renderPass->dx11.release();
  zvk::freeObject(renderPass);
  return zvkSUCCESS;
}

const zvkRenderPassAttachment* zvkGetRenderPassColorAttachments(zvkRenderPassData* renderPass, int32_t* count) {
  if (!renderPass) {
    // The count is written for a null pass too, so a caller's loop over it runs zero times.
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = static_cast<int32_t>(renderPass->dx11.colorCount());
  return renderPass->dx11.colorAttachments();
}

const zvkRenderPassAttachment* zvkGetRenderPassDepthAttachment(zvkRenderPassData* renderPass) {
  // An existing pass gives a non-null pointer whether or not it has depth, so the pointer alone
  // does not tell.
  return renderPass ? &renderPass->dx11.depthAttachment() : nullptr;
}

platform::gpu::RenderTargetView* const* zvkGetRenderPassNativeRenderTargetViewsDX11(zvkRenderPassData* renderPass,
                                                                                  int32_t* count) {
  // The assertion's value is the condition, so a null pass is reported and then answered with
  // null, leaving count unwritten.
  if (!zuASSERT(renderPass && "Implementation error.")) return nullptr;
  if (count) *count = static_cast<int32_t>(renderPass->dx11.colorCount());
  return renderPass->dx11.renderTargetViews();
}

platform::gpu::DepthStencilView* zvkGetRenderPassNativeDepthStencilViewDX11(zvkRenderPassData* renderPass) {
  if (!zuASSERT(renderPass && "Implementation error.")) return nullptr;
  return renderPass->dx11.depthStencilView();
}
