#pragma once

// The deferred pass's modifier stack: the static modifiers the renderer adds once, in the order they
// run. Each frame the stack chains every enabled and effective modifier through the two entries of
// the toolkit holder's post-effect double buffer and answers the texture holding the last result.
// A modifier that is off or would change nothing costs nothing: no flip, no scope, no draw.

#include <cstdint>
#include <vector>

#include "zu/gfx/staticmodifier.h"

class zuBuffer;
class zuContext;
class zuDevice;
class zuRenderStateSet;
class zuTexture;
class zuToolkitResourceHolder;

class zuModifierStack {
public:
  zuModifierStack() = default;
  virtual ~zuModifierStack();
  zuModifierStack(const zuModifierStack&) = delete;
  zuModifierStack& operator=(const zuModifierStack&) = delete;

  // Keeps the pass's render-state set and holder for the modifiers made from now on.
  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder);
  // The modifier of a kind, made and initialised at once (the stack does not keep it); null for a
  // kind the stack has no modifier for (denoise, the light shaft, anything above 9).
  virtual zuStaticModifier* createModifier(zuDevice* device, int32_t type);
  // createModifier, then the modifier joins the end of the list; the caller keeps the pointer to set
  // its parameters.
  zuStaticModifier* addModifier(zuDevice* device, int32_t type);
  // The chain from `src`: `src` itself when no modifier ran.
  zuTexture* render(zuDevice* device, zuContext* context, zuTexture* src);
  // writeGlobalValues of every enabled modifier in list order (effective or not).
  void writeGlobalValues(uint8_t* globalValues);
  // Hands every modifier to the releaser and empties the list.
  bool releaseAll();

  zuRenderStateSet* stateSets() const { return stateSets_; }
  zuToolkitResourceHolder* resourceHolder() const { return resHolder_; }
  size_t modifierCount() const { return modifiers_.size(); }
  zuStaticModifier* modifier(size_t index) const { return index < modifiers_.size() ? modifiers_[index] : nullptr; }

  // The pass's per-draw parameter buffer, handed to every modifier but FXAA before it is applied
  // (borrowed; the pass sets it before each render).
  zuBuffer* drawParameter_ = nullptr;

protected:
  std::vector<zuStaticModifier*> modifiers_;
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
};
