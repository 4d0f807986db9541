/*
 * Decodes a PNG held in memory to RGBA rows with libpng. readPng sets up the libpng structures,
 * asks for the transforms that bring each colour type to four 8-bit channels, and reads the rows
 * into one block that passes to the caller. An error in libpng or in the read callback goes
 * through onError and jumps back to the setjmp in readPng, which frees everything and returns
 * null, so whatever is allocated after it must be reachable from there.
 */
#include "gui/image/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmmemory.h"

namespace nutmeg::detail {
namespace {

struct MemorySource {
  const uint8_t* data;
  size_t length;
  size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  // position never exceeds length, so the subtraction cannot wrap, whereas adding count to
  // position could. png_error does not return, so the copy below is skipped.
  if (count > source->length - source->position) png_error(png, "read past the end of the data");
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
}

// libpng's errors return to the decoder through its jump buffer, without printing.
[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarningSilent(png_structp, png_const_charp) {}
void onWarningLogged(png_structp, png_const_charp message) { NmLogWarn("%s", message); }

png_voidp allocate(png_structp, png_alloc_size_t size) { return NmMemoryObjectAttr::operator new(size); }
void release(png_structp, png_voidp block) { NmMemoryObjectAttr::operator delete(block); }

// Tells libpng that the chunk is dealt with (1) or unknown (0). Bit 0x20 lowers ASCII letters, so
// vpAg and VPAG both match vpag.
int acceptVpag(png_structp, png_unknown_chunkp chunk) {
  char name[4];
  for (int i = 0; i < 4; ++i) name[i] = char(chunk->name[i] | 0x20);
  if (std::memcmp(name, "vpag", 4) == 0 && chunk->size >= 9) return 1;
  return 0;
}

}  // namespace

void* readPng(const void* data, size_t length, const PngReadOptions& options, int32_t* width, int32_t* height) {
  if (!data || length < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) return nullptr;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, onError,
                                             options.logWarnings ? onWarningLogged : onWarningSilent, nullptr,
                                             allocate, release);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
  if (!info || !endInfo) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return nullptr;
  }
  MemorySource source{static_cast<const uint8_t*>(data), length, 0};
  // Changed after setjmp and read after a longjmp back: volatile.
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    NmMemoryObjectAttr::operator delete(rows);
    NmMemoryObjectAttr::operator delete(pixels);
    png_destroy_read_struct(&png, &info, &endInfo);
    return nullptr;
  }
  png_set_read_fn(png, &source, readFromMemory);
  if (options.acceptVpagChunk) {
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
    png_set_read_user_chunk_fn(png, nullptr, acceptVpag);
  }
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  // The 64-bit product cannot wrap, as PNG sizes stay below 2^31. 32768 x 16384 pixels make 2^31
  // bytes, one more than kMaxImageBytes allows.
  const uint64_t size = uint64_t(w) * h * 4;
  if (w == 0 || h == 0 || size > kMaxImageBytes) png_error(png, "image too large");

  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (bitDepth == 16) png_set_strip_16(png);
  // Each case ends at four channels, which the row size check below relies on; the filler 0xFF is
  // an opaque alpha.
  switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(png);
      if (hasTrns) png_set_tRNS_to_alpha(png);
      else png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
      if (hasTrns) png_set_tRNS_to_alpha(png);
      png_set_gray_to_rgb(png);
      if (!hasTrns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      break;
    case PNG_COLOR_TYPE_RGB:
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      break;
    default:
      break;
  }
  const int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
  // Has to follow all the transforms: the row size read next then counts the converted pixels. A
  // row longer than the stride would be written past the block.
  png_read_update_info(png, info);
  const size_t stride = size_t(w) * 4;
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row size");

  pixels = static_cast<uint8_t*>(NmMemoryObjectAttr::operator new(size_t(size)));
  if (!pixels) png_error(png, "out of memory");
  std::memset(pixels, 0, size_t(size));
  if (passes == 1) {
    for (png_uint_32 row = 0; row < h; ++row) png_read_row(png, pixels + row * stride, nullptr);
  } else {
    // Interlaced rows arrive pass by pass: read the whole image through row pointers into the output.
    rows = static_cast<png_bytep*>(NmMemoryObjectAttr::operator new(sizeof(png_bytep) * h));
    if (!rows) png_error(png, "out of memory");
    for (png_uint_32 row = 0; row < h; ++row) rows[row] = pixels + row * stride;
    png_read_image(png, rows);
    NmMemoryObjectAttr::operator delete(rows);
    // Cleared so that an error in png_read_end does not make the handler free the row table twice.
    rows = nullptr;
  }
  // Reads on to the end of the file, so data cut short after the last row still fails the decode
  // and the pixels are freed.
  png_read_end(png, endInfo);
  png_destroy_read_struct(&png, &info, &endInfo);
  *width = int32_t(w);
  *height = int32_t(h);
  return pixels;
}

}  // namespace nutmeg::detail
