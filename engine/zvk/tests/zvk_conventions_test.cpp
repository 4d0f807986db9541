/*
 * Exercises the status-name lookup, the memory counters, the live-object registry and the memory
 * dump through the engine's own calls. The ZvkTest cases run on the fixture's instance_, while the
 * ZvkRegistry cases create their own instance with diagnostic set to 1, since the registry counts
 * buffers only under that flag. The registry counts take no instance, so the absolute numbers
 * expected here hold only while no other diagnostic object is alive in the process. CapturedLog
 * has to be built before the calls whose messages a test counts.
 */
#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_internal.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::testing::ZvkTest;

struct NameCase {
  zvkStatus status;
  const char* name;
};

class ZvkStatusName : public ::testing::TestWithParam<NameCase> {};

// A code without a name must still return a printable string, but it also logs one debug
// assertion; a named code must log none.
TEST_P(ZvkStatusName, NamesTheStatus) {
  CapturedLog log;
  EXPECT_STREQ(zvkGetStatusName(GetParam().status), GetParam().name);
  bool known = std::string(GetParam().name) != "(unknown error)";
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false"), known ? 0 : 1);
}

// The table probes both edges of the named ranges: -100 to -92 have names and -91 does not, 0 and
// 1 have names and 2 does not.
INSTANTIATE_TEST_SUITE_P(Cases, ZvkStatusName,
                         ::testing::Values(NameCase{0, "zvkSUCCESS"}, NameCase{1, "zvkTIMEOUT"},
                                           NameCase{-100, "zvkERROR_INTERNAL"}, NameCase{-99, "zvkERROR_INVALID_OP"},
                                           NameCase{-98, "zvkERROR_INVALID_ARGS"},
                                           NameCase{-97, "zvkERROR_VERSION_MISMATCH"},
                                           NameCase{-96, "zvkERROR_OUTOFMEMORY"}, NameCase{-95, "zvkERROR_NOTSUPPORTED"},
                                           NameCase{-94, "zvkERROR_NOTIMPLEMENTED"}, NameCase{-93, "zvkERROR_NOTFOUND"},
                                           NameCase{-92, "zvkERROR_BROKENDATA"}, NameCase{-91, "(unknown error)"},
                                           NameCase{-90, "(unknown error)"}, NameCase{2, "(unknown error)"}));

TEST_F(ZvkTest, MemoryStatusRefusesNullAndOtherCodes) {
  CapturedLog log;
  zvkMemoryUtilizationStatus s{};
  // The matching code leaves the null instance as the only thing wrong with the first call.
  s.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
  EXPECT_EQ(zvkGetMemoryUtilizationStatus(nullptr, &s), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkGetMemoryUtilizationStatus(instance_, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 2);
  zvkMemoryUtilizationStatus old{};
  old.code = 5601;
  // 77 is a marker: a call refused for its code must leave the caller's struct unwritten.
  old.textures.count = 77;
  EXPECT_EQ(zvkGetMemoryUtilizationStatus(instance_, &old), zvkERROR_VERSION_MISMATCH);
  EXPECT_EQ(old.textures.count, 77u);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_VERSION_MISMATCH]"), 1);
}

TEST_F(ZvkTest, CountersFollowCreateAndDestroy) {
  // The instance may already hold objects of its own, so the checks below compare differences from
  // this reading, not absolute values.
  zvkMemoryUtilizationStatus before = memoryStatus();
  zvkCreateTextureArgs ta = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8, 1, 1, 1,
                                                      zvkTextureUsage::ATTACHMENT_BIT);
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &ta, &texture), zvkSUCCESS);
  zvkCreateTextureArgs sa = zvk::testing::textureArgs(zvkFormat::R8_UNORM, 4, 4, 1, 1, 1, zvkTextureUsage::STAGING_BIT);
  zvkTextureData* staging = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &sa, &staging), zvkSUCCESS);
  zvkCreateBufferArgs ba = zvk::testing::bufferArgs(16, 3, zvkBufferUsage::VERTEX_BIT);
  zvkBufferData* buffer = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance_, &ba, &buffer), zvkSUCCESS);

  zvkMemoryUtilizationStatus during = memoryStatus();
  // Both textures count towards the total as well as their own category. The attachment takes 8 *
  // 8 * 4 = 256 bytes and the staging texture 4 * 4 * 1 = 16.
  EXPECT_EQ(during.textures.count, before.textures.count + 2);
  EXPECT_EQ(during.textures.bytes, before.textures.bytes + 256 + 16);
  EXPECT_EQ(during.attachmentTextures.bytes, before.attachmentTextures.bytes + 256);
  EXPECT_EQ(during.stagingTextures.count, before.stagingTextures.count + 1);
  // The size is element size times count: 16 * 3 = 48 bytes.
  EXPECT_EQ(during.buffers.bytes, before.buffers.bytes + 48);
  EXPECT_EQ(during.vertexBuffers.count, before.vertexBuffers.count + 1);
  EXPECT_EQ(during.stagingBuffers.count, before.stagingBuffers.count);

  EXPECT_EQ(zvkDestroyTexture(texture), zvkSUCCESS);
  EXPECT_EQ(zvkDestroyTexture(staging), zvkSUCCESS);
  EXPECT_EQ(zvkDestroyBuffer(buffer), zvkSUCCESS);
  zvkMemoryUtilizationStatus after = memoryStatus();
  // Comparing the raw bytes also catches counters that the checks above don't name: whatever
  // creation added, destruction has to take back.
  EXPECT_EQ(std::memcmp(&after, &before, sizeof(after)), 0);
}

