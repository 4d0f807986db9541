/*
 * Runs buffer creation, reading, writing and view lookup against the instance that the ZvkTest
 * fixture provides. Two parameterised suites carry the tables: one breaks a valid creation record
 * in a single way per case, the other sends the same bytes through several usage and memory kinds.
 * The remaining tests cover null arguments, range limits, forbidden writes and the views a usage
 * brings. Refusals are checked by status and mostly also by the captured log, whose texts are
 * matched literally, so rewording a message in the engine means changing it here too.
 */
#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/unordered_access_view.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::testing::bufferArgs;
using zvk::testing::RecordCase;
using zvk::testing::ZvkTest;
using U = zvkBufferUsage;

using BufferCase = RecordCase<zvkCreateBufferArgs>;

// Joins the engine fixture with a table of cases, each holding a label, a change to the record,
// the expected status and the expected log text.
class ZvkCreateBufferChecks : public ZvkTest, public ::testing::WithParamInterface<BufferCase> {};

// Starts from a record of 16-byte elements, 4 of them, for vertex use, and lets the case spoil it.
// The change is the reason for the refusal, so the base record has to stay valid.
TEST_P(ZvkCreateBufferChecks, RefusesWithOneLineAndCreatesNothing) {
  const BufferCase& c = GetParam();
  zvkCreateBufferArgs args = bufferArgs(16, 4, U::VERTEX_BIT);
  c.mutate(args);
  // Taken before the call, so that a buffer which was counted and then left behind by a refused
  // creation shows up in the last check.
  zvkMemoryUtilizationStatus before = memoryStatus();
  CapturedLog log;
  zvkBufferData* buffer = nullptr;
  EXPECT_EQ(zvkCreateBuffer(instance_, &args, &buffer), c.status);
  EXPECT_EQ(buffer, nullptr);
  // Exactly one matching line: a refusal that is silent, or reported twice with this text, fails.
  EXPECT_EQ(log.count(zuLOG_ERROR, c.line), 1);
  EXPECT_EQ(memoryStatus().buffers.count, before.buffers.count);
}

// Several cases break more than one rule on purpose, and the expected text then fixes which check
// comes first. Reordering the checks in zvkCreateBuffer() can fail them even though the record is
// still refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZvkCreateBufferChecks,
    ::testing::Values(
        BufferCase{"record code", [](zvkCreateBufferArgs& a) { a.code = 1000; }, -97, "[zvkERROR_VERSION_MISMATCH]"},
        BufferCase{"description code", [](zvkCreateBufferArgs& a) { a.desc.code = 5300; }, -97,
                   "[zvkERROR_VERSION_MISMATCH]"},
        BufferCase{"no usage", [](zvkCreateBufferArgs& a) { a.desc.usage = 0; }, -98,
                   "[zvkERROR_INVALID_ARGS] バッファ用途が指定されていない"},
        BufferCase{"no elements", [](zvkCreateBufferArgs& a) { a.desc.elementCount = 0; }, -98,
                   "[zvkERROR_INVALID_ARGS] バッファサイズが不正"},
        BufferCase{"staging vertex even when immutable",
                   [](zvkCreateBufferArgs& a) {
                     // The memory value 1 means immutable, so this record breaks both staging
                     // rules; the complaint about mixed use must win.
                     a.desc.usage = U::STAGING_BIT | U::VERTEX_BIT;
                     a.desc.memory = 1;
                   },
                   -98, "[zvkERROR_INVALID_ARGS] STAGINGバッファは他の用途には使用不可"},
        BufferCase{"staging immutable",
                   [](zvkCreateBufferArgs& a) {
                     // No initial data is given either, yet the staging rule must be reported and
                     // not the missing data.
                     a.desc.usage = U::STAGING_BIT;
                     a.desc.memory = 1;
                   },
                   -98, "[zvkERROR_INVALID_ARGS] STAGINGバッファはimmutable不可"},
        BufferCase{"constant with other use", [](zvkCreateBufferArgs& a) { a.desc.usage = U::CONSTANT_BIT | U::RAW_BIT; },
                   -98, "[zvkERROR_INVALID_ARGS] CONSTANTバッファは他の用途には使用不可"},
        BufferCase{"two constants before the size",
                   [](zvkCreateBufferArgs& a) {
                     // Two elements of 65537 bytes break the count, the 64 KiB limit and the
                     // multiple of 16 at once, and the count is reported. The next case keeps the
                     // size with one element, which puts the limit ahead of the multiple of 16.
                     a.desc = {zvkBUFFER_DESC_CODE, 65537, 2, U::CONSTANT_BIT, 0};
                   },
                   -98, "[zvkERROR_INVALID_ARGS] CONSTANTバッファの要素数は必ず 1 つ"},
        BufferCase{"constant above 64 KiB",
                   [](zvkCreateBufferArgs& a) { a.desc = {zvkBUFFER_DESC_CODE, 65537, 1, U::CONSTANT_BIT, 0}; }, -98,
                   "[zvkERROR_INVALID_ARGS] CONSTANTバッファは64KiBまで"},
        BufferCase{"constant of 24 bytes",
                   [](zvkCreateBufferArgs& a) { a.desc = {zvkBUFFER_DESC_CODE, 24, 1, U::CONSTANT_BIT, 0}; }, -98,
                   "[zvkERROR_INVALID_ARGS] CONSTANTバッファの要素サイズは必ず 16 の倍数"},
        BufferCase{"immutable without data", [](zvkCreateBufferArgs& a) { a.desc.memory = 1; }, -98,
                   "[zvkERROR_INVALID_ARGS] immutableなリソースには初期化データ指定が必須"}));

