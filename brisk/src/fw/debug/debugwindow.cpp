#include "brisk/fw/debug/debugwindow.h"

#include "brisk/fw/debug/debugmenutop.h"
#include <algorithm>

#include "brisk/fw/frame/debugprint.h"

namespace brisk::fw::debug {

// ---- parts ----

DebugWindowPartsBase::DebugWindowPartsBase(int16_t x, int16_t y, const char* text)
    : text_(text ? text : ""),
      x_(x),
      y_(y),
      width_(int16_t(kCharacterWidth * int32_t(text_.size()))),
      height_(int16_t(kPartHeight)) {}

void DebugWindowPartsBase::fitTo(int32_t characters) {
  if (length() >= characters) return;
  width_ = int16_t(kCharacterWidth * characters);
  inset_ = int16_t((kCharacterWidth * characters - kCharacterWidth * length()) >> 1);
  height_ = int16_t(kPartHeight);
}

void DebugWindowPartsBase::drawBoxed(uint32_t textColour, uint32_t boxColour) const {
  debugfont::drawTextInBox(x_, y_, text_.c_str(), inset_, textColour, boxColour);
}

int DebugWindowPartsTitle::draw() {
  drawBoxed(0xFF70FFFFu, 0);
  return 0;
}

int DebugWindowPartsCell::draw() {
  if (hover_)
    drawBoxed(0xFFFFFFFFu, 0xFF101030u);
  else
    drawBoxed(0xFFC0C0C0u, 0);
  return 0;
}

bool DebugWindowPartsButton::hits(int32_t x, int32_t y) const {
  return x >= x_ - kTouchMargin && x < x_ + width_ + kTouchMargin && y >= y_ - kTouchMargin &&
         y < y_ - kTouchMargin + height_;
}

bool DebugWindowPartsButton::hover(const int32_t* x, const int32_t* y, int32_t count) {
  if (count < 1) return false;
  hover_ = hits(x[0], y[0]);  // only the first touch counts
  return hover_;
}

bool DebugWindowPartsButton::touchMove(const int32_t* x, const int32_t* y, int32_t count) {
  if (!hover(x, y, count)) return false;
  clicked_ = true;
  return true;
}

int DebugWindowPartsButton::draw() {
  const bool clicked = clicked_;
  clicked_ = false;
  DebugWindowPartsCell::draw();
  return clicked ? 1 : 0;
}

// ---- windows ----

DebugWindowBase::DebugWindowBase(const DebugMenuEnvironment* environment, int16_t x, int16_t y)
    : environment_(environment), x_(x), y_(y) {}

DebugWindowBase::~DebugWindowBase() {
  delete child_;
  delete title_;
  for (DebugWindowPartsBase* part = firstPart_; part;) {
    DebugWindowPartsBase* following = part->next;
    delete part;
    part = following;
  }
}

DebugWindowBase* DebugWindowBase::innermost() {
  DebugWindowBase* window = this;
  while (window->child_) window = window->child_;
  return window;
}

void DebugWindowBase::adoptChild(DebugWindowBase* child) {
  delete child_;
  child_ = child;
  if (child_) child_->owner_ = this;
}

void DebugWindowBase::appendPart(DebugWindowPartsBase* part) {
  part->previous = lastPart_;
  part->next = nullptr;
  if (lastPart_)
    lastPart_->next = part;
  else
    firstPart_ = part;
  lastPart_ = part;
  ++partCount_;
}

DebugScreen DebugWindowBase::screen() const {
  return environment_ && environment_->screen ? environment_->screen() : DebugScreen{};
}

void DebugWindowBase::fitWidths() {
  const int widest = getWidestText();
  if (title_) title_->fitTo(widest);
  for (DebugWindowPartsBase* part = firstPart_; part; part = part->next) part->fitTo(widest);
}

void DebugWindowBase::centre() {
  const DebugScreen s = screen();
  const int32_t titleLength = title_ ? title_->length() : 0;
  const auto x = int16_t(s.x + (s.width >> 1) - ((kCharacterWidth * titleLength + 40) >> 1));
  const auto y = int16_t(s.y + (s.height >> 1) - ((kPartHeight * getRowCount()) >> 1));
  const int32_t dx = x - x_, dy = y - y_;
  for (DebugWindowPartsBase* part = firstPart_; part; part = part->next) part->moveBy(dx, dy);
  if (title_) title_->moveTo(x, y);
  x_ = x;
  y_ = y;
}

int DebugWindowBase::update() {
  if (title_) title_->draw();
  return 0;
}

// ---- list ----

DebugWindowList::DebugWindowList(const DebugMenuEnvironment* environment, int16_t x, int16_t y)
    : DebugWindowBase(environment, x, y) {
  title_ = new DebugWindowPartsTitle(x, y, kTitle);
}

void DebugWindowList::addItem(const char* text) {
  if (itemCount_ >= kMaxListItems) return;
  auto* button = new DebugWindowPartsButton(x_, int16_t(y_ + kPartHeight + kPartHeight * itemCount_), text);
  if (!button) return;
  items_[itemCount_++] = button;
  appendPart(button);
}

int DebugWindowList::getWidestText() const {
  int widest = title_ ? title_->length() : 0;
  for (int i = 0; i < itemCount_; ++i) widest = std::max(widest, items_[i]->length());
  return widest;
}

int DebugWindowList::update() {
  if (title_) title_->draw();
  for (int i = 0; i < itemCount_; ++i)
    if (items_[i]->draw()) onSelect(i + 1);
  return 0;
}

template <bool (DebugTouchEvent::*Operation)(const int32_t*, const int32_t*, int32_t)>
bool DebugWindowList::forward(const int32_t* x, const int32_t* y, int32_t count) {
  for (int i = 0; i < itemCount_; ++i)
    if ((items_[i]->*Operation)(x, y, count)) return true;
  return false;
}

bool DebugWindowList::touchBegin(const int32_t* x, const int32_t* y, int32_t count) {
  return forward<&DebugTouchEvent::touchBegin>(x, y, count);
}
bool DebugWindowList::touchMove(const int32_t* x, const int32_t* y, int32_t count) {
  return forward<&DebugTouchEvent::touchMove>(x, y, count);
}
bool DebugWindowList::touchEnd(const int32_t* x, const int32_t* y, int32_t count) {
  return forward<&DebugTouchEvent::touchEnd>(x, y, count);
}
bool DebugWindowList::touchCancel(const int32_t* x, const int32_t* y, int32_t count) {
  return forward<&DebugTouchEvent::touchCancel>(x, y, count);
}

// ---- manager ----

DebugMenuManager::DebugMenuManager(DebugMenuEnvironment environment) : environment_(std::move(environment)) {}

DebugMenuManager::~DebugMenuManager() {
  while (head_) destroyTopMenu(head_);
}

void DebugMenuManager::addTopWindow(DebugWindowBase* window) {
  if (!window) return;
  window->previous = nullptr;
  window->next = head_;
  if (head_)
    head_->previous = window;
  else
    tail_ = window;
  head_ = window;
  ++count_;
}

DebugMenuTop* DebugMenuManager::createTopMenu() {
  auto* top = new DebugMenuTop(&environment_);
  if (!top) return nullptr;
  if (!top->list()) {  // the list could not be made: no menu to show
    delete top;
    return nullptr;
  }
  addTopWindow(top);
  return top;
}

void DebugMenuManager::destroyTopMenu(DebugWindowBase* window) {
  if (!window) return;
  bool listed = false;
  for (DebugWindowBase* at = head_; at; at = at->next) listed = listed || at == window;
  if (!listed) return;
  if (window->previous)
    window->previous->next = window->next;
  else
    head_ = window->next;
  if (window->next)
    window->next->previous = window->previous;
  else
    tail_ = window->previous;
  --count_;
  delete window;
}

frame::DebugMenuTop* DebugMenuManager::createMenuTop() { return createTopMenu(); }

void DebugMenuManager::removeMenuTop(frame::DebugMenuTop* top) {
  destroyTopMenu(dynamic_cast<DebugMenuTop*>(top));
}

template <bool (DebugTouchEvent::*Operation)(const int32_t*, const int32_t*, int32_t)>
bool DebugMenuManager::route(const int32_t* x, const int32_t* y, int32_t count) {
  for (DebugWindowBase* window = head_; window; window = window->next) {
    DebugTouchEvent* target = window->innermost();
    if ((target->*Operation)(x, y, count)) return true;
  }
  return false;
}

bool DebugMenuManager::touchBegin(const int32_t* x, const int32_t* y, int32_t count) {
  return route<&DebugTouchEvent::touchBegin>(x, y, count);
}
bool DebugMenuManager::touchMove(const int32_t* x, const int32_t* y, int32_t count) {
  return route<&DebugTouchEvent::touchMove>(x, y, count);
}
bool DebugMenuManager::touchEnd(const int32_t* x, const int32_t* y, int32_t count) {
  return route<&DebugTouchEvent::touchEnd>(x, y, count);
}
bool DebugMenuManager::touchCancel(const int32_t* x, const int32_t* y, int32_t count) {
  return route<&DebugTouchEvent::touchCancel>(x, y, count);
}

}  // namespace brisk::fw::debug
