// Feeds DDS images to the kit device's reader on a windowless graphics device: images it accepts
// become textures (and are let go again), the rest are refused with a line.
//
//   dds_reader_fuzz [seconds=60] [seed]

#include <cstdio>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/gfx/tests/gfx_dds_util.h"
#include "spark/spfxengine/src/engine/device/dds_reader.h"
#include "platform/gpu/device.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"

int main(int argc, char** argv) {
  platform::gpu::Ref<platform::gpu::Device> device;
  if (platform::gpu::failed(platform::gpu::Device::create(platform::gpu::DeviceDesc{}, device.out()))) {
    std::fprintf(stderr, "dds_reader_fuzz: no graphics device\n");
    return 1;
  }

  using namespace gfx::testing;
  std::vector<std::vector<uint8_t>> seeds;
  DdsImage plain;
  seeds.push_back(ddsFile(plain, std::vector<uint8_t>(4 * 4 * 4, 7)));
  DdsImage mips;
  mips.width = 8;
  mips.height = 4;
  mips.mips = 4;
  mips.format = kDdsL8;
  seeds.push_back(ddsFile(mips, std::vector<uint8_t>(32 + 8 + 2 + 1, 3)));
  DdsImage cube;
  cube.width = cube.height = 4;
  cube.mips = 3;
  cube.caps2 = 0xFE00;
  cube.format = ddsFourCCFormat(ddsFourCC("DXT5"));
  seeds.push_back(ddsFile(cube, std::vector<uint8_t>(6 * 3 * 16, 0x55)));
  DdsImage volume;
  volume.depth = 4;
  volume.mips = 2;
  volume.format = ddsFourCCFormat(113);
  seeds.push_back(ddsFile(volume, std::vector<uint8_t>((64 + 8) * 8, 0)));
  DdsImage bc7;
  bc7.dx10 = true;
  bc7.dxgiFormat = 98;
  seeds.push_back(ddsFile(bc7, std::vector<uint8_t>(16, 0x21)));

  return gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    SPFXEngine::DirectX11::DdsImage image;
    // An exact-size copy, so that a read past the image shows under the address sanitizer.
    std::vector<uint8_t> bytes(input);
    if (SPFXEngine::DirectX11::readDds(*device.get(), bytes.data(), bytes.size(), &image)) {
      image.view->release();
      image.texture->release();
    } else if (image.error.empty()) {
      std::fprintf(stderr, "dds_reader_fuzz: a refusal without a line\n");
      std::abort();
    }
  });
}
