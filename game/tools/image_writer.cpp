/*
 * Turns a line-based drawing script into RGBA pixels, and can shrink such a picture or encode it
 * as PNG or WebP. The drawing loop hands each line with a command to one reader, which splits it
 * into words, runs the command named by the first and takes the arguments through a shared cursor.
 * Shapes go through a canvas that clips and blends straight into the caller's picture, so later
 * lines draw over earlier ones. The "size" line has to come first because it allocates the pixels.
 * The first error stops the run and empties the picture.
 */
#include "game/tools/image_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <utf8.h>
#include <webp/encode.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace brisk::game::tools {

namespace {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The part of a rectangle that lies inside the picture, as half-open pixel ranges.
struct Span {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Borrows the picture and does no bounds checks in at and blend: callers pass coordinates taken
// from clip or tested beforehand.
class Canvas {
 public:
  explicit Canvas(ImageRgba8& image) : image_(image) {}

  Span clip(int64_t x, int64_t y, int64_t w, int64_t h) const {
    // Both edges are clamped separately, so a rectangle wholly outside becomes an empty range: x =
    // -30 with w = 20 gives 0 to 0, and the loops do nothing.
    return {std::clamp<int64_t>(x, 0, image_.width), std::clamp<int64_t>(y, 0, image_.height),
            std::clamp<int64_t>(x + w, 0, image_.width), std::clamp<int64_t>(y + h, 0, image_.height)};
  }
  uint8_t* at(int64_t x, int64_t y) { return &image_.pixels[(size_t(y) * image_.width + size_t(x)) * 4]; }

  // Straight-alpha "over".
  void blend(int64_t x, int64_t y, Color c) {
    uint8_t* p = at(x, y);
    const float sa = c.a / 255.0f;
    const float da = p[3] / 255.0f;
    // Half-transparent red (alpha 128) over opaque blue: sa is about 0.502 and da is 1, so outA is
    // 1, red becomes 128 and blue 127.
    const float outA = sa + da * (1.0f - sa);
    // Both layers are fully transparent here, and going on would divide by zero.
    if (outA <= 0.0f) {
      p[0] = p[1] = p[2] = p[3] = 0;
      return;
    }
    const uint8_t source[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
      p[i] = uint8_t(std::lround((source[i] * sa + p[i] * da * (1.0f - sa)) / outA));
    }
    p[3] = uint8_t(std::lround(outA * 255.0f));
  }

 private:
  ImageRgba8& image_;
};

// A small generator whose sequence is fixed by its seed on every platform.
class NoiseSource {
 public:
  // A zero state would stay zero through every shift and xor; the added 1 turns seed 0 into state
  // 1.
  explicit NoiseSource(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

// The face of the "text" lines, opened on first use.
class TextFace {
 public:
  explicit TextFace(std::string file) : file_(std::move(file)) {}
  ~TextFace() {
    // The face goes first, because closing the library also destroys the faces still open in it.
    // Copying is forbidden since two owners would release the same handles twice.
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  TextFace(const TextFace&) = delete;
  TextFace& operator=(const TextFace&) = delete;

  // The face at `size` pixels, or null with the reason in `error`.
  FT_Face at(int64_t size, std::string& error) {
    if (file_.empty()) {
      error = "a \"text\" line needs a font";
      return nullptr;
    }
    // A script without "text" lines never starts FreeType. Later calls reuse the open face and
    // change only its size, so a pointer returned earlier sees the new size too.
    if (face_ == nullptr) {
      if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        error = "FreeType does not start";
        return nullptr;
      }
      if (FT_New_Face(library_, file_.c_str(), 0, &face_) != 0) {
        face_ = nullptr;
        error = "cannot open the font " + file_;
        return nullptr;
      }
    }
    if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(size)) != 0) {
      error = "the font has no size " + std::to_string(size);
      return nullptr;
    }
    return face_;
  }

 private:
  std::string file_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Keeps references to the caller's picture, error text and face, so it must not outlive them. The
// argument readers each take one word and move next_ on; a failing one has already set error_, so
// a command just returns false.
class DescriptionReader {
 public:
  DescriptionReader(ImageRgba8& image, std::string& error, TextFace& face) : image_(image), error_(error), face_(face) {}

