#pragma once

// The pass through which the light manager applies a one-shot decal light once to the models it names:
// the models' meshes register with the pass, and one render walks them phase by phase (select, depth,
// apply) for each sub-pass, each mesh drawing the decal into its own decal textures, which its
// material shows from then on. Made by the light manager's set-up, deleted by its terminate.

#include <cstdint>

#include "zu/foundation/reference.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/simplerenderingpass.h"

class zuConstantBuffer;
class zuSceneCommonResourceHolder;
struct zuDrawContext;

class zuDecalLightingPass : public zuSimpleRenderingPass {
public:
  static constexpr uint32_t kSelectionCapacity = 128;

  // No registration, no constant buffer, one sub-pass; no GPU object is made.
  zuDecalLightingPass() = default;
  // Every registration must have been released (the base asserts "!activeList_").
  ~zuDecalLightingPass() override;

  // Runs `render`.
  void execute(zuDevice* device, zuJobGroup* jobs) override;
  void resize(zuDevice*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void setRenderSize(zuDevice*, uint32_t, uint32_t) override {}

  // Holds one reference on the frame's constant buffer, dropping the previous one.
  void setConstantBuffer(zuConstantBuffer* buffer);
  zuConstantBuffer* constantBuffer() const { return constantBuffer_.get(); }
  // What the light manager hands before each render: the entry applied, the scene's common resources
  // (the decal depth target and the fallback texture), the frame's draw context, the sub-pass count.
  void setEntry(const zuLightManager::DecalEntry* entry) { entry_ = entry; }
  void setSceneResources(zuSceneCommonResourceHolder* holder) { sceneResources_ = holder; }
  void setRenderContext(zuDrawContext* context) { renderContext_ = context; }
  void setSubPassCount(int32_t count) { subPassCount_ = count; }
  int32_t subPassCount() const { return subPassCount_; }
  const zuLightManager::DecalEntry* entry() const { return entry_; }

  // For each sub-pass: the registered draws asked for their pipeline (draw mode 16), those that answer
  // one drawn into the decal depth target (17), then each applies the decal with the frame's constants
  // and the entry's textures on its pipeline (18). Nothing without an entry, a context or a draw.
  void render();
  // Every registration given back to the pool; the list is empty after.
  void releaseItems();

private:
  const zuLightManager::DecalEntry* entry_ = nullptr;
  zuSceneCommonResourceHolder* sceneResources_ = nullptr;
  zuDrawContext* renderContext_ = nullptr;
  zuGrab<zuConstantBuffer> constantBuffer_;
  int32_t subPassCount_ = 1;
};
