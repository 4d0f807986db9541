// The kit device's objects: construction and destruction, the shader cache, resource creation, maps,
// the memory counters and the host-frame records. Pipeline state, draws and dispatch are in
// device_state.cpp.

#include "spark/spfxengine/src/engine/device/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/device/gpu_references.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"
#include "platform/gpu/unordered_access_view.h"

namespace SPFXEngine::DirectX11 {

namespace gpu = platform::gpu;

namespace {

// A resource on the kit's memory; when there is no room for it, the graphics objects it was to hold
// are let go.
template <class T, class... Objects>
T* madeOrReleased(T* made, Objects*... objects) {
  // The pointers arrive by value, so after a failure the caller's own copies still hold the old
  // addresses and must not be used. On success nothing is released: the made object has taken the
  // references over.
  if (!made) (releaseObject(objects), ...);
  return made;
}

// Sizes the counters take: a resource whose bytes do not fit is not made.
bool fitsCounter(uint64_t bytes) { return bytes <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()); }

// Compute texture formats by format index: the texture's, its view's and its unordered-access view's,
// and the bytes of one texel.
struct ComputeFormatRow {
  // The three formats differ only where the texture is typeless: the last row is sampled as UNORM
  // but written as UINT, which DirectX 11 allows on one texture only when its own format is
  // typeless.
  gpu::Format texture, view, access;
  uint32_t texelBytes;
};
// The value of ComputeFormat is the row number, so the rows must stay in the order of that
// enumeration.
constexpr ComputeFormatRow kComputeFormats[] = {
    {gpu::Format::R16G16B16A16_FLOAT, gpu::Format::R16G16B16A16_FLOAT, gpu::Format::R16G16B16A16_FLOAT, 8},
    {gpu::Format::R16_FLOAT, gpu::Format::R16_FLOAT, gpu::Format::R16_FLOAT, 2},
    {gpu::Format::R8G8B8A8_TYPELESS, gpu::Format::R8G8B8A8_UNORM, gpu::Format::R8G8B8A8_UINT, 4},
};

}  // namespace

// Gives a typeless format one that a shader view can use; a format that is not listed comes back
// unchanged. For the two combined depth-stencil layouts, the result reads the depth part and
// leaves the stencil bits out.
gpu::Format typedFormatOf(gpu::Format format) {
  switch (format) {
    case gpu::Format::R32G32B32A32_TYPELESS: return gpu::Format::R32G32B32A32_FLOAT;
    case gpu::Format::R16G16B16A16_TYPELESS: return gpu::Format::R16G16B16A16_FLOAT;
    case gpu::Format::R32G32_TYPELESS: return gpu::Format::R32G32_FLOAT;
    case gpu::Format::R32G8X24_TYPELESS: return gpu::Format::R32_FLOAT_X8X24_TYPELESS;
    case gpu::Format::R10G10B10A2_TYPELESS: return gpu::Format::R10G10B10A2_UNORM;
    case gpu::Format::R8G8B8A8_TYPELESS: return gpu::Format::R8G8B8A8_UNORM;
    case gpu::Format::R16G16_TYPELESS: return gpu::Format::R16G16_FLOAT;
    case gpu::Format::R32_TYPELESS: return gpu::Format::R32_FLOAT;
    case gpu::Format::R24G8_TYPELESS: return gpu::Format::R24_UNORM_X8_TYPELESS;
    case gpu::Format::R16_TYPELESS: return gpu::Format::R16_FLOAT;
    case gpu::Format::B8G8R8A8_TYPELESS: return gpu::Format::B8G8R8A8_UNORM_SRGB;
    default: return format;
  }
}

// Orders the cache keys by their raw bytes. Two descriptions are the same key only when every byte
// agrees, padding included, so the order has no meaning beyond lookup.
bool Device::DescriptionLess::operator()(const sprite_particles::ShaderDescription& a,
                                         const sprite_particles::ShaderDescription& b) const {
  return std::memcmp(&a, &b, sizeof a) < 0;
}

