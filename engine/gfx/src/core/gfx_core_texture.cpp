/*
 * Creates, wraps, resizes and describes native textures. The create1D, create2D and create3D calls
 * funnel into createNative and then record the description for their dimension, which the
 * accessors later read through dimension_. Built-in textures are made by the device as separate
 * objects, whose native handle copyFrom then moves into this one. flags_ holds the data size along
 * with the reference and loader marks, and the reference mark decides whether releaseNative
 * destroys the handle. An owned handle has to be released before the destructor runs.
 */
#include "zu/gfx/texture.h"

#include <algorithm>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/random.h"
#include "zu/gfx/device.h"

namespace {

// Translates the engine's bind, misc and usage flags into native usage bits.
uint32_t usageBits(uint32_t usage, uint32_t bindFlags, uint32_t miscFlags, bool cubeAllowed) {
  uint32_t bits = 0;
  if (bindFlags & (zuBindFlags::RENDER_TARGET | zuBindFlags::DEPTH_STENCIL)) bits |= zvkTextureUsage::ATTACHMENT_BIT;
  constexpr uint32_t storage = zuBindFlags::SHADER_RESOURCE | zuBindFlags::UNORDERED_ACCESS;
  // Storage needs both flags at once: a texture with UNORDERED_ACCESS but without SHADER_RESOURCE
  // doesn't get the bit.
  if ((bindFlags & storage) == storage) bits |= zvkTextureUsage::STORAGE_BIT;
  // Only 2D creation and resize2D pass cubeAllowed, so the cube flag has no effect on 1D and 3D
  // textures.
  if (cubeAllowed && (miscFlags & zuRESOURCE_MISC_TEXTURECUBE)) bits |= zvkTextureUsage::CUBE_BIT;
  if (usage == zuTextureUsage::STAGING) bits |= zvkTextureUsage::STAGING_BIT;
  return bits;
}

// A layer count of 0 is treated as 1, so that the size below doesn't collapse to zero.
uint32_t layers(uint32_t arrayLayers) { return arrayLayers > 1 ? arrayLayers : 1; }

// Bytes of the whole mip chain, times the layers. Called with height 1 and one mip, it gives the
// row pitch instead, which is how the init data below is filled.
uint32_t dataSize(zvkFormat format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mips, uint32_t arrayLayers) {
  const zvkExtent3D extent{width, height, depth};
  return uint32_t(uint64_t(layers(arrayLayers)) * zvkGetFormatDataSize(format, &extent, mips));
}

zvkCreateTextureArgs textureArgs(zvkFormat format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mips,
                                 uint32_t arrayLayers, uint32_t usage, uint32_t bits) {
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc.code = zvkTEXTURE_DESC_CODE;
  args.desc.format = format;
  args.desc.extent = {width, height, depth};
  args.desc.mipLevels = mips;
  args.desc.arrayLayers = arrayLayers;
  args.desc.usage = bits;
  args.desc.immutable = usage == zuTextureUsage::IMMUTABLE;
  return args;
}

zuTexture2DDesc shaderResource2D(zvkFormat format, uint32_t width, uint32_t height) {
  return {width, height, 1, 1, format, zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
          zuBindFlags::SHADER_RESOURCE, 0, 0, nullptr};
}

}  // namespace

// Fires when an owned handle is still held at destruction; references and empty textures pass.
zuTexture::~zuTexture() {
  if (!(isRef() || !texture_))
    zuAssertionFailure("(isRef_ || !texture_) && \"destroyを呼ばずに解放している\"", __FILE__, __LINE__);
}

// A reference merely forgets its handle, since somebody else owns the texture. Nulling the handle
// makes a second call do nothing and lets the asserts in the create calls pass again.
void zuTexture::releaseNative() {
  if (texture_ && !isRef()) {
    if (isLoaderTracked())
      if (zuTextureReleaseListener* loader = zuStonPtr<zuTextureReleaseListener>().get())
        loader->onTextureReleased(this);
    zvkDestroyTexture(texture_);
  }
  texture_ = nullptr;
  flags_ &= ~kIsRef;
}

// ---- Creation from a description --------------------------------------------------------------

