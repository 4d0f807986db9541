// The kit device's objects on a headless graphics device: buffers, textures over host resources,
// compute textures and structured buffers with their views, the memory counters, maps, the host-frame
// records and the deferred destruction of released resources.

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "spark/spfxengine/tests/device_test_support.h"
#include "platform/gpu/unordered_access_view.h"

namespace spfx_device_testing {
namespace {

class SpfxDeviceResourcesTest : public SpfxDeviceTest {};

// The four counters as the device reports them.
struct SpfxResourceBytes {
  int32_t textures, vertices, indices, constants;
  // Lets a whole set of counters be compared in one expectation, as the check after each row's
  // release does.
  bool operator==(const SpfxResourceBytes&) const = default;
};

SpfxResourceBytes spfxBytesOf(dx::Device& device) {
  return {device.textureBytes(), device.vertexBufferBytes(), device.indexBufferBytes(), device.constantBufferBytes()};
}

TEST_F(SpfxDeviceResourcesTest, BuffersAreMadeAsAskedAndCountTheirBytes) {
  const uint8_t data[64] = {1, 2, 3};
  // The texture counter already includes the device's built-in textures, so the rows are checked
  // by difference and not by absolute value.
  const SpfxResourceBytes before = spfxBytesOf(*device_);
  struct Row {
    const char* what;
    // A plain function pointer, which lambdas without captures convert to. Each lambda names the
    // base type as its result because the create functions return different resource types.
    sprite_particles::Resource* (*make)(dx::Device&, const void*);
    bool made;
    SpfxResourceBytes added;
  };
  const Row rows[] = {
      {"dynamic vertex buffer", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         return d.createVertexBuffer(96, true, nullptr); }, true, {0, 96, 0, 0}},
      {"immutable vertex buffer", [](dx::Device& d, const void* p) -> sprite_particles::Resource* {
         return d.createVertexBuffer(64, false, p); }, true, {0, 64, 0, 0}},
      {"immutable vertex buffer without data", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         // An immutable buffer cannot be filled later, so creating one without data is refused and
         // no counter moves.
         return d.createVertexBuffer(64, false, nullptr); }, false, {0, 0, 0, 0}},
      {"empty vertex buffer", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         return d.createVertexBuffer(0, true, nullptr); }, false, {0, 0, 0, 0}},
      {"dynamic index buffer", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         return d.createIndexBuffer(48, true, nullptr); }, true, {0, 0, 48, 0}},
      {"immutable index buffer", [](dx::Device& d, const void* p) -> sprite_particles::Resource* {
         return d.createIndexBuffer(32, false, p); }, true, {0, 0, 32, 0}},
      {"constant buffer", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         return d.createConstantBuffer(256); }, true, {0, 0, 0, 256}},
      {"constant buffer of a size not a multiple of 16", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         return d.createConstantBuffer(20); }, false, {0, 0, 0, 0}},
      {"structured buffer", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         // Structured buffers are counted with the constant buffers: 16 bytes x 10 elements = 160.
         return d.createStructuredBuffer(16, 10); }, true, {0, 0, 0, 160}},
      {"structured buffer of no elements", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         return d.createStructuredBuffer(16, 0); }, false, {0, 0, 0, 0}},
      {"compute texture 2-D", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         // 8 x 4 texels of 8 bytes make 256. The volume in the next row is 4 x 4 x 2 texels of 2
         // bytes, 64 in all.
         return d.createComputeTexture2D(8, 4, sprite_particles::ComputeFormat::Rgba16Float); }, true, {256, 0, 0, 0}},
      {"compute texture 3-D", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         return d.createComputeTexture3D(4, 4, 2, sprite_particles::ComputeFormat::R16Float); }, true, {64, 0, 0, 0}},
      {"compute texture of an unknown format", [](dx::Device& d, const void*) -> sprite_particles::Resource* {
         return d.createComputeTexture2D(4, 4, static_cast<sprite_particles::ComputeFormat>(3)); }, false, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sprite_particles::Resource* made = row.make(*device_, data);
    EXPECT_EQ(made != nullptr, row.made);
    const SpfxResourceBytes now = spfxBytesOf(*device_);
    EXPECT_EQ(now.textures - before.textures, row.added.textures);
    EXPECT_EQ(now.vertices - before.vertices, row.added.vertices);
    EXPECT_EQ(now.indices - before.indices, row.added.indices);
    EXPECT_EQ(now.constants - before.constants, row.added.constants);
    EXPECT_EQ(device_->totalBytes(), now.textures + now.vertices + now.indices + now.constants);
    if (made) {
      EXPECT_EQ(made->release(), 0);
    }
    // Passing true destroys released resources at once instead of after the usual wait, so the
    // counters must be back at the start before the next row. For refused rows this shows that
    // nothing was left behind.
    device_->endFrame(true);
    EXPECT_EQ(spfxBytesOf(*device_), before);
  }
}

