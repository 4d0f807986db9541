#include "brisk/fw/platform/tov/tovwrap.h"

#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

#include <cstring>
#include <string>
#include <vector>

#include "brisk/fw/frame/memorylevel.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/packwriter.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/tests/pack_fixture.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/providers.h"

namespace brisk::fw::tovwrap {
namespace {

// A 3 x 2 picture with a different colour in every pixel.
std::vector<uint8_t> testPixels() {
  std::vector<uint8_t> rgba;
  for (uint8_t i = 0; i < 6; ++i) rgba.insert(rgba.end(), {uint8_t(40 * i), uint8_t(200 - 30 * i), uint8_t(7 * i), uint8_t(255 - i)});
  return rgba;
}

std::string encodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

std::string encodeWebp(const std::vector<uint8_t>& rgba, int width, int height) {
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

std::vector<uint8_t> blockBytes(tov::Memory* block) {
  void* data = nullptr;
  if (!block || tovGetMemoryPointer(block, &data) != tovSUCCESS) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + tovGetMemorySize(block));
}

struct DecodedImage : tov::DecodedImageData {
  ~DecodedImage() {
    if (pixels) tovMemoryRelease(pixels);
  }
};

TEST(EngineImageDecoder, DecodesPngAndWebpByExtensionInAnyCase) {
  const std::vector<uint8_t> rgba = testPixels();
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"ui/button.png", encodePng(rgba, 3, 2)},
      {"UI/BUTTON.PNG", encodePng(rgba, 3, 2)},
      {"a.b/photo.WebP", encodeWebp(rgba, 3, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage image;
    // A block the record already holds is replaced (and released).
    image.pixels = allocateMemory(16);
    ASSERT_EQ(decodeImage(&image, c.file.data(), int(c.file.size()), c.name), 0);
    EXPECT_EQ(image.format, kFormatRgba8);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(blockBytes(image.pixels), rgba);
  }
}

TEST(EngineImageDecoder, ResultsForNamesProbesAndBadData) {
  const std::string png = encodePng(testPixels(), 3, 2);
  const std::string truncated = png.substr(0, png.size() / 2);
  const struct {
    const char* name;
    bool withRecord;
    const std::string* data;  // null: asked without data
    int result;
  } cases[] = {
      {"noextension", true, &png, -1},
      {"noextension", false, nullptr, -1},
      {"picture.png", false, nullptr, 0},
      {"picture.WEBP", true, nullptr, 0},
      {"picture.bmp", false, nullptr, -2},
      {"picture.bmp", true, &png, -4},
      {"picture.png", true, &truncated, -4},
      {"picture.webp", true, &png, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.data ? " with data" : " without data"));
    DecodedImage image;
    const int result = decodeImage(c.withRecord ? &image : nullptr, c.data ? c.data->data() : nullptr,
                                   c.data ? int(c.data->size()) : 0, c.name);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

TEST(EngineImageDecoder, PixelSizesAreCountedIn64Bits) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  const struct {
    int32_t width, height;
    int result;
  } cases[] = {
      {1, 1, 0},
      {16384, 16384, -4},  // exactly 2^30 bytes: one more than the largest engine block
      {65536, 16384, -4},  // 2^32 bytes: 0 in 32-bit arithmetic
      {46341, 46341, -4},  // the pixel count itself passes 2^31
      {0, 5, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    DecodedImage image;
    EXPECT_EQ(storeDecodedPixels(&image, pixel, c.width, c.height), c.result);
    EXPECT_EQ(image.pixels != nullptr, c.result == 0);
  }
}

TEST(EngineColours, ChannelsAreCutTowardZeroAndClamped) {
  const tovColor clear = toColor(1.2f, -0.1f, 0.5f, 1.0f);
  EXPECT_EQ(clear.r, 255);
  EXPECT_EQ(clear.g, 0);
  EXPECT_EQ(clear.b, 127);
  EXPECT_EQ(clear.a, 255);
  EXPECT_EQ(packColor({1.0f, 0.0f, 0.5f, 0.25f}), 0x3F7F00FFu);
  EXPECT_EQ(packColor({0.999f, 2.0f, -3.0f, 0.0f}), 0x0000FFFEu);
}

struct CreationCase {
  const char* name;
  bool debug;
  const char* config;  // brisk.config text; null: none
  uint8_t vsync;
  bool workspaceRoot;
  uint16_t port;
};

TEST(EngineCreationRecord, FollowsTheBuildAndTheConfiguration) {
  const char* everything =
      "brisk {\nenable_vsync_wait: false\nenable_user_wsroot: true\nserver_env: dev\n"
      "enable_spfx_server: true\nspfx_port_no: 4000\n}\n";
  const CreationCase cases[] = {
      {"release reads no key", false, everything, 1, true, 0},
      {"debug takes every key", true, everything, 0, false, 4000},
      {"debug without a file", true, nullptr, 1, true, 0},
      {"DEV without a port gives the default port", true, "brisk {\nserver_env: DEV\nenable_spfx_server: true\n}\n", 1,
       true, 32767},
      {"port 0 stays 0", true, "brisk {\nserver_env: dev\nenable_spfx_server: true\nspfx_port_no: 0\n}\n", 1, true, 0},
      {"no editor link outside dev", true, "brisk {\nserver_env: stg\nenable_spfx_server: true\n}\n", 1, true, 0},
      {"no editor link unless asked", true, "brisk {\nserver_env: dev\n}\n", 1, true, 0},
      {"empty server_env", true, "brisk {\nserver_env:\nenable_spfx_server: true\n}\n", 1, true, 0},
  };
  for (const CreationCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PackFolder folder;
    if (c.config) folder.write("brisk.config", c.config);
    util::SystemConfig config("brisk.config", folder.path() + "/brisk.config");
    config.loadTree();
    const CreationSettings settings = readCreationSettings(c.debug, &config);
    const std::string root = "/work/data/root/assets";
    const tovCreateInstanceArgs args = buildCreateArgs(settings, "deploy", root, nullptr);
    EXPECT_EQ(args.version, 1013u);
    EXPECT_EQ(args.enableVsync, c.vsync);
    EXPECT_EQ(args.debugMode, c.debug ? 1 : 0);
    EXPECT_EQ(args.buildLabel != nullptr, c.debug);
    if (c.workspaceRoot) {
      ASSERT_NE(args.workspaceDir, nullptr);
      EXPECT_STREQ(args.workspaceDir, root.c_str());
    } else {
      EXPECT_EQ(args.workspaceDir, nullptr);
    }
    EXPECT_EQ(args.effectServerPort, c.port);
    EXPECT_EQ(args.width, 0);
    EXPECT_EQ(args.height, 0);
    EXPECT_EQ(args.enableResourceProvider, 1);
    EXPECT_EQ(args.asyncLoaderWorkers, -1);
    EXPECT_EQ(args.asyncLoaderQueueCapacity, 128);
    EXPECT_EQ(args.enableRpc, 0);
  }
}

TEST(EngineFileProvider, EngineReadsGoThroughTheFrameworkFiles) {
  // An entry of a registered pack file exists only for the framework's file functions.
  testing::PackFolder folder;
  const std::string data = folder.path() + "/data";
  util::FileUtil::makeDirectories(data.c_str(), 0700);
  util::FileUtil::setPackRoot(data.c_str());
  const std::string pack = folder.write("pack.bin", util::buildPackFile({{"tex/stone.bin", "engine bytes"}}));
  util::FileUtil::registerPackFile(pack.c_str());
  installFileProvider();

  tov::Memory* block = nullptr;
  ASSERT_EQ(tovReadFile((data + "/tex/stone.bin").c_str(), &block), tovSUCCESS);
  const std::vector<uint8_t> bytes = blockBytes(block);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "engine bytes");
  tovMemoryRelease(block);
  EXPECT_NE(tovReadFile((data + "/tex/missing.bin").c_str(), &block), tovSUCCESS);
  util::FileUtil::unregisterPackFile(pack.c_str());
  util::FileUtil::setPackRoot("");
}

TEST(EngineWorkspace, RootIsMadeUnderTheWorkFolder) {
  testing::PackFolder folder;
  const std::string root = prepareWorkspaceRoot(folder.path());
  EXPECT_EQ(root, folder.path() + "/data/root/assets");
  EXPECT_TRUE(util::FileUtil::isDirectory(root.c_str()));
}

TEST(MemoryLevel, FromTotalMemoryAndModel) {
  const struct {
    const char* memory;
    const char* model;
    int level;
  } cases[] = {
      {"2100MB", "", 2}, {"2101MB", "", 1}, {"3100MB", "", 1}, {"3101MB", "", 0},
      {"16384MB", "", 0}, {"16384MB", "LGL21", 2}, {"16384MB", "L-03K", 2}, {"16384MB", "LGL21X", 0},
      {"MB", "", 2},      {"", "", 2},      {"16 GB", "", 2}, {"99999999999999999999MB", "", 0},
      {"4096 MB", "", 0}, {"about 4096MB", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.memory) + " / " + c.model);
    EXPECT_EQ(frame::memoryLevelFromDevice(c.memory, c.model), c.level);
  }
}

}  // namespace
}  // namespace brisk::fw::tovwrap
