// Timelines from layout files: any bytes, read as the text and as the binary form; the first "TimeLine"
// elements found are read, started, played label by label, advanced by odd steps, applied to a node,
// copied and compared with their copies.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/gui_fuzz_support.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/menu/keyframelist.h"
#include "gui/nodes/imagenode.h"
#include "gui/tests/text_facet_stub.h"

namespace {

// An image node with a text facet: the three facets a timeline's keys reach, summing what they are
// given; text colour bytes outside 0-255 stop the run.
struct Node final : mk::gui::ImageNode, mk::gui::testing::TextFacetStub {
  Node() : ImageNode(nullptr, nullptr) {}
  mk::gui::ITextNode* queryTextNode() override { return this; }
  void setPosition(float x, float y) override { sum += x + y; }
  void setRotation(float a, float b) override { sum += a + b; }
  void setScale(float x, float y) override { sum += x + y; }
  float* setAddColor(float r, float g, float b) override { return sum += r + g + b, nullptr; }
  float* setMulColor(float r, float g, float b) override { return sum += r + g + b, nullptr; }
  bool getUserFlag() const override { return false; }
  void setAlpha(float a) override { sum += a; }
  void setChipIndex(int32_t index) override { sum += float(index & 0xFF); }
  void setTextColorBytes(int32_t a, int32_t b, int32_t c) override {
    if (a < 0 || a > 255 || b < 0 || b > 255 || c < 0 || c > 255) __builtin_trap();
  }
  float sum = 0.0f;
};

struct Listener final : mk::gui::KeyFrameListener {
  void onSegmentEnd(mk::gui::GuiAnimTarget*, const nutmeg::NmQID& label) override { heard += label.text[0]; }
  void onTrigger(mk::gui::GuiAnimTarget*, const nutmeg::NmQID& label) override { heard += label.text[1]; }
  uint64_t heard = 0;
};

volatile float sink_s;

void play(const mk::gui::GuiElement* element, bool hashLongIds) {
  Node node;
  Listener listener;
  mk::gui::KeyFrameTimeline driver;
  mk::gui::KeyFrameTimeline timeline;
  driver.read(element, nullptr, nullptr, hashLongIds);
  timeline.read(element, &node, &driver, hashLongIds);
  timeline.addListener(&listener);
  driver.start();
  timeline.start();
  const float steps[] = {0.0f, 0.016f, 0.5f, 1e-7f, 3.0f, -0.25f, 1e6f};
  for (int round = 0; round < 2; ++round) {
    for (float dt : steps) {
      driver.update(dt);
      timeline.update(dt);
      timeline.applyLists();
    }
    if (const mk::gui::AnimationKeyFrameListBase* labels = driver.labelList()) {
      for (int32_t i = 0; i < labels->count() && i < 8; ++i) {
        if (const mk::gui::LabelKey* key = labels->key(i)->asLabelKey()) driver.play(key->label);
        driver.update(0.1f);
        timeline.applyLists();
      }
    }
    driver.setSpeed(-1.0f);
    timeline.setPaused(uint8_t(round));
  }
  mk::gui::KeyFrameTimeline* copy = timeline.clone(&node, &driver);
  if (copy) {
    copy->start();
    for (int32_t i = 0; i < copy->listCount(); ++i) {
      if (!copy->list(i)->equals(*timeline.list(i))) __builtin_trap();
    }
    copy->applyLists();
    delete copy;
  }
  timeline.stop();
  sink_s = node.sum + float(listener.heard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  forEachLayoutForm(data, size, [](const mk::gui::GuiLayoutFile& layout) {
    int played = 0;
    for (size_t i = 0; i < layout.elementCount() && played < 4; ++i) {
      const mk::gui::GuiElement& e = layout.elements()[i];
      if (e.name() && std::strcmp(e.name(), "TimeLine") == 0) {
        play(&e, (i & 1) != 0);
        ++played;
      }
    }
  });
  return 0;
}
