// tov::Instance's methods over the renderer's switches, the instance's properties and the flat
// functions. Built per engine build: the TOV_RODUVA build leaves out the camera query, effect layers
// and the debug drawer, and its enableRenderModule does nothing.
#include <cstring>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/src/tov_propertykeys.h"
#include "zu/foundation/configmanager.h"
#include "zu/fs/path.h"
#include "zu/gfw/renderer.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/instance.h"
#include "zu/tov/matter.h"
#include "zu/tov/memory.h"

namespace tov {

namespace {

tovInstanceData* dataOf(const Instance* self) {
  // The host's Instance pointer is the record's address under another type. Constness is dropped
  // because const getters still need the record's mutable state, such as the frame lock.
  return reinterpret_cast<tovInstanceData*>(const_cast<Instance*>(self));
}

// The caller holds the frame lock: the loop's thread deletes the renderer under it.
zu::gfw::zuRendererSettings* settingsOf(const Instance* self) {
  zu::gfw::zuIRenderer* r = dataOf(self)->m.renderer;
  return r ? r->getSettings() : nullptr;
}

// Reads an instance property through the flat property steps; an empty value when it fails.
PackVar readInstanceProperty(const Instance* self, const char* key) {
  Memory* block = nullptr;
  // On failure no block is released and the caller gets an empty value, which readInteger() and
  // getTimeScale() turn into 0.
  if (tovReadProperty(tovResolveProperty(dataOf(self), nullptr, key), &block) != tovSUCCESS) return PackVar();
  // The value takes a reference of its own on the block; the one the read handed over goes back.
  PackVar value = tovHostValue(zuPackVar::fromBuffer(reinterpret_cast<zuMemoryBuffer*>(block)));
  tovMemoryRelease(block);
  return value;
}

// Getters built on this cannot tell a failed read from a stored 0: isPaused() answers false in
// both cases.
int64_t readInteger(const Instance* self, const char* key) {
  const zuPackVar value = tovEngineValue(readInstanceProperty(self, key));
  switch (value.type()) {
    case zuPackTypes::BOOL:
    case zuPackTypes::INT:
    case zuPackTypes::UINT:
      return value.toInt();
    case zuPackTypes::FLOAT:
      // The fraction is cut off toward zero, so 29.97 reads as 29.
      return int64_t(value.toFloat());
    default:
      return 0;
  }
}

void writeInstanceProperty(const Instance* self, const char* key, const zuPackVar& value) {
  // The local copy has to outlive the write, which reads the value through its cursor. The status
  // of the write is dropped, so a setter built on this gives no sign of failure.
  zuPackVar copy = value.copyToMemory();
  tovWriteProperty(tovResolveProperty(dataOf(self), nullptr, key), copy.cursor());
}

// The bool setters come through here as well, so true is written as the integer 1, and the getters
// accept BOOL, INT and UINT alike when they read it back.
void writeInteger(const Instance* self, const char* key, int64_t v) {
  writeInstanceProperty(self, key, zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); }));
}

void writeFloat(const Instance* self, const char* key, float v) {
  writeInstanceProperty(self, key,
                        zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v, zuPackPrecision::FLOAT32); }));
}

}  // namespace

// ---- renderer switches and modules ----

void Instance::enableRenderModule() {
#ifndef TOV_RODUVA
  tovInstanceData* in = handle();
  tovFrameLockGuard frame(in);
  if (zuPath::isFile("wsconfig://tov.conf")) {
    // The old manager is deleted before its successor is built, under the frame lock; code holding
    // the old pointer must not use it afterwards. On a first call the pointer may be null, which
    // delete accepts.
    delete in->configManager;
    in->configManager = new zuConfigManager("wsconfig://tov.conf.zpk");
  }
  // Runs after the config step, so the renderer's module starts with the new manager already in
  // place. Without a renderer just the config step has an effect.
  if (in->m.renderer) in->m.renderer->enableRenderModule();
#endif
}