zvkStatus zuTexture::createNative(zuDevice* device, const NativeDesc& d, const zuTextureInitData* init) {
  zuDEBUG_ASSERT(!texture_);
  // What is created here is owned, so a reference mark left from earlier use must go, or
  // releaseNative would skip the destroy.
  flags_ &= ~kIsRef;
  zvkCreateTextureArgs args = textureArgs(d.descFormat, d.width, d.height, d.depth, d.mipLevels, d.arrayLayers, d.usage,
                                          usageBits(d.usage, d.bindFlags, d.miscFlags, d.cubeAllowed));
  const uint32_t size = dataSize(d.format, d.width, d.height, d.depth, d.mipLevels, d.arrayLayers);
  // Without init data the native call receives neither a pointer nor a size.
  if (init) {
    args.dataSize = size;
    args.data = init->data;
  }
  args.name = d.name ? d.name : d.defaultName;
  setDataSize(size);
  name_.assign(args.name);
  const zvkStatus status = zvkCreateTexture(device->getZvkInstance(), &args, &texture_);
  // The view starts out covering all mips and layers; setViewRange narrows it.
  range_ = {0, d.mipLevels, 0, d.arrayLayers};
  return status;
}

bool zuTexture::create1D(zuDevice* device, const zuTexture1DDesc& desc, const zuTextureInitData* init) {
  const zvkStatus status = createNative(device,
                                        {desc.format, desc.format, desc.width, 1, 1, desc.mipLevels, desc.arrayLayers,
                                         desc.usage, desc.bindFlags, desc.miscFlags, false, desc.name,
                                         "gfx.core.texture(1D)"},
                                        init);
  desc_.d1 = desc;
  desc_.d1.name = name_.str();
  dimension_ = Dimension::TEXTURE1D;
  return status == zvkSUCCESS;
}

bool zuTexture::create2D(zuDevice* device, const zuTexture2DDesc& desc, const zuTextureInitData* init) {
  // A view format, when given, replaces the storage format in the native description. The recorded
  // description keeps both, so getFormat still returns desc.format.
  const zvkFormat descFormat = desc.viewFormat != zvkFormat::UNDEFINED ? desc.viewFormat : desc.format;
  zuDEBUG_ASSERT(descFormat != zvkFormat::UNDEFINED);
  const zvkStatus status = createNative(device,
                                        {descFormat, desc.format, desc.width, desc.height, 1, desc.mipLevels,
                                         desc.arrayLayers, desc.usage, desc.bindFlags, desc.miscFlags, true, desc.name,
                                         "gfx.core.texture(2D)"},
                                        init);
  desc_.d2 = desc;
  // The stored name must point at this object's own text, because the caller's string may not
  // outlive the call.
  desc_.d2.name = name_.str();
  dimension_ = Dimension::TEXTURE2D;
  return status == zvkSUCCESS;
}

bool zuTexture::create3D(zuDevice* device, const zuTexture3DDesc& desc, const zuTextureInitData* init) {
  const zvkStatus status = createNative(device,
                                        {desc.format, desc.format, desc.width, desc.height, desc.depth, desc.mipLevels,
                                         1, desc.usage, desc.bindFlags, desc.miscFlags, false, desc.name,
                                         "gfx.core.texture(3D)"},
                                        init);
  desc_.d3 = desc;
  desc_.d3.name = name_.str();
  dimension_ = Dimension::TEXTURE3D;
  return status == zvkSUCCESS;
}

// ---- Built-in textures -------------------------------------------------------------------------

void zuTexture::takeOver(const zuGrab<zuTexture>& made, const char* name, bool loaderTracked) {
  if (made) copyFrom(made.get());
  name_.assign(name);
  if (loaderTracked) flags_ |= kLoaderTracked;
}

// Makes a shader-readable texture with one mip and one layer. Null data is allowed and leaves out
// the initial upload.
void zuTexture::create2DWithData(zuDevice* device, zvkFormat format, uint32_t width, uint32_t height, const void* data,
                                 const char* name) {
  zuDEBUG_ASSERT(!texture_);
  const zuTexture2DDesc desc = shaderResource2D(format, width, height);
  // Source pointer, row pitch, then size of the full image: for 32 x 32 RGBA8 that is 128 and
  // 4096. Asking dataSize for the row leaves the layout of each format to the native library.
  const zuTextureInitData init{data, dataSize(format, width, 1, 1, 1, 1), dataSize(format, width, height, 1, 1, 1)};
  takeOver(device->createTexture2D(desc, data ? &init : nullptr), name, true);
}

