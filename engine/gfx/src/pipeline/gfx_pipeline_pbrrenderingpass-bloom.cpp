// The lens step's bloom chain: the bright pass, the pyramid of smaller copies, the glare from the
// eighth-size level, the Gaussian of the four smallest levels and their sum, the lens flare when it is
// on, and the overlay of the whole (with the lens dirt when that is on) onto the current image.
//
// Levels are the holder's double buffers: 1 the half size used by the lens flare, 2 to 6 the half to
// the thirty-second size. Each level's buffer 1 receives its image and buffer 0 serves as the work
// buffer of the step; the current indices are left as the steps set them (the frame resets them).

#include <algorithm>

#include "zu/gfx/bloomchain.h"
#include "zu/gfx/bloomcomposite.h"
#include "zu/gfx/blur16.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/glare.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/lensflare.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

// A step's profiler scope and debug marker, with one text.
struct BloomStep {
  BloomStep(zuContext* context, const char* name) : scope(context, name), marker(context, name) {}
  zuGpuProfileScope scope;
  zuDebugMarkerScope marker;
};

constexpr int32_t kHalf = 1, kLevel2 = 2, kLevel4 = 3, kLevel8 = 4, kLevel16 = 5, kLevel32 = 6;
constexpr int32_t kGlareFinal = 15;

zuTexture* bloomColourOf(zuRenderBuffer* buffer) { return buffer ? buffer->attachment(0) : nullptr; }

}  // namespace

bool zuPBRRenderingPass::lensFlareRuns_() const {
  return switchOn(zu::gfw::zuPassSwitch::LENS_FLARE) && width_ >= 2 && height_ >= 2;
}

