/*
 * Turns WebP data into one gapless RGBA8 block and hands it to the caller. A demuxer that lives
 * for a few lines reads the canvas size and flags, so the size is known before a pixel is decoded.
 * Data refused at the headers gives kNotWebp, trouble after that gives kFailed, and the pixel
 * pointer is set on success alone.
 */
#include "gui/image/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmmemory.h"

namespace nutmeg::detail {

WebpRead readWebp(const void* data, size_t length, void** pixels, int32_t* width, int32_t* height) {
  if (!data) return WebpRead::kNotWebp;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!WebPGetInfo(bytes, length, nullptr, nullptr)) return WebpRead::kNotWebp;

  const WebPData file{bytes, length};
  WebPDemuxer* demuxer = WebPDemux(&file);
  if (!demuxer) return WebpRead::kNotWebp;
  const uint32_t canvasWidth = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvasHeight = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
  const uint32_t flags = WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS);
  WebPDemuxDelete(demuxer);
  // Bit 0 marks a fragmented image, which this decoder does not assemble.
  if (flags & 1u) return WebpRead::kNotWebp;
  *width = int32_t(canvasWidth);
  *height = int32_t(canvasHeight);
  // The product is taken in 64 bits because two 32-bit sides can overflow 32. The size has been
  // written by now, so the caller learns it even when the image is refused.
  if (uint64_t(canvasWidth) * canvasHeight * 4 > kMaxImageBytes) return WebpRead::kFailed;

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return WebpRead::kFailed;
  // The decoder writes the rows straight into the block handed back, without gaps.
  const size_t size = size_t(canvasWidth) * canvasHeight * 4;
  void* block = NmMemoryObjectAttr::operator new(size);
  if (!block) return WebpRead::kFailed;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = static_cast<uint8_t*>(block);
  config.output.u.RGBA.stride = int(canvasWidth * 4);
  config.output.u.RGBA.size = size;
  const bool decoded = WebPDecode(bytes, length, &config) == VP8_STATUS_OK &&
                       uint32_t(config.output.width) == canvasWidth && uint32_t(config.output.height) == canvasHeight;
  // The pixels are external memory, which this call leaves alone.
  WebPFreeDecBuffer(&config.output);
  if (!decoded) {
    NmMemoryObjectAttr::operator delete(block);
    return WebpRead::kFailed;
  }
  *pixels = block;
  return WebpRead::kDecoded;
}

}  // namespace nutmeg::detail