TEST_F(SpfxDeviceResourcesTest, TypelessFormatsAreViewedInTheirTypedFormat) {
  // The last two pairs pass through unchanged: a typeless format without an entry, and one that is
  // already typed. Note that the blue-first format maps to its sRGB variant while the red-first
  // one does not.
  const std::pair<gpu::Format, gpu::Format> table[] = {
      {gpu::Format::R32G32B32A32_TYPELESS, gpu::Format::R32G32B32A32_FLOAT},
      {gpu::Format::R16G16B16A16_TYPELESS, gpu::Format::R16G16B16A16_FLOAT},
      {gpu::Format::R32G32_TYPELESS, gpu::Format::R32G32_FLOAT},
      {gpu::Format::R32G8X24_TYPELESS, gpu::Format::R32_FLOAT_X8X24_TYPELESS},
      {gpu::Format::R10G10B10A2_TYPELESS, gpu::Format::R10G10B10A2_UNORM},
      {gpu::Format::R8G8B8A8_TYPELESS, gpu::Format::R8G8B8A8_UNORM},
      {gpu::Format::R16G16_TYPELESS, gpu::Format::R16G16_FLOAT},
      {gpu::Format::R32_TYPELESS, gpu::Format::R32_FLOAT},
      {gpu::Format::R24G8_TYPELESS, gpu::Format::R24_UNORM_X8_TYPELESS},
      {gpu::Format::R16_TYPELESS, gpu::Format::R16_FLOAT},
      {gpu::Format::B8G8R8A8_TYPELESS, gpu::Format::B8G8R8A8_UNORM_SRGB},
      {gpu::Format::R8G8_TYPELESS, gpu::Format::R8G8_TYPELESS},
      {gpu::Format::R8G8B8A8_UNORM, gpu::Format::R8G8B8A8_UNORM},
  };
  for (const auto& [typeless, typed] : table) EXPECT_EQ(dx::typedFormatOf(typeless), typed) << int(typeless);

  // On the device: a typeless host texture of four mips gets a view of all four in the typed format,
  // a typed one is viewed in its own format; neither counts bytes.
  const int32_t builtInBytes = device_->textureBytes();
  for (gpu::Format format : {gpu::Format::R8G8B8A8_TYPELESS, gpu::Format::R16G16B16A16_TYPELESS,
                             gpu::Format::R32_TYPELESS, gpu::Format::R8G8B8A8_UNORM}) {
    SCOPED_TRACE(int(format));
    gpu::Texture2DDesc desc;
    desc.width = desc.height = 8;
    desc.mipLevels = 4;
    desc.format = format;
    desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
    gpu::Ref<gpu::Texture> host;
    ASSERT_EQ(gpu_->createTexture2D(desc, nullptr, host.out()), gpu::kOk);
    // The wrapper's view takes its own reference to the host texture, so the texture outlives the
    // host's Ref at the end of the pass while the released wrapper is still queued.
    sprite_particles::Texture* texture = device_->createTextureFromResource(host.get());
    ASSERT_NE(texture, nullptr);
    auto* view = static_cast<gpu::ShaderResourceView*>(texture->shaderResourceView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->format(), dx::typedFormatOf(format));
    EXPECT_EQ(view->resource(), host.get());
    EXPECT_EQ(texture->mipLevelCount(), 4);
    EXPECT_EQ(texture->unorderedAccessView(), nullptr);
    EXPECT_EQ(device_->textureBytes(), builtInBytes);
    texture->release();
  }
  EXPECT_EQ(device_->createTextureFromResource(nullptr), nullptr);
}

