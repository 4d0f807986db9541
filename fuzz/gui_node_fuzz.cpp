// Nodes from layout files: any bytes, read as the text and as the binary form; every element with a
// "Name" child (up to 16) is read as a component node into one tree under a root, which is then set
// up, updated, refreshed and drawn through the frame passes, copied, duplicated and searched by tag.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "fuzz/gui_fuzz_support.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guilayer.h"

namespace {

struct Gui {
  Gui() {
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->setFileAccess(&fuzzGuiFiles());
    manager = system->createManager();
    layer = nutmeg::NmRefCounted<mk::gui::GuiLayer>(new mk::gui::GuiLayer(nutmeg::NmQID("fuzz")));
    layer->manager = manager;
    layer->resolution = {1280, 720};
    layer->resolutionScale = 720;
    layer->fittedSize = {1280, 800};
    layer->scissor = {0, 0, 1280, 720};
  }
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* manager = nullptr;
  nutmeg::NmRefCounted<mk::gui::GuiLayer> layer;
};

Gui& gui() {
  static Gui* instance = new Gui;  // kept for the whole run
  return *instance;
}

volatile float sink_s;

// The nodes of a tree, walked child by child: a component node's load also makes the nodes of its
// element's children, which the loop below reads again as elements of their own.
size_t nodeCount(const mk::gui::GuiNode* node) {
  size_t count = 1;
  for (const mk::gui::GuiNode* child = node->firstChild(); child; child = child->nextSibling()) count += nodeCount(child);
  return count;
}

void run(const mk::gui::GuiLayoutFile& layout, bool variant) {
  Gui& g = gui();
  g.manager->setHashLongIds(variant ? 1 : 0);
  g.manager->setUserFlagA(variant ? 1 : 0);
  g.layer->orientation = variant ? 1 : 0;
  auto root = std::make_unique<mk::gui::ComponentNode>(g.layer.get(), nullptr);
  root->setSize(640, 480);
  mk::gui::GuiNode* parent = root.get();
  int read = 0;
  for (size_t i = 0; i < layout.elementCount() && read < 16; ++i) {
    const mk::gui::GuiElement* element = &layout.elements()[i];
    if (!element->findChild("Name")) continue;
    auto* node = new mk::gui::ComponentNode(g.layer.get(), parent);
    node->load(element);
    parent->addChild(node);
    if (read % 3 == 0) parent = node;  // nest every third
    ++read;
  }
  root->setup();
  const float steps[] = {0.0f, 0.016f, 0.5f, 3.0f};
  for (float dt : steps) {
    root->update(dt, false);
    root->refresh(dt, dt == 0.0f);
    root->drawTree();
    root->drawShadowTree();
  }
  root->relayoutTree();
  std::vector<mk::gui::IGuiNode*> tagged;
  root->collectByTag(tagged, nutmeg::NmQID());
  // An empty tag finds every node of the tree.
  if (tagged.size() != nodeCount(root.get()) || tagged.size() < size_t(read) + 1) __builtin_trap();
  if (mk::gui::GuiNode* first = root->firstChild()) {
    mk::gui::IGuiNode* copy = root->duplicateAsChild(first, nutmeg::NmQID("dup"));
    root->playLabelRecursive(nutmeg::NmQID("in"));
    root->update(0.1f, true);
    root->refresh(0.1f, true);
    if (!root->removeDuplicatedChild(&copy) || copy) __builtin_trap();
  }
  std::unique_ptr<mk::gui::GuiNode> clone(root->clone(nullptr));
  float w = 0, h = 0;
  clone->getContentsSize(w, h);
  sink_s = w + h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gui();
  forEachLayoutForm(data, size, [size](const mk::gui::GuiLayoutFile& layout) { run(layout, size % 2 == 1); });
  return 0;
}
