// Layers from layer files: any bytes as a layer file in its text form and as its binary form (and as
// the component file "fuzz", which their references may name, themselves included), loaded through
// GuiManager::loadLayer, set up, updated and refreshed for a few frames of different lengths, drawn,
// re-fitted to another screen and told of a menu's opening and closing. The last byte chooses the
// options (hash-long-ids, orientation, front and back surfaces, the screen).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/guimanager.h"
#include "core/guisystem.h"
#include "gui_fuzz_support.h"
#include "menu/guiresourceloader.h"
#include "nodes/guilayer.h"
#include "nutmeg/nmdwapi.h"
#include "tests/null_draw_queue.h"

namespace {

struct Gui {
  Gui() {
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->setFileAccess(&fuzzGuiFiles());
    manager = system->createManager();
    manager->setRootPath("fz");
    manager->setPointerTarget(1);
    manager->setUserFlagC(1);  // the debug frames draw too
    nutmeg::NmDwApi::setQueueFactory(
        [](zvk::Instance*) { return std::make_unique<nutmeg::testing::NullQueue>(); });
    nutmeg::NmDwApi::initialize(nullptr);
  }
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* manager = nullptr;
};

Gui& gui() {
  static Gui* instance = new Gui;  // kept for the whole run
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Gui& g = gui();
  const uint8_t options = size > 0 ? data[size - 1] : 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FuzzGuiFiles& files = fuzzGuiFiles();
  files.files["fz/layers/fuzz.gut"] = bytes;
  files.files["fz/layers/fuzzb.gutb"] = bytes;
  files.files["fz/components/fuzz.gut"] = bytes;

  mk::gui::GuiManager* manager = g.manager;
  manager->reset();
  manager->getResourceLoader()->clearCache();
  manager->setHashLongIds(options & 1);
  manager->setUserFlagA((options >> 1) & 1);
  manager->setScreenRect(options & 0x40 ? 720 : 1280, options & 0x40 ? 1280 : 720, 0, 0);
  for (const char* name : {"fuzz", "fuzzb"}) {
    mk::gui::GuiLayer* layer = manager->loadLayer(name, "", false);
    if (layer == nullptr) continue;
    layer->setup((options >> 2) & 1, (options >> 3) & 1, (options >> 4) & 1, (options >> 5) & 1);
    layer->notifyOpenStart();
    for (float dt : {0.0f, 1.0f / 60.0f, 0.5f, 3.0f}) {
      layer->update(dt, false);
      layer->draw();
    }
    layer->notifyOpened();
    manager->setScreenRect(1081, 2341, 0, 0);
    layer->refit();
    layer->update(1.0f / 60.0f, true);
    layer->draw();
    layer->setWidgetsVisible(false, nutmeg::NmQID());
    layer->pauseTimelines(true);
    layer->notifyCloseStart();
    layer->update(0.1f, true);
    layer->notifyClosed();
  }
  return 0;
}
