#include "brisk/fw/frame/overlaypainter.h"

namespace brisk::fw::frame {
namespace {

// Until the GUI's draw layer is part of the program: textures keep their size, nothing is drawn.
class SizeOnlyTexture final : public OverlayTexture {
public:
  SizeOnlyTexture(int width, int height) : width_(width), height_(height) {}
  int width() const override { return width_; }
  int height() const override { return height_; }

private:
  int width_, height_;
};

class NoDrawPainter final : public OverlayPainter {
public:
  std::shared_ptr<OverlayTexture> createTexture(int, int width, int height, const void* pixels) override {
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    return std::make_shared<SizeOnlyTexture>(width, height);
  }
  void flush() override {}
  void setColorMatrix(const float*) override {}
  void setBlendFunc(int) override {}
  void setDepthState(bool, bool) override {}
  void setCullMode(int) override {}
  void setViewport(int, int, int, int) override {}
  void setViewProjection(const float*) override {}
  void setScissor(bool, int, int, int, int) override {}
  void drawTriStrip(const OverlayVertex*, int, OverlayTexture*) override {}
};

OverlayPainter* g_painter = nullptr;

struct BracketState {
  bool open = false;
  int width = 0, height = 0;
  OverlayPainter* pendingReset = nullptr;
};
BracketState g_bracket;

void runPendingReset() {
  if (OverlayPainter* painter = g_bracket.pendingReset) {
    g_bracket.pendingReset = nullptr;
    painter->setScissor(false, 0, 0, 0, 0);
  }
}

}  // namespace

OverlayPainter& overlayPainter() {
  static NoDrawPainter program;
  return g_painter ? *g_painter : program;
}

void setOverlayPainter(OverlayPainter* painter) { g_painter = painter; }

bool CursorDrawBracket::open() {
  if (g_bracket.open) return false;
  g_bracket.open = true;
  g_bracket.width = g_bracket.height = 0;
  return true;
}

void CursorDrawBracket::close() {
  if (!g_bracket.open) return;
  g_bracket.open = false;
  runPendingReset();
}

bool CursorDrawBracket::isOpen() { return g_bracket.open; }

void CursorDrawBracket::prepare2D(OverlayPainter& painter, int width, int height) {
  if (g_bracket.open) {
    if (width == g_bracket.width && height == g_bracket.height) return;
    runPendingReset();
    g_bracket.width = width;
    g_bracket.height = height;
  }
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  painter.flush();
  painter.setColorMatrix(identity);
  painter.setBlendFunc(5);
  painter.setDepthState(false, false);
  painter.setCullMode(0);
  painter.setViewport(0, 0, width, height);
  const float w = width > 0 ? float(width) : 1.0f, h = height > 0 ? float(height) : 1.0f;
  const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  painter.setViewProjection(projection);
}

void CursorDrawBracket::resetScissor(OverlayPainter& painter) {
  if (g_bracket.open)
    g_bracket.pendingReset = &painter;
  else
    painter.setScissor(false, 0, 0, 0, 0);
}

}  // namespace brisk::fw::frame
