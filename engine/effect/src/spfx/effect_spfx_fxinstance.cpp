// The effect instance of the full build, before the effects kit is hosted: the kit never runs, so
// creation answers null and no instance exists for the other operations to act on. The kit's host
// replaces these bodies (the game's build keeps its own empty forms, gfx_effect_fxinstance.cpp).

#include "zu/fx/fxinstance.h"

namespace zu::fx::spfx {

zuGrab<zuFXInstanceSPFX> zuFXInstanceSPFX::create(const CreateArgs&) { return nullptr; }
void zuFXInstanceSPFX::unregister(zuFXInstanceSPFX*) {}
void zuFXInstanceSPFX::preload(const char*) {}
void zuFXInstanceSPFX::clearAllCache() {}

bool zuFXInstanceSPFX::isPlaying() const { return false; }
void zuFXInstanceSPFX::play(float, bool) {}
void zuFXInstanceSPFX::stop(bool) {}
void zuFXInstanceSPFX::setWorldMatrix(const float*) {}
bool zuFXInstanceSPFX::visibility() const { return true; }
void zuFXInstanceSPFX::setVisibility(bool) {}
void zuFXInstanceSPFX::setFrameSkip(int32_t) {}
int32_t zuFXInstanceSPFX::drawLayer() const { return -1; }
void zuFXInstanceSPFX::setDrawLayer(int32_t) {}
int32_t zuFXInstanceSPFX::mask() const { return 0; }
void zuFXInstanceSPFX::setMask(int32_t) {}
float zuFXInstanceSPFX::timeScale() const { return 1.0f; }
void zuFXInstanceSPFX::setTimeScale(float) {}
void zuFXInstanceSPFX::setModulateColor(float, float, float) {}
void zuFXInstanceSPFX::kickTrigger(int32_t) {}

}  // namespace zu::fx::spfx