  bool line(int number, std::string_view text) {
    number_ = number;
    // A view into the caller's text, used only while this line runs. It is kept beside the split
    // words because "text" needs the original spacing.
    raw_ = text;
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word) words_.push_back(word);
    next_ = 0;
    bool ok = command();
    // Emptied for the next line, whose words are appended.
    words_.clear();
    return ok;
  }

  bool finish() {
    if (image_.width == 0) {
      return fail(0, "no \"size\" line");
    }
    return true;
  }

 private:
  bool command() {
    const std::string name = words_[next_++];
    if (name == "size") return size();
    // Width 0 stands for "no size yet", since "size" accepts nothing below 1.
    if (image_.width == 0) return fail("\"" + name + "\" before \"size\"");
    Canvas canvas(image_);
    if (name == "fill") {
      Color c;
      if (!color(c) || !end()) return false;
      // Overwrites instead of blending, so a transparent colour clears what was drawn before.
      for (size_t i = 0; i < image_.pixels.size(); i += 4) {
        const uint8_t channels[4] = {c.r, c.g, c.b, c.a};
        std::copy(channels, channels + 4, &image_.pixels[i]);
      }
      return true;
    }
    if (name == "rect") {
      int64_t x, y, w, h;
      Color c;
      // The whole line is read, and surplus words refused, before a pixel changes.
      if (!number(x) || !number(y) || !extent(w) || !extent(h) || !color(c) || !end()) return false;
      const Span s = canvas.clip(x, y, w, h);
      for (int64_t py = s.y0; py < s.y1; ++py)
        for (int64_t px = s.x0; px < s.x1; ++px) canvas.blend(px, py, c);
      return true;
    }
    if (name == "gradient") {
      int64_t x, y, w, h;
      Color from, to;
      if (!number(x) || !number(y) || !extent(w) || !extent(h) || !color(from) || !color(to)) return false;
      bool vertical = false;
      if (next_ < words_.size()) {
        const std::string& direction = words_[next_++];
        if (direction == "vertical") {
          vertical = true;
        } else if (direction != "horizontal") {
          return fail("direction \"" + direction + "\" is neither horizontal nor vertical");
        }
      }
      if (!end()) return false;
      const Span s = canvas.clip(x, y, w, h);
      // One less than the side, so the first pixel is exactly FROM and the last exactly TO: 5
      // pixels give t = 0, 0.25, 0.5, 0.75 and 1. The minimum of 1 avoids a division by zero on a
      // one-pixel side, which takes FROM.
      const int64_t steps = std::max<int64_t>((vertical ? h : w) - 1, 1);
      for (int64_t py = s.y0; py < s.y1; ++py) {
        for (int64_t px = s.x0; px < s.x1; ++px) {
          // Measured from the unclipped corner, so the picture's edge cuts the blend without
          // squeezing it: with x = -2 and w = 5, column 0 starts at t = 0.5.
          const float t = float(vertical ? py - y : px - x) / float(steps);
          auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
          canvas.blend(px, py, {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)});
        }
      }
      return true;
    }
    if (name == "circle") {
      int64_t cx, cy, r;
      Color c;
      if (!number(cx) || !number(cy) || !extent(r) || !color(c) || !end()) return false;
      // The extra 1 is the centre pixel, so radius 0 still draws one pixel.
      const Span s = canvas.clip(cx - r, cy - r, 2 * r + 1, 2 * r + 1);
      for (int64_t py = s.y0; py < s.y1; ++py) {
        for (int64_t px = s.x0; px < s.x1; ++px) {
          // With r = 2 the offset (1, 1) is inside, as 2 <= 4, and (2, 1) is outside, as 5 > 4.
          // The bound on parsed numbers keeps these squares within 64 bits.
          if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r) canvas.blend(px, py, c);
        }
      }
      return true;
    }
    if (name == "noise") {
      int64_t x, y, w, h, amount, seed;
      if (!number(x) || !number(y) || !extent(w) || !extent(h) || !extent(amount) || !extent(seed) || !end()) {
        return false;
      }
      if (amount > 255) return fail("noise amount above 255");
      NoiseSource noise{uint32_t(seed)};
      const Span s = canvas.clip(x, y, w, h);
      for (int64_t py = s.y0; py < s.y1; ++py) {
        for (int64_t px = s.x0; px < s.x1; ++px) {
          // Amount 10 gives remainders 0 to 20, so offsets -10 to 10. One draw serves all three
          // channels. Only pixels inside the picture draw a number, so clipping changes which
          // pixel gets which offset.
          const int offset = int(noise.next() % uint32_t(2 * amount + 1)) - int(amount);
          uint8_t* p = canvas.at(px, py);
          for (int i = 0; i < 3; ++i) p[i] = uint8_t(std::clamp(p[i] + offset, 0, 255));
        }
      }
      return true;
    }
    if (name == "text") return drawText(canvas);
    return fail("unknown command \"" + name + "\"");
  }