TEST_F(SpfxDeviceResourcesTest, ComputeTexturesAreReadAndWrittenThroughTheirViews) {
  struct Row {
    sprite_particles::ComputeFormat format;
    gpu::Format texture, view, access;
    // Texels times texel size: 8 texels of 8, 2 or 4 bytes give 64, 16 or 32, and three slices
    // give three times that.
    int32_t bytes2D, bytes3D;  // 4 x 2 and 4 x 2 x 3
  };
  const Row rows[] = {
      {sprite_particles::ComputeFormat::Rgba16Float, gpu::Format::R16G16B16A16_FLOAT, gpu::Format::R16G16B16A16_FLOAT,
       gpu::Format::R16G16B16A16_FLOAT, 64, 192},
      {sprite_particles::ComputeFormat::R16Float, gpu::Format::R16_FLOAT, gpu::Format::R16_FLOAT,
       gpu::Format::R16_FLOAT, 16, 48},
      {sprite_particles::ComputeFormat::Rgba8, gpu::Format::R8G8B8A8_TYPELESS, gpu::Format::R8G8B8A8_UNORM,
       gpu::Format::R8G8B8A8_UINT, 32, 96},
  };
  const int32_t builtInBytes = device_->textureBytes();  // the device's own textures
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.format));
    for (bool volume : {false, true}) {
      sprite_particles::Texture* texture = volume ? device_->createComputeTexture3D(4, 2, 3, row.format)
                                                  : device_->createComputeTexture2D(4, 2, row.format);
      ASSERT_NE(texture, nullptr);
      auto* view = static_cast<gpu::ShaderResourceView*>(texture->shaderResourceView());
      auto* access = static_cast<gpu::UnorderedAccessView*>(texture->unorderedAccessView());
      ASSERT_NE(view, nullptr);
      ASSERT_NE(access, nullptr);
      gpu::Texture* image = view->texture();
      ASSERT_NE(image, nullptr);
      // Reads and writes have to reach the same image; two views over separate textures would pass
      // the format checks below and still lose every write.
      EXPECT_EQ(access->texture(), image);
      EXPECT_EQ(image->format(), row.texture);
      EXPECT_EQ(image->is3D(), volume);
      EXPECT_EQ(image->depth(), volume ? 3u : 1u);
      EXPECT_EQ(image->mipLevels(), 1u);
      EXPECT_EQ(view->format(), row.view);
      EXPECT_EQ(view->desc().viewDimension, volume ? gpu::SrvDimension::TEXTURE3D : gpu::SrvDimension::TEXTURE2D);
      EXPECT_EQ(access->format(), row.access);
      EXPECT_EQ(access->desc().viewDimension, volume ? gpu::UavDimension::TEXTURE3D : gpu::UavDimension::TEXTURE2D);
      EXPECT_EQ(device_->textureBytes() - builtInBytes, volume ? row.bytes3D : row.bytes2D);
      texture->release();
      // Destroys the texture now. If it waited in the queue, its bytes would be added to the next
      // pass's difference.
      device_->endFrame(true);
    }
  }

  // (The 8-bit texture written as unsigned integers by a compute shader: SpfxDeviceStateTest.)
}