zuRenderBuffer* zuPBRRenderingPass::bloom(zuContext* context, zuDevice* device, zuRenderBuffer* source,
                                          zuRenderBuffer* work, zuBuffer* drawParameters) {
  using zu::gfw::zuPassSwitch;
  if (!switchOn(zuPassSwitch::BLOOM) || cubeCaptureRunning_ || !source || !work) return source;
  const bool lensFlare = lensFlareRuns_();
  zuDoubleBuffer* half = doubleBuffers_[kHalf];
  const auto level = [&](int32_t index, int32_t buffer) { return doubleBuffers_[index]->buffers_[buffer].get(); };

  auto* overlay = static_cast<zuBloomOverlay*>(getTask(kBloomOverlayTask));
  overlay->setDrawParameter(drawParameters);
  auto* bright = static_cast<zuDetectBrightPixels*>(getTask(kDetectBrightPixelsTask));
  auto* downsample = static_cast<zuDownsampleBloom*>(getTask(kDownsampleBloomTask));
  downsample->setLowQuality(bloomQuality_ != 0);

  // One downsample from `from` into buffer 1 of level `to`, buffer 0 its second buffer.
  const auto downsampleInto = [&](zuRenderBuffer* from, zuRenderBuffer* tmp, zuRenderBuffer* into) {
    downsample->setSrc(bloomColourOf(from));
    downsample->setTemporary(tmp);
    downsample->setSizes(from->getViewportWidth(), from->getViewportHeight(), into->getViewportWidth(),
                         into->getViewportHeight());
    downsample->render(device, context, into->framebuffer());
  };
  const auto downsampleLevels = [&](zuRenderBuffer* from, std::initializer_list<int32_t> levels) {
    BloomStep step(context, "DownSampling");
    for (int32_t to : levels) {
      downsampleInto(from, level(to, 0), level(to, 1));
      doubleBuffers_[to]->current_ = 0;
      from = level(to, 1);
    }
  };

  {
    BloomStep step(context, "Detect Bright Pixel");
    bright->setThreshold(bloomValues_[0]);
    bright->setScale(bloomValues_[1]);
    bright->setMaxBrightness(bloomBrightMax_);
    bright->setSrc(bloomColourOf(source));
    bright->setDrawParameter(drawParameters);
    bright->render(device, context, work->framebuffer());
  }
  downsampleLevels(work, {kLevel2, kLevel4, kLevel8});
  zuRenderBuffer* glareTarget = toolkitResources_->renderTarget(kGlareFinal);
  {
    BloomStep step(context, "Glare");
    auto* glare = static_cast<zuGlare*>(getTask(kGlareTask));
    glare->setSource(bloomColourOf(level(kLevel8, 1)));
    glare->setScreenSize(width_, height_);
    glare->render(device, context, glareTarget->framebuffer());
  }
  downsampleLevels(level(kLevel8, 1), {kLevel16, kLevel32});

  if (lensFlare) {
    {
      BloomStep step(context, "Detect Bright Pixel For Lens Flare");
      bright->setThreshold(bloomValues_[4]);
      bright->setScale(bloomValues_[5]);
      bright->setMaxBrightness(10.0f * std::max(1.0f, bloomValues_[5]));
      bright->setSrc(bloomColourOf(source));
      bright->render(device, context, work->framebuffer());
    }
    {
      BloomStep step(context, "DownSampling");
      downsampleInto(work, half->buffers_[1].get(), half->buffers_[0].get());
    }
    {
      BloomStep step(context, "Lens Flare Blur");
      auto* blur = static_cast<zuBlur16*>(getTask(kBlur16Task));
      blur->setWork(half->buffers_[1].get());
      blur->setSource(bloomColourOf(half->buffers_[0].get()));
      blur->render(device, context, half->buffers_[0]->framebuffer());
    }
  }
  {
    BloomStep step(context, "Bloom Blur");
    auto* blur = static_cast<zuBloomBlur*>(getTask(kBloomBlurTask));
    const int32_t levels[4] = {kLevel4, kLevel8, kLevel16, kLevel32};
    for (int32_t i = 0; i < 4; ++i) {
      zuRenderBuffer* target = level(levels[i], 1);
      blur->setLevel(i);
      blur->setSource(bloomColourOf(target));
      blur->setWork(level(levels[i], 0));
      blur->setStep(kBloomBlurSteps[i]);
      blur->render(device, context, target->framebuffer());
    }
  }
  auto* composite = static_cast<zuBloomComposite*>(getTask(kBloomCompositeTask));
  {
    BloomStep step(context, "Composite 4 Bloom Blurs");
    const int32_t levels[4] = {kLevel4, kLevel8, kLevel16, kLevel32};
    for (int32_t i = 0; i < 4; ++i) composite->setInput(i, bloomColourOf(level(levels[i], 1)));
    const float where[4] = {1.0f, 1.0f, 1.0f, 1.0f}, weights[4] = {0.3f, 0.3f, 0.25f, 0.2f};
    composite->setWeights(where, weights, 1.0f);
    composite->render(device, context, level(kLevel2, 0)->framebuffer());
  }
  if (lensFlare) {
    BloomStep step(context, "Lens Flare");
    auto* flare = static_cast<zuLensFlare*>(getTask(kLensFlareTask));
    flare->setSource(bloomColourOf(half->buffers_[0].get()));
    flare->setOffset(bloomValues_[3]);
    flare->setGhostColors(lensFlareColors_);
    flare->render(device, context, half->buffers_[1]->framebuffer());
  }
  {
    BloomStep step(context, "Composite Bloom, LensFlare and Glare");
    composite->setInput(0, bloomColourOf(level(kLevel2, 0)));
    composite->setInput(1, lensFlare ? bloomColourOf(half->buffers_[1].get()) : defaultTexture_());
    composite->setInput(2, bloomColourOf(glareTarget));
    const float where[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    const float weights[4] = {1.2f, lensFlare ? bloomValues_[6] : 0.0f, 1.0f, 0.0f};
    composite->setWeights(where, weights, 0.3333f);
    composite->render(device, context, half->buffers_[0]->framebuffer());
  }
  {
    BloomStep step(context, "Overlay");
    zuTexture* bloomed = bloomColourOf(half->buffers_[0].get());
    overlay->setOverlay(bloomed);
    overlay->setDirtSource(bloomed);
    overlay->setDirtTexture(lensDirtTexture_.get());
    overlay->setDrawOverlay(true);
    overlay->setDrawLensDirt(lensDirtEnabled_);
    overlay->render(device, context, source->framebuffer());
  }
  return source;
}
