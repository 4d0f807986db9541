// A typical menu of about 500 nodes: 20 widgets (one for a list of 100 rows, each row an item with its
// picture and touch area, in the list's scroll view with its bar; ten of two buttons each; five of two gauges each;
// three text panels; one tilted card drawn in perspective through its offscreen texture), 50 text
// nodes in IPA P Gothic, a nine-grid picture from a texture file. Files are held in memory behind the
// GUI's file access.
//
// BM_MenuLayerLoad reads the layer through the manager's resource loader, cold (its parsed-file cache
// emptied first) and cached, then sets it up and lets the list make its 100 rows; the manager reports a layer load
// slower than 30 ms.
// BM_MenuFrame opens the menu and measures one frame of the GUI system as the main frame runs it:
// GuiSystem::update (touch, menus, node passes), the draw pass and present, with the list's content
// moving one pixel and a gauge changing each frame. The drawing layer's queue counts what it is given and drops
// it (the GPU's work is not measured). Per frame: the engine allocator's allocations, the GUI memory
// space's blocks, the strips and all the queue's calls, and the share of the 8.33 ms budget at 120 Hz.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gui/core/guifontholder.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "bench/gui_bench_system.h"
#include "gui/menu/guiresourceloader.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/text/GuiFontManager.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/scrollviewcomponentnode.h"
#include "zu/zvk/zvk.h"

namespace {

constexpr float kFrame = 1.0f / 120.0f;
const char* const kRoot = "/bench";

// Counts every call the drawing layer makes of its queue; strips also in the shared strip counter.
struct CallCountingQueue final : nutmeg::testing::NullQueue {
  static inline int64_t calls = 0;
  void flush() override { ++calls; }
  void clear(const zvkClearValue*, const zvkClearValue*) override { ++calls; }
  zvkStatus setAttachment(zvk::Texture*, zvk::Texture*) override { return ++calls, zvkSUCCESS; }
  void setBlendFunc(zvk::DrawQueue::BlendFunc) override { ++calls; }
  void setColorCorrect(const zuVector&, const zuVector&, const zuVector&) override { ++calls; }
  void setAlphaScale(float) override { ++calls; }
  void setCullMode(zvkCullMode) override { ++calls; }
  void setDepthState(zvk::DrawQueue::DepthState) override { ++calls; }
  void setScissor(const zvkRect2D&) override { ++calls; }
  void setViewport(const zvkViewport&) override { ++calls; }
  void setViewProjection(const float*) override { ++calls; }
  void setSamplerState(zvkFilter, zvkAddressMode) override { ++calls; }
  void drawTriStrip(const nutmeg::NmDwVertex*, int32_t, zvk::Texture*) override {
    ++calls;
    ++CountingQueue::strips;
  }
  void drawLineStrip(const zvk::DrawQueue::Vertex*, int32_t) override { ++calls; }
};

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}

std::string rect(const std::string& name, int x, int y, int w, int h) {
  return "<ImageNode><Name>" + name + "</Name>" + place(x, y, w, h) +
         "<Children/><ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
}

std::string text(const std::string& name, int x, int y, const std::string& words) {
  return "<TextNode><Name>" + name + "</Name>" + place(x, y, 200, 28) +
         "<Children/><FontName>PGothic</FontName><FontSize>20</FontSize><DummyText>" + words +
         "</DummyText></TextNode>";
}

std::string hit(int w, int h, const std::string& name = "hit") {
  return "<CollisionNode><Name>" + name + "</Name>" + place(0, 0, w, h) + "</CollisionNode>";
}

std::string widget(const std::string& name, int x, int y, int w, int h, const std::string& children,
                   const std::string& own = "") {
  return "<WidgetNode><Name>" + name + "</Name>" + place(x, y, w, h) + "<Children>" + children + "</Children>" +
         own + "</WidgetNode>";
}

// The list node, its item template (3 nodes), its scroll view with content, drag area and a bar
// (track, knob, grip, knob area): 1 + 1 + 3 + 4 + 4 nodes as loaded; createItems adds 100 x 3.
std::string listWidget() {
  const std::string item = "<ListItemComponentNode><Name>item</Name>" + place(0, 0, 380, 40) + "<Children>" +
                           rect("pic", 4, 4, 372, 32) + hit(380, 40) +
                           "</Children><CollisionName>hit</CollisionName></ListItemComponentNode>";
  const std::string bar = "<ScrollbarComponentNode><Name>bar</Name>" + place(386, 0, 12, 600) + "<Children>" +
                          rect("track", 0, 0, 12, 600) + "<ButtonComponentNode><Name>knob</Name>" +
                          place(0, 0, 12, 60) + "<Children>" + rect("grip", 0, 0, 12, 60) + hit(12, 60, "knobhit") +
                          "</Children><Label/><TextName/><CollisionName>knobhit</CollisionName></ButtonComponentNode>"
                          "</Children><CollisionName/><ButtonName>knob</ButtonName></ScrollbarComponentNode>";
  const std::string view = "<ScrollviewComponentNode><Name>view</Name>" + place(0, 0, 400, 600) +
                           "<ChildMask>true</ChildMask><Children><ComponentNode><Name>content</Name>" +
                           place(0, 0, 380, 600) + "<Children/></ComponentNode>" + hit(400, 600, "drag") + bar +
                           "</Children><ViewName>content</ViewName><VirticalBarName>bar</VirticalBarName>"
                           "<CollisionName>drag</CollisionName></ScrollviewComponentNode>";
  return widget("list", 860, 60, 400, 600,
                "<ListComponentNode><Name>rows</Name>" + place(0, 0, 400, 600) + "<Children>" + item + view +
                    "</Children><Label/><ItemName>item</ItemName><ViewName>view</ViewName>"
                    "<DefaultXNum>1</DefaultXNum></ListComponentNode>");
}

