#include "image/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "image/nmimage.h"
#include "nutmeg/nmmemory.h"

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
  if (uint64_t(canvasWidth) * canvasHeight * 4 > kMaxImageBytes) return WebpRead::kFailed;

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return WebpRead::kFailed;
  config.output.colorspace = MODE_RGBA;
  if (WebPDecode(bytes, length, &config) != VP8_STATUS_OK) {
    WebPFreeDecBuffer(&config.output);
    return WebpRead::kFailed;
  }
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  // The pixels must fill the canvas exactly, rows without gaps.
  void* block = nullptr;
  if (uint32_t(config.output.width) == canvasWidth && uint32_t(config.output.height) == canvasHeight &&
      rgba.stride == config.output.width * 4 && rgba.size >= size_t(rgba.stride) * canvasHeight) {
    const size_t size = size_t(rgba.stride) * canvasHeight;
    block = NmMemoryObjectAttr::operator new(size);
    if (block) std::memcpy(block, rgba.rgba, size);
  }
  WebPFreeDecBuffer(&config.output);
  if (!block) return WebpRead::kFailed;
  *pixels = block;
  return WebpRead::kDecoded;
}

}  // namespace nutmeg::detail