  // "text X Y SIZE COLOR ALIGN WORDS": the glyphs' advances (with the face's kerning) set the pen,
  // each glyph's coverage scales the colour's alpha.
  bool drawText(Canvas& canvas) {
    int64_t x, y, size;
    Color c;
    if (!number(x) || !number(y) || !extent(size) || !color(c)) return false;
    if (size < 1 || size > 1024) return fail("text size " + std::to_string(size) + " outside 1 to 1024");
    if (next_ >= words_.size()) return fail("too few values");
    const std::string align = words_[next_++];
    if (align != "left" && align != "center" && align != "right") {
      return fail("alignment \"" + align + "\" is not left, center or right");
    }
    // Six words precede the drawn ones: the command, X, Y, SIZE, COLOR and ALIGN.
    const std::string words = rest(6);
    if (words.empty()) return fail("no words to draw");
    // Checked before decoding, because utf8::next throws on malformed bytes.
    if (!utf8::is_valid(words.begin(), words.end())) return fail("the words are not UTF-8");
    std::string why;
    FT_Face face = face_.at(size, why);
    if (face == nullptr) return fail(why);
    std::vector<FT_UInt> glyphs;
    for (auto at = words.begin(); at != words.end();) {
      const uint32_t code = utf8::next(at, words.end());
      const FT_UInt glyph = FT_Get_Char_Index(face, code);
      // FreeType returns index 0 for a character the face lacks. All glyphs are looked up before
      // any is drawn, so a missing one leaves no partial text.
      if (glyph == 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", unsigned(code));
        return fail(std::string("the font has no glyph for ") + hex);
      }
      glyphs.push_back(glyph);
    }
    // Pen positions in 26.6 units: a first pass measures, the second draws.
    auto walk = [&](bool render, int64_t origin) -> int64_t {
      int64_t pen = origin;
      FT_UInt previous = 0;
      for (FT_UInt glyph : glyphs) {
        // Zero can mean "no previous glyph" because index 0 was refused above.
        if (previous != 0 && FT_HAS_KERNING(face)) {
          FT_Vector kern{};
          if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0) pen += kern.x;
        }
        previous = glyph;
        if (FT_Load_Glyph(face, glyph, render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        if (render) {
          const FT_Bitmap& bitmap = slot->bitmap;
          // The shift turns 26.6 units into whole pixels, rounding down: a pen at 100 is pixel 1.
          // bitmap_top counts upwards from the baseline while rows count downwards, hence the
          // subtraction.
          const int64_t left = (pen >> 6) + slot->bitmap_left, top = y - slot->bitmap_top;
          for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned column = 0; column < bitmap.width; ++column) {
              const int64_t px = left + column, py = top + row;
              // Glyph boxes do not pass through clip, so each pixel is tested before it reaches
              // the canvas.
              if (px < 0 || py < 0 || px >= int64_t(image_.width) || py >= int64_t(image_.height)) continue;
              // Rows lie pitch bytes apart, which can be more than the width because of padding.
              const uint8_t coverage = bitmap.buffer[row * unsigned(std::abs(bitmap.pitch)) + column];
              if (coverage == 0) continue;
              // Adding 127 rounds to the nearest value: alpha 128 at coverage 101 gives 13055 /
              // 255 = 51, where plain division would give 50.
              canvas.blend(px, py, {c.r, c.g, c.b, uint8_t((unsigned(c.a) * coverage + 127) / 255)});
            }
          }
        }
        pen += slot->advance.x;
      }
      return pen - origin;
    };
    const int64_t width = walk(false, 0);
    // Into 26.6 units, like the measured width. Centring a width of 640 (10 pixels) on x = 100
    // gives 6400 - 320 = 6080, which is pixel 95.
    int64_t origin = x * 64;
    if (align == "center") origin -= width / 2;
    if (align == "right") origin -= width;
    walk(true, origin);
    return true;
  }

  // The line after its first `words` words and the blanks behind them, as written.
  std::string rest(size_t words) const {
    size_t at = 0;
    for (size_t i = 0; i < words; ++i) {
      // Each round skips the blanks and then one word. A line that ends within the counted words
      // gives an empty result, which the caller reports.
      at = raw_.find_first_not_of(" \t", at);
      at = at == std::string_view::npos ? raw_.size() : raw_.find_first_of(" \t", at);
      if (at == std::string_view::npos) return {};
    }
    at = raw_.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return {};
    std::string_view words_left = raw_.substr(at);
    // Also drops the carriage return of a CRLF file, which would otherwise be looked up as a
    // glyph.
    while (!words_left.empty() && (words_left.back() == '\r' || words_left.back() == ' ' || words_left.back() == '\t'))
      words_left.remove_suffix(1);
    return std::string(words_left);
  }

  bool size() {
    int64_t w, h;
    if (image_.width != 0) return fail("a second \"size\"");
    if (!number(w) || !number(h) || !end()) return false;
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) {
      return fail("size " + std::to_string(w) + " x " + std::to_string(h) + " outside 1 to " +
                  std::to_string(kMaxImageSide));
    }
    // Set only after the range check, so a refused size leaves the width at 0.
    image_.width = uint32_t(w);
    image_.height = uint32_t(h);
    image_.pixels.assign(size_t(w) * size_t(h) * 4, 0);
    return true;
  }

  bool number(int64_t& value) {
    if (next_ >= words_.size()) return fail("too few values");
    const std::string& word = words_[next_++];
    // Bounded so that sums of coordinates and extents stay far from overflow.
    constexpr int64_t kLimit = 1000000000;
    // Comparing the end refuses trailing characters, as in "12px". The error code is tested before
    // the value, which stays unset when parsing fails.
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || value < -kLimit || value > kLimit) {
      return fail("\"" + word + "\" is not a number");
    }
    return true;
  }
  // Zero is accepted. Besides widths and heights this reads the circle's radius, the noise amount
  // and seed, and the text size, which has its own lower limit.
  bool extent(int64_t& value) {
    if (!number(value)) return false;
    if (value < 0) return fail("negative value " + std::to_string(value));
    return true;
  }
  bool color(Color& c) {
    if (next_ >= words_.size()) return fail("too few values");
    const std::string& word = words_[next_++];
    // The digits are checked first because std::stoul throws when it finds none. The cast keeps
    // negative char values away from isxdigit, which is undefined for them.
    const bool shaped = (word.size() == 7 || word.size() == 9) && word[0] == '#' &&
                        std::all_of(word.begin() + 1, word.end(), [](char ch) { return std::isxdigit(uint8_t(ch)); });
    if (!shaped) return fail("\"" + word + "\" is not a colour (#rrggbb or #rrggbbaa)");
    auto channel = [&word](size_t at) { return uint8_t(std::stoul(word.substr(at, 2), nullptr, 16)); };
    // "#ff8000" gives 255, 128, 0 and, without a fourth pair, opaque alpha 255.
    c = {channel(1), channel(3), channel(5), word.size() == 9 ? channel(7) : uint8_t(255)};
    return true;
  }
  bool end() {
    if (next_ < words_.size()) return fail("unexpected \"" + words_[next_] + "\"");
    return true;
  }
  bool fail(const std::string& what) { return fail(number_, what); }
  bool fail(int line, const std::string& what) {
    error_ = line > 0 ? "line " + std::to_string(line) + ": " + what : what;
    return false;
  }

  ImageRgba8& image_;
  std::string& error_;
  TextFace& face_;
  std::string_view raw_;
  std::vector<std::string> words_;
  size_t next_ = 0;
  int number_ = 0;
};

}  // namespace

