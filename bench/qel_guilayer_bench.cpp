// A layer of 500 nodes through its frame: 20 widgets of 25 nodes (a chain of four nested groups with
// five rectangles each), each widget's label loop driving 50 animated timelines (transform, colour
// and alpha lists of four keys) in the first ten widgets, and one widget drawn in perspective through
// its offscreen texture (a clipping group under a tilted widget). The layer file is read through
// GuiManager::loadLayer and set up once; a frame is the layer's update (timelines, update and refresh
// passes) and its draw into the drawing layer, whose queue discards what it is given (the GPU's work is
// not measured). Allocations after warm-up are counted: the engine allocator's (the program's
// operator new) and the GUI memory space's blocks. The frame budget at 120 Hz is 8.33 ms.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "bench/allocation_count.h"
#include "bench/gui_bench_support.h"
#include "gui/core/guifile.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmdwapi.h"
#include "platform/os/file.h"
#include "zu/zvk/zvk.h"

namespace {

constexpr float kFrame = 1.0f / 120.0f;

std::string pair(const char* name, int x, int y, const char* a = "X", const char* b = "Y") {
  char text[160];
  std::snprintf(text, sizeof text, "<%s><%s>%d</%s><%s>%d</%s></%s>", name, a, x, a, b, y, b, name);
  return text;
}

std::string key(int frame, const char* curve, const std::string& fields) {
  return "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><InterpolationType>" + curve +
         "</InterpolationType>" + fields + "</AnimationKey>";
}

std::string list(const char* type, const std::string& keys) {
  return std::string("<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOf") + type + "\"><Keys>" + keys +
         "</Keys></AnimationKeyFrameListBase>";
}

// A label loop of two seconds at 30 frames a second.
std::string labelLoop() {
  return list("LabelKey",
              "<AnimationKey><Frame>0</Frame><LabelType>Play</LabelType><Label>loop</Label></AnimationKey>"
              "<AnimationKey><Frame>60</Frame><LabelType>Jump</LabelType><Label>loop_end</Label>"
              "<JumpLabel>loop</JumpLabel></AnimationKey>");
}

// A timeline with the label loop (which drives the children's) and, when animated, transform, colour
// and alpha lists of four keys (played at the parent's time).
std::string timeline(bool animated) {
  std::string lists = labelLoop();
  if (animated) {
    const char* curves[] = {"Linear", "FastInSlowOut", "SlowInFastOut", "SlowInSlowOut"};
    std::string transforms, colours, alphas;
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::to_string(i * 10);
      transforms += key(i * 20, curves[i], "<Position><X>" + n + "</X><Y>-" + n + "</Y></Position><Rotate><X>" + n +
                                               "</X><Y>0</Y></Rotate><Scale><X>1</X><Y>1.5</Y></Scale>");
      colours += key(i * 20, curves[i],
                     "<AddColor><R>0.1</R><G>0.2</G><B>0.3</B></AddColor><MulColor><R>1</R><G>0.5</G><B>1</B></MulColor>");
      alphas += key(i * 20, curves[i], "<Alpha>0." + std::to_string(i + 6) + "</Alpha>");
    }
    lists += list("TransformKey", transforms) + list("ColorKey", colours) + list("AlphaKey", alphas);
  }
  return "<TimeLine><Fps>30</Fps><KeyFrameListContainer>" + lists + "</KeyFrameListContainer></TimeLine>";
}

std::string rectangle(const std::string& name, int i, bool animated) {
  return "<ImageNode><Name>" + name + "</Name>" + pair("Position", 8 + 36 * i, 8) +
         pair("Size", 32, 24, "Width", "Height") + "<Children/>" + (animated ? timeline(true) : "") +
         "<ImageAssetLabel></ImageAssetLabel><NoTexture>true</NoTexture></ImageNode>";
}

