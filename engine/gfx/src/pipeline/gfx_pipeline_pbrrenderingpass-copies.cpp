// The pass's output copied onto the back buffer or into a caller's texture. Both copies draw task 7
// (the copy task) from the temporary main buffer on the device's back-buffer context, inside a render
// pass they begin themselves. A caller's texture is drawn into through a cached wrapper (the texture
// as colour target, its render pass and framebuffer), kept while it is used and dropped ten seconds
// after its last copy or once its texture is gone.

#include "zu/gfx/pbrrenderingpass.h"

#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/rendertarget.h"

namespace {

constexpr uint32_t kKeepContents = 0, kCopyStore = 0;

// The low 32 bits of the engine tick count (60000 a second) of the frame clock's counter. The
// quotient is taken in two parts so that no product leaves 64 bits, however long the counter ran.
uint32_t engineTicks() {
  const uint64_t counter = uint64_t(zuFrameClock::current().now());
  return uint32_t(counter / 50000u * 3u + counter % 50000u * 3u / 50000u);
}

// Copy modes of task 7: the texel linearly sampled; with the G-buffer's object mask as alpha; with
// alpha one.
int32_t textureCopyMode(bool objectMask, bool keepAlpha) {
  if (objectMask) return zuCopyTask::MODE_OBJECT_MASK;
  return keepAlpha ? zuCopyTask::MODE_LINEAR : zuCopyTask::MODE_LINEAR_ALPHA_ONE;
}

}  // namespace

size_t zuPBRTextureCopyKeyHash::operator()(const zuPBRTextureCopyKey& key) const {
  const uint64_t values[2] = {key.handle, key.serial};
  return zuCrc32(values, sizeof values, 0);
}

void zuPBRRenderingPass::copyToBackBuffer(zuDevice* device) {
  zuTexture* back = device ? device->getBackBufferTexture() : nullptr;
  if (!back) return;
  copyToBackBuffer(device, 0, 0, int32_t(back->getWidth()), int32_t(back->getHeight()));
}

void zuPBRRenderingPass::copyToBackBuffer(zuDevice* device, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!zuDEBUG_ASSERT(tmpMainBuffer_)) return;
  if (!device) return;
  drawOutputCopy_(device, device->getBackBufferContext(), device->getBackBufferFramebuffer(), zuCopyTask::MODE_LINEAR,
                  x, y, width, height);
}

void zuPBRRenderingPass::copyToTexture(zuDevice* device, zvkTextureData* texture, bool flagA, bool flagB) {
  if (!zuDEBUG_ASSERT(texture)) return;
  const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
  if (!desc) return;
  copyToTexture(device, texture, 0, 0, int32_t(desc->extent.width), int32_t(desc->extent.height), flagA, flagB);
}

void zuPBRRenderingPass::copyToTexture(zuDevice* device, zvkTextureData* texture, int32_t x, int32_t y, int32_t width,
                                       int32_t height, bool flagA, bool flagB) {
  if (!zuDEBUG_ASSERT(texture)) return;
  if (!zuDEBUG_ASSERT(tmpMainBuffer_)) return;
  if (!device) return;
  getTask(kCopyTask);
  // An address is only taken for the texture living there now: a destroyed one finds no serial.
  const uint64_t serial = zvkFindLiveTextureSerial(uint64_t(reinterpret_cast<uintptr_t>(texture)));
  if (!serial) {
    zuLogError("<zuPBRRenderingPass::copyToTexture> %p is no live texture: nothing is copied.",
               static_cast<void*>(texture));
    return;
  }
  zuPBRTextureCopyEntry* entry = textureCopyEntry_(device, texture, serial);
  const uint32_t now = engineTicks();
  if (entry) {
    drawOutputCopy_(device, device->getBackBufferContext(), entry->framebuffer.get(), textureCopyMode(flagA, flagB), x,
                    y, width, height);
    entry->lastUse = now;
  }
  evictTextureCopies_(now);
}

zuPBRTextureCopyEntry* zuPBRRenderingPass::textureCopyEntry_(zuDevice* device, zvkTextureData* texture,
                                                             uint64_t serial) {
  const zuPBRTextureCopyKey key{uint64_t(reinterpret_cast<uintptr_t>(texture)), serial};
  auto found = textureCache_.find(key);
  if (found != textureCache_.end()) return found->second.get();

  const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
  if (!desc || !(desc->usage & zvkTextureUsage::ATTACHMENT_BIT)) {
    zuLogError("<zuPBRRenderingPass::copyToTexture> the texture is no render target: nothing is copied.");
    return nullptr;
  }
  auto entry = std::make_unique<zuPBRTextureCopyEntry>();
  entry->texture = zuGrab<zuTexture>(new zuTexture);
  entry->texture->createFromZvkTexture(device, texture, true, false, "");
  const uint32_t w = desc->extent.width, h = desc->extent.height;
  entry->group.reset(device->createRenderTargetGroup(zuSIZE_RULE_FIXED, 1.0f, {0, 0, w, h, 0.0f, 1.0f}));
  entry->group->setColorAttachment(0, entry->texture.get(), kKeepContents, kCopyStore);
  entry->renderPass.reset(device->createRenderPass(entry->group.get(), {0, 0, 1}));
  if (!entry->renderPass || !entry->renderPass->getZvkRenderPass()) {
    zuLogError("<zuPBRRenderingPass::copyToTexture> no render pass could be made for the texture: nothing is copied.");
    return nullptr;
  }
  entry->framebuffer.reset(device->createFramebuffer(entry->renderPass.get(), entry->group.get()));
  return textureCache_.emplace(key, std::move(entry)).first->second.get();
}

void zuPBRRenderingPass::evictTextureCopies_(uint32_t now) {
  std::vector<zuPBRTextureCopyKey> expired;
  for (const auto& [key, entry] : textureCache_) {
    const bool gone = zvkFindTextureBySerial(key.serial) == nullptr;
    if (gone || uint32_t(now - entry->lastUse) > kTextureCopyLifetime) expired.push_back(key);
  }
  for (const zuPBRTextureCopyKey& key : expired) textureCache_.erase(key);
}

void zuPBRRenderingPass::drawOutputCopy_(zuDevice* device, zuContext* context, zuFramebuffer* target, int32_t mode,
                                         int32_t x, int32_t y, int32_t width, int32_t height) {
  auto* task = static_cast<zuCopyTask*>(getTask(kCopyTask));
  zuRenderPass* renderPass = target ? target->renderPass() : nullptr;
  if (!task || !context || !renderPass || width <= 0 || height <= 0) return;
  zuSetViewportAndScissor(&renderStates_, context, x, y, uint32_t(width), uint32_t(height), 0.0f, 1.0f);
  context->beginRenderPass(renderPass, 0, nullptr, false);
  task->setSrc(tmpMainBuffer_.get());
  task->setMode(mode);
  task->setBeginPass(false);
  task->render(device, context, target);
  task->setBeginPass(true);   // the task's own default for whoever runs it next
  context->endRenderPass();
}
