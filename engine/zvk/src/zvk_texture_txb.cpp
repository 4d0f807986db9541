// `.txb` texture files: a pack tagged "Texture" listing alternative encodings of one image with every
// mip level's texels. The reader takes the first alternative the device supports, can drop top mip
// levels to stay under a size limit, and creates the texture. The pack is read only within the
// image's own dataSize; the game's build (TOV_RODUVA) reads the file more strictly.

#include <algorithm>
#include <cstring>
#include <vector>

#include "zu/pack/packvar.h"
#include "engine/zvk/src/zvk_internal.h"
#include "engine/zvk/src/zvk_texturefile.h"

namespace {

// Built once at load. The root's tag is compared with kTagTexture by hash, and the other keys are
// passed to find().
const zuKey kTagTexture("Texture");
const zuKey kExtent("extent");
const zuKey kCube("cube");
const zuKey kLayers("layers");
const zuKey kAttachment("attachment");
const zuKey kPixels("pixels");
const zuKey kFormat("format");
const zuKey kLevels("levels");

// An entry stored as null counts as absent, so callers fall back to their defaults for it as they
// do for a missing key.
bool present(const zuPackVar& v) { return v.isok() && !v.isNull(); }

// Bytes of `levels` levels of all layers; 64 bits, as a huge description may pass 4 GiB.
uint64_t layerBytes(const zvkTextureDesc& desc, uint32_t levels) {
  // The product covers all layers, so a level count doubles as a position: layerBytes(desc, n) is
  // where level n starts in a buffer that holds level 0 of all layers, then level 1, and so on.
  return uint64_t(desc.arrayLayers) * zvkGetFormatDataSize(desc.format, &desc.extent, levels);
}

// Keeps a null pointer out of the %s arguments of the log calls.
const char* nameOf(const zvkCreateTextureArgs* args) { return args->name ? args->name : "<noname>"; }

#ifdef TOV_RODUVA
zvkStatus fail(zvkStatus status, const char* message) {
  zuLogError("[%s] %s", zvkGetStatusName(status), message);
  return status;
}
#endif

}  // namespace

