// The effect instance in the game's build (TOV_RODUVA), which hosts no kit: creation answers null,
// so no instance exists for the other operations to act on; they do nothing and the getters answer
// what a new instance starts with. The full build's forms are the back end's own
// (engine/effect/src/spfx).

#include "zu/fx/fxinstance.h"

#if defined(TOV_RODUVA)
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
#endif
