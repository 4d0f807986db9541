#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "gui/core/guibehavior.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {
class GuiManager;
class GuiMenu;
class GuiNode;
class IGuiWidgetObserver;
}  // namespace mk::gui

namespace brisk::game {

class UiScreen;

// The full-screen fade the views use between their phases, as the "fade" screen's controller runs it:
// from opaque to clear (in) or from clear to opaque (out) over a time, in the given colour.
class UiScreenFader {
public:
  virtual void fadeIn(float seconds, float red, float green, float blue) = 0;
  virtual void fadeOut(float seconds, float red, float green, float blue) = 0;
  // The elapsed time of the fade is still below its duration.
  virtual bool isFading() const = 0;

protected:
  ~UiScreenFader() = default;
};

// The bridge between the game's screens and the GUI: owns the game's GUI manager, opens and closes
// screens (a menu layout "<name>.xml" plus its controller) by name with use counts, makes each
// screen's controller through its factory and, as the manager's behaviour, turns every menu event
// into a call on the menu's controller. The "fade" screen stays open for the whole run; the views fade
// through it. One per process (`instance`), made and deleted by the game system; render thread only.
class UiScreenManager : public nutmeg::NmMemoryObjectAttrT<mk::gui::IGuiBehavior> {
public:
  // Where the game's GUI manager comes from and goes back to: the main frame's GUI system by default.
  struct GuiManagerSource {
    std::function<mk::gui::GuiManager*()> create;
    std::function<void(mk::gui::GuiManager*)> destroy;
  };
  // The controller of a menu id, made with the manager as its owner; by default the game's
  // controllers by screen name.
  using ScreenFactory = std::function<UiScreen*(const nutmeg::NmQID& id, UiScreenManager* manager)>;

  static GuiManagerSource frameworkGuiManagers();
  static ScreenFactory defaultFactory();
  // The manager the game system made, or null.
  static UiScreenManager* instance();

  explicit UiScreenManager(GuiManagerSource source = frameworkGuiManagers(), ScreenFactory factory = defaultFactory());
  // Closes whatever is still open (as terminate does).
  ~UiScreenManager() override;
  UiScreenManager(const UiScreenManager&) = delete;
  UiScreenManager& operator=(const UiScreenManager&) = delete;

  // Makes and sets up the GUI manager once (behaviour, long ids hashed, debug text, root and size,
  // aspect limits 720, 960: 16:9 to 4:3), then opens the fade screen; returns its controller (null when its layout
  // cannot be loaded).
  UiScreen* initialize(const char* rootPath, int32_t width, int32_t height);
  // Hides and destroys every screen regardless of its count, then detaches from the GUI manager and
  // hands it back.
  void terminate();

  // The open screen of that name with one more use, or the screen loaded now with use count 1 (shown
  // at once, with its open/close transition, when `show` is set). Null when its layout cannot be
  // loaded: nothing stays open then.
  UiScreen* openScreen(const char* name, bool show);
  // One use less; at 0 the screen is hidden at once, its controller destroyed and its menu unloaded.
  // A screen that is not open is ignored; the count never goes below 0.
  void closeScreen(const nutmeg::NmQID& id);
  void closeScreenByName(const char* name);
  void closeScreenOf(UiScreen* screen);
  UiScreen* findScreen(const char* name) const;
  // The use count of an open screen, 0 when it is not open.
  int32_t useCount(const char* name) const;
  size_t openScreenCount() const { return screens_.size(); }

  // The fade screen's fades (from opaque to clear, and from clear to opaque) over `seconds`; nothing
  // without a fade screen.
  void fadeIn(float seconds, float red, float green, float blue);
  void fadeOut(float seconds, float red, float green, float blue);
  bool isFading() const;

  void resize(int32_t width, int32_t height);
  // The scale at which a 4:3 full-screen picture (1920 x 1440, or 1440 x 1920 in portrait) fits.
  float computeBackdropScale() const;
  mk::gui::GuiManager* getGuiManager() const { return guiManager_; }
  // The id the GUI gives the menu of a screen name (long names are hashed).
  nutmeg::NmQID screenId(const char* name) const;

