/*
 * Draws the overlays through the GUI's drawing layer, behind a painter interface that can be
 * replaced. Callers get the painter from overlayPainter, prepare the 2D state with prepare2D and
 * then draw strips. While a cursor bracket is open, prepare2D and resetScissor put off or skip
 * state changes, using the size and the pending call that the bracket keeps.
 */
#include "brisk/fw/frame/overlaypainter.h"

#include <cstddef>

#include "gui/core/guicursorbracket.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmtexture.h"

namespace brisk::fw::frame {
namespace {

// A texture of the GUI's drawing layer.
class LayerTexture final : public OverlayTexture {
public:
  explicit LayerTexture(nutmeg::NmRefCounted<nutmeg::dw::NmTexture> texture) : texture_(std::move(texture)) {}
  int width() const override { return texture_->width(); }
  int height() const override { return texture_->height(); }
  nutmeg::dw::NmTexture* get() const { return texture_.get(); }

private:
  nutmeg::NmRefCounted<nutmeg::dw::NmTexture> texture_;
};

// drawTriStrip reinterprets overlay vertices as the layer's own, so size and offsets have to
// agree.
static_assert(sizeof(OverlayVertex) == sizeof(nutmeg::NmDwVertex));
static_assert(offsetof(OverlayVertex, u) == offsetof(nutmeg::NmDwVertex, u));
static_assert(offsetof(OverlayVertex, r) == offsetof(nutmeg::NmDwVertex, r));

// The program's painter: the GUI's drawing layer (nothing is drawn while it has no queue).
class LayerPainter final : public OverlayPainter {
public:
  std::shared_ptr<OverlayTexture> createTexture(int format, int width, int height, const void* pixels) override {
    nutmeg::NmRefCounted<nutmeg::dw::NmTexture> texture =
        nutmeg::dw::NmTexture::create(format, width, height, pixels, true, false);
    // A failed creation gives a null pointer, which drawTriStrip accepts as no texture.
    if (!texture.get()) return nullptr;
    return std::make_shared<LayerTexture>(std::move(texture));
  }
  void flush() override { nutmeg::NmDwApi::flush(); }
  void setColorMatrix(const float* matrix) override { nutmeg::NmDwApi::setColorMatrix(matrix); }
  void setBlendFunc(int mode) override { nutmeg::NmDwApi::setBlendFunc(zvk::DrawQueue::BlendFunc(mode)); }
  void setDepthState(bool test, bool write) override { nutmeg::NmDwApi::setDepthState(test, write); }
  void setCullMode(int mode) override { nutmeg::NmDwApi::setCullMode(mode); }
  void setViewport(int x, int y, int width, int height) override { nutmeg::NmDwApi::setViewport(x, y, width, height); }
  void setViewProjection(const float* matrix) override { nutmeg::NmDwApi::setViewProjection(matrix); }
  void setScissor(bool enable, int x, int y, int width, int height) override {
    nutmeg::NmDwApi::setScissor(enable, x, y, width, height);
  }
  void drawTriStrip(const OverlayVertex* vertices, int count, OverlayTexture* texture) override {
    // The cast is unchecked: a texture passed here must come from this painter's createTexture.
    nutmeg::NmDwApi::drawTriStrip(reinterpret_cast<const nutmeg::NmDwVertex*>(vertices), count,
                                  texture ? static_cast<LayerTexture*>(texture)->get() : nullptr);
  }
};

OverlayPainter* g_painter = nullptr;

void resetScissorNow(void* painter) { static_cast<OverlayPainter*>(painter)->setScissor(false, 0, 0, 0, 0); }

}  // namespace

OverlayPainter& overlayPainter() {
  static LayerPainter program;
  return g_painter ? *g_painter : program;
}

// The pointer is not owned, so the painter must outlive its use; null brings back the program's
// own.
void setOverlayPainter(OverlayPainter* painter) { g_painter = painter; }

bool CursorDrawBracket::open() { return mk::gui::GuiCursorDrawBracket::open(); }

void CursorDrawBracket::close() { mk::gui::GuiCursorDrawBracket::close(); }

bool CursorDrawBracket::isOpen() { return mk::gui::GuiCursorDrawBracket::isOpen(); }

void CursorDrawBracket::prepare2D(OverlayPainter& painter, int width, int height) {
  using mk::gui::GuiCursorDrawBracket;
  if (GuiCursorDrawBracket::isOpen()) {
    // For an unchanged size the state set earlier in the bracket is relied on. For a new size the
    // pending call runs first, then everything is set again.
    if (width == GuiCursorDrawBracket::rememberedWidth() && height == GuiCursorDrawBracket::rememberedHeight())
      return;
    GuiCursorDrawBracket::runPending();
    GuiCursorDrawBracket::rememberSize(width, height);
  }
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  painter.flush();
  painter.setColorMatrix(identity);
  painter.setBlendFunc(5);
  painter.setDepthState(false, false);
  painter.setCullMode(0);
  painter.setViewport(0, 0, width, height);
  // A size of zero or less becomes 1, which avoids a division by zero.
  const float w = width > 0 ? float(width) : 1.0f, h = height > 0 ? float(height) : 1.0f;
  // Maps pixels to clip space with y downwards: at width 800, x 0 gives -1, 400 gives 0 and 800
  // gives 1, while y 0 gives 1.
  const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  painter.setViewProjection(projection);
}

void CursorDrawBracket::resetScissor(OverlayPainter& painter) {
  // In an open bracket the reset is only noted, with the painter's address, so the painter must
  // live until the pending call has run.
  if (mk::gui::GuiCursorDrawBracket::isOpen())
    mk::gui::GuiCursorDrawBracket::setPending(resetScissorNow, &painter);
  else
    painter.setScissor(false, 0, 0, 0, 0);
}

}  // namespace brisk::fw::frame
