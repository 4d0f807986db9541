/*
 * Creates one view per attachment, then uses those views to bind the targets and to clear them
 * when a pass begins or a clear command is replayed. Colour attachments are numbered from 0 and
 * the depth attachment takes the next number, both in the list of clear values and in clear items.
 * The textures are reached again through the stored attachments, so they must outlive their use
 * here.
 */
#include "engine/zvk/src/dx11/zvk_dx11_renderpassdx11.h"

#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/depth_stencil_view.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/texture.h"
#include "zu/foundation/assert.h"

namespace zvk {

// Releases the old views first, so it can be called again on the same object. If a view cannot be
// made, the earlier ones stay in the members until release().
zvkStatus RenderPassDX11::create(InstanceDX11& instance, const zvkCreateRenderPassArgs& args) {
  release();
  colorCount_ = args.colorAttachmentCount;
  clearCount_ = 0;
  bool clears = false;
  for (uint32_t i = 0; i < colorCount_; ++i) {
    const zvkRenderPassAttachment& a = args.colorAttachments[i];
    colors_[i] = a;
    gpu::RenderTargetViewDesc v;
    v.format = zvkToDxgiFormat(a.texture->dx11.desc().format);
    v.mipSlice = a.mipLevel;
    // Only layer 0 on its own gets the plain 2D view, which has no field for a layer. Layer 2 with
    // a count of 1 needs an array view with first slice 2 and size 1.
    if (a.baseArrayLayer == 0 && a.layerCount == 1) {
      v.viewDimension = gpu::RtvDimension::TEXTURE2D;
    } else {
      v.viewDimension = gpu::RtvDimension::TEXTURE2DARRAY;
      v.firstArraySlice = a.baseArrayLayer;
      v.arraySize = a.layerCount;
    }
    rtvs_[i] = instance.createRenderTargetView(a.texture->dx11.resource(), v);
    if (!rtvs_[i]) return zvkERROR_INTERNAL;
    clears |= a.loadOp == 1;
  }
  depth_ = args.depthAttachment;
  if (depth_.texture) {
    gpu::DepthStencilViewDesc v;
    v.format = zvkToDxgiDepthStencilFormat(depth_.texture->dx11.desc().format);
    v.mipSlice = depth_.mipLevel;
    if (depth_.baseArrayLayer == 0 && depth_.layerCount == 1) {
      v.viewDimension = gpu::DsvDimension::TEXTURE2D;
    } else {
      v.viewDimension = gpu::DsvDimension::TEXTURE2DARRAY;
      v.firstArraySlice = depth_.baseArrayLayer;
      v.arraySize = depth_.layerCount;
    }
    dsv_ = instance.createDepthStencilView(depth_.texture->dx11.resource(), v);
    if (!dsv_) return zvkERROR_INTERNAL;
    clears |= depth_.loadOp == 1;
  }
  // One clearing attachment is enough to require the full list, because values are found by
  // position. With 2 colours and a depth attachment where only depth clears, the count is 3 and
  // the depth value sits at index 2.
  if (clears) clearCount_ = colorCount_ + (depth_.texture ? 1 : 0);
  return zvkSUCCESS;
}

void RenderPassDX11::release() {
  for (auto*& v : rtvs_) {
    if (v) v->release();
    v = nullptr;
  }
  if (dsv_) dsv_->release();
  dsv_ = nullptr;
}

void RenderPassDX11::clearDepth(gpu::DeviceContext& context, const zvkClearValue& value) {
  if (!dsv_) return;
  zvkFormat format = depth_.texture->dx11.desc().format;
  // Clears only the parts that the format has. The stencil value is cut to its low 8 bits, so
  // 0x1FF becomes 0xFF.
  uint32_t flags = (zvkFormatHasDepth(format) ? gpu::CLEAR_DEPTH : 0u) | (zvkFormatHasStencil(format) ? gpu::CLEAR_STENCIL : 0u);
  context.clearDepthStencilView(dsv_, flags, value.depthStencil.depth,
                                static_cast<uint8_t>(value.depthStencil.stencil & 0xFF));
}

void RenderPassDX11::begin(gpu::DeviceContext& context, uint32_t clearValueCount, const zvkClearValue* clearValues) {
  context.omSetRenderTargets(colorCount_, rtvs_, dsv_);
  for (uint32_t pos = 0; pos < colorCount_; ++pos) {
    // An attachment that is not cleared still uses up its position in clearValues.
    if (colors_[pos].loadOp != 1) continue;
    if (!zuASSERT(pos < clearValueCount)) continue;
    context.clearRenderTargetView(rtvs_[pos], clearValues[pos].color);
  }
  if (depth_.texture && depth_.loadOp == 1) {
    uint32_t pos = colorCount_;
    if (zuASSERT(pos < clearValueCount)) clearDepth(context, clearValues[pos]);
  }
}

void RenderPassDX11::clearAttachments(gpu::DeviceContext& context, uint32_t count, const ClearAttachmentItem* items) {
  for (uint32_t i = 0; i < count; ++i) {
    const ClearAttachmentItem& item = items[i];
    // With 2 colour attachments, 0 and 1 are colours, 2 is depth and 3 is out of range. An item
    // for depth does nothing when the pass has no depth view.
    if (item.attachment < colorCount_) {
      context.clearRenderTargetView(rtvs_[item.attachment], item.value.color);
    } else if (item.attachment == colorCount_) {
      clearDepth(context, item.value);
    } else {
      zuASSERT(!"<RenderPassDX11::clearAttachments()> アタッチメント番が範囲外です");
    }
  }
}

}  // namespace zvk
