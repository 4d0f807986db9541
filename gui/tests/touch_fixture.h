#pragma once

// A manager of 1280 x 720 with an open layer whose collision nodes record what they tell their
// listeners; frames are driven as the GUI update runs them: the input batch, the manager's update
// (touch merge, back check, dispatch), then every node's frame update in creation order.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/input/guicollisionmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/tests/picture_fixture.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui::testing {

inline GuiInputEvent press(int32_t x, int32_t y) { return {x, y, 0, 1}; }
inline GuiInputEvent release(int32_t x, int32_t y) { return {x, y, 0, 2}; }
inline GuiInputEvent moveTo(int32_t x, int32_t y) { return {x, y, 0, 4}; }
inline GuiInputEvent cancelAt(int32_t x, int32_t y) { return {x, y, 0, 5}; }
inline GuiInputEvent mouseAt(int32_t x, int32_t y) { return {x, y, 0, 7}; }

// Every callback as one line: "<event> <node name>[ x,y]".
class RecordingCollisionListener : public IGuiCollisionListener {
public:
  void onPress(CollisionNode* n, int32_t x, int32_t y) override { add("press", n, x, y); }
  void onRelease(CollisionNode* n, int32_t x, int32_t y) override { add("release", n, x, y); }
  void onClick(CollisionNode* n, int32_t x, int32_t y) override { add("click", n, x, y); }
  void onLongPress(CollisionNode* n, int32_t x, int32_t y) override { add("long", n, x, y); }
  void onMoveInside(CollisionNode* n, int32_t x, int32_t y) override {
    if (withMoves) add("inside", n, x, y);
  }
  void onLeave(CollisionNode* n, int32_t x, int32_t y) override { add("leave", n, x, y); }
  void onHoverEnter(CollisionNode* n, int32_t x, int32_t y) override { add("enter", n, x, y); }
  void onHoverMove(CollisionNode* n, int32_t x, int32_t y) override {
    if (withMoves) add("hover", n, x, y);
  }
  void onHoverLeave(CollisionNode* n, int32_t x, int32_t y) override { add("exit", n, x, y); }
  void onCancel(CollisionNode* n) override { calls.push_back(std::string("cancel ") + n->getName()->text); }
  void onFlick(CollisionNode* n, int32_t direction) override {
    calls.push_back(std::string("flick ") + n->getName()->text + " " + std::to_string(direction));
  }
  void onFlickAngle(CollisionNode* n, float degrees) override {
    calls.push_back(std::string("angle ") + n->getName()->text + " " + std::to_string(int(std::lround(degrees))));
  }
  void onTouchEnd(CollisionNode* n) override { calls.push_back(std::string("end ") + n->getName()->text); }

  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }

  std::vector<std::string> calls;
  bool withMoves = false;

private:
  void add(const char* what, CollisionNode* n, int32_t x, int32_t y) {
    calls.push_back(std::string(what) + " " + n->getName()->text + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

class TouchFixture : public ::testing::Test, public PictureFixture {
protected:
  TouchFixture() {
    manager->setScreenRect(1280, 720, 0, 0);
    layer->opened = true;
    system->setMouseMode(0);
    system->setCollisionMode(1);
  }
  ~TouchFixture() override {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
  }

  GuiTouchManager* touches() const { return manager->getTouchManager(); }
  GuiCollisionManager* collisions() const { return manager->getCollisionManager(); }

  // A registered collision node of the layer at (x, y), w x h, heard by the recorder.
  CollisionNode* addNode(const char* name, float x, float y, float w, float h) {
    CollisionNode* node = new CollisionNode(layer.get(), nullptr);
    node->setName(nutmeg::NmQID(name));
    node->setPosition(x, y);
    node->setSize(w, h);
    node->refresh(0.0f, true);
    node->onSetup();
    node->addListener(&recorder);
    nodes.push_back(node);
    return node;
  }
  // One GUI update: the batch, the manager's update, then the nodes' frame updates.
  void frame(const std::vector<GuiInputEvent>& events = {}, float dt = 0.1f) {
    if (!events.empty()) touches()->setTouch(events.data(), int32_t(events.size()));
    manager->update(dt);
    for (CollisionNode* node : nodes) node->update(dt, false);
  }
  // The active touches as "phase@x,y" in list order.
  std::string active() const {
    std::string out;
    for (const GuiTouch* t : touches()->activeTouches()) {
      if (!out.empty()) out += " ";
      out += std::to_string(t->phase) + "@" + std::to_string(t->x) + "," + std::to_string(t->y);
    }
    return out;
  }

  RecordingCollisionListener recorder;
  std::vector<CollisionNode*> nodes;
};

}  // namespace mk::gui::testing
