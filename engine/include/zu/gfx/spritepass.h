#pragma once

// What the sprite pass hands its drawables (the mesh-quad pieces' quads): the pass context of the
// current pass, given to their draw callback, and the pass's shaders and vertex formats by index.

#include <cstdint>

#include "zu/sg/transformpiece.h"

class zuContext;
class zuRenderQueue;
struct zuDrawItem;
class zuShader;
class zuVertexFormat;

struct zuSpritePassContext {
  bool recording = false;   // false: the gathering walk, true: the pass records
  zuContext* context = nullptr;
  zu::sg::zuMatrix viewMatrix = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix projectionMatrix = zu::sg::zuMatrix::identity();
  float cameraPosition[4] = {0, 0, 0, 1};
  zuRenderQueue* queue = nullptr;
};

// A drawable's callback in the sprite pass, called in the gathering walk and again for each item the
// drawable queued. The sprite pass's queue holds items whose callback is one of these (stored as the
// queue's callback type and cast back before the call).
using zuSpriteDrawCallback = void (*)(zuSpritePassContext* pass, const zuDrawItem* item);

// The renderer's draw list: the sprite drawables hand it their callbacks with their objects.
class zuSpriteDrawList {
public:
  virtual ~zuSpriteDrawList() = default;
  virtual void visit(zuSpriteDrawCallback callback, void* subject) = 0;
};

class zuSpriteShaderProvider {
public:
  virtual ~zuSpriteShaderProvider() = default;
  // Null for an index the pass has nothing for.
  virtual zuVertexFormat* getVertexFormat(int32_t n) = 0;
  virtual zuShader* getVertexShader(int32_t n) = 0;
  virtual zuShader* getPixelShader(int32_t n) = 0;
};
