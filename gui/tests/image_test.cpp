/*
 * Checks the PNG and WebP decoders, nearest scaling and the GuiImage record against images built
 * in memory. Test files are encoded with libpng or libwebp, copied into a block of the GUI layer's
 * memory, decoded, and compared byte for byte with the source pixels. Ownership of that block is
 * part of what is tested: a successful decode or scale takes the input over and returns a new
 * result, while a failed one returns null and the caller still has to free the input. GuiImage
 * keeps its pixels in the same kind of block.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/image/guiimage.h"
#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmmemory.h"

namespace nutmeg {
namespace {

// The defaults describe one 8-bit RGBA pixel, so a case sets only what differs. pixels must hold
// height rows of equal length, because writePng divides its size by height to find the row length.
struct PngSpec {
  uint32_t width = 1, height = 1;
  int colourType = PNG_COLOR_TYPE_RGBA;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> transparency;  // palette alpha entries
  std::vector<uint8_t> pixels;        // packed rows as libpng expects them
};

// libpng calls this for every piece of output; the I/O pointer is the string that writePng
// registered.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

std::string writePng(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, since no error handlers were given. The caller
  // then gets an empty string, which no decoder accepts as a PNG.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
  if (!spec.transparency.empty())
    png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
  png_write_info(png, info);
  // Taken from the data and not from width times channels, so 1-bit and 16-bit rows need no
  // special case.
  const size_t rowBytes = spec.pixels.size() / spec.height;
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < spec.height; ++y) rows.push_back(const_cast<uint8_t*>(spec.pixels.data()) + y * rowBytes);
  // Writes all the passes of an interlaced image itself, so the rows are handed over once in plain
  // order for both kinds.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The file as a block of the GUI layer's memory, as the decoders take it.
void* toBlock(const std::string& file) {
  // NmFreeImage releases this block later, so it has to come from the matching allocator and not
  // from a vector or plain new.
  void* block = NmMemoryObjectAttr::operator new(file.size());
  std::memcpy(block, file.data(), file.size());
  return block;
}

// Returns the pixels as a vector, empty when the decode failed. width and height are passed
// straight through, so a caller can see whether a failure touched them.
std::vector<uint8_t> decodePng(const std::string& file, int32_t& width, int32_t& height) {
  void* input = toBlock(file);
  auto* pixels = static_cast<uint8_t*>(NmDecodePng(input, file.size(), &width, &height));
  if (!pixels) {
    NmFreeImage(input);  // a failed decode leaves the data to the caller
    return {};
  }
  // The input is not freed on this path, as the successful decode has already taken it over.
  std::vector<uint8_t> out(pixels, pixels + size_t(width) * size_t(height) * 4);
  NmFreeImage(pixels);
  return out;
}

PngSpec gradient(bool interlaced) {
  PngSpec spec;
  spec.width = 9;
  spec.height = 7;
  spec.interlaced = interlaced;
  for (uint32_t i = 0; i < spec.width * spec.height; ++i) {
    // The channels differ in step, so swapped channels or misplaced pixels show up. Alpha wraps
    // past 255 (pixel 37 gives 260, stored as 4) but never lands on 0 for the 63 pixels. That
    // matters for WebP, whose default lossless encoder may change the colour of fully transparent
    // pixels.
    spec.pixels.insert(spec.pixels.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7 + 1)});
  }
  return spec;
}

TEST(PngDecode, EveryColourTypeComesOutAsRgba8) {
  PngSpec palette;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{10, 20, 30}};
  palette.pixels = {0};
  PngSpec paletteClear = palette;
  paletteClear.transparency = {0};
  PngSpec rgb16;
  rgb16.colourType = PNG_COLOR_TYPE_RGB;
  rgb16.bitDepth = 16;
  // PNG stores 16-bit samples high byte first, so red is 0x1234 and comes out as 0x12.
  rgb16.pixels = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  PngSpec grey;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  grey.pixels = {0x40};
  PngSpec grey1;
  grey1.colourType = PNG_COLOR_TYPE_GRAY;
  grey1.bitDepth = 1;
  // The leftmost pixel is the top bit of the byte; a 1-bit sample of 1 is widened to 0xFF.
  grey1.pixels = {0x80};
  PngSpec greyAlpha;
  greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  greyAlpha.pixels = {0x40, 0x20};
  struct Case {
    const char* name;
    PngSpec spec;
    std::vector<uint8_t> pixel;
  } cases[] = {
      {"palette without transparency", palette, {10, 20, 30, 0xFF}},
      {"palette with a clear entry", paletteClear, {10, 20, 30, 0}},
      {"16-bit RGB", rgb16, {0x12, 0x56, 0x9A, 0xFF}},
      {"grey", grey, {0x40, 0x40, 0x40, 0xFF}},
      {"1-bit grey", grey1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"grey with alpha", greyAlpha, {0x40, 0x40, 0x40, 0x20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t width = 0, height = 0;
    EXPECT_EQ(decodePng(writePng(c.spec), width, height), c.pixel);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
  }
}

TEST(PngDecode, InterlacedImageMatchesItsPlainTwin) {
  int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const std::vector<uint8_t> plain = decodePng(writePng(gradient(false)), w1, h1);
  const std::vector<uint8_t> interlaced = decodePng(writePng(gradient(true)), w2, h2);
  ASSERT_EQ(plain.size(), 9u * 7u * 4u);
  EXPECT_EQ(plain, gradient(false).pixels);
  EXPECT_EQ(interlaced, plain);
  EXPECT_EQ(w2, 9);
  EXPECT_EQ(h2, 7);
}

TEST(PngDecode, DamagedFilesFailAndLeaveTheDataToTheCaller) {
  const std::string good = writePng(gradient(false));
  std::string badCrc = good;
  badCrc[good.size() / 2] ^= 0x55;
  std::string huge = good;  // a header of 65535 x 65535 pixels, with its CRC left wrong
  // The width sits at bytes 16 to 19 and the height at 20 to 23, after the 8-byte signature and
  // the length and type of the first chunk. Both are big-endian, so 00 00 FF FF reads as 65535.
  huge[16] = huge[17] = huge[20] = huge[21] = '\x00';
  huge[18] = huge[19] = huge[22] = huge[23] = '\xFF';
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {{"empty", ""},
               {"signature only", good.substr(0, 8)},
               {"cut in the pixel data", good.substr(0, good.size() - 30)},
               {"damaged chunk", badCrc},
               {"not a PNG", "GIF89a........"},
               {"size beyond the limit", huge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t width = -1, height = -1;
    EXPECT_TRUE(decodePng(c.file, width, height).empty());
    // A failed decode must not write the sizes either; both start at -1 to make a write visible.
    EXPECT_EQ(width, -1);
  }
}

TEST(WebpDecode, LosslessImageRoundTripsAndBadDataFails) {
  const PngSpec source = gradient(false);
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(source.pixels.data(), 9, 7, 9 * 4, &encoded);
  ASSERT_GT(size, 0u);
  const std::string file(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);

  int32_t width = 0, height = 0;
  void* input = toBlock(file);
  auto* pixels = static_cast<uint8_t*>(NmDecodeWebp(input, file.size(), &width, &height));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, 9);
  EXPECT_EQ(height, 7);
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 9 * 7 * 4), source.pixels);
  NmFreeImage(pixels);

  // The second string needs its explicit length of 12, because the literal holds zero bytes that
  // would otherwise end it after RIFF.
  for (const std::string& bad : {file.substr(0, file.size() / 2), std::string("RIFF\0\0\0\0WEBP", 12)}) {
    void* block = toBlock(bad);
    EXPECT_EQ(NmDecodeWebp(block, bad.size(), &width, &height), nullptr);
    NmFreeImage(block);
  }
}

// Each pixel holds its own index, so a scaled pixel tells which source pixel it was taken from.
std::vector<uint32_t> numbered(int count) {
  std::vector<uint32_t> pixels(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) pixels[size_t(i)] = uint32_t(i);
  return pixels;
}

void* blockOf(const std::vector<uint32_t>& pixels) {
  void* block = NmMemoryObjectAttr::operator new(pixels.size() * 4);
  std::memcpy(block, pixels.data(), pixels.size() * 4);
  return block;
}

TEST(ImageScale, NearestScalingPicksTheSourcePixels) {
  int32_t width = 100, height = 50;
  // The source block is passed without keeping a pointer, since a successful scale takes it over.
  // 100 x 50 at 0.4 gives 40 x 20, and column 1 maps back to 1 / 0.4 = 2.5, cut to 2.
  auto* scaled = static_cast<uint32_t*>(NmScaleImageNearest(blockOf(numbered(5000)), &width, &height, 0.4f));
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 20);
  EXPECT_EQ(scaled[1], 2u);            // column 1 takes source column 2
  EXPECT_EQ(scaled[40 * 1], 100u * 2);  // row 1 takes source row 2
  NmFreeImage(scaled);

  void* small = blockOf(numbered(4));
  width = height = 2;
  // 2 * 0.2 is 0.4, which leaves no whole pixel. The failure leaves the block alone, so the next
  // call can use it again.
  EXPECT_EQ(NmScaleImageNearest(small, &width, &height, 0.2f), nullptr);  // nothing left
  EXPECT_EQ(NmScaleImageNearest(small, &width, &height, -1.0f), nullptr);
  NmFreeImage(small);
}

TEST(GuiImage, HalvingAndPackingTo16Bits) {
  mk::gui::GuiImage image;
  image.pixels = blockOf(numbered(15));
  image.width = 5;
  image.height = 3;
  // Five columns become two, so column 1 takes source column 1 * 5 / 2 = 2; the single row left is
  // source row 0.
  ASSERT_TRUE(image.resize(2, 1));
  EXPECT_EQ(static_cast<uint32_t*>(image.pixels)[0], 0u);
  EXPECT_EQ(static_cast<uint32_t*>(image.pixels)[1], 2u);

  // pixels is a plain pointer, so the old block is released before a new one is assigned over it.
  image.release();
  // In little-endian memory the bytes are R 0x11, G 0x22, B 0x33 and A 0x44. Packing keeps the
  // high four bits of each, with red on top: 0x1234.
  image.pixels = blockOf(std::vector<uint32_t>(4, 0x44332211u));
  image.width = image.height = 2;
  image.convertToRgba4444();
  EXPECT_EQ(image.format, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<uint16_t*>(image.pixels)[i], 0x1234);
}

TEST(GuiImage, LoadPngKeepsTheDataAndFailsClean) {
  const std::string file = writePng(gradient(true));
  mk::gui::GuiImage image;
  ASSERT_TRUE(image.loadPng(file.data(), file.size()));
  EXPECT_EQ(image.width, 9);
  EXPECT_EQ(image.format, 0);
  EXPECT_EQ(std::memcmp(image.pixels, gradient(false).pixels.data(), 9 * 7 * 4), 0);
  // Forty bytes hold the signature, the whole header chunk and 7 bytes of the next chunk. The
  // failed load also drops the image loaded before, unlike decodeWebpImage on data that is not
  // WebP.
  EXPECT_FALSE(image.loadPng(file.data(), 40));
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0);
}

TEST(GuiImage, DecodeWebpFillsTheRecordOrSaysWhyNot) {
  // Two columns, three rows, every pixel different.
  std::vector<uint8_t> source;
  for (uint8_t i = 0; i < 6; ++i) source.insert(source.end(), {uint8_t(i * 40), uint8_t(i + 1), 0x80, uint8_t(255 - i)});
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(source.data(), 2, 3, 2 * 4, &encoded);
  // The damage further down starts at byte 25, so the file must be longer than that for anything
  // to change.
  ASSERT_GT(size, 25u);
  const std::string file(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);

  mk::gui::GuiImage image;
  ASSERT_TRUE(mk::gui::decodeWebpImage(image, file.data(), file.size()));
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(image.format, 0);
  ASSERT_NE(image.pixels, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(image.pixels), static_cast<uint8_t*>(image.pixels) + 24),
            source);

  // A PNG is not looked at: the record keeps what it had.
  const std::string png = writePng(gradient(true));
  void* before = image.pixels;
  EXPECT_FALSE(mk::gui::decodeWebpImage(image, png.data(), png.size()));
  EXPECT_EQ(image.pixels, before);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 3);

  // Headers that parse over pixel data that does not: nothing is left, not a size without pixels.
  std::string damaged = file;
  // The first 25 bytes are the RIFF header (12), the chunk header (8), the lossless signature byte
  // and 4 bytes with the size, alpha flag and version. Keeping them lets the size be read before
  // the pixel decode fails.
  for (size_t i = 25; i < damaged.size(); ++i) damaged[i] = '\xff';
  EXPECT_FALSE(mk::gui::decodeWebpImage(image, damaged.data(), damaged.size()));
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
}

}  // namespace
}  // namespace nutmeg