// Group `depth` of a widget: five rectangles and the next group inside it.
std::string group(int widget, int depth, bool animated, bool clips) {
  std::string children;
  for (int i = 0; i < 5; ++i)
    children += rectangle("r" + std::to_string(depth) + std::to_string(i), i, animated && depth == 3 && i == 0);
  if (depth < 3) children += group(widget, depth + 1, animated, false);
  return "<ComponentNode><Name>g" + std::to_string(widget) + "_" + std::to_string(depth) + "</Name>" +
         pair("Position", 4, 36) + pair("Size", 200 - depth * 20, 180 - depth * 36, "Width", "Height") +
         (clips ? "<ChildMask>true</ChildMask>" : "") + "<Children>" + children + "</Children>" +
         timeline(animated) + "</ComponentNode>";
}

std::string widget(int i) {
  const bool animated = i < 10, offscreen = i == 0;
  return "<WidgetNode><Name>w" + std::to_string(i) + "</Name>" + pair("Position", 60 * (i % 5) * 4, 180 * (i / 5)) +
         pair("Size", 240, 180, "Width", "Height") + "<Children>" + group(i, 0, animated, offscreen) +
         "</Children>" + timeline(false) +
         (offscreen ? "<PRot><X>0</X><Y>20</Y><Z>0</Z></PRot><PEye><X>0</X><Y>0</Y><Z>-600</Z></PEye>" : "") +
         "</WidgetNode>";
}

std::string layerFile() {
  std::string widgets;
  for (int i = 0; i < 20; ++i) widgets += widget(i);
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight>" +
         timeline(false) + "<Widgets>" + widgets + "</Widgets></Layer>";
}

int countNodes(const mk::gui::GuiNode* node) {
  int n = 1;
  for (const mk::gui::GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling())
    n += countNodes(child);
  return n;
}

void BM_FiveHundredNodeLayerFrame(benchmark::State& state) {
  const std::string root = "/tmp/qel_guilayer_bench";
  const std::string text = layerFile();
  std::system(("mkdir -p " + root + "/layers").c_str());
  platform::os::replaceFile(root + "/layers/bench.gut", text.data(), text.size());

  zvkCreateInstanceArgs args{};
  args.code = zvkCREATE_INSTANCE_ARGS_CODE;
  args.format = static_cast<zvkFormat>(-2);
  args.width = 1280;
  args.height = 720;
  zvk::Instance* instance = nullptr;
  if (zvkCreateInstance(&args, &instance) != zvkSUCCESS) {
    state.SkipWithError("no zvk instance");
    return;
  }
  nutmeg::NmDwApi::setQueueFactory([](zvk::Instance*) { return std::make_unique<CountingQueue>(); });
  nutmeg::NmDwApi::initialize(instance);
  auto* system = new mk::gui::GuiSystem;
  system->initialize();
  mk::gui::GuiManager* manager = system->createManager();
  manager->setRootPath(root.c_str());
  manager->setScreenRect(1280, 720, 0, 0);
  manager->setPointerTarget(1);
  mk::gui::GuiLayer* layer = manager->loadLayer("bench", "", false);
  int nodes = 0, offscreen = 0;
  if (layer != nullptr) {
    layer->setup(1, false, false, false);
    for (const mk::gui::WidgetNode* widget : layer->widgets()) {
      nodes += countNodes(widget);
      offscreen += widget->isOffscreen() ? 1 : 0;
    }
  }
  if (layer == nullptr || nodes != 500 || offscreen != 1) {
    state.SkipWithError(("the layer did not load as made: " + std::to_string(nodes) + " nodes").c_str());
  } else {
    const bool draw = state.range(0) != 0;
    auto frame = [&] {
      layer->update(kFrame, false);
      if (draw) {
        layer->draw();
        nutmeg::NmDwApi::flush();
      }
    };
    for (int i = 0; i < 480; ++i) frame();  // warm-up: two turns of the loops
    runCountedFrames(state, frame);
  }
  system->destroyManager(&manager);
  system->finalize();
  nutmeg::NmDwApi::finalize();
  nutmeg::NmDwApi::setQueueFactory(nullptr);
  zvkDestroyInstance(instance);
}

BENCHMARK(BM_FiveHundredNodeLayerFrame)->ArgName("draw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
