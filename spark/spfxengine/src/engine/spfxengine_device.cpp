// The kit device the set-up builds: the device over the host's graphics device.

#include "spark/spfxengine/src/engine/device/device.h"
#include "spark/spfxengine/src/engine/spfxengine_module.h"

namespace SPFXEngine {

const DeviceFactory& kitDeviceFactory() {
  static const DeviceFactory factory = {
      [](const DeviceDescription& description, uint8_t deviceFlag) -> sprite_particles::Device* {
        return DirectX11::createDevice(description, deviceFlag);
      },
      [](sprite_particles::Device* device) { static_cast<DirectX11::Device*>(device)->endFrame(false); },
  };
  return factory;
}

}  // namespace SPFXEngine
