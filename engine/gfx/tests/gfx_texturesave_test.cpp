// Textures to ".png" and ".dds" files: what the files hold, what is refused, the save of a copy at a
// given size, and capture file names.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_texturesave_util.h"
#include "zu/gfx/texturesave.h"
#include "zu/pack/packformat.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::pngPixels;
using gfx::testing::readBack;
using gfx::testing::texture2D;

// The process id in the name keeps test processes running at the same time off each other's files.
// The given name comes last, so its ending is the extension the save sees.
std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "texturesave_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison in the calling test.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class TextureSave : public GfxDeviceTest {
protected:
  // A w x h texture whose bytes count up from `first`.
  zuGrab<zuTexture> counting(zvkFormat format, uint32_t w, uint32_t h, uint8_t first = 1) {
    const zvkExtent3D extent{w, h, 1};
    std::vector<uint8_t> bytes(zvkGetFormatDataSize(format, &extent, 1));
    // The step 7 is odd, so byte values repeat only after 256 bytes: 1, 8, 15, 22 and so on.
    // Within that span a shifted, swapped or dropped byte changes the result.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(first + i * 7);
    // In little-endian halves the odd bytes are the high ones. The mask 0x3B clears the sign and
    // two of the five exponent bits, so the exponent cannot be all ones, which would mean infinity
    // or NaN; 0xFF becomes 0x3B.
    if (format == zvkFormat::R16G16B16A16_FLOAT)   // finite halves only
      for (size_t i = 1; i < bytes.size(); i += 2) bytes[i] &= 0x3B;
    // The row pitch is the total size over the height, which holds for uncompressed formats with
    // tightly packed rows: 5 x 3 RGBA8 is 60 bytes, so 20 a row.
    const zuTextureInitData init{bytes.data(), uint32_t(bytes.size() / h), 0};
    return device_->createTexture2D(texture2D(w, h, format, zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET),
                                    &init);
  }
};

TEST_F(TextureSave, DdsFilesReadBackAsTheTexture) {
  for (zvkFormat format : {zvkFormat::R8G8B8A8_UNORM, zvkFormat::B8G8R8A8_UNORM, zvkFormat::R16G16B16A16_FLOAT,
                           zvkFormat::R32_FLOAT, zvkFormat::R8_UNORM, zvkFormat::R32_UINT}) {
    SCOPED_TRACE(zvkGetFormatName(format));
    // Width and height differ and are odd, so exchanged dimensions or padded rows would not pass
    // unnoticed.
    zuGrab<zuTexture> texture = counting(format, 5, 3);
    ASSERT_TRUE(texture && texture->getZvkTexture());
    // The upper-case ending also requires the extension to be matched without regard to case; the
    // PNG test does the same with ".PNG".
    const std::string path = tempPath("round.DDS");
    ASSERT_TRUE(texture->saveToFile(device_, path.c_str()));
    const std::vector<uint8_t> file = fileBytes(path);
    zuTexture loaded;
    ASSERT_TRUE(loaded.createFromDDSMemory(device_, file.data(), uint32_t(file.size()), 0, "loaded"));
    EXPECT_EQ(loaded.getFormat(), format);
    EXPECT_EQ(loaded.getWidth(), 5u);
    EXPECT_EQ(loaded.getHeight(), 3u);
    EXPECT_EQ(readBack(&loaded), readBack(texture.get()));
    loaded.releaseNative();
    std::remove(path.c_str());
  }
}

TEST_F(TextureSave, PngFilesHoldRgbaWhateverTheByteOrder) {
  for (zvkFormat format : {zvkFormat::R8G8B8A8_UNORM, zvkFormat::B8G8R8A8_UNORM, zvkFormat::R8G8B8A8_SRGB,
                           zvkFormat::B8G8R8A8_SRGB}) {
    SCOPED_TRACE(zvkGetFormatName(format));
    zuGrab<zuTexture> texture = counting(format, 4, 2);
    const std::string path = tempPath("shot.PNG");
    ASSERT_TRUE(device_->saveDDSTextureToFile(texture.get(), path.c_str()));
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> png = pngPixels(path, w, h);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 2u);
    std::vector<uint8_t> rgba = readBack(texture.get());
    // The read-back is in memory order, so BGRA texels need red and blue exchanged before the
    // comparison: 1, 8, 15, 22 becomes 15, 8, 1, 22. The sRGB formats get no other change, which
    // means their encoded bytes must reach the file unconverted.
    if (format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB)
      for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    EXPECT_EQ(png, rgba);
    std::remove(path.c_str());
  }
}