TEST_F(ZvkTest, CreateBufferRefusesNullAndAFilledResult) {
  CapturedLog log;
  zvkCreateBufferArgs args = bufferArgs(4, 4, U::INDEX_BIT);
  zvkBufferData* buffer = nullptr;
  EXPECT_EQ(zvkCreateBuffer(nullptr, &args, &buffer), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateBuffer(instance_, &args, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateBuffer(instance_, nullptr, &buffer), zvkERROR_INVALID_ARGS);
  // Counted before the next call, whose message has the same prefix and would make it 4.
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 3);
  // A made-up non-null address. The call must refuse because the result slot is not cleared, and
  // must not follow the pointer.
  auto* filled = reinterpret_cast<zvkBufferData*>(uintptr_t(0x20));
  EXPECT_EQ(zvkCreateBuffer(instance_, &args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateBuffer()> 結果代入先のポインタ(*buffer)がクリアされていません"),
            1);
  EXPECT_EQ(zvkDestroyBuffer(nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkGetBufferDesc(nullptr), nullptr);
}

// 65536 is the last size allowed, one byte below the 65537 refused in the table above, and a
// multiple of 16.
TEST_F(ZvkTest, LargestConstantBufferIsAccepted) {
  zvkCreateBufferArgs args = bufferArgs(65536, 1, U::CONSTANT_BIT);
  zvkBufferData* buffer = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance_, &args, &buffer), zvkSUCCESS);
  EXPECT_EQ(zvkGetBufferDesc(buffer)->elementSize, 65536u);
  zvkDestroyBuffer(buffer);
}