TEST_F(SpfxDeviceResourcesTest, StructuredBuffersViewEveryElement) {
  sprite_particles::StructuredBuffer* buffer = device_->createStructuredBuffer(12, 5);
  ASSERT_NE(buffer, nullptr);
  auto* structured = static_cast<dx::StructuredBuffer*>(buffer);
  EXPECT_EQ(structured->buffer()->desc().byteWidth, 60u);
  EXPECT_EQ(structured->buffer()->desc().structureByteStride, 12u);
  EXPECT_EQ(structured->buffer()->desc().miscFlags & gpu::RESOURCE_MISC_BUFFER_STRUCTURED,
            uint32_t(gpu::RESOURCE_MISC_BUFFER_STRUCTURED));
  EXPECT_EQ(structured->view()->desc().viewDimension, gpu::SrvDimension::BUFFEREX);
  EXPECT_EQ(structured->view()->desc().numElements, 5u);
  // 12 bytes x 5 elements = 60, so the view reaches the buffer's end and no further.
  EXPECT_EQ(structured->view()->byteSize(), 60u);
  EXPECT_EQ(structured->access()->desc().viewDimension, gpu::UavDimension::BUFFER);
  EXPECT_EQ(structured->access()->desc().numElements, 5u);
  // An absolute figure: unlike the texture counter, this one starts at zero, so the device's own
  // constant buffers are not part of it.
  EXPECT_EQ(device_->constantBufferBytes(), 60);
  buffer->release();
}

