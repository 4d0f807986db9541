/*
 * Follows one menu dialog by its handle and keeps a screen overlay beside it. open stores a handle
 * and callback, openStep polls until there is a result, and close or closeAndRelease ends the
 * dialog early without calling back. A handle of 0 means no dialog. The overlay is separate state:
 * clearPending makes its texture, showOverlay turns it on and draw paints it. TextInputRequest is
 * a small state machine of its own.
 */
#include "brisk/fw/frame/commondialog.h"

#include <vector>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/overlaypainter.h"
#include "brisk/fw/menu/menuapi.h"
#include "brisk/fw/util/matrix.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::frame {

// Makes one state change per call. With text set, kind 1 takes three updates: state 0 to 1, then 1
// to 2 with result 1, then the callback gets 1. Another kind goes straight to state 2 and reports
// kUnsupportedKind on its second update.
void TextInputRequest::update() {
  switch (state) {
    case 0:
      if (text.empty()) return;
      result = 0;
      if (kind == 1) {
        state = 1;
      } else {
        result = kUnsupportedKind;
        state = 2;
      }
      return;
    case 1:
      // The platform's text input answers at once here.
      result = 1;
      state = 2;
      return;
    default:
      if (callback) callback(result);
      text.clear();
      state = 0;
      return;
  }
}

FrameCommonDialog::~FrameCommonDialog() = default;

void FrameCommonDialog::clearPending() {
  handle_ = 0;
  callback_ = nullptr;
  reset();
  const std::shared_ptr<MainFrame> main = MainFrame::getInstance();
  // Windowless mode gets no overlay texture; when there is no main frame at all, the texture is
  // still made.
  if (main && main->windowlessMode()) return;
  const std::vector<uint8_t> zeros(64, 0);
  overlayTexture_ = overlayPainter().createTexture(OverlayPainter::kFormatOneChannel, 8, 8, zeros.data());
}

void FrameCommonDialog::open(int32_t handle, std::function<void(int32_t)> callback) {
  handle_ = handle;
  callback_ = std::move(callback);
}

void FrameCommonDialog::openStep() {
  if (handle_ == 0) return;
  const int result = menu::MenuApi::getDialogResult(handle_);
  // Negative means the dialog has no answer yet, so handle and callback stay for the next call.
  if (result < 0) return;
  menu::MenuApi::closeDialog(handle_);
  if (callback_) callback_(result);
  handle_ = 0;
}

void FrameCommonDialog::close() {
  // close expects an open dialog and reports when there is none; closeAndRelease accepts both
  // cases silently.
  if (handle_ == 0) reportAssertion("fw/frame/CommonDialog", __LINE__, nullptr, "handle_ != 0");
  if (handle_ != 0) menu::MenuApi::closeDialog(handle_);
  handle_ = 0;
  callback_ = nullptr;
}

void FrameCommonDialog::closeAndRelease() {
  if (handle_ != 0) menu::MenuApi::closeDialog(handle_);
  handle_ = 0;
  callback_ = nullptr;
  overlayFunction_ = nullptr;
  overlayText_.clear();
  overlayTexture_.reset();
}

void FrameCommonDialog::reset() {
  overlayFunction_ = nullptr;
  overlayCounter_ = 0;
  overlayText_.clear();
  overlayState_ = 0;
}

void FrameCommonDialog::showOverlay(std::function<void()> function, const std::string& text) {
  overlayFunction_ = std::move(function);
  overlayText_ = text;
  overlayState_ = 1;
}

void FrameCommonDialog::setScreenRect(int x, int y, int width, int height) {
  screenX_ = x;
  screenY_ = y;
  screenWidth_ = width;
  screenHeight_ = height;
}

void FrameCommonDialog::draw() {
  if (overlayState_ != 1) return;
  OverlayPainter& painter = overlayPainter();
  painter.flush();
  painter.setBlendFunc(5);
  painter.setDepthState(false, false);
  painter.setCullMode(0);
  painter.setViewport(screenX_, screenY_, screenWidth_, screenHeight_);
  const std::array<float, 16> projection =
      util::Matrix::makeOrthographic(0.0f, float(screenWidth_), float(screenHeight_), 0.0f, 1.0f, -1.0f);
  painter.setViewProjection(projection.data());
  const float x0 = float(screenX_), y0 = float(screenY_);
  const float x1 = x0 + float(screenWidth_), y1 = y0 + float(screenHeight_);
  OverlayVertex quad[4];
  // Strip order is top-left, bottom-left, top-right, bottom-right, with y growing downwards as in
  // the projection.
  const float corners[4][4] = {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y0, 1, 0}, {x1, y1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].u = corners[i][2];
    quad[i].v = corners[i][3];
    quad[i].a = 127;
  }
  painter.drawTriStrip(quad, 4, overlayTexture_.get());
}

}  // namespace brisk::fw::frame