// Block-compressed textures go to DDS files with their blocks as the GPU holds them.
TEST_F(TextureSave, BlockCompressedDdsFilesReadBackByteEqual) {
  // Sizes are multiples of four because a block covers 4 x 4 texels. BC1 takes 8 bytes a block and
  // the others 16, so 8 x 8 BC1 is 32 bytes and 12 x 4 BC5 is 48.
  const struct {
    zvkFormat format;
    uint32_t w, h;
  } cases[] = {{zvkFormat::BC1_RGBA_UNORM, 8, 8}, {zvkFormat::BC3_UNORM, 8, 4}, {zvkFormat::BC5_UNORM, 12, 4},
               {zvkFormat::BC6H_UFLOAT, 4, 8}, {zvkFormat::BC3_SRGB, 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(zvkGetFormatName(c.format));
    const zvkExtent3D extent{c.w, c.h, 1};
    // The pitch of compressed data is that of a row of blocks, taken here from a strip one texel
    // high, which still occupies whole blocks. For BC1 at width 8 that is 2 blocks, 16 bytes;
    // dividing the total by the height, as counting() does, would give 4.
    const zvkExtent3D row{c.w, 1, 1};
    std::vector<uint8_t> blocks(zvkGetFormatDataSize(c.format, &extent, 1));
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i * 37 + 11);
    const zuTextureInitData init{blocks.data(), zvkGetFormatDataSize(c.format, &row, 1), 0};
    zuGrab<zuTexture> texture =
        device_->createTexture2D(texture2D(c.w, c.h, c.format, zuBindFlags::SHADER_RESOURCE), &init);
    ASSERT_TRUE(texture && texture->getZvkTexture());
    // Checking the upload first means a later mismatch comes from the save or the load.
    ASSERT_EQ(readBack(texture.get()), blocks);
    const std::string path = tempPath("blocks.dds");
    ASSERT_TRUE(device_->saveDDSTextureToFile(texture.get(), path.c_str()));
    const std::vector<uint8_t> file = fileBytes(path);
    // The 148 bytes are the DDS magic (4), the header (124) and the DX10 extension header (20).
    // The exact size also rules out padding or further levels after the blocks, and it must hold
    // before the next line steps 148 bytes into the file.
    ASSERT_EQ(file.size(), 148 + blocks.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 148, file.end()), blocks);
    zuTexture loaded;
    ASSERT_TRUE(loaded.createFromDDSMemory(device_, file.data(), uint32_t(file.size()), 0, "loaded"));
    EXPECT_EQ(loaded.getFormat(), c.format);
    EXPECT_EQ(loaded.getWidth(), c.w);
    EXPECT_EQ(loaded.getHeight(), c.h);
    EXPECT_EQ(readBack(&loaded), blocks);
    loaded.releaseNative();
    std::remove(path.c_str());
  }
}

