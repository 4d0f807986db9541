#pragma once

// The listeners the holders give the kit: one per kit data (DataListenner) and one per kit instance
// (InstanceListenner). The kit keeps its own references; the holders drop theirs once the kit object
// is made. Host callbacks come from listenerCallbacks(), the instance's own from its callback table.

#include <atomic>
#include <cstdint>

#include "spark/spfxengine/src/engine/kit_calls.h"
#include "spark/spfxengine/src/engine/listener_callbacks.h"
#include "sprite_particles/listeners.h"

namespace SPFXEngine {

class DataListenner final : public sprite_particles::DataListener {
public:
  // Null when the kit's allocator has no room.
  static DataListenner* create(const KitCalls& kit);

  int32_t release() override;
  int32_t addReference() override;
  int32_t referenceCount() const override;
  void* hostCallback1(void* first, void* second) override;
  void* hostCallback2(void* first, void* second, void* third) override;
  const uint64_t* findDataByName(const char* name) override;

  explicit DataListenner(const KitCalls& kit) : kit_(kit) {}

private:
  std::atomic<int32_t> count_{1};
  const KitCalls& kit_;
  uint64_t foundData_ = 0;
};

class InstanceListenner final : public sprite_particles::InstanceListener {
public:
  static InstanceListenner* create(const InstanceCallbacks& callbacks, void* user);

  int32_t release() override;
  int32_t addReference() override;
  int32_t referenceCount() const override;
  int32_t playSound(void* first, void* second, void* third, const char* soundName, int32_t value,
                    const float* position) override;
  void* hostCallback4(void* first, void* second, void* third, void* fourth) override;
  void instanceEvent(void* first, void* second, void* third) override;
  uint32_t bindTargetA() override;
  uint32_t bindTargetB() override;
  uint32_t encodeTargetA(uint32_t id) override;
  uint32_t encodeTargetB(uint32_t id) override;
  bool bindTargetMatrix(uint32_t id, const char* jointName, float matrix[16], uint8_t flags[3]) override;
  sprite_particles::CollisionResult* collisionQuery(const sprite_particles::CollisionQuery& query,
                                                    sprite_particles::CollisionResult** result,
                                                    sprite_particles::CollisionResult** secondResult) override;
  void collisionNotice(void* argument) override;

  InstanceListenner(const InstanceCallbacks& callbacks, void* user) : callbacks_(callbacks), user_(user) {}

private:
  std::atomic<int32_t> count_{1};
  InstanceCallbacks callbacks_;
  void* user_;
  // The answer when the host has no collision query: answered, no hit.
  sprite_particles::CollisionResult ownResult_;
};

}  // namespace SPFXEngine