// 1 + 1 + 2 x 4 nodes, 2 texts.
std::string buttonWidget(int i) {
  std::string buttons;
  for (int b = 0; b < 2; ++b)
    buttons += "<ButtonComponentNode><Name>b" + std::to_string(b) + "</Name>" + place(0, 50 * b, 200, 44) +
               "<Children>" + rect("face", 0, 0, 200, 44) + text("label", 8, 8, "ボタン " + std::to_string(i * 2 + b)) +
               hit(200, 44) + "</Children><TextName>label</TextName><CollisionName>hit</CollisionName>"
               "</ButtonComponentNode>";
  return widget("buttons" + std::to_string(i), 20 + 210 * (i % 4), 60 + 110 * (i / 4), 200, 100,
                rect("bg", 0, 0, 200, 100) + buttons);
}

// 1 + 1 + 2 x 3 nodes, 2 texts.
std::string gaugeWidget(int i) {
  std::string gauges;
  for (int g = 0; g < 2; ++g)
    gauges += "<GaugeComponentNode><Name>gauge" + std::to_string(g) + "</Name>" + place(0, 40 * g, 200, 36) +
              "<Children><NineGridNode><Name>front</Name>" + place(0, 0, 200, 20) +
              "<ImageAssetLabel>frame</ImageAssetLabel><RectOffset><L>8</L><T>4</T><R>8</R><B>4</B></RectOffset>"
              "</NineGridNode>" +
              text("value", 0, 20, "HP " + std::to_string(i * 2 + g)) +
              "</Children><FrontName>front</FrontName><DefaultMin>0</DefaultMin><DefaultMax>100</DefaultMax>"
              "<DefaultValue>" +
              std::to_string(20 + 10 * g) + "</DefaultValue></GaugeComponentNode>";
  return widget("gauges" + std::to_string(i), 20 + 170 * i, 420, 160, 80, rect("bg", 0, 0, 160, 80) + gauges);
}

// 1 + 1 + 6 x 2 nodes, 6 texts.
std::string panelWidget(int i) {
  std::string lines = rect("back", 0, 0, 260, 180);
  for (int l = 0; l < 6; ++l)
    lines += rect("mark" + std::to_string(l), 4, 4 + 28 * l, 20, 20) +
             text("line" + std::to_string(l), 30, 28 * l, "設定の項目 " + std::to_string(i * 6 + l));
  return widget("panel" + std::to_string(i), 20 + 270 * i, 510, 260, 180, lines);
}

// 1 + 1 + 1 + 2 nodes, 2 texts; tilted, with a clipping child: drawn through its offscreen texture.
std::string cardWidget() {
  const std::string inner = "<ComponentNode><Name>clip</Name>" + place(0, 0, 240, 160) +
                            "<ChildMask>true</ChildMask><Children>" + rect("face", 0, 0, 240, 160) +
                            text("title", 10, 10, "カード") + text("body", 10, 60, "説明文") +
                            "</Children></ComponentNode>";
  return widget("card", 600, 60, 240, 160, inner,
                "<PRot><X>0</X><Y>20</Y><Z>0</Z></PRot><PEye><X>0</X><Y>0</Y><Z>-600</Z></PEye>");
}

std::string layerFile() {
  std::string widgets = listWidget() + cardWidget();
  for (int i = 0; i < 10; ++i) widgets += buttonWidget(i);
  for (int i = 0; i < 5; ++i) widgets += gaugeWidget(i);
  for (int i = 0; i < 3; ++i) widgets += panelWidget(i);
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><ImageAssets><ImageAsset><ChipList/><Label>frame</Label>"
         "<Path>frame.tga</Path></ImageAsset></ImageAssets><Widgets>" +
         widgets + "</Widgets></Layer>";
}

// An uncompressed 32-bit TGA of 32 x 32, top row first.
std::string frameTexture() {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 32;
  tga[14] = 32;
  tga[16] = 32;
  tga[17] = 0x28;
  for (int i = 0; i < 32 * 32; ++i) tga += std::string("\x80\xa0\xc0\xff", 4);
  return tga;
}

int countNodes(const mk::gui::GuiNode* node, int* texts) {
  int n = 1;
  if (node->getType() == 7 && texts != nullptr) ++*texts;
  for (const mk::gui::GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling())
    n += countNodes(child, texts);
  return n;
}

