/*
 * Checks which buffer descriptions, maps, updates and copies the device accepts, and that accepted
 * writes change exactly the intended bytes. The tests create buffers through the fixture's
 * device_, write through its ctx_ and compare the contents fetched with readBack. Rules that
 * differ only in their inputs are kept in two tables, each run by one parameterised test, so a new
 * rule usually needs just a new row.
 */
#include <cstring>

#include "platform/gpu/tests/gpu_fixture.h"

namespace platform::gpu::testing {
namespace {

using BufferTest = GpuTest;

// Gives neighbouring bytes different values, so data landing at a wrong offset shows up. Values
// wrap past 255; sequence(64, 1) runs from 1 to 64.
std::vector<uint8_t> sequence(size_t n, uint8_t start) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(start + i);
  return v;
}

TEST_F(BufferTest, DynamicBufferDiscardsAndAppendsWithoutOverwrite) {
  BufferDesc desc;
  desc.byteWidth = 64;
  desc.usage = Usage::DYNAMIC;
  desc.bindFlags = BIND_VERTEX_BUFFER;
  desc.cpuAccessFlags = CPU_ACCESS_WRITE;
  Ref<Buffer> buffer;
  ASSERT_EQ(device_->createBuffer(desc, nullptr, buffer.out()), kOk);

  MappedSubresource m;
  ASSERT_EQ(ctx_->map(buffer.get(), 0, Map::WRITE_DISCARD, 0, &m), kOk);
  std::vector<uint8_t> first = sequence(64, 1);
  // A discarding map gives no promise about old contents, so all 64 bytes are written before
  // comparing.
  std::memcpy(m.data, first.data(), 64);
  ctx_->unmap(buffer.get(), 0);
  EXPECT_EQ(readBack(buffer.get()), first);

  ASSERT_EQ(ctx_->map(buffer.get(), 0, Map::WRITE_NO_OVERWRITE, 0, &m), kOk);
  // Only bytes 16 to 23 are touched; the comparison below fails if the other 56 lost what the
  // first map wrote.
  std::memset(static_cast<uint8_t*>(m.data) + 16, 0xee, 8);
  ctx_->unmap(buffer.get(), 0);
  std::vector<uint8_t> expected = first;
  std::memset(&expected[16], 0xee, 8);
  EXPECT_EQ(readBack(buffer.get()), expected);
}

TEST_F(BufferTest, StagingBufferWrittenThenRead) {
  BufferDesc desc;
  desc.byteWidth = 32;
  desc.usage = Usage::STAGING;
  desc.cpuAccessFlags = CPU_ACCESS_READ | CPU_ACCESS_WRITE;
  Ref<Buffer> staging;
  ASSERT_EQ(device_->createBuffer(desc, nullptr, staging.out()), kOk);
  MappedSubresource m;
  ASSERT_EQ(ctx_->map(staging.get(), 0, Map::WRITE, 0, &m), kOk);
  std::vector<uint8_t> data = sequence(32, 40);
  std::memcpy(m.data, data.data(), 32);
  ctx_->unmap(staging.get(), 0);
  // The write map had to be ended first, since a buffer that is already mapped refuses another
  // map.
  ASSERT_EQ(ctx_->map(staging.get(), 0, Map::READ, 0, &m), kOk);
  EXPECT_EQ(std::memcmp(m.data, data.data(), 32), 0);
  ctx_->unmap(staging.get(), 0);
}

struct MapCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  Usage usage;
  uint32_t cpuAccess;
  Map type;
  Result expected;
};

