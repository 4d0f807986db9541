// Texture loads of the flat API on a running instance with its real renderer (and so the texture
// loader): texture resources and their properties, the host's image decoder, and the last release.
// Both builds: the engine's names its files "<name>.txb", the game's (TOV_RODUVA) by the older rule.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/texture_images.h"
#include "engine/gfx/tests/gfx_dds_util.h"
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/textureresource.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/gfw/textureloader.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/providers.h"
#include "zu/tov/tov.h"

namespace {

using Bytes = std::vector<uint8_t>;

#ifdef TOV_RODUVA
constexpr bool kGame = true;
#else
constexpr bool kGame = false;
#endif

Bytes txbImage(uint32_t width, uint32_t height) { return texture_images::txb(width, height, 0x40); }
Bytes pngImage(uint32_t width, uint32_t height) { return texture_images::png(width, height, 0xFF336699u); }

// The host's decoder: PNG through libpng into a tov memory block.
int decodePng(tov::DecodedImageData* out, const void* data, int size, const char* name) {
  const std::string text = name;
  if (!out || !data) return text.size() > 4 && text.compare(text.size() - 4, 4, ".png") == 0 ? 0 : 1;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size_t(size))) return 1;
  image.format = PNG_FORMAT_RGBA;
  tov::Memory* block = nullptr;
  if (tovMemoryAllocate(int32_t(PNG_IMAGE_SIZE(image)), &block) != tovSUCCESS) return 1;
  void* bytes = nullptr;
  tovMemoryLock(block, &bytes);
  const bool read = png_image_finish_read(&image, nullptr, bytes, 0, nullptr);
  tovMemoryUnlock(block);
  if (!read) {
    tovMemoryRelease(block);
    return 1;
  }
  out->pixels = block;
  out->format = uint32_t(zvkFormat::R8G8B8A8_UNORM);
  out->width = int32_t(image.width);
  out->height = int32_t(image.height);
  return 0;
}

