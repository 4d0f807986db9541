#pragma once

// The physics world's debug lines as line segments of a draw queue.

#include <memory>

#include "zu/phy/world.h"

namespace zvk {
class DrawQueue;
}

namespace zu::amf {

// Null in the game's build, whose draw queue draws no line segments (the world then draws no lines).
std::unique_ptr<zuPhyDebugLineSink> zuMakePhysicsLineSink(zvk::DrawQueue* queue);

}  // namespace zu::amf