// The value fills every texel as it lies in memory, so on a little-endian CPU the low byte is red:
// 0xFF0000FF gives opaque red.
void zuTexture::createSolid(zuDevice* device, uint32_t value, const char* name) {
  std::vector<uint32_t> texels(32 * 32, value);
  create2DWithData(device, zvkFormat::R8G8B8A8_UNORM, 32, 32, texels.data(), name);
}

// Despite the name, this is a 2D texture of height 1, and dimension_ says so. The data must hold
// width texels of four floats, 16 bytes each.
void zuTexture::create1dTone(zuDevice* device, const void* data, uint32_t width) {
  create2DWithData(device, zvkFormat::R32G32B32A32_FLOAT, width, 1, data, "zuTexture.1dTone");
}

void zuTexture::createRandom2D(zuDevice* device) {
  zuDEBUG_ASSERT(!texture_);
  std::vector<uint32_t> texels(32 * 32);
  zuRandom& random = zuRandom::global();
  for (uint32_t& texel : texels) {
    // Declarators are evaluated left to right, so the four draws come in a fixed order; written
    // inside one expression, their order would be unspecified.
    const uint32_t a = random.next(255), b = random.next(255), c = random.next(255), d = random.next(255);
    texel = (a << 24) | (b << 16) | (c << 8) | d;
  }
  const zuTextureInitData init{texels.data(), 32 * 4, 32 * 32 * 4};
  takeOver(device->createTexture2D(shaderResource2D(zvkFormat::R8G8B8A8_UNORM, 32, 32), &init), "zuTexture.random2D",
           true);
}

void zuTexture::createRandom3D(zuDevice* device) {
  zuDEBUG_ASSERT(!texture_);
  constexpr uint32_t kSide = 64;
  // One byte per texel, 64 * 64 * 64 = 262144 in all; the row is then 64 bytes and the slice 4096.
  std::vector<uint8_t> texels(kSide * kSide * kSide);
  zuRandom& random = zuRandom::global();
  for (uint8_t& texel : texels) texel = uint8_t(random.next(255));
  const zuTexture3DDesc desc{kSide, kSide, kSide, 1, zvkFormat::R8_UNORM, zvkFormat::UNDEFINED,
                             zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE, 0, 0, nullptr};
  const zuTextureInitData init{texels.data(), kSide, kSide * kSide};
  takeOver(device->createTexture3D(desc, &init), "zuTexture.random3D", true);
}

// Makes a CPU-writable texture that starts out zero-filled. It skips takeOver, so the name and
// flags are those of the object the device made.
void zuTexture::createDynamic2D(zuDevice* device, zvkFormat format, uint32_t width, uint32_t height) {
  zuDEBUG_ASSERT(!texture_);
  zuTexture2DDesc desc = shaderResource2D(format, width, height);
  desc.usage = zuTextureUsage::DYNAMIC;
  desc.cpuAccessFlags = zuCPU_ACCESS_WRITE;
  std::vector<uint8_t> zeros(dataSize(format, width, height, 1, 1, 1), 0);
  const zuTextureInitData init{zeros.data(), dataSize(format, width, 1, 1, 1, 1), uint32_t(zeros.size())};
  zuGrab<zuTexture> made = device->createTexture2D(desc, &init);
  if (made) copyFrom(made.get());
}

// ---- Wrapping and taking over ------------------------------------------------------------------