class TextureResources : public tovtest::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    tovCreateInstanceArgs a = args();
    a.asyncLoaderWorkers = 2;
    ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
  }
  void TearDown() override {
    if (in_) tovDestroyInstance(in_);
    RuntimeTest::TearDown();
  }
  void file(const std::string& name, const Bytes& bytes) {
    std::ofstream(workspace_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  tovHandleData* loadTexture(const std::string& path, int32_t kind = -2) {
    tovResourceArgs r{1302, path.c_str(), kind, nullptr, nullptr};
    tovHandleData* h = nullptr;
    EXPECT_EQ(tovLoadResource(in_, &r, &h), tovSUCCESS) << path;
    return h;
  }
  zuPackVar property(tovHandleData* h, const char* key) {
    tov::Memory* block = nullptr;
    if (tovGetPropertyValue(h, key, &block) != tovSUCCESS) return zuPackVar();
    zuPackVar value = zuPackVar::fromBuffer(reinterpret_cast<zuMemoryBuffer*>(block));
    tovMemoryRelease(block);
    return value;
  }
  // "getInternalTexture" with the address of the variable: its result, or -1 when the call failed.
  int internalTexture(tovHandleData* h, zvkTextureData** into) {
    const uint64_t address = uint64_t(uintptr_t(into));
    const zuPackVar argument = zuPackVar::fromWriter([address](zuPackWriter& w) { w.writeUInt(address); });
    tov::Memory* block = nullptr;
    if (tovCallPropertyMethod(h, ".getInternalTexture", argument.cursor(), &block) != tovSUCCESS) return -1;
    const bool result = zuPackVar::fromBuffer(reinterpret_cast<zuMemoryBuffer*>(block)).toBool(false);
    tovMemoryRelease(block);
    return result ? 1 : 0;
  }

  tovInstanceData* in_ = nullptr;
};

TEST_F(TextureResources, LoadsSettleWithTextureResourcesWhosePropertiesAnswer) {
  tov::Instance::castTo(in_)->setImageDecoder(zuCallback<tov::ImageDecoderSignature>(decodePng));
  // What each build reads for a name: the engine's appends ".txb" to every name, even one that has it.
  file("t.zutex.txb", txbImage(8, 4));
  if (kGame) {
    gfx::testing::DdsImage d;
    d.width = 16;
    d.height = 2;
    file("d.dds", gfx::testing::ddsFile(d, Bytes(16 * 2 * 4, 7)));
  } else {
    file("d.dds.txb", txbImage(16, 2));
    file("a.txb.txb", txbImage(4, 4));
  }
  file("p.png", pngImage(6, 3));
  struct Case {
    const char* name;
    int32_t kind;
    uint32_t width, height;   // 0: the load finishes without an object
  };
  const std::vector<Case> cases = {
      {"t.zutex", -2, 8, 4},
      {"d.dds", -2, 16, 2},
      {"p.png", -2, 6, 3},   // decoded by the host's decoder
      {"a.txb", 7, kGame ? 0u : 4u, kGame ? 0u : 4u},
      {"none.png", -2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("ws://") + c.name;
    tovHandleData* h = loadTexture(path, c.kind);
    ASSERT_NE(h, nullptr);
    const tovStatus waited = tovWaitResource(h, 10);
    if (c.width == 0) {
      EXPECT_EQ(waited, tovERROR_NO_OBJECT);
      tovReleaseReference(h);
      continue;
    }
    ASSERT_EQ(waited, tovSUCCESS);
    ASSERT_NE(h->target, nullptr);
    EXPECT_TRUE(tovIsResourceOfKind(h->target, 7));
    EXPECT_EQ(property(h, ".textureWidth").toUInt(), c.width);
    EXPECT_EQ(property(h, ".textureHeight").toUInt(), c.height);
    EXPECT_EQ(std::string(property(h, ".filename").toString("")), (workspace_ / c.name).string());
    zvkTextureData* texture = nullptr;
    EXPECT_EQ(internalTexture(h, &texture), 1);
    auto* resource = zu::sg::zuMatter::cast<zu::amf::zuTextureResource>(h->target);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(texture, resource->texture()->getZvkTexture());
    tovReleaseReference(h);
  }
}

TEST_F(TextureResources, TheLastReleaseFreesTheTextureAndItsTableEntry) {
  file(kGame ? "t.dds" : "t.dds.txb", kGame ? gfx::testing::ddsFile({}, Bytes(4 * 4 * 4, 1)) : txbImage(4, 4));
  zu::gfw::zuTextureLoaderImpl* loader = static_cast<zu::gfw::zuTextureLoaderImpl*>(zuStonPtr<zu::gfw::zuTextureLoader>().get());
  ASSERT_NE(loader, nullptr);
  tovHandleData* first = loadTexture("ws://t.dds");
  tovHandleData* second = loadTexture("ws://t.dds");
  EXPECT_EQ(first, second);   // one file, one handle, one texture
  ASSERT_EQ(tovWaitResource(first, 10), tovSUCCESS);
  EXPECT_EQ(loader->tableSize(), 1u);
  tovReleaseReference(first);
  EXPECT_EQ(loader->tableSize(), 1u);
  tovReleaseReference(second);
  // The texture goes with the frame's collection, and its entry with it.
  for (int i = 0; i < 200 && loader->tableSize() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(loader->tableSize(), 0u);
}

TEST_F(TextureResources, InternalTextureIsRefusedToRemoteRequests) {
  file("t.zutex.txb", txbImage(2, 2));
  tovHandleData* h = loadTexture("ws://t.zutex");
  ASSERT_EQ(tovWaitResource(h, 10), tovSUCCESS);
  // The same call from a method the debug server runs for a request: the address came from outside.
  zuJsonRpcServer server;
  zvkTextureData* written = nullptr;
  int answer = -2;
  server.registerMethod(zuInternedString("probe"),
                        zuJsonRpcMethod([&](zuPackStream&, const zuPackVar&) {
                          answer = internalTexture(h, &written);
                          return 0;
                        }));
  CapturedLog log;
  zuPackWriterInline<256, 16> output;
  EXPECT_EQ(server.invoke_(output, zuInternedString("probe"), zuPackVar()), 0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(written, nullptr);
  EXPECT_EQ(log.startingWith("<zuTextureResource::getInternalTexture> refused").size(), 1u);
  // A zero address writes nothing and answers false; in process, the texture is written.
  EXPECT_EQ(internalTexture(h, nullptr), 0);
  EXPECT_EQ(internalTexture(h, &written), 1);
  EXPECT_NE(written, nullptr);
  tovReleaseReference(h);
}

TEST_F(TextureResources, TheDecoderGoesThroughTheLoaderAndBack) {
  tov::Instance* instance = tov::Instance::castTo(in_);
  EXPECT_FALSE(instance->getImageDecoder());
  instance->setImageDecoder(zuCallback<tov::ImageDecoderSignature>(decodePng));
  zuCallback<tov::ImageDecoderSignature> back = instance->getImageDecoder();
  ASSERT_TRUE(back);
  // The query and a decode pass through both adapters: the pixels arrive once, with their size.
  EXPECT_EQ(back(nullptr, nullptr, 0, "x.png"), 0);
  EXPECT_NE(back(nullptr, nullptr, 0, "x.tga"), 0);
  const Bytes png = pngImage(5, 7);
  tov::DecodedImageData data;
  ASSERT_EQ(back(&data, png.data(), int(png.size()), "x.png"), 0);
  EXPECT_EQ(data.width, 5);
  EXPECT_EQ(data.height, 7);
  ASSERT_NE(data.pixels, nullptr);
  EXPECT_EQ(tovGetMemorySize(data.pixels), 5u * 7u * 4u);
  EXPECT_EQ(reinterpret_cast<zuMemoryBuffer*>(data.pixels)->referenceCount(), 1);
  tovMemoryRelease(data.pixels);
  instance->setImageDecoder(zuCallback<tov::ImageDecoderSignature>());
  EXPECT_FALSE(instance->getImageDecoder());
}

}  // namespace
