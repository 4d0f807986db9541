#pragma once

// The developer menus' small window toolkit: windows made of parts (a title, cells, buttons) drawn
// with the shell's boxed debug text, a list window that turns a column of buttons into a choice, and
// a manager that offers every touch and mouse event to the windows before the game sees it. Render
// thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "brisk/fw/frame/debugmenumanager.h"
#include "brisk/fw/net/ifadapter.h"
#include "gui/nutmeg/nmmemory.h"

namespace brisk::fw::debug {

constexpr int32_t kCharacterWidth = 16;
constexpr int32_t kPartHeight = 56;
constexpr int32_t kTouchMargin = 20;
constexpr int kMaxListItems = 16;

// The debug screen: the part of the window the debug text covers, in pixels.
struct DebugScreen {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// What the debug menus read of the main frame: its debug screen and the remote debug link's direct
// port (0 while it has none).
struct DebugMenuFrame {
  std::function<DebugScreen()> screen;
  std::function<int()> directPort;
};

// That, and where the network adapters come from.
struct DebugMenuEnvironment : DebugMenuFrame {
  net::IfAdapterSource adapters = platform::net::networkAdapters;
};

// Touch operations take the touches' x and y values and their count; true: consumed.
class DebugTouchEvent {
public:
  virtual bool touchBegin(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool touchMove(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool touchEnd(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual bool touchCancel(const int32_t* /*x*/, const int32_t* /*y*/, int32_t /*count*/) { return false; }
  virtual ~DebugTouchEvent() = default;
};

class IDebugWindowEvent {
public:
  virtual void onSelect(int number) = 0;
  virtual ~IDebugWindowEvent() = default;
};

// One part of a window: a text in a box of 16 pixels a character by 56.
class DebugWindowPartsBase : public nutmeg::NmMemoryObjectAttr, public DebugTouchEvent {
public:
  DebugWindowPartsBase(int16_t x, int16_t y, const char* text);
  ~DebugWindowPartsBase() override = default;
  // Draws the part; 1 when a button was clicked since the last draw, else 0.
  virtual int draw() = 0;

  const std::string& text() const { return text_; }
  int32_t length() const { return int32_t(text_.size()); }
  int16_t x() const { return x_; }
  int16_t y() const { return y_; }
  int16_t width() const { return width_; }
  int16_t height() const { return height_; }
  int16_t inset() const { return inset_; }
  bool hovered() const { return hover_; }
  void moveTo(int16_t x, int16_t y) { x_ = x, y_ = y; }
  void moveBy(int32_t dx, int32_t dy) { x_ = int16_t(x_ + dx), y_ = int16_t(y_ + dy); }
  // Widens a part shorter than `characters` to that many, its text centred.
  void fitTo(int32_t characters);

  DebugWindowPartsBase* next = nullptr;
  DebugWindowPartsBase* previous = nullptr;

protected:
  void drawBoxed(uint32_t textColour, uint32_t boxColour) const;

  std::string text_;
  int16_t x_, y_;
  int16_t width_, height_;
  int16_t inset_ = 0;
  bool hover_ = false;
};

class DebugWindowPartsTitle : public DebugWindowPartsBase {
public:
  using DebugWindowPartsBase::DebugWindowPartsBase;
  int draw() override;
};

class DebugWindowPartsCell : public DebugWindowPartsBase {
public:
  using DebugWindowPartsBase::DebugWindowPartsBase;
  int draw() override;
};

// A cell that lights up under a touch and is clicked by a touch moving over it.
class DebugWindowPartsButton : public DebugWindowPartsCell {
public:
  using DebugWindowPartsCell::DebugWindowPartsCell;
  bool touchBegin(const int32_t* x, const int32_t* y, int32_t count) override { return hover(x, y, count); }
  bool touchMove(const int32_t* x, const int32_t* y, int32_t count) override;
  bool touchEnd(const int32_t* x, const int32_t* y, int32_t count) override { return hover(x, y, count); }
  bool touchCancel(const int32_t* x, const int32_t* y, int32_t count) override { return hover(x, y, count); }
  int draw() override;
  bool clicked() const { return clicked_; }

private:
  bool hits(int32_t x, int32_t y) const;
  bool hover(const int32_t* x, const int32_t* y, int32_t count);
  bool clicked_ = false;
};

// A window: a title, its parts, and at most one child window that takes its input.
class DebugWindowBase : public IDebugWindowEvent, public nutmeg::NmMemoryObjectAttr, public DebugTouchEvent {
public:
  DebugWindowBase(const DebugMenuEnvironment* environment, int16_t x, int16_t y);
  ~DebugWindowBase() override;  // deletes the child window and the parts

  virtual int getRowCount() const = 0;
  virtual int getWidestText() const = 0;  // in characters
  // Every part narrower than the widest text grows to it, its text centred.
  virtual void fitWidths();
  // Centres the window on the debug screen by its title and rows.
  virtual void centre();
  // Draws the window once a frame.
  virtual int update();

  int16_t x() const { return x_; }
  int16_t y() const { return y_; }
  DebugWindowPartsBase* title() const { return title_; }
  DebugWindowPartsBase* firstPart() const { return firstPart_; }
  int partCount() const { return partCount_; }
  DebugWindowBase* child() const { return child_; }
  DebugWindowBase* owner() const { return owner_; }
  // The window that takes this one's input: the last of its child chain.
  DebugWindowBase* innermost();

  DebugWindowBase* next = nullptr;
  DebugWindowBase* previous = nullptr;

protected:
  // Takes the child (null when its allocation failed).
  void adoptChild(DebugWindowBase* child);
  // Takes the part onto the end of the part list.
  void appendPart(DebugWindowPartsBase* part);
  DebugScreen screen() const;

  const DebugMenuEnvironment* environment_;
  DebugWindowBase* owner_ = nullptr;
  DebugWindowBase* child_ = nullptr;
  DebugWindowPartsBase* title_ = nullptr;
  DebugWindowPartsBase* firstPart_ = nullptr;
  DebugWindowPartsBase* lastPart_ = nullptr;
  int partCount_ = 0;
  int16_t x_, y_;
};

// A titled column of up to 16 buttons; the number of the last one clicked is the choice.
class DebugWindowList : public DebugWindowBase {
public:
  static constexpr const char* kTitle = "brisk boot menu";

  DebugWindowList(const DebugMenuEnvironment* environment, int16_t x, int16_t y);

  // A button below the others; a 17th is ignored.
  void addItem(const char* text);

  void onSelect(int number) override { selected_ = number; }
  int getRowCount() const override { return itemCount_; }
  int getWidestText() const override;
  int update() override;
  bool touchBegin(const int32_t* x, const int32_t* y, int32_t count) override;
  bool touchMove(const int32_t* x, const int32_t* y, int32_t count) override;
  bool touchEnd(const int32_t* x, const int32_t* y, int32_t count) override;
  bool touchCancel(const int32_t* x, const int32_t* y, int32_t count) override;

  int itemCount() const { return itemCount_; }
  DebugWindowPartsButton* item(int index) const { return items_[index]; }
  int selected() const { return selected_; }  // 1-based; -1 until something is chosen

private:
  template <bool (DebugTouchEvent::*Operation)(const int32_t*, const int32_t*, int32_t)>
  bool forward(const int32_t* x, const int32_t* y, int32_t count);

  DebugWindowPartsButton* items_[kMaxListItems] = {};
  int itemCount_ = 0;
  int selected_ = -1;
};

class DebugMenuTop;

// The top windows, newest first; each touch goes to the innermost window of each in turn until one
// takes it.
class DebugMenuManager final : public frame::DebugMenuManager, public DebugTouchEvent {
public:
  explicit DebugMenuManager(DebugMenuEnvironment environment = {});
  ~DebugMenuManager() override;

  // The boot menu, put at the head of the list; null when it could not be made.
  DebugMenuTop* createTopMenu();
  // Unlinks the window and deletes it.
  void destroyTopMenu(DebugWindowBase* window);
  // Puts a window made elsewhere at the head of the list; the manager deletes it.
  void addTopWindow(DebugWindowBase* window);

  bool touchBegin(const int32_t* x, const int32_t* y, int32_t count) override;
  bool touchMove(const int32_t* x, const int32_t* y, int32_t count) override;
  bool touchEnd(const int32_t* x, const int32_t* y, int32_t count) override;
  bool touchCancel(const int32_t* x, const int32_t* y, int32_t count) override;

  // The main frame's side.
  bool onTouchesBegan(const int32_t* x, const int32_t* y, int32_t count) override { return touchBegin(x, y, count); }
  bool onTouchesEnded(const int32_t* x, const int32_t* y, int32_t count) override { return touchEnd(x, y, count); }
  bool onTouchesCancelled(const int32_t* x, const int32_t* y, int32_t count) override {
    return touchCancel(x, y, count);
  }
  bool onTouchesMoved(const int32_t* x, const int32_t* y, int32_t count) override { return touchMove(x, y, count); }
  // The main frame hands over what the menus read of it.
  void attachFrame(DebugMenuFrame frame) { static_cast<DebugMenuFrame&>(environment_) = std::move(frame); }
  frame::DebugMenuTop* createMenuTop() override;
  void removeMenuTop(frame::DebugMenuTop* top) override;

  const DebugMenuEnvironment& environment() const { return environment_; }
  // Where the menus' screen, direct port and adapters come from (a test may hand its own).
  DebugMenuEnvironment& environment() { return environment_; }
  DebugWindowBase* head() const { return head_; }
  int windowCount() const { return count_; }

private:
  template <bool (DebugTouchEvent::*Operation)(const int32_t*, const int32_t*, int32_t)>
  bool route(const int32_t* x, const int32_t* y, int32_t count);

  DebugMenuEnvironment environment_;
  DebugWindowBase* head_ = nullptr;
  DebugWindowBase* tail_ = nullptr;
  int count_ = 0;
};

}  // namespace brisk::fw::debug
