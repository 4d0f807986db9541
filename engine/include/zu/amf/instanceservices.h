#pragma once

// What the scene's players (timeline tracks and the like) ask of the running instance without
// holding it: sounds, effects and actors. The instance registers each in its service slot
// (zuStonPtr) for as long as it lives; a player finds the slot empty when no instance exists.

#include <cstdint>

namespace zu::sg {
class zuMatter;
class zuNode;
}  // namespace zu::sg

namespace zu::amf {

class zuISoundEventTarget {
public:
  virtual ~zuISoundEventTarget() = default;
  // position: three floats (the owning actor's place), or null for none.
  virtual void playSound(const char* event, uint64_t clip, const float* position) = 0;
  virtual void stopSound(const char* event, uint64_t clip) = 0;
};

class zuIEffectFactory {
public:
  virtual ~zuIEffectFactory() = default;
  // A new effect node under the scene root, or null.
  virtual zu::sg::zuNode* createEffectNode(const char* name, uint32_t a, uint32_t b) = 0;
  // Starts an effect played at `speed` (its time scale); the play id to stop it with, or -1 when it
  // was not kept (fire and forget, or nothing to play).
  virtual int32_t playEffect(const char* effect, const char* instanceName, zu::sg::zuNode* actor,
                             zu::sg::zuMatter* target, bool fireAndForget, float speed, float scale,
                             uint32_t flags) = 0;
  virtual void stopEffect(int32_t playId) = 0;
};

class zuIActorFactory {
public:
  virtual ~zuIActorFactory() = default;
  // A hidden actor node loaded from the model resource, under the scene root, with one reference for
  // the caller; null when it could not be made.
  virtual zu::sg::zuNode* createActorNode(const char* model) = 0;
};

}  // namespace zu::amf
