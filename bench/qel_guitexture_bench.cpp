// GUI textures: making a texture from a 1024 x 1024 PNG or WebP file held in memory (read through the
// GUI file layer, decoded, uploaded on a windowless software-GL instance, and released again so that
// every round loads anew) against decoding the same file alone.
#include <benchmark/benchmark.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/gui_bench_support.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/image/guiimage.h"
#include "gui/menu/guitexturemanager.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"
#include "bench/windowless_drawing.h"
#include "zu/zvk/zvk.h"

namespace {

// Both the width and the height, so one RGBA picture is 1024 * 1024 * 4 bytes, or 4 MiB.
constexpr int kSide = 1024;


// A picture with smooth areas and edges, as menu art has.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &pixels[(size_t(y) * kSide + size_t(x)) * 4];
      // Dividing by 4 maps 0..1023 onto 0..255, so each ramp crosses the picture once without
      // wrapping.
      p[0] = uint8_t(x / 4);
      p[1] = uint8_t(y / 4);
      // Squares of 64 pixels alternate: at (64, 0) the XOR is 1 and blue is 200, at (64, 64) it is
      // 0 and blue is 40.
      p[2] = uint8_t(((x / 64) ^ (y / 64)) & 1 ? 200 : 40);
      // Diagonal bands: 400 opaque pixels, then 112 at alpha 128, repeating every 512.
      p[3] = uint8_t((x + y) % 512 < 400 ? 255 : 128);
    }
  }
  return pixels;
}

// Encodes the picture once into both formats and keeps the files in memory. The GUI system is
// given the address of `files`, so this object has to stay in place while the system reads through
// it.
struct Setup {
  MemoryGuiFiles files;
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* manager = nullptr;
  zvk::Instance* instance = nullptr;

  Setup() {
    instance = windowlessDrawingInstance();
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->setFileAccess(&files);
    manager = system->createManager();

    const std::vector<uint8_t> pixels = picture();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes into a string
    // of that size. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string png(size, '\0');
    png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);
    // The second call leaves the number of bytes written in `size`, so the string is cut to the
    // real file.
    png.resize(size);
    files.files["/b/picture.png"] = png;
    uint8_t* encoded = nullptr;
    // Lossy at quality 85. The encoder allocates the output itself, so the bytes are copied into
    // the string before WebPFree releases them.
    const size_t webpSize = WebPEncodeRGBA(pixels.data(), kSide, kSide, kSide * 4, 85.0f, &encoded);
    files.files["/b/photo.webp"] = std::string(reinterpret_cast<const char*>(encoded), webpSize);
    WebPFree(encoded);
  }
};

// Built on the first call and shared by all the benchmarks. They call it ahead of their timed
// loops, which keeps the encoding out of the measurements.
Setup& setup() {
  static Setup s;
  return s;
}

void BM_CreateTexture(benchmark::State& state, const char* path) {
  Setup& s = setup();
  for (auto _ : state) {
    // Declared inside the loop, so dropping the reference is timed together with the creation.
    nutmeg::NmRefCounted<mk::gui::GuiTexture> texture = s.manager->createTexture(path, 0);
    if (texture.get() == nullptr) {
      state.SkipWithError("no texture");
      return;
    }
    benchmark::DoNotOptimize(texture.get());
  }
}

// `webp` picks the decoder and must agree with the file behind `path`; nothing here looks at the
// contents to choose.
void BM_DecodeAlone(benchmark::State& state, const char* path, bool webp) {
  const std::string& file = setup().files.files.at(path);
  for (auto _ : state) {
    // A new image each round, so its construction and destruction count as part of the decode.
    mk::gui::GuiImage image;
    const bool decoded =
        webp ? mk::gui::decodeWebpImage(image, file.data(), file.size()) : image.loadPng(file.data(), file.size());
    if (!decoded) {
      state.SkipWithError("not decoded");
      return;
    }
    benchmark::DoNotOptimize(image.pixels);
  }
}

// The upload alone: a texture made from pixels decoded beforehand and released again, the part of
// CreateTexture besides reading and decoding the file.
void BM_UploadAlone(benchmark::State& state, const char* path, bool webp) {
  const std::string& file = setup().files.files.at(path);
  // Decoded once outside the loop; it must outlive the loop because every round uploads from its
  // pixels.
  mk::gui::GuiImage image;
  const bool decoded =
      webp ? mk::gui::decodeWebpImage(image, file.data(), file.size()) : image.loadPng(file.data(), file.size());
  if (!decoded) {
    state.SkipWithError("not decoded");
    return;
  }
  for (auto _ : state) {
    nutmeg::NmRefCounted<nutmeg::dw::NmTexture> texture =
        nutmeg::dw::NmTexture::create(image.format, image.width, image.height, image.pixels, true, false);
    if (texture.get() == nullptr) {
      state.SkipWithError("no texture");
      return;
    }
    benchmark::DoNotOptimize(texture.get());
  }
}

BENCHMARK_CAPTURE(BM_CreateTexture, png, "/b/picture.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAlone, png, "/b/picture.png", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateTexture, webp, "/b/photo.webp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAlone, webp, "/b/photo.webp", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UploadAlone, rgba8, "/b/picture.png", false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
