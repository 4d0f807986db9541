/*
 * Creates textures from their descriptions and gives each its storage. Both creation entries end
 * in one maker, which takes a 2D description plus a depth, checks it, allocates and then uploads
 * any initial data. A staging texture lives in CPU memory, one byte array per subresource, while
 * other usages get an immutable GL texture whose name the object owns until its destructor. The
 * out pointer is set to the new texture only at the very end, so a failed creation leaves it null.
 */
#include "platform/gpu/texture.h"

#include <algorithm>

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"

namespace platform::gpu {

Texture::Texture(Device* device, const Texture2DDesc& desc2D, uint32_t depth, ResourceDimension dimension)
    : Resource(device, dimension, desc2D.usage, desc2D.bindFlags), desc2D_(desc2D), depth_(depth) {}

// Rebuilds the volume description from the stored 2D one plus depth_, the reverse of the copy in
// createTexture3D. A field added to one copy has to be added to the other.
Texture3DDesc Texture::desc3D() const {
  Texture3DDesc d;
  d.width = desc2D_.width;
  d.height = desc2D_.height;
  d.depth = depth_;
  d.mipLevels = desc2D_.mipLevels;
  d.format = desc2D_.format;
  d.usage = desc2D_.usage;
  d.bindFlags = desc2D_.bindFlags;
  d.cpuAccessFlags = desc2D_.cpuAccessFlags;
  d.miscFlags = desc2D_.miscFlags;
  return d;
}

Texture::~Texture() {
  if (name_) glDeleteTextures(1, &name_);
}

void Texture::labelGlObject() {
  // A staging texture has no GL object, and labelling name 0 would raise a GL error. The length -1
  // tells GL that the string is null-terminated.
  if (name_) glObjectLabel(GL_TEXTURE, name_, -1, debugName().c_str());
}

namespace {

// Halves the largest dimension until it reaches 1, counting the levels: 256x64x1 goes through 256,
// 128, and so on down to 1, which makes 9.
uint32_t fullMipCount(uint32_t w, uint32_t h, uint32_t d) {
  uint32_t m = std::max(w, std::max(h, d));
  uint32_t n = 1;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

// Shared by both creation entries: checks the description, makes storage and uploads initial data.
Result Device::makeTexture(Texture2DDesc desc, uint32_t depth, bool is3D, const SubresourceData* initial,
                           Texture** out) {
  if (!out) return kInvalidArg;
  *out = nullptr;
  FormatLayout layout = formatLayout(desc.format);
  GLenum internalFormat = glTextureFormat(desc.format, desc.bindFlags);
  if (layout.blockWidth == 0 || internalFormat == 0) return kUnsupported;
  if (desc.width == 0 || desc.height == 0 || depth == 0 || desc.arraySize == 0) return kInvalidArg;
  if (desc.width > kMaxTextureSize || desc.height > kMaxTextureSize || desc.arraySize > kMaxTextureArraySize ||
      (is3D && depth > kMaxTextureDepth))
    return kInvalidArg;
  if (desc.sampleDesc.count > 1) return kUnsupported;
  uint32_t maxMips = fullMipCount(desc.width, desc.height, depth);
  // Zero asks for the full chain. desc is a by-value copy, so the texture stores the resolved
  // count and later code never meets the zero.
  if (desc.mipLevels == 0) desc.mipLevels = maxMips;
  if (desc.mipLevels > maxMips) return kInvalidArg;
  bool cube = (desc.miscFlags & RESOURCE_MISC_TEXTURECUBE) != 0;
  if (cube && (desc.arraySize % 6 != 0 || desc.width != desc.height)) return kInvalidArg;
  if (desc.usage == Usage::IMMUTABLE && (!initial || !initial->sysMem)) return kInvalidArg;
  if (desc.usage == Usage::STAGING && desc.bindFlags != 0) return kInvalidArg;
  if ((desc.bindFlags & BIND_DEPTH_STENCIL) && !isDepthInternalFormat(internalFormat)) return kInvalidArg;
  if ((desc.bindFlags & (BIND_RENDER_TARGET | BIND_UNORDERED_ACCESS)) && layout.compressed) return kInvalidArg;
  // A swizzle acts when a shader samples the texture, not on framebuffer writes or image access,
  // so a format that depends on one cannot be a target.
  if ((desc.bindFlags & (BIND_RENDER_TARGET | BIND_UNORDERED_ACCESS)) && hasReadSwizzle(desc.format))
    return kUnsupported;

  DeviceLock hold(*this);
  auto* tex = new Texture(this, desc, depth, is3D ? ResourceDimension::TEXTURE3D : ResourceDimension::TEXTURE2D);
  tex->internalFormat_ = internalFormat;
  if (desc.usage == Usage::STAGING) {
    tex->cpu_.resize(tex->subresourceCount());
    // Subresources are ordered by mip within layer: with 4 mips, mip 1 of layer 2 is entry 9. A
    // volume has one layer, and each of its mips holds all its depth slices.
    for (uint32_t layer = 0; layer < desc.arraySize; ++layer)
      for (uint32_t mip = 0; mip < desc.mipLevels; ++mip)
        tex->cpu_[mip + layer * desc.mipLevels].resize(
            size_t(formatSlicePitch(desc.format, tex->mipWidth(mip), tex->mipHeight(mip))) * tex->mipDepth(mip));
  } else {
    GLsizei w = GLsizei(desc.width), h = GLsizei(desc.height);
    if (is3D) {
      tex->target_ = GL_TEXTURE_3D;
    } else if (cube) {
      tex->target_ = desc.arraySize == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_CUBE_MAP_ARRAY;
    } else {
      tex->target_ = desc.arraySize == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
    }
    glCreateTextures(tex->target_, 1, &tex->name_);
    // A plain cube map takes 2D storage with its six faces implied. The 3D call takes the depth of
    // a volume or the layer count of an array, where a cube array counts faces, so two cubes are
    // 12.
    if (tex->target_ == GL_TEXTURE_2D || tex->target_ == GL_TEXTURE_CUBE_MAP)
      glTextureStorage2D(tex->name_, GLsizei(desc.mipLevels), internalFormat, w, h);
    else
      glTextureStorage3D(tex->name_, GLsizei(desc.mipLevels), internalFormat, w, h,
                         GLsizei(is3D ? depth : desc.arraySize));
    if (glGetError() != GL_NO_ERROR) {
      delete tex;
      return kOutOfMemory;
    }
    if (hasReadSwizzle(desc.format)) applyFormatSwizzle(tex->name_, desc.format);
  }
  if (initial) {
    // initial must hold one entry per subresource, in the same mip-within-layer order. Entries
    // without memory are skipped.
    for (uint32_t sub = 0; sub < tex->subresourceCount(); ++sub) {
      if (!initial[sub].sysMem) continue;
      immediateContext()->uploadInitial(tex, sub, nullptr, initial[sub].sysMem, initial[sub].sysMemPitch,
                                        initial[sub].sysMemSlicePitch);
    }
  }
  *out = tex;
  return kOk;
}

Result Device::createTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Texture** texture) {
  return makeTexture(desc, 1, false, initial, texture);
}

Result Device::createTexture3D(const Texture3DDesc& desc, const SubresourceData* initial, Texture** texture) {
  Texture2DDesc d;
  d.width = desc.width;
  d.height = desc.height;
  d.mipLevels = desc.mipLevels;
  // A volume is a single layer; its depth travels as a separate argument.
  d.arraySize = 1;
  d.format = desc.format;
  d.usage = desc.usage;
  d.bindFlags = desc.bindFlags;
  d.cpuAccessFlags = desc.cpuAccessFlags;
  d.miscFlags = desc.miscFlags;
  return makeTexture(d, desc.depth, true, initial, texture);
}

}  // namespace platform::gpu
