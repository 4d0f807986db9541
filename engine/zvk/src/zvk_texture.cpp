/*
 * Creates, resizes, updates, reads and destroys textures, and answers whether the device supports
 * a description. Creation and resizing share createOrRebuild, which checks the arguments, resolves
 * the mip count, builds the native side, and then gives the texture a new serial and enters it in
 * the instance's registry and the live-texture table. Resizing and destruction undo those entries
 * before releasing the native storage. Update and read-back share checkRegion, which differs
 * between them only in its texts. Work on an existing texture's storage settles the instance's
 * submissions first.
 */
#include <algorithm>

#include "zu/foundation/assert.h"
#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/zvk_internal.h"
#include "engine/zvk/src/zvk_serial.h"

namespace {

// Counts the mip levels down to 1x1x1 by halving the longest side: 256x64x1 goes 256, 128, and so
// on to 1, which makes 9 levels. A longest side of 5 goes 5, 2, 1 and gives 3.
uint32_t fullChainLength(const zvkExtent3D& e) {
  uint32_t largest = std::max({e.width, e.height, e.depth});
  uint32_t n = 1;
  while (largest > 1) {
    largest >>= 1;
    ++n;
  }
  return n;
}

// An empty name is treated like a null one.
const char* nameOr(const char* name, const char* otherwise) { return name && *name ? name : otherwise; }

// Tests a description without needing a device. The first matching kind decides the rules:
// staging, then cube, then depth below 2, then volume. Creation and zvkCheckFormatSupport both
// come through here.
zvkStatus checkTextureDesc(const zvkTextureDesc& desc, const char* name) {
  if (desc.code != zvkTEXTURE_DESC_CODE)
    return zvkFail(zvkERROR_VERSION_MISMATCH, "[%s] <zvkCreateTexture('%s')> is failed.",
                   zvkGetStatusName(zvkERROR_VERSION_MISMATCH), name);
  // One zero side makes the product 0, so a flat texture must give a depth of 1, not 0.
  if (uint64_t(desc.extent.width) * desc.extent.height * desc.extent.depth == 0)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> テクスチャの面積が無い", kInvalid, name);
  if (desc.usage & zvkTextureUsage::STAGING_BIT) {
    if (desc.usage & (zvkTextureUsage::ATTACHMENT_BIT | zvkTextureUsage::STORAGE_BIT | zvkTextureUsage::CUBE_BIT))
      return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> STAGINGテクスチャは他の用途には使用不可",
                     kInvalid, name);
    if (desc.immutable)
      return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> STAGINGテクスチャはimmutable不可", kInvalid,
                     name);
  } else if (desc.usage & zvkTextureUsage::CUBE_BIT) {
    if (desc.arrayLayers != 6)
      return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> CUBEテクスチャは arrayLayers は 6 限定",
                     kInvalid, name);
  } else if (desc.extent.depth < 2) {
    // Depth is exactly 1 here, since 0 was refused above; any layer count from 1 up passes this
    // test.
    if (desc.arrayLayers == 0)
      return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> arrayLayers は 1 以上", kInvalid, name);
  } else if (desc.arrayLayers != 1) {
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> 3Dテクスチャは arrayLayers は 1 限定",
                   kInvalid, name);
  }
  uint32_t full = fullChainLength(desc.extent);
  // A count of 0 asks for the full chain and is resolved by the callers. A 64x64 texture has 7
  // levels, so 8 is refused, with zvkERROR_NOTSUPPORTED rather than an argument error.
  if (desc.mipLevels != 0 && desc.mipLevels > full)
    return zvkFail(zvkERROR_NOTSUPPORTED, "[%s] <zvkCreateTexture('%s')> mipLevelsが多すぎる(max:%d < %d)",
                   zvkGetStatusName(zvkERROR_NOTSUPPORTED), name, static_cast<int>(full),
                   static_cast<int>(desc.mipLevels));
  return zvkSUCCESS;
}

