#pragma once

// The quad piece: a flat, textured, tinted rectangle in the 3-D scene at the place of its node. It
// owns one quad drawer (zuQuadPrimitive) registered with a sprite rendering pass, shows the image of
// a texture resource, and exposes "hide", "color", "rect", "uv", "texture" and "blend" as reflected
// properties. The scene-graph piece carries the node's world matrix over to the drawer every frame.
//
// Quads need a sprite rendering pass, and this system's renderer makes none: a quad set up on the
// renderer gets no drawer (set-up answers false with a line), its node exists and draws nothing, its
// property writes are ignored and its reads give the defaults. Whoever draws quads hands a sprite
// pass of its own to set-up.

#include "zu/foundation/reference.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"

class zuDevice;
class zuRenderingPass;
class zuSpriteShaderProvider;
class zuTexture;
struct zuPBRSharedResources;

namespace zu::gfw {
class zuIRenderer;
}
namespace zu::gfx::scene {
class zuQuadPrimitive;
}

namespace zu::amf {

class zuTextureResource;

// What a renderer that draws quads offers them. The quads register their draw callbacks with `pass`
// (as zuSpriteDrawCallback stored in the registration: the pass calls each with a
// zuSpritePassContext, once to gather and again for every item queued, zu/gfx/spritepass.h); they
// take vertex format 0, vertex shader 1 and pixel shader 0 of `shaders`, build their pipelines for
// `shared`'s temporary main buffer and states, and sample `defaultTexture` (solid white) when they
// show no texture. Every object must outlive the quads set up on it.
struct zuSpriteRenderingPass {
  zuDevice* device = nullptr;
  zuRenderingPass* pass = nullptr;
  zuSpriteShaderProvider* shaders = nullptr;
  const zuPBRSharedResources* shared = nullptr;
  zuTexture* defaultTexture = nullptr;
};

class zuMeshQuadPiece : public zu::sg::zuMatterTrait<zuMeshQuadPiece, zu::sg::zuPiece> {
public:
  // The blend modes, the index into the "blend" property's items.
  enum Blend : uint8_t { MODULATE = 0, ADD = 1 };

  zuMeshQuadPiece();
  ~zuMeshQuadPiece() override;

  // A quad without drawer.
  static zuGrab<zuMeshQuadPiece> create();
  // The renderer's sprite pass: null, as this system's renderer makes none.
  static const zuSpriteRenderingPass* spritePassOf(zu::gfw::zuIRenderer* renderer);

  // A new transform node carrying a quad at the head of its pieces, set up on the sprite pass (on the
  // renderer's), showing the image file at `path` when one is given. The node is named after the
  // file: its name up to the first "." ("logo" for "ws://img/logo.big.png"), "meshQuad" without a
  // path. Without a sprite pass the node and its quad exist and draw nothing.
  static zuGrab<zu::sg::zuNode> createQuadNode(const zuSpriteRenderingPass* sprites, const char* path);
  static zuGrab<zu::sg::zuNode> createQuadNode(zu::gfw::zuIRenderer* renderer, const char* path);

  // Makes the drawer on the sprite pass (an old one is destroyed first): opaque white, the identity
  // matrix, the default texture, an empty rectangle (no area until "rect" or "uv" is written), its
  // pipeline built and its draw callback registered. False with a line, and no drawer, when there is
  // no sprite pass or it lacks a device, a pass, shaders or shared resources.
  bool setup(const zuSpriteRenderingPass* sprites);
  bool setup(zu::gfw::zuIRenderer* renderer) { return setup(spritePassOf(renderer)); }
  // Set-up, then the texture resource of the image file, held by the quad and shown. A file that
  // does not load leaves the quad white and without area (the loader logs why); nothing is loaded
  // when set-up failed.
  bool setupWithTexture(const zuSpriteRenderingPass* sprites, const char* path);

  // Shows the resource's texture (the quad holds a reference to it while it shows it), the rectangle
  // becoming the texture's size in texels; null shows the default texture and keeps the rectangle.
  // The pipeline is rebuilt. Nothing happens without drawer.
  void setTexture(zuTextureResource* resource);
  // The world matrix of the node's first transform piece goes to the drawer; the scene-graph piece's
  // update runs it for every quad with an owner node.
  void update();
  // Unregisters and frees the drawer, lets go of the textures, then leaves the node.
  void destroy() override;

  zu::gfx::scene::zuQuadPrimitive* drawer() const { return drawer_; }
  zuTextureResource* shownTexture() const { return shownTexture_.get(); }
  zuTextureResource* heldTexture() const { return heldTexture_.get(); }

  // The property setters' steps, for callers in the engine (each ignored without drawer).
  void setHidden(bool hidden);
  // Each channel clamped to [0, 1] and quantised to a byte (255 x value, truncated).
  void setColor(const float rgba[4]);
  void setRect(const float rect[4]);
  void setUV(const float uv[4]);
  // False, with a line and nothing changed, for a mode other than MODULATE and ADD.
  bool setBlendMode(int64_t mode);

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  void releaseDrawer_();
  void rebuildPipeline_();

  zu::gfx::scene::zuQuadPrimitive* drawer_ = nullptr;   // owned
  zuGrab<zuTextureResource> heldTexture_;               // loaded by setupWithTexture
  zuGrab<zuTextureResource> shownTexture_;              // the one the drawer samples, held while shown
  zuSpriteRenderingPass sprites_;                       // given at set-up
};

}  // namespace zu::amf
