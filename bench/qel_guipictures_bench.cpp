// A menu of 200 picture nodes during its opening: 80 image nodes (chips of a sheet and an atlas
// cell), 60 nine-grid frames and 60 numerical nodes (padded at half tone, prices) in one widget of a
// 1280 x 720 layer, opening with alpha and a slide over a long time so that every frame of the run is
// an opening frame. One frame is the manager's update (transition, menu, layer, node passes) and its
// draw of the menu's pass into a queue that counts and discards what it is given. Allocations after
// warm-up are counted: the engine allocator's (the program's operator new) and the GUI memory space's
// blocks. The frame budget at 120 Hz is 8.33 ms.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/gui_bench_support.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nutmeg/nmdwapi.h"
#include "bench/windowless_drawing.h"
#include "zu/zvk/zvk.h"

namespace {

std::string png(int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13 + 255 * ((i & 3) == 3));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

std::string asset(const std::string& label, const std::string& path, int32_t chips) {
  std::string xml = "<ImageAsset><ChipList>";
  for (int32_t i = 0; i < chips; ++i)
    xml += "<Chip><Position><X>" + std::to_string(i * 16) + "</X><Y>0</Y></Position><Size><W>16</W><H>16</H></Size></Chip>";
  return xml + "</ChipList><Label>" + label + "</Label><Path>" + path + "</Path></ImageAsset>";
}

std::string position(int32_t i) {
  return "<Position><X>" + std::to_string((i % 20) * 62) + "</X><Y>" + std::to_string((i / 20) * 70) +
         "</Y></Position>";
}

// The layer: its assets and one widget of 200 picture nodes.
std::string layerFile() {
  std::string xml = "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight><ImageAssets>" +
                    asset("sheet", "sheet.png", 4) + asset("ring", "ring.png", 0) + asset("frame", "frame.png", 0) +
                    asset("digits", "digits.png", 0) + "</ImageAssets><Widgets><WidgetNode><Name>w</Name><Children>";
  for (int32_t i = 0; i < 200; ++i) {
    const std::string common = "<Name>n" + std::to_string(i) + "</Name>" + position(i);
    if (i % 10 < 4) {
      xml += "<ImageNode>" + common + "<Size><W>48</W><H>48</H></Size><ImageAssetLabel>" +
             (i % 2 == 0 ? "sheet" : "ring") + "</ImageAssetLabel><ChipIndex>" + std::to_string(i % 4) +
             "</ChipIndex></ImageNode>";
    } else if (i % 10 < 7) {
      xml += "<NineGridNode>" + common +
             "<Size><W>56</W><H>40</H></Size><ImageAssetLabel>frame</ImageAssetLabel><RectOffset><L>6</L><T>6</T>"
             "<R>6</R><B>6</B></RectOffset></NineGridNode>";
    } else {
      xml += "<NumericalNode>" + common +
             "<Size><W>60</W><H>16</H></Size><ImageAssetLabel>digits</ImageAssetLabel><NumFigure>6</NumFigure>"
             "<NumWidth>8</NumWidth><SendWidth>9</SendWidth><ZeroPadding>true</ZeroPadding>"
             "<Alignment>RightMiddle</Alignment><DummyValue>pp4207</DummyValue></NumericalNode>";
    }
  }
  return xml + "</Children></WidgetNode></Widgets></Layer>";
}

struct Setup {
  MemoryGuiFiles files;
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* manager = nullptr;
  zvk::Instance* instance = nullptr;

  Setup() {
    // Textures on a windowless instance; drawing into a queue that counts and drops everything.
    nutmeg::NmDwApi::setQueueFactory([](zvk::Instance*) { return std::make_unique<CountingQueue>(); });
    instance = windowlessDrawingInstance();
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->setFileAccess(&files);
    manager = system->createManager();
    manager->setRootPath("/b/gui");
    manager->setScreenRect(1280, 720, 0, 0);
    files.files["/b/gui/textures/sheet.png"] = png(64, 16);
    files.files["/b/gui/textures/ring.png"] = png(32, 32);
    files.files["/b/gui/textures/frame.png"] = png(24, 24);
    files.files["/b/gui/textures/digits.png"] = png(144, 12);
    files.files["/b/gui/layers/pictures.gut"] = layerFile();
    files.files["/b/gui/frame/pictures.xml"] = "<root><menu><hLayer><layer>pictures</layer></hLayer></menu></root>";
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_PictureMenuOpeningFrame(benchmark::State& state) {
  Setup& s = setup();
  mk::gui::GuiMenu* menu = s.manager->loadMenu("pictures");
  if (menu == nullptr) {
    state.SkipWithError("the menu did not load");
    return;
  }
  const nutmeg::NmQID id("pictures");
  // Alpha and a slide from the right, over far longer than the run.
  if (!s.manager->getTransitionManager()->openMenu(id, 0x01 | 0x02 | 0x04, 1.0e6f)) {
    state.SkipWithError("the menu did not open");
    return;
  }
  auto frame = [&] {
    s.manager->update(1.0 / 120.0);
    s.manager->draw(0, nullptr);
  };
  for (int i = 0; i < 240; ++i) frame();
  runCountedFrames(state, frame);
  if (menu->isOpened()) state.SkipWithError("the opening ended during the run");
  s.manager->unloadMenu(id);
}
BENCHMARK(BM_PictureMenuOpeningFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