  // The screen kind the menu of an id is given at its open start (table order: "screen" 1, "title" 2,
  // "boot" 3, ...); 0 for an id the table does not hold.
  static int32_t screenKindOf(const nutmeg::NmQID& id);

  // Set by the factory when it makes the "fade" screen's controller (the screen and its fader face).
  void setFadeScreen(UiScreen* screen, UiScreenFader* fader) {
    fadeScreen_ = screen;
    fader_ = fader;
  }
  UiScreen* fadeScreen() const { return fadeScreen_; }

  // The GUI's menu events.
  void onLoadedMenu(mk::gui::GuiMenu* menu) override;
  void onMenuSetup(mk::gui::GuiMenu* menu) override;
  void onMenuOpenStart(mk::gui::GuiMenu* menu, mk::gui::GuiManager* manager) override;
  void onMenuCloseStart(mk::gui::GuiMenu* menu) override;
  void onMenuOpened(mk::gui::GuiMenu* menu) override;
  void onMenuClosed(mk::gui::GuiMenu* menu, mk::gui::GuiManager* manager) override;
  void onMenuUpdateEnd(mk::gui::GuiMenu* menu) override;
  int32_t onTransitionRequest(mk::gui::GuiMenu* menu, int32_t type, int32_t number) override;

  // Screens step in fixed 1/30 s steps, whatever the real frame time.
  static constexpr float kScreenStep = 1.0f / 30.0f;

private:
  struct Entry : nutmeg::NmMemoryObjectAttr {
    mk::gui::GuiMenu* menu = nullptr;
    UiScreen* screen = nullptr;
    int32_t useCount = 0;
  };
  // Keys in the order of their two 64-bit words, the first first.
  struct IdLess {
    bool operator()(const nutmeg::NmQID& a, const nutmeg::NmQID& b) const;
  };
  Entry* findEntry(const nutmeg::NmQID& id) const;
  void destroyScreen(UiScreen* screen);

  GuiManagerSource source_;
  ScreenFactory factory_;
  std::map<nutmeg::NmQID, Entry*, IdLess> screens_;
  mk::gui::GuiManager* guiManager_ = nullptr;
  UiScreen* fadeScreen_ = nullptr;
  UiScreenFader* fader_ = nullptr;
};

// Node look-ups for the screen controllers over reused result buffers, so that a look-up in a frame
// does not allocate once the buffers have grown. One per process (`instance`), made and deleted by the
// game system.
class GuiNodeFinder : public nutmeg::NmMemoryObjectAttr {
public:
  static GuiNodeFinder* instance();

  GuiNodeFinder();
  ~GuiNodeFinder();

  // The first node of the menu called `name` (current layer's trees), or null; null for a null menu.
  mk::gui::GuiNode* findNode(mk::gui::GuiMenu* menu, const char* name);
  // Every node of the menu called `name`, in the menu's order, in a reused buffer (valid until the
  // next query of the same kind).
  const std::vector<mk::gui::GuiNode*>& findNodes(mk::gui::GuiMenu* menu, const char* name);
  // The first node called `name` in the tree under `root` (the root included), or null.
  mk::gui::GuiNode* findInTree(mk::gui::GuiNode* root, const char* name);
  // The observer on (or off) every widget of the menu's layers.
  void attachToAll(mk::gui::GuiMenu* menu, mk::gui::IGuiWidgetObserver* observer);
  void detachFromAll(mk::gui::GuiMenu* menu, mk::gui::IGuiWidgetObserver* observer);
  // The reused buffer of one query kind (0 to kBufferCount - 1).
  std::vector<void*>& buffer(int32_t index) { return buffers_[size_t(index)]; }

  static constexpr int32_t kBufferCount = 11;

private:
  std::vector<void*> buffers_[kBufferCount];
  std::vector<mk::gui::GuiNode*> found_;
  std::vector<mk::gui::GuiNode*> walk_;
};

}  // namespace brisk::game