// Settles the fields shared by all encodings first, then tries the alternatives in file order and
// returns at the first usable one. Skipped alternatives leave their values in args->desc, so after
// a failure the record must not be used. On success args->data may point into `bytes` or into the
// pack's image, and both must stay unchanged until the texture is created.
zvkStatus createTextureArgsFromTxb(zvkInstanceData* instance, const zuPackVar& root, zvkCreateTextureArgs* args,
                                   std::vector<uint8_t>& bytes, uint32_t maxSize) {
  zvkTextureDesc& desc = args->desc;
  const char* name = nameOf(args);
  const zuPackVar extent = root.find(kExtent);
#ifdef TOV_RODUVA
  (void)maxSize;   // no size limit
  // This build demands two or three numbers here, while the other build lets the key be missing
  // and keeps the caller's extent or takes the alternative's own.
  if (!extent.isArray() || extent.size() < 2 || extent.size() > 3)
    return fail(zvkERROR_BROKENDATA, "<createTextureArgsFromTxb()> extent要素が不足");
#endif
  if (present(extent)) {
    // Elements that the file leaves out stay 1, so an extent of [256, 128] gives 256x128x1.
    int32_t e[3] = {1, 1, 1};
    extent.copyTo(e, 0, 3);
    desc.extent = {uint32_t(e[0]), uint32_t(e[1]), uint32_t(e[2])};
  }
  if (root.find(kCube).toBool(false)) {
    desc.usage |= zvkTextureUsage::CUBE_BIT;
    desc.arrayLayers = 6;
  } else {
    desc.arrayLayers = 1;
  }
  const zuPackVar layers = root.find(kLayers);
  // An explicit count wins over the 6 of a cube or the 1 of a plain texture; that earlier value is
  // the default if the entry is no number.
  if (present(layers)) desc.arrayLayers = uint32_t(layers.toInt(desc.arrayLayers));
  if (root.find(kAttachment).toBool(false)) desc.usage |= zvkTextureUsage::ATTACHMENT_BIT;

  const zuPackVar pixels = root.find(kPixels);
  if (!present(pixels)) {
    zuLogError("[%s] <createTextureArgsFromTxb(%s)> pixels要素がない", kInvalid, name);
    return zvkERROR_INVALID_ARGS;
  }
  // The loop changes extent, format, mip count and immutability, so each attempt restarts from
  // this copy. Without it, an alternative that was halved and then refused would hand its smaller
  // extent to the next one.
  const zvkTextureDesc remembered = desc;
  for (zuPackVar alternative = pixels.begin(); alternative.isok(); ++alternative) {
    desc = remembered;
#ifndef TOV_RODUVA
    // An alternative may carry its own extent, which replaces the root's for that attempt alone.
    const zuPackVar own = alternative.isDict() ? alternative.find(kExtent) : zuPackVar();
    if (present(own)) {
      int32_t e[3] = {1, 1, 1};
      own.copyTo(e, 0, 3);
      desc.extent = {uint32_t(e[0]), uint32_t(e[1]), uint32_t(e[2])};
    }
#endif
    const char* formatText = alternative.find(kFormat).toString(nullptr);
    desc.format = formatText ? zvkFindFormatByName(zuKey(formatText)) : zvkFormat::UNDEFINED;
    // An unknown or missing format name ends the strict build's read, while the other build warns
    // and goes on to the next alternative.
    if (desc.format == zvkFormat::UNDEFINED) {
#ifdef TOV_RODUVA
      return fail(zvkERROR_INVALID_ARGS, "<createTextureArgsFromTxb()> 未対応のピクセルフォーマット");
#else
      zuLogWarn("<createTextureArgsFromTxb(%s)> 未対応のピクセルフォーマットが指定されています(%s)", name,
                formatText ? formatText : "");
      continue;
#endif
    }
    const zuPackVar levels = alternative.find(kLevels);
    const bool hasLevels = present(levels);
    // An empty list still counts as one level. It passes hasLevels, finds no blob below and so
    // yields a zero-filled level.
    desc.mipLevels = hasLevels ? uint32_t(std::max<int64_t>(levels.size(), 1)) : 1;
    uint32_t mipOffset = 0;
#ifndef TOV_RODUVA
    // Dropping is limited to single-layer, flat images with at least two levels; cubes, arrays and
    // volumes keep their full size whatever maxSize says.
    if (desc.extent.depth <= 1 && desc.arrayLayers <= 1 && desc.mipLevels >= 2) {
      // With maxSize 1024, a 4096x2048 image of 13 levels is halved twice to 1024x512, leaving
      // mipLevels 11 and mipOffset 2. The last level is kept even if it is still above the limit.
      while (std::max(desc.extent.width, desc.extent.height) > maxSize && desc.mipLevels > 1) {
        desc.extent.width = std::max(desc.extent.width / 2, 1u);
        desc.extent.height = std::max(desc.extent.height / 2, 1u);
        desc.extent.depth = std::max(desc.extent.depth / 2, 1u);
        desc.mipLevels -= 1;
        mipOffset += 1;
      }
    }
#endif
    // Asked after the halving, so the device judges the size that would really be created.
    if (zvkCheckFormatSupport(instance, &desc) != zvkSUCCESS) continue;
    // Without a levels entry the file only describes a texture: args->data is left as the caller
    // set it and immutable stays unset.
    if (!hasLevels) return zvkSUCCESS;

    desc.immutable = 1;
    const uint64_t size = layerBytes(desc, desc.mipLevels);
    // dataSize is a 32-bit field, so a larger total would be cut off by the cast below. Such an
    // alternative is passed over, not treated as an error of the whole file.
    if (size == 0 || size > UINT32_MAX) {
      zuLogWarn("<createTextureArgsFromTxb(%s)> テクスチャーデータサイズが不正(format=%s,dataSize=%d)", name,
                zvkGetFormatName(desc.format), int(size));
      continue;
    }
    // A single level that the image holds whole is handed on where it lies, not copied.
    if (levels.size() == 1 && mipOffset == 0) {
      const zuPackVar blob = levels.begin();
      // Only an exact length may be used in place. A shorter or longer blob goes through the copy
      // below, which pads or cuts it.
      if (blob.isBlob() && uint64_t(blob.size()) == size && blob.toBlob(nullptr)) {
        args->data = blob.toBlob(nullptr);
        args->dataSize = uint32_t(size);
        return zvkSUCCESS;
      }
    }
    // Zeroed first, so texels that a short or unreadable level does not supply are defined.
    bytes.assign(size_t(size), 0);
    uint32_t k = 0;
    for (zuPackVar blob = levels.begin(); blob.isok(); ++blob, ++k) {
      // k counts the stored levels and level the kept ones: with mipOffset 2, the third blob fills
      // level 0.
      if (k < mipOffset) continue;
      const uint32_t level = k - mipOffset;
      if (level >= desc.mipLevels) break;
      // For a 4x4 image of 4-byte texels in one layer, level 1 starts at 64 and needs 80 - 64 = 16
      // bytes.
      const uint64_t offset = layerBytes(desc, level);
      const uint64_t need = layerBytes(desc, level + 1) - offset;
      const void* data = blob.isBlob() ? blob.toBlob(nullptr) : nullptr;
      // An entry that is no blob gets length 0, so it is reported as a mismatch and its level
      // stays zero.
      const uint64_t length = data ? uint64_t(blob.size()) : 0;
      if (length != need) {
#ifdef TOV_RODUVA
        return fail(zvkERROR_BROKENDATA, "<createTextureArgsFromTxb()> ピクセルデータ長が不正");
#else
        zuLogWarn("<createTextureArgsFromTxb(%s)> ピクセルデータ長が不正(data:%d!=need:%d,format=%s,extent=(%d,%d,%d),"
                  "mipLevel=%d,mipCount=%d,mipOffset=%d)",
                  name, int(length), int(need), zvkGetFormatName(desc.format), int(desc.extent.width),
                  int(desc.extent.height), int(desc.extent.depth), int(level), int(desc.mipLevels), int(mipOffset));
#endif
      }
      // The smaller length bounds both sides: an overlong blob cannot run into the next level, and
      // a short one is not read past its end.
      if (data) std::memcpy(bytes.data() + offset, data, size_t(std::min(length, need)));
    }
    args->data = bytes.data();
    args->dataSize = uint32_t(size);
    return zvkSUCCESS;
  }
  // Reached when the list is empty or each alternative was skipped.
  return zvkERROR_NOTSUPPORTED;
}