// Takes its own reference to the host device, which the destructor drops. The host device must not
// be null; createDevice checks that. Built-in shaders and textures are not made here but in
// initialise.
Device::Device(const DeviceDescription& description, uint8_t deviceFlag, const KitShaderLibrary& library)
    : shaderPackage_(description.shaderPackage),
      reserved_(description.reserved),
      hostDevice_(description.device),
      deviceFlag_(deviceFlag),
      library_(library),
      colorRecord_(home_),
      depthRecord_(home_) {
  hostDevice_->addRef();
  context_ = hostDevice_->immediateContext();
}

// Lets go in order: first the sources of the two records and all wrappers, then the cached
// shaders, then a forced release pass on home_, and the host device last. The wrappers hold
// objects of that device and were made on home_, so neither may go before them.
Device::~Device() {
  colorRecord_.setSource(nullptr);
  depthRecord_.setSource(nullptr);
  hostState_.release();
  for (BuiltInShader*& shader : builtInShaders_) releaseObject(shader);
  for (BuiltInShader*& shader : flipbookShaders_) releaseObject(shader);
  releaseObject(dither_);
  for (Texture*& texture : builtInTextures_) releaseObject(texture);
  releaseBuiltIns(builtIns_);
  for (auto& [word, state] : depthStencilStates_) releaseObject(state);
  depthStencilStates_.clear();
  {
    std::lock_guard<std::mutex> lock(shaderCacheMutex_);
    // Drops the one reference that registerShader took for each entry. A shader that a caller
    // still holds a reference to outlives the cache.
    for (auto& [description, shader] : shaderCache_) shader->release();
    shaderCache_.clear();
  }
  home_.releasePass(true);
  // No reference was added to the context in the constructor, so it is only forgotten here.
  context_ = nullptr;
  releaseObject(hostDevice_);
}

// Answers null without a host device. The caller still has to run initialise before it asks for
// built-in shaders or textures.
Device* createDevice(const DeviceDescription& description, uint8_t deviceFlag) {
  if (!description.device) return nullptr;
  return new (SPFX_TAG("DirectX11::Device")) Device(description, deviceFlag, kitShaderLibrary());
}