zvkStatus checkArgs(const zvkCreateTextureArgs& args, const char* name) {
  if (args.code != zvkCREATE_TEXTURE_ARGS_CODE)
    return zvkFail(zvkERROR_VERSION_MISMATCH, "[%s] <zvkCreateTexture()> is failed.",
                   zvkGetStatusName(zvkERROR_VERSION_MISMATCH));
  zvkStatus status = checkTextureDesc(args.desc, name);
  if (status != zvkSUCCESS) return status;
  // Immutable contents cannot be written later, so they have to come with the creation.
  if (args.desc.immutable && (!args.data || args.dataSize == 0))
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> immutableなリソースには初期化データ指定が必須",
                   kInvalid, name);
  // Without data there is nothing to measure, and dataSize is not looked at.
  if (!args.data) return zvkSUCCESS;
  zvkTextureDesc desc = args.desc;
  // The size must cover the levels that will really exist, so 0 is resolved first, on a local
  // copy. The caller resolves it again for the creation itself.
  if (desc.mipLevels == 0) desc.mipLevels = fullChainLength(desc.extent);
  uint32_t required = zvkTextureDataSize(desc);
  // Surplus data is accepted; a shortage is not.
  if (args.dataSize < required)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> 初期化に必要なデータが不足(%d < %d)", kInvalid,
                   name, static_cast<int>(args.dataSize), static_cast<int>(required));
  return zvkSUCCESS;
}

// The creation steps on a new object (`existing` null) or on a texture being re-created.
zvkStatus createOrRebuild(zvkInstanceData* instance, const zvkCreateTextureArgs* args, zvkTextureData** result,
                          int32_t swapchainIndex, zvkTextureData* existing) {
  if (!instance || !result || !args)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture()> is failed.", kInvalid);
  // args->name is read only when the code matches; a record with another code is reported as
  // "(noname)".
  const char* name = args->code == zvkCREATE_TEXTURE_ARGS_CODE ? nameOr(args->name, "(noname)") : "(noname)";
  if (*result)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateTexture('%s')> 結果代入先のポインタ(*texture)がクリアされていません",
                   kInvalid, name);
  *result = nullptr;
  // Worked on as a copy because args is const and the mip count may have to be replaced.
  zvkCreateTextureArgs copy = *args;
  zvkStatus status = checkArgs(copy, name);
  if (status != zvkSUCCESS) return status;
  if (copy.desc.mipLevels == 0) copy.desc.mipLevels = fullChainLength(copy.desc.extent);

  zvkTextureData* texture = existing;
  if (!texture) {
    texture = zvk::allocateObject<zvkTextureData>(zvk::kTagTexture);
    if (!texture) return zvkFail(zvkERROR_OUTOFMEMORY);
  }
  texture->instance = instance;
  texture->name.assign(copy.name);
  status = texture->dx11.create(instance->dx11, copy, copy.name, swapchainIndex);
  if (status != zvkSUCCESS) {
    zvkFail(status, "[%s] <zvkCreateTexture('%s')> is failed.", zvkGetStatusName(status), name);
    // On a rebuild the caller still holds the pointer, so the object stays allocated and just its
    // native side is released. A new object has been given to nobody yet and is freed.
    if (existing)
      texture->dx11.release();
    else
      zvk::freeObject(texture);
    return status;
  }
  // A rebuilt texture gets a new serial too, so caches keyed on the old one no longer match. The
  // serial must be set before zvkListLiveTexture, which records the value it finds and ignores a
  // texture whose serial is 0.
  texture->serial = zvkNextCreationSerial();
  zvkRegisterTexture(instance, texture);
  zvkListLiveTexture(texture);
  *result = texture;
  return zvkSUCCESS;
}

// Region checks shared by update and read-back; `what` names the entry and its data in the lines.
struct RegionTexts {
  const char* nullTexture;
  const char* nullData;
  const char* emptyExtent;
  const char* mip;
  const char* layerCount;
  const char* layers;
  const char* blocks;
  const char* rect;
  // Besides the %s that each text has, this one takes two %d: the bytes given, then the bytes
  // required.
  const char* size;
};

