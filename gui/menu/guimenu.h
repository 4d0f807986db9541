#pragma once

#include <array>
#include <cstdint>

#include "nutmeg/nmlog.h"
#include "nutmeg/nmqid.h"

namespace mk::gui {

class GuiLayer;
class GuiLayerDefinition;
class GuiManager;

// A menu: two layer definitions of one menu definition, the one that fits the screen's orientation
// in use, and the open and close state the transitions drive. Shared through its reference count.
class GuiMenu : public nutmeg::NmRefCountedAttr {
public:
  enum State : int32_t { Opening = 0, Closing = 1, Opened = 2, Closed = 3 };

  explicit GuiMenu(const nutmeg::NmQID& id) : id_(id) {}
  // Deletes both layer definitions (their layers belong to the manager).
  ~GuiMenu() override;

  const nutmeg::NmQID& getId() const { return id_; }
  int32_t getPriority() const { return int32_t(priority); }
  void setPriority(uint16_t value) { priority = value; }
  bool isActive() const { return active != 0; }
  bool isRegistered() const { return registered != 0; }
  bool isOpened() const { return state == Opened; }
  bool isClosed() const { return state == Closed; }
  bool isShown() const { return shown != 0; }
  int32_t getSection() const { return section; }
  void setSection(int32_t value) { section = value; }
  void setSpeed(float value) { speed = value; }
  float getLastFrameTime() const { return lastFrameTime; }

  // Loads both layers (only loads them with `loadOnly`), picks the current definition and tells the
  // manager's behaviour.
  void setup(bool loadOnly);
  // Landscape screens prefer the landscape definition, portrait ones the portrait one; either falls
  // back to the other.
  void selectCurrentDefinition();
  // The manager took the menu into its active list.
  void activate() {
    active = 1;
    updated = 0;
  }
  // One frame of the menu's update: nothing while paused.
  void update(float seconds);
  // The current definition's layer, or null.
  GuiLayer* currentLayer() const;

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
  uint8_t active = 0;
  uint8_t paused = 0;
  uint8_t keep = 0;
  uint8_t resident = 0;
  uint8_t updated = 0;
  uint8_t registered = 0;
  uint8_t shown = 0;

private:
  nutmeg::NmQID id_;
};

}  // namespace mk::gui
