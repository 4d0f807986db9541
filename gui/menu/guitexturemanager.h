#pragma once

// The textures and atlases of one GUI manager: each image file becomes one shared texture (a
// language variant and a WebP twin are preferred when they exist), and atlas descriptions name the
// pictures inside an atlas image.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/menu/guiatlas.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmtexture.h"

namespace tinyxml2 {
class XMLElement;
}

namespace mk::gui {

class GuiManager;
class GuiTextureManager;

// A texture of the GUI, shared through its reference count. The last release forgets it in its
// manager's map.
class GuiTexture : public nutmeg::NmRefCountedAttr {
public:
  ~GuiTexture() override;
  // 1 TGA file, 2 PNG file, 3 WebP file; 0 for the base record.
  virtual int32_t sourceKind() const { return 0; }
  // Bytes the pixels take: width x height x the bytes per pixel of the format.
  int64_t byteSize() const;

  std::string path;  // the full path it was requested under, its key in the map
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> texture;
  GuiManager* manager = nullptr;
  // The texture manager whose map holds it; cleared when the map lets go of it.
  GuiTextureManager* owner = nullptr;
  int32_t format = 8;
  int32_t width = 0;
  int32_t height = 0;
  // Set by its user: when the texture goes, the atlas description of the same base name goes too.
  uint8_t unloadAtlasWithTexture = 0;
};

class GuiTgaTexture final : public GuiTexture {
public:
  int32_t sourceKind() const override { return 1; }
};
class GuiPngTexture final : public GuiTexture {
public:
  int32_t sourceKind() const override { return 2; }
};
class GuiWebpTexture final : public GuiTexture {
public:
  int32_t sourceKind() const override { return 3; }
};

class GuiTextureManager : public nutmeg::NmMemoryObjectAttr {
public:
  explicit GuiTextureManager(GuiManager* manager = nullptr) : manager_(manager) {}
  virtual ~GuiTextureManager();
  GuiTextureManager(const GuiTextureManager&) = delete;
  GuiTextureManager& operator=(const GuiTextureManager&) = delete;

  // The atlas described by the file (under "textures/atlas/" of the data root, or the folder), read
  // once and kept under the file's name; null when it has no "TextureAtlas" (not kept).
  GuiAtlasInfo* loadAtlasInfo(const char* folder, const char* descriptionFile, const char* imageFile);
  void unloadAtlasInfo(const char* descriptionFile);
  // The atlases of a menu's "atlas" element ("file" children with "layout" and "image"), each made
  // resident or not as the menu is.
  void loadMenuAtlases(const tinyxml2::XMLElement* atlas, const char* folder, bool resident);
  // The cell of the picture's language variant (the language chain in order), else of the name
  // itself; `imagePath` (when given) receives its atlas image. Null when no atlas has it.
  GuiAtlasCell* findAtlasCell(std::string* imagePath, const char* imageName);
  GuiAtlasCell* findAtlasCell(const char* imageName) { return findAtlasCell(nullptr, imageName); }

  // One extra reference on every loaded texture, and dropping those references again.
  void retainAll();
  void releaseRetained();
  // Forgets the textures (unless some are retained) and every atlas.
  void reset();
  // Forgets what resident atlases do not use: textures whose path names no resident atlas image,
  // and the atlases that are not resident.
  void purgeNonResident();
  void clearAtlases();
  void dump();
  // Bytes held by the loaded textures.
  int64_t byteCount() const { return textureBytes_; }

  GuiManager* manager() const { return manager_; }
  int32_t textureCount() const { return int32_t(textures_.size()); }
  int32_t atlasCount() const { return int32_t(atlases_.size()); }

  uint8_t texture16Bit = 0;
  uint8_t lowMode = 0;

private:
  friend nutmeg::NmRefCounted<GuiTexture> CreateTexture(GuiTextureManager*, const char*, bool, bool);
  friend void RemoveTexture(GuiTextureManager*, GuiTexture*);

  void forget(std::map<std::string, GuiTexture*>::iterator entry);
  int32_t language() const;

  GuiManager* manager_;
  std::map<std::string, GuiTexture*> textures_;  // no reference held
  std::map<std::string, std::unique_ptr<GuiAtlasInfo>> atlases_;
  std::vector<GuiTexture*> retained_;
  int64_t textureBytes_ = 0;
};

// The texture of an image file, made once per manager and shared; empty when no file of the path
// (or its variants) can be read or decoded.
nutmeg::NmRefCounted<GuiTexture> CreateTexture(GuiTextureManager* manager, const char* path, bool force16Bit,
                                               bool noLanguageVariant);
// Forgets the texture in the manager's map when the map holds this very texture.
void RemoveTexture(GuiTextureManager* manager, GuiTexture* texture);

// The names a picture is looked for under in the language chain of `language`, in order (the
// variants only, not the name itself).
std::vector<std::string> GuiLanguageVariants(const std::string& name, int32_t language);

}  // namespace mk::gui
