/*
 * Draws a textured quad through a sprite rendering pass and publishes its look as named
 * properties. setup() creates the drawer, gives it a default texture and pipeline, and registers
 * it with the pass; until then the setters have no drawer to act on and do nothing. update()
 * copies the node's world matrix to the drawer. A change of texture or blend mode rebuilds the
 * pipeline. The piece owns the drawer and must take it out of the pass before deleting it, which
 * releaseDrawer_() does for a repeated setup(), destroy() and the destructor.
 */
#include "zu/amf/meshquadpiece.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "zu/amf/textureresource.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfx/quadprimitive.h"
#include "zu/gfx/simplerenderingpass.h"
#include "zu/gfx/spritepass.h"
#include "zu/gfx/texture.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/transformpiece.h"

namespace zu::amf {

using zu::gfx::scene::zuQuadPrimitive;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPropertyDescriptor;

namespace {

// Hands the drawer's callback to the pass as one of its registrations.
class PassRegistrar final : public zuSpriteDrawList {
public:
  explicit PassRegistrar(zuRenderingPass* pass) : pass_(pass) {}
  void visit(zuSpriteDrawCallback callback, void* subject) override {
    // The pass takes the subject first and the callback second, the reverse of visit().
    // releaseDrawer_() later removes the item by the drawer's address, so the subject has to be
    // that same address.
    pass_->addDrawItem(subject, reinterpret_cast<zuDrawCallback>(callback));
  }

private:
  zuRenderingPass* pass_;
};

}  // namespace

zuMeshQuadPiece::zuMeshQuadPiece() {
  ensurePropertyTable<zuMeshQuadPiece>();
  setName(zuInternedString("meshQuad"));
}

// The drawer goes first because it was given plain pointers to textures that these two references
// keep alive.
zuMeshQuadPiece::~zuMeshQuadPiece() {
  releaseDrawer_();
  heldTexture_.reset();
  shownTexture_.reset();
}

zuGrab<zuMeshQuadPiece> zuMeshQuadPiece::create() { return zuGrab<zuMeshQuadPiece>(new zuMeshQuadPiece()); }

const zuSpriteRenderingPass* zuMeshQuadPiece::spritePassOf(zu::gfw::zuIRenderer*) { return nullptr; }

zuGrab<zuNode> zuMeshQuadPiece::createQuadNode(zu::gfw::zuIRenderer* renderer, const char* path) {
  return createQuadNode(spritePassOf(renderer), path);
}

// The node is returned even when setup fails, for example without a sprite pass; it then carries a
// quad that draws nothing.
zuGrab<zuNode> zuMeshQuadPiece::createQuadNode(const zuSpriteRenderingPass* sprites, const char* path) {
  zuGrab<zuMeshQuadPiece> quad = create();
  zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  quad->setOwner(node.get(), false);
  std::string name = "meshQuad";
  if (path) {
    quad->setupWithTexture(sprites, path);
    name = zuPath::fileName(path);
    // Cuts at the first dot, so "logo.small.txb" names the node "logo". Without a dot find() gives
    // npos and the whole name stays. A name that starts with a dot becomes empty and gets the
    // default interned string below.
    name = name.substr(0, name.find('.'));
  } else {
    quad->setup(sprites);
  }
  node->setName(name.empty() ? zuInternedString() : zuInternedString(name.c_str()));
  return node;
}

// Can be called again to move the quad to another pass. The new drawer starts out white, with the
// identity matrix and the default texture, so earlier settings are lost. A refused call changes
// nothing, because the check comes before the old drawer is released.
bool zuMeshQuadPiece::setup(const zuSpriteRenderingPass* sprites) {
  if (!sprites || !sprites->device || !sprites->pass || !sprites->shaders || !sprites->shared) {
    zuLogWarn("<zuMeshQuadPiece::setup> no sprite rendering pass: the quad draws nothing");
    return false;
  }
  // Must run before sprites_ is overwritten, since it takes the old drawer out of the pass stored
  // there.
  releaseDrawer_();
  sprites_ = *sprites;
  drawer_ = new zuQuadPrimitive;
  zuSpriteShaderProvider* shaders = sprites_.shaders;
  drawer_->initialize(sprites_.device,
                      {shaders->getVertexFormat(0), shaders->getVertexShader(1), shaders->getPixelShader(0)});
  const uint8_t white[4] = {255, 255, 255, 255};
  drawer_->setColor(white);
  drawer_->setWorldMatrix(zu::sg::zuMatrix::identity());
  shownTexture_.reset();
  drawer_->setTexture(sprites_.defaultTexture);
  // The pipeline is built before the drawer is registered below, so the pass does not get to see a
  // drawer without one.
  rebuildPipeline_();
  PassRegistrar registrar(sprites_.pass);
  drawer_->gather(registrar);
  return true;
}

// True means that the quad is set up, not that the texture was loaded: if the load gives nothing,
// the quad keeps the default texture. heldTexture_ keeps the loaded resource even while another
// one is shown.
bool zuMeshQuadPiece::setupWithTexture(const zuSpriteRenderingPass* sprites, const char* path) {
  if (!setup(sprites)) return false;
  heldTexture_ = zuTextureResource::load(path);
  if (heldTexture_) setTexture(heldTexture_.get());
  return true;
}

void zuMeshQuadPiece::setTexture(zuTextureResource* resource) {
  if (!drawer_) return;
  shownTexture_ = zuGrab<zuTextureResource>(resource);
  if (resource) {
    zuTexture* texture = resource->texture();
    drawer_->setTexture(texture);
    // Shows the whole texture: 256 by 128 texels give the rectangle (0, 0, 256, 128). This
    // replaces a rectangle set earlier through setRect(). A null resource leaves the rectangle as
    // it was.
    if (texture) drawer_->setTexelRect(0, 0, float(texture->getWidth()), float(texture->getHeight()));
  } else {
    drawer_->setTexture(sprites_.defaultTexture);
  }
  rebuildPipeline_();
}

// Uses the drawer without a check, so callers must make sure that there is one.
void zuMeshQuadPiece::rebuildPipeline_() { drawer_->createPipeline(sprites_.device, sprites_.shared); }

void zuMeshQuadPiece::update() {
  if (!drawer_ || !owner()) return;
  // Without a transform on the node the drawer keeps its last matrix, which is the identity right
  // after setup().
  if (auto* t = owner()->getPiece<zu::sg::zuTransformPiece>()) drawer_->setWorldMatrix(t->worldMatrix());
}

// The order matters: the pass must let go of the drawer before it is terminated and deleted, or it
// would keep a pointer to freed memory. Setting the pointer to null makes a second call harmless,
// as when the destructor runs after destroy().
void zuMeshQuadPiece::releaseDrawer_() {
  if (!drawer_) return;
  if (sprites_.pass) sprites_.pass->removeDrawItem(drawer_);
  drawer_->terminate();
  delete drawer_;
  drawer_ = nullptr;
}

void zuMeshQuadPiece::destroy() {
  releaseDrawer_();
  heldTexture_.reset();
  shownTexture_.reset();
  zuPiece::destroy();
}

void zuMeshQuadPiece::setHidden(bool hidden) {
  // Before setup() there is no drawer to store the state, so the request is not remembered and a
  // quad set up later does not know of it.
  if (drawer_) drawer_->setVisible(!hidden);
}

void zuMeshQuadPiece::setColor(const float rgba[4]) {
  if (!drawer_) return;
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    // Clamped first, so a value beyond the range saturates instead of wrapping around the byte.
    const float f = std::isnan(rgba[i]) ? 0.0f : std::fmin(std::fmax(rgba[i], 0.0f), 1.0f);
    // The fraction is cut off: 0.5 gives 127, 2.0 is clamped and gives 255, and a NaN gives 0.
    bytes[i] = uint8_t(255.0f * f);
  }
  drawer_->setColor(bytes);
}

