#pragma once

// The shell's debug text: an 8 x 8 bitmap font in a 256 x 256 texture, a buffer of up to 8192 glyph
// quads collected during the frame and drawn at once by flush(), helpers that draw text or text in a
// box, and a helper that hands a line to the engine's own debug text display. Process-wide state,
// render thread only.

#include <cstdint>
#include <memory>

namespace brisk::fw::frame {
class DebugFont;
class EngineInstance;
}

namespace brisk::fw::debugfont {

constexpr int32_t kMaxQuads = 8192;
constexpr uint32_t kDefaultTextColour = 0xFF707070u;
constexpr uint32_t kDefaultBoxColour = 0xFF404070u;

// Texture coordinates of one character: top-left, bottom-left, bottom-right, top-right.
struct GlyphCoords {
  float u[4];
  float v[4];
};

// One vertex of a glyph quad; the colour is 0xAABBGGRR.
struct GlyphVertex {
  float x, y, z;
  float u, v;
  uint32_t colour;
};

// Four vertices: (x, y), (x, y + h), (x + w, y), (x + w, y + h).
struct GlyphQuad {
  GlyphVertex v[4];
};

// Builds the font texture (replacing any previous one) and the glyph table. False when the texture
// could not be made.
bool createFont();
void releaseFont();
bool fontReady();
void setEnabled(bool enabled);
bool enabled();
// The screen the quads are projected to, in pixels.
void setScreenSize(int32_t width, int32_t height);

const GlyphCoords& glyph(uint8_t character);

// Appends one quad; the bottom vertices take the colour with red, green and blue shifted right by
// `shade` bits. A full buffer drops the quad with a log line.
void addGlyph(uint8_t character, float x, float y, float width, float height, uint32_t colour, int shade);
// One 16 x 16 quad per byte of the text, the i-th at (x + offset + 16 i, y); colour 0 is the default.
void drawText(int32_t x, int32_t y, const char* text, int32_t offset, uint32_t colour);
// A shaded box around `length` characters at (x, y); returns its right edge.
int32_t drawBox(int32_t x, int32_t y, int32_t length, uint32_t colour, int32_t extraWidth);
// The box (box colour 0 is the default) with extra width 2 × offset, then the text; returns the box's
// right edge, 0 when disabled.
int32_t drawTextInBox(int32_t x, int32_t y, const char* text, int32_t offset, uint32_t textColour,
                      uint32_t boxColour);

// printf-style forms of the above, formatted into 1024 bytes (longer output is cut).
void printText(int32_t x, int32_t y, uint32_t colour, int32_t offset, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t printTextInBox(int32_t x, int32_t y, uint32_t textColour, uint32_t boxColour, int32_t offset,
                       const char* format, ...) __attribute__((format(printf, 6, 7)));
// Where engine lines go (none: nowhere); the main frame's debug font sets the program's instance.
void setEngine(frame::EngineInstance* engine);
// Queues the line on the engine's debug text display, in white, while enabled and an engine instance
// exists; returns the length of the line queued, 0 when nothing was.
int32_t printEngine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Draws every buffered quad with the font texture and empties the buffer, then flushes the draw queue.
void flush();

int32_t quadCount();
const GlyphQuad* quads();

// The main frame's debug font over these functions; its lines go to the program's engine instance.
std::unique_ptr<frame::DebugFont> createShellDebugFont();

}  // namespace brisk::fw::debugfont
