// One menu frame with the list widgets moving: a carousel of 12 cards gliding from card to card (a new
// step as soon as the last one settles) and a credits roll of 200 entries running, in a menu opened
// through its description. Files are held in memory behind the GUI's file access.
//
// BM_WidgetsFrame measures one frame of the GUI system as the main frame runs it: GuiSystem::update
// (touch, menus, node passes), the draw pass and present. The drawing layer's queue counts what it is
// given and drops it (the GPU's work is not measured). Per frame: the engine allocator's allocations,
// the GUI memory space's blocks, the strips and the share of the 8.33 ms budget at 120 Hz. The roll
// makes its rows once (a pool of them is reused), so the warm-up runs long enough for the pool to fill.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/gui_bench_system.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/widgets/attachmentlistcomponentnode.h"
#include "gui/widgets/autoscrolllistcomponentnode.h"

namespace {

constexpr float kFrame = 1.0f / 120.0f;
const char* const kRoot = "/bench";

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}

std::string rect(const std::string& name, int x, int y, int w, int h) {
  return "<ImageNode><Name>" + name + "</Name>" + place(x, y, w, h) +
         "<Children/><ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
}

std::string hit(const std::string& name, int w, int h) {
  return "<CollisionNode><Name>" + name + "</Name>" + place(0, 0, w, h) + "<Children/></CollisionNode>";
}

// A carousel 1200 wide with cards of 160 (a pitch of 180, 8 in view) and a roll 400 x 300 of rows 36
// high from two templates.
std::string layerFile() {
  const std::string card = "<ListItemComponentNode><Name>card</Name>" + place(520, 40, 160, 160) + "<Children>" +
                           rect("face", 0, 0, 160, 160) + hit("hit", 160, 160) +
                           "</Children><CollisionName>hit</CollisionName></ListItemComponentNode>";
  const std::string carousel = "<AttachmentListComponentNode><Name>carousel</Name>" + place(40, 40, 1200, 240) +
                               "<ChildMask>true</ChildMask><Children>" + card + hit("drag", 1200, 240) +
                               "</Children><CollisionName>drag</CollisionName><ItemName>card</ItemName>"
                               "<IsRotate>true</IsRotate><LeftMargin>10</LeftMargin><RightMargin>10</RightMargin>"
                               "<DefaultNum>12</DefaultNum><SelectedScale><X>1.25</X><Y>1.25</Y></SelectedScale>"
                               "<UnSelectedAlpha>0.6</UnSelectedAlpha></AttachmentListComponentNode>";
  const auto row = [](const char* name, int w) {
    return std::string("<ListItemComponentNode><Name>") + name + "</Name>" + place(20, 0, 10, 10) + "<Children>" +
           rect("image", 0, 0, w, 36) + "</Children></ListItemComponentNode>";
  };
  const std::string roll = "<AutoScrollListComponentNode><Name>credits</Name>" + place(440, 320, 400, 300) +
                           "<ChildMask>true</ChildMask><Children>" + row("line", 360) + row("short", 240) +
                           "</Children><StartOffset>300</StartOffset><ScrollSpeed>0.5</ScrollSpeed>"
                           "</AutoScrollListComponentNode>";
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>lists</Name>" +
         place(0, 0, 1280, 720) + "<Children>" + carousel + roll + "</Children></WidgetNode></Widgets></Layer>";
}

// The menu's files and the GUI over them.
class WidgetsBench {
public:
  WidgetsBench() {
    files.files[std::string(kRoot) + "/frame/widgets.xml"] =
        "<root><menu><hLayer><layer>widgets_h</layer></hLayer></menu></root>";
    files.files[std::string(kRoot) + "/layers/widgets_h.gut"] = layerFile();
  }
  bool ready() const { return gui.manager != nullptr; }

  MemoryGuiFiles files;
  BenchGuiSystem<CountingQueue> gui{files, kRoot};
};

void BM_WidgetsFrame(benchmark::State& state) {
  WidgetsBench bench;
  if (!bench.ready()) {
    state.SkipWithError("no drawing instance");
    return;
  }
  mk::gui::GuiMenu* menu = bench.gui.manager->loadMenu("widgets");
  mk::gui::GuiLayer* layer = menu != nullptr ? menu->currentLayer() : nullptr;
  if (layer == nullptr || !bench.gui.manager->getTransitionManager()->openMenu(nutmeg::NmQID("widgets"), 0, 0.0f)) {
    state.SkipWithError("the menu did not load or open");
    return;
  }
  mk::gui::GuiNode* root = layer->widgets()[0];
  mk::gui::GuiNode* carouselNode = root->findByName(nutmeg::NmQID("carousel"));
  mk::gui::GuiNode* creditsNode = root->findByName(nutmeg::NmQID("credits"));
  auto* carousel = carouselNode != nullptr ? carouselNode->asAttachmentListComponentNode() : nullptr;
  auto* credits = creditsNode != nullptr ? creditsNode->asAutoScrollListComponentNode() : nullptr;
  if (carousel == nullptr || credits == nullptr) {
    state.SkipWithError("the menu is not as made");
    return;
  }
  carousel->resetToDefaultCount();
  for (int i = 0; i < 200; ++i) credits->addImage(i % 2, nutmeg::NmQID(), -1);
  credits->start();
  int32_t steps = 0;
  auto frame = [&] {
    if (!carousel->isAnimating() && carousel->step(true)) ++steps;
    bench.gui.system->update(kFrame);
    bench.gui.system->draw(0, nullptr);
    bench.gui.system->present();
  };
  // Warm-up: the menu is open and the roll's pool holds the rows a screen needs.
  for (int i = 0; i < 1200; ++i) frame();
  if (carousel->getSelectedItem() == nullptr || credits->pool().empty()) {
    state.SkipWithError("the lists do not move");
    return;
  }
  runCountedFrames(state, frame);
  state.counters["steps"] = steps;
  state.counters["rolled_rows"] = double(credits->nextEntry());
  state.counters["rows_shown"] = double(credits->activeEntries().size());
}

// A fixed count, so that the roll still runs at the end (200 rows of 36 at half a pixel a frame).
BENCHMARK(BM_WidgetsFrame)->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