void zuTexture::createFromZvkTexture(zuDevice* device, zvkTextureData* texture, bool isRef, bool loaderTracked,
                                     const char* name) {
  if (!(device && texture)) {
    zuAssertionFailure("device && texture", __FILE__, __LINE__);
    return;
  }
  const zvkTextureDesc* zdesc = zvkGetTextureDesc(texture);
  if (!zdesc) return;
  name_.assign(name);
  const bool attachment = zdesc->usage & zvkTextureUsage::ATTACHMENT_BIT;
  // Either kind of attachment is recorded as a render target, because the native bit doesn't tell
  // colour from depth.
  const uint32_t bind = attachment ? (zuBindFlags::RENDER_TARGET | zuBindFlags::SHADER_RESOURCE)
                                   : zuBindFlags::SHADER_RESOURCE;
  const uint32_t misc = (zdesc->usage & zvkTextureUsage::CUBE_BIT) ? zuRESOURCE_MISC_TEXTURECUBE : 0;
  uint32_t size;
  desc_ = {};
  // Depth 0 or 1 is described as 2D, so a native 1D texture also ends up here with its own height.
  // From depth 2 on it is 3D, which carries no layer count.
  if (zdesc->extent.depth < 2) {
    desc_.d2 = {zdesc->extent.width, zdesc->extent.height, zdesc->mipLevels, zdesc->arrayLayers, zdesc->format,
                zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT, bind, 0, misc, name_.str()};
    size = dataSize(zdesc->format, zdesc->extent.width, zdesc->extent.height, 1, zdesc->mipLevels, zdesc->arrayLayers);
    dimension_ = Dimension::TEXTURE2D;
  } else {
    desc_.d3 = {zdesc->extent.width, zdesc->extent.height, zdesc->extent.depth, zdesc->mipLevels, zdesc->format,
                zvkFormat::UNDEFINED, zuTextureUsage::DEFAULT, bind, 0, misc, name_.str()};
    size = dataSize(zdesc->format, zdesc->extent.width, zdesc->extent.height, zdesc->extent.depth, zdesc->mipLevels, 1);
    dimension_ = Dimension::TEXTURE3D;
  }
  // Assigns the whole word, replacing earlier marks; the mask keeps a large size from spilling
  // into the flag bits.
  flags_ = (size & kSizeMask) | (isRef ? kIsRef : 0) | (loaderTracked ? kLoaderTracked : 0);
  texture_ = texture;
}

// A move rather than a copy, in spite of the name: the handle and its ownership mark pass to this
// object, and other is left without a texture but with its description and name. This object must
// be empty beforehand and other must not be null.
void zuTexture::copyFrom(zuTexture* other) {
  zuDEBUG_ASSERT(!texture_);
  range_ = other->range_;
  texture_ = other->texture_;
  flags_ = other->flags_;
  dimension_ = other->dimension_;
  name_ = other->name_;
  // Only the description that matches the dimension is carried over, with its name pointed at this
  // object's text instead of the other's.
  desc_ = {};
  switch (dimension_) {
    case Dimension::TEXTURE1D: desc_.d1 = other->desc_.d1; desc_.d1.name = name_.str(); break;
    case Dimension::TEXTURE2D: desc_.d2 = other->desc_.d2; desc_.d2.name = name_.str(); break;
    case Dimension::TEXTURE3D: desc_.d3 = other->desc_.d3; desc_.d3.name = name_.str(); break;
    case Dimension::NONE: break;
  }
  other->flags_ &= ~kIsRef;
  other->texture_ = nullptr;
}

// ---- Resizing ----------------------------------------------------------------------------------

void zuTexture::resize(zuDevice* device, uint32_t width, uint32_t height) {
  zuDEBUG_ASSERT(texture_);
  // A reference doesn't own its texture and so may not destroy it; the call then changes nothing.
  if (isRef()) return;
  if (texture_) zvkDestroyTexture(texture_);
  // Has to be null before the create calls, which assert that no texture is held.
  texture_ = nullptr;
  // The create re-interns the name; keep the text alive across it.
  const zuInternedString name = name_;
  switch (dimension_) {
    case Dimension::TEXTURE1D: {
      zuTexture1DDesc desc = desc_.d1;
      desc.width = width;
      desc.name = name.str();
      create1D(device, desc, nullptr);
      break;
    }
    case Dimension::TEXTURE2D: {
      zuTexture2DDesc desc = desc_.d2;
      desc.width = width;
      desc.height = height;
      desc.name = name.str();
      create2D(device, desc, nullptr);
      break;
    }
    case Dimension::TEXTURE3D: {
      zuTexture3DDesc desc = desc_.d3;
      desc.width = width;
      desc.height = height;
      desc.name = name.str();
      create3D(device, desc, nullptr);
      break;
    }
    default:
      zuLogError("<DEBUG_ASSERT> false");
      break;
  }
  zuDEBUG_ASSERT(texture_);
}

