#pragma once

// The host callbacks every data and instance listener answers through: the four listener callbacks
// and the two collision callbacks the back end sets after set-up, and the config's look-up of
// another effect's data by name. Process-wide, like the rest of the wrapper's state.

#include "spfxengine/spfxengine.h"

namespace SPFXEngine {

struct ListenerCallbacks {
  DataCallback1 data1 = nullptr;
  DataCallback2 data2 = nullptr;
  SoundCallback sound = nullptr;
  InstanceCallback4 instance4 = nullptr;
  CollisionQueryCallback collisionQuery = nullptr;
  CollisionNoticeCallback collisionNotice = nullptr;
  FindDataCallback findData = nullptr;  // the config's host callback 3
};

ListenerCallbacks& listenerCallbacks();

}  // namespace SPFXEngine