// One usage and memory combination for the read and write round trip; the label is what a failure
// prints.
struct KindCase {
  const char* what;
  uint32_t usage;
  uint32_t memory;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// KindCase; otherwise cases are printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const KindCase& c) { return os << c.what; }

class ZvkBufferReadWrite : public ZvkTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ZvkBufferReadWrite, WritesWholeAndPartsAndReadsThemBack) {
  const KindCase& c = GetParam();
  std::vector<uint8_t> initial(64);
  // Each byte equals its own offset, so data that lands in the wrong place cannot compare equal.
  for (size_t i = 0; i < initial.size(); ++i) initial[i] = uint8_t(i);
  zvkCreateBufferArgs args = bufferArgs(16, 4, c.usage, c.memory, initial.data());
  zvkBufferData* buffer = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance_, &args, &buffer), zvkSUCCESS);
  std::vector<uint8_t> back(64);
  ASSERT_EQ(zvkReadBuffer(buffer, 0, 64, back.data()), zvkSUCCESS);
  EXPECT_EQ(back, initial);

  std::vector<uint8_t> part = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  ASSERT_EQ(zvkUpdateBuffer(buffer, 20, 8, part.data()), zvkSUCCESS);
  // The expected image gets the same change as the buffer: bytes 20 to 27 are replaced, the rest
  // keeps its old values.
  std::copy(part.begin(), part.end(), initial.begin() + 20);
  std::vector<uint8_t> middle(12);
  // Reads bytes 18 to 29: two old bytes, the eight new ones, then two old ones. The start is not a
  // multiple of 4, so unaligned reads are covered as well.
  ASSERT_EQ(zvkReadBuffer(buffer, 18, 12, middle.data()), zvkSUCCESS);
  EXPECT_EQ(middle, std::vector<uint8_t>(initial.begin() + 18, initial.begin() + 30));
  ASSERT_EQ(zvkReadBuffer(buffer, 0, 64, back.data()), zvkSUCCESS);
  // Bytes outside a partial write survive it, staging memory included.
  EXPECT_EQ(back, initial);

  // A full overwrite after the partial one shows that nothing of the earlier contents is left.
  std::vector<uint8_t> whole(64, 0x5A);
  ASSERT_EQ(zvkUpdateBuffer(buffer, 0, 64, whole.data()), zvkSUCCESS);
  ASSERT_EQ(zvkReadBuffer(buffer, 0, 64, back.data()), zvkSUCCESS);
  EXPECT_EQ(back, whole);
  zvkDestroyBuffer(buffer);
}

// Kinds listed here must accept partial updates. Immutable and constant buffers refuse them and
// are tested separately.
INSTANTIATE_TEST_SUITE_P(Kinds, ZvkBufferReadWrite,
                         ::testing::Values(KindCase{"vertex in GPU memory", U::VERTEX_BIT, 0},
                                           KindCase{"host-writable index", U::INDEX_BIT, 2},
                                           KindCase{"staging readable", U::STAGING_BIT, 3},
                                           KindCase{"staging writable", U::STAGING_BIT, 0},
                                           KindCase{"raw storage", U::RAW_BIT, 0},
                                           KindCase{"indirect", U::INDIRECT_BIT, 0}));