// The acquire-release order makes what other threads wrote before dropping their references
// visible to the thread that deletes. The count is kept in a local, because no member may be read
// after the delete.
int32_t Device::release() {
  int32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// Relaxed order is enough: the caller already holds a reference, so the device cannot go away
// meanwhile.
int32_t Device::addReference() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

// Only the first call does the work. initialiseBuiltIns gets registerPackageShader as a callback
// with this device as its user pointer, so the shaders it reports land in the cache. The wrapping
// must come second, since it reads what that call leaves in builtIns_.
void Device::initialise() {
  if (initialised_) return;
  initialised_ = true;
  initialiseBuiltIns(*hostDevice_, builtIns_, deviceFlag_, shaderPackage_, &Device::registerPackageShader, this,
                     library_);
  wrapBuiltIns();
}

void Device::wrapBuiltIns() {
  const auto wrap = [this](const ShaderObjects& objects) -> BuiltInShader* {
    // A set without a single object keeps its slot null, so builtInShader and flipbookShader can
    // answer null for an index in range.
    if (!objects.inputLayout && !objects.vertex && !objects.geometry && !objects.pixel) return nullptr;
    return new (SPFX_TAG("BuiltInShader")) BuiltInShader(home_, objects);
  };
  for (int i = 0; i < kBuiltInShaders; ++i) builtInShaders_[i] = wrap(builtIns_.builtIn[i]);
  for (int i = 0; i < kFlipbookShaders; ++i) flipbookShaders_[i] = wrap(builtIns_.flipbook[i]);
  const auto wrapTexture = [this](const BuiltInTexture& texture) -> Texture* {
    if (!texture.view) return nullptr;
    gpu::ShaderResourceView* view = texture.view;
    // The view gets a second reference for the wrapper. builtIns_ keeps its own, which
    // releaseBuiltIns drops in the destructor; without this one, the same reference would be
    // dropped twice.
    view->addRef();
    return madeOrReleased(new (SPFX_TAG("Texture")) Texture(home_, view, nullptr, static_cast<int32_t>(texture.bytes)),
                          view);
  };
  dither_ = wrapTexture(builtIns_.dither);
  for (int i = 0; i < 2; ++i) builtInTextures_[i] = wrapTexture(builtIns_.textures[i]);
}

// Takes over the objects of a shader. Whether the wrapper was made or not, the caller's set is
// emptied, because its references now belong to the wrapper or are already gone.
void Device::registerPackageShader(void* user, const sprite_particles::ShaderDescription& description,
                                   ShaderObjects& objects) {
  auto* device = static_cast<Device*>(user);
  Shader* shader = madeOrReleased(new (SPFX_TAG("Shader")) Shader(device->home_, objects), objects.inputLayout,
                                  objects.vertex, objects.geometry, objects.pixel);
  objects = ShaderObjects{};
  if (!shader) return;
  device->registerShader(description, shader);
  // Drops the reference the shader was made with, so that the cache is its only owner. If the
  // description was already cached, the cache took none, and this ends the new shader.
  shader->release();
}

// The first shader registered for a description stays; a later one with the same key is not stored
// and gets no reference from the cache.
void Device::registerShader(const sprite_particles::ShaderDescription& description, Shader* shader) {
  std::lock_guard<std::mutex> lock(shaderCacheMutex_);
  if (shaderCache_.emplace(description, shader).second) shader->addReference();
}

bool Device::findShader(const sprite_particles::ShaderDescription& description, sprite_particles::Shader** shader) {
  if (!shader) return false;
  *shader = nullptr;
  std::lock_guard<std::mutex> lock(shaderCacheMutex_);
  auto found = shaderCache_.find(description);
  if (found == shaderCache_.end()) return false;
  // The reference is added while the lock is held, so the entry cannot be cleared between the
  // lookup and the count. The caller has to release it.
  found->second->addReference();
  *shader = found->second;
  return true;
}

// Builds a new shader each time without looking in the cache; a caller that wants to reuse one
// asks findShader first. On success the caller owns a reference besides the cache's. If the
// description was already registered, the caller gets the new shader while the cache keeps the
// older one.
bool Device::createShader(const sprite_particles::ShaderDescription& description, sprite_particles::Shader** shader) {
  if (!shader) return false;
  *shader = nullptr;
  ShaderObjects objects;
  {
    // Guards the two shared sources while the shader is built from them. The lock ends before
    // registerShader takes the cache's lock, so the two are not held together here.
    std::lock_guard<std::mutex> lock(sourceMutex_);
    if (!createDescribedShader(*hostDevice_, description, vertexSource_, pixelSource_, &objects, library_))
      return false;
  }
  Shader* made = madeOrReleased(new (SPFX_TAG("Shader")) Shader(home_, objects), objects.inputLayout, objects.vertex,
                                objects.geometry, objects.pixel);
  if (!made) return false;
  registerShader(description, made);
  *shader = made;
  return true;
}

// A dynamic buffer can be mapped and rewritten later. Any other is immutable, and in DirectX 11
// such a buffer must get its contents at creation, so initialData is needed when dynamic is false.
// A refusal by the device gives null.
sprite_particles::VertexBuffer* Device::createVertexBuffer(uint32_t size, bool dynamic, const void* initialData) {
  if (!fitsCounter(size)) return nullptr;
  gpu::BufferDesc desc;
  desc.byteWidth = size;
  desc.usage = dynamic ? gpu::Usage::DYNAMIC : gpu::Usage::IMMUTABLE;
  desc.cpuAccessFlags = dynamic ? uint32_t(gpu::CPU_ACCESS_WRITE) : 0u;
  desc.bindFlags = gpu::BIND_VERTEX_BUFFER;
  gpu::SubresourceData initial;
  initial.sysMem = initialData;
  gpu::Buffer* buffer = nullptr;
  if (gpu::failed(hostDevice_->createBuffer(desc, initialData ? &initial : nullptr, &buffer))) return nullptr;
  return madeOrReleased(new (SPFX_TAG("VertexBuffer")) VertexBuffer(home_, buffer, static_cast<int32_t>(size)), buffer);
}

// Follows the same rules as createVertexBuffer for dynamic and initialData; the bind flag and the
// wrapper are what differ.
sprite_particles::IndexBuffer* Device::createIndexBuffer(uint32_t size, bool dynamic, const void* initialData) {
  if (!fitsCounter(size)) return nullptr;
  gpu::BufferDesc desc;
  desc.byteWidth = size;
  desc.usage = dynamic ? gpu::Usage::DYNAMIC : gpu::Usage::IMMUTABLE;
  desc.cpuAccessFlags = dynamic ? uint32_t(gpu::CPU_ACCESS_WRITE) : 0u;
  desc.bindFlags = gpu::BIND_INDEX_BUFFER;
  gpu::SubresourceData initial;
  initial.sysMem = initialData;
  gpu::Buffer* buffer = nullptr;
  if (gpu::failed(hostDevice_->createBuffer(desc, initialData ? &initial : nullptr, &buffer))) return nullptr;
  return madeOrReleased(new (SPFX_TAG("IndexBuffer")) IndexBuffer(home_, buffer, static_cast<int32_t>(size)), buffer);
}

// Wraps a resource the host owns. No reference to the resource itself is added or dropped here;
// the view made for it keeps it alive.
sprite_particles::Texture* Device::createTextureFromResource(void* hostResource) {
  auto* resource = static_cast<gpu::Resource*>(hostResource);
  if (!resource) return nullptr;
  gpu::ShaderResourceView* view = nullptr;
  if (gpu::failed(hostDevice_->createShaderResourceView(resource, nullptr, &view))) {
    // A typeless texture has no format of its own to view it in: view it in the typed one.
    if (resource->dimension() != gpu::ResourceDimension::TEXTURE2D) return nullptr;
    // The cast to a texture is valid only because the dimension was checked just before.
    const gpu::Texture2DDesc& texture = static_cast<gpu::Texture*>(resource)->desc2D();
    gpu::ShaderResourceViewDesc desc;
    desc.format = typedFormatOf(texture.format);
    desc.viewDimension = gpu::SrvDimension::TEXTURE2D;
    desc.mostDetailedMip = 0;
    // Covers the whole mip chain, so the typed view reaches the same levels as the texture.
    desc.mipLevels = texture.mipLevels;
    if (gpu::failed(hostDevice_->createShaderResourceView(resource, &desc, &view))) return nullptr;
  }
  // The byte count is 0, since the host made this memory and not the kit.
  return madeOrReleased(new (SPFX_TAG("Texture")) Texture(home_, view, nullptr, 0), view);
}

// Needs the image only during the call. A refused image gives null, with the reader's reason on
// the error stream.
sprite_particles::Texture* Device::createTextureFromDds(const void* data, uint32_t size) {
  DdsImage image;
  if (!data) return nullptr;
  if (!readDds(*hostDevice_, data, size, &image)) {
    std::fprintf(stderr, "SPFXEngine: DirectX11::Device: no texture from the image: %s\n", image.error.c_str());
    return nullptr;
  }
  releaseObject(image.texture);  // the view keeps it
  // Counts the image without its 128-byte header: 32896 bytes give 32768. A size beyond the
  // int32_t range is held at its maximum, and one of 128 or less counts as 0.
  const int32_t bytes = size > 128 ? static_cast<int32_t>(std::min<uint32_t>(size - 128, INT32_MAX)) : 0;
  return madeOrReleased(new (SPFX_TAG("Texture")) Texture(home_, image.view, nullptr, bytes), image.view);
}

// Makes a single-mip texture that shaders can both sample and write, with one view for each use.
// The depth counts only when volume is true. Null for an unknown format, a size the counters
// cannot take, or a refusal by the device.
Texture* Device::makeComputeTexture(uint32_t width, uint32_t height, uint32_t depth, bool volume,
                                    sprite_particles::ComputeFormat format) {
  const auto index = static_cast<uint32_t>(format);
  if (index >= std::size(kComputeFormats)) return nullptr;
  const ComputeFormatRow& row = kComputeFormats[index];
  // Widening the first factor makes the whole product 64-bit, so that fitsCounter sees the true
  // size: 64 x 64 x 32 texels of 8 bytes give 1048576.
  const uint64_t bytes = uint64_t(width) * height * (volume ? depth : 1) * row.texelBytes;
  if (!fitsCounter(bytes)) return nullptr;

  gpu::Texture* texture = nullptr;
  const uint32_t bind = gpu::BIND_SHADER_RESOURCE | gpu::BIND_UNORDERED_ACCESS;
  gpu::Result made;
  if (volume) {
    gpu::Texture3DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.mipLevels = 1;
    desc.format = row.texture;
    desc.usage = gpu::Usage::DEFAULT;
    desc.bindFlags = bind;
    made = hostDevice_->createTexture3D(desc, nullptr, &texture);
  } else {
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = row.texture;
    desc.usage = gpu::Usage::DEFAULT;
    desc.bindFlags = bind;
    made = hostDevice_->createTexture2D(desc, nullptr, &texture);
  }
  if (gpu::failed(made)) return nullptr;

  gpu::ShaderResourceViewDesc viewDesc;
  viewDesc.format = row.view;
  viewDesc.viewDimension = volume ? gpu::SrvDimension::TEXTURE3D : gpu::SrvDimension::TEXTURE2D;
  viewDesc.mostDetailedMip = 0;
  viewDesc.mipLevels = 1;
  gpu::UnorderedAccessViewDesc accessDesc;
  accessDesc.format = row.access;
  accessDesc.viewDimension = volume ? gpu::UavDimension::TEXTURE3D : gpu::UavDimension::TEXTURE2D;
  accessDesc.mipSlice = 0;
  accessDesc.firstArraySlice = 0;
  // For a volume, the access view's slices are depth slices, and ~0u stands for all of them from
  // the first on.
  accessDesc.arraySize = volume ? ~0u : 1;
  gpu::ShaderResourceView* view = nullptr;
  gpu::UnorderedAccessView* access = nullptr;
  // When the first view fails, the second is not tried and access stays null.
  const bool viewed = !gpu::failed(hostDevice_->createShaderResourceView(texture, &viewDesc, &view)) &&
                      !gpu::failed(hostDevice_->createUnorderedAccessView(texture, &accessDesc, &access));
  // Done before the result is looked at, so both outcomes drop the creation reference. On failure,
  // releasing the view that was made then frees the texture too.
  releaseObject(texture);  // the views keep it
  if (!viewed) {
    releaseObject(view);
    releaseObject(access);
    return nullptr;
  }
  return madeOrReleased(new (SPFX_TAG("Texture")) Texture(home_, view, access, static_cast<int32_t>(bytes)), view,
                        access);
}

sprite_particles::Texture* Device::createComputeTexture2D(uint32_t width, uint32_t height,
                                                          sprite_particles::ComputeFormat format) {
  return makeComputeTexture(width, height, 1, false, format);
}

sprite_particles::Texture* Device::createComputeTexture3D(uint32_t width, uint32_t height, uint32_t depth,
                                                          sprite_particles::ComputeFormat format) {
  return makeComputeTexture(width, height, depth, true, format);
}

// The record is a member of the device: its address does not change, it lives as long as the
// device, and no reference is added here. Any index but 0 gives null.
sprite_particles::Texture* Device::colorRecord(int32_t which) { return which == 0 ? &colorRecord_ : nullptr; }

// Always dynamic, because writeConstantBuffer fills it by mapping. The size is passed on as given,
// and DirectX 11 wants a multiple of 16 for constant buffers.
sprite_particles::ConstantBuffer* Device::createConstantBuffer(uint32_t size) {
  if (!fitsCounter(size)) return nullptr;
  gpu::BufferDesc desc;
  desc.byteWidth = size;
  desc.usage = gpu::Usage::DYNAMIC;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  gpu::Buffer* buffer = nullptr;
  if (gpu::failed(hostDevice_->createBuffer(desc, nullptr, &buffer))) return nullptr;
  return madeOrReleased(new (SPFX_TAG("ConstantBuffer")) ConstantBuffer(home_, buffer, static_cast<int32_t>(size)), buffer);
}

// Discards the old contents of the whole buffer, even when offset is not 0, so the caller must
// write again everything it still needs. An offset equal to the size is refused as well. After a
// pointer that is not null, the buffer must be unmapped; after null, it must not be.
void* Device::mapBuffer(gpu::Buffer* buffer, int32_t size, uint32_t offset) {
  if (offset >= static_cast<uint32_t>(size)) return nullptr;
  gpu::MappedSubresource mapped;
  if (gpu::failed(context_->map(buffer, 0, gpu::Map::WRITE_DISCARD, 0, &mapped)) || !mapped.data) return nullptr;
  return static_cast<uint8_t*>(mapped.data) + offset;
}

// A length below the size leaves the rest undefined after the discard: 64 bytes written to a
// 256-byte buffer leave 192 without a known value. Null data returns before the map, so the old
// contents stay.
void Device::writeBuffer(gpu::Buffer* buffer, int32_t size, const void* data, uint32_t length) {
  if (!data) return;
  void* mapped = mapBuffer(buffer, size, 0);
  if (!mapped) return;
  // Never past the buffer's end, however long the caller says its data is.
  std::memcpy(mapped, data, std::min<uint32_t>(length, static_cast<uint32_t>(size)));
  context_->unmap(buffer, 0);
}

void Device::writeConstantBuffer(sprite_particles::ConstantBuffer* buffer, const void* data, uint32_t length) {
  if (!buffer) return;
  auto* constants = static_cast<ConstantBuffer*>(buffer);
  writeBuffer(constants->buffer(), constants->size(), data, length);
}

void Device::updateConstantBuffer(sprite_particles::ConstantBuffer* buffer, const void* data, uint32_t length) {
  writeConstantBuffer(buffer, data, length);
}

// An element count or stride of 0 is refused, as is a total beyond the counters' range: 1000
// elements of 32 bytes make a buffer of 32000.
sprite_particles::StructuredBuffer* Device::createStructuredBuffer(uint32_t stride, uint32_t count) {
  const uint64_t bytes = uint64_t(stride) * count;
  if (bytes == 0 || !fitsCounter(bytes)) return nullptr;
  gpu::BufferDesc desc;
  desc.byteWidth = static_cast<uint32_t>(bytes);
  desc.usage = gpu::Usage::DEFAULT;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE | gpu::BIND_UNORDERED_ACCESS;
  desc.miscFlags = gpu::RESOURCE_MISC_BUFFER_STRUCTURED;
  desc.structureByteStride = stride;
  gpu::Buffer* buffer = nullptr;
  if (gpu::failed(hostDevice_->createBuffer(desc, nullptr, &buffer))) return nullptr;

  gpu::ShaderResourceViewDesc viewDesc;
  // A structured buffer's views take no format; the element size comes from structureByteStride,
  // and the views count in elements, not bytes.
  viewDesc.format = gpu::Format::UNKNOWN;
  viewDesc.viewDimension = gpu::SrvDimension::BUFFEREX;
  viewDesc.firstElement = 0;
  viewDesc.numElements = count;
  gpu::UnorderedAccessViewDesc accessDesc;
  accessDesc.format = gpu::Format::UNKNOWN;
  accessDesc.viewDimension = gpu::UavDimension::BUFFER;
  accessDesc.firstElement = 0;
  accessDesc.numElements = count;
  gpu::ShaderResourceView* view = nullptr;
  gpu::UnorderedAccessView* access = nullptr;
  // If the first view fails, the second is not tried. All three pointers start as null, so the
  // cleanup can name each of them.
  if (gpu::failed(hostDevice_->createShaderResourceView(buffer, &viewDesc, &view)) ||
      gpu::failed(hostDevice_->createUnorderedAccessView(buffer, &accessDesc, &access))) {
    releaseObject(view);
    releaseObject(access);
    releaseObject(buffer);
    return nullptr;
  }
  // Unlike the compute textures, the wrapper keeps the buffer itself beside its views, so the
  // buffer's reference is handed over and not dropped.
  return madeOrReleased(
      new (SPFX_TAG("StructuredBuffer")) StructuredBuffer(home_, buffer, view, access, static_cast<int32_t>(bytes)),
      buffer, view, access);
}

// Lends the pointer without adding a reference, as the shader lookups below do too. A caller that
// wants to keep it past the device's life has to add one.
sprite_particles::Texture* Device::builtInTexture(int32_t index) {
  return index == 0 || index == 1 ? builtInTextures_[index] : nullptr;
}

sprite_particles::Shader* Device::builtInShader(int32_t family, bool flagB, bool flagC, bool flagD) {
  if (family < 0 || family >= kBuiltInShaders / 8) return nullptr;
  // Eight shaders per family, with the flags as a three-bit number: family 2 with flagB and flagD
  // set gives 16 + 4 + 1 = 21.
  return builtInShaders_[family * 8 + (flagB ? 4 : 0) + (flagC ? 2 : 0) + (flagD ? 1 : 0)];
}

sprite_particles::Shader* Device::flipbookShader(int32_t variant, bool flag) {
  if (variant < 0 || variant >= kFlipbookShaders / 2) return nullptr;
  // Two shaders per variant, the one without the flag first: variant 1 with the flag set gives
  // slot 3.
  return flipbookShaders_[variant * 2 + (flag ? 1 : 0)];
}

// Goes through mapBuffer, so the earlier contents are lost, and the buffer must have been made
// dynamic. Pair it with unmapVertexBuffer before the next draw that reads the buffer.
void* Device::mapVertexBuffer(sprite_particles::VertexBuffer* buffer, uint32_t offset) {
  if (!buffer) return nullptr;
  auto* vertices = static_cast<VertexBuffer*>(buffer);
  return mapBuffer(vertices->buffer(), vertices->size(), offset);
}

void* Device::mapIndexBuffer(sprite_particles::IndexBuffer* buffer, uint32_t offset) {
  if (!buffer) return nullptr;
  auto* indices = static_cast<IndexBuffer*>(buffer);
  return mapBuffer(indices->buffer(), indices->size(), offset);
}

// Call it only after mapVertexBuffer gave a pointer; a null buffer is ignored.
void Device::unmapVertexBuffer(sprite_particles::VertexBuffer* buffer) {
  if (buffer) context_->unmap(static_cast<VertexBuffer*>(buffer)->buffer(), 0);
}

void Device::unmapIndexBuffer(sprite_particles::IndexBuffer* buffer) {
  if (buffer) context_->unmap(static_cast<IndexBuffer*>(buffer)->buffer(), 0);
}

bool Device::supports(int32_t feature) { return feature == 0 || feature == 1; }

int32_t Device::textureBytes() { return home_.bytes(ByteCounter::Textures); }
int32_t Device::vertexBufferBytes() { return home_.bytes(ByteCounter::VertexBuffers); }
int32_t Device::indexBufferBytes() { return home_.bytes(ByteCounter::IndexBuffers); }
int32_t Device::constantBufferBytes() { return home_.bytes(ByteCounter::ConstantBuffers); }

int32_t Device::totalBytes() {
  return constantBufferBytes() + indexBufferBytes() + vertexBufferBytes() + textureBytes();
}

// Puts the host's view into a record that stays the same object, so a pointer from an earlier call
// shows the new source too. A null view takes the source away, as the destructor does.
sprite_particles::Texture* Device::setColorSource(void* hostView) {
  colorRecord_.setSource(static_cast<gpu::ShaderResourceView*>(hostView));
  return &colorRecord_;
}

sprite_particles::Texture* Device::setDepthSource(void* hostView) {
  depthRecord_.setSource(static_cast<gpu::ShaderResourceView*>(hostView));
  return &depthRecord_;
}

// The host records no command buffers of its own for the kit: nothing to do around them.
void Device::preRecord(void*, uint64_t, uint64_t) {}
void Device::postRecord() {}

void Device::offsetQuad(float* vertices) {
  // Pixel centres of this graphics layer sit where the kit's quads expect them: no offset.
  constexpr float kPixelOffsetX = 0.0f;
  constexpr float kPixelOffsetY = 0.0f;
  if (!vertices) return;
  // A vertex is 24 bytes, or 6 floats, with x and y first, so the loop touches floats 0 and 1, 6
  // and 7, 12 and 13, 18 and 19. The array must hold four vertices.
  constexpr int kFloatsPerVertex = 24 / sizeof(float);
  for (int v = 0; v < 4; ++v) {
    vertices[v * kFloatsPerVertex] += kPixelOffsetX;
    vertices[v * kFloatsPerVertex + 1] -= kPixelOffsetY;
  }
}

// Runs the same release pass as the destructor, which always forces it; here the caller decides.
void Device::endFrame(bool force) { home_.releasePass(force); }

}  // namespace SPFXEngine::DirectX11
