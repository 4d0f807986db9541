/*
 * Overrides the whole renderer interface with empty bodies and fixed answers, so a derived class
 * replaces just the calls it cares about. The settings block is the one piece of state:
 * getSettings hands out its address, and nothing here reads it back. No call depends on an earlier
 * one, so they may come in any order.
 */
#pragma once

// A renderer that does nothing: every operation answers as the renderer does without a device and a
// rendering pass (nothing drawn; null, false or 0). Fakes of tests and benchmarks derive from it and
// record or answer what they need. TOV_RODUVA: see renderer.h.

#include "zu/gfw/renderer.h"

namespace zu::gfw {

class zuRendererWithoutPass : public zuIRenderer {
public:
  zuRenderer* implementation() override { return nullptr; }
  zvkInstanceData* getZvkInstance() override { return nullptr; }
  // 0 is the success answer, so a host goes on to run its frames against this object.
  int32_t initialize(const zuRendererInitArgs&) override { return 0; }
  void enableRenderModule() override {}
  void terminate() override {}
  void prepareFrame(const zuRenderFrameParams&) override {}
  void beginFrame() override {}
  void endFrame() override {}
  void clear(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void printDebugText(int32_t, const uint32_t*, const char*, bool) override {}
  void draw3D(zuCameraPiece*, zu::sg::zuNode*, const void*) override {}
  void setDrawQueueToScreen() override {}
#ifndef TOV_RODUVA
  // Guarded as in the interface; without the guard, override would have no base method to match in
  // a TOV_RODUVA build.
  void drawEffectLayer(uint32_t) override {}
#endif
  void drawDebug2D(bool) override {}
#ifndef TOV_RODUVA
  void flushDrawQueue3D() override {}
  void flushDrawQueue2D(int32_t) override {}
#endif
  uint32_t createView(uint8_t, uint8_t) override { return 0; }
  bool releaseView(uint32_t) override { return false; }
  uint32_t getCurrentView() override { return 0; }
  // The selection is refused, which agrees with getCurrentView staying at 0.
  bool selectView(uint32_t, const uint32_t[2]) override { return false; }
  void copyToBackBuffer(int32_t, int32_t, int32_t, int32_t) override {}
  void copyToBackBuffer() override {}
  void copyToTexture(zvkTextureData*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void copyToTexture(zvkTextureData*, uint8_t, int32_t) override {}
  void flip(bool) override {}
  zuGraphicsManager* getGraphicsManager() override { return nullptr; }
  // Unlike the other pointer getters this is never null, so callers can read and write settings
  // without a check.
  zuRendererSettings* getSettings() override { return &settings_; }
  zuStaticModifier* getToneCurveModifier() override { return nullptr; }
  zvk::DrawQueue* getDrawQueue() override { return nullptr; }
#ifndef TOV_RODUVA
  zuDebugDrawer* getDebugDrawer() override { return nullptr; }
#endif
  zuIBLSelector* getIBLList() override { return nullptr; }
  zuColorProfile* getColorProfiles() override { return nullptr; }
  zu::amf::zuFrameworkLightManager* getLightManager() override { return nullptr; }
  zuToolUIPrimitive* getToolUIRenderer() override { return nullptr; }
  bool saveScreenShot(const char*) override { return false; }
  void resize(uint32_t, uint32_t, int32_t, uint64_t) override {}
  void selectIBL(int32_t) override {}
  // The enum is only forward-declared in renderer.h, hence the cast instead of an enumerator; a
  // mode passed to set3DDrawMode is dropped and 0 still comes back.
  tov3DDrawMode get3DDrawMode() override { return static_cast<tov3DDrawMode>(0); }
  void set3DDrawMode(tov3DDrawMode) override {}
  // Leaves the caller's struct unwritten, so it must be initialised before the call.
  void getDrawStatus(tovDrawStatus*) override {}
  // Each output is optional: a null pointer is skipped, the others are zeroed.
  uint32_t getMemoryStatus(int32_t* a, int32_t* b, uint32_t* c) override {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
    return 0;
  }
  void drawEffectPreGui() override {}
  void drawEffectPostGui() override {}
  void resetDrawStatus() override {}

protected:
  zuRendererSettings settings_;
};

}  // namespace zu::gfw
