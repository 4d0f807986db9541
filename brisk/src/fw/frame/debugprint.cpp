/*
 * Draws debug text and boxes as textured quads over the screen, and can also send formatted lines
 * to the engine's own text display. The text and box functions only queue quads in one shared
 * State; flush turns them into triangle strips, draws them and empties the queue. createFont must
 * have built the texture and glyph table before queued text can look right. ShellDebugFont wraps
 * these free functions for the main frame. The shared state has no lock, so all calls belong on
 * one thread.
 */
#include "brisk/fw/frame/debugprint.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframeservices.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"

namespace brisk::fw::debugfont {

// The 256 x 256 one-bit font picture, generated at build time (debugfont_image).
extern const uint8_t kFontImage[8192];

namespace {

using nutmeg::NmDwApi;
using nutmeg::NmRefCounted;
using nutmeg::dw::NmTexture;

constexpr int kTextureSize = 256;
constexpr int kCell = 8;
constexpr int kFirstRow = 80;
// Includes the terminator: vsnprintf cuts a formatted line after 1023 characters.
constexpr int kFormatBuffer = 1024;
// The largest strip the draw queue takes is 2730 vertices; quads are joined by two repeated vertices.
constexpr int kQuadsPerStrip = 455;

// "The debug font's buffer is too small" (Shift-JIS).
constexpr char kBufferFull[] =
    "\x83\x66\x83\x6f\x83\x62\x83\x4f\x83\x74\x83\x48\x83\x93\x83\x67\x82\xcc\x83\x6f\x83\x62\x83\x74\x83\x40"
    "\x82\xaa\x91\xab\x82\xe8\x82\xc8\x82\xa2";

// The free functions all work on this one object. quads is allocated once with kMaxQuads entries
// and count says how many are waiting, so entries from count on are leftovers and quads() must be
// read together with quadCount().
struct State {
  bool enabled = false;
  NmRefCounted<NmTexture> texture;
  GlyphCoords glyphs[256] = {};
  std::vector<GlyphQuad> quads = std::vector<GlyphQuad>(kMaxQuads);
  int32_t count = 0;
  int32_t width = 1280;
  int32_t height = 720;
  // Borrowed, not owned. Its owner has to clear it before the engine goes away, as ~ShellDebugFont
  // does.
  frame::EngineInstance* engine = nullptr;
};

State& state() {
  static State s;
  return s;
}

// The cell number of a character in the font picture, or -1 when it has none.
int cellOf(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  // Lower case shares the upper-case cells, so "a" and "A" look the same.
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  switch (c) {
    case '/': return 36;
    case ',': return 37;
    case '.': return 38;
    case '*': return 39;
    case '&':
    case '=': return 42;
    case '#': return 43;
    case '?': return 44;
    case ':': return 45;
    case '!': return 46;
    // Character 0 is the block that drawBox stretches into a background. It cannot come from a
    // string, where 0 is the end.
    case 0: return 53;
    case '<': return 64;
    case '>': return 65;
    case '-': return 150;
    default: return -1;
  }
}

void buildGlyphTable(GlyphCoords* glyphs) {
  for (int c = 0; c < 256; ++c) {
    GlyphCoords& g = glyphs[c];
    g = {};
    const int cell = cellOf(uint8_t(c));
    // A character without a cell keeps all-zero coordinates. It still takes a quad and 16 pixels
    // of the line, but its four corners sample the same point.
    if (cell < 0) continue;
    // For "A", cell 10 becomes number 14, so x is 112 and y is 80. That gives left 0.4375, right
    // 0.46875, top 0.6875 and bottom 0.65625; v is flipped because rows are counted from the top
    // of the picture.
    const int number = cell + 4;
    const int x = (number % 32) * kCell;
    const int y = kFirstRow + (number / 32) * kCell;
    // The block used for boxes is sampled one pixel inside its cell.
    const int inset = c == 0 ? 1 : 0;
    const float left = float(x + inset) / kTextureSize, right = float(x + kCell) / kTextureSize;
    const float top = 1.0f - float(y + inset) / kTextureSize, bottom = 1.0f - float(y + kCell) / kTextureSize;
    // Top-left, bottom-left, bottom-right, top-right.
    g = {{left, left, right, right}, {top, bottom, bottom, top}};
  }
}

// Darkens the three colour bytes by a right shift and leaves alpha alone. Shade 2 turns 0xFF804020
// into 0xFF201008. Each byte is masked before shifting so that no bits fall into its neighbour.
uint32_t shaded(uint32_t colour, int shade) {
  uint32_t out = colour & 0xFF000000u;
  for (int i = 0; i < 3; ++i) out |= (((colour >> (8 * i)) & 0xFFu) >> shade) << (8 * i);
  return out;
}

// A glyph vertex is the drawing layer's vertex as it lies in memory: the colour word 0xAABBGGRR is the
// bytes r, g, b, a on this (little-endian) machine, so quads are copied into the strip whole.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(GlyphVertex) == sizeof(nutmeg::NmDwVertex));
static_assert(offsetof(GlyphVertex, u) == offsetof(nutmeg::NmDwVertex, u) &&
              offsetof(GlyphVertex, v) == offsetof(nutmeg::NmDwVertex, v) &&
              offsetof(GlyphVertex, colour) == offsetof(nutmeg::NmDwVertex, r));

}  // namespace

bool createFont() {
  State& s = state();
  std::vector<uint32_t> pixels(kTextureSize * kTextureSize);
  // Eight pixels to a byte, highest bit first: pixel 9 is tested in byte 1 with mask 0x40. Set
  // pixels become opaque white, so the vertex colour alone tints the glyph; clear ones are fully
  // transparent.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (kFontImage[i / 8] & (0x80 >> (i % 8))) ? 0xFFFFFFFFu : 0u;
  s.texture = NmTexture::create(nutmeg::dw::NmPixelRGBA8, kTextureSize, kTextureSize, pixels.data(), false, false);
  buildGlyphTable(s.glyphs);
  return s.texture.get() != nullptr;
}

void releaseFont() {
  state().texture.release();
}

bool fontReady() { return state().texture.get() != nullptr; }

void setEnabled(bool on) { state().enabled = on; }

bool enabled() { return state().enabled; }

void setScreenSize(int32_t width, int32_t height) {
  state().width = width;
  state().height = height;
}

const GlyphCoords& glyph(uint8_t character) { return state().glyphs[character]; }

namespace {

// addGlyph on the state, for callers that add many.
inline void appendGlyph(State& s, uint8_t character, float x, float y, float width, float height, uint32_t colour,
                        int shade) {
  // A full queue logs and drops the glyph; those already queued are kept and still drawn by the
  // next flush.
  if (s.count >= kMaxQuads) {
    logPrintf("%s", kBufferFull);
    return;
  }
  const GlyphCoords& g = s.glyphs[character];
  // Only the two lower corners are shaded, so a shade above 0 makes a gradient from top to bottom.
  const uint32_t bottom = shaded(colour, shade);
  // Corners in the table's order: top-left 0, bottom-left 1, bottom-right 2, top-right 3.
  s.quads[s.count++] = {{{x, y, 0, g.u[0], g.v[0], colour},
                         {x, y + height, 0, g.u[1], g.v[1], bottom},
                         {x + width, y, 0, g.u[3], g.v[3], colour},
                         {x + width, y + height, 0, g.u[2], g.v[2], bottom}}};
}

}  // namespace

void addGlyph(uint8_t character, float x, float y, float width, float height, uint32_t colour, int shade) {
  appendGlyph(state(), character, x, y, width, height, colour, shade);
}

void drawText(int32_t x, int32_t y, const char* text, int32_t offset, uint32_t colour) {
  State& s = state();
  if (!s.enabled) return;
  // 0 stands for the default colour, so it cannot be used to ask for fully transparent black.
  if (colour == 0) colour = kDefaultTextColour;
  for (int32_t i = 0; text[i] != 0; ++i)
    appendGlyph(s, uint8_t(text[i]), float(x + offset + 16 * i), float(y), 16.0f, 16.0f, colour, 0);
}

// Queues a border quad and then the inner box, 4 pixels smaller on each side, which must come
// second to lie on top. With x 100, length 5 and no extra width, the border spans 80 to 200 and
// the inner box 84 to 196; the result, 200, is the border's right edge, where something else can
// be placed. enabled is not tested here, so callers do that.
int32_t drawBox(int32_t x, int32_t y, int32_t length, uint32_t colour, int32_t extraWidth) {
  addGlyph(0, float(x - 20), float(y - 20), float(16 * length + 40 + extraWidth), 56.0f, colour - 0x101010u, 2);
  addGlyph(0, float(x - 16), float(y - 16), float(16 * length + 32 + extraWidth), 48.0f, colour, 2);
  return x + extraWidth + 16 * length + 20;
}

int32_t drawTextInBox(int32_t x, int32_t y, const char* text, int32_t offset, uint32_t textColour,
                      uint32_t boxColour) {
  if (!state().enabled) return 0;
  // The box goes into the queue before its text so that the text is drawn over it. Twice the
  // offset as extra width leaves equal room on both sides of the shifted text.
  const int32_t right = drawBox(x, y, int32_t(std::strlen(text)), boxColour ? boxColour : kDefaultBoxColour, 2 * offset);
  drawText(x, y, text, offset, textColour);
  return right;
}

void printText(int32_t x, int32_t y, uint32_t colour, int32_t offset, const char* format, ...) {
  char line[kFormatBuffer];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  drawText(x, y, line, offset, colour);
}

int32_t printTextInBox(int32_t x, int32_t y, uint32_t textColour, uint32_t boxColour, int32_t offset,
                       const char* format, ...) {
  char line[kFormatBuffer];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return drawTextInBox(x, y, line, offset, textColour, boxColour);
}

void setEngine(frame::EngineInstance* engine) { state().engine = engine; }

// Bypasses the quad queue. Returns the length of the line as sent, after any cut, or 0 when
// printing is off or there is no live engine.
int32_t printEngine(const char* format, ...) {
  frame::EngineInstance* engine = state().engine;
  if (!state().enabled || engine == nullptr || !engine->exists()) return 0;
  char line[kFormatBuffer];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  engine->displayDebugText(line, 0xFFFFFFFFu);
  return int32_t(std::strlen(line));
}

void flush() {
  State& s = state();
  NmDwApi::setScissor(false, 0, 0, 0, 0);
  NmDwApi::setCullMode(0);
  NmDwApi::setDepthState(false, false);
  NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
  if (s.count > 0) {
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    NmDwApi::setColorMatrix(kIdentity);
    // Pixels of the screen, origin top left, y down.
    const float w = float(s.width > 0 ? s.width : 1), h = float(s.height > 0 ? s.height : 1);
    // Maps pixels to clip space: at 1280 x 720, x 0 and 1280 become -1 and 1, and y 0 and 720
    // become 1 and -1. The size is forced to at least 1 above to avoid dividing by zero.
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    NmDwApi::setViewProjection(projection);
    nutmeg::NmDwVertex strip[kQuadsPerStrip * 6];
    for (int32_t first = 0; first < s.count; first += kQuadsPerStrip) {
      // 1000 quads go out as strips of 455, 455 and 90. A full strip uses 455 * 6 - 2 = 2728
      // vertices, since its first and last quads each have a neighbour on one side only.
      const int32_t last = std::min(s.count, first + kQuadsPerStrip);
      int32_t n = 0;
      for (int32_t q = first; q < last; ++q) {
        const GlyphQuad& quad = s.quads[q];
        // Joined to the quads before and after by empty triangles: the first corner and the last given twice.
        if (q != first) std::memcpy(&strip[n++], &quad.v[0], sizeof(GlyphVertex));
        std::memcpy(&strip[n], quad.v, sizeof(quad.v));
        n += 4;
        if (q + 1 != last) std::memcpy(&strip[n++], &quad.v[3], sizeof(GlyphVertex));
      }
      NmDwApi::drawTriStrip(strip, n, s.texture.get());
    }
    // Text lasts for one flush and must be queued again for every frame in which it should appear.
    s.count = 0;
  }
  NmDwApi::flush();
}

int32_t quadCount() { return state().count; }

const GlyphQuad* quads() { return state().quads.data(); }

namespace {

// The main frame's debug font: built at initialise, its lines go to the engine's debug text display,
// and the buffered quads are drawn in every post-draw.
class ShellDebugFont final : public frame::DebugFont {
 public:
  ShellDebugFont() : engine_(frame::boundEngineInstance()) {}
  ~ShellDebugFont() override {
    // Another font may have registered its engine since, and that one must stay. This runs before
    // engine_ is destroyed, so the shared pointer never outlives this object's engine.
    if (state().engine == engine_.get()) setEngine(nullptr);
  }
  void create() override {
    createFont();
    setEngine(engine_.get());
    setEnabled(true);
  }
  bool ready() const override { return enabled(); }
  // The line goes in as an argument, so percent signs in it are printed and not taken as format
  // directives.
  void print(const char* line) override { printEngine("%s", line); }
  void draw() override { flush(); }
  // The qualified name picks the free function; without it the method would call itself.
  void setScreenSize(int width, int height) override { debugfont::setScreenSize(width, height); }
  void release() override {
    // Turned off first, so that no new text is queued for a texture that is gone.
    setEnabled(false);
    releaseFont();
  }

 private:
  std::unique_ptr<frame::EngineInstance> engine_;
};

}  // namespace

std::unique_ptr<frame::DebugFont> createShellDebugFont() { return std::make_unique<ShellDebugFont>(); }

}  // namespace brisk::fw::debugfont
