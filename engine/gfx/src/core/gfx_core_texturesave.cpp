// Textures to image files: the device's save, the save of a copy at a given size, capture names.

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/image_save.h"
#include "platform/os/file.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfx/device.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/texturesave.h"
#include "zu/gfx/viewkind.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace {

constexpr size_t kPathCapacity = 512;

// How a format's texels become the PNG writer's 8-bit RGBA: the channels in memory, their kind
// and where each goes. Formats that are not colours (integers wider than a byte, depth) have none.
struct PngSource {
  enum Type { NONE, BYTE, UNORM16, HALF, FLOAT, PACKED1010102 } type = NONE;
  uint32_t channels = 0;
  bool bgr = false;  // the first and third channels trade places
};

PngSource pngSource(zvkFormat f) {
  using F = zvkFormat;
  switch (f) {
    // Bytes as they stand (sRGB ones keep their encoded values).
    case F::R8_UNORM: return {PngSource::BYTE, 1};
    case F::R8G8_UNORM: return {PngSource::BYTE, 2};
    case F::R8G8B8A8_UNORM: case F::R8G8B8A8_SRGB: case F::R8G8B8A8_UINT: case F::R8G8B8A8_SNORM:
    case F::R8G8B8A8_SINT: case F::A8B8G8R8_UNORM: case F::A8B8G8R8_SRGB:
      return {PngSource::BYTE, 4};
    case F::B8G8R8A8_UNORM: case F::B8G8R8A8_SRGB: return {PngSource::BYTE, 4, true};
    case F::R16_UNORM: return {PngSource::UNORM16, 1};
    case F::R16G16_UNORM: return {PngSource::UNORM16, 2};
    case F::R16G16B16A16_UNORM: return {PngSource::UNORM16, 4};
    case F::R16_FLOAT: return {PngSource::HALF, 1};
    case F::R16G16_FLOAT: return {PngSource::HALF, 2};
    case F::R16G16B16A16_FLOAT: return {PngSource::HALF, 4};
    case F::R32_FLOAT: return {PngSource::FLOAT, 1};
    case F::R32G32_FLOAT: return {PngSource::FLOAT, 2};
    case F::R32G32B32_FLOAT: return {PngSource::FLOAT, 3};
    case F::R32G32B32A32_FLOAT: return {PngSource::FLOAT, 4};
    // Both hold red in the low ten bits, then green, blue and a two-bit alpha.
    case F::A2R10G10B10_UNORM: case F::A2B10G10R10_UNORM: return {PngSource::PACKED1010102, 4};
    default: return {};
  }
}

uint8_t unitToByte(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 255;
  return uint8_t(std::lround(v * 255.0f));
}

// The first level's texels (tightly packed rows) as RGBA bytes: float and 16-bit channels clamped to
// [0, 1] times 255, 10-bit ones times 255 / 1023, rounded. One channel is shown grey; missing colour
// channels are 0 and a missing alpha is opaque.
bool toRgba8(const PngSource& source, const uint8_t* texels, size_t count, std::vector<uint8_t>& out) {
  out.assign(count * 4, 0);
  for (size_t i = 0; i < count; ++i) {
    uint8_t c[4] = {0, 0, 0, 255};
    switch (source.type) {
      case PngSource::BYTE:
        for (uint32_t k = 0; k < source.channels; ++k) c[k] = texels[i * source.channels + k];
        break;
      case PngSource::UNORM16:
        for (uint32_t k = 0; k < source.channels; ++k) {
          uint16_t v;
          std::memcpy(&v, texels + (i * source.channels + k) * 2, 2);
          c[k] = unitToByte(float(v) / 65535.0f);
        }
        break;
      case PngSource::HALF:
        for (uint32_t k = 0; k < source.channels; ++k) {
          uint16_t v;
          std::memcpy(&v, texels + (i * source.channels + k) * 2, 2);
          c[k] = unitToByte(zuHalfToFloat(v));
        }
        break;
      case PngSource::FLOAT:
        for (uint32_t k = 0; k < source.channels; ++k) {
          float v;
          std::memcpy(&v, texels + (i * source.channels + k) * 4, 4);
          c[k] = unitToByte(v);
        }
        break;
      case PngSource::PACKED1010102: {
        uint32_t v;
        std::memcpy(&v, texels + i * 4, 4);
        for (uint32_t k = 0; k < 3; ++k) c[k] = uint8_t((((v >> (10 * k)) & 0x3FF) * 255 + 511) / 1023);
        c[3] = uint8_t((v >> 30) * 85);
        break;
      }
      case PngSource::NONE: return false;
    }
    if (source.channels == 1) c[1] = c[2] = c[0];
    if (source.bgr) std::swap(c[0], c[2]);
    std::memcpy(out.data() + i * 4, c, 4);
  }
  return true;
}