TEST_F(ZvkTest, BufferReadsAndWritesStayInside) {
  zvkCreateBufferArgs args = bufferArgs(4, 4, U::VERTEX_BIT);
  zvkBufferData* buffer = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance_, &args, &buffer), zvkSUCCESS);
  uint8_t data[32] = {};
  CapturedLog log;
  // The buffer has 16 bytes, and 12 + 8 = 20 passes its end although the offset itself lies
  // inside.
  EXPECT_EQ(zvkReadBuffer(buffer, 12, 8, data), zvkERROR_INVALID_ARGS);
  // In 32 bits 0xFFFFFFF0 + 32 wraps to 16, exactly the buffer's size, so a range check without a
  // wider sum would let it through.
  EXPECT_EQ(zvkUpdateBuffer(buffer, 0xFFFFFFF0u, 32, data), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkReadBuffer()> offset + dataSize is beyond the buffer."), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkUpdateBuffer()> offset + dataSize is beyond the buffer."),
            1);
  EXPECT_EQ(zvkReadBuffer(nullptr, 0, 4, data), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkReadBuffer(buffer, 0, 4, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkReadBuffer(buffer, 0, 0, data), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkUpdateBuffer(nullptr, 0, 4, data), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkUpdateBuffer(buffer, 0, 4, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkUpdateBuffer(buffer, 0, 0, data), zvkERROR_INVALID_ARGS);
  // Every bad argument has its own message, and one match each shows that no call was refused for
  // another argument's reason.
  for (const char* line :
       {"[zvkERROR_INVALID_ARGS] <zvkReadBuffer()> srcBuffer is nullptr.", "[zvkERROR_INVALID_ARGS] <zvkReadBuffer()> dstData is nullptr.",
        "[zvkERROR_INVALID_ARGS] <zvkReadBuffer()> dataSize is 0.", "[zvkERROR_INVALID_ARGS] <zvkUpdateBuffer()> dstBuffer is nullptr.",
        "[zvkERROR_INVALID_ARGS] <zvkUpdateBuffer()> srcData is nullptr.", "[zvkERROR_INVALID_ARGS] <zvkUpdateBuffer()> dataSize is 0."})
    EXPECT_EQ(log.count(zuLOG_ERROR, line), 1) << line;
  zvkDestroyBuffer(buffer);
}

// These writes lie inside their buffers, so the status is about the operation and not about the
// arguments.
TEST_F(ZvkTest, ImmutableAndPartialConstantWritesAreWrongOps) {
  uint8_t data[32] = {};
  zvkCreateBufferArgs immutable = bufferArgs(4, 8, U::VERTEX_BIT, 1, data);
  zvkCreateBufferArgs constant = bufferArgs(32, 1, U::CONSTANT_BIT);
  zvkBufferData *a = nullptr, *b = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance_, &immutable, &a), zvkSUCCESS);
  ASSERT_EQ(zvkCreateBuffer(instance_, &constant, &b), zvkSUCCESS);
  CapturedLog log;
  EXPECT_EQ(zvkUpdateBuffer(a, 0, 32, data), zvkERROR_INVALID_OP);
  // Bytes 16 to 31 are the second half of the 32-byte constant buffer. The same buffer then
  // accepts a write of all 32 bytes, so it is the partial range that is refused.
  EXPECT_EQ(zvkUpdateBuffer(b, 16, 16, data), zvkERROR_INVALID_OP);
  EXPECT_EQ(zvkUpdateBuffer(b, 0, 32, data), zvkSUCCESS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_OP] <zvkUpdateBuffer()> dstBuffer is immutable."), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_OP] <BufferDX11::updateBuffer()> CONSTANTバッファは部分更新不可"), 1);
  zvkDestroyBuffer(a);
  zvkDestroyBuffer(b);
}

// Compares a raw, a structured and a vertex buffer by which views they have: both, the shader
// resource view alone, and none.
TEST_F(ZvkTest, StorageViewsFollowTheUsage) {
  zvkCreateBufferArgs raw = bufferArgs(8, 8, U::RAW_BIT);
  zvkCreateBufferArgs structured = bufferArgs(16, 3, U::STRUCTURED_BIT, 2);
  zvkCreateBufferArgs vertex = bufferArgs(16, 3, U::VERTEX_BIT);
  zvkBufferData *r = nullptr, *s = nullptr, *v = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance_, &raw, &r), zvkSUCCESS);
  ASSERT_EQ(zvkCreateBuffer(instance_, &structured, &s), zvkSUCCESS);
  ASSERT_EQ(zvkCreateBuffer(instance_, &vertex, &v), zvkSUCCESS);
  ASSERT_NE(zvkGetNativeBufferShaderResourceViewDX11(r), nullptr);
  // The shader resource view counts 4-byte units: 8 elements of 8 bytes are 64 bytes, or 16 units.
  // The unordered access view of the same buffer reports its 8 elements.
  EXPECT_EQ(zvkGetNativeBufferShaderResourceViewDX11(r)->desc().numElements, 16u);
  ASSERT_NE(zvkGetNativeBufferUnorderedAccessViewDX11(r), nullptr);
  EXPECT_EQ(zvkGetNativeBufferUnorderedAccessViewDX11(r)->desc().numElements, 8u);
  EXPECT_NE(zvkGetNativeBufferShaderResourceViewDX11(s), nullptr);
  // This structured buffer was created with memory value 2 and has no unordered access view, so
  // callers must expect null here.
  EXPECT_EQ(zvkGetNativeBufferUnorderedAccessViewDX11(s), nullptr);
  EXPECT_EQ(zvkGetNativeBufferShaderResourceViewDX11(v), nullptr);
  EXPECT_EQ(zvkGetNativeBufferUnorderedAccessViewDX11(v), nullptr);
  zvkDestroyBuffer(r);
  zvkDestroyBuffer(s);
  zvkDestroyBuffer(v);
}

}  // namespace
