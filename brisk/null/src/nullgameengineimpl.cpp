/*
 * Implements the engine interface without models, effects or drawing, so that the framework can
 * run with nothing behind it. Loading and creating give default-constructed handles, and start-up,
 * shutdown and readiness polls report success at once, so callers move on without waiting. Handles
 * arrive by value, and each call that takes one resets its copy before returning. The code here
 * stores just two things, the data path given to initialize and the last viewport, and both can be
 * read back.
 */
#include "brisk/null/src/nullgameengineimpl.h"

namespace null {

using namespace brisk::fw;

namespace {

// The caller's copy is ours: let it go now rather than when the caller's expression ends, so a handle
// whose last reference was that copy is destroyed inside the call.
template <class... Handles>
void drop(Handles&... handles) {
  (handles.reset(), ...);
}

}  // namespace

// Gives getViewport a defined rectangle to report before the first setViewport.
NullGameEngineImpl::NullGameEngineImpl() : viewport_{0.0f, 0.0f, 1.0f, 1.0f} {}

NullGameEngineImpl::~NullGameEngineImpl() = default;

const char* NullGameEngineImpl::getName() { return "null"; }
// The pointer leads into the stored string, so it holds until initialize assigns a new path or the
// engine is destroyed.
const char* NullGameEngineImpl::getDataPath() { return dataPath_.c_str(); }

// The name is not looked at, so a null or unknown one gets the same answer as any other.
ModelHandle NullGameEngineImpl::loadModel(const char*) { return {}; }
// Resetting empties the parameter, not the handle the caller passed; a caller that keeps its own
// copy still holds a reference.
void NullGameEngineImpl::releaseModel(ModelHandle model) { drop(model); }
AnimationHandle NullGameEngineImpl::loadAnimation(const char*) { return {}; }
void NullGameEngineImpl::releaseAnimation(AnimationHandle animation) { drop(animation); }
VfxHandle NullGameEngineImpl::loadVfx(const char*) { return {}; }
void NullGameEngineImpl::releaseVfx(VfxHandle vfx) { drop(vfx); }

ModelHandle NullGameEngineImpl::createModel(const char*) { return {}; }
AnimationHandle NullGameEngineImpl::createAnimation(const char*) { return {}; }
VfxHandle NullGameEngineImpl::createVfx(const char*) { return {}; }

// The attachment pointers are neither read nor written, so whatever they point to stays as the
// caller left it.
ActorHandle NullGameEngineImpl::createActor(ModelHandle model, AnimationHandle animation, AttachmentHandle*,
                                            AttachmentHandle*) {
  drop(model, animation);
  return {};
}

void NullGameEngineImpl::destroyActor(ActorHandle actor) { drop(actor); }

// True even for an empty handle: the create calls give nothing else, and a caller polling for
// readiness would otherwise never finish.
bool NullGameEngineImpl::isActorReady(ActorHandle actor) {
  drop(actor);
  return true;
}

void NullGameEngineImpl::setActorVector(ActorHandle actor, const GameEngineVector&) { drop(actor); }
void NullGameEngineImpl::reserved16(ActorHandle actor) { drop(actor); }
void NullGameEngineImpl::setActorMatrix(ActorHandle actor, const GameEngineMatrix&) { drop(actor); }
void NullGameEngineImpl::reserved18(ActorHandle actor) { drop(actor); }
void NullGameEngineImpl::reserved19(ActorHandle actor) { drop(actor); }
void NullGameEngineImpl::reserved20(ActorHandle actor) { drop(actor); }
void NullGameEngineImpl::reserved21(ActorHandle actor) { drop(actor); }
void NullGameEngineImpl::setActorMotion(ActorHandle actor, const GameEngineObjectId&) { drop(actor); }

int NullGameEngineImpl::reserved23(ActorHandle actor) {
  drop(actor);
  return 0;
}

void NullGameEngineImpl::setActorFloatA(ActorHandle actor, float) { drop(actor); }
void NullGameEngineImpl::setActorColor(ActorHandle actor, const GameEngineColor&) { drop(actor); }
void NullGameEngineImpl::setActorFloatC(ActorHandle actor, float) { drop(actor); }
void NullGameEngineImpl::setActorFloatB(ActorHandle actor, float) { drop(actor); }
void NullGameEngineImpl::setActorInt(ActorHandle actor, std::uint8_t) { drop(actor); }

// No animation ever counts as running, so a caller waiting for one to end can go on at once, even
// right after playActorAnimation.
bool NullGameEngineImpl::isActorAnimationPlaying(ActorHandle actor, const char*) {
  drop(actor);
  return false;
}

void NullGameEngineImpl::stopActorAnimation(ActorHandle actor) { drop(actor); }

bool NullGameEngineImpl::reserved31(ActorHandle actor) {
  drop(actor);
  return false;
}

void NullGameEngineImpl::playActorAnimation(ActorHandle actor, const char*, const GameEngineAnimationPlay*) {
  drop(actor);
}

// The comma fold in drop works left to right, so the first handle is let go before the second.
void NullGameEngineImpl::reserved33(ActorHandle first, ActorHandle second) { drop(first, second); }
void NullGameEngineImpl::reserved34() {}
void NullGameEngineImpl::reserved35() {}
bool NullGameEngineImpl::reserved36() { return false; }
void NullGameEngineImpl::reserved37() {}
std::intptr_t NullGameEngineImpl::reserved38() { return 0; }

void NullGameEngineImpl::setCamera(const GameEngineVector&, const GameEngineVector&, const GameEngineVector&, float,
                                   float, float) {}

GameEngineMatrix NullGameEngineImpl::reserved40() { return {}; }
// Value-initialised on each call; the vectors given to setCamera are discarded and have no
// influence on it.
GameEngineMatrix NullGameEngineImpl::getVfxMatrix() { return {}; }

VfxInstanceHandle NullGameEngineImpl::createVfxInstance(VfxHandle vfx, AttachmentHandle*, AttachmentHandle*,
                                                        std::uint64_t, std::uint32_t) {
  drop(vfx);
  return {};
}

void NullGameEngineImpl::setVfxMatrix(VfxInstanceHandle instance, const GameEngineMatrix&) { drop(instance); }
void NullGameEngineImpl::setVfxParam(VfxInstanceHandle instance, float) { drop(instance); }
void NullGameEngineImpl::setVfxFloat(VfxInstanceHandle instance, float) { drop(instance); }
void NullGameEngineImpl::destroyVfxInstance(VfxInstanceHandle instance) { drop(instance); }
void NullGameEngineImpl::setVfxFlagA(VfxInstanceHandle instance, bool) { drop(instance); }
void NullGameEngineImpl::setVfxFlagB(VfxInstanceHandle instance, bool) { drop(instance); }
void NullGameEngineImpl::reserved49(VfxInstanceHandle instance) { drop(instance); }
void NullGameEngineImpl::playVfx(VfxInstanceHandle instance) { drop(instance); }

// The answer does not depend on the handle and stays true even after destroyVfxInstance, so the
// end of an effect cannot be learned from this engine.
bool NullGameEngineImpl::isVfxAlive(VfxInstanceHandle instance) {
  drop(instance);
  return true;
}

void NullGameEngineImpl::reserved52() {}
void NullGameEngineImpl::reserved53() {}

void NullGameEngineImpl::getViewport(GameEngineRect& viewport) { viewport = viewport_; }
// Stored as given, with no clamping or check, so getViewport returns exactly what was set last.
void NullGameEngineImpl::setViewport(const GameEngineRect& viewport) { viewport_ = viewport; }

void NullGameEngineImpl::onPreDraw(std::uintptr_t, std::uintptr_t, std::uintptr_t) {}
void NullGameEngineImpl::onDrawVfx(const GameEngineRect&, const GameEngineRect&, float, int, int) {}
void NullGameEngineImpl::update(float) {}
void NullGameEngineImpl::draw() {}
void NullGameEngineImpl::postDraw() {}

// The path is copied, so the caller's buffer may go afterwards. Null becomes "" because a
// std::string must not be assigned a null pointer. The result is 1 on the first call, so a caller
// that polls until non-zero calls once.
int NullGameEngineImpl::initialize(const char* dataPath) {
  dataPath_ = dataPath != nullptr ? dataPath : "";
  return 1;
}

// Nothing is cleared here: the data path and the viewport can still be read afterwards, until
// initialize or setViewport replaces them.
int NullGameEngineImpl::finalize() { return 1; }
int NullGameEngineImpl::reserved63() { return 1; }

// The host's file functions are not kept: this engine never reads a file.
void NullGameEngineImpl::setFileCallbacks(GameEngineFileSeek, GameEngineFileOpen, GameEngineFileClose,
                                          GameEngineFileRead) {}

std::intptr_t NullGameEngineImpl::reserved65() { return 0; }

}  // namespace null
