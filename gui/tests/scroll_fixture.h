#pragma once

// Scroll views made from layout XML over a 1280 x 720 manager, a recorder of what a scroll view tells
// its listeners, and a collision whose touch values a test sets (a scripted finger), for driving a
// view's press, move and release handlers step by step.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/tests/touch_fixture.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/scrollviewcomponentnode.h"

namespace mk::gui::testing {

// A collision node whose tracked touch is whatever the test says.
class ScriptedCollision : public CollisionNode {
public:
  ScriptedCollision() { setName(nutmeg::NmQID("finger")); }
  // The last step of the finger, in screen pixels.
  void step(float dx, float dy) {
    stepX = dx;
    stepY = dy;
  }
  void getTouchStepDirection(float* x, float* y) const override {
    const float d = getTouchStepDistance();
    *x = d > 0.0f ? stepX / d : 0.0f;
    *y = d > 0.0f ? stepY / d : 0.0f;
  }
  float getTouchStepDistance() const override { return std::sqrt(stepX * stepX + stepY * stepY); }
  float getTouchStepAbsDx() const override { return std::fabs(stepX); }
  float getTouchStepAbsDy() const override { return std::fabs(stepY); }
  void getTouchWindowDirection(float* x, float* y) const override {
    *x = windowX;
    *y = windowY;
  }
  float getTouchSpeed() const override { return speed; }
  int32_t getFlickDirection() const override { return flick; }

  float stepX = 0.0f, stepY = 0.0f;
  float windowX = 0.0f, windowY = 0.0f;
  float speed = 0.0f;
  int32_t flick = 0;
};

// Every callback as one line: "size w h cw ch", "ratio rx ry", "begin", "end", "item <name>".
class RecordingScrollListener : public IScrollviewListener {
public:
  void onContentsSizeChanged(ScrollviewComponentNode*, float w, float h, float cw, float ch) override {
    calls.push_back("size " + num(w) + " " + num(h) + " " + num(cw) + " " + num(ch));
  }
  void onScrollPositionChanged(ScrollviewComponentNode*, float rx, float ry) override {
    ratios.push_back({rx, ry});
    calls.push_back("ratio " + num(rx) + " " + num(ry));
  }
  void onScrollBegin(ScrollviewComponentNode*) override { calls.push_back("begin"); }
  void onScrollEnd(ScrollviewComponentNode*) override { calls.push_back("end"); }
  void onCurrentItemChanged(ScrollviewComponentNode*, GuiNode* item) override {
    calls.push_back(std::string("item ") + (item != nullptr ? item->getName()->text : "none"));
  }
  int32_t count(const std::string& call) const {
    int32_t n = 0;
    for (const std::string& c : calls) n += c == call ? 1 : 0;
    return n;
  }
  static std::string num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
  }

  std::vector<std::string> calls;
  std::vector<std::array<float, 2>> ratios;
};

// A view of `view` size over a content child "content" of `content` size at `origin`, with a
// collision child "hit" covering the view; `extra` adds keys after "CollisionName", `children` more
// children of the view and `inside` children of the content.
inline std::string scrollViewXml(float vw, float vh, float cw, float ch, const std::string& extra = "",
                                 float ox = 0.0f, float oy = 0.0f, const std::string& children = "",
                                 const std::string& inside = "") {
  auto n = [](float v) { return RecordingScrollListener::num(v); };
  return "<ScrollviewComponentNode><Name>view</Name><Size><W>" + n(vw) + "</W><H>" + n(vh) +
         "</H></Size><Children><ComponentNode><Name>content</Name><Position><X>" + n(ox) + "</X><Y>" + n(oy) +
         "</Y></Position><Size><W>" + n(cw) + "</W><H>" + n(ch) + "</H></Size>" +
         (inside.empty() ? "" : "<Children>" + inside + "</Children>") + "</ComponentNode>" +
         "<CollisionNode><Name>hit</Name><Size><W>" + n(vw) + "</W><H>" + n(vh) + "</H></Size></CollisionNode>" +
         children + "</Children><ViewName>content</ViewName><CollisionName>hit</CollisionName>" + extra +
         "</ScrollviewComponentNode>";
}

class ScrollFixture : public TouchFixture {
protected:
  ~ScrollFixture() override { view.reset(); }

  // A scroll view of the layer read from the XML, set up and placed, heard by the recorder.
  ScrollviewComponentNode& makeView(const std::string& xml) {
    view.reset(new ScrollviewComponentNode(layer.get(), nullptr));
    view->load(element(xml));
    view->setup();
    view->refresh(0.0f, true);
    view->addListener(&heard);
    return *view;
  }
  float contentX() const {
    float x = 0.0f, y = 0.0f;
    view->getContentPosition(&x, &y);
    return x;
  }
  float contentY() const {
    float x = 0.0f, y = 0.0f;
    view->getContentPosition(&x, &y);
    return y;
  }
  // One frame of the view alone: its phase step, then its wheel step.
  void tick(float dt = 1.0f / 60.0f) {
    view->update(dt, false);
    view->refresh(dt, false);
  }
  // Frames until the view is idle (at most `limit` seconds); the seconds it took.
  float runUntilIdle(float dt = 1.0f / 60.0f, float limit = 5.0f) {
    float t = 0.0f;
    while (view->scrollPhase() != ScrollviewComponentNode::kIdle && t < limit) {
      tick(dt);
      t += dt;
    }
    return t;
  }
  // A press, the finger's steps (each followed by a frame) and, unless `hold`, the release.
  void drag(const std::vector<std::array<float, 2>>& steps, bool hold = false) {
    view->onPress(&finger, 640, 360);
    float x = 640.0f, y = 360.0f;
    for (const auto& s : steps) {
      x += s[0];
      y += s[1];
      finger.step(s[0], s[1]);
      view->onMoveInside(&finger, int32_t(std::lround(x)), int32_t(std::lround(y)));
      tick();
    }
    finger.step(0.0f, 0.0f);
    if (!hold) view->onTouchEnd(&finger);
  }

  std::unique_ptr<ScrollviewComponentNode> view;
  ScriptedCollision finger;
  RecordingScrollListener heard;
};

}  // namespace mk::gui::testing