// Ends and submits what a context records, so that the GPU work so far is done before a read-back;
// true when it was recording (and must begin again afterwards).
bool submitRecording(zuContext* context) {
  if (!context || !context->work(context->currentIndex()).recording) return false;
  context->endCommand();
  context->submit();
  return true;
}

enum class Kind { PNG, DDS };

// The texture's first level, written as the kind asks. The file is replaced whole (a temporary file
// beside it renamed over it), so a failed write leaves an earlier file at the path as it was.
bool writeTexture(zuTexture* texture, const char* path, Kind kind) {
  zvkTextureData* native = texture ? texture->getZvkTexture() : nullptr;
  const zvkTextureDesc* desc = native ? zvkGetTextureDesc(native) : nullptr;
  if (!desc || desc->extent.width == 0 || desc->extent.height == 0) return false;
  const uint32_t w = desc->extent.width, h = desc->extent.height;
  const zvkExtent3D extent{w, h, 1};
  const uint32_t size = zvkGetFormatDataSize(desc->format, &extent, 1);
  if (size == 0) return false;
  std::vector<uint8_t> pixels(size);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  if (zvkReadTexture(native, &sub, &origin, &extent, size, pixels.data()) != zvkSUCCESS) return false;
  if (kind == Kind::PNG) {
    std::vector<uint8_t> rgba;
    return toRgba8(pngSource(desc->format), pixels.data(), size_t(w) * h, rgba) &&
           platform::gpu::savePngRgba8(path, w, h, rgba.data(), size_t(w) * 4);
  }
  // Rows of texels, or of 4 x 4 blocks.
  const zvkExtent3D row{w, 1, 1};
  std::vector<uint8_t> image;
  return zuEncodeDDSImage(image, desc->format, w, h, pixels.data(), zvkGetFormatDataSize(desc->format, &row, 1)) &&
         platform::os::replaceFile(path, image.data(), image.size());
}

}  // namespace

bool zuDevice::saveDDSTextureToFile(zuTexture* texture, const char* path) {
  if (!path) return false;
  // Paths are cut to the engine's 511 characters before anything else.
  char cut[kPathCapacity];
  std::snprintf(cut, sizeof cut, "%s", path);
  const char* dot = std::strrchr(cut, '.');
  const char* extension = dot ? dot : "";
  Kind kind;
  if (strcasecmp(extension, ".png") == 0) {
    kind = Kind::PNG;
  } else if (strcasecmp(extension, ".dds") == 0) {
    kind = Kind::DDS;
  } else {
    zuLogError("<saveDDSTextureToFile> '%s' is not supported extension.", extension);
    return false;
  }
  zuContext* contexts[2] = {getBackBufferContext(), context()};
  bool restart[2] = {};
  for (int i = 0; i < 2; ++i) restart[i] = (i == 0 || contexts[i] != contexts[0]) && submitRecording(contexts[i]);

  char absolute[kPathCapacity];
  const bool resolved = zuPath::absolute(absolute, cut, sizeof absolute) != nullptr;
  const bool saved = resolved && writeTexture(texture, absolute, kind);
  if (!saved) zuLogError("<saveDDSTextureToFile> save '%s' is failed.", cut);
  for (int i = 0; i < 2; ++i)
    if (restart[i]) contexts[i]->beginCommand(nullptr, 0);
  return saved;
}

