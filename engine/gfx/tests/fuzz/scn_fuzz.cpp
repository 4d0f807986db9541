// Feeds ".scn" model files to the check and the loader (without a device: every record is read, no
// GPU object is made), then makes the refraction and colour-only materials of the loaded records as a
// model does, seeded with the baked test models and small hand-made files.
//
//   scn_fuzz [seconds=60] [seed]

#include <filesystem>
#include <fstream>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "qel_build_paths.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/coloronlymaterial.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/refractionmaterial.h"
#include "engine/gfx/tests/gfx_scenefile_util.h"

namespace {


// Gathers one hand-made scene file and the baked models as seeds, then runs each input through a
// chain in which a failed step ends the work: the check, the texture list, the load, and the
// materials of the loaded records. A baked file that can't be opened yields an empty seed, not an
// error.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  using namespace gfx::testing;
  std::vector<std::vector<uint8_t>> seeds = {
      sceneFile({{"nodes", listOf(2, [](zuPackWriter& w, size_t i) { nodeEntry(w, i, uint32_t(i + 1), uint32_t(i)); })},
                 {"skeletons", listOf(1, [](zuPackWriter& w, size_t) {
                    zuPackWriter::DictScope d(w);
                    key(w, "nodes");
                    // The same 1 and 2 that nodeEntry() gets as i + 1 above, so the skeleton
                    // refers to ids the node list was given; change both together.
                    const int64_t uids[] = {1, 2};
                    w.writeIntArray(uids, 2);
                    key(w, "bindPose");
                    std::vector<float> pose(32, 1.0f);
                    // The size is in bytes: 32 floats of 4 bytes, sixteen floats for each of the
                    // two uids. It doesn't follow the vector's length by itself.
                    w.writeBlob(pose.data(), 128);
                  })},
                 {"genericParams", listOf(1, [](zuPackWriter& w, size_t) {
                    std::vector<uint8_t> p(272, 0);
                    p[260] = 8;
                    p[264] = 'a';
                    w.writeBlob(p.data(), uint32_t(p.size()));
                  })},
                 {"materials", listOf(3, [](zuPackWriter& w, size_t i) {
                    // 3 and 5 are the values the material loop in main() compares shaderType()
                    // with; 6 matches neither of them.
                    const uint8_t kinds[3] = {6, 3, 5};
                    std::vector<uint8_t> r = materialRecord(int32_t(i), kinds[i], {1, 2, 3, 4}, {5, 6, 7, 8});
                    r[259] = 1;   // tessellated
                    w.writeBlob(r.data(), uint32_t(r.size()));
                  })}}),
  };
  // Every model the baker makes, in both mesh forms.
  for (const char* model : {"cube", "skinned_bar", "morph_plane", "instanced_trio", "lod_sphere", "lit_set", "material_board", "wedge"})
    for (const char* form : {"", "dict"})
      seeds.push_back(readFile(std::filesystem::path(QEL_BAKED_SCENES_DIR) / form / (std::string(model) + ".scn")));
  NoServices services;
  return gfx::fuzz::loop(argc, argv, seeds, [&services](const std::vector<uint8_t>& input) {
    // Listing and loading come after the check, so they get only input that it accepts.
    if (!zuModelResource::checkBinarySource(input.data(), input.size(), nullptr)) return;
    (void)zuModelResource::listTextures(input.data(), input.size());
    // Made anew for each input, so no records carry over from the one before.
    zuModelResource r;
    if (!r.load(nullptr, "fuzz.scn", input.data(), input.size(), services)) return;
    for (uint32_t i = 0; i < r.getMaterialElementCount(); ++i) {
      const zuMaterialElement* element = r.getMaterialElement(i);
      zu::gfx::scene::zuMaterialBase* made = nullptr;
      if (element->shaderType() == 3) made = new zu::gfx::scene::zuRefractionMaterial;
      if (element->shaderType() == 5) made = new zu::gfx::scene::zuColorOnlyMaterial;
      // Only types 3 and 5 set the pointer; elements of other types are left after their type is
      // read.
      if (!made) continue;
      // Takes hold of the raw pointer before create() runs. The grab is declared inside the loop
      // and r outside it, so it lets go of the material before r, which owns the element passed to
      // create(), is destroyed.
      zuGrab<zu::gfx::scene::zuMaterialBase> material(made);
      material->create(nullptr, element, &r, nullptr);
      (void)material->usesAlbedoTexture();
      (void)material->getDisplacementDesiredTriangleSize();
    }
  });
}
