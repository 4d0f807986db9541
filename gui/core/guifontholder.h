#pragma once

#include <cstdint>
#include <functional>

#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/text/GuiFontManager.h"
#include "gui/text/guitextimage.h"

namespace mk::gui {

// The owner of a manager's font manager and of the file-exists probe its settings reader calls.
class GuiFontHolder : public nutmeg::NmMemoryObjectAttr {
public:
  using FileExists = GuiFontManager::FileExistsProbe;

  GuiFontHolder() : GuiFontHolder(new GuiFontManager) {}
  // Takes the font manager (null: none).
  explicit GuiFontHolder(GuiFontManager* fonts) : fontManager(fonts) {}
  // Frees the probe, then the font manager.
  virtual ~GuiFontHolder() {
    fileExists_ = nullptr;
    delete fontManager;
  }

  void setFileExists(FileExists probe) { fileExists_ = std::move(probe); }
  // Has the font manager read the font settings under the data root for the language, with a copy of
  // the probe; nothing without a font manager.
  void applyFontSettings(const char* dataRoot, int32_t language) {
    if (fontManager != nullptr) fontManager->loadFontSettings(dataRoot, language, FileExists(fileExists_));
  }
  // The font manager's text image of the arguments (0 for the one it does not read); empty without a
  // font manager.
  nutmeg::NmRefCounted<GuiTextImage> createTextImage(const nutmeg::NmQID& font, const nutmeg::NmQID& secondFont,
                                                     const char* text, int32_t size, int32_t outline, int32_t shadow,
                                                     int32_t blur, int32_t maxWidth, int32_t alignment,
                                                     uint8_t fixedPitch, uint8_t wrap, int32_t /*unused*/,
                                                     uint8_t useLineSpacing, uint32_t flags) {
    if (fontManager == nullptr) return {};
    return fontManager->createTextImage(font, secondFont, text, size, outline, shadow, blur, maxWidth, alignment,
                                        fixedPitch, wrap, 0, useLineSpacing, flags);
  }

  GuiFontManager* fontManager;

private:
  FileExists fileExists_;
};

}  // namespace mk::gui
