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

static_assert(sizeof(zuVector) == 4 * sizeof(float) && alignof(zuVector) == alignof(float));
static_assert(sizeof(Matrix) == sizeof(zu::sg::zuMatrix));

zuLightPiece* pieceOf(const Light* l) {
  return static_cast<zuLightPiece*>(reinterpret_cast<zuMatter*>(const_cast<Light*>(l)));
}

// The piece keeps its vectors as four floats in a row, the layout of zuVector.
const zuVector& asVector(const float* v) { return *reinterpret_cast<const zuVector*>(v); }
const float* asFloats(const zuVector& v) { return &v.x; }

bool slotInRange(const Light* l, int slot, const char* operation) {
  if (slot >= 0 && slot < zuLightPiece::kTextureSlots) return true;
  zuLogWarn("<tov::Light::%s> texture slot %d is outside 0 to 3; ignored <%s>", operation, slot,
            pieceOf(l)->path().str());
  return false;
}

}  // namespace

zuGrab<Node> Light::create() {
  zuGrab<zu::sg::zuNode> node = zuLightPiece::createWithNode();
  if (!node) return {};
  return zuGrab<Node>(reinterpret_cast<Node*>(static_cast<zuMatter*>(node.get())));
}

Light::Type Light::getLightType() const { return Type(pieceOf(this)->lightType()); }
void Light::setLightType(Type type) { pieceOf(this)->setLightType(uint8_t(type)); }
const zuVector& Light::getColor() const { return asVector(pieceOf(this)->color()); }
void Light::setColor(const zuVector& color) { pieceOf(this)->setColor(asFloats(color)); }
float Light::getIntensity() const { return pieceOf(this)->intensity(); }
void Light::setIntensity(float intensity) { pieceOf(this)->setIntensity(intensity); }
float Light::getPriority() const { return pieceOf(this)->priority(); }
void Light::setPriority(float priority) { pieceOf(this)->setPriority(priority); }
float Light::getDistanceLimit() const { return pieceOf(this)->distanceLimit(); }
void Light::setDistanceLimit(float limit) { pieceOf(this)->setDistanceLimit(limit); }
bool Light::isCastShadow() const { return pieceOf(this)->isCastShadow(); }
void Light::setCastShadow(bool on) { pieceOf(this)->setCastShadow(on); }
bool Light::isActive() const { return pieceOf(this)->isActive(); }
void Light::setActive(bool on) { pieceOf(this)->setActive(on); }
uint32_t Light::cullingMask() const { return pieceOf(this)->cullingMask(); }
void Light::setCullingMask(uint32_t mask) { pieceOf(this)->setCullingMask(mask); }
float Light::getRadius() const { return pieceOf(this)->radius(); }
void Light::setRadius(float radius) { pieceOf(this)->setRadius(radius); }
float Light::getInnerRadius() const { return pieceOf(this)->innerRadius(); }
void Light::setInnerRadius(float radius) { pieceOf(this)->setInnerRadius(radius); }
zuRadian Light::getConeAngle() const { return zuRadian{pieceOf(this)->coneAngle()}; }
void Light::setConeAngle(const zuRadian& angle) { pieceOf(this)->setConeAngle(angle.value); }
const zuVector& Light::getUVOffsetScale() const { return asVector(pieceOf(this)->uvOffsetScale()); }
void Light::setUVOffsetScale(const zuVector& offsetScale) { pieceOf(this)->setUVOffsetScale(asFloats(offsetScale)); }
const zuVector& Light::getStartSize() const { return asVector(pieceOf(this)->startSize()); }
void Light::setStartSize(const zuVector& size) { pieceOf(this)->setStartSize(asFloats(size)); }
const zuVector& Light::getEndSize() const { return asVector(pieceOf(this)->endSize()); }
void Light::setEndSize(const zuVector& size) { pieceOf(this)->setEndSize(asFloats(size)); }
float Light::getThickness() const { return pieceOf(this)->thickness(); }
void Light::setThickness(float thickness) { pieceOf(this)->setThickness(thickness); }
bool Light::getOneshot() const { return pieceOf(this)->isOneshot(); }
void Light::setOneshot(bool on) { pieceOf(this)->setOneshot(on); }

zvkTextureData* Light::getTexture(int slot) {
  if (!slotInRange(this, slot, "getTexture")) return nullptr;
  return pieceOf(this)->getTexture(slot);
}

void Light::setTexture(const char* file, int slot) { pieceOf(this)->setTexture(file, slot); }
void Light::setTextureAsync(const char* file, int slot) { pieceOf(this)->setTextureAsync(file, slot); }

zuVector Light::getTextureColor(int slot) const {
  if (!slotInRange(this, slot, "getTextureColor")) return zuVector{0, 0, 0, 0};
  float c[4];
  pieceOf(this)->getTextureColor(slot, c);
  return zuVector{c[0], c[1], c[2], c[3]};
}

void Light::setTextureColor(const zuVector& color, int slot) { pieceOf(this)->setTextureColor(slot, asFloats(color)); }

Matrix Light::getWorldMatrix() {
  const zu::sg::zuMatrix w = pieceOf(this)->getWorldMatrix();
  Matrix out;
  std::memcpy(out.m, w.m, sizeof(out.m));
  return out;
}

void Light::setWorldMatrix(const Matrix& matrix) {
  zu::sg::zuMatrix m;
  std::memcpy(m.m, matrix.m, sizeof(m.m));
  pieceOf(this)->setWorldMatrix(m);
}

tovStatus Light::appendActor(Actor2* actor) {
  const zuGrab<zuMatter> live = zuMatter::resolveLive(uint64_t(reinterpret_cast<uintptr_t>(actor)));
  zuActorPiece* piece = zuMatter::cast<zuActorPiece>(live.get());
  if (!piece) {
    zuLogWarn("<tov::Light::appendActor> %p is no live actor; refused <%s>", static_cast<void*>(actor),
              pieceOf(this)->path().str());
    return tovERROR_INVALID_DATA;
  }
  pieceOf(this)->appendActor(piece);
  return tovSUCCESS;
}

void Light::clearActors() { pieceOf(this)->clearActors(); }

}  // namespace tov
