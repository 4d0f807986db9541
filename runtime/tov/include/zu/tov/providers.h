#pragma once

// What a host plugs into the instance: its sound and effect players, its texture-size policy, its
// tweak-tool callback and the record its image decoder fills. The instance keeps pointers to them
// and never owns them: the host keeps each alive until it installs another or destroys the instance.

#include <cstdint>

#include "zu/foundation/reference.h"
#include "zu/tov/memory.h"

namespace tov {

class Matter;
class Node;
class PackVar;

class ISoundProvider {
public:
  virtual ~ISoundProvider() = default;
  // position: three floats, or null when the sound has no place.
  virtual void playSound(const char* event, uint64_t clip, const float* position) = 0;
  virtual void stopSound(const char* event, uint64_t clip) = 0;
};

// One running effect, counted: the instance keeps one reference while the effect plays under a
// play id.
class IEffectInstance : public zuIReference<IEffectInstance> {
public:
  virtual void setName(const char* name) = 0;   // null: no name
  virtual void stop() = 0;
};

// What the instance asks an effect provider for.
struct EffectRequest {
  uint64_t version = 4096;
  const char* effect = nullptr;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // the actor's world matrix
  Node* actor = nullptr;
  Matter* target = nullptr;
  float scale = 1.0f;
  uint32_t flags = 0;
  float speed = 1.0f;   // the time scale the effect plays at
};

class IEffectProvider {
public:
  virtual ~IEffectProvider() = default;
  // A new effect with one reference for the caller, or null when the provider has no such effect.
  virtual IEffectInstance* createEffect(const EffectRequest& request) = 0;
};

// The host's limit on texture sizes, asked with the texture's path for each texture loaded.
class ITextureSizeLimitter {
public:
  virtual ~ITextureSizeLimitter() = default;
  virtual uint32_t maxTextureSize(const char* path) = 0;
};

// The host's hook into the tweak panel: its own controls beside the engine's. The engine calls it
// on a debug-server worker with the instance mutex held, and neither grabs nor deletes it.
class ITweakUICallback {
public:
  virtual ~ITweakUICallback() = default;
  // Fills the empty value with the host's control declarations: a dictionary of key to declaration.
  virtual void onDeclare(PackVar* declarations) = 0;
  // Fills the empty value with the host's current values: a dictionary of key to value.
  virtual void onGet(PackVar* values) = 0;
  // The request's parameters (every key, the engine's too): the host applies those of its own keys.
  virtual void onSet(const PackVar& values) = 0;
};

// What a host image decoder fills: the pixels in a block (one reference passed on), their zvk pixel
// format and the size.
struct DecodedImageData {
  Memory* pixels = nullptr;
  uint32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace tov