bool zuTexture::saveToFile(zuDevice* device, const char* path) {
  return device && device->saveDDSTextureToFile(this, path);
}

bool saveTextureCopyToFile(zuDevice* device, zuTexture* texture, const char* path, const uint32_t size[2],
                           zuTextureCopyTask* copyTask) {
  if (!device || !texture || !texture->getZvkTexture() || !size || size[0] == 0 || size[1] == 0) {
    zuLogError("<saveDDSTextureToFile> save '%s' is failed.", path ? path : "");
    return false;
  }
  const zvkFormat format = texture->getFormat();
  zuRenderBuffer copy;
  copy.create(device, 1, size[0], size[1], size[0], size[1], &format, nullptr, 0, 1, 1, 2, 2, 0, zuSIZE_RULE_SCALED,
              1.0f, nullptr, 0, false);
  zuContext* context = device->getBackBufferContext();
  if (!context) context = device->context();
  const bool recording = context && context->work(context->currentIndex()).recording;
  if (context) {
    if (recording) {
      context->endCommand();
      context->submit();
    }
    context->beginCommand(nullptr, 0);
    if (copyTask) {
      copyTask->setSource(texture);
      copyTask->setVariant(0);
      copyTask->setOwnRenderPass(true);
      copyTask->render(context, copy.framebuffer());
    } else if (copy.attachment(0)) {
      zvkTextureCopyRegion region;
      region.extent = {std::min(size[0], texture->getWidth()), std::min(size[1], texture->getHeight()), 1};
      const zvkCmdCopyTextureArgs args{zvkCMD_COPY_TEXTURE_ARGS_CODE, texture->getZvkTexture(),
                                       copy.attachment(0)->getZvkTexture(), 1, &region};
      zvkCmdCopyTexture(context->getCurrentCommandBuffer(), &args);
    }
  }
  const bool saved = device->saveDDSTextureToFile(copy.attachment(0), path);
  if (context && !recording) {
    // The save began a recording of its own again; the caller was not recording.
    context->endCommand();
    context->submit();
  }
  copy.release();
  return saved;
}

int formatCaptureFileName(int32_t viewKind, char* buffer, size_t capacity, const char* folder, int32_t counter,
                          int32_t subCounter, const char* extension) {
  char unnamed[24];
  const char* name = zuViewKindName(viewKind);
  if (!name) {
    std::snprintf(unnamed, sizeof unnamed, "view%d", viewKind);
    name = unnamed;
  }
  return std::snprintf(buffer, capacity, "%s/%s.%08d%02d%s", folder ? folder : "", name, counter, subCounter,
                       extension ? extension : "");
}

std::vector<uint8_t> zuEncodeTxbImage(const char* formatName, uint32_t width, uint32_t height,
                                      const std::vector<std::vector<uint8_t>>& levels, bool cube) {
  zuPackWriterInline<256, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    zuPackWriter w(&out);
    w.setTag(zuKey("Texture"));
    zuPackWriter::DictScope root(w);
    const int64_t extent[2] = {int64_t(width), int64_t(height)};
    w.writeKey(zuKey("extent"));
    w.writeIntArray(extent, 2);
    if (cube) {
      w.writeKey(zuKey("cube"));
      w.writeBool(true);
    }
    w.writeKey(zuKey("pixels"));
    zuPackWriter::ListScope list(w);
    zuPackWriter::DictScope alternative(w);
    w.writeKey(zuKey("format"));
    w.writeString(formatName);
    w.writeKey(zuKey("levels"));
    zuPackWriter::ListScope blobs(w);
    for (const std::vector<uint8_t>& level : levels) w.writeBlob(level.data(), uint32_t(level.size()));
  }
  file.finish();
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}