TEST_F(SpfxDeviceResourcesTest, AReleasedResourceIsDestroyedThirtyFramesAfterItsLastRelease) {
  sprite_particles::VertexBuffer* first = device_->createVertexBuffer(100, true, nullptr);
  sprite_particles::VertexBuffer* second = device_->createVertexBuffer(10, true, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The count starts at one for the creator, so this second reference means two releases are
  // needed before the buffer is queued.
  EXPECT_EQ(first->addReference(), 2);
  device_->endFrame(false);
  EXPECT_EQ(first->release(), 1);  // still held: nothing queued
  EXPECT_EQ(device_->pendingReleases(), 0u);
  EXPECT_EQ(first->release(), 0);  // the last release, at frame 1
  // The two last releases fall on frames 1 and 6, so each buffer must keep its own release frame;
  // a single timer for the queue would destroy both together.
  for (int i = 0; i < 5; ++i) device_->endFrame(false);
  EXPECT_EQ(second->release(), 0);  // at frame 6
  EXPECT_EQ(device_->pendingReleases(), 2u);

  for (int i = 0; i < 24; ++i) device_->endFrame(false);  // frame 30
  // At frame 30 the first buffer has waited 29 frames, so both are still counted: 100 + 10 bytes.
  // The counter falls on destruction, not on release.
  EXPECT_EQ(device_->vertexBufferBytes(), 110);
  device_->endFrame(false);  // frame 31: 30 frames after the first release
  EXPECT_EQ(device_->vertexBufferBytes(), 10);
  for (int i = 0; i < 4; ++i) device_->endFrame(false);  // frame 35
  EXPECT_EQ(device_->vertexBufferBytes(), 10);
  // The second buffer was released at frame 6 and goes at 6 + 30 = 36, which the check one frame
  // earlier pins down exactly.
  device_->endFrame(false);  // frame 36
  EXPECT_EQ(device_->vertexBufferBytes(), 0);
  EXPECT_EQ(device_->pendingReleases(), 0u);
  EXPECT_EQ(device_->frame(), 36u);
}

TEST_F(SpfxDeviceResourcesTest, ReferencesCountedFromManyThreadsQueueTheResourceOnce) {
  sprite_particles::ConstantBuffer* buffer = device_->createConstantBuffer(16);
  ASSERT_NE(buffer, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([buffer] {
      // Each thread adds before it releases, and the test keeps its own reference, so the count
      // cannot reach zero during the 16000 pairs.
      for (int i = 0; i < 2000; ++i) {
        buffer->addReference();
        buffer->release();
      }
    });
  for (std::thread& thread : threads) thread.join();
  // A lost update among the threads would leave another number here, and a count that had touched
  // zero would show in the queue.
  EXPECT_EQ(static_cast<dx::ConstantBuffer*>(buffer)->referenceCount(), 1);
  EXPECT_EQ(device_->pendingReleases(), 0u);
  EXPECT_EQ(buffer->release(), 0);
  EXPECT_EQ(device_->pendingReleases(), 1u);
}

TEST_F(SpfxDeviceResourcesTest, TheDeviceDestroysWhatIsStillQueuedWhenItGoes) {
  gpu::Ref<gpu::Texture> host;
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 4;
  desc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  ASSERT_EQ(gpu_->createTexture2D(desc, nullptr, host.out()), gpu::kOk);
  sprite_particles::Texture* texture = device_->createTextureFromResource(host.get());
  ASSERT_NE(texture, nullptr);
  // One reference is the test's Ref, the other is held by the wrapper's view.
  EXPECT_EQ(host->refCount(), 2u);  // the view holds the host's texture
  texture->release();
  EXPECT_EQ(host->refCount(), 2u);  // queued, not destroyed
  // The device goes before the queued texture's thirty frames are over, so it has to empty the
  // queue itself, and the host's count falls back to one.
  EXPECT_EQ(device_->release(), 0);
  // Cleared because the device no longer exists; the pointer must not be used after this.
  device_ = nullptr;
  EXPECT_EQ(host->refCount(), 1u);
}

TEST_F(SpfxDeviceResourcesTest, MapsHandOutTheAddressOfTheOffsetAndNeverPastTheEnd) {
  sprite_particles::VertexBuffer* vertices = device_->createVertexBuffer(64, true, nullptr);
  sprite_particles::IndexBuffer* indices = device_->createIndexBuffer(16, true, nullptr);
  ASSERT_NE(vertices, nullptr);
  ASSERT_NE(indices, nullptr);
  auto* base = static_cast<uint8_t*>(device_->mapVertexBuffer(vertices, 0));
  ASSERT_NE(base, nullptr);
  // Gives the buffer known contents, though the next map discards them and the test has to write
  // them again.
  std::memset(base, 0, 64);
  device_->unmapVertexBuffer(vertices);
  auto* at = static_cast<uint8_t*>(device_->mapVertexBuffer(vertices, 16));
  ASSERT_NE(at, nullptr);
  // A discarding map: the bytes before the offset are the caller's to write as well.
  std::memset(at - 16, 0, 64);
  std::memset(at, 0xAB, 4);
  device_->unmapVertexBuffer(vertices);
  const std::vector<uint8_t> written = readBuffer(static_cast<dx::VertexBuffer*>(vertices)->buffer());
  ASSERT_EQ(written.size(), 64u);
  // Bytes 15 and 20 frame the four written ones, so a start or a length that is off by one shows
  // up.
  EXPECT_EQ(written[15], 0);
  EXPECT_EQ(written[16], 0xAB);
  EXPECT_EQ(written[19], 0xAB);
  EXPECT_EQ(written[20], 0);

  // An offset equal to the size is already past the last byte and is refused like a null buffer.
  EXPECT_EQ(device_->mapVertexBuffer(vertices, 64), nullptr);
  EXPECT_EQ(device_->mapVertexBuffer(nullptr, 0), nullptr);
  uint16_t* index = static_cast<uint16_t*>(device_->mapIndexBuffer(indices, 2));
  ASSERT_NE(index, nullptr);
  device_->unmapIndexBuffer(indices);

  // Constant writes copy no more than the buffer holds.
  sprite_particles::ConstantBuffer* constants = device_->createConstantBuffer(16);
  ASSERT_NE(constants, nullptr);
  uint8_t longer[32];
  for (int i = 0; i < 32; ++i) longer[i] = uint8_t(i);
  // Offers 32 bytes to a 16-byte buffer: the first 16 arrive and the rest is dropped.
  device_->writeConstantBuffer(constants, longer, sizeof longer);
  const std::vector<uint8_t> constantBytes = readBuffer(static_cast<dx::ConstantBuffer*>(constants)->buffer());
  EXPECT_EQ(constantBytes, std::vector<uint8_t>(longer, longer + 16));
  // Uses the second half of the array, so the result cannot be mistaken for what the previous
  // write left there.
  device_->updateConstantBuffer(constants, longer + 16, 16);
  EXPECT_EQ(readBuffer(static_cast<dx::ConstantBuffer*>(constants)->buffer()),
            std::vector<uint8_t>(longer + 16, longer + 32));
  vertices->release();
  indices->release();
  constants->release();
}

TEST_F(SpfxDeviceResourcesTest, TheColourAndDepthRecordsHoldTheHostsViewsAndAreNotCounted) {
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 16;
  desc.mipLevels = 3;
  desc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  gpu::Ref<gpu::Texture> host;
  ASSERT_EQ(gpu_->createTexture2D(desc, nullptr, host.out()), gpu::kOk);
  gpu::Ref<gpu::ShaderResourceView> first, second;
  ASSERT_EQ(gpu_->createShaderResourceView(host.get(), nullptr, first.out()), gpu::kOk);
  ASSERT_EQ(gpu_->createShaderResourceView(host.get(), nullptr, second.out()), gpu::kOk);

  const int32_t builtInBytes = device_->textureBytes();
  sprite_particles::Texture* color = device_->setColorSource(first.get());
  ASSERT_NE(color, nullptr);
  // The returned texture is the device's own record number 0, not a new resource; record 1 has not
  // been set and answers null.
  EXPECT_EQ(device_->colorRecord(0), color);
  EXPECT_EQ(device_->colorRecord(1), nullptr);
  EXPECT_EQ(color->shaderResourceView(), first.get());
  EXPECT_EQ(color->unorderedAccessView(), nullptr);
  EXPECT_EQ(color->mipLevelCount(), 3);
  EXPECT_EQ(first->refCount(), 2u);
  // A record's count stays at one whatever is added or released. The two releases against one
  // addition would otherwise have queued it for destruction.
  EXPECT_EQ(color->addReference(), 1);
  EXPECT_EQ(color->release(), 1);
  EXPECT_EQ(color->release(), 1);

  // Setting another view reuses the same record object, so pointers to it stay valid. It gives up
  // the old view and takes a reference to the new one.
  EXPECT_EQ(device_->setColorSource(second.get()), color);
  EXPECT_EQ(first->refCount(), 1u);
  EXPECT_EQ(second->refCount(), 2u);
  // Depth has a record of its own, which now holds the first view while the colour record holds
  // the second.
  sprite_particles::Texture* depth = device_->setDepthSource(first.get());
  EXPECT_NE(depth, color);
  EXPECT_EQ(depth->shaderResourceView(), first.get());
  EXPECT_EQ(device_->textureBytes(), builtInBytes);
  EXPECT_EQ(device_->pendingReleases(), 0u);

  // The end of the device releases both records' views, leaving the test's own reference on each.
  device_->release();
  device_ = nullptr;
  EXPECT_EQ(first->refCount(), 1u);
  EXPECT_EQ(second->refCount(), 1u);
}

TEST_F(SpfxDeviceResourcesTest, ShadersAreFoundOnlyOnceMadeAndBuiltInsByTheirTableEntry) {
  sprite_particles::ShaderDescription unknown;
  unknown.words[0] = 0x12;
  // Starts as a pointer that is not null, to show that a failed search writes null instead of
  // leaving the argument as it was.
  sprite_particles::Shader* shader = reinterpret_cast<sprite_particles::Shader*>(&unknown);
  EXPECT_FALSE(device_->findShader(unknown, &shader));
  EXPECT_EQ(shader, nullptr);
  // The row library has no sources: create fails and leaves nothing in the cache.
  EXPECT_FALSE(device_->createShader(unknown, &shader));
  EXPECT_EQ(shader, nullptr);
  EXPECT_FALSE(device_->findShader(unknown, &shader));

  // Entries exist where the library had code: family 0 and family 1 with all flags clear.
  sprite_particles::Shader* sample = device_->builtInShader(0, false, false, false);
  sprite_particles::Shader* depthColor = device_->builtInShader(1, false, false, false);
  ASSERT_NE(sample, nullptr);
  ASSERT_NE(depthColor, nullptr);
  const dx::ShaderObjects& objects = static_cast<dx::Shader*>(sample)->objects();
  EXPECT_NE(objects.inputLayout, nullptr);
  EXPECT_NE(objects.vertex, nullptr);
  EXPECT_EQ(objects.geometry, nullptr);
  EXPECT_NE(objects.pixel, nullptr);
  // An entry without code answers null, as do a family of 5 or -1 and flipbook variant 4, the
  // first after 0 to 3. Callers must therefore test the result.
  EXPECT_EQ(device_->builtInShader(0, true, false, false), nullptr);
  EXPECT_EQ(device_->builtInShader(5, false, false, false), nullptr);
  EXPECT_EQ(device_->builtInShader(-1, false, false, false), nullptr);
  EXPECT_EQ(device_->flipbookShader(4, false), nullptr);
}

TEST_F(SpfxDeviceResourcesTest, AShaderMadeTwiceForOneDescriptionLeavesTheFirstInTheCache) {
  ASSERT_TRUE(dx::loadShaderCompiler());
  sprite_particles::ShaderDescription description;
  description.words[0] = 0x10;
  sprite_particles::Shader* first = nullptr;
  sprite_particles::Shader* second = nullptr;
  ASSERT_TRUE(device_->createShader(description, &first));
  ASSERT_TRUE(device_->createShader(description, &second));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  const dx::ShaderObjects& objects = static_cast<dx::Shader*>(first)->objects();
  EXPECT_NE(objects.inputLayout, nullptr);
  EXPECT_NE(objects.vertex, nullptr);
  EXPECT_NE(objects.pixel, nullptr);
  sprite_particles::Shader* found = nullptr;
  // A successful search adds a reference for the caller, which then has to be released like the
  // ones from createShader.
  ASSERT_TRUE(device_->findShader(description, &found));
  EXPECT_EQ(found, first);
  // The caller's references: the first is also held by the cache, the second by no one else.
  EXPECT_EQ(found->release(), 2);
  EXPECT_EQ(first->release(), 1);
  EXPECT_EQ(second->release(), 0);
  // Pairs with the load at the top of the test.
  dx::freeShaderCompiler();
}

// A DDS image of 4 x 4 32-bit texels, blue-green-red-alpha in memory.
std::vector<uint8_t> spfxResourcesDdsImage(uint32_t texel) {
  // 128 bytes of header, which is the four-character mark and the 124 bytes noted below, then 4 x
  // 4 texels of 4 bytes.
  std::vector<uint8_t> image(128 + 64, 0);
  const auto put = [&image](size_t at, uint32_t value) { std::memcpy(image.data() + at, &value, 4); };
  std::memcpy(image.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x100F);
  put(12, 4);  // height
  put(16, 4);  // width
  put(20, 16);
  put(28, 1);
  put(76, 32);
  put(80, 0x41);  // RGB with alpha
  put(88, 32);
  // The four masks place red in bits 16 to 23 and blue in the lowest byte, so in little-endian
  // memory blue comes first. This is what makes the loader choose the B8G8R8A8 format.
  put(92, 0x00FF0000);
  put(96, 0x0000FF00);
  put(100, 0x000000FF);
  put(104, 0xFF000000);
  put(108, 0x1000);
  for (size_t at = 128; at < image.size(); at += 4) put(at, texel);
  return image;
}

TEST_F(SpfxDeviceResourcesTest, ADdsImageBecomesATextureCountedWithoutItsHeader) {
  const int32_t builtInBytes = device_->textureBytes();
  // Four different byte values, so a swapped channel order would show: 0xFF336699 lies in memory
  // as 99, 66, 33, FF.
  const std::vector<uint8_t> image = spfxResourcesDdsImage(0xFF336699u);
  sprite_particles::Texture* texture = device_->createTextureFromDds(image.data(), uint32_t(image.size()));
  ASSERT_NE(texture, nullptr);
  // The image is 192 bytes long; the 128 of the header are not counted.
  EXPECT_EQ(device_->textureBytes() - builtInBytes, 64);
  EXPECT_EQ(texture->mipLevelCount(), 1);
  auto* view = static_cast<gpu::ShaderResourceView*>(texture->shaderResourceView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->format(), gpu::Format::B8G8R8A8_UNORM);
  const std::vector<uint8_t> texels = readTexture(view->texture());
  ASSERT_EQ(texels.size(), 64u);
  EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0x99, 0x66, 0x33, 0xFF}));
  texture->release();

  // Refused images make nothing and say why in one line each.
  std::vector<uint8_t> bad = image;
  bad[0] = 'X';
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(device_->createTextureFromDds(bad.data(), uint32_t(bad.size())), nullptr);
  // The mark is intact here, but 100 bytes do not even hold the header, so the length has to be
  // checked before the fields are read.
  EXPECT_EQ(device_->createTextureFromDds(image.data(), 100), nullptr);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  // Each refusal ends one line, so two refusals make exactly two line breaks.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
  EXPECT_NE(lines.find("SPFXEngine: DirectX11::Device: no texture from the image: DDS image: "), std::string::npos)
      << lines;
  // Runs after the capture has ended, so anything it may print has no part in the count above.
  EXPECT_EQ(device_->createTextureFromDds(nullptr, 0), nullptr);
  // Destroys the texture released earlier. The counter returning to its start also shows that the
  // refused images added nothing.
  device_->endFrame(true);
  EXPECT_EQ(device_->textureBytes(), builtInBytes);
}