#ifndef TOV_RODUVA
// The camera jack's placement and field of view while there is one, else the frame camera's; false,
// the outputs untouched, with neither.
bool Instance::getCurrentCameraCoord(zuVector* eye, zuVector* aim, zuVector* up, zuRadian* fov) {
  tovInstanceData* in = handle();
  tovFrameLockGuard frame(in);
  // The jack wins over the frame camera. Both are read under the frame lock, which keeps them in
  // place while the values are copied out.
  if (const tov::CameraJack* jack = in->m.cameraJack.get()) {
    // The jack has its own vector type, so its four components are copied one by one; the frame
    // camera's values below need no conversion.
    const auto engine = [](const ViewerVector& v) { return zuVector{v.x, v.y, v.z, v.w}; };
    if (eye) *eye = engine(jack->eye());
    if (aim) *aim = engine(jack->aim());
    if (up) *up = engine(jack->up());
    if (fov) *fov = zuRadian{jack->fovY()};
    return true;
  }
  zu::gfw::zuCameraPiece* camera = in->m.frameCamera.get();
  if (!camera) return false;
  // An output pointer may be null, so a caller can ask for the field of view alone.
  if (eye) *eye = camera->eye();
  if (aim) *aim = camera->aim();
  if (up) *up = camera->upVector();
  if (fov) *fov = zuRadian{camera->vfov()};
  return true;
}

void Instance::renderEffect(int32_t layer) {
  tovFrameLockGuard frame(handle());
  if (zu::gfw::zuIRenderer* r = handle()->m.renderer) r->drawEffectLayer(uint32_t(layer));
}

// A copy goes to the rendering pass's external-effect update; without a pass nothing happens.
void Instance::updateEffectExternal(const UpdateEffectArg& arg) {
  tovFrameLockGuard frame(handle());
  zu::gfw::zuIRenderer* r = handle()->m.renderer;
  zu::gfw::zuGraphicsManager* manager = r ? r->getGraphicsManager() : nullptr;
  // Renderer, manager and pass are checked in turn, since each may be missing; the effect argument
  // is dropped at the first null.
  if (::zuPBRRenderingPass* pass = manager ? manager->renderingPass() : nullptr) pass->updateEffect(arg);
}
#endif

void Instance::setCaptureWithWriteMask(bool enable) {
  // An atomic of the record itself, so no frame lock is taken and the value holds without a
  // renderer, unlike the two setters below.
  handle()->m.captureWithWriteMask.store(enable ? 1 : 0, std::memory_order_relaxed);
}

void Instance::setDrawCameraAim(bool enable) {
  tovFrameLockGuard frame(handle());
  // The settings belong to the renderer, so the guard must span both the lookup and the write.
  // Without a renderer the request is lost and has to be made again later.
  if (zu::gfw::zuRendererSettings* s = settingsOf(this)) s->showCameraTarget = enable ? 1 : 0;
}

void Instance::setViewCullingEnable(bool enable) {
  tovFrameLockGuard frame(handle());
  if (zu::gfw::zuRendererSettings* s = settingsOf(this)) s->viewCulling = enable ? 1 : 0;
}

// ---- instance properties ----

bool Instance::isPaused() const { return readInteger(this, ".paused") != 0; }
// The setters and getters of this group use the named properties rather than the record's fields,
// so they go through the same resolve, read and write steps as a host that uses keys.
void Instance::setPaused(bool paused) { writeInteger(this, ".paused", paused); }
bool Instance::isDeltaTickFixed() const { return readInteger(this, ".isDeltaTickFixed") != 0; }
void Instance::setDeltaTickFixed(bool fixed) { writeInteger(this, ".isDeltaTickFixed", fixed); }
bool Instance::isDisplayDebugText() const { return readInteger(this, ".displayDebugText") != 0; }
void Instance::setDisplayDebugText(bool display) { writeInteger(this, ".displayDebugText", display); }
uint32_t Instance::getTargetFramerate() const { return uint32_t(readInteger(this, ".targetFramerate")); }
void Instance::setTargetFramerate(uint32_t rate) { writeInteger(this, ".targetFramerate", rate); }
Tick Instance::getDeltaTick() const { return Tick(readInteger(this, ".deltaTick")); }