// Filled by position, so the texts must stay in the order of the RegionTexts fields; a swapped
// pair would still compile and report the wrong cause.
constexpr RegionTexts kUpdateTexts = {
    "[%s] <zvkUpdateTexture()> dstTexture is nullptr.",
    "[%s] <zvkUpdateTexture()> srcData is nullptr.",
    "[%s] <zvkUpdateTexture()> extent area is 0.",
    "[%s] <zvkUpdateTexture()> 指定されたミップレベルが範囲外",
    "[%s] <zvkUpdateTexture()> subresource.layerCount is 0.",
    "[%s] <zvkUpdateTexture()> 指定された配列レイヤーが範囲外",
    "[%s] <zvkUpdateTexture()> offset.xy/extent.whは４の倍数（BCフォーマットのみ）",
    "[%s] <zvkUpdateTexture()> 指定された矩形が範囲外",
    "[%s] <zvkUpdateTexture()> コピーに必要なデータが不足(%d < %d)",
};

constexpr RegionTexts kReadTexts = {
    "[%s] <zvkReadTexture()> srcTexture is nullptr.",
    "[%s] <zvkReadTexture()> dstData is nullptr.",
    "[%s] <zvkReadTexture()> extent is 0.",
    "[%s] <zvkReadTexture()> 指定されたミップレベルが範囲外",
    "[%s] <zvkReadTexture()> subresource.layerCount is 0.",
    "[%s] <zvkReadTexture()> 指定された配列レイヤーが範囲外",
    "[%s] <zvkReadTexture()> offset.xy/extent.whは４の倍数（BCフォーマットのみ）",
    "[%s] <zvkReadTexture()> 指定された矩形が範囲外",
    "[%s] <zvkReadTexture()> コピーに必要なバッファが不足(%d < %d)",
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Stops at the first failure, going from pointers to the subresource, block alignment, bounds and
// data size. It reads the texture's description and not its native resource, which the callers
// test afterwards.
zvkStatus checkRegion(const RegionTexts& t, zvkTextureData* texture, const zvkTextureSubresource* sub,
                      const zvkOffset3D* offset, const zvkExtent3D* extent, uint32_t dataSize, const void* data) {
  if (!texture) return zvkFail(zvkERROR_INVALID_ARGS, t.nullTexture, kInvalid);
  if (!data) return zvkFail(zvkERROR_INVALID_ARGS, t.nullData, kInvalid);
  // Null region records are refused before they are read.
  if (!sub || !offset || !extent) return zvkFail(zvkERROR_INVALID_ARGS);
  const zvkTextureDesc& desc = texture->dx11.desc();
  if (uint64_t(extent->width) * extent->height * extent->depth == 0)
    return zvkFail(zvkERROR_INVALID_ARGS, t.emptyExtent, kInvalid);
  if (sub->mipLevel >= desc.mipLevels) return zvkFail(zvkERROR_INVALID_ARGS, t.mip, kInvalid);
  if (sub->layerCount == 0) return zvkFail(zvkERROR_INVALID_ARGS, t.layerCount, kInvalid);
  // Summed in 64 bits, so base 1 with count 0xFFFFFFFF cannot wrap to 0 and pass.
  if (uint64_t(sub->baseArrayLayer) + sub->layerCount > desc.arrayLayers)
    return zvkFail(zvkERROR_INVALID_ARGS, t.layers, kInvalid);
  uint32_t bw = zvkGetFormatBlockWidth(desc.format), bh = zvkGetFormatBlockHeight(desc.format);
  // The zero tests come first because the remainders would otherwise divide by 0. With 4x4 blocks,
  // offset 4 and width 8 pass, while width 6 is refused.
  if (bw == 0 || bh == 0 || offset->x % bw || offset->y % bh || extent->width % bw || extent->height % bh)
    return zvkFail(zvkERROR_INVALID_ARGS, t.blocks, kInvalid);
  uint32_t mw = zvkGetMipLevelSize(desc.extent.width, sub->mipLevel);
  uint32_t mh = zvkGetMipLevelSize(desc.extent.height, sub->mipLevel);
  uint32_t md = zvkGetMipLevelSize(desc.extent.depth, sub->mipLevel);
  // The bounds are those of the chosen mip level, not of the whole texture. In a level 64 wide,
  // offset 48 with width 16 just fits and width 17 does not. The 64-bit sums keep a huge offset
  // from wrapping back into range.
  if (uint64_t(offset->x) + extent->width > mw || uint64_t(offset->y) + extent->height > mh ||
      uint64_t(offset->z) + extent->depth > md)
    return zvkFail(zvkERROR_INVALID_ARGS, t.rect, kInvalid);
  // The bytes of the region in a single mip level, times the layers. With 1024 bytes per layer and
  // 6 layers, 6144 are required.
  uint64_t required = uint64_t(sub->layerCount) * zvkGetFormatDataSize(desc.format, extent, 1);
  if (dataSize < required)
    return zvkFail(zvkERROR_INVALID_ARGS, t.size, kInvalid, static_cast<int>(dataSize), static_cast<int>(required));
  return zvkSUCCESS;
}
#pragma GCC diagnostic pop

}  // namespace

