// Layers from layer files: any bytes as a layer file in its text form and as its binary form (and as
// the component file "fuzz", which their references may name, themselves included), loaded through
// GuiManager::loadLayer, set up, updated and refreshed for a few frames of different lengths, drawn,
// re-fitted to another screen and told of a menu's opening and closing. Once opened, the manager's pad
// focus walks the layer's buttons and lists for a few frames, the pad bits taken from the bytes before
// the last, with a mouse hover and leave between. Attachment lists get their default cards, step and
// select; auto-scroll lists roll their dummy script. The last byte chooses the options (hash-long-ids,
// orientation, front and back surfaces, the screen, the step's way).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guicursor.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "fuzz/gui_fuzz_support.h"
#include "gui/input/guifocusmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/menu/guiresourceloader.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/tests/null_draw_queue.h"
#include "gui/widgets/autoscrolllistcomponentnode.h"
#include "gui/widgets/guiattachmentlist.h"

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
    // With a cursor the buttons' collision nodes become pad candidates.
    manager->setCursor(1, std::make_shared<mk::gui::GuiCursor>());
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
    // The lists that the game fills: attachment lists get their default cards and step, auto-scroll
    // lists roll their dummy script.
    std::vector<mk::gui::IGuiAttachmentList*> carousels;
    layer->collect(carousels, nutmeg::NmQID(), &mk::gui::GuiObject::queryAttachmentList);
    for (mk::gui::IGuiAttachmentList* carousel : carousels) {
      carousel->resetToDefaultCount();
      carousel->step((options & 0x80) != 0);
      carousel->select(int32_t(options) % 5 - 1);
    }
    std::vector<mk::gui::AutoScrollListComponentNode*> rolls;
    layer->collect(rolls, nutmeg::NmQID(), &mk::gui::GuiObject::asAutoScrollListComponentNode);
    for (mk::gui::AutoScrollListComponentNode* roll : rolls) {
      roll->playDummyList();
      roll->addBlank(float(options));
      roll->addAnimation(nutmeg::NmQID("fx"), nutmeg::NmQID("roll"));
      roll->start();
    }
    layer->notifyOpenStart();
    for (float dt : {0.0f, 1.0f / 60.0f, 0.5f, 3.0f}) {
      layer->update(dt, false);
      layer->draw();
    }
    layer->notifyOpened();
    // The pad: each frame's press, repeat and release bits from the bytes before the last.
    mk::gui::GuiTouchManager* touches = manager->getTouchManager();
    for (size_t i = 0; i < 6 && i + 2 <= size; ++i) {
      const uint8_t bits = data[size - 2 - i];
      touches->setPadPress(bits);
      touches->setPadRepeat(bits | (i & 1 ? 0x0F : 0));
      touches->setPadRelease(bits & 0x40);
      touches->setPadHold(bits);
      if (i == 3) {
        const mk::gui::GuiPointerRecord record{float(bits) * 5.0f, float(bits) * 3.0f, {1, uint8_t(i & 1), 1}};
        manager->moveFocusToPoint(record);
      }
      if (i == 4) manager->restoreFocusFlags();
      manager->getFocusManager()->preUpdate(false);
      manager->update(1.0f / 60.0f);
      layer->update(1.0f / 60.0f, false);
    }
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
