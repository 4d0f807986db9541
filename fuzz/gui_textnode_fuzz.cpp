// Text nodes: any bytes as a text handed to a node's setText (colour tags, cut tags, "<br>", control
// units and invalid UTF-8 included), with the first 6 bytes choosing the font size (1 to 40), the
// node's width, the multi-line, wrapping, phrase-wrapping, ellipsis, rules-off and effect switches and
// the language (0 or 1); then measured, fitted to its text and released. IPA P Gothic is the face; the
// textures are made on a windowless instance (software GL).
//
//   export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1
//   build-fuzz/bin/gui_textnode_fuzz -max_total_time=60 $(mktemp -d) fuzz/corpus/gui_textnode
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "gui/core/guifontholder.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "fuzz/gui_fuzz_support.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/textnode.h"
#include "gui/nutmeg/nmlog.h"

namespace {

struct Gui {
  Gui() {
    nutmeg::NmLogLevelThreshold = 1000;
    if (!fuzzDrawingReady()) return;
    std::ifstream in("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", std::ios::binary);
    face.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->setFileAccess(&fuzzGuiFiles());
    manager = system->createManager();
    manager->initialize("/gui", 1280, 720);
    mk::gui::GuiFontManager* fonts = manager->getFontHolder()->fontManager;
    fonts->addFontFromMemory(nutmeg::NmQID("Gothic"), reinterpret_cast<const uint8_t*>(face.data()),
                             int32_t(face.size()));
    fonts->lineHeadChars = {0x3002, 0x3001, 0x300D, '.'};
    fonts->lineEndChars = {0x300C, '('};
    layer = nutmeg::NmRefCounted<mk::gui::GuiLayer>(new mk::gui::GuiLayer(nutmeg::NmQID("fuzz")));
    layer->manager = manager;
    layer->fitScale = 0.5f;
    ready = fonts->hasFont(nutmeg::NmQID("Gothic"));
  }
  std::string face;
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* manager = nullptr;
  nutmeg::NmRefCounted<mk::gui::GuiLayer> layer;
  bool ready = false;
};

Gui& gui() {
  static Gui* instance = new Gui;  // kept for the whole run
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gui();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Gui& g = gui();
  if (!g.ready || size < 6) return 0;
  const uint8_t switches = data[2], more = data[3];
  g.manager->setLanguage(more & 1);
  g.manager->setUserFlagD((more >> 1) & 1);
  {
    mk::gui::TextNode node(g.layer.get(), nullptr);
    node.setSize(float(data[1]) * 4.0f, 60.0f);
    node.setFontSize(uint8_t(1 + data[0] % 40));
    node.setWrapping(switches & 1);
    node.setSegmentWrap((switches >> 1) & 1);
    node.setEllipsis((switches >> 2) & 1);
    node.setNoBreakRules((switches >> 3) & 1);
    node.setTextColorBytes(data[4], data[5], switches);
    const std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
    node.setText(text.c_str());
    float w = 0, h = 0;
    node.getTextExtent(w, h);
    node.measureText(text.c_str(), w, h);
    node.fitHeightToText((switches >> 4) & 1);
    if ((switches >> 5) & 1) node.setup();
    node.releaseTextImage();
    if (g.manager->textBytes != 0) __builtin_trap();
  }
  if (g.manager->textBytes != 0) __builtin_trap();
  return 0;
}