bool drawImageDescription(std::string_view text, ImageRgba8& image, std::string& error, const std::string& fontFile) {
  // Cleared here and again on failure, so the caller never receives a half-drawn picture. The
  // error text is written only on failure.
  image = {};
  TextFace face(fontFile);
  DescriptionReader reader(image, error, face);
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines count too, so the number in a message matches the line in the
    // script.
    ++number;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    if (!reader.line(number, line)) {
      image = {};
      return false;
    }
  }
  if (!reader.finish()) {
    image = {};
    return false;
  }
  return true;
}

ImageRgba8 shrinkImage(const ImageRgba8& image, uint32_t width, uint32_t height) {
  ImageRgba8 out;
  // Enlarging or a zero side gives an empty picture, not an error message.
  if (width == 0 || height == 0 || width > image.width || height > image.height) return out;
  out.width = width;
  out.height = height;
  out.pixels.assign(size_t(width) * height * 4, 0);
  // The source span of new cell `i` of `n` over `side` pixels, and how much of source pixel `p` it covers.
  const auto cover = [](uint32_t i, uint32_t n, uint32_t side, uint32_t p) {
    // Shrinking 3 pixels to 2, cell 0 spans 0 to 1.5: it covers pixel 0 fully and pixel 1 by half.
    const double from = double(i) * side / n, to = double(i + 1) * side / n;
    return std::max(0.0, std::min(to, double(p + 1)) - std::max(from, double(p)));
  };
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t y0 = uint32_t(uint64_t(y) * image.height / height);
    // The start rounds down and the end up, so partly covered rows count for both neighbours: 3
    // rows to 2 gives rows 0 to 1 and 1 to 2.
    const uint32_t y1 = uint32_t((uint64_t(y + 1) * image.height + height - 1) / height);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t x0 = uint32_t(uint64_t(x) * image.width / width);
      const uint32_t x1 = uint32_t((uint64_t(x + 1) * image.width + width - 1) / width);
      double sum[4] = {0, 0, 0, 0}, area = 0;
      for (uint32_t sy = y0; sy < y1; ++sy) {
        const double wy = cover(y, height, image.height, sy);
        for (uint32_t sx = x0; sx < x1; ++sx) {
          const double w = wy * cover(x, width, image.width, sx);
          const uint8_t* p = &image.pixels[(size_t(sy) * image.width + sx) * 4];
          const double alpha = p[3] / 255.0;
          // Weighting by alpha keeps the hidden colour of transparent pixels out of the mean:
          // opaque red beside transparent black gives pure red at alpha 128, not dark red.
          for (int c = 0; c < 3; ++c) sum[c] += w * alpha * p[c];
          sum[3] += w * alpha;
          area += w;
        }
      }
      uint8_t* q = &out.pixels[(size_t(y) * width + x) * 4];
      // A fully transparent cell keeps the zeros from the allocation and avoids a division by
      // zero.
      if (sum[3] > 0) {
        for (int c = 0; c < 3; ++c) q[c] = uint8_t(std::lround(std::clamp(sum[c] / sum[3], 0.0, 255.0)));
      }
      q[3] = uint8_t(std::lround(std::clamp(sum[3] / area * 255.0, 0.0, 255.0)));
    }
  }
  return out;
}

