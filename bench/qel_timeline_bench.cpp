// Key-frame timelines: one frame of a layer's worth of animated nodes, 50 timelines (a transform, a
// colour and an alpha list each, four keys a list) driven by one looping label timeline: the driver's
// update, then every timeline's update and list application onto a node. Allocations after warm-up
// are counted; the frame budget at 120 Hz is 8.33 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "gui/core/guifile.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/guinode.h"
#include "platform/os/file.h"

namespace {

// Each setter adds its arguments to sum instead of drawing, so the values the lists apply have a
// result that can be read once the timing ends.
struct Node final : mk::gui::GuiNode {
  Node() : GuiNode(nullptr, nullptr) {}
  void setPosition(float x, float y) override { sum += x + y; }
  void setRotation(float a, float b) override { sum += a + b; }
  void setScale(float x, float y) override { sum += x + y; }
  // The comma expression updates sum first, then yields the null pointer the return type calls
  // for.
  float* setAddColor(float r, float g, float b) override { return sum += r + g + b, nullptr; }
  float* setMulColor(float r, float g, float b) override { return sum += r + g + b, nullptr; }
  bool getUserFlag() const override { return false; }
  void setAlpha(float a) override { sum += a; }
  float sum = 0.0f;
};

// Only the fixed head goes through the 160-byte buffer, which snprintf cannot overrun; the longest
// here, frame 60 with SlowInSlowOut, takes 83 characters. The fields are appended as a string, so
// their length has no such limit.
std::string key(int frame, const char* curve, const std::string& fields) {
  char head[160];
  std::snprintf(head, sizeof head, "<AnimationKey><Frame>%d</Frame><InterpolationType>%s</InterpolationType>", frame,
                curve);
  return head + fields + "</AnimationKey>";
}

// The type completes the xsi:type name: "LabelKey" gives AnimationKeyFrameListOfLabelKey.
std::string list(const char* type, const std::string& keys) {
  return std::string("<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOf") + type + "\"><Keys>" + keys +
         "</Keys></AnimationKeyFrameListBase>";
}

std::string makeLayout() {
  const char* curves[] = {"Linear", "FastInSlowOut", "SlowInFastOut", "SlowInSlowOut"};
  std::string transforms, colours, alphas;
  // Keys fall on frames 0, 20, 40 and 60, the span of the driver's loop. For i = 3 the frame is
  // 60, the position (30, -30) and the alpha 0.4.
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i * 10);
    transforms += key(i * 20, curves[i], "<Position><X>" + n + "</X><Y>-" + n + "</Y></Position><Rotate><X>" + n +
                                             "</X><Y>0</Y></Rotate><Scale><X>1</X><Y>1.5</Y></Scale>");
    colours += key(i * 20, curves[i], "<AddColor><R>0.1</R><G>0.2</G><B>0.3</B></AddColor><MulColor><R>1</R><G>0.5</G><B>1</B></MulColor>");
    alphas += key(i * 20, curves[i], "<Alpha>0." + std::to_string(i + 1) + "</Alpha>");
  }
  // The Jump key on frame 60 names the Play key's label as its target, which closes the loop: 60
  // frames at 30 a second are 2 s, or 240 steps of 1/120 s.
  const std::string labels =
      "<AnimationKey><Frame>0</Frame><LabelType>Play</LabelType><Label>loop</Label></AnimationKey>"
      "<AnimationKey><Frame>30</Frame><LabelType>Trigger</LabelType><Label>mid</Label></AnimationKey>"
      "<AnimationKey><Frame>60</Frame><LabelType>Jump</LabelType><Label>loop_end</Label><JumpLabel>loop</JumpLabel>"
      "</AnimationKey>";
  return "<Layer xmlns:xsi=\"x\"><Driver><Fps>30</Fps><KeyFrameListContainer>" + list("LabelKey", labels) +
         "</KeyFrameListContainer></Driver><TimeLine><Fps>30</Fps><KeyFrameListContainer>" +
         list("TransformKey", transforms) + list("ColorKey", colours) + list("AlphaKey", alphas) +
         "</KeyFrameListContainer></TimeLine></Layer>";
}

// The library may call this several times while it settles the iteration count, so the file, the
// nodes and the warm-up are made afresh on each call.
void BM_FiftyTimelinesOneFrame(benchmark::State& state) {
  const std::string path = "/tmp/qel_timeline_bench.gut";
  const std::string text = makeLayout();
  platform::os::replaceFile(path, text.data(), text.size());
  mk::gui::GuiFileLayer::setAccess(nullptr);
  mk::gui::GuiLayoutFile file;
  if (file.load(path.c_str(), true) != 0) {
    state.SkipWithError("load failed");
    return;
  }
  mk::gui::KeyFrameTimeline driver;
  driver.read(file.elements()->findChild("Driver"), nullptr, nullptr, false);
  driver.start();
  // Sized once and never grown, because the timelines are given the addresses of its elements.
  std::vector<Node> nodes(50);
  std::vector<std::unique_ptr<mk::gui::KeyFrameTimeline>> timelines;
  for (Node& node : nodes) {
    timelines.emplace_back(new mk::gui::KeyFrameTimeline());
    timelines.back()->read(file.elements()->findChild("TimeLine"), &node, &driver, false);
    timelines.back()->start();
  }
  auto frame = [&] {
    // The driver moves first, so the timelines that were given it follow this frame's position. A
    // step is a quarter of a 30 fps key frame, so most updates fall between keys.
    driver.update(1.0f / 120.0f);
    for (auto& timeline : timelines) {
      timeline->update(1.0f / 120.0f);
      timeline->applyLists();
    }
  };
  for (int i = 0; i < 240; ++i) frame();  // warm-up: two turns of the loop
  // Has to stay between the warm-up and the timed loop, or set-up allocations would count towards
  // the figure.
  AllocationCount count;
  for (auto _ : state) frame();
  // A stopped driver would mean frames without running animation, so the run is reported as an
  // error.
  if (!driver.isPlaying()) state.SkipWithError("the driver stopped");
  state.counters["allocs/frame"] = benchmark::Counter(double(sAllocations.load()) / double(state.iterations()));
  // Using the total keeps the setters' additions from being optimised away.
  float sum = 0.0f;
  for (const Node& node : nodes) sum += node.sum;
  benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_FiftyTimelinesOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
