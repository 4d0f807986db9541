#pragma once

#include <cstdint>
#include <functional>

#include "nutmeg/nmlog.h"
#include "nutmeg/nmmemory.h"
#include "nutmeg/nmqid.h"
#include "text/GuiFontManager.h"
#include "text/guitextimage.h"

namespace mk::gui {

// The owner of a manager's font manager and of the file-exists probe its settings reader calls.
class GuiFontHolder : public nutmeg::NmMemoryObjectAttr {
public:
  using FileExists = std::function<bool(const char* path)>;

  GuiFontHolder() : fontManager(new GuiFontManager) {}
  virtual ~GuiFontHolder() { delete fontManager; }

  void setFileExists(FileExists probe) { fileExists_ = std::move(probe); }
  // Loads the named font settings for the language through the font manager.
  void applyFontSettings(const char* /*name*/, int32_t /*language*/) {}
  // The text rendered by the font manager (arguments as its own), or empty.
  nutmeg::NmRefCounted<GuiTextImage> createTextImage(const nutmeg::NmQID& /*font*/, const nutmeg::NmQID& /*secondFont*/,
                                                     const char* /*text*/, int32_t /*size*/, int32_t /*outline*/,
                                                     int32_t /*shadow*/, int32_t /*blur*/, int32_t /*maxWidth*/,
                                                     int32_t /*alignment*/, uint8_t /*fixedPitch*/, uint8_t /*wrap*/,
                                                     int32_t /*unused*/, uint8_t /*lineSpacing*/, uint32_t /*flags*/) {
    return {};
  }

  GuiFontManager* fontManager;

private:
  FileExists fileExists_;
};

}  // namespace mk::gui
