#pragma once

#include <cstdint>
#include <memory>

namespace brisk::fw::frame {

// One corner of a textured strip: position, texture coordinates and an 8-bit colour.
struct OverlayVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float u = 0.0f, v = 0.0f;
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

// A picture the overlays draw with.
class OverlayTexture {
public:
  virtual ~OverlayTexture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

// The drawing operations the waiting marks, the tap action mark and the drawn cursor use: textures
// and the 2-D pipeline state of the GUI's draw layer. The program's painter draws through that layer;
// tests record the calls.
class OverlayPainter {
public:
  static constexpr int kFormatRgba8 = 0;  // bytes r, g, b, a per pixel
  static constexpr int kFormatOneChannel = 6;  // one byte per pixel, drawn black

  virtual ~OverlayPainter() = default;
  // A texture of the pixels (copied), or null when it cannot be made.
  virtual std::shared_ptr<OverlayTexture> createTexture(int format, int width, int height, const void* pixels) = 0;
  // Records what was queued so far.
  virtual void flush() = 0;
  // Row by row 4 x 4 colour matrix.
  virtual void setColorMatrix(const float matrix[16]) = 0;
  virtual void setBlendFunc(int mode) = 0;
  virtual void setDepthState(bool test, bool write) = 0;
  virtual void setCullMode(int mode) = 0;
  virtual void setViewport(int x, int y, int width, int height) = 0;
  virtual void setViewProjection(const float matrix[16]) = 0;
  virtual void setScissor(bool enable, int x, int y, int width, int height) = 0;
  // A triangle strip, textured when a texture is given.
  virtual void drawTriStrip(const OverlayVertex* vertices, int count, OverlayTexture* texture) = 0;
};

// The painter the overlays draw with: the one set, else the program's.
OverlayPainter& overlayPainter();
// Replaces the painter (null: back to the program's). The caller keeps it alive while it is set.
void setOverlayPainter(OverlayPainter* painter);

// The overlays' side of the GUI's cursor draw bracket (GuiCursorDrawBracket), also opened around a
// group of overlays drawn one after another: while a bracket is open, the 2-D set-up is made once per
// screen size and the scissor reset waits until the bracket closes.
class CursorDrawBracket {
public:
  // Opens the bracket when none is open (the remembered size becomes 0 x 0); true when it opened.
  static bool open();
  // Closes the bracket it opened: runs the pending reset once.
  static void close();
  static bool isOpen();
  // The overlays' 2-D set-up for a screen size: flush, identity colour matrix, blend mode 5, no depth
  // test, no culling, viewport and a top-left orthographic projection. Inside an open bracket it is
  // made only when the size differs from the remembered one (the pending reset runs first).
  static void prepare2D(OverlayPainter& painter, int width, int height);
  // Turns the scissor off: at once outside a bracket, else when the bracket closes.
  static void resetScissor(OverlayPainter& painter);
};

}  // namespace brisk::fw::frame
