#pragma once

// The registry of effect instances. An instance waits until its data has settled, then gets its kit
// instance (or, on data the kit refused, becomes dead). Everything the host asks of an instance is
// buffered and reaches the kit once per frame in update(); instances released to zero are destroyed
// by the update after the one that takes them out of the sets, so callbacks of the kit running
// during an update may release instances freely.

#include <atomic>
#include <cstdint>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/kit_calls.h"
#include "spfxengine/spfxengine.h"

namespace SPFXEngine {

class InstanceHolder {
public:
  enum Request : int32_t { kNoRequest = 0, kPlay = 1, kStop = 2 };
  enum Life : int32_t { kPending = 0, kAlive = 1, kDead = 2 };
  static constexpr int32_t kNoGroup = 16;
  static constexpr uint32_t kEventCapacity = 8;

  struct Instance {
    std::atomic<int32_t> count{1};
    InstanceCallbacks callbacks;
    void* user = nullptr;
    void* data = nullptr;  // a data handle; one reference held
    uint64_t kitInstance = 0;
    Vector<void*> attachments;
    int32_t group = kNoGroup;
    int32_t request = kNoRequest;
    int32_t life = kPending;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float color[4] = {1, 1, 1, 1};
    float speed = 1.0f;
    int32_t startPosition = 0;
    float parameters[4] = {0, 0, 1, 1};
    int32_t frameSkip = -1;
    int32_t range[2] = {-1, -1};
    int32_t slotValue = -1;
    uint16_t hiddenMask = 0;
    uint8_t startByte = 0;
    uint8_t eventCount = 0;
    uint8_t events[kEventCapacity] = {};
    uint8_t playFlag = 0;
    uint8_t transformDirty = 0;
    uint8_t speedDirty = 0;
    uint8_t colorDirty = 0;
    uint8_t hiddenDirty = 0;
    uint8_t transformFlags[3] = {};
    uint8_t slotSwitches[8] = {1, 1, 1, 1, 1, 1, 1, 1};

    bool hasKitInstance() const { return (kitInstance >> 32) != 0; }
  };

  static bool initialise(const KitCalls& kit);
  static void teardown();
  static bool isInitialised();

  // A new instance on the data (one reference of the data taken); null for null data or no room.
  static Instance* create(void* data, const InstanceCallbacks* callbacks, void* user, const char* sourceFile,
                          int32_t line, const char* tag);
  static void release(Instance* instance);
  static void play(Instance* instance, float speed, uint8_t flag);
  static void stop(Instance* instance);
  static uint8_t state(Instance* instance);
  static void sendEvent(Instance* instance, uint8_t event);
  static void setTransform(Instance* instance, const float matrix[16], uint8_t flag0, uint8_t flag1, uint8_t flag2);
  static void setColor(Instance* instance, float red, float green, float blue);
  static void setSpeed(Instance* instance, float speed);
  static void setFrameSkip(Instance* instance, int32_t frames);
  static void setHidden(Instance* instance, int32_t bit, bool visible);
  static void setGroup(Instance* instance, int32_t group);
  static void setRange(Instance* instance, int32_t first, int32_t second);

  // Once per frame: destroys the instances released before, materialises those whose data has
  // settled and hands every active instance's changes to the kit.
  static void update();

  // Which set the instance is in, for the rows that watch the registry.
  enum class Set { None, Waiting, Idle, Active, Released };
  static Set setOf(const Instance* instance);
  static uint32_t liveCount();
};

}  // namespace SPFXEngine
