#include "brisk/fw/frame/mainframeoverlays.h"

#include <algorithm>

#include "brisk/fw/frame/drawcursor.h"
#include "brisk/fw/frame/overlaypainter.h"
#include "brisk/fw/frame/tapactionmark.h"
#include "brisk/fw/frame/waitingmark.h"

namespace brisk::fw::frame {

namespace {

std::unique_ptr<WaitingMark> loadMark(const std::string& dataRoot, const char* path, int width, int height) {
  auto mark = std::make_unique<WaitingMark>(dataRoot, path, width, height);
  if (!mark->hasSomethingToShow()) mark.reset();
  return mark;
}

}  // namespace

ShellOverlays::ShellOverlays() = default;

ShellOverlays::~ShellOverlays() {
  if (cursor_) DrawCursor::releaseShared();
}

bool ShellOverlays::load(const std::string& dataRoot, int width, int height, bool networkingMark) {
  waiting_ = loadMark(dataRoot, kWaitingConfig, width, height);
  if (networkingMark) networking_ = loadMark(dataRoot, kNetworkingConfig, width, height);
  tap_ = std::make_unique<TapActionMark>(dataRoot, kTapActionConfig, width, height);
  if (!tap_->hasSomethingToShow()) tap_.reset();
  cursor_ = std::make_shared<DrawCursor>();
  cursor_->setup(kCursorConfig, dataRoot.c_str(), width, uint32_t(std::max(height, 0)));
  if (!cursor_->isShown()) {
    cursor_.reset();
    DrawCursor::releaseShared();
    return false;
  }
  return true;
}

bool ShellOverlays::cursorConfigured() const { return cursor_ != nullptr; }

std::shared_ptr<mk::gui::GuiCursor> ShellOverlays::cursor() const { return cursor_; }

void ShellOverlays::update(float frameTime) {
  if (waiting_) waiting_->update(frameTime);
  if (networking_) networking_->update(frameTime);
  if (tap_) tap_->update(frameTime);
}

void ShellOverlays::touchesBegan(const int32_t* x, const int32_t* y, int32_t count) {
  if (!tap_) return;
  for (int32_t i = 0; i < std::min<int32_t>(count, 2); ++i) tap_->addTap(x[i], y[i]);
}

void ShellOverlays::drawMarks() {
  if (!waiting_ && !networking_) return;
  const bool opened = CursorDrawBracket::open();
  if (waiting_) waiting_->draw();
  if (networking_) networking_->draw();
  if (opened) CursorDrawBracket::close();
}

void ShellOverlays::drawTapAction() {
  if (!tap_ || !tap_->isVisible()) return;
  const bool opened = CursorDrawBracket::open();
  tap_->draw();
  if (opened) CursorDrawBracket::close();
}

void ShellOverlays::beginWaiting() {
  if (waitingRequests_++ > 0) return;
  if (waiting_) waiting_->start();
  if (networking_) networking_->start();
}

void ShellOverlays::endWaiting() {
  if (waitingRequests_ == 0 || --waitingRequests_ > 0) return;
  if (waiting_) waiting_->end();
  if (networking_) networking_->end();
}

void ShellOverlays::resize(int width, int height) {
  if (waiting_) waiting_->resize(width, height);
  if (networking_) networking_->resize(width, height);
  if (tap_) tap_->resize(width, height);
}

void ShellOverlays::release() {
  waitingRequests_ = 0;
  waiting_.reset();
  networking_.reset();
  tap_.reset();
  if (cursor_) {
    cursor_.reset();
    DrawCursor::releaseShared();
  }
}

}  // namespace brisk::fw::frame