// Targets of wider channels become 8-bit PNG pixels: float and 16-bit channels clamped to [0, 1]
// times 255, 10-bit ones times 255 / 1023; one channel is grey, a missing alpha opaque.
TEST_F(TextureSave, WideTargetsBecomeEightBitPngPixels) {
  const auto half = [](float v) { return zuFloatToHalf(v); };
  // Taking the array by reference keeps its type, so sizeof gives the whole array, 32 bytes for
  // float[2][4], and not the size of a pointer.
  const auto bytesOf = [](const auto& values) {
    std::vector<uint8_t> bytes(sizeof(values));
    std::memcpy(bytes.data(), &values, sizeof(values));
    return bytes;
  };
  // Two texels each; `expected` holds their RGBA bytes.
  const float floats[2][4] = {{-0.5f, 0.25f, 0.5f, 1.0f}, {2.0f, 0.75f, 1.0f / 3, 0.0f}};
  // 0.1 and 0.9 have no exact half. The nearest ones lie slightly below, giving about 25.49 and
  // 229.47, hence the expected 25 and 229.
  const uint16_t halves[2][4] = {{half(0.5f), half(-1.0f), half(8.0f), half(1.0f)},
                                 {half(0.1f), half(0.9f), half(0.25f), half(0.5f)}};
  // 65535 is 257 * 255, so 257 * n maps exactly to n: 2570 gives 10. The others round: 1000 / 257
  // is 3.89, giving 4, and 32768 gives 128.
  const uint16_t unorm16[2][4] = {{0, 65535, 32768, 65535}, {257 * 10, 257 * 200, 1000, 65535 / 3}};
  // Red sits in the lowest ten bits and alpha in the top two. 100 * 255 / 1023 is 24.9, giving 25,
  // while alpha has just four steps, so 1 means a third, or 85.
  const uint32_t packed[2] = {0u | 1023u << 10 | 512u << 20 | 3u << 30, 100u | 300u << 10 | 1000u << 20 | 1u << 30};
  const float single[2] = {0.5f, 4.0f};
  const struct {
    const char* name;
    zvkFormat format;
    std::vector<uint8_t> texels;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"float", zvkFormat::R32G32B32A32_FLOAT, bytesOf(floats), {0, 64, 128, 255, 255, 191, 85, 0}},
      {"half", zvkFormat::R16G16B16A16_FLOAT, bytesOf(halves), {128, 0, 255, 255, 25, 229, 64, 128}},
      {"16-bit", zvkFormat::R16G16B16A16_UNORM, bytesOf(unorm16), {0, 255, 128, 255, 10, 200, 4, 85}},
      {"10-bit", zvkFormat::A2B10G10R10_UNORM, bytesOf(packed), {0, 255, 128, 255, 25, 75, 249, 85}},
      {"one float channel", zvkFormat::R32_FLOAT, bytesOf(single), {128, 128, 128, 255, 255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const zuTextureInitData init{c.texels.data(), uint32_t(c.texels.size()), 0};
    zuGrab<zuTexture> texture = device_->createTexture2D(
        texture2D(2, 1, c.format, zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET), &init);
    ASSERT_TRUE(texture && texture->getZvkTexture());
    const std::string path = tempPath("wide.png");
    ASSERT_TRUE(device_->saveDDSTextureToFile(texture.get(), path.c_str()));
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> png = pngPixels(path, w, h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 1u);
    ASSERT_EQ(png.size(), c.expected.size());
    // The tolerance of 1 leaves the rounding of ties open: 0.5 * 255 is 127.5 and may become 127
    // or 128. The size check above keeps the index inside both arrays and fails on an unreadable
    // PNG.
    for (size_t i = 0; i < png.size(); ++i) EXPECT_NEAR(png[i], c.expected[i], 1) << "byte " << i;
    std::remove(path.c_str());
  }
}

// Refused saves write nothing; a failed save leaves no file of its own behind and keeps the file that
// was there.
TEST_F(TextureSave, RefusedAndFailedSavesWriteNothingAndKeepTheEarlierFile) {
  zuGrab<zuTexture> rgba = counting(zvkFormat::R8G8B8A8_UNORM, 2, 2);
  zuGrab<zuTexture> integers = counting(zvkFormat::R32_UINT, 2, 2);
  struct Case {
    std::string path;
    zuTexture* texture;
    std::string line;
  };
  const std::string integerPng = tempPath("integers.png"), none = tempPath("none.dds"),
                    unwritable = tempPath("missing") + "/shot.png";
  // The first three rows are turned away for their extension, the last three fail after it was
  // accepted. '.b/c' shows that a dot in a folder name counts too, so these rows rely on a temp
  // directory without dots. R32_UINT is refused as PNG although the DDS test saves it.
  for (const Case& c : {Case{tempPath("a.jpg"), rgba.get(), "<saveDDSTextureToFile> '.jpg' is not supported extension."},
                        {tempPath("a.b/c"), rgba.get(), "<saveDDSTextureToFile> '.b/c' is not supported extension."},
                        {tempPath("noextension"), rgba.get(), "<saveDDSTextureToFile> '' is not supported extension."},
                        {integerPng, integers.get(), "<saveDDSTextureToFile> save '" + integerPng + "' is failed."},
                        {none, nullptr, "<saveDDSTextureToFile> save '" + none + "' is failed."},
                        {unwritable, rgba.get(), "<saveDDSTextureToFile> save '" + unwritable + "' is failed."}}) {
    SCOPED_TRACE(c.path);
    const bool failed = c.line.find("is failed") != std::string::npos;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the save starts.
    if (failed) std::ofstream(c.path) << "earlier";
    // This asks the file system instead of reusing `failed`, because in the unwritable row the
    // folder is missing and the line above creates nothing.
    const bool earlier = std::filesystem::exists(c.path);
    CapturedLog log;
    EXPECT_FALSE(device_->saveDDSTextureToFile(c.texture, c.path.c_str()));
    EXPECT_EQ(log.count(zuLOG_ERROR, c.line), 1);
    if (earlier) {
      EXPECT_EQ(fileBytes(c.path), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    } else {
      EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    // Nothing written beside it stays either.
    const std::filesystem::path folder = std::filesystem::path(c.path).parent_path();
    // Two rows name a folder that does not exist, and directory_iterator would throw on it.
    if (std::filesystem::exists(folder)) {
      // rfind with position 0 tests for a prefix, so this finds leftovers named after the target
      // plus a dot and a suffix.
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().rfind(c.path + ".", 0), std::string::npos) << entry.path();
    }
    std::filesystem::remove(c.path);
  }
}

// A write cut short (here by the file-size limit) leaves the earlier file as it was.
TEST_F(TextureSave, AWriteCutShortKeepsTheEarlierFile) {
  // Both formats must exceed the 64-byte limit set below. The DDS holds 1024 bytes of pixels; a
  // PNG needs 57 bytes for its signature and chunk framing before any compressed data.
  zuGrab<zuTexture> texture = counting(zvkFormat::R8G8B8A8_UNORM, 16, 16);
  for (const char* extension : {".dds", ".png"}) {
    SCOPED_TRACE(extension);
    const std::string path = tempPath(std::string("limited") + extension);
    std::ofstream(path) << "earlier";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error, so this must precede the lowered limit.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowering just the soft limit leaves the hard one alone, so an unprivileged process can raise
    // it again.
    limited.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    CapturedLog log;
    const bool saved_ = device_->saveDDSTextureToFile(texture.get(), path.c_str());
    // The limit covers the whole process, so it is restored before any check can write output;
    // that is why the result is kept in `saved_` first.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<saveDDSTextureToFile> save '" + path + "' is failed."), 1);
    EXPECT_EQ(fileBytes(path), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    std::remove(path.c_str());
  }
}

// A path is cut to 511 characters before anything else: here the cut leaves a ".png" name.
TEST_F(TextureSave, LongPathsAreCutTo511Characters) {
  zuGrab<zuTexture> texture = counting(zvkFormat::R8G8B8A8_UNORM, 2, 2);
  // The length comes from nested folders of 60-character names, since a single file name that long
  // would exceed the usual limit of 255. The loop stops between 400 and 460 characters.
  std::string folder = tempPath("long");
  while (folder.size() < 400) folder += "/" + std::string(60, 'd');
  std::filesystem::create_directories(folder);
  // The 5 stands for the slash and ".png": a folder of 420 characters gets 86 letters, and 420 + 5
  // + 86 is 511.
  const std::string kept = folder + "/" + std::string(511 - folder.size() - 5, 'f') + ".png";
  ASSERT_EQ(kept.size(), 511u);
  // The 89 extra letters make 600 characters. Uncut, the name would end in ".pngzzz..." and be
  // refused for its extension.
  ASSERT_TRUE(device_->saveDDSTextureToFile(texture.get(), (kept + std::string(89, 'z')).c_str()));
  uint32_t w = 0, h = 0;
  EXPECT_EQ(pngPixels(kept, w, h), readBack(texture.get()));
  std::filesystem::remove_all(tempPath("long"));
}

// The save submits what was recorded before it, and the frame goes on recording afterwards.
TEST_F(TextureSave, RecordedWorkReachesTheFileAndRecordingGoesOn) {
  zuGrab<zuTexture> texture = counting(zvkFormat::R8G8B8A8_UNORM, 2, 2);
  zuContext* context = device_->getBackBufferContext();
  ASSERT_NE(context, nullptr);
  context->beginCommand(nullptr, 0);
  zvkClearValue red{};
  red.color[0] = 1.0f;
  red.color[3] = 1.0f;
  // The texture starts with counting bytes, so red in the file can come only from this clear,
  // which is still unsubmitted when the save begins.
  context->clearTexture(texture.get(), red, {0, 1, 0, 1});
  const std::string path = tempPath("recorded.png");
  ASSERT_TRUE(device_->saveDDSTextureToFile(texture.get(), path.c_str()));
  // The save has to leave the context recording again, or the endCommand and submit below would
  // have nothing open to finish.
  EXPECT_TRUE(context->work(context->currentIndex()).recording);
  context->endCommand();
  EXPECT_EQ(context->submit(), zvkSUCCESS);
  uint32_t w = 0, h = 0;
  EXPECT_EQ(pngPixels(path, w, h), std::vector<uint8_t>({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
  std::remove(path.c_str());
}

// Fills the target with one colour, as a copy task draws over the whole target.
class FillingCopyTask final : public gfx::testing::RecordingCopyTask {
public:
  void render(zuContext* context, zuFramebuffer* target) override {
    // Without a colour target nothing is drawn and targetSize stays 0 x 0, which the size check in
    // the test then reports.
    if (zuTexture* colour = targetColour(target)) {
      targetSize = {colour->getWidth(), colour->getHeight()};
      zvkClearValue green{};
      green.color[1] = 1.0f;
      green.color[3] = 1.0f;
      context->clearTexture(colour, green, {0, 1, 0, 1});
    }
  }
  std::pair<uint32_t, uint32_t> targetSize;
};

TEST_F(TextureSave, CopiesAreSavedAtTheGivenSize) {
  zuGrab<zuTexture> texture = counting(zvkFormat::R8G8B8A8_UNORM, 4, 3);
  const uint32_t size[2] = {2, 2};
  const std::string plain = tempPath("plain.png");
  ASSERT_TRUE(saveTextureCopyToFile(device_, texture.get(), plain.c_str(), size, nullptr));
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> png = pngPixels(plain, w, h);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  // Without a task the copy is a crop from the top-left corner, not a scaled image. Source rows
  // are 16 bytes, so the 2 x 2 result is bytes 0 to 7 and 16 to 23.
  const std::vector<uint8_t> all = readBack(texture.get());
  std::vector<uint8_t> topLeft(all.begin(), all.begin() + 8);
  topLeft.insert(topLeft.end(), all.begin() + 16, all.begin() + 24);
  EXPECT_EQ(png, topLeft);

  FillingCopyTask task;
  const std::string copied = tempPath("copied.png");
  // Wider than the 4-texel source, this size cannot be met by a crop; the task has to draw the
  // whole target.
  const uint32_t wide[2] = {6, 1};
  ASSERT_TRUE(saveTextureCopyToFile(device_, texture.get(), copied.c_str(), wide, &task));
  EXPECT_EQ(task.source, texture.get());
  // The recorder starts with variant -1 and ownRenderPass false, so these values prove that both
  // setters were called.
  EXPECT_EQ(task.variant, 0);
  EXPECT_TRUE(task.ownRenderPass);
  EXPECT_EQ(task.targetSize, std::make_pair(6u, 1u));
  const std::vector<uint8_t> green = pngPixels(copied, w, h);
  EXPECT_EQ(green.size(), 24u);
  for (size_t i = 0; i < green.size(); i += 4) EXPECT_EQ(green[i + 1], 255) << i;
  std::remove(plain.c_str());
  std::remove(copied.c_str());
}

TEST(CaptureFileName, KindNamesCountersAndExtension) {
  struct Case {
    int32_t kind, counter, sub;
    const char* folder;
    const char* extension;
    const char* name;
  };
  // The counter fills eight digits and the sub-counter two: 12 and 3 give 00000012 and 03. Kinds
  // without a name of their own, such as 25 and 35, fall back to "view" and the number.
  for (const Case& c : {Case{1, 12, 3, "out", ".dds", "out/albedo.0000001203.dds"},
                        {0, 0, 0, "caps", ".png", "caps/beauty.0000000000.png"},
                        {34, 99999999, 99, "a/b", ".dds", "a/b/emissive.9999999999.dds"},
                        {25, 1, 0, "out", ".dds", "out/view25.0000000100.dds"},
                        {35, 1, 0, "out", ".dds", "out/view35.0000000100.dds"}}) {
    char buffer[512];
    const int length = formatCaptureFileName(c.kind, buffer, sizeof buffer, c.folder, c.counter, c.sub, c.extension);
    EXPECT_EQ(std::string(buffer), c.name);
    EXPECT_EQ(length, int(std::strlen(c.name)));
  }
  char small[8];
  // Seven characters and the terminator fit, yet the result is the full length of 25, so a caller
  // can detect a cut name by a result not below the buffer size.
  EXPECT_EQ(formatCaptureFileName(1, small, sizeof small, "out", 12, 3, ".dds"), 25);   // as snprintf counts
  EXPECT_EQ(std::string(small), "out/alb");
}

}  // namespace
