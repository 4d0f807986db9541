// Feeds bytes to the scene baker's glTF reader as a ".gltf" or ".glb" file held in memory: tinygltf's
// parse, then the baker's reading of its accessors, node transforms and matrices, primitives, images
// (PNG and JPEG, at most 512 pixels a side here), skins and animations. A source the baker refuses
// throws its line; anything else is a find.
//
//   build-fuzz/bin/scenebake_gltf_fuzz -max_total_time=60 $(mktemp -d) fuzz/corpus/scenebake_gltf

#include <cstddef>
#include <cstdint>

#include "engine/gfx/tools/scene_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    scenebake::readGltf(data, size, 512);
  } catch (const scenebake::BakeError&) {
  }
  return 0;
}