// Resizes through the native call and keeps the same handle, whereas resize makes a new one. It
// works for 2D textures only, and returns the native status.
zvkStatus zuTexture::resize2D(uint32_t width, uint32_t height) {
  if (!zuDEBUG_ASSERT(dimension_ == Dimension::TEXTURE2D)) return zvkERROR_INVALID_OP;
  zuTexture2DDesc& desc = desc_.d2;
  desc.width = width;
  desc.height = height;
  // Same choice of format as in create2D, so the resized texture keeps the format it was created
  // with.
  const zvkFormat descFormat = desc.viewFormat != zvkFormat::UNDEFINED ? desc.viewFormat : desc.format;
  const zvkCreateTextureArgs args = textureArgs(descFormat, width, height, 1, desc.mipLevels, desc.arrayLayers,
                                                desc.usage, usageBits(desc.usage, desc.bindFlags, desc.miscFlags, true));
  setDataSize(dataSize(desc.format, width, height, 1, desc.mipLevels, desc.arrayLayers));
  return zvkResizeTexture(&args, texture_);
}

// ---- Accessors ---------------------------------------------------------------------------------

namespace {
// Runs the getter for the current dimension, so only the description that was filled in is read.
// The type of the last argument sets the return type: 1u makes it uint32_t. A texture that was
// never created logs an error and yields that fallback.
template <class F1, class F2, class F3, class R>
R byDimension(zuTexture::Dimension d, F1 one, F2 two, F3 three, R none) {
  switch (d) {
    case zuTexture::Dimension::TEXTURE1D: return one();
    case zuTexture::Dimension::TEXTURE2D: return two();
    case zuTexture::Dimension::TEXTURE3D: return three();
    default:
      zuLogError("<DEBUG_ASSERT> false");
      return none;
  }
}
}  // namespace

uint32_t zuTexture::getWidth() const {
  return byDimension(dimension_, [&] { return desc_.d1.width; }, [&] { return desc_.d2.width; },
                     [&] { return desc_.d3.width; }, 1u);
}
uint32_t zuTexture::getHeight() const {
  return byDimension(dimension_, [] { return 1u; }, [&] { return desc_.d2.height; }, [&] { return desc_.d3.height; },
                     1u);
}
// 1D and 2D textures answer 1, so width * height * depth holds for each dimension.
uint32_t zuTexture::getDepth() const {
  return byDimension(dimension_, [] { return 1u; }, [] { return 1u; }, [&] { return desc_.d3.depth; }, 1u);
}
uint32_t zuTexture::getArrayLayers() const {
  return byDimension(dimension_, [&] { return desc_.d1.arrayLayers; }, [&] { return desc_.d2.arrayLayers; },
                     [] { return 1u; }, 1u);
}
// Clamps the request to what exists and keeps at least one mip and one layer. With 5 mips, base 3
// and count 10 become mips 3 and 4; base 9 becomes 4 with a count of 1; a count of 0 becomes 1.
void zuTexture::setViewRange(uint32_t baseMip, uint32_t mipCount, uint32_t baseLayer, uint32_t layerCount) {
  // The lower bound of 1 keeps levels - 1 and layers - 1 from wrapping around when a description
  // says 0.
  const uint32_t levels = std::max(getMipLevels(), 1u), layers = std::max(getArrayLayers(), 1u);
  range_.baseMip = std::min(baseMip, levels - 1);
  // Uses the base already clamped above, so the subtraction can't go below 1.
  range_.mipCount = std::max(std::min(mipCount, levels - range_.baseMip), 1u);
  range_.baseLayer = std::min(baseLayer, layers - 1);
  range_.layerCount = std::max(std::min(layerCount, layers - range_.baseLayer), 1u);
}

uint32_t zuTexture::getMipLevels() const {
  return byDimension(dimension_, [&] { return desc_.d1.mipLevels; }, [&] { return desc_.d2.mipLevels; },
                     [&] { return desc_.d3.mipLevels; }, 1u);
}
zvkFormat zuTexture::getFormat() const {
  return byDimension(dimension_, [&] { return desc_.d1.format; }, [&] { return desc_.d2.format; },
                     [&] { return desc_.d3.format; }, zvkFormat::UNDEFINED);
}
