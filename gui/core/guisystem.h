#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guiwebview.h"
#include "gui/nutmeg/nmmemory.h"

namespace mk::gui {

class ButtonComponentNode;
class GuiCursor;
class GuiManager;
class GuiObjectFactory;
class IGuiFileAccess;
struct GuiInputEvent;
struct GuiPointerRecord;

// Called by button nodes on every click: the click's sound number, or -1 for a refused click.
using GuiButtonClickCallback = std::function<void(ButtonComponentNode* button, int32_t sound)>;

// The GUI's entry object as the application sees it, in the order of its operations.
class IGuiSystem {
public:
  virtual GuiManager* createManager() = 0;
  // Releases the manager, also when it is not in the list, and nulls the caller's pointer; the
  // release's result.
  virtual int64_t destroyManager(GuiManager** manager) = 0;
  virtual void update(double seconds) = 0;
  virtual void drawAllFullScreen(const float* viewProjection) = 0;
  virtual void draw(uint32_t pass, const float* viewProjection) = 0;
  virtual void present() = 0;
  virtual void setScreenRect(int32_t width, int32_t height, int32_t originX, int32_t originY) = 0;
  virtual void setViewportOffset(int32_t x, int32_t y) = 0;
  virtual void setTouch(const GuiInputEvent* events, uint32_t count) = 0;
  virtual void setMouseWheel(float delta) = 0;
  virtual void setKeyDown(int32_t code) = 0;
  virtual void setKeyUp(int32_t code) = 0;
  virtual void setCharInput(int32_t code) = 0;
  virtual void setPadHold(uint32_t bits) = 0;
  virtual void setPadPress(uint32_t bits) = 0;
  virtual void setPadRelease(uint32_t bits) = 0;
  virtual void setPadRepeat(uint32_t bits) = 0;
  virtual void setUserValueA(uintptr_t value) = 0;
  virtual uintptr_t getUserValueA() const = 0;
  virtual void setUserValueB(uintptr_t value) = 0;
  virtual uintptr_t getUserValueB() const = 0;
  // Borrowed; null selects the built-in access over the platform's files.
  virtual void setFileAccess(IGuiFileAccess* access) = 0;
  virtual void setMouseMode(uint8_t mode) = 0;
  virtual void setLayerPathLoading(uint8_t enable) = 0;
  virtual void setLongPressTime(float seconds) = 0;
  // Null or the manager itself makes a manager active.
  virtual void setActiveManager(GuiManager* manager) = 0;
  virtual void reserved26() = 0;
  virtual void openWebView(const char* url, GuiWebViewCallback callback) = 0;
  virtual void closeWebView() = 0;
  virtual void runWebViewScript(const std::string& script) = 0;
  virtual std::string getWebViewText() const = 0;
  // Also turns the letterbox bars of the last manager's present step on.
  virtual void setPresentColor(int32_t r, int32_t g, int32_t b, int32_t a) = 0;
  virtual bool isTransitionBusy() const = 0;
  virtual int32_t reserved33() = 0;
  virtual void setButtonClickCallbackOnAll(GuiButtonClickCallback callback) = 0;
  virtual int32_t getUsedMemoryMB() const = 0;
  virtual void setCollisionMode(uint8_t mode) = 0;
  virtual uint8_t isCursorEnabled() const = 0;
  virtual int32_t getLanguage() const = 0;
  virtual void setLanguage(int32_t language) = 0;
  virtual void setTouchCount(int32_t count) = 0;
  virtual void setColorFilterMode(int32_t mode) = 0;
  virtual void setCursor(uint8_t enable, std::shared_ptr<GuiCursor> cursor) = 0;
  virtual void mouseHover(const GuiPointerRecord* record) = 0;
  virtual void mouseLeave() = 0;
  virtual void setRootPath(const char* path) = 0;
  // Clears the process-wide system pointer.
  virtual ~IGuiSystem();
};

// The process-wide GUI system: it makes and destroys the managers, hands them every frame's input,
// updates, draws and presents them, and keeps what they share (data root, language, colour filter,
// cursor, present colour). It owns the object factory and the web view.
class GuiSystem : public nutmeg::NmMemoryObjectAttrT<IGuiSystem> {
public:
  // The one system while it exists, else null.
  static GuiSystem* instance();

  GuiSystem();
  // Releases the managers still held, the cursor and the web view.
  ~GuiSystem() override;

