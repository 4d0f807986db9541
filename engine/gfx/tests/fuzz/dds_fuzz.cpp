// Feeds DDS file images to the texture loader on a windowless device.
//
//   dds_fuzz [seconds=60] [seed]

#include "engine/gfx/tests/gfx_dds_util.h"
#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/device.h"

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  // The GPU layer's own checks stop on descriptions it refuses (odd cube or array sizes); here they
  // only log, so the run goes on to see what the loader does next.
  zuSetAssertionHook([](const char*, const char*, int) {});
  zuDevice device;
  zuDeviceSettings settings;
  settings.width = settings.height = 16;
  if (!device.initialise(settings)) return 1;

  using namespace gfx::testing;
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(ddsFile({4, 4, 0, 3, 0, 0, kDdsA8R8G8B8}, std::vector<uint8_t>(84, 9)));
  seeds.push_back(ddsFile({8, 8, 0, 4, 0, 0, ddsFourCCFormat(ddsFourCC("DXT1"))}, std::vector<uint8_t>(56, 3)));
  DdsImage cube;
  cube.mips = 2;
  cube.caps2 = 0xFE00;
  cube.dx10 = true;
  cube.dxgiFormat = 28;
  seeds.push_back(ddsFile(cube, std::vector<uint8_t>(6 * 80, 5)));
  DdsImage volume;
  volume.depth = 4;
  volume.flags = 0x00800000;
  seeds.push_back(ddsFile(volume, std::vector<uint8_t>(256, 7)));
  // Headers that once sized gigabytes, or a copy into nothing, from sizes the file does not hold.
  seeds.push_back(ddsFile({0xFFFFFFFF, 1, 0, 1, 0, 0, ddsFourCCFormat(ddsFourCC("DXT1"))}, std::vector<uint8_t>(64, 1)));
  seeds.push_back(ddsFile({4, 0x7FFFFFFF, 0, 1}, std::vector<uint8_t>(64, 2)));

  const int result = gfx::fuzz::loop(argc, argv, seeds, [&device](const std::vector<uint8_t>& input) {
    zuGrab<zuTexture> texture(new zuTexture);
    texture->createFromDDSMemory(&device, input.data(), uint32_t(input.size()), input.size() & 1, nullptr);
    texture.reset();
    device.present(true);
  });
  device.terminate();
  return result;
}
