// Feeds texture files to the texture loader's file layer on a windowless device: ".txb" images, and
// in the game's build (textureloader_roduva_fuzz) DDS images too, in normal and placeholder mode.
// Assertions only log here, so a run goes on past a refused image.
//
//   textureloader_fuzz [seconds=60] [seed]

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/gfx/tests/gfx_dds_util.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/device.h"
#include "engine/framework/tests/texture_images.h"


int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  zuDevice device;
  zuDeviceSettings settings;
  settings.width = settings.height = 16;
  if (!device.initialise(settings)) return 1;
  zu::gfw::zuTextureLoaderImpl loader(&device, false);

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("textureloader_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  using namespace gfx::testing;
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(texture_images::txb(4, 4, 0x33));
  seeds.push_back(texture_images::txb(8, 8, 0x33, true));
  seeds.push_back(texture_images::txb(4, 4, 0x33, false, "BC1_RGBA_UNORM"));
#ifdef TOV_RODUVA
  seeds.push_back(ddsFile({4, 4, 0, 3, 0, 0, kDdsA8R8G8B8}, std::vector<uint8_t>(84, 9)));
  DdsImage cube;
  cube.width = cube.height = 8;
  cube.caps2 = 0xFE00;
  seeds.push_back(ddsFile(cube, std::vector<uint8_t>(6 * 8 * 8 * 4, 5)));
  cube.dx10 = true;
  cube.dxgiFormat = 28;
  cube.arraySize = 2;
  seeds.push_back(ddsFile(cube, std::vector<uint8_t>(12 * 8 * 8 * 4, 5)));
  const char* const extensions[] = {".txb", ".dds"};
#else
  const char* const extensions[] = {".txb"};
#endif

  uint64_t run = 0;
  const int result = gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    // DDS images begin with their magic: those go to ".dds" names, the rest alternate.
    const bool dds = input.size() >= 4 && input[0] == 'D' && input[1] == 'D' && input[2] == 'S';
    const char* extension = extensions[dds ? (sizeof extensions / sizeof *extensions) - 1 : run % (sizeof extensions / sizeof *extensions)];
    const std::string path = (folder / ("input" + std::string(extension))).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(input.data()), input.size());
    zuGrab<zuTexture> texture = zu::gfw::zuTextureLoaderImpl::loadFile(&device, path.c_str(), {}, (run++ % 5) == 4);
    texture.reset();
    device.present(true);
  });
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  device.present(true);
  loader.terminate();
  device.terminate();
  return result;
}
