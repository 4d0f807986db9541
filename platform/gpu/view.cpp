/*
 * Creates the views through which shaders and framebuffers reach buffers and textures. Each
 * creation function checks the bind flag, fills in a default description when none is given, and
 * validates format and range before handing out the view. Buffer views carry just a byte range.
 * Texture views either borrow the texture's own GL name or own a GL texture view of a part of it,
 * and ownsTexture_ records which. The reference a view takes on its resource keeps a borrowed name
 * alive as long as the view.
 */
#include "platform/gpu/view.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_view.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"
#include "platform/gpu/unordered_access_view.h"

namespace platform::gpu {

View::View(Device* device, Resource* resource) : Object(device), resource_(resource), id_(device->nextViewId()) {
  resource_->addRef();
}

View::~View() {
  // The resource reference is released last, since that may destroy the texture whose storage and
  // name the view has been using.
  device()->forgetView(id_);
  if (ownsTexture_) glDeleteTextures(1, &glTexture_);
  resource_->release();
}

void View::labelGlObject() {
  // A borrowed name belongs to the texture, and labelling it here would overwrite the texture's
  // own label.
  if (ownsTexture_) glObjectLabel(GL_TEXTURE, glTexture_, -1, debugName().c_str());
}

Texture* View::texture() const {
  return resource_->dimension() == ResourceDimension::BUFFER ? nullptr : static_cast<Texture*>(resource_);
}

Buffer* View::buffer() const {
  return resource_->dimension() == ResourceDimension::BUFFER ? static_cast<Buffer*>(resource_) : nullptr;
}

namespace {

// The GL internal format a view of `tex` in `format` reads: a depth texture is always read as
// depth, whatever colour name the view gives its format.
GLenum viewInternalFormat(const Texture& tex, Format format) {
  if (isDepthInternalFormat(tex.glInternalFormat())) return tex.glInternalFormat();
  if (format == Format::UNKNOWN) return tex.glInternalFormat();
  return glFormatOf(format).internalFormat;
}

bool compatible(const Texture& tex, Format viewFormat) {
  // UNKNOWN stands for the texture's own format, which cannot be read when it is typeless.
  if (viewFormat == Format::UNKNOWN) return !formatLayout(tex.format()).typeless;
  FormatLayout a = formatLayout(tex.format()), b = formatLayout(viewFormat);
  // The view format must be fully typed and match the texture in block size, compression and depth
  // class: a 4-byte colour format can be viewed as another 4-byte colour format, but not as an
  // 8-byte one.
  return b.blockWidth != 0 && !b.typeless && a.bytesPerBlock == b.bytesPerBlock && a.compressed == b.compressed &&
         a.depth == b.depth;
}

// A GL texture view of part of `tex`; returns 0 when GL refuses it.
GLuint makeTextureView(const Texture& tex, GLenum target, GLenum internalFormat, uint32_t minLevel,
                       uint32_t levels, uint32_t minLayer, uint32_t layers) {
  GLuint name = 0;
  // glTextureView needs a name that has no target yet, so the name comes from glGenTextures; one
  // from glCreateTextures would already have its target and be refused.
  glGenTextures(1, &name);
  glTextureView(name, target, tex.glName(), internalFormat, minLevel, levels, minLayer, layers);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return 0;
  }
  return name;
}

// Raw access counts in 4-byte words, structured buffers in their stride and typed views in the
// size of the format. bufferRange refuses a result of 0.
uint32_t bufferElementSize(const Buffer& b, Format format, bool raw) {
  if (raw) return 4;
  if (b.desc().miscFlags & RESOURCE_MISC_BUFFER_STRUCTURED) return b.desc().structureByteStride;
  return formatLayout(format).bytesPerBlock;
}

// The byte range of elements [first, first + count) (count 0: to the end); false when it does not
// lie inside the buffer.
bool bufferRange(const Buffer& b, uint32_t first, uint32_t count, uint32_t elementSize, uint32_t& offset,
                 uint32_t& size) {
  if (elementSize == 0) return false;
  // With 64 bytes, 4-byte elements and first 4, a count of 0 becomes 12, giving offset 16 and size
  // 48. If first lies past the end, the subtraction wraps to a huge count, which the 64-bit sum
  // below turns into a refusal.
  if (count == 0) count = b.desc().byteWidth / elementSize - first;
  uint64_t end = (uint64_t(first) + count) * elementSize;
  if (end > b.desc().byteWidth) return false;
  offset = first * elementSize;
  size = count * elementSize;
  return true;
}

}  // namespace