// Uses the texel units in which setTexture() sets the full size, and lasts until setTexture() is
// next given a resource with a texture.
void zuMeshQuadPiece::setRect(const float rect[4]) {
  if (drawer_) drawer_->setTexelRect(rect[0], rect[1], rect[2], rect[3]);
}

void zuMeshQuadPiece::setUV(const float uv[4]) {
  if (drawer_) drawer_->setUvRect(uv[0], uv[1], uv[2], uv[3]);
}

bool zuMeshQuadPiece::setBlendMode(int64_t mode) {
  if (!drawer_) return false;
  // Tested on the full 64-bit value, before the cast to a byte. After the cast 256 would be 0 and
  // pass as MODULATE.
  if (mode != MODULATE && mode != ADD) {
    zuLogWarn("<zuMeshQuadPiece.blend> refused blend mode %lld: 0 (MODULATE) or 1 (ADD)", static_cast<long long>(mode));
    return false;
  }
  drawer_->setBlendMode(uint8_t(mode));
  rebuildPipeline_();
  return true;
}

namespace {

zuMeshQuadPiece* asQuad(zuMatter* m) { return zuMatter::cast<zuMeshQuadPiece>(m); }

zuPackVar floats(const float v[4]) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloatArray(v, 4); });
}

// Up to four floats of a list or an array (a single number gives the first); the others are 0.
void fourFloats(const zuPackVar& value, float out[4]) {
  // Zeroed first, so a short list does not keep old values: writing 1, 0.5 as the colour gives (1,
  // 0.5, 0, 0), which sets the fourth component to 0 as well.
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  value.copyTo(out, 0, 4);
}

zuPackVar hideGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuMeshQuadPiece* q = asQuad(m);
  if (!q) return zuPackVar();
  // A quad without a drawer reports itself as hidden, since it draws nothing.
  const bool hidden = !q->drawer() || !q->drawer()->isVisible();
  return zuPackVar::fromWriter([hidden](zuPackWriter& w) { w.writeBool(hidden); });
}
void hideSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuMeshQuadPiece* q = asQuad(m)) q->setHidden(v.toBool(false));
}