float Instance::getTimeScale() const {
  // Has its own switch instead of readInteger(), which would cut a scale of 0.5 down to 0. Integer
  // values are still accepted, and a failed read gives 0, not the normal scale of 1.
  const zuPackVar value = tovEngineValue(readInstanceProperty(this, ".timeScale"));
  switch (value.type()) {
    case zuPackTypes::BOOL:
    case zuPackTypes::INT:
    case zuPackTypes::UINT:
      return float(value.toUInt());
    case zuPackTypes::FLOAT:
      return value.toFloat();
    default:
      return 0.0f;
  }
}

void Instance::setTimeScale(float scale) { writeFloat(this, ".timeScale", scale); }

void Instance::clearLog() {
  Memory* result = nullptr;
  // The method takes no argument, hence the null cursor. A successful call may hand back a result
  // block, which is given back at once because nothing here uses it.
  if (tovCallProperty(tovResolveProperty(handle(), nullptr, ".clearLog"), nullptr, &result) == tovSUCCESS)
    tovMemoryRelease(result);
}

PackVar Instance::getPropertyValue(const char* key) const { return readInstanceProperty(this, key); }
// The argument's C++ type picks the stored type: 2 is written as an integer and 2.0f as a 32-bit
// float.
void Instance::setPropertyValue(const char* key, int value) { writeInteger(this, key, value); }
void Instance::setPropertyValue(const char* key, float value) { writeFloat(this, key, value); }

void Instance::callPropertyMethod(const char* key, const PackVar& argument) {
  Memory* result = nullptr;
  // Kept in a local because the cursor passed to the call reads from it; a temporary destroyed
  // earlier would leave the cursor without its value.
  const zuPackVar value = tovEngineValue(argument);
  if (tovCallProperty(tovResolveProperty(handle(), nullptr, key), value.cursor(), &result) == tovSUCCESS)
    tovMemoryRelease(result);
}

// ---- forwarding members ----

zvkInstanceData* Instance::izvk() const { return tovGetDrawHandle(dataOf(this)); }
zvk::DrawQueue* Instance::getDrawQueue() const { return tovGetDrawQueue(dataOf(this)); }
#ifndef TOV_RODUVA
zvk::IDebugDrawer* Instance::getDebugDrawer() const { return tovGetDebugDrawer(dataOf(this)); }
#endif
tovStatus Instance::getDrawStatus(tovDrawStatus* status) { return tovGetDrawStatus(handle(), status); }
tovStatus Instance::getMemoryUtilizationStatus(tovMemoryUtilizationStatus* status) {
  return tovGetMemoryUtilizationStatus(handle(), status);
}
tov3DDrawMode Instance::get3DDrawMode() { return tovGet3DDrawMode(handle()); }
void Instance::set3DDrawMode(tov3DDrawMode mode) { tovSet3DDrawMode(handle(), mode); }
void Instance::enableObjIDPick(bool enable) { tovEnableObjIDPick(handle(), enable); }
void Instance::setPickerUV(float u, float v) { tovSetPickerUV(handle(), u, v); }
void Instance::getPickerUV(float* u, float* v) { tovGetPickerUV(handle(), u, v); }
uint32_t Instance::getPickedObjID() { return tovGetPickedObjID(handle()); }
void Instance::saveScreenShot(const char* file) { tovSaveScreenShot(handle(), file); }
void Instance::setAnimationLinearInterpolationEnable(bool enable) { tovSetAnimationLinearInterpolationEnable(enable); }

void Instance::displayDebugText(const char* text, const tovColor& colour) const {
  // Alpha is forced to 255, so the caller's colour.a has no effect and the text is opaque. The
  // fields are filled by position and must follow the order of the args struct.
  const tovDebugDisplayTextArgs args{tovDEBUG_DISPLAY_TEXT_ARGS_VERSION, text, tovColor{colour.r, colour.g, colour.b, 255}};
  // The text is copied into the record's pool during the call, so the caller may reuse its buffer
  // right after. Null or empty text adds no line.
  tovDebugDisplayText(dataOf(this), &args);
}

}  // namespace tov
