// Feeds bytes to the model loader as a whole baked ".scn" model, on a windowless device (software
// GL), so that a model the loader takes has its GPU buffers made. Then, for each mesh the loader set
// up, what its draws would read is checked against those buffers, as a device draws it: each draw
// block's index range, and the range the depth passes draw as one, inside the bound index buffer,
// and every index in them (read from the input, which the buffer was made from) on a vertex the
// bound vertex buffer holds. A model that loads but breaks this stops the run: the loader let
// through a file that the software GPU would read past.
//
//   build-fuzz/bin/scene_model_fuzz -max_total_time=60 $(mktemp -d) build/fuzz_seeds/scene_model

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/device.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/scenefile.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packvar.h"

namespace {

zuDevice* device() {
  static zuDevice* made = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zuLogSetLevelThreshold(zuLOG_ERROR + 1);   // the loader's refusals would drown the run
    zuSetAssertionHook([](const char*, const char*, int) {});
    auto* d = new zuDevice;
    zuDeviceSettings settings;
    settings.width = 16;
    settings.height = 16;
    if (!d->initialise(settings)) {
      delete d;
      return static_cast<zuDevice*>(nullptr);
    }
    return d;
  }();
  return made;
}

// The model loads no texture and no shader.
class NoServices final : public zuModelResourceServices {
public:
  zuGrab<zuTexture> loadTexture(const zuFileKey&, const char*) override { return {}; }
  void releaseTexture(zuTexture*) override {}
  bool resolveTexturePath(char* buffer, const char*, const zuFileKey&, size_t size) override {
    if (size) buffer[0] = 0;
    return false;
  }
  const void* loadShader(const zuFileKey&, const char*) override { return nullptr; }
  size_t shaderSize(const void*) override { return 0; }
  void releaseShader(const void*) override {}
  bool resolveShaderPath(char* buffer, const char*, const zuFileKey&, size_t size) override {
    if (size) buffer[0] = 0;
    return false;
  }
};

[[noreturn]] void drawsPast(const char* what, uint32_t mesh, uint32_t batch) {
  std::fprintf(stderr, "scene_model_fuzz: a loaded model's mesh %u, batch %u: %s\n", mesh, batch, what);
  std::abort();
}

void checkDraws(const zuModelResource& r, const std::vector<uint8_t>& input) {
  const zuPackVar indices = zuPackVar::fromBytes(input.data(), input.size()).find(zuKey("indices"));
  for (uint32_t m = 0; m < r.getMeshElementCount(); ++m) {
    const zuMeshElement* mesh = r.getMeshElement(m);
    if (!mesh || mesh->getMaterialCount() == 0) continue;
    // A stream of whole vertices (one with blend shapes) is drawn through the mesh's own blended
    // vertices; a stream of bytes is drawn as it is, shared by the meshes that index their parts.
    const zuBuffer* vertices = mesh->vertexBuffer();
    const uint64_t vertexCount = !vertices || !mesh->vertexStride() ? 0
                                 : vertices->desc().elementSize > 1 ? mesh->vertexCount()
                                                                    : vertices->getDataSize() / mesh->vertexStride();
    uint64_t lowest = UINT64_MAX, highest = 0;
    for (uint32_t b = 0; b < mesh->getMaterialCount(); ++b) {
      const zuDrawBlock& block = mesh->getDrawBlock(b);
      lowest = std::min<uint64_t>(lowest, block.indexOffset);
      highest = std::max<uint64_t>(highest, uint64_t(block.indexOffset) + block.indexCount);
    }
    for (uint32_t b = 0; b < mesh->getMaterialCount(); ++b) {
      const zuIndexBuffer* bound = mesh->getIndexBuffer(b);
      if (!bound) continue;
      const zuDrawBlock& block = mesh->getDrawBlock(b);
      if (uint64_t(block.indexOffset) + block.indexCount > bound->elementCount()) drawsPast("indices past the index buffer", m, b);
      if (!vertices) continue;
      uint32_t stream = 0;
      while (stream < r.getIndexStreamCount() && r.getIndexStream(stream) != bound) ++stream;
      const zuPackVar array = indices.at(int(stream));
      const uint8_t* data = pack_array_data(array.valuePosition(), array.end());
      const uint64_t stride = uint64_t(array.stride());
      for (uint64_t k = lowest; data && k < std::min<uint64_t>(highest, bound->elementCount()); ++k) {
        uint32_t index = 0;
        std::memcpy(&index, data + k * stride, size_t(stride));
        if (index >= vertexCount) drawsPast("an index past the vertex buffer", m, b);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zuDevice* d = device();
  if (!d) return 0;
  // The loader's cursors look at the file's own bytes; a copy keeps them to the input's size.
  const std::vector<uint8_t> input(data, data + size);
  if (!zuModelResource::checkBinarySource(input.data(), input.size(), nullptr)) return 0;
  NoServices services;
  {
    zuModelResource r;
    if (r.load(d, "fuzz.scn", input.data(), input.size(), services)) checkDraws(r, input);
  }
  d->present(true);   // the collector hands the buffers back
  return 0;
}
