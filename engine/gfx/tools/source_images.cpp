/*
 * Converts between encoded PNG or JPEG bytes and tightly packed RGBA8 pixels, four bytes each with
 * no row padding. Decoding picks a decoder by the leading bytes, reads the header, checks the size
 * against the caller's limit and then allocates and fills the pixels. Decoding problems come back
 * as text, an empty string meaning success, while a PNG that cannot be written goes to fail.
 */
#include "engine/gfx/tools/source_images.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libjpeg's header needs <cstdio> before it.
#include <jpeglib.h>

#include "engine/gfx/tools/scene_sources.h"

namespace scenebake {

namespace fs = std::filesystem;

void writePng(const fs::path& path, const Image& img) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = img.width;
  png.height = img.height;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, img.rgba.data(), 0, nullptr)) fail("cannot write " + path.string());
}

namespace {

// Images no texture can hold are refused before their pixels are sized.
std::string tooLarge(uint32_t width, uint32_t height, uint32_t largest) {
  const std::string most = std::to_string(largest);
  // Each side is checked alone and may equal the limit: with 4096, an image of 4096 x 4096 passes
  // and one of 4097 x 1 is refused.
  if (width <= largest && height <= largest) return {};
  return "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than a texture (" +
         most + " x " + most + ")";
}

std::string decodePng(const unsigned char* bytes, size_t size, Image& img, uint32_t largest) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes, size)) return std::string("a PNG cannot be read: ") + png.message;
  if (std::string large = tooLarge(png.width, png.height, largest); !large.empty()) {
    // Leaving before png_image_finish_read means the reader's state must be released here.
    png_image_free(&png);
    return large;
  }
  // Must be set before PNG_IMAGE_SIZE, which works from the format: 3 x 2 pixels as RGBA need 24
  // bytes.
  png.format = PNG_FORMAT_RGBA;
  img.width = png.width;
  img.height = png.height;
  img.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr)) return std::string("a PNG cannot be read: ") + png.message;
  return {};
}

// libjpeg reports a fatal error through error_exit, which must not return: it keeps the message and
// jumps back to the decoder.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFailed(j_common_ptr jpeg) {
  // The cast relies on manager being the first member of JpegErrors, so a pointer to it is also a
  // pointer to the whole struct.
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
  errors->manager.format_message(jpeg, errors->message);
  std::longjmp(errors->back, 1);
}

// A JPEG's grey or YCbCr pixels as RGBA (no object with a destructor lives across the jump).
std::string decodeJpeg(const unsigned char* bytes, size_t size, Image& img, uint32_t largest) {
  jpeg_decompress_struct jpeg;
  JpegErrors errors;
  jpeg.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFailed;
  errors.manager.output_message = [](j_common_ptr) {};   // warnings: a damaged file still decodes
  // Set before the first libjpeg call that can fail, so that error_exit has a live frame to jump
  // to.
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&jpeg);
    return std::string("a JPEG cannot be read: ") + errors.message;
  }
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&jpeg, TRUE);
  const std::string large = tooLarge(jpeg.image_width, jpeg.image_height, largest);
  if (!large.empty()) {
    jpeg_destroy_decompress(&jpeg);
    return large;
  }
  // Belongs between the two calls around it: reading the header picks a default output colour
  // space, and starting the decompression fixes the conversion.
  jpeg.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&jpeg);
  img.width = jpeg.output_width;
  img.height = jpeg.output_height;
  img.rgba.assign(size_t(img.width) * img.height * 4, 0);
  while (jpeg.output_scanline < jpeg.output_height) {
    // libjpeg advances output_scanline itself; at a width of 100, row 2 starts at byte 800.
    JSAMPROW row = img.rgba.data() + size_t(jpeg.output_scanline) * img.width * 4;
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return {};
}

}  // namespace

std::string decodeImage(const unsigned char* bytes, size_t size, Image& img, uint32_t largest) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length is tested first, so short or empty input is never read past its end.
  if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0) return decodePng(bytes, size, img, largest);
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decodeJpeg(bytes, size, img, largest);
  return "an image is neither a PNG nor a JPEG";
}

void writeJpeg(const fs::path& path, const Image& img, bool grey) {
  jpeg_compress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  // Null and zero make libjpeg allocate the output buffer, which the caller must free; both values
  // are final after jpeg_finish_compress.
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &bytes, &size);
  jpeg.image_width = img.width;
  jpeg.image_height = img.height;
  jpeg.input_components = 4;
  jpeg.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&jpeg);
  if (grey) jpeg_set_colorspace(&jpeg, JCS_GRAYSCALE);
  jpeg_set_quality(&jpeg, 100, TRUE);
  // Comes after the defaults and the colour space, since both set the components' sampling
  // factors.
  for (int c = 0; c < jpeg.num_components; ++c) jpeg.comp_info[c].h_samp_factor = jpeg.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&jpeg, TRUE);
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(img.rgba.data()) + size_t(jpeg.next_scanline) * img.width * 4;
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  writeFile(path, bytes, size);
  std::free(bytes);
}

}  // namespace scenebake
