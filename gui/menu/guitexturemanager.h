#pragma once

#include <cstdint>

#include "nutmeg/nmlog.h"
#include "nutmeg/nmmemory.h"

namespace mk::gui {

class GuiAtlasInfo;
struct GuiAtlasCell;

// A texture of the GUI, shared through its reference count.
class GuiTexture : public nutmeg::NmRefCountedAttr {
public:
  int32_t width = 0;
  int32_t height = 0;
};

// The textures and atlases of one manager. Nothing is loaded yet: it holds no texture and no atlas.
class GuiTextureManager : public nutmeg::NmMemoryObjectAttr {
public:
  GuiAtlasInfo* loadAtlasInfo(const char* /*folder*/, const char* /*descriptionFile*/, const char* /*imageFile*/) {
    return nullptr;
  }
  void unloadAtlasInfo(const char* /*descriptionFile*/) {}
  GuiAtlasCell* findAtlasCell(const char* /*imageName*/) { return nullptr; }
  // One extra reference on every loaded texture, and dropping those references again.
  void retainAll() {}
  void releaseRetained() {}
  void reset() {}
  void purgeNonResident() {}
  void dump() {}
  // Bytes held by the loaded textures.
  int64_t byteCount() const { return 0; }

  uint8_t texture16Bit = 0;
  uint8_t lowMode = 0;
};

// The texture of an image file under the manager's textures, made once and shared; empty when it
// cannot be made.
inline nutmeg::NmRefCounted<GuiTexture> CreateTexture(GuiTextureManager* /*manager*/, const char* /*path*/,
                                                      bool /*force16Bit*/, bool /*noLanguageVariant*/) {
  return {};
}
inline void RemoveTexture(GuiTexture* /*texture*/) {}

}  // namespace mk::gui
