// tov::Light over the engine's light piece: its fields read and written as they stand, its node made
// with a transform piece, its texture slots and the actors a one-shot decal applies to. Actor
// addresses are taken only when they name a live actor piece.
#include <cstring>

#include "zu/amf/actorpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/foundation/log.h"
#include "zu/foundation/reference.h"
#include "zu/sg/node.h"
#include "zu/tov/light.h"

using zu::amf::zuActorPiece;
using zu::amf::zuLightPiece;
using zu::sg::zuMatter;

namespace tov {

namespace {

// asVector and asFloats reinterpret four floats as a zuVector and back, so the type must stay four
// packed floats with plain float alignment. An added member or a 16-byte alignment stops the build
// here instead of shifting values at run time.
static_assert(sizeof(zuVector) == 4 * sizeof(float) && alignof(zuVector) == alignof(float));
// The world matrix functions copy raw bytes between these two types. Equal size is all this line
// checks: the elements must also stay in the same order, since nothing is transposed on the way.
static_assert(sizeof(Matrix) == sizeof(zu::sg::zuMatrix));

// A Light pointer carries the address of the zuMatter base of a light piece. It therefore becomes
// a zuMatter first, and the static_cast then applies whatever offset lies between base and piece.
// The type is not tested, so the pointer must really come from a light piece. The const_cast lets
// const getters share this helper.
zuLightPiece* lightPieceOf(const Light* l) {
  return static_cast<zuLightPiece*>(reinterpret_cast<zuMatter*>(const_cast<Light*>(l)));
}

// The piece keeps its vectors as four floats in a row, the layout of zuVector.
const zuVector& asVector(const float* v) { return *reinterpret_cast<const zuVector*>(v); }
const float* asFloats(const zuVector& v) { return &v.x; }

// Negative slots and slots from kTextureSlots upward are logged and refused. The message spells
// out its range as text, so it has to be changed together with kTextureSlots.
bool slotInRange(const Light* l, int slot, const char* operation) {
  if (slot >= 0 && slot < zuLightPiece::kTextureSlots) return true;
  zuLogWarn("<tov::Light::%s> texture slot %d is outside 0 to 3; ignored <%s>", operation, slot,
            lightPieceOf(l)->path().str());
  return false;
}

}  // namespace

// The caller receives the node, not the light itself, and an empty grab when the engine makes no
// node.
zuGrab<Node> Light::create() {
  zuGrab<zu::sg::zuNode> node = zuLightPiece::createWithNode();
  if (!node) return {};
  // The step up to zuMatter mirrors lightPieceOf: facade pointers hold the base address. The local
  // grab still holds the node while the returned one is built.
  return zuGrab<Node>(reinterpret_cast<Node*>(static_cast<zuMatter*>(node.get())));
}

Light::Type Light::getLightType() const { return Type(lightPieceOf(this)->lightType()); }
// The type is narrowed to one byte, so enumerators must stay within 0 to 255; 256 would arrive as
// 0.
void Light::setLightType(Type type) { lightPieceOf(this)->setLightType(uint8_t(type)); }
// No copy is made here: the reference aliases the floats whose address the piece hands out, as in
// the other vector getters. Copy the value if it must outlast the light.
const zuVector& Light::getColor() const { return asVector(lightPieceOf(this)->color()); }
void Light::setColor(const zuVector& color) { lightPieceOf(this)->setColor(asFloats(color)); }
float Light::getIntensity() const { return lightPieceOf(this)->intensity(); }
void Light::setIntensity(float intensity) { lightPieceOf(this)->setIntensity(intensity); }
float Light::getPriority() const { return lightPieceOf(this)->priority(); }
void Light::setPriority(float priority) { lightPieceOf(this)->setPriority(priority); }
float Light::getDistanceLimit() const { return lightPieceOf(this)->distanceLimit(); }
void Light::setDistanceLimit(float limit) { lightPieceOf(this)->setDistanceLimit(limit); }
bool Light::isCastShadow() const { return lightPieceOf(this)->isCastShadow(); }
void Light::setCastShadow(bool on) { lightPieceOf(this)->setCastShadow(on); }
bool Light::isActive() const { return lightPieceOf(this)->isActive(); }
void Light::setActive(bool on) { lightPieceOf(this)->setActive(on); }
uint32_t Light::cullingMask() const { return lightPieceOf(this)->cullingMask(); }
void Light::setCullingMask(uint32_t mask) { lightPieceOf(this)->setCullingMask(mask); }
float Light::getRadius() const { return lightPieceOf(this)->radius(); }
void Light::setRadius(float radius) { lightPieceOf(this)->setRadius(radius); }
float Light::getInnerRadius() const { return lightPieceOf(this)->innerRadius(); }
void Light::setInnerRadius(float radius) { lightPieceOf(this)->setInnerRadius(radius); }
// The number is wrapped without conversion, and setConeAngle unwraps it the same way.
zuRadian Light::getConeAngle() const { return zuRadian{lightPieceOf(this)->coneAngle()}; }
void Light::setConeAngle(const zuRadian& angle) { lightPieceOf(this)->setConeAngle(angle.value); }
const zuVector& Light::getUVOffsetScale() const { return asVector(lightPieceOf(this)->uvOffsetScale()); }
void Light::setUVOffsetScale(const zuVector& offsetScale) { lightPieceOf(this)->setUVOffsetScale(asFloats(offsetScale)); }
const zuVector& Light::getStartSize() const { return asVector(lightPieceOf(this)->startSize()); }
void Light::setStartSize(const zuVector& size) { lightPieceOf(this)->setStartSize(asFloats(size)); }
const zuVector& Light::getEndSize() const { return asVector(lightPieceOf(this)->endSize()); }
void Light::setEndSize(const zuVector& size) { lightPieceOf(this)->setEndSize(asFloats(size)); }
float Light::getThickness() const { return lightPieceOf(this)->thickness(); }
void Light::setThickness(float thickness) { lightPieceOf(this)->setThickness(thickness); }
bool Light::getOneshot() const { return lightPieceOf(this)->isOneshot(); }
void Light::setOneshot(bool on) { lightPieceOf(this)->setOneshot(on); }

zvkTextureData* Light::getTexture(int slot) {
  if (!slotInRange(this, slot, "getTexture")) return nullptr;
  return lightPieceOf(this)->getTexture(slot);
}

void Light::setTexture(const char* file, int slot) { lightPieceOf(this)->setTexture(file, slot); }
void Light::setTextureAsync(const char* file, int slot) { lightPieceOf(this)->setTextureAsync(file, slot); }

// A refused slot yields four zeros, which a real colour may equal, so only the log tells the two
// apart.
zuVector Light::getTextureColor(int slot) const {
  if (!slotInRange(this, slot, "getTextureColor")) return zuVector{0, 0, 0, 0};
  float c[4];
  lightPieceOf(this)->getTextureColor(slot, c);
  return zuVector{c[0], c[1], c[2], c[3]};
}

void Light::setTextureColor(const zuVector& color, int slot) { lightPieceOf(this)->setTextureColor(slot, asFloats(color)); }

Matrix Light::getWorldMatrix() {
  // This is a local copy, so the caller gets a snapshot that does not follow later movement of the
  // light.
  const zu::sg::zuMatrix w = lightPieceOf(this)->getWorldMatrix();
  Matrix out;
  std::memcpy(out.m, w.m, sizeof(out.m));
  return out;
}

void Light::setWorldMatrix(const Matrix& matrix) {
  zu::sg::zuMatrix m;
  std::memcpy(m.m, matrix.m, sizeof(m.m));
  lightPieceOf(this)->setWorldMatrix(m);
}

tovStatus Light::appendActor(Actor2* actor) {
  // The address is passed on as a plain number and not dereferenced first, because it may belong
  // to an actor already gone. The grab stays in scope to the end of the function, which keeps the
  // object held through the cast and the append.
  const zuGrab<zuMatter> live = zuMatter::resolveLive(uint64_t(reinterpret_cast<uintptr_t>(actor)));
  zuActorPiece* piece = zuMatter::cast<zuActorPiece>(live.get());
  if (!piece) {
    // The refused pointer is printed as an address only; the path in the message is the light's.
    zuLogWarn("<tov::Light::appendActor> %p is no live actor; refused <%s>", static_cast<void*>(actor),
              lightPieceOf(this)->path().str());
    return tovERROR_INVALID_DATA;
  }
  lightPieceOf(this)->appendActor(piece);
  return tovSUCCESS;
}

void Light::clearActors() { lightPieceOf(this)->clearActors(); }

}  // namespace tov
