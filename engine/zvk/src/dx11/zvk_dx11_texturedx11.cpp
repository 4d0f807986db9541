/*
 * Turns a texture record into a GPU resource with its views, and moves packed pixel data in and
 * out of it. create() translates the record, asks the device whether it can hold such a texture,
 * builds the resource and then the views that the bind flags allow. Shader-resource views are
 * cached by clamped range and can be added later, while the other views sit in lists indexed by
 * mip level. update() and read() work from the desc_ and resource_ that create() left: they map
 * staging textures directly and go through the instance or temporary staging copies for the rest.
 */
#include "engine/zvk/src/dx11/zvk_dx11_texturedx11.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/depth_stencil_view.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"
#include "platform/gpu/unordered_access_view.h"
#include "zu/foundation/assert.h"

namespace zvk {

namespace {

// Needs every bit in `bits`, not just one of them. UNKNOWN, which the format translators give for
// a form that a format lacks, is answered with false before the device is asked.
bool supports(gpu::Device& device, gpu::Format format, uint32_t bits) {
  uint32_t support = 0;
  if (format == gpu::Format::UNKNOWN) return false;
  if (gpu::failed(device.checkFormatSupport(format, &support))) return false;
  return (support & bits) == bits;
}

// Skips nulls, since a per-level list can hold one where a view could not be made, and empties the
// list so that a second call has nothing left to release.
template <class T>
void releaseAll(std::vector<T*>& views) {
  for (T* v : views)
    if (v) v->release();
  views.clear();
}

// Copies the region's layer between packed memory and a mapped subresource whose rows and slices
// start at `mapped`, row by row unless the pitches match.
void copyRegion(uint8_t* mapped, uint32_t mappedRowPitch, uint32_t mappedDepthPitch, uint8_t* packed,
                uint32_t rowPitch, uint32_t slicePitch, uint32_t blockRows, uint32_t depth, bool toMapped) {
  for (uint32_t slice = 0; slice < depth; ++slice) {
    uint8_t* m = mapped + size_t(slice) * mappedDepthPitch;
    uint8_t* p = packed + size_t(slice) * slicePitch;
    // Equal row pitches make a slice one contiguous run on both sides, so a single copy of
    // slicePitch bytes is enough. The slice starts are still worked out separately because the
    // depth pitches may differ.
    if (mappedRowPitch == rowPitch) {
      if (toMapped)
        std::memcpy(m, p, slicePitch);
      else
        std::memcpy(p, m, slicePitch);
      continue;
    }
    // Only rowPitch bytes move per row, so padding at the end of a mapped row is neither read nor
    // written. With rowPitch 40 and mappedRowPitch 256, row 2 starts at byte 80 of the packed
    // slice and at byte 512 of the mapped one.
    for (uint32_t row = 0; row < blockRows; ++row) {
      if (toMapped)
        std::memcpy(m + size_t(row) * mappedRowPitch, p + size_t(row) * rowPitch, rowPitch);
      else
        std::memcpy(p + size_t(row) * rowPitch, m + size_t(row) * mappedRowPitch, rowPitch);
    }
  }
}

// A view of one mip level over every layer (or every slice of a volume).
template <class Desc, class Dimension>
void coverAllLayers(Desc& v, bool is3D, uint32_t layers, Dimension volume, Dimension single, Dimension array) {
  // The size ~0u stands for all slices from the first one on, so the slice count, which shrinks
  // with each mip level of a volume, need not be worked out here.
  if (is3D) {
    v.viewDimension = volume;
    v.firstArraySlice = 0;
    v.arraySize = ~0u;
  } else if (layers == 1) {
    v.viewDimension = single;
  } else {
    v.viewDimension = array;
    v.firstArraySlice = 0;
    v.arraySize = layers;
  }
}

}  // namespace

// `out` is reset first and may be only partly filled when an error comes back, so the status has
// to be looked at before `out` is used.
zvkStatus zvkTranslateTextureDesc(const zvkTextureDesc& desc, bool verbose, NativeTextureArgs& out) {
  out = NativeTextureArgs{};
  out.width = desc.extent.width;
  out.height = desc.extent.height;
  out.depth = desc.extent.depth;
  out.mipLevels = desc.mipLevels;
  out.arrayLayers = desc.arrayLayers;
  out.format = zvkToDxgiResourceFormat(desc.format);
  // A staging texture returns before any bind flag or cube flag is set. Code that looks at
  // CUBE_BIT later therefore has to test STAGING_BIT as well, as zvkTextureSupported() and
  // makeShaderResourceView() do.
  if (desc.usage & zvkTextureUsage::STAGING_BIT) {
    out.usage = gpu::Usage::STAGING;
    out.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
    return zvkSUCCESS;
  }
  out.usage = desc.immutable ? gpu::Usage::IMMUTABLE : gpu::Usage::DEFAULT;
  // Shader reading needs no usage bit: a format that has a shader-resource form gets the flag by
  // itself.
  if (zvkToDxgiShaderResourceFormat(desc.format) != gpu::Format::UNKNOWN) out.bindFlags |= gpu::BIND_SHADER_RESOURCE;
  if (desc.usage & zvkTextureUsage::STORAGE_BIT) {
    if (zvkToDxgiUnorderedAccessFormat(desc.format) == gpu::Format::UNKNOWN) {
      if (verbose) zuLogDebug("ピクセルフォーマット(%s)はSTORAGEにできません", zvkGetFormatName(desc.format));
      return zvkERROR_NOTSUPPORTED;
    }
    out.bindFlags |= gpu::BIND_UNORDERED_ACCESS;
  }
  if (desc.usage & zvkTextureUsage::ATTACHMENT_BIT) {
    // The depth form is tried first, so a format that has one is bound as depth-stencil even if a
    // colour form exists too. The two flags are never set together.
    if (zvkToDxgiDepthStencilFormat(desc.format) != gpu::Format::UNKNOWN) {
      out.bindFlags |= gpu::BIND_DEPTH_STENCIL;
    } else if (zvkToDxgiFormat(desc.format) != gpu::Format::UNKNOWN) {
      out.bindFlags |= gpu::BIND_RENDER_TARGET;
    } else {
      if (verbose) zuLogDebug("ピクセルフォーマット(%s)はATTACHMENTにできません", zvkGetFormatName(desc.format));
      return zvkERROR_NOTSUPPORTED;
    }
  }
  if (desc.usage & zvkTextureUsage::CUBE_BIT) {
    // zuASSERT yields the tested condition, so a wrong layer count also ends in an error status.
    if (!zuASSERT(6 == out.arrayLayers)) return zvkERROR_INVALID_ARGS;
    out.miscFlags |= gpu::RESOURCE_MISC_TEXTURECUBE;
  }
  // A volume cannot be an array: depth 8 with 2 layers is refused, depth 8 with 1 layer passes.
  if (out.depth > 1 && !zuASSERT(1 == out.arrayLayers)) return zvkERROR_INVALID_ARGS;
  return zvkSUCCESS;
}

bool zvkTextureSupported(InstanceDX11& instance, const zvkTextureDesc& desc, const NativeTextureArgs& args) {
  gpu::Device& device = *instance.device();
  bool cube = (desc.usage & zvkTextureUsage::CUBE_BIT) && !(desc.usage & zvkTextureUsage::STAGING_BIT);
  uint32_t base = cube ? gpu::FORMAT_SUPPORT_TEXTURECUBE
                       : (args.depth < 2 ? gpu::FORMAT_SUPPORT_TEXTURE2D : gpu::FORMAT_SUPPORT_TEXTURE3D);
  if (args.mipLevels >= 2) base |= gpu::FORMAT_SUPPORT_MIP;
  // The CPU bit is asked of the resource format alone, since views are not mapped. Each view
  // format below is tested with `base` plus the bit for its own use.
  uint32_t resourceBits = base | (args.cpuAccessFlags ? gpu::FORMAT_SUPPORT_CPU_LOCKABLE : 0u);
  if (!supports(device, args.format, resourceBits)) return false;
  if (args.bindFlags & gpu::BIND_SHADER_RESOURCE) {
    gpu::Format f = zvkToDxgiShaderResourceFormat(desc.format);
    // One way of reading is enough. Integer formats, for example, can be loaded in a shader but
    // not sampled.
    if (!supports(device, f, base | gpu::FORMAT_SUPPORT_SHADER_SAMPLE) &&
        !supports(device, f, base | gpu::FORMAT_SUPPORT_SHADER_LOAD))
      return false;
  }
  if ((args.bindFlags & gpu::BIND_UNORDERED_ACCESS) &&
      !supports(device, zvkToDxgiUnorderedAccessFormat(desc.format),
                base | gpu::FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW))
    return false;
  if ((args.bindFlags & gpu::BIND_RENDER_TARGET) &&
      !supports(device, zvkToDxgiFormat(desc.format), base | gpu::FORMAT_SUPPORT_RENDER_TARGET))
    return false;
  if ((args.bindFlags & gpu::BIND_DEPTH_STENCIL) &&
      !supports(device, zvkToDxgiDepthStencilFormat(desc.format), base | gpu::FORMAT_SUPPORT_DEPTH_STENCIL))
    return false;
  // The limits are inclusive and depend on the shape: 4096 x 4096 passes as a flat texture but is
  // refused as a volume of depth 2.
  if (cube || args.depth < 2) {
    if (args.width > 16384 || args.height > 16384) return false;
  } else if (args.width > 2048 || args.height > 2048) {
    return false;
  }
  return args.arrayLayers <= 2048;
}

// Describes an empty texture, so desc() can be read before create() has run.
TextureDX11::TextureDX11() {
  desc_ = zvkTextureDesc{zvkTEXTURE_DESC_CODE, zvkFormat::UNDEFINED, {0, 0, 1}, 1, 1, 0, 0};
}

// Views go before the resource they were made on. Lists and pointer are cleared, so the call can
// be repeated: create() begins with it and the destructor runs it again. desc_ keeps its last
// value, so an emptied texture is recognised by its null resource().
void TextureDX11::release() {
  for (SrvEntry& e : srvs_)
    if (e.view) e.view->release();
  srvs_.clear();
  releaseAll(uavs_);
  releaseAll(rtvs_);
  releaseAll(dsvs_);
  if (resource_) resource_->release();
  resource_ = nullptr;
}

// The old resource is gone before the new record is checked, so a failure leaves resource() null
// while desc() still describes the earlier texture. desc_ and swapchain_ change only once the new
// resource exists.
zvkStatus TextureDX11::create(InstanceDX11& instance, const zvkCreateTextureArgs& args, const char* name,
                              int32_t swapchainIndex) {
  release();
  const zvkTextureDesc& desc = args.desc;
  NativeTextureArgs native;
  zvkStatus status = zvkTranslateTextureDesc(desc, true, native);
  if (status != zvkSUCCESS) {
    zvkFail(status, "[%s] <_getDX11TextureArgs()> is failed.", zvkGetStatusName(status));
    return status;
  }
  native.name = name;
  if (!zvkTextureSupported(instance, desc, native)) {
    zuLogError("ピクセルフォーマット(%s)のテクスチャが必要な要件を満たしていません", zvkGetFormatName(desc.format));
    return zvkERROR_NOTSUPPORTED;
  }

  std::vector<gpu::SubresourceData> initial;
  if (args.data && args.dataSize > 0) {
    const uint8_t* data = static_cast<const uint8_t*>(args.data);
    initial.resize(size_t(desc.mipLevels) * desc.arrayLayers);
    uint64_t levelStart = 0, end = 0;
    for (uint32_t m = 0; m < desc.mipLevels; ++m) {
      // Each level starts on a multiple of 4: if one ends at byte 25, the next starts at (25 + 3)
      // & ~3 = 28. Rounding is done at the start of a level, so no padding is demanded after the
      // last one.
      levelStart = (levelStart + 3) & ~uint64_t(3);
      uint32_t w = zvkGetMipLevelSize(desc.extent.width, m), h = zvkGetMipLevelSize(desc.extent.height, m);
      uint32_t d = zvkGetMipLevelSize(desc.extent.depth, m);
      uint32_t rowPitch = zvkGetFormatRowPitch(desc.format, w);
      uint32_t slicePitch = zvkGetFormatSliceSize(desc.format, w, h);
      uint64_t perLayer = uint64_t(d) * slicePitch;
      for (uint32_t layer = 0; layer < desc.arrayLayers; ++layer) {
        // The packed data is ordered by level and then by layer, but the GPU numbers subresources
        // by layer and then by level. With 3 levels, level 2 of layer 1 goes to entry 1 * 3 + 2 =
        // 5.
        gpu::SubresourceData& s = initial[size_t(layer) * desc.mipLevels + m];
        s.sysMem = data + levelStart + layer * perLayer;
        s.sysMemPitch = rowPitch;
        s.sysMemSlicePitch = slicePitch;
      }
      levelStart += perLayer * desc.arrayLayers;
      end = levelStart;
    }
    // The checked size covers the levels; the layout must not reach past it either.
    uint64_t size = end;
    // The sysMem pointers have been computed by now but nothing has read through them, so this is
    // the last point at which too little data can be turned down.
    if (!zuASSERT(size <= args.dataSize)) return zvkERROR_INVALID_ARGS;
  }
  resource_ = instance.createTexture(native, initial.empty() ? nullptr : initial.data());
  if (!resource_) {
    zuLogError("テクスチャリソースの作成に失敗");
    return zvkERROR_INTERNAL;
  }

  // Both desc_ and resource_ have to be in place before the first view, because
  // makeShaderResourceView() reads them.
  desc_ = desc;
  swapchain_ = swapchainIndex >= 0 ? 1 : 0;
  if (native.usage == gpu::Usage::STAGING) return zvkSUCCESS;

  bool is3D = desc.extent.depth > 1;
  if (native.bindFlags & gpu::BIND_SHADER_RESOURCE) {
    // The whole-texture view is stored under the range that getShaderResourceView() computes for a
    // full request, so such a request finds it and makes no second one.
    gpu::ShaderResourceView* view = makeShaderResourceView(instance, {0, desc.mipLevels, 0, desc.arrayLayers});
    if (view) srvs_.push_back(SrvEntry{view, {0, desc.mipLevels, 0, desc.arrayLayers}});
  }
  // Going through the levels in rising order makes the list index equal to the mip level. Results
  // are pushed even when null, as leaving one out would shift all later levels.
  for (uint32_t level = 0; level < desc.mipLevels; ++level) {
    if (native.bindFlags & gpu::BIND_UNORDERED_ACCESS) {
      gpu::UnorderedAccessViewDesc v;
      v.format = zvkToDxgiUnorderedAccessFormat(desc.format);
      v.mipSlice = level;
      coverAllLayers(v, is3D, desc.arrayLayers, gpu::UavDimension::TEXTURE3D, gpu::UavDimension::TEXTURE2D,
                     gpu::UavDimension::TEXTURE2DARRAY);
      uavs_.push_back(instance.createUnorderedAccessView(resource_, v));
    }
    if (native.bindFlags & gpu::BIND_RENDER_TARGET) {
      gpu::RenderTargetViewDesc v;
      v.format = zvkToDxgiFormat(desc.format);
      v.mipSlice = level;
      coverAllLayers(v, is3D, desc.arrayLayers, gpu::RtvDimension::TEXTURE3D, gpu::RtvDimension::TEXTURE2D,
                     gpu::RtvDimension::TEXTURE2DARRAY);
      rtvs_.push_back(instance.createRenderTargetView(resource_, v));
    }
    if (native.bindFlags & gpu::BIND_DEPTH_STENCIL) {
      gpu::DepthStencilViewDesc v;
      v.format = zvkToDxgiDepthStencilFormat(desc.format);
      v.mipSlice = level;
      // Depth-stencil views have no volume form, so the layer count alone picks the dimension.
      if (desc.arrayLayers == 1) {
        v.viewDimension = gpu::DsvDimension::TEXTURE2D;
      } else {
        v.viewDimension = gpu::DsvDimension::TEXTURE2DARRAY;
        v.firstArraySlice = 0;
        v.arraySize = desc.arrayLayers;
      }
      dsvs_.push_back(instance.createDepthStencilView(resource_, v));
    }
  }
  return zvkSUCCESS;
}

// Shape and format come from desc_, only the range from the argument. The view passes to the
// caller; both callers put it into srvs_, from where release() gives it back.
gpu::ShaderResourceView* TextureDX11::makeShaderResourceView(InstanceDX11& instance,
                                                             const zvkTextureSubresourceRange& range) {
  gpu::ShaderResourceViewDesc v;
  v.format = zvkToDxgiShaderResourceFormat(desc_.format);
  if (v.format == gpu::Format::UNKNOWN || !resource_) return nullptr;
  v.mostDetailedMip = range.baseMipLevel;
  v.mipLevels = range.levelCount;
  bool cube = (desc_.usage & zvkTextureUsage::CUBE_BIT) && !(desc_.usage & zvkTextureUsage::STAGING_BIT);
  if (cube) {
    // A cube view spans all six faces, so the layer fields of the range are not used.
    v.viewDimension = gpu::SrvDimension::TEXTURECUBE;
  } else if (desc_.extent.depth < 2 && desc_.arrayLayers > 1) {
    // The texture decides on the array form, not the range: one layer of a six-layer array still
    // gets an array view, with arraySize 1.
    v.viewDimension = gpu::SrvDimension::TEXTURE2DARRAY;
    v.firstArraySlice = range.baseArrayLayer;
    v.arraySize = range.layerCount;
  } else if (desc_.extent.depth < 2) {
    v.viewDimension = gpu::SrvDimension::TEXTURE2D;
  } else {
    v.viewDimension = gpu::SrvDimension::TEXTURE3D;
  }
  return instance.createShaderResourceView(resource_, v);
}

// The texture keeps ownership of the returned view, so the pointer is good only until the next
// release() or create().
gpu::ShaderResourceView* TextureDX11::getShaderResourceView(InstanceDX11& instance,
                                                            const zvkTextureSubresourceRange& asked) {
  // Staging textures never have views.
  if (!resource_ || (desc_.usage & zvkTextureUsage::STAGING_BIT)) return nullptr;
  zvkTextureSubresourceRange r;
  // Bases are clamped first because the counts depend on them. With 10 levels, base 3 and count
  // ~0u become 3 and 7, and base 12 becomes 9 with at most 1 level left.
  r.baseMipLevel = std::min(asked.baseMipLevel, desc_.mipLevels - 1);
  r.levelCount = std::min(asked.levelCount, desc_.mipLevels - r.baseMipLevel);
  r.baseArrayLayer = std::min(asked.baseArrayLayer, desc_.arrayLayers - 1);
  r.layerCount = std::min(asked.layerCount, desc_.arrayLayers - r.baseArrayLayer);
  // The search compares clamped values, so requests that differ only beyond the texture's end
  // share one view.
  for (const SrvEntry& e : srvs_)
    if (std::memcmp(&e.range, &r, sizeof(r)) == 0) return e.view;
  gpu::ShaderResourceView* view = makeShaderResourceView(instance, r);
  if (view) srvs_.push_back(SrvEntry{view, r});
  return view;
}

// Null means either a level out of range or a texture made without the matching bind flag, whose
// list is empty. The two getters below behave alike.
gpu::UnorderedAccessView* TextureDX11::unorderedAccessView(uint32_t level) const {
  return level < uavs_.size() ? uavs_[level] : nullptr;
}
gpu::RenderTargetView* TextureDX11::renderTargetView(uint32_t level) const {
  return level < rtvs_.size() ? rtvs_[level] : nullptr;
}
gpu::DepthStencilView* TextureDX11::depthStencilView(uint32_t level) const {
  return level < dsvs_.size() ? dsvs_[level] : nullptr;
}

// `data` is tightly packed: rows without padding, extent.depth slices per layer, one layer
// straight after the other.
zvkStatus TextureDX11::update(InstanceDX11& instance, const zvkTextureSubresource& sub, const zvkOffset3D& offset,
                              const zvkExtent3D& extent, const void* data) {
  if (desc_.immutable)
    return zvkFail(zvkERROR_INVALID_OP, "[%s] <zvkUpdateTexture()> dstTexture is immutable.",
                   zvkGetStatusName(zvkERROR_INVALID_OP));
  uint32_t rowPitch = zvkGetFormatRowPitch(desc_.format, extent.width);
  uint32_t slicePitch = zvkGetFormatSliceSize(desc_.format, extent.width, extent.height);
  const uint8_t* src = static_cast<const uint8_t*>(data);
  if (!(desc_.usage & zvkTextureUsage::STAGING_BIT)) {
    // The far edges of the box are exclusive: x 8 with width 16 covers texels 8 to 23.
    gpu::Box box{offset.x, offset.y, offset.z, offset.x + extent.width, offset.y + extent.height,
                 offset.z + extent.depth};
    for (uint32_t l = 0; l < sub.layerCount; ++l) {
      // With 4 mip levels, level 1 of layer 2 is subresource 2 * 4 + 1 = 9.
      uint32_t subresource = (sub.baseArrayLayer + l) * desc_.mipLevels + sub.mipLevel;
      instance.updateSubresource(resource_, subresource, &box, src, rowPitch, slicePitch);
      src += size_t(extent.depth) * slicePitch;
    }
    return zvkSUCCESS;
  }
  uint32_t bw = zvkGetFormatBlockWidth(desc_.format), bh = zvkGetFormatBlockHeight(desc_.format);
  uint32_t bb = zvkGetFormatBlockBytes(desc_.format);
  // Counts rows of blocks, not of texels: with blocks 4 texels high, a height of 10 gives (10 + 3)
  // / 4 = 3.
  uint32_t blockRows = (extent.height + bh - 1) / bh;
  for (uint32_t l = 0; l < sub.layerCount; ++l) {
    uint32_t subresource = (sub.baseArrayLayer + l) * desc_.mipLevels + sub.mipLevel;
    gpu::MappedSubresource m;
    // A failed map ends the call at this layer; the layers before it have already been written.
    if (gpu::failed(instance.map(resource_, subresource, gpu::Map::WRITE, &m))) return zvkERROR_INTERNAL;
    // Texel offsets become block offsets. With 4 x 4 blocks of 8 bytes, x 8 and y 4 land one row
    // pitch plus 16 bytes into the slice. The divisions round down, so the offset has to lie on a
    // block boundary.
    uint8_t* dst = static_cast<uint8_t*>(m.data) + size_t(offset.z) * m.depthPitch +
                   size_t(offset.y / bh) * m.rowPitch + size_t(offset.x / bw) * bb;
    // copyRegion() has one packed pointer for both directions; with toMapped true it only reads
    // from it, so the cast never leads to a write into the caller's data.
    copyRegion(dst, m.rowPitch, m.depthPitch, const_cast<uint8_t*>(src), rowPitch, slicePitch, blockRows,
               extent.depth, true);
    instance.unmap(resource_, subresource);
    src += size_t(extent.depth) * slicePitch;
  }
  return zvkSUCCESS;
}

// A staging texture is mapped where it is. Any other texture is first copied, layer by layer, into
// a temporary staging texture that can be mapped. `data` receives the same packed layout that
// update() takes.
zvkStatus TextureDX11::read(InstanceDX11& instance, const zvkTextureSubresource& sub, const zvkOffset3D& offset,
                            const zvkExtent3D& extent, void* data) {
  uint32_t rowPitch = zvkGetFormatRowPitch(desc_.format, extent.width);
  uint32_t slicePitch = zvkGetFormatSliceSize(desc_.format, extent.width, extent.height);
  uint32_t bw = zvkGetFormatBlockWidth(desc_.format), bh = zvkGetFormatBlockHeight(desc_.format);
  uint32_t bb = zvkGetFormatBlockBytes(desc_.format);
  uint32_t blockRows = (extent.height + bh - 1) / bh;
  uint8_t* dst = static_cast<uint8_t*>(data);

  if (desc_.usage & zvkTextureUsage::STAGING_BIT) {
    for (uint32_t l = 0; l < sub.layerCount; ++l) {
      uint32_t subresource = (sub.baseArrayLayer + l) * desc_.mipLevels + sub.mipLevel;
      gpu::MappedSubresource m;
      if (gpu::failed(instance.map(resource_, subresource, gpu::Map::READ, &m))) return zvkERROR_INTERNAL;
      uint8_t* src = static_cast<uint8_t*>(m.data) + size_t(offset.z) * m.depthPitch +
                     size_t(offset.y / bh) * m.rowPitch + size_t(offset.x / bw) * bb;
      copyRegion(src, m.rowPitch, m.depthPitch, dst, rowPitch, slicePitch, blockRows, extent.depth, false);
      instance.unmap(resource_, subresource);
      dst += size_t(extent.depth) * slicePitch;
    }
    return zvkSUCCESS;
  }

  gpu::Device& device = *instance.device();
  gpu::Format format = zvkToDxgiResourceFormat(desc_.format);
  gpu::Ref<gpu::Texture> whole;
  gpu::Resource* source = resource_;
  if (!dsvs_.empty()) {
    // Depth-stencil resources copy only whole.
    gpu::Texture2DDesc d;
    // copyResource() needs a destination with the same size, levels, layers and format, so the
    // temporary repeats them from desc_. That also lets the loop below use the same subresource
    // numbers for either source.
    d.width = desc_.extent.width;
    d.height = desc_.extent.height;
    d.mipLevels = desc_.mipLevels;
    d.arraySize = desc_.arrayLayers;
    d.format = format;
    d.usage = gpu::Usage::STAGING;
    d.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
    if (gpu::failed(device.createTexture2D(d, nullptr, whole.out()))) return zvkERROR_INTERNAL;
    instance.copyResource(whole.get(), resource_);
    source = whole.get();
  }
  // One staging texture the size of the region serves all layers in turn; it is unmapped at the
  // end of each pass, before the next copy overwrites it.
  gpu::Ref<gpu::Texture> region;
  if (extent.depth < 2) {
    gpu::Texture2DDesc d;
    d.width = extent.width;
    d.height = extent.height;
    d.format = format;
    d.usage = gpu::Usage::STAGING;
    d.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
    if (gpu::failed(device.createTexture2D(d, nullptr, region.out()))) return zvkERROR_INTERNAL;
  } else {
    gpu::Texture3DDesc d;
    d.width = extent.width;
    d.height = extent.height;
    d.depth = extent.depth;
    d.format = format;
    d.usage = gpu::Usage::STAGING;
    d.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
    if (gpu::failed(device.createTexture3D(d, nullptr, region.out()))) return zvkERROR_INTERNAL;
  }
  gpu::Box box{offset.x, offset.y, offset.z, offset.x + extent.width, offset.y + extent.height,
               offset.z + extent.depth};
  for (uint32_t l = 0; l < sub.layerCount; ++l) {
    uint32_t subresource = (sub.baseArrayLayer + l) * desc_.mipLevels + sub.mipLevel;
    // The box lands at the origin of `region`, so the mapped data is read from its first byte,
    // without the offset arithmetic of the staging path.
    instance.copySubresourceRegion(region.get(), 0, 0, 0, 0, source, subresource, &box);
    gpu::MappedSubresource m;
    if (gpu::failed(instance.map(region.get(), 0, gpu::Map::READ, &m))) return zvkERROR_INTERNAL;
    copyRegion(static_cast<uint8_t*>(m.data), m.rowPitch, m.depthPitch, dst, rowPitch, slicePitch, blockRows,
               extent.depth, false);
    instance.unmap(region.get(), 0);
    dst += size_t(extent.depth) * slicePitch;
  }
  return zvkSUCCESS;
}

}  // namespace zvk
