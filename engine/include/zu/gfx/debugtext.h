#pragma once

// On-screen debug text in the built-in 16-pixel Shift-JIS bitmap font. zuDebugFontDataAccessor holds
// the font as a texture (four coverage pages in the four channels) plus its metrics; zuDebugText
// collects the frame's text commands and draws every glyph, each with a one-pixel black drop shadow,
// in one batched draw. Two drawing paths: with a geometry shader each glyph is one point expanded
// into two quads; without one each glyph is 12 vertices the vertex shader builds from a structured
// buffer. Render thread only.

#include <cstdint>
#include <vector>

#include "zu/gfx/device.h"

namespace zvk {
struct DebugFontGlyph;
}

// One entry of the built-in glyph table: code, UTF-8 bytes, page mask, texture rectangle.
using zuDebugFontGlyph = zvk::DebugFontGlyph;

class zuDebugFontDataAccessor : public zuMemoryAllocatable<zuDebugFontDataAccessor> {
public:
  zuDebugFontDataAccessor() = default;
  virtual ~zuDebugFontDataAccessor();
  zuDebugFontDataAccessor(const zuDebugFontDataAccessor&) = delete;
  zuDebugFontDataAccessor& operator=(const zuDebugFontDataAccessor&) = delete;

  // Makes the font texture on the device; an assertion ("!es") when it cannot.
  void initialize(zuDevice* device);

  // The glyph of a code (a byte, or a Shift-JIS pair with the lead byte low), or null. Looked up
  // through an index of every code made at initialisation, so a frame's text costs no table search.
  const zuDebugFontGlyph* findGlyph(uint16_t code) const;
  // The atlas channel (0 red to 3 alpha) that holds a glyph's coverage.
  static uint32_t channelOf(const zuDebugFontGlyph& glyph);

  zuTexture* getTexture() const { return texture_.get(); }
  uint32_t getCellSize() const { return cellSize_; }
  uint32_t getAdvance() const { return advance_; }
  float getOffset() const { return offset_; }

private:
  zuGrab<zuTexture> texture_;
  const zuDebugFontGlyph* glyphs_ = nullptr;
  uint32_t glyphCount_ = 0;
  std::vector<uint16_t> index_;   // code -> table entry; kNoGlyph for none
  static constexpr uint16_t kNoGlyph = 0xFFFF;
  uint32_t cellSize_ = 0;
  uint32_t advance_ = 0;
  float offset_ = 0.0f;
};

// A rational text scale packed in 64 bits: numerator (signed) in bits 0-39, denominator in 40-63.
struct zuDebugTextScale {
  int64_t numerator = 1;
  uint32_t denominator = 1;
  uint64_t packed() const;
  static zuDebugTextScale unpack(uint64_t packed);
};

class zuDebugText : public zuMemoryAllocatable<zuDebugText> {
public:
  static constexpr uint32_t kCapacity = 12288;          // glyphs per frame, and entries a command may start at
  static constexpr uint32_t kCommandEntries = 0x1E000 / 2;

  // Glyph record of the geometry-shader path: half floats x, y, size, -, uMin, vMin, uMax, vMax,
  // then the channel mask and the colour as bytes.
  struct PointGlyph {
    uint16_t cell[4];
    uint16_t uv[4];
    uint8_t mask[4];
    uint8_t color[4];
  };
  // Glyph record of the other path: (x, y, size, 0), the texture rectangle, mask and colour in 0-1.
  struct BufferGlyph {
    float cell[4];
    float uv[4];
    float mask[4];
    float color[4];
  };
  static_assert(sizeof(PointGlyph) == 24 && sizeof(BufferGlyph) == 64);

  zuDebugText() = default;
  ~zuDebugText();
  zuDebugText(const zuDebugText&) = delete;
  zuDebugText& operator=(const zuDebugText&) = delete;

  // Builds the GPU objects for drawing into framebuffers of `renderPass`'s kind. The shaders and the
  // accessor are borrowed; a null geometry shader selects the structured-buffer path. False when the
  // pipeline cannot be built (nothing will be drawn).
  bool initialize(zuDevice* device, zuRenderPass* renderPass, zuDebugFontDataAccessor* accessor,
                  zuShader* vertexShader, zuShader* geometryShader, zuShader* pixelShader);
  void terminate();

  // Queues text at pixel (x, y) in RGBA8 `colour` (red in bits 0-7). UTF-8 text is converted to
  // Shift-JIS first; a line feed starts a new command one advance lower. Text past the capacity is
  // dropped.
  void print(int16_t x, int16_t y, uint32_t colour, const char* text);
  // Stores the scale and recomputes the screen constant from the back buffer's size. A scale below
  // 1/1000000 counts as 1/1000000.
  void setScale(zuDevice* device, uint64_t scale);
  // Draws everything queued since the last flush into `target` on the back buffer's recording
  // context and empties the queue.
  void flush(zuDevice* device, zuFramebuffer* target);
  // Drops the queued text without drawing it.
  void discard() { used_ = 0; }

  uint32_t used() const { return used_; }
  uint64_t scale() const { return scale_; }
  const float* screenConstant() const { return screen_; }
  bool hasGeometryShader() const { return geometryShader_ != nullptr; }
  // Glyphs the last flush drew.
  uint32_t lastGlyphCount() const { return lastGlyphs_; }

private:
  uint32_t buildGlyphs();

  zuGrab<zuBuffer> glyphBuffer_;
  zuDeviceObjectOwner<zuVertexFormat> format_;
  zuShader* vertexShader_ = nullptr;
  zuShader* geometryShader_ = nullptr;
  zuShader* pixelShader_ = nullptr;
  zuDeviceObjectOwner<zuDepthStencilState> depthStencil_;
  zuDeviceObjectOwner<zuRasterizerState> rasterizer_;
  zuDeviceObjectOwner<zuBlendState> blend_;
  zuDeviceObjectOwner<zuSampler> sampler_;
  zuGrab<zuConstantBuffer> constants_;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuDebugFontDataAccessor* accessor_ = nullptr;

  std::vector<uint16_t> commands_;
  uint32_t used_ = 0;
  std::vector<PointGlyph> points_;
  std::vector<BufferGlyph> records_;
  std::vector<char> converted_;
  uint64_t scale_ = 0;
  float screen_[4] = {};
  bool screenDirty_ = false;
  uint32_t lastGlyphs_ = 0;
};

// The debug text grid of a renderer: from the output size and the virtual screen size, the text
// scale, the layout area and the rows and columns of `glyphSize` pixels inside a 10-pixel margin.
struct zuDebugTextLayout {
  uint64_t scale;   // packed as zuDebugTextScale
  uint32_t width, height;
  int32_t columns, rows;
};
zuDebugTextLayout zuComputeDebugTextLayout(uint32_t outputWidth, uint32_t outputHeight, uint32_t virtualWidth,
                                           uint32_t virtualHeight, int32_t glyphSize);

// Where a debug text line starts on that grid: row 0 at y = 10, a negative row counted from the
// bottom; x = 10, or centred on the grid's 2 x columns half-width cells. A centred text wider than
// the grid starts at x = 10 rather than wrapping to the far right.
struct zuDebugTextPosition {
  int16_t x, y;
};
zuDebugTextPosition zuDebugTextLinePosition(int32_t row, int32_t rows, int32_t columns, int32_t glyphSize,
                                            size_t length, bool centred);