Result Device::createShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                        ShaderResourceView** view) {
  if (!view || !resource) return kInvalidArg;
  *view = nullptr;
  if (!(resource->bindFlags() & BIND_SHADER_RESOURCE)) return kInvalidArg;
  ShaderResourceViewDesc d;
  GlScope scope(*gl_);
  if (resource->dimension() == ResourceDimension::BUFFER) {
    auto* b = static_cast<Buffer*>(resource);
    if (desc) d = *desc;
    else d.viewDimension = SrvDimension::BUFFER;
    // The raw flag counts only together with the BUFFEREX dimension; on a plain BUFFER view it is
    // ignored.
    bool raw = d.viewDimension == SrvDimension::BUFFEREX && (d.flags & BUFFEREX_SRV_FLAG_RAW);
    uint32_t offset = 0, size = 0;
    if (!bufferRange(*b, d.firstElement, d.numElements, bufferElementSize(*b, d.format, raw), offset, size))
      return kInvalidArg;
    auto* v = new ShaderResourceView(this, resource, d);
    v->byteOffset_ = offset;
    v->byteSize_ = size;
    *view = v;
    return kOk;
  }
  auto* t = static_cast<Texture*>(resource);
  if (desc) {
    d = *desc;
  } else {
    // Without a description the view takes the texture's own format and shape. arraySize counts
    // layers, so a cube texture with 6 is a single cube and one with more is a cube array.
    d.format = t->format();
    d.viewDimension = t->is3D() ? SrvDimension::TEXTURE3D
                      : (t->desc2D().miscFlags & RESOURCE_MISC_TEXTURECUBE)
                          ? (t->arraySize() == 6 ? SrvDimension::TEXTURECUBE : SrvDimension::TEXTURECUBEARRAY)
                          : (t->arraySize() == 1 ? SrvDimension::TEXTURE2D : SrvDimension::TEXTURE2DARRAY);
    d.arraySize = t->arraySize();
  }
  if (!compatible(*t, d.format)) return kInvalidArg;
  // ~0u means the levels left from mostDetailedMip on: 10 levels starting at 3 leave 7. When the
  // start is out of range this subtraction wraps, but the first test below then refuses the view.
  uint32_t levels = d.mipLevels == ~0u ? t->mipLevels() - d.mostDetailedMip : d.mipLevels;
  if (d.mostDetailedMip >= t->mipLevels() || levels == 0 || d.mostDetailedMip + levels > t->mipLevels())
    return kInvalidArg;
  GLenum target = 0;
  uint32_t firstLayer = 0, layers = 1;
  switch (d.viewDimension) {
    case SrvDimension::TEXTURE2D: target = GL_TEXTURE_2D; break;
    case SrvDimension::TEXTURE2DARRAY:
      target = GL_TEXTURE_2D_ARRAY;
      firstLayer = d.firstArraySlice;
      layers = d.arraySize == ~0u ? t->arraySize() - firstLayer : d.arraySize;
      break;
    case SrvDimension::TEXTURE3D: target = GL_TEXTURE_3D; break;
    case SrvDimension::TEXTURECUBE: target = GL_TEXTURE_CUBE_MAP; layers = 6; break;
    case SrvDimension::TEXTURECUBEARRAY:
      target = GL_TEXTURE_CUBE_MAP_ARRAY;
      firstLayer = d.firstArraySlice;
      layers = d.arraySize;
      break;
    default: return kInvalidArg;
  }
  // A volume can only be viewed as a volume, and a layered texture never as one.
  if ((target == GL_TEXTURE_3D) != t->is3D()) return kInvalidArg;
  if (!t->is3D() && (layers == 0 || firstLayer + layers > t->arraySize())) return kInvalidArg;
  // A staging texture has only CPU memory, so there is no GL texture to view.
  if (t->usage() == Usage::STAGING) return kInvalidArg;
  GLenum internalFormat = viewInternalFormat(*t, d.format);
  auto* v = new ShaderResourceView(this, resource, d);
  v->format_ = d.format;
  v->glTarget_ = target;
  v->glFormat_ = internalFormat;
  const Format readFormat = d.format == Format::UNKNOWN ? t->format() : d.format;
  // The texture's own name will do only when the view matches it in target, format, levels and
  // layers. Swizzling is compared too because it is state of the GL name: a view that reads
  // differently needs a name of its own.
  bool whole = target == t->glTarget() && internalFormat == t->glInternalFormat() && d.mostDetailedMip == 0 &&
               levels == t->mipLevels() && (t->is3D() || layers == t->arraySize()) &&
               hasReadSwizzle(readFormat) == hasReadSwizzle(t->format());
  // These two formats read the stencil part of a depth-stencil texture. That choice is a parameter
  // of the GL name, so setting it on the shared one would switch depth readers to stencil as well;
  // such a view therefore gets its own name even when it covers the whole texture.
  bool stencilView = d.format == Format::X24_TYPELESS_G8_UINT || d.format == Format::X32_TYPELESS_G8X24_UINT;
  if (whole && !stencilView) {
    v->glTexture_ = t->glName();
  } else {
    // GL treats a volume as having a single layer, so its view passes layer 0 and count 1.
    v->glTexture_ = makeTextureView(*t, target, internalFormat, d.mostDetailedMip, levels, t->is3D() ? 0 : firstLayer,
                                    t->is3D() ? 1 : layers);
    if (!v->glTexture_) {
      delete v;
      return kInvalidArg;
    }
    v->ownsTexture_ = true;
    if (stencilView) glTextureParameteri(v->glTexture_, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
    // The new name has its own swizzle state and does not take over what was set on the texture.
    applyFormatSwizzle(v->glTexture_, readFormat);
  }
  *view = v;
  return kOk;
}

namespace {

// Shared by render-target and depth views: one mip level, one layer or a layered range.
bool setTargetRange(Texture& t, Format format, uint32_t mip, bool arrayed, uint32_t first, uint32_t count,
                    GLuint& glTexture, bool& owns, GLenum& glFormat, uint32_t& level, uint32_t& firstLayer,
                    uint32_t& layerCount) {
  if (mip >= t.mipLevels()) return false;
  // For a volume the depth slices of the chosen mip play the part of layers: a depth of 16 leaves
  // 4 slices at mip 2.
  uint32_t total = t.is3D() ? t.mipDepth(mip) : t.arraySize();
  // A view that is not arrayed covers layer 0, whatever range its description carries.
  if (!arrayed) {
    first = 0;
    count = 1;
  }
  if (count == ~0u) count = total - first;
  if (count == 0 || first + count > total) return false;
  GLenum internalFormat = viewInternalFormat(t, format);
  glFormat = internalFormat;
  bool sameFormat = internalFormat == t.glInternalFormat();
  bool wholeLayers = first == 0 && count == total;
  // A framebuffer can attach one layer or all layers of a texture directly, so these cases borrow
  // its name. Several layers short of the total, or another format, need a texture view.
  if (sameFormat && (count == 1 || wholeLayers)) {
    glTexture = t.glName();
    level = mip;
    firstLayer = first;
    bool layeredTexture = t.is3D() || t.glTarget() != GL_TEXTURE_2D;
    // layerCount tells how to attach: ~0u for all layers at once, 1 for the single layer
    // firstLayer of a layered texture, 0 for a plain 2D texture. In an array of 6, the full range
    // gives ~0u, and layer 3 alone gives 1 with firstLayer 3.
    layerCount = count > 1 ? ~0u : (layeredTexture ? 1 : 0);
    return true;
  }
  if (t.is3D()) return false;   // a volume can only be viewed whole, in its own format
  GLenum target = count == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
  glTexture = makeTextureView(t, target, internalFormat, mip, 1, first, count);
  if (!glTexture) return false;
  owns = true;
  // The texture view holds only the chosen mip and layers, so numbering starts again at 0. Layers
  // 3 and 4 at mip 2 become layers 0 and 1 at level 0, attached together through ~0u.
  level = 0;
  firstLayer = 0;
  layerCount = count == 1 ? 0 : ~0u;
  return true;
}

}  // namespace

Result Device::createRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** view) {
  if (!view || !resource) return kInvalidArg;
  *view = nullptr;
  if (resource->dimension() == ResourceDimension::BUFFER || !(resource->bindFlags() & BIND_RENDER_TARGET))
    return kInvalidArg;
  auto* t = static_cast<Texture*>(resource);
  RenderTargetViewDesc d;
  if (desc) {
    d = *desc;
  } else {
    d.format = t->format();
    d.viewDimension = t->is3D() ? RtvDimension::TEXTURE3D
                                : (t->arraySize() > 1 ? RtvDimension::TEXTURE2DARRAY : RtvDimension::TEXTURE2D);
    d.arraySize = ~0u;
  }
  // Depth formats belong to depth-stencil views, and a format read through a swizzle cannot be
  // rendered to because the swizzle does not apply to writes.
  if (!compatible(*t, d.format) || formatLayout(d.format == Format::UNKNOWN ? t->format() : d.format).depth ||
      hasReadSwizzle(d.format))
    return kInvalidArg;
  GlScope scope(*gl_);
  // The view is built before its range is checked because setTargetRange writes straight into its
  // fields. On failure, deleting it also gives back the reference its constructor took on the
  // resource.
  auto* v = new RenderTargetView(this, resource, d);
  v->format_ = d.format == Format::UNKNOWN ? t->format() : d.format;
  // A volume counts as arrayed, so firstArraySlice and arraySize select its depth slices.
  bool arrayed = d.viewDimension == RtvDimension::TEXTURE2DARRAY || d.viewDimension == RtvDimension::TEXTURE3D;
  if ((d.viewDimension == RtvDimension::TEXTURE3D) != t->is3D() ||
      !setTargetRange(*t, d.format, d.mipSlice, arrayed, d.firstArraySlice, d.arraySize, v->glTexture_,
                      v->ownsTexture_, v->glFormat_, v->level_, v->firstLayer_, v->layerCount_)) {
    delete v;
    return kInvalidArg;
  }
  *view = v;
  return kOk;
}