TEST_F(SpfxDeviceResourcesTest, TheBuiltInObjectsAreMadeOnce) {
  // A reference to the device's own set, so the comparisons after the second initialise read its
  // current state and not a copy.
  const dx::DeviceBuiltIns& builtIns = device_->builtIns();
  EXPECT_TRUE(builtIns.initialised);
  gpu::BlendState* blend = builtIns.blend[1];
  sprite_particles::Shader* shader = device_->builtInShader(0, false, false, false);
  const int32_t bytes = device_->textureBytes();
  device_->initialise();
  EXPECT_EQ(builtIns.blend[1], blend);
  EXPECT_EQ(device_->builtInShader(0, false, false, false), shader);
  EXPECT_EQ(device_->textureBytes(), bytes);
  // The kit's own pieces of the frame: the dither texture and the built-in textures 0 and 1 count their
  // pixels; the default white view is no texture of the kit's.
  int32_t expected = builtIns.dither.bytes;
  for (int i = 0; i < 2; ++i) {
    sprite_particles::Texture* texture = device_->builtInTexture(i);
    // A built-in texture is handed out exactly when its view exists, and its bytes join the sum
    // under the same condition.
    EXPECT_EQ(texture != nullptr, builtIns.textures[i].view != nullptr);
    if (texture) expected += int32_t(builtIns.textures[i].bytes);
  }
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(device_->builtInTexture(2), nullptr);
}

// Walks over both edges of the supported range, with -1 and 2 next to it, and checks that
// offsetQuad leaves the caller's 24 floats as they were.
TEST_F(SpfxDeviceResourcesTest, SupportsFeaturesZeroAndOneAndOffsetsNoQuad) {
  const std::pair<int32_t, bool> features[] = {{-1, false}, {0, true}, {1, true}, {2, false}, {100, false}};
  for (const auto& [feature, supported] : features) EXPECT_EQ(device_->supports(feature), supported) << feature;
  float quad[24];
  // Multiples of one half are exact in a float, so the values can be compared for equality
  // afterwards.
  for (int i = 0; i < 24; ++i) quad[i] = float(i) * 0.5f;
  device_->offsetQuad(quad);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(quad[i], float(i) * 0.5f);
}

// Needs no fixture, as no graphics device takes part: a description left at its defaults is
// answered with null.
TEST(SpfxDeviceFactoryTest, NoDeviceIsBuiltWithoutAHostDevice) {
  SPFXEngine::DeviceDescription description;
  EXPECT_EQ(dx::createDevice(description, 0), nullptr);
}

}  // namespace
}  // namespace spfx_device_testing
