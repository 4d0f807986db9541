// The effect instance while no effects kit runs: creation answers null, so no instance exists for the
// other operations to act on. The game's build (TOV_RODUVA) never hosts a kit and keeps these forms;
// in the full build they stand until the kit's host gives it real instances.

#include "zu/fx/fxinstance.h"

namespace zu::fx::spfx {

zuFXInstanceSPFX::zuFXInstanceSPFX(State* state) : state_(state) {}
zuFXInstanceSPFX::~zuFXInstanceSPFX() = default;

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
void zuFXInstanceSPFX::update() {}

}  // namespace zu::fx::spfx
