#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Pictures drawn from a short text description, for built-in images, fixtures and demo data. One
// command a line; blank lines and lines starting with '#' are skipped; numbers are decimal integers,
// colours "#rrggbb" or "#rrggbbaa":
//   size W H                                   the picture, transparent black; first, 1 to 8192 a side
//   fill COLOR                                 every pixel set to the colour
//   rect X Y W H COLOR                         a rectangle drawn over what is there (alpha blended)
//   gradient X Y W H FROM TO [horizontal|vertical]   a linear blend from FROM to TO across the rectangle
//   circle CX CY R COLOR                       the pixels at most R from the centre pixel
//   noise X Y W H AMOUNT SEED                  each pixel's red, green and blue moved by one random
//                                              offset in [-AMOUNT, AMOUNT]; alpha kept
//   text X Y SIZE COLOR left|center|right WORDS   the rest of the line (UTF-8, its spaces kept) in the
//                                              font the drawing was given, SIZE pixels high, on the
//                                              baseline Y, starting at X, centred on it or ending there
// Shapes are clipped to the picture. The same description (and font file) always gives the same pixels.
namespace brisk::game::tools {

// 8-bit RGBA, rows top first, 4 bytes a pixel without padding.
struct ImageRgba8 {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

inline constexpr uint32_t kMaxImageSide = 8192;

// Draws the description; false with "line N: <what>" in `error` when it is not understood. `fontFile`
// is the face of the "text" lines (a TrueType or OpenType file); a "text" line without one, or with a
// character the face has no glyph for, is an error.
bool drawImageDescription(std::string_view text, ImageRgba8& image, std::string& error,
                          const std::string& fontFile = {});

// The picture drawn again at width x height (each at least 1 and at most the picture's own side): every
// new pixel the area-weighted mean of the pixels it covers, their colours weighted by their alpha, so
// that a picture made smaller keeps the look of the whole.
ImageRgba8 shrinkImage(const ImageRgba8& image, uint32_t width, uint32_t height);

enum class ImageFormat { Png, Webp };
// By the path's extension, in any case: ".png" or ".webp".
std::optional<ImageFormat> imageFormatForPath(std::string_view path);
// The picture as a PNG or a lossless WebP file; empty when the encoder fails.
std::vector<uint8_t> encodeImage(const ImageRgba8& image, ImageFormat format);

}  // namespace brisk::game::tools
