/*
 * Binds each entry of the KitCalls table to the sprite particle kit function of the same name,
 * giving the holders one object through which to reach the kit.
 */
#include "spark/spfxengine/src/engine/kit_calls.h"

namespace SPFXEngine {

const KitCalls& kitFunctions() {
  namespace kit = sprite_particles;
  // Built once, on the first call, and kept until the program ends, so holders may store a
  // reference to it instead of a copy. Designated initialisers must follow the order of the fields
  // in KitCalls, and an entry left out would silently be a null pointer. A new kit call therefore
  // needs a field there and a line at the matching place here.
  static const KitCalls calls = {
      .setUpAllocator = kit::setUpAllocator,
      .releaseAllocator = kit::releaseAllocator,
      .initialize = kit::initialize,
      .finalize = kit::finalize,
      .update = kit::update,
      .setUpRender = kit::setUpRender,
      .drawGroups = kit::drawGroups,
      .hasVisibleInstances = kit::hasVisibleInstances,
      .endFrame = kit::endFrame,
      .compactCache = kit::compactCache,
      .getStatistics = kit::getStatistics,
      .startCommunicator = kit::startCommunicator,
      .createData = kit::createData,
      .addDataReference = kit::addDataReference,
      .releaseData = kit::releaseData,
      .dataTriggerMask = kit::dataTriggerMask,
      .createInstance = kit::createInstance,
      .destroyInstance = kit::destroyInstance,
      .startInstance = kit::startInstance,
      .playInstance = kit::playInstance,
      .stopInstance = kit::stopInstance,
      .isInstancePlaying = kit::isInstancePlaying,
      .setInstanceGroup = kit::setInstanceGroup,
      .setInstanceTransform = kit::setInstanceTransform,
      .setInstanceColor = kit::setInstanceColor,
      .setInstanceParameter = kit::setInstanceParameter,
      .setInstanceStartByte = kit::setInstanceStartByte,
      .setInstanceRange = kit::setInstanceRange,
      .setInstanceSpeed = kit::setInstanceSpeed,
      .setInstanceSlotSwitch = kit::setInstanceSlotSwitch,
      .setInstanceSlotValue = kit::setInstanceSlotValue,
      .setInstanceHiddenMask = kit::setInstanceHiddenMask,
      .setInstanceFrameSkip = kit::setInstanceFrameSkip,
      .sendInstanceEvent = kit::sendInstanceEvent,
  };
  return calls;
}

}  // namespace SPFXEngine
