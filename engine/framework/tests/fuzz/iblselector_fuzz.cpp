// Feeds the IBL list's readers in a workspace of the driver's own: the first input byte picks the
// file the rest of the input becomes (its low two bits: 0 "envmaps.conf", 1 the ".zuibl"
// description, 2 the lat-long image's ".ibltex"; bit 2 set: the YAML text, clear: the pack image
// itself) while the other files stay as the seeds wrote them. The list is loaded and every set
// taken; a texture loader that loads nothing stands in for the GPU.
//
//   iblselector_fuzz [seconds=60] [seed]

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/gfx/tests/test_texture_loader.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfw/iblselector.h"

namespace {

class NoTextures : public gfx::testing::TestTextureLoader {
public:
  zuGrab<zuTexture> loadTexture(const char*) override { return {}; }
};

void write(const std::filesystem::path& file, const void* data, size_t size) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}
void write(const std::filesystem::path& file, const std::string& text) { write(file, text.data(), text.size()); }

std::vector<uint8_t> seed(uint8_t file, bool text, const std::string& yaml) {
  if (text) return framework::fuzz::tagged(uint8_t(file | 4), yaml.data(), yaml.size());
  return framework::fuzz::yamlPack(file, yaml);
}

}  // namespace

int main(int argc, char** argv) {
  framework::fuzz::quietRun();
  const std::filesystem::path ws = std::filesystem::temp_directory_path() / ("ibl_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(ws / "envmaps");
  const std::string saved = zuPath::schemeDir("ws");
  zuPath::setSchemeDir("ws", ws.c_str());
  zu::amf::zuResourceFileProvider provider(false);
  NoTextures loader;

  const std::string list =
      "- {name: studio, filename: studio.zuibl}\n- {name: dawn, latlong: dawn.hdr}\n- {name: both, filename: studio.zuibl, "
      "latlong: dawn.hdr}\n- {filename: missing.zuibl}\n- 3\n";
  const std::string description = "ibl_radiance: rad.txb\nibl_irradiance: irr.txb\n";
  const std::string ibltex = "ibl_radiance: ws://envmaps/rad.txb\nibl_irradiance: ws://envmaps/irr.txb\n";
  const std::filesystem::path files[3] = {ws / "envmaps/envmaps.conf", ws / "envmaps/studio.zuibl", ws / "envmaps/dawn.ibltex"};
  const std::string texts[3] = {list, description, ibltex};
  write(ws / "envmaps/rad.txb", "r");
  write(ws / "envmaps/irr.txb", "i");
  write(ws / "envmaps/dawn.hdr", "h");

  const std::vector<std::vector<uint8_t>> seeds = {
      seed(0, false, list), seed(0, true, list), seed(1, false, description), seed(1, true, description),
      seed(2, false, ibltex), seed(1, false, "ibl_radiance: 4\n"), seed(0, false, "- {name: x, filename: ../../../x}\n")};

  const int result = gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    if (input.empty()) return;
    const int which = (input[0] & 3) % 3;
    const bool text = (input[0] & 4) != 0;
    // The list and the description are read as their packs: a fuzzed text goes to the text file,
    // with no pack beside it; a fuzzed pack image is the pack. The ".ibltex" is a pack as it stands.
    for (int f = 0; f < 3; ++f) {
      const bool fuzzed = f == which;
      if (f == 2) {
        if (fuzzed) {
          write(files[f], input.data() + 1, input.size() - 1);
        } else {
          const std::vector<uint8_t> image = framework::fuzz::yamlPack(0, texts[f]);
          write(files[f], image.data() + 1, image.size() - 1);
        }
        continue;
      }
      const std::filesystem::path pack = files[f].string() + ".zpk";
      std::filesystem::remove(pack);
      write(files[f], fuzzed && text ? std::string(input.begin() + 1, input.end()) : texts[f]);
      if (fuzzed && !text) write(pack, input.data() + 1, input.size() - 1);
    }
    zu::gfw::zuIBLSelector ibl;
    ibl.load(zu::gfw::zuIBLSelector::kListPath);
    for (int32_t i = 0; i < ibl.size(); ++i) {
      zuTexture* radiance = nullptr;
      zuTexture* irradiance = nullptr;
      ibl.get(i, &radiance, &irradiance);
      ibl.findIndex(ibl.entry(i).name.str());
    }
  });
  zuPath::setSchemeDir("ws", saved.c_str());
  std::filesystem::remove_all(ws);
  return result;
}