std::optional<ImageFormat> imageFormatForPath(std::string_view path) {
  const size_t dot = path.rfind('.');
  // A dot in a folder name is no extension: "out.d/picture" has a slash after its last dot and
  // gives no format.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
  std::string extension(path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char ch) { return char(std::tolower(uint8_t(ch))); });
  if (extension == "png") return ImageFormat::Png;
  if (extension == "webp") return ImageFormat::Webp;
  return std::nullopt;
}

std::vector<uint8_t> encodeImage(const ImageRgba8& image, ImageFormat format) {
  // The encoders get a bare pointer and would read past the buffer if it were shorter than the
  // sides say.
  if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height * 4) {
    return {};
  }
  if (format == ImageFormat::Webp) {
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), int(image.width), int(image.height),
                                               int(image.width * 4), &output);
    // A failed encode reports size 0, which makes the vector empty. The bytes are copied before
    // the library's buffer is freed.
    std::vector<uint8_t> bytes(output, output + size);
    WebPFree(output);
    return bytes;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer this call only finds the size needed; the second call writes into memory of
  // that size. A row stride of 0 means rows without padding.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return {};
  }
  std::vector<uint8_t> bytes(size);
  const bool ok = png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr) != 0;
  png_image_free(&png);
  if (!ok) return {};
  // The second call stores the number of bytes written in size, so the vector is cut to it.
  bytes.resize(size);
  return bytes;
}

}  // namespace brisk::game::tools
