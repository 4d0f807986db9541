// Feeds ".scn" model files to the mesh read-back's walk and to the reading of their "Obstacle" extra
// data, seeded with the scene fuzz driver's models (every model the baker makes, in both mesh forms)
// and the keyed half-precision and obstacle models:
//
//   meshbuffer_fuzz [seconds=60] [seed]
//
// Every block handed out is read whole (its index range and its stream's bytes): the walk must never
// point past what it was given. Each "Obstacle" item is found by its node's name and turned into its
// body description, collision bits and box.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "runtime/tov/src/tov_mesh.h"
#include "runtime/tov/src/tov_meshbuffer.h"
#include "qel_build_paths.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"

namespace {

std::vector<uint8_t> readSeed(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What a block promises: its indices inside their stream, its vertices inside theirs. Each byte is
// read, so a sanitizer build sees any read past them.
void readWholeBlock(const tov::ReadMeshBufferBlock* block, void* sum) {
  const tov::ReadMeshBufferIndexStream& indices = *block->indices;
  const tov::ReadMeshBufferVertexStream& vertices = *block->vertices;
  if (uint64_t(block->indexOffset) + block->indexCount > indices.count ||
      uint64_t(vertices.vertexCount) * vertices.vertexSize > vertices.byteSize) {
    std::fprintf(stderr, "a block points past its streams\n");
    std::abort();
  }
  uint64_t& total = *static_cast<uint64_t*>(sum);
  const auto* i = static_cast<const uint8_t*>(indices.data);
  for (uint64_t k = uint64_t(block->indexOffset) * indices.elementSize;
       k < (uint64_t(block->indexOffset) + block->indexCount) * indices.elementSize; ++k)
    total += i[k];
  const auto* v = static_cast<const uint8_t*>(vertices.data);
  for (uint32_t k = 0; k < vertices.byteSize; ++k) total += v[k];
  for (float f : block->matrix.m) total += f == 0.0f;
}

void readObstacles(const zuPackVar& root, uint64_t& sum) {
  const zuPackVar extra = root.find(zuKey("extradata"));
  if (!extra.isDict()) return;
  for (zuPackVar item = extra.begin(); item.isok(); ++item) {
    const zuPackVar value = item.value();
    const char* name = value.isDict() ? value.find(zuKey::fromHash(kTovObstacleNodeKey)).toString(nullptr) : nullptr;
    const zuPackVar entry = tovFindObstacle(extra, name ? name : item.key().text ? item.key().text : "");
    const zuPhyCreateRigidBodyArgs args = tovObstacleBodyArgs(entry);
    sum += uint64_t(args.group) + uint64_t(args.mask) + (args.mass > 0) + (args.friction > 0);
    sum += uint64_t(tovObstacleBits(value));
  }
  const zuPackVar meshes = root.find(zuKey("meshes"));
  if (!meshes.isList()) return;
  for (zuPackVar mesh = meshes.begin(); mesh.isok(); ++mesh) {
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    const zuPackVar aabb = mesh.isDict() ? mesh.find(zuKey("aabb")) : zuPackVar();
    if (!aabb.isDict()) continue;
    aabb.find(zuKey("min")).copyTo(lo, 0, 3);
    aabb.find(zuKey("max")).copyTo(hi, 0, 3);
    const zuPhyCreateShapeArgs box = tovObstacleBox(lo, hi);
    sum += box.size.x > 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  std::vector<std::vector<uint8_t>> seeds;
  const std::filesystem::path baked(QEL_BAKED_SCENES_DIR);
  for (const char* model :
       {"cube", "skinned_bar", "morph_plane", "instanced_trio", "lod_sphere", "lit_set", "material_board", "wedge",
        "obstacle_set", "hero.fbx"})
    for (const char* form : {"", "dict"}) seeds.push_back(readSeed(baked / form / (std::string(model) + ".scn")));
  for (const char* model : {"lit_set", "skinned_bar"}) seeds.push_back(readSeed(baked / "dict/half" / (std::string(model) + ".scn")));
  for (const auto& seed : seeds)
    if (seed.empty()) {
      std::fprintf(stderr, "a seed model is missing from %s\n", baked.c_str());
      return 1;
    }
  uint64_t sum = 0;
  const int status = gfx::fuzz::loop(argc, argv, seeds, [&sum](const std::vector<uint8_t>& input) {
    // As the file provider hands a file over: its own 16-byte aligned buffer.
    const zuPackVar root = zuPackVar::copyOf(input.data(), input.size());
    const tov::ReadMeshBufferArgs args{readWholeBlock, &sum};
    tovWalkMeshBuffers(root, nullptr, nullptr, args, "fuzz.scn");
    readObstacles(root, sum);
  });
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sum));
  return status;
}
