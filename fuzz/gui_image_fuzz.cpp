// PNG and WebP files as the GUI layer decodes them: any bytes give an image or a clean failure.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gui/image/guiimage.h"
#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmmemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using nutmeg::NmMemoryObjectAttr;
  for (int decoder = 0; decoder < 2; ++decoder) {
    void* block = NmMemoryObjectAttr::operator new(size);
    if (!block) return 0;
    std::memcpy(block, data, size);
    int32_t width = 0, height = 0;
    void* pixels = decoder == 0 ? nutmeg::NmDecodePng(block, size, &width, &height)
                                : nutmeg::NmDecodeWebp(block, size, &width, &height);
    if (pixels) {
      // Every pixel must be readable.
      volatile uint8_t last = static_cast<uint8_t*>(pixels)[size_t(width) * size_t(height) * 4 - 1];
      (void)last;
      nutmeg::NmFreeImage(pixels);
    } else {
      nutmeg::NmFreeImage(block);
    }
  }
  mk::gui::GuiImage image;
  if (image.loadPng(data, size) && image.width <= 4096 && image.height <= 4096) {
    image.resize(image.width / 2 + 1, image.height / 2 + 1);
    image.convertToRgba4444();
  }
  return 0;
}