  GuiManager* createManager() override;
  int64_t destroyManager(GuiManager** manager) override;
  void update(double seconds) override;
  void drawAllFullScreen(const float* viewProjection) override;
  void draw(uint32_t pass, const float* viewProjection) override;
  void present() override;
  void setScreenRect(int32_t width, int32_t height, int32_t originX, int32_t originY) override;
  void setViewportOffset(int32_t x, int32_t y) override;
  void setTouch(const GuiInputEvent* events, uint32_t count) override;
  void setMouseWheel(float delta) override;
  void setKeyDown(int32_t code) override;
  void setKeyUp(int32_t code) override;
  void setCharInput(int32_t code) override;
  void setPadHold(uint32_t bits) override;
  void setPadPress(uint32_t bits) override;
  void setPadRelease(uint32_t bits) override;
  void setPadRepeat(uint32_t bits) override;
  void setUserValueA(uintptr_t value) override { userValueA_ = value; }
  uintptr_t getUserValueA() const override { return userValueA_; }
  void setUserValueB(uintptr_t value) override { userValueB_ = value; }
  uintptr_t getUserValueB() const override { return userValueB_; }
  void setFileAccess(IGuiFileAccess* access) override;
  void setMouseMode(uint8_t mode) override;
  void setLayerPathLoading(uint8_t enable) override;
  void setLongPressTime(float seconds) override;
  void setActiveManager(GuiManager* manager) override;
  void reserved26() override {}
  void openWebView(const char* url, GuiWebViewCallback callback) override;
  void closeWebView() override;
  void runWebViewScript(const std::string& script) override;
  std::string getWebViewText() const override { return {}; }
  void setPresentColor(int32_t r, int32_t g, int32_t b, int32_t a) override;
  bool isTransitionBusy() const override;
  int32_t reserved33() override { return 0; }
  void setButtonClickCallbackOnAll(GuiButtonClickCallback callback) override;
  int32_t getUsedMemoryMB() const override;
  void setCollisionMode(uint8_t mode) override;
  uint8_t isCursorEnabled() const override { return cursorEnabled_; }
  int32_t getLanguage() const override { return language_; }
  void setLanguage(int32_t language) override;
  void setTouchCount(int32_t count) override;
  void setColorFilterMode(int32_t mode) override;
  void setCursor(uint8_t enable, std::shared_ptr<GuiCursor> cursor) override;
  void mouseHover(const GuiPointerRecord* record) override;
  void mouseLeave() override;
  void setRootPath(const char* path) override { rootPath_ = path != nullptr ? path : ""; }

  // Deletes the object factory, shuts the file layer down, then destroys the system itself.
  void finalize();
  // Starts the file layer and makes the object factory; nothing of the GUI loads files before.
  void initialize();

  // The object factory while the system is initialised, else null.
  static GuiObjectFactory* objectFactory();

  const std::vector<GuiManager*>& managers() const { return managers_; }
  const std::shared_ptr<GuiCursor>& cursor() const { return cursor_; }
  const std::string& rootPath() const { return rootPath_; }
  uint8_t presentBars() const { return presentBars_; }
  const int32_t* presentColor() const { return presentColor_; }
  int32_t colorFilterMode() const { return colorFilterMode_; }
  uint8_t hoverTaken() const { return hoverTaken_; }
  GuiWebViewHolder* webView() const { return webView_; }

protected:
  // The manager object createManager sets up; a subclass may make a subclass of GuiManager.
  virtual GuiManager* newManager();

private:
  GuiManager* firstPointerTarget() const;

  std::vector<GuiManager*> managers_;
  std::shared_ptr<GuiCursor> cursor_;
  std::string rootPath_;
  uintptr_t userValueA_ = 0;
  uintptr_t userValueB_ = 0;
  int32_t presentColor_[4] = {0, 0, 0, 255};
  int32_t language_ = 0;
  int32_t colorFilterMode_ = 0;
  uint8_t presentBars_ = 0;
  uint8_t cursorEnabled_ = 0;
  // Whether the cursor was already visible when the current run of hovers began; a run lasts from the
  // first hover after a leave (or ever) until the next leave, so a cursor the hover showed is hidden
  // again when the pointer leaves, however many frames the hover lasted.
  uint8_t hoverTaken_ = 0;
  bool hovering_ = false;
  GuiWebViewHolder* webView_ = nullptr;
};

}  // namespace mk::gui
