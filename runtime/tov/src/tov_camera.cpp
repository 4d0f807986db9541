// tov::Camera2 and tov::SceneRenderer2 over the engine's camera and scene-renderer pieces, the key
// CRC functions and the instance's access to its scene renderer. Built per engine build: the
// TOV_RODUVA build has no low-quality switch.
#include <cstring>

#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/tov/camera.h"
#include "zu/tov/instance.h"

using zu::amf::zuPostEffectPiece;
using zu::amf::zuSceneRendererPiece;
using zu::gfw::zuCameraPiece;
using zu::sg::zuMatter;

// The sign is tested before the cast: a negative size widened to 64 bits would become an enormous
// length. Null, zero and negative sizes all give 0 without reaching the CRC.
uint32_t tovCRC32_fromRawdata(const void* data, int size) {
  if (!data || size <= 0) return 0;
  return zuCrc32(data, static_cast<uint64_t>(size), 0);
}

// The terminating zero is not hashed, so "abc" gives the same key as tovCRC32_fromRawdata("abc",
// 3). Null and empty text both give 0.
uint32_t tovCRC32_fromString(const char* text) {
  if (!text || !*text) return 0;
  return zuCrc32(text, std::strlen(text), 0);
}

namespace tov {

namespace {

// A host camera pointer is really the address of the piece's zuMatter base. It is therefore read
// back as zuMatter first, and the static_cast then makes any offset adjustment from base to piece;
// reinterpreting straight to the piece would skip that. hostCamera runs the same two steps in
// reverse, and both carry null through as null.
zuCameraPiece* cameraOf(const Camera2* c) {
  return static_cast<zuCameraPiece*>(reinterpret_cast<zuMatter*>(const_cast<Camera2*>(c)));
}
Camera2* hostCamera(zuCameraPiece* c) { return reinterpret_cast<Camera2*>(static_cast<zuMatter*>(c)); }
zuSceneRendererPiece* sceneRendererOf(const SceneRenderer2* r) {
  return static_cast<zuSceneRendererPiece*>(reinterpret_cast<zuMatter*>(const_cast<SceneRenderer2*>(r)));
}

// Looked up again on each call, so a post-effect piece added to or taken off the camera's node
// later is noticed. Null means the camera has no owner node or the node has no such piece, and
// callers must handle it.
zuPostEffectPiece* postEffectOf(const Camera2* c) {
  zu::sg::zuNode* node = cameraOf(c)->owner();
  return node ? node->getPiece<zuPostEffectPiece>() : nullptr;
}

Matrix cameraHostMatrix(const zu::sg::zuMatrix& m) {
  Matrix out;
  // A raw copy of sizeof(out.m) bytes: both matrices must keep the same element type and order,
  // and the engine's must be at least as large.
  std::memcpy(out.m, m.m, sizeof(out.m));
  return out;
}

// A camera without a post-effect piece reads as false, so the result alone does not tell a missing
// piece from a switch that is off.
bool readCameraSwitch(const Camera2* c, const char* key) {
  zuPostEffectPiece* fx = postEffectOf(c);
  return fx ? fx->getProperty(zuKey(key)).toBool(false) : false;
}

// The value lives in the post-effect piece, not in the camera. Without that piece the write is
// dropped and not remembered, so a later read still gives false.
void writeSwitch(const Camera2* c, const char* key, bool on) {
  zuPostEffectPiece* fx = postEffectOf(c);
  if (fx) fx->setProperty(zuKey(key), zuPackVar::fromWriter([on](zuPackWriter& w) { w.writeBool(on); }));
}

// A text property of the camera, cut to the 63 bytes its record carries.
void writeText(Camera2* c, const char* key, const char* text) {
  const char* t = text ? text : "";
  // The limit counts bytes, not characters: 70 bytes of text are written as the first 63. strnlen
  // also stops looking there, so longer text is never scanned to its end. A null text was turned
  // into the empty one above.
  const size_t length = strnlen(t, 63);
  cameraOf(c)->setProperty(zuKey(key), zuPackVar::fromWriter([&](zuPackWriter& w) {
                             w.writeString(t, length, zuPackEncoding::UTF8);
                           }));
}

}  // namespace

Camera2* Camera2::create(Instance* instance) {
  zuGrab<zu::sg::zuNode> node = zu::gfw::createCameraNode("camera");
  if (!node) return nullptr;
  // The local grab ends with this function, so the returned camera relies on the scene tree to
  // keep its node alive.
  instance->addNodeToSceneRoot(reinterpret_cast<Node*>(static_cast<zuMatter*>(node.get())));
  zuCameraPiece* camera = node->getPiece<zuCameraPiece>();
  camera->setEye({0, 3, 5, 1});
  return hostCamera(camera);
}

const zuVector& Camera2::eye() const { return cameraOf(this)->eye(); }
const zuVector& Camera2::aim() const { return cameraOf(this)->aim(); }
const zuVector& Camera2::upVector() const { return cameraOf(this)->upVector(); }
void Camera2::setEye(const zuVector& eye) { cameraOf(this)->setEye(eye); }
void Camera2::setAim(const zuVector& aim) { cameraOf(this)->setAim(aim); }
void Camera2::setUpVector(const zuVector& up) { cameraOf(this)->setUpVector(up); }
void Camera2::lookAt(const zuVector& eye, const zuVector& aim, const zuVector& up) {
  cameraOf(this)->lookAt(eye, aim, up);
}
zuRadian Camera2::vfov() const { return {cameraOf(this)->vfov()}; }
void Camera2::setVFov(const zuRadian& vfov) { cameraOf(this)->setVFov(vfov.value); }
float Camera2::znear() const { return cameraOf(this)->znear(); }
float Camera2::zfar() const { return cameraOf(this)->zfar(); }
void Camera2::setZNear(float znear) { cameraOf(this)->setZNear(znear); }
void Camera2::setZFar(float zfar) { cameraOf(this)->setZFar(zfar); }
// Equal to calling the three setters in turn; the view placement is left alone.
void Camera2::perspective(const zuRadian& vfov, float znear, float zfar) {
  zuCameraPiece* c = cameraOf(this);
  c->setVFov(vfov.value);
  c->setZNear(znear);
  c->setZFar(zfar);
}
Matrix Camera2::viewMatrix() const { return cameraHostMatrix(cameraOf(this)->viewMatrix()); }
Matrix Camera2::projectionMatrix() const { return cameraHostMatrix(cameraOf(this)->projectionMatrix()); }

uint32_t Camera2::cullingMask() const { return cameraOf(this)->cullingMask(); }
void Camera2::setCullingMask(uint32_t mask) { cameraOf(this)->setCullingMask(mask); }

bool Camera2::getCullingBitByName(const char* layer) const {
  const int32_t index = tovGetLayerIndexByName(layer);
  if (index < 0) return false;
  // The mask has 32 bits, and masking the index keeps the shift within 0 to 31, since a shift by
  // 32 or more is undefined. Layer 5 tests bit 5. An unknown layer name has already returned
  // false, the same answer as a layer that is switched off.
  return (cameraOf(this)->cullingMask() >> (index & 31)) & 1u;
}

tovStatus Camera2::setCullingBitByName(const char* layer, bool on) {
  const int32_t index = tovGetLayerIndexByName(layer);
  if (index < 0) return tovERROR_INVALID_ARGS;
  zuCameraPiece* c = cameraOf(this);
  const uint32_t bit = 1u << (index & 31);
  // Only the named layer's bit changes: with mask 0x5 and layer 1, on gives 0x7, and off leaves
  // 0x5.
  c->setCullingMask(on ? (c->cullingMask() | bit) : (c->cullingMask() & ~bit));
  return tovSUCCESS;
}

zvkTextureData* Camera2::getCaptureTarget() const { return cameraOf(this)->captureTarget(); }

tovStatus Camera2::setCaptureTarget(zvkTextureData* texture, bool flag) {
  zuCameraPiece* c = cameraOf(this);
  // The address is looked up among the live textures before it is handed on, and the refusal
  // prints it only as a number. Null skips the lookup and goes through to the camera as the new
  // target.
  if (texture && !zvkFindLiveTextureSerial(reinterpret_cast<uintptr_t>(texture))) {
    zuLogError("<tov::Camera2::setCaptureTarget()> 0x%p is no live texture; refused <%s>",
               static_cast<void*>(texture), c->path().str());
    return tovERROR_INVALID_ARGS;
  }
  c->setCaptureTarget(texture, flag);
  return tovSUCCESS;
}

tovStatus Camera2::setCaptureTargetFromHandle(Texture* texture, bool flag) {
  zuCameraPiece* c = cameraOf(this);
  if (!texture) {
    // With a null handle the caller's flag is not used; the camera is always given true.
    c->setCaptureTarget(nullptr, true);
    return tovSUCCESS;
  }
  tovHandleData* h = reinterpret_cast<tovHandleData*>(texture);
  // Held until return, so the flags are read and judged under the handle's lock.
  tovHandleLock hold(h);
  const int32_t flags = h->flags.load();
  // Both conditions must hold to go on: SETTLED set and LOADING clear. A handle with both bits set
  // is still refused.
  if (!(flags & tovResourceFlags::SETTLED) || (flags & tovResourceFlags::LOADING)) {
    zuLogWarn("まだリソースにアクセスできない <Resource(0x%p)>", static_cast<void*>(h));
    return tovERROR_NO_INSTANCE;
  }
  // A texture handle's target is the texture resource that holds the GPU texture. Texture resources
  // come with the texture loader: until then no settled handle holds a GPU texture.
  (void)flag;
  return tovERROR_NO_INSTANCE;
}

#ifndef TOV_RODUVA
// False also when the camera has no post-effect piece; the setter then does nothing.
bool Camera2::isLowQuality() const {
  zuPostEffectPiece* fx = postEffectOf(this);
  return fx && fx->isLowQuality();
}
void Camera2::setLowQuality(bool on) {
  if (zuPostEffectPiece* fx = postEffectOf(this)) fx->setLowQuality(on);
}
#endif

bool Camera2::isSSREnable() { return readCameraSwitch(this, "enableSSR"); }
void Camera2::setSSREnable(bool on) { writeSwitch(this, "enableSSR", on); }
bool Camera2::isSkyDomeEnable() { return readCameraSwitch(this, "enableSky"); }
void Camera2::setSkyDomeEnable(bool on) { writeSwitch(this, "enableSky", on); }
void Camera2::setGammaEnable(bool on) { writeSwitch(this, "enableGamma", on); }

void Camera2::setName(const char* name) { writeText(this, "name", name); }
void Camera2::setPreset(const char* name) { writeText(this, "preset", name); }

// Hands out the property's memory block itself as a packed value, whereas preset() below copies
// the text into a string. A missing block gives an empty PackVar.
PackVar Camera2::_preset() {
  Memory* block = Matter::_getPropertyValue(this, Key("preset"));
  if (!block) return PackVar();
  void* bytes = nullptr;
  tovGetMemoryPointer(block, &bytes);
  return PackVar(block, bytes);
}

std::string Camera2::preset() {
  const zuPackVar value = cameraOf(this)->getProperty(zuKey("preset"));
  // The text is copied into the std::string before the local value goes away. A property that is
  // not a string reads as empty text.
  return value.isString() ? std::string(value.toString("")) : std::string();
}

// Without a current camera the result is null, as the casts in hostCamera keep a null pointer
// null.
Camera2* SceneRenderer2::getCurrentCamera() { return hostCamera(sceneRendererOf(this)->getCurrentCamera()); }
void SceneRenderer2::setCurrentCamera(Camera2* camera) {
  sceneRendererOf(this)->setCurrentCamera(camera ? cameraOf(camera) : nullptr);
}

namespace {
// The rendering pass's render size, or the reserve its targets are made at; 0 without a pass.
uint32_t passSize(bool height, bool reserved) {
  zu::gfw::zuGraphicsManager* manager = zu::gfw::zuGraphicsManager::singleton();
  const ::zuPBRRenderingPass* pass = manager ? manager->renderingPass() : nullptr;
  if (!pass) return 0;
  if (reserved) return height ? pass->reserveHeight() : pass->reserveWidth();
  return height ? pass->height() : pass->width();
}
}  // namespace

// These four sizes come from the graphics manager's one rendering pass, not from this object, so
// every scene renderer reports the same numbers. A caller that divides by them must allow for 0.
uint32_t SceneRenderer2::getPBRScreenWidth() const { return passSize(false, false); }
uint32_t SceneRenderer2::getPBRScreenHeight() const { return passSize(true, false); }
uint32_t SceneRenderer2::getPBRScreenReservedWidth() const { return passSize(false, true); }
uint32_t SceneRenderer2::getPBRScreenReservedHeight() const { return passSize(true, true); }

// The renderer is found on the scene's root node at each call. Null comes back when there is no
// scene manager, no root or no renderer piece on the root.
SceneRenderer2* Instance::getSceneRenderer() {
  tovInstanceData* in = handle();
  if (!in->m.sceneManager) return nullptr;
  zu::sg::zuNode* root = in->m.sceneManager->getRoot();
  zuSceneRendererPiece* r = root ? root->getPiece<zuSceneRendererPiece>() : nullptr;
  return reinterpret_cast<SceneRenderer2*>(static_cast<zuMatter*>(r));
}

}  // namespace tov
