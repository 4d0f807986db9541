#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gui/nodes/guilayer.h"
#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmqid.h"

namespace tinyxml2 {
class XMLElement;
}

namespace mk::gui {

class GuiLayer;
class GuiLayerDefinition;
class GuiManager;
class IButtonComponentNode;
class IGuiCollisionListener;
class IGuiWidget;
class IGuiWidgetObserver;
class KeyFrameListener;

// The buttons of a layer (none for a null layer).
std::vector<IButtonComponentNode*> guiLayerButtons(GuiLayer* layer);
// Adds the listener to the layer's front collision (once) or removes it; nothing for a layer without
// one.
void guiLayerListenToFront(GuiLayer* layer, IGuiCollisionListener* listener, bool listen);

// A menu: two layer definitions of one menu definition (landscape "hLayer", portrait "vLayer"), the
// one that fits the screen's orientation in use, and the open and close state the transitions drive.
// Shared through its reference count. Operations on "both" layers visit the portrait layer first,
// except enabling, pausing and resuming, which begin with the landscape one; a null id matches every
// node.
class GuiMenu : public nutmeg::NmRefCountedAttr {
public:
  enum State : int32_t { Opening = 0, Closing = 1, Opened = 2, Closed = 3 };

  explicit GuiMenu(const nutmeg::NmQID& id) : id_(id) {}
  // Deletes both layer definitions (their layers belong to the manager).
  ~GuiMenu() override;
  GuiMenu(const GuiMenu&) = delete;
  GuiMenu& operator=(const GuiMenu&) = delete;

  // Disable bit 0x40 of both layers.
  void setEnabled(bool enabled);
  // The current layer's disable word is 0; false without a current layer.
  bool isEnabled() const;
  void setWidgetsVisible(bool visible, const nutmeg::NmQID& id);
  void setWidgetsVisibleByName(bool visible, const nutmeg::NmQID& name);
  void playWidgetsInOut(bool in, const nutmeg::NmQID& id, const nutmeg::NmQID& label);
  void showWidgetsAnimated(bool show, const nutmeg::NmQID& id, const nutmeg::NmQID& label);
  void setNodesVisible(bool visible, const nutmeg::NmQID& id);
  void setWidgetsDrawOrder(int32_t order, const nutmeg::NmQID& id);
  const nutmeg::NmQID& getId() const { return id_; }
  int32_t getPriority() const { return int32_t(priority); }
  // Both layers, the menu's collision nodes and (when a layer has one) its attachment lists take the
  // priority; an active menu re-sorts the manager's active menus.
  void setPriority(uint16_t value);
  bool isActive() const { return active != 0; }
  // The menu stops updating and its layers take no input.
  void pause();
  void resume();
  // The image assets of both layers: one set by code, the textures of all or of one loaded or let go
  // (a resident menu keeps them), and which layers have one loaded (2 portrait, 1 landscape).
  void setImageAsset(const nutmeg::NmQID& label, const char* path, bool keepOnRelease, bool absolutePath);
  void loadImageTextures();
  void releaseImageTextures();
  void loadImageTexture(const nutmeg::NmQID& label);
  void releaseImageTexture(const nutmeg::NmQID& label);
  int32_t imageTextureState(const nutmeg::NmQID& label) const;
  void resumeTimelines();
  void pauseTimelines();
  void setSection(int32_t value) { section = value; }
  // The application's kind of screen the menu shows (0: none given).
  void setKind(int32_t value) { kind = value; }
  int32_t getKind() const { return kind; }
  int32_t getSection() const { return section; }
  void setSpeed(float value) { speed = value; }
  float getLastFrameTime() const { return lastFrameTime; }
  bool isRegistered() const { return registered != 0; }
  bool isOpened() const { return state == Opened; }
  bool isClosed() const { return state == Closed; }
  bool isShown() const { return shown != 0; }
  bool isHidden() const { return !isShown(); }
  // Placement of both layers (rotation, scale) or of the current one (the rest).
  void setRotation(float turn, float tilt1, float tilt2);
  void setAlignment(int32_t alignment);
  void setOffset(float x, float y);
  void setScale(float x, float y);
  void setCoordinates(float x, float y);
  void setCenter(int32_t alignment);
  void setShadow(float offsetX, float offsetY, float r, float g, float b, float alpha);
  void setLookAt(float x, float y, float z);