class BufferMapRules : public GpuTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(BufferMapRules, OnlyTheAllowedMapsSucceed) {
  const MapCase& c = GetParam();
  BufferDesc desc;
  desc.byteWidth = 16;
  desc.usage = c.usage;
  desc.cpuAccessFlags = c.cpuAccess;
  // A staging buffer with bind flags is refused at creation, as the StagingBound case further down
  // checks, and would never reach the map.
  desc.bindFlags = c.usage == Usage::STAGING ? 0u : uint32_t(BIND_VERTEX_BUFFER);
  std::vector<uint8_t> init(16, 3);
  SubresourceData data{init.data(), 0, 0};
  Ref<Buffer> buffer;
  // Initial data is passed in all cases because an immutable buffer cannot be created without it.
  ASSERT_EQ(device_->createBuffer(desc, &data, buffer.out()), kOk);
  MappedSubresource m;
  EXPECT_EQ(ctx_->map(buffer.get(), 0, c.type, 0, &m), c.expected);
  if (c.expected == kOk) {
    // A second map before the unmap is refused.
    MappedSubresource again;
    EXPECT_EQ(ctx_->map(buffer.get(), 0, c.type, 0, &again), kInvalidArg);
    // The refused second map does not count, so a single unmap ends the first.
    ctx_->unmap(buffer.get(), 0);
  } else {
    EXPECT_EQ(m.data, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferMapRules,
    ::testing::Values(MapCase{"DefaultRead", Usage::DEFAULT, 0, Map::READ, kInvalidArg},
                      MapCase{"ImmutableDiscard", Usage::IMMUTABLE, 0, Map::WRITE_DISCARD, kInvalidArg},
                      MapCase{"DynamicRead", Usage::DYNAMIC, CPU_ACCESS_WRITE, Map::READ, kInvalidArg},
                      MapCase{"DynamicDiscard", Usage::DYNAMIC, CPU_ACCESS_WRITE, Map::WRITE_DISCARD, kOk},
                      MapCase{"StagingReadWrite", Usage::STAGING, CPU_ACCESS_READ | CPU_ACCESS_WRITE, Map::READ_WRITE, kOk}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BufferTest, UpdatesAndCopiesOutsideTheBufferAreRefused) {
  BufferDesc desc;
  desc.byteWidth = 16;
  desc.bindFlags = BIND_VERTEX_BUFFER;
  std::vector<uint8_t> zeros(16, 0), data = sequence(16, 100);
  SubresourceData init{zeros.data(), 0, 0};
  Ref<Buffer> a, b;
  ASSERT_EQ(device_->createBuffer(desc, &init, a.out()), kOk);
  SubresourceData initB{data.data(), 0, 0};
  ASSERT_EQ(device_->createBuffer(desc, &initB, b.out()), kOk);

  // A box holds left, top, front, right, bottom, back, and for buffers left and right are byte
  // offsets. This one covers 8 to 20 in a 16-byte buffer; the next, 4 to 4, is empty.
  Box past{8, 0, 0, 20, 1, 1};
  ctx_->updateSubresource(a.get(), 0, &past, data.data(), 0, 0);
  Box empty{4, 0, 0, 4, 1, 1};
  ctx_->updateSubresource(a.get(), 0, &empty, data.data(), 0, 0);
  Box region{0, 0, 0, 8, 1, 1};
  ctx_->copySubresourceRegion(a.get(), 0, 12, 0, 0, b.get(), 0, &region);   // would end at 20
  // One comparison covers all three calls: the source bytes start at 100, so any stray write would
  // leave a nonzero byte.
  EXPECT_EQ(readBack(a.get()), zeros);

  Box inside{4, 0, 0, 8, 1, 1};
  // The source pointer stands for the box's first byte, so bytes 4 to 7 receive 100 to 103, not
  // 104 to 107.
  ctx_->updateSubresource(a.get(), 0, &inside, data.data(), 0, 0);
  // Here the box selects source bytes 4 to 7 of `b`, and the four bytes written at 12 end exactly
  // at the buffer's end, 16.
  ctx_->copySubresourceRegion(a.get(), 0, 12, 0, 0, b.get(), 0, &inside);
  std::vector<uint8_t> expected = zeros;
  std::memcpy(&expected[4], data.data(), 4);
  std::memcpy(&expected[12], &data[4], 4);
  EXPECT_EQ(readBack(a.get()), expected);
}

struct CreateCase {
  const char* name;
  BufferDesc desc;
  bool withData;
};

class BufferCreateRules : public GpuTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(BufferCreateRules, InvalidDescriptionsAreRefused) {
  std::vector<uint8_t> bytes(256, 0);
  SubresourceData init{bytes.data(), 0, 0};
  // Starts as a non-null value that is never dereferenced, so the check for null proves that a
  // failed creation clears the pointer.
  Buffer* buffer = reinterpret_cast<Buffer*>(0x1);
  EXPECT_EQ(device_->createBuffer(GetParam().desc, GetParam().withData ? &init : nullptr, &buffer), kInvalidArg);
  EXPECT_EQ(buffer, nullptr);
}

// Each row breaks one rule. The constant buffer's 24 bytes, for example, are 16 + 8 and so no
// multiple of 16, and the structured buffer has a valid size but a stride of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferCreateRules,
    ::testing::Values(CreateCase{"Empty", {0, Usage::DEFAULT, BIND_VERTEX_BUFFER, 0, 0, 0}, false},
                      CreateCase{"ImmutableWithoutData", {16, Usage::IMMUTABLE, BIND_VERTEX_BUFFER, 0, 0, 0}, false},
                      CreateCase{"ConstantNotMultipleOf16", {24, Usage::DEFAULT, BIND_CONSTANT_BUFFER, 0, 0, 0}, false},
                      CreateCase{"StructuredWithoutStride",
                                 {64, Usage::DEFAULT, BIND_SHADER_RESOURCE, 0, RESOURCE_MISC_BUFFER_STRUCTURED, 0}, false},
                      CreateCase{"StagingBound", {16, Usage::STAGING, BIND_VERTEX_BUFFER, CPU_ACCESS_READ, 0, 0}, false},
                      CreateCase{"DynamicWithoutWrite", {16, Usage::DYNAMIC, BIND_VERTEX_BUFFER, 0, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::gpu::testing