zvkStatus zvkCreateTextureFromFile(zvkInstanceData* instance, const zvkCreateTextureArgs* args,
                                   zvkTextureData** result, uint32_t maxSize) {
  if (!instance || !result || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (args->code != zvkCREATE_TEXTURE_ARGS_CODE)
    return zvkFail(zvkERROR_VERSION_MISMATCH, "[%s] <zvkCreateTextureFromFile()> is failed.",
                   zvkGetStatusName(zvkERROR_VERSION_MISMATCH));
  // Read within dataSize only, and only a well-formed pack: an image whose header or offsets point
  // past its bytes is refused like one of another kind.
  const zuPackVar root = zuPackVar::fromBytes(args->data, args->data ? args->dataSize : 0);
  // The structure is validated before the tag is read, and the tag is what tells a texture from
  // other packs.
  if (!root.isok() || !root.validate() || root.tag().hash != kTagTexture.hash)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTextureFromFile()> テクスチャフォーマットが不正です",
                   kInvalid);
  // Only the caller's name is carried over. The caller's description is ignored, and its data is
  // the file image, not texels, so the new record starts without data.
  zvkCreateTextureArgs fresh{zvkCREATE_TEXTURE_ARGS_CODE,
                             {zvkTEXTURE_DESC_CODE, zvkFormat::UNDEFINED, {0, 0, 1}, 1, 1, 0, 0},
                             0,
                             nullptr,
                             args->name};
  // Must outlive the zvkCreateTexture() call below, because fresh.data may point into it.
  std::vector<uint8_t> bytes;
  zvkStatus status = createTextureArgsFromTxb(instance, root, &fresh, bytes, maxSize);
  if (status != zvkSUCCESS) return status;
  return zvkCreateTexture(instance, &fresh, result);
}

zvkStatus zvkCreateTextureFromFileImage(zvkInstanceData* instance, const zvkCreateTextureArgs* args,
                                        zvkTextureData** result) {
  // No 32-bit size exceeds this limit, so the halving loop never runs.
  return zvkCreateTextureFromFile(instance, args, result, 0xFFFFFFFFu);
}