// The four floats a read gives: the drawer's, zeros without drawer.
void colorOf(const zuQuadPrimitive& d, float out[4]) {
  // The colour as the bytes it is kept in.
  for (int i = 0; i < 4; ++i) out[i] = float(uint8_t(int(255.0f * d.getColor()[i]))) / 255.0f;
}
void rectOf(const zuQuadPrimitive& d, float out[4]) { std::memcpy(out, d.getTexelRect(), 4 * sizeof(float)); }
void uvOf(const zuQuadPrimitive& d, float out[4]) { d.getUvRect(out); }

// One getter for colour, rectangle and UV; the function that reads the four floats from the drawer
// is the template argument. A quad without a drawer reads as four zeros.
template <void (*read)(const zuQuadPrimitive&, float*)>
zuPackVar fourFloatGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuMeshQuadPiece* q = asQuad(m);
  if (!q) return zuPackVar();
  float f[4] = {0, 0, 0, 0};
  if (q->drawer()) read(*q->drawer(), f);
  return floats(f);
}

template <void (zuMeshQuadPiece::*write)(const float*)>
void fourFloatSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuMeshQuadPiece* q = asQuad(m);
  if (!q) return;
  float f[4];
  fourFloats(v, f);
  (q->*write)(f);
}

zuPackVar textureGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuMeshQuadPiece* q = asQuad(m);
  // Gives the shown resource and not the held one, so it is null while the default texture is in
  // use, even if a texture loaded by path is still held.
  return q ? zu::sg::zuMatterRefValue(q->shownTexture()) : zuPackVar();
}
// A reference is resolved through the registry of live matters only: an address that names no live
// matter is refused and changes nothing; a live matter that is not a texture resource, or no
// reference at all, clears the quad to the default texture.
void textureSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuMeshQuadPiece* q = asQuad(m);
  if (!q || !q->drawer()) return;
  // Holds the matter until setTexture() has taken a reference of its own.
  zuGrab<zuMatter> target;
  if (zuMatter::fromPack(v, &target) == zuMatter::kRefusedAddress) {
    zuLogWarn("<zuMeshQuadPiece.texture> refused a reference to an address that is no live matter");
    return;
  }
  q->setTexture(zuMatter::cast<zuTextureResource>(target.get()));
}

zuPackVar blendGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuMeshQuadPiece* q = asQuad(m);
  // Without a drawer the value is empty, so it cannot be mistaken for 0, which is MODULATE.
  if (!q || !q->drawer()) return zuPackVar();
  const uint8_t mode = q->drawer()->getBlendMode();
  return zuPackVar::fromWriter([mode](zuPackWriter& w) { w.writeInt(mode); });
}
void blendSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& v) {
  // The result is dropped here: a refused mode leaves the old one in place and shows up only in
  // the log.
  if (zuMeshQuadPiece* q = asQuad(m)) q->setBlendMode(v.toInt(0));
}

zuPackVar quadCheckboxSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }
zuPackVar quadRgbSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::rgb(); }
// Its lower bounds are the smallest positive normal float, not the lowest float.
zuPackVar rectSpec(zuMatter*, const zuPropertyDescriptor*) {
  return zuUiSpec::doubleRect(FLT_MIN, FLT_MAX, FLT_MIN, FLT_MAX);
}
zuPackVar blendSpec(zuMatter*, const zuPropertyDescriptor*) {
  // The position in the list is the mode's number, 0 for MODULATE and 1 for ADD, so the order must
  // match what setBlendMode() accepts.
  const zuInternedString items[2] = {zuInternedString("MODULATE"), zuInternedString("ADD")};
  return zuUiSpec::comboBox(items, 2);
}

zuPropertyDescriptor entry(const char* key, uint8_t type, zu::sg::zuPropertyGetterFn get,
                           zu::sg::zuPropertySetterFn set, const char* label, zu::sg::zuPropertyUiSpecFn spec) {
  zuPropertyDescriptor d(key, type, get, set);
  // A null label is skipped, so the descriptor keeps the label it was constructed with.
  if (label) d.label = zuInternedString(label);
  d.uiSpec = spec;
  return d;
}

}  // namespace

void zuMeshQuadPiece::registerProperties(zu::sg::zuPropertyTable* table) {
  using namespace zu::sg::zuPropertyType;
  zuPropertyDescriptor hide = entry("hide", INT, hideGetter, hideSetter, "隠す", quadCheckboxSpec);
  // Of the entries in this table only this one is marked animatable; the others are compounds or a
  // reference.
  hide.flags |= zu::sg::zuPropertyFlags::ANIMATABLE;
  table->add(hide);
  using Q = zuMeshQuadPiece;
  table->add(entry("color", COMPOUND, fourFloatGetter<colorOf>, fourFloatSetter<&Q::setColor>, "Color", quadRgbSpec));
  table->add(entry("rect", COMPOUND, fourFloatGetter<rectOf>, fourFloatSetter<&Q::setRect>, "RECT", rectSpec));
  table->add(entry("uv", COMPOUND, fourFloatGetter<uvOf>, fourFloatSetter<&Q::setUV>, nullptr, nullptr));
  table->add(entry("texture", MATTER, textureGetter, textureSetter, nullptr, nullptr));
  table->add(entry("blend", COMPOUND, blendGetter, blendSetter, "Blend", blendSpec));
}

}  // namespace zu::amf