// A GUI system with one manager over the menu's files, the font registered and the drawing layer on
// a windowless instance whose queue counts.
class MenuBench {
public:
  MenuBench() {
    files.files[std::string(kRoot) + "/frame/bench.xml"] =
        "<root><menu><hLayer><layer>bench_h</layer></hLayer></menu></root>";
    files.files[std::string(kRoot) + "/layers/bench_h.gut"] = layerFile();
    files.files[std::string(kRoot) + "/textures/frame.tga"] = frameTexture();
    std::ifstream in("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", std::ios::binary);
    face.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (face.empty() || gui.manager == nullptr) return;
    manager = gui.manager;
    system = gui.system;
    // The layout's sample texts fill the text nodes.
    manager->setUserFlagD(1);
    manager->getFontHolder()->fontManager->addFontFromMemory(
        nutmeg::NmQID("PGothic"), reinterpret_cast<const uint8_t*>(face.data()), int32_t(face.size()));
  }
  ~MenuBench() {
    if (manager != nullptr) manager->getFontHolder()->fontManager->clearFonts();
  }
  bool ready() const { return manager != nullptr; }

  MemoryGuiFiles files;
  std::string face;
  BenchGuiSystem<CallCountingQueue> gui{files, kRoot};
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* manager = nullptr;
};

void BM_MenuLayerLoad(benchmark::State& state) {
  MenuBench bench;
  if (!bench.ready()) {
    state.SkipWithError("no drawing instance or no IPA P Gothic");
    return;
  }
  const bool cold = state.range(0) != 0;
  mk::gui::GuiResourceLoader* loader = bench.manager->getResourceLoader();
  int nodes = 0, texts = 0;
  for (auto _ : state) {
    if (cold) loader->clearCache();
    nutmeg::NmRefCounted<mk::gui::GuiLayer> layer(loader->loadLayer("bench_h", "", false));
    if (layer.get() == nullptr) {
      state.SkipWithError("the layer did not load");
      break;
    }
    // The layer is set up and its list makes its rows, as a screen fills it after the load.
    layer->setup(1, false, false, false);
    mk::gui::GuiNode* rows = layer->widgets()[0]->findByName(nutmeg::NmQID("rows"));
    if (rows == nullptr || rows->asListComponentNode() == nullptr || rows->asListComponentNode()->createItems(100) != 1) {
      state.SkipWithError("the list did not make its rows");
      break;
    }
    if (nodes == 0)
      for (const mk::gui::WidgetNode* widget : layer->widgets()) nodes += countNodes(widget, &texts);
  }
  state.counters["nodes"] = nodes;
  state.counters["texts"] = texts;
}

void BM_MenuFrame(benchmark::State& state) {
  MenuBench bench;
  if (!bench.ready()) {
    state.SkipWithError("no drawing instance or no IPA P Gothic");
    return;
  }
  mk::gui::GuiMenu* menu = bench.manager->loadMenu("bench");
  mk::gui::GuiLayer* layer = menu != nullptr ? menu->currentLayer() : nullptr;
  if (layer == nullptr || !bench.manager->getTransitionManager()->openMenu(nutmeg::NmQID("bench"), 0, 0.0f)) {
    state.SkipWithError("the menu did not load or open");
    return;
  }
  mk::gui::GuiNode* rows = layer->widgets()[0]->findByName(nutmeg::NmQID("rows"));
  mk::gui::ListComponentNode* list = rows != nullptr ? rows->asListComponentNode() : nullptr;
  if (list == nullptr || list->createItems(100) != 1) {
    state.SkipWithError("the list did not make its rows");
    return;
  }
  mk::gui::ScrollviewComponentNode* view = list->scrollView();
  mk::gui::GaugeComponentNode* gauge = nullptr;
  for (mk::gui::WidgetNode* widget : layer->widgets())
    if (mk::gui::GuiNode* node = widget->findByName(nutmeg::NmQID("gauge0")))
      if ((gauge = node->asGaugeComponentNode()) != nullptr) break;
  int nodes = 0, texts = 0, offscreen = 0;
  for (const mk::gui::WidgetNode* widget : layer->widgets()) {
    nodes += countNodes(widget, &texts);
    offscreen += widget->isOffscreen() ? 1 : 0;
  }
  if (gauge == nullptr || offscreen != 1) {
    state.SkipWithError("the menu is not as made");
    return;
  }
  int tick = 0;
  auto frame = [&] {
    ++tick;
    view->setContentPosition(0.0f, -float(tick % 3400));
    gauge->setValue(float(tick % 100));
    bench.system->update(kFrame);
    bench.system->draw(0, nullptr);
    bench.system->present();
  };
  for (int i = 0; i < 240; ++i) frame();  // warm-up: the text images are made, the menu is open
  CallCountingQueue::calls = 0;
  runCountedFrames(state, frame);
  state.counters["queue_calls/frame"] = benchmark::Counter(double(CallCountingQueue::calls) / double(state.iterations()));
  state.counters["nodes"] = nodes;
  state.counters["texts"] = texts;
}

BENCHMARK(BM_MenuLayerLoad)->ArgName("cold")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