Result Device::createDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** view) {
  if (!view || !resource) return kInvalidArg;
  *view = nullptr;
  // Volumes are refused here along with buffers.
  if (resource->dimension() != ResourceDimension::TEXTURE2D || !(resource->bindFlags() & BIND_DEPTH_STENCIL))
    return kInvalidArg;
  auto* t = static_cast<Texture*>(resource);
  DepthStencilViewDesc d;
  if (desc) {
    d = *desc;
  } else {
    d.format = t->format();
    d.viewDimension = t->arraySize() > 1 ? DsvDimension::TEXTURE2DARRAY : DsvDimension::TEXTURE2D;
    d.arraySize = ~0u;
  }
  if (d.format != Format::UNKNOWN && !formatLayout(d.format).depth) return kInvalidArg;
  GlScope scope(*gl_);
  auto* v = new DepthStencilView(this, resource, d);
  v->format_ = d.format == Format::UNKNOWN ? t->format() : d.format;
  // Passing UNKNOWN instead of d.format keeps the texture's own GL format, so a separate texture
  // view is made only for a partial range of several layers. The requested format is still kept in
  // format_.
  if (!setTargetRange(*t, Format::UNKNOWN, d.mipSlice, d.viewDimension == DsvDimension::TEXTURE2DARRAY,
                      d.firstArraySlice, d.arraySize, v->glTexture_, v->ownsTexture_, v->glFormat_, v->level_,
                      v->firstLayer_, v->layerCount_)) {
    delete v;
    return kInvalidArg;
  }
  *view = v;
  return kOk;
}