// Bytes for the mip chain of one layer, times the layers. The mip count is used as it stands, so a
// 0 meaning "full chain" must be resolved beforehand, as checkArgs does.
uint32_t zvkTextureDataSize(const zvkTextureDesc& desc) {
  return desc.arrayLayers * zvkGetFormatDataSize(desc.format, &desc.extent, desc.mipLevels);
}

zvkStatus zvkCreateTextureInternal(zvkInstanceData* instance, const zvkCreateTextureArgs* args,
                                   zvkTextureData** texture, int32_t swapchainIndex) {
  return createOrRebuild(instance, args, texture, swapchainIndex, nullptr);
}

zvkStatus zvkCreateTexture(zvkInstanceData* instance, const zvkCreateTextureArgs* args, zvkTextureData** texture) {
  // Passes -1 as the swapchain index, the same value zvkGetSwapchainIndex gives for a texture
  // outside the swapchain.
  return createOrRebuild(instance, args, texture, -1, nullptr);
}

// Rebuilds the texture inside the same object, so pointers to it stay good while its contents are
// lost and its serial changes. The old storage is released before args is checked in detail: after
// a failure there is nothing to go back to, the texture is in neither registry, and the caller
// still has to destroy the object.
zvkStatus zvkResizeTexture(const zvkCreateTextureArgs* args, zvkTextureData* texture) {
  if (!texture || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  zvk::settleSubmissions(texture->instance);
  if (texture->registered) zvkUnregisterTexture(texture->instance, texture);
  // Needs no guard, as it does nothing for a texture that is not listed. It must precede the
  // release, or a lookup by serial could hand out a texture whose storage is going away.
  zvkUnlistLiveTexture(texture);
  texture->dx11.release();
  // A separate null pointer is needed because createOrRebuild refuses a result pointer that is
  // already set.
  zvkTextureData* tmp = nullptr;
  zvkStatus status = createOrRebuild(texture->instance, args, &tmp, -1, texture);
  if (status != zvkSUCCESS) return status;
  zuASSERT(texture == tmp);
  return zvkSUCCESS;
}

zvkStatus zvkDestroyTexture(zvkTextureData* texture) {
  if (!texture) return zvkFail(zvkERROR_INVALID_ARGS);
  // The order matters: settle submissions, leave both registries, release the storage, and free
  // last, since each earlier step still uses the object.
  zvk::settleSubmissions(texture->instance);
  if (texture->registered) zvkUnregisterTexture(texture->instance, texture);
  zvkUnlistLiveTexture(texture);
  texture->dx11.release();
  zvk::freeObject(texture);
  return zvkSUCCESS;
}

zvkStatus zvkUpdateTexture(zvkTextureData* texture, const zvkTextureSubresource* subresource,
                           const zvkOffset3D* offset, const zvkExtent3D* extent, uint32_t srcDataSize,
                           const void* srcData) {
  zvkStatus status = checkRegion(kUpdateTexts, texture, subresource, offset, extent, srcDataSize, srcData);
  if (status != zvkSUCCESS) return status;
  // checkRegion has covered the description only, so the native resource gets its own test before
  // the work starts.
  if (!texture->dx11.resource()) return zvkFail(zvkERROR_INVALID_OP);
  zvk::settleSubmissions(texture->instance);
  return texture->dx11.update(texture->instance->dx11, *subresource, *offset, *extent, srcData);
}

zvkStatus zvkReadTexture(zvkTextureData* texture, const zvkTextureSubresource* subresource, const zvkOffset3D* offset,
                         const zvkExtent3D* extent, uint32_t dstDataSize, void* dstData) {
  zvkStatus status = checkRegion(kReadTexts, texture, subresource, offset, extent, dstDataSize, dstData);
  if (status != zvkSUCCESS) return status;
  if (!texture->dx11.resource()) return zvkFail(zvkERROR_INVALID_OP);
  // Settled before the native read, as zvkUpdateTexture does before its write.
  zvk::settleSubmissions(texture->instance);
  return texture->dx11.read(texture->instance->dx11, *subresource, *offset, *extent, dstData);
}

// Answers from the description alone, without allocating a texture object. The same description
// rules as in creation apply first, then the translation to native arguments, then the device's
// answer.
zvkStatus zvkCheckFormatSupport(zvkInstanceData* instance, const zvkTextureDesc* desc) {
  if (!instance || !desc) return zvkFail(zvkERROR_INVALID_ARGS);
  zvkStatus status = checkTextureDesc(*desc, "(check)");
  if (status != zvkSUCCESS) return status;
  zvkTextureDesc resolved = *desc;
  if (resolved.mipLevels == 0) resolved.mipLevels = fullChainLength(resolved.extent);
  zvk::NativeTextureArgs native;
  status = zvk::zvkTranslateTextureDesc(resolved, false, native);
  if (status != zvkSUCCESS) return status;
  // A plain "no" from the device is returned without zvkFail, unlike a malformed description, so
  // probing many formats does not count each refusal as a failed call.
  return zvk::zvkTextureSupported(instance->dx11, resolved, native) ? zvkSUCCESS : zvkERROR_NOTSUPPORTED;
}

int32_t zvkGetSwapchainIndex(zvkTextureData* texture) {
  // Tells only whether the texture belongs to a swapchain: the answer is 0 or -1, never another
  // index.
  return texture && texture->dx11.isSwapchain() ? 0 : -1;
}

// Points into the texture, so it must not be kept past its destruction.
const zvkTextureDesc* zvkGetTextureDesc(zvkTextureData* texture) { return texture ? &texture->dx11.desc() : nullptr; }

platform::gpu::Texture* zvkGetNativeTextureResourceDX11(zvkTextureData* texture) {
  return texture ? texture->dx11.resource() : nullptr;
}

platform::gpu::ShaderResourceView* zvkGetNativeTextureShaderResourceViewDX11(zvkTextureData* texture) {
  if (!texture) return nullptr;
  return texture->dx11.getShaderResourceView(texture->instance->dx11, {0, 0xFFFF, 0, 0x7FFF});
}

platform::gpu::UnorderedAccessView* zvkGetNativeTextureUnorderedAccessViewDX11(zvkTextureData* texture) {
  // This getter and the two below it give the view at index 0; other indices cannot be had through
  // them.
  return texture ? texture->dx11.unorderedAccessView(0) : nullptr;
}

platform::gpu::RenderTargetView* zvkGetNativeRenderTargetViewDX11(zvkTextureData* texture) {
  return texture ? texture->dx11.renderTargetView(0) : nullptr;
}

platform::gpu::DepthStencilView* zvkGetNativeDepthStencilViewDX11(zvkTextureData* texture) {
  return texture ? texture->dx11.depthStencilView(0) : nullptr;
}

namespace zvk {

// The creation status is dropped. On failure the pointer is still null, so callers must test the
// returned handle to learn whether there is a texture.
UniqueTexture createUniqueTexture(zvkInstanceData* instance, const zvkCreateTextureArgs* args) {
  zvkTextureData* texture = nullptr;
  zvkCreateTexture(instance, args, &texture);
  return UniqueTexture(texture);
}

}  // namespace zvk
