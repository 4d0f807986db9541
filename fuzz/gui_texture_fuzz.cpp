// TGA files as textures are made from them, and atlas descriptions as the texture manager reads them:
// any bytes give a texture, a described atlas or a clean failure. The first byte picks the reader
// (bit 0), low mode (bit 1) and the atlas folder (bits 2-4); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/gui_fuzz_support.h"
#include "gui/menu/guitexturemanager.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"
#include "zu/zvk/zvk.h"

// The drawing layer for the uploads, made once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzGuiFiles();
  fuzzDrawingReady();
  return 0;
}

namespace {

constexpr const char* kFolders[] = {"", "sub/", "../ui/", "../../ui/", "../../../ui/"};
// Where each folder puts "a.xml" under the empty data root.
constexpr const char* kPaths[] = {"/textures/atlas/a.xml", "/textures/atlas/sub/a.xml", "/textures/ui/a.xml",
                                  "/ui/a.xml", "/ui/a.xml"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if ((mode & 1) == 0) {
    if (!fuzzDrawingReady()) __builtin_trap();
    nutmeg::NmRefCounted<nutmeg::dw::NmTexture> texture =
        nutmeg::dw::NmTexture::createFromTga(data, size, true, (mode & 2) != 0);
    // A texture is never larger than the file could fill.
    if (texture.get() != nullptr && size_t(texture->width()) * texture->height() * 3 > size) __builtin_trap();
    return 0;
  }
  FuzzGuiFiles& files = fuzzGuiFiles();
  const size_t folder = (mode >> 2) % 5;
  files.files.clear();
  files.files[kPaths[folder]] = std::string(reinterpret_cast<const char*>(data), size);
  mk::gui::GuiTextureManager textures;
  textures.lowMode = (mode >> 1) & 1;
  // Without a GUI manager the data root is "", and so is its parent.
  mk::gui::GuiAtlasInfo* atlas = textures.loadAtlasInfo(kFolders[folder], "a.xml", "a.png");
  if (atlas != nullptr) {
    for (int32_t i = 0; i < atlas->cellCount(); ++i) (void)atlas->cells()[i].key;
    std::string image;
    textures.findAtlasCell(&image, "a.png");
    textures.loadMenuAtlases(nullptr, nullptr, true);
    textures.purgeNonResident();
  }
  textures.unloadAtlasInfo("a.xml");
  return 0;
}