  // Appends the nodes of both layers whose tag is the id, portrait layer first.
  void collectNodes(std::vector<IGuiNode*>& out, const nutmeg::NmQID& id);
  // The same for one class, by the class's cast.
  template <typename T>
  void collect(std::vector<T*>& out, const nutmeg::NmQID& id, T* (GuiObject::*cast)());
  // The top-level widgets of both layers.
  void collectWidgets(std::vector<IGuiWidget*>& out, const nutmeg::NmQID& id);
  // Every node of a class that has a listener face hands the listener to it (or takes it back).
  template <typename Facet, typename Listener>
  void addListenerTo(Listener* listener, const nutmeg::NmQID& id, Facet* (GuiObject::*cast)(),
                     void (Facet::*add)(Listener*));
  void addWidgetObserver(IGuiWidgetObserver* observer, const nutmeg::NmQID& id);
  void removeWidgetObserver(IGuiWidgetObserver* observer, const nutmeg::NmQID& id);
  // The timelines of the matching nodes.
  void addTimelineListener(KeyFrameListener* listener, const nutmeg::NmQID& id);
  void removeTimelineListener(KeyFrameListener* listener, const nutmeg::NmQID& id);

  // Loads both layers (only loads them with `loadOnly`), picks the current definition and tells the
  // manager's behaviour.
  void setup(bool loadOnly);
  // Landscape screens prefer the landscape definition, portrait ones the portrait one; either falls
  // back to the other.
  void selectCurrentDefinition();
  // The manager took the menu into its active list: a menu stopped half way through a transition
  // starts again at full alpha and without slide offset.
  void activate();
  // One frame of the menu's update: nothing while paused.
  void update(float seconds);
  // The current definition's layer, or null.
  GuiLayer* currentLayer() const;

  // The transition hooks.
  void onOpenStart();
  void onCloseStart();
  void onOpened();
  void onClosed();

  // A definition naming a bare layer file (landscape or portrait).
  GuiLayerDefinition* createDefinition(const char* layerName, const char* folder, bool landscape);
  // Reads "atlas", "hLayer", "vLayer" and "section" of a menu definition's "menu" element.
  void readDefinition(const tinyxml2::XMLElement* menu);

  std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  nutmeg::NmQID pendingActionId;
  GuiManager* manager = nullptr;
  GuiLayerDefinition* currentDefinition = nullptr;
  GuiLayerDefinition* portraitDefinition = nullptr;
  GuiLayerDefinition* landscapeDefinition = nullptr;
  int32_t state = Closed;
  uint32_t priority = 0;
  float lastFrameTime = 0.0f;
  float speed = 1.0f;
  int32_t section = 0;
  int32_t kind = 0;
  uint8_t active = 0;
  uint8_t paused = 0;
  uint8_t keep = 0;
  uint8_t resident = 0;
  uint8_t updated = 0;
  uint8_t registered = 0;
  uint8_t shown = 0;

private:
  // The layers of both definitions in that order; null entries for missing ones.
  std::array<GuiLayer*, 2> layersPortraitFirst() const;
  std::array<GuiLayer*, 2> layersLandscapeFirst() const;
  // The controllers of the current definition get the call with its layer (null without one).
  template <typename F>
  void forControllers(F&& call);

  nutmeg::NmQID id_;
};

template <typename T>
void GuiMenu::collect(std::vector<T*>& out, const nutmeg::NmQID& id, T* (GuiObject::*cast)()) {
  for (GuiLayer* layer : layersPortraitFirst())
    if (layer != nullptr) layer->collect(out, id, cast);
}

template <typename Facet, typename Listener>
void GuiMenu::addListenerTo(Listener* listener, const nutmeg::NmQID& id, Facet* (GuiObject::*cast)(),
                            void (Facet::*add)(Listener*)) {
  std::vector<Facet*> facets;
  collect(facets, id, cast);
  for (Facet* facet : facets) (facet->*add)(listener);
}

}  // namespace mk::gui
