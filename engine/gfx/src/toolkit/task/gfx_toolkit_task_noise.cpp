/*
 * Draws film grain over a source image as a full-screen modifier pass. initialize() builds one
 * pipeline and clears the push block; render() puts two fresh random numbers in that block and
 * hands it to the shared modifier draw with the source and the draw parameter buffer. initialize()
 * must come first, and the source must be set before render().
 */
#include "zu/gfx/noise.h"

#include "zu/foundation/assert.h"
#include "zu/foundation/random.h"
#include "zu/gfx/modifierpipeline.h"
#include "zu/gfx/pipeline.h"

zuNoise::~zuNoise() { terminate(); }

bool zuNoise::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // A second call is refused while a pipeline is held, so terminate() has to come between two
  // initializations.
  if (!zuASSERT(!pipeline_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  block_ = {};
  zuModifierPipelineDesc desc;
  desc.pixelShader = kPixelShader;
  desc.pushBytes = sizeof block_;
  desc.frameBlock = true;
  desc.drawParameters = true;
  pipeline_.reset(zuCreateModifierPipeline(device, states, holder, desc));
  return true;
}

void zuNoise::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  // New numbers every render, so the grain moves every frame.
  zuRandom& random = zuRandom::global();
  block_.param1_g[1] = random.nextFloat(0.0f, 1.0f);
  block_.param1_g[2] = random.nextFloat(0.0f, 1.0f);
  zuRenderModifier(device, stateSets_, resHolder_, context, destination, pipeline_.get(), src_.get(), 0, true,
                   drawParameter_.get(), &block_, sizeof block_);
}

void zuNoise::terminate() {
  pipeline_.reset();   // to the releaser
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();
}

void zuNoise::setNoise(float blendRatio, float scale, float lift) {
  setBlendRatio(blendRatio);
  setScale(scale);
  setLift(lift);
}
