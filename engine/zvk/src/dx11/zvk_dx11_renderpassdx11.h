#pragma once

// The GPU-layer half of a zvk render pass: the views of its attachments, made once, and the begin
// and clear of the replayed commands.

#include <cstdint>

#include "zu/zvk/zvk.h"

namespace zvk {

class InstanceDX11;

// One item of a clear-attachments command: an attachment index (the depth attachment comes after
// the colour ones) and its value.
struct ClearAttachmentItem {
  uint32_t attachment;
  zvkClearValue value;
};
static_assert(sizeof(ClearAttachmentItem) == 20);

class RenderPassDX11 {
 public:
  RenderPassDX11() = default;
  RenderPassDX11(const RenderPassDX11&) = delete;
  RenderPassDX11& operator=(const RenderPassDX11&) = delete;
  ~RenderPassDX11() { release(); }

  zvkStatus create(InstanceDX11& instance, const zvkCreateRenderPassArgs& args);
  void release();

  // The caller holds the instance lock.
  void begin(platform::gpu::DeviceContext& context, uint32_t clearValueCount, const zvkClearValue* clearValues);
  void clearAttachments(platform::gpu::DeviceContext& context, uint32_t count, const ClearAttachmentItem* items);

  uint32_t colorCount() const { return colorCount_; }
  const zvkRenderPassAttachment* colorAttachments() const { return colors_; }
  const zvkRenderPassAttachment& depthAttachment() const { return depth_; }
  platform::gpu::RenderTargetView* const* renderTargetViews() const { return rtvs_; }
  platform::gpu::DepthStencilView* depthStencilView() const { return dsv_; }
  uint32_t clearCount() const { return clearCount_; }

 private:
  void clearDepth(platform::gpu::DeviceContext& context, const zvkClearValue& value);

  uint32_t colorCount_ = 0;
  zvkRenderPassAttachment colors_[zvkMAX_COLORATTACHMENT_COUNT];
  zvkRenderPassAttachment depth_;
  platform::gpu::RenderTargetView* rtvs_[zvkMAX_COLORATTACHMENT_COUNT] = {};
  platform::gpu::DepthStencilView* dsv_ = nullptr;
  uint32_t clearCount_ = 0;
};

}  // namespace zvk