TEST_F(ZvkTest, RegistryStaysEmptyWithoutTheDiagnosticFlag) {
  // Taken before the create, so the test holds whatever the process-wide count was at that point.
  size_t buffers = zvkLiveBufferCount();
  zvkCreateBufferArgs ba = zvk::testing::bufferArgs(4, 4, zvkBufferUsage::VERTEX_BIT);
  zvkBufferData* buffer = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance_, &ba, &buffer), zvkSUCCESS);
  EXPECT_EQ(zvkLiveBufferCount(), buffers);
  zvkDestroyBuffer(buffer);
}

TEST(ZvkRegistry, SameNamesStaySideBySideAndLeaveOneByOne) {
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs(16, 16);
  args.diagnostic = 1;
  zvkInstanceData* instance = nullptr;
  ASSERT_EQ(zvkCreateInstance(&args, &instance), zvkSUCCESS);
  size_t textures = zvkLiveTextureCount();   // the back buffer
  EXPECT_EQ(textures, 1u);
  zvkCreateBufferArgs ba = zvk::testing::bufferArgs(4, 4, zvkBufferUsage::VERTEX_BIT);
  // Both buffers register under one name. Destroying a must drop exactly one entry and leave b
  // listed, so a name cannot serve as a unique key.
  ba.name = "twin";
  zvkBufferData* a = nullptr;
  zvkBufferData* b = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance, &ba, &a), zvkSUCCESS);
  ASSERT_EQ(zvkCreateBuffer(instance, &ba, &b), zvkSUCCESS);
  EXPECT_EQ(zvkLiveBufferCount(), 2u);
  EXPECT_EQ(zvkDestroyBuffer(a), zvkSUCCESS);
  EXPECT_EQ(zvkLiveBufferCount(), 1u);
  EXPECT_EQ(zvkDestroyBuffer(b), zvkSUCCESS);
  EXPECT_EQ(zvkLiveBufferCount(), 0u);
  EXPECT_EQ(zvkDestroyInstance(instance), zvkSUCCESS);
  // Destroying the instance must take its back buffer out of the registry too.
  EXPECT_EQ(zvkLiveTextureCount(), 0u);
}

// One dump as pack bytes inside a dictionary, as the debug server writes it.
std::vector<uint8_t> dump(zvkInstanceData* instance, bool diff) {
  zuPackWriterInline<64, 16> out;
  {
    // The dump writes its keys into a dictionary the caller has opened, hence beginDict() and
    // end() around it. The inner scope ends the writer before the bytes are read.
    zuPackWriter w(&out);
    w.beginDict();
    zvkDumpMemoryUtilization(instance, w, diff);
    w.end();
  }
  // The bytes are copied because out dies with this function.
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

TEST(ZvkRegistry, DiffDumpsListWhatCameSinceTheLastDump) {
  zvkCreateInstanceArgs args = zvk::testing::windowlessArgs(16, 16);
  args.diagnostic = 1;
  zvkInstanceData* instance = nullptr;
  ASSERT_EQ(zvkCreateInstance(&args, &instance), zvkSUCCESS);
  zvkCreateBufferArgs ba = zvk::testing::bufferArgs(4, 8, zvkBufferUsage::VERTEX_BIT);
  ba.name = "first";
  zvkBufferData* first = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance, &ba, &first), zvkSUCCESS);

  // A full dump also sets the point that the next diff is measured from. The vector must outlive
  // root, which is built on pointers into it.
  std::vector<uint8_t> all = dump(instance, false);
  zuPackVar root(all.data(), all.data() + all.size());
  EXPECT_EQ(root.find("buffers").size(), 1);
  EXPECT_EQ(root.find("textures").size(), 1);   // the back buffer
  // 8 elements of 4 bytes give 32.
  EXPECT_EQ(root.find("memoryUtilization").find("bufferBytes").toInt(), 32);
  EXPECT_EQ(root.find("memoryUtilization").find("textureCount").toInt(), 1);

  ba.name = "second";
  zvkBufferData* second = nullptr;
  ASSERT_EQ(zvkCreateBuffer(instance, &ba, &second), zvkSUCCESS);
  // Neither "first" nor the back buffer may show up again, since the full dump has already listed
  // them.
  std::vector<uint8_t> diff = dump(instance, true);
  zuPackVar changed(diff.data(), diff.data() + diff.size());
  ASSERT_EQ(changed.find("buffers").size(), 1);
  EXPECT_STREQ(changed.find("buffers").begin().find("debugName").toString(""), "second");
  EXPECT_EQ(changed.find("textures").size(), 0);
  // A diff moves the starting point as well, so a second one with nothing created in between is
  // empty.
  std::vector<uint8_t> none = dump(instance, true);
  zuPackVar nothing(none.data(), none.data() + none.size());
  EXPECT_EQ(nothing.find("buffers").size(), 0);

  zvkDestroyBuffer(first);
  zvkDestroyBuffer(second);
  EXPECT_EQ(zvkDestroyInstance(instance), zvkSUCCESS);
}

}  // namespace