Result Device::createUnorderedAccessView(Resource* resource, const UnorderedAccessViewDesc* desc,
                                         UnorderedAccessView** view) {
  if (!view || !resource) return kInvalidArg;
  *view = nullptr;
  if (!(resource->bindFlags() & BIND_UNORDERED_ACCESS)) return kInvalidArg;
  UnorderedAccessViewDesc d;
  GlScope scope(*gl_);
  if (resource->dimension() == ResourceDimension::BUFFER) {
    auto* b = static_cast<Buffer*>(resource);
    // Without a description only the dimension is set here; the range and format stay at the
    // defaults of the description type.
    if (desc) d = *desc;
    else d.viewDimension = UavDimension::BUFFER;
    if (d.viewDimension != UavDimension::BUFFER) return kInvalidArg;
    uint32_t offset = 0, size = 0;
    if (!bufferRange(*b, d.firstElement, d.numElements,
                     bufferElementSize(*b, d.format, (d.flags & BUFFER_UAV_FLAG_RAW) != 0), offset, size))
      return kInvalidArg;
    auto* v = new UnorderedAccessView(this, resource, d);
    v->byteOffset_ = offset;
    v->byteSize_ = size;
    *view = v;
    return kOk;
  }
  auto* t = static_cast<Texture*>(resource);
  if (desc) {
    d = *desc;
  } else {
    d.format = t->format();
    d.viewDimension = t->is3D() ? UavDimension::TEXTURE3D
                                : (t->arraySize() > 1 ? UavDimension::TEXTURE2DARRAY : UavDimension::TEXTURE2D);
    d.arraySize = ~0u;
  }
  if (!compatible(*t, d.format) || hasReadSwizzle(d.format) || d.mipSlice >= t->mipLevels()) return kInvalidArg;
  auto* v = new UnorderedAccessView(this, resource, d);
  v->format_ = d.format == Format::UNKNOWN ? t->format() : d.format;
  // The view borrows the texture's name even for a single mip or another format, because a GL
  // image binding takes level, layer and format itself. ownsTexture_ is left alone, so the
  // destructor does not delete the name.
  v->glTexture_ = t->glName();
  v->glTarget_ = t->glTarget();
  v->glFormat_ = glFormatOf(v->format_).internalFormat;
  v->level_ = d.mipSlice;
  // Depth shrinks with each mip while the array size does not, so the total is taken at the viewed
  // level.
  uint32_t total = t->is3D() ? t->mipDepth(d.mipSlice) : t->arraySize();
  if (d.viewDimension == UavDimension::TEXTURE2D) {
    v->firstLayer_ = 0;
    // As in setTargetRange, 1 picks a single layer out of several and 0 marks a texture without
    // layers.
    v->layerCount_ = total > 1 ? 1 : 0;
  } else {
    uint32_t count = d.arraySize == ~0u ? total - d.firstArraySlice : d.arraySize;
    if (count == 0 || d.firstArraySlice + count > total) {
      delete v;
      return kInvalidArg;
    }
    // GL binds one layer or all of them.
    v->firstLayer_ = d.firstArraySlice;
    v->layerCount_ = count == total ? ~0u : 1;
  }
  *view = v;
  return kOk;
}

}  // namespace platform::gpu
