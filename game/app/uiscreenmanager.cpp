/*
 * Opens, counts and closes the game's screens, and passes the GUI's menu events on to their
 * controllers. openScreen enters a screen in the map before its layout loads, because the set-up
 * event that arrives during the load looks the entry up by menu id and puts the new controller in
 * it. Later events take the same look-up and are dropped when there is no entry or no controller.
 * Closing runs the other way: the controller is hidden while its entry can still be found, and the
 * menu is unloaded last. A separate finder searches menus for nodes by name, reusing its buffers.
 */
#include "game/app/uiscreenmanager.h"

#include <cstring>
#include <string>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "game/menus/gamescreenfactory.h"
#include "game/menus/uiscreen.h"

namespace brisk::game {

using mk::gui::GuiManager;
using mk::gui::GuiMenu;
using mk::gui::GuiNode;
using nutmeg::NmQID;

namespace {

// Neither pointer owns its object: the constructor sets it to the newest instance, and the
// destructor clears it only if it still names the object being destroyed.
UiScreenManager* sScreenManager = nullptr;
GuiNodeFinder* sNodeFinder = nullptr;

}  // namespace

// ---- the manager ----

UiScreenManager::GuiManagerSource UiScreenManager::frameworkGuiManagers() {
  return {[] { return fw::createGuiManager(0, 0, 0); }, [](GuiManager* manager) { fw::destroyGuiManager(manager); }};
}

UiScreenManager::ScreenFactory UiScreenManager::defaultFactory() {
  return gameScreenFactory();
}

UiScreenManager* UiScreenManager::instance() { return sScreenManager; }

UiScreenManager::UiScreenManager(GuiManagerSource source, ScreenFactory factory)
    : source_(std::move(source)), factory_(std::move(factory)) {
  sScreenManager = this;
}

UiScreenManager::~UiScreenManager() {
  // Runs while instance() still answers this manager, so controllers can reach it as they are
  // hidden.
  terminate();
  if (sScreenManager == this) sScreenManager = nullptr;
}

// Compares the first 16 bytes of the ids as two integers, copied out with memcpy so that the
// text's alignment does not matter. The order need not be alphabetical, only consistent for the
// map.
bool UiScreenManager::IdLess::operator()(const NmQID& a, const NmQID& b) const {
  uint64_t left[2];
  uint64_t right[2];
  std::memcpy(left, a.text, sizeof left);
  std::memcpy(right, b.text, sizeof right);
  return left[0] != right[0] ? left[0] < right[0] : left[1] < right[1];
}

UiScreen* UiScreenManager::initialize(const char* rootPath, int32_t width, int32_t height) {
  // A further call keeps the existing GUI manager, but still adds a use to the "fade" screen
  // below.
  if (guiManager_ == nullptr && source_.create) {
    guiManager_ = source_.create();
    if (guiManager_ != nullptr) {
      // Set before any screen opens, since controllers are made in answer to the manager's menu
      // events.
      guiManager_->setBehavior(this);
      guiManager_->setHashLongIds(1);
      guiManager_->setDebugTextEnabled(1);
      guiManager_->initialize(rootPath, width, height);
      // The layouts are designed at 16:9: a wider window shows them whole between bars, a window
      // from 16:9 to 4:3 is covered and loses their sides evenly.
      guiManager_->setAspectLimits(720, 960, 0, 0);
    }
  }
  return openScreen("fade", true);
}

void UiScreenManager::terminate() {
  // Every controller is hidden (its close reaches it through the manager and detaches its
  // listeners), then destroyed; then the entries go.
  for (auto& [id, entry] : screens_) {
    if (entry->screen != nullptr) {
      // The entry still holds the controller here, so the close events find it.
      entry->screen->hide(true, true);
      UiScreen* screen = entry->screen;
      // Cleared before the controller is destroyed: an event arriving from then on finds no
      // controller and is dropped.
      entry->screen = nullptr;
      destroyScreen(screen);
    }
  }
  // Deleted in a second pass, so that the map keeps its shape and its entries while controllers
  // are being hidden.
  for (auto& [id, entry] : screens_) delete entry;
  screens_.clear();
  fadeScreen_ = nullptr;
  fader_ = nullptr;
  if (guiManager_ != nullptr) {
    // Detached first, so that tearing down the GUI manager sends no menu events here.
    guiManager_->setBehavior(nullptr);
    if (source_.destroy) source_.destroy(guiManager_);
    guiManager_ = nullptr;
  }
}

NmQID UiScreenManager::screenId(const char* name) const {
  // The map's keys must equal what menu->getId() gives in the events, so the GUI manager makes the
  // id whenever there is one.
  return guiManager_ != nullptr ? guiManager_->makeId(name) : NmQID(name);
}

UiScreenManager::Entry* UiScreenManager::findEntry(const NmQID& id) const {
  const auto found = screens_.find(id);
  return found != screens_.end() ? found->second : nullptr;
}

UiScreen* UiScreenManager::openScreen(const char* name, bool show) {
  if (name == nullptr || guiManager_ == nullptr) return nullptr;
  const NmQID id = screenId(name);
  if (Entry* entry = findEntry(id)) {
    // An open screen only gains a use, and `show` has no effect on it. Two opens need two closes.
    ++entry->useCount;
    return entry->screen;
  }
  // The whole name: a cut one would load another screen's layout.
  const std::string file = std::string(name) + ".xml";
  Entry* entry = new Entry;
  if (entry == nullptr) return nullptr;
  entry->useCount = 1;
  // Must come before loadMenu: onMenuSetup ignores a menu that has no entry.
  screens_.emplace(id, entry);
  // The GUI calls back while it loads: the menu's set-up makes the controller.
  guiManager_->loadMenu(file.c_str());
  // Without a controller the open has failed, whether the layout did not load or the factory made
  // nothing for this id.
  if (entry->screen == nullptr) {
    fw::logPrintfError("screen %s: its layout %s could not be loaded", name, file.c_str());
    screens_.erase(id);
    delete entry;
    // The menu can be there although its controller is not. It is unloaded after the entry has
    // gone, so its events find nothing.
    if (guiManager_->findMenu(id) != nullptr) guiManager_->unloadMenu(id);
    return nullptr;
  }
  UiScreen* screen = entry->screen;
  // Set before show, so that a controller's open events already see it.
  screen->ready = 1;
  if (show) screen->show(true, true);
  return screen;
}

void UiScreenManager::closeScreen(const NmQID& given) {
  // A copy: the id given may be the screen's own (closeScreenOf), which the screen takes with it.
  const NmQID id = given;
  Entry* entry = findEntry(id);
  if (entry == nullptr) return;
  // With a count of 2 the first close leaves 1 and returns; the second reaches 0 and goes on to
  // take the screen down.
  if (entry->useCount > 0) --entry->useCount;
  if (entry->useCount > 0) return;
  UiScreen* screen = entry->screen;
  if (screen != nullptr) {
    screen->ready = 0;
    // Hidden while the entry is still in the map, so that onMenuCloseStart and onMenuClosed can
    // reach the controller.
    screen->hide(true, true);
  }
  screens_.erase(id);
  delete entry;
  if (screen != nullptr) destroyScreen(screen);
  // After the controller is destroyed, which was given a pointer to this menu at set-up and so
  // never outlives it.
  if (guiManager_ != nullptr) guiManager_->unloadMenu(id);
}

void UiScreenManager::closeScreenByName(const char* name) {
  if (name != nullptr) closeScreen(screenId(name));
}

void UiScreenManager::closeScreenOf(UiScreen* screen) {
  if (screen != nullptr) closeScreen(screen->menuId());
}

UiScreen* UiScreenManager::findScreen(const char* name) const {
  if (name == nullptr) return nullptr;
  const Entry* entry = findEntry(screenId(name));
  // Also null while the screen is still loading and has no controller yet.
  return entry != nullptr ? entry->screen : nullptr;
}

int32_t UiScreenManager::useCount(const char* name) const {
  const Entry* entry = name != nullptr ? findEntry(screenId(name)) : nullptr;
  return entry != nullptr ? entry->useCount : 0;
}

void UiScreenManager::destroyScreen(UiScreen* screen) {
  // The fader is a face of this same controller, so both pointers are dropped together; later
  // fades then do nothing and isFading answers false.
  if (screen == fadeScreen_) {
    fadeScreen_ = nullptr;
    fader_ = nullptr;
  }
  screen->releaseWidgets();
  delete screen;
}

void UiScreenManager::fadeIn(float seconds, float red, float green, float blue) {
  if (fader_ != nullptr) fader_->fadeIn(seconds, red, green, blue);
}

void UiScreenManager::fadeOut(float seconds, float red, float green, float blue) {
  if (fader_ != nullptr) fader_->fadeOut(seconds, red, green, blue);
}

bool UiScreenManager::isFading() const { return fader_ != nullptr && fader_->isFading(); }

void UiScreenManager::resize(int32_t width, int32_t height) {
  for (auto& [id, entry] : screens_)
    if (entry->screen != nullptr) entry->screen->onResize(width, height);
}

float UiScreenManager::computeBackdropScale() const {
  if (guiManager_ == nullptr) return 1.0f;
  return guiManager_->isLandscape() == 1 ? guiManager_->computeFitScale(1920, 1440)
                                         : guiManager_->computeFitScale(1440, 1920);
}

int32_t UiScreenManager::screenKindOf(const NmQID& id) {
  static const struct Kind {
    NmQID id;
    int32_t kind;
  } kKinds[] = {
      {NmQID("screen"), 1},       {NmQID("title"), 2},        {NmQID("boot"), 3},          {NmQID("gallery"), 4},
      {NmQID("adv_msg_wnd"), 5},  {NmQID("option"), 11},      {NmQID("main"), 7},          {NmQID("control"), 6},
      {NmQID("backlog"), 8},      {NmQID("save"), 9},         {NmQID("load"), 10},         {NmQID("manual"), 12},
      {NmQID("go_title"), 12},    {NmQID("now_saving"), 12},  {NmQID("query_saving"), 12}, {NmQID("now_loading"), 12},
      {NmQID("query_loading"), 12}, {NmQID("cgviewer"), 12},  {NmQID("fade"), 13},
  };
  // Several ids share a kind, for example "manual" and "now_saving" with 12. An id not in the
  // table gives 0, on which onMenuOpenStart leaves the menu's kind as it is.
  for (const Kind& kind : kKinds)
    if (kind.id == id) return kind.kind;
  return 0;
}

// ---- the GUI's menu events ----

void UiScreenManager::onMenuSetup(GuiMenu* menu) {
  Entry* entry = findEntry(menu->getId());
  // Menus that were not opened through openScreen are left alone, and a repeated set-up keeps the
  // controller already made.
  if (entry == nullptr || entry->screen != nullptr) return;
  UiScreen* screen = factory_ ? factory_(menu->getId(), this) : nullptr;
  // The entry's screen stays null, which openScreen takes as a failed load.
  if (screen == nullptr) return;
  screen->setMenu(menu->getId(), menu);
  entry->menu = menu;
  // Stored before onSetup runs, so that a look-up made from there already finds the controller.
  entry->screen = screen;
  screen->onSetup();
}

void UiScreenManager::onLoadedMenu(GuiMenu* menu) {
  Entry* entry = findEntry(menu->getId());
  if (entry == nullptr || entry->screen == nullptr) return;
  entry->screen->attachBehaviours(true);
  entry->screen->onLoaded();
}

void UiScreenManager::onMenuOpenStart(GuiMenu* menu, GuiManager* /*manager*/) {
  Entry* entry = findEntry(menu->getId());
  if (entry == nullptr || entry->screen == nullptr) return;
  const int32_t kind = screenKindOf(menu->getId());
  if (kind != 0) menu->setKind(kind);
  UiScreen* screen = entry->screen;
  // Both flags are 0 during a transition: `shown` becomes 1 in onMenuOpened and `closed` in
  // onMenuClosed, so a controller can tell a moving menu from a settled one.
  screen->shown = 0;
  screen->closed = 0;
  // onMenuClosed detached the behaviours, so a screen that is shown again needs them attached at
  // each open.
  screen->attachBehaviours(false);
  screen->onOpenStart();
}

void UiScreenManager::onMenuCloseStart(GuiMenu* menu) {
  Entry* entry = findEntry(menu->getId());
  if (entry == nullptr || entry->screen == nullptr) return;
  entry->screen->shown = 0;
  entry->screen->closed = 0;
  entry->screen->onCloseStart();
}

void UiScreenManager::onMenuOpened(GuiMenu* menu) {
  Entry* entry = findEntry(menu->getId());
  if (entry == nullptr || entry->screen == nullptr) return;
  entry->screen->shown = 1;
  entry->screen->onOpened();
}

void UiScreenManager::onMenuClosed(GuiMenu* menu, GuiManager* /*manager*/) {
  Entry* entry = findEntry(menu->getId());
  if (entry == nullptr || entry->screen == nullptr) return;
  entry->screen->closed = 1;
  entry->screen->onClosed();
  // After onClosed, which therefore still runs with the behaviours attached.
  entry->screen->detachBehaviours();
}

void UiScreenManager::onMenuUpdateEnd(GuiMenu* menu) {
  Entry* entry = findEntry(menu->getId());
  if (entry == nullptr || entry->screen == nullptr) return;
  // Thirty updates advance a screen by one second, however long the frames took. A menu that is
  // not active does not advance.
  if (entry->screen->isMenuActive()) entry->screen->update(kScreenStep);
}

int32_t UiScreenManager::onTransitionRequest(GuiMenu* /*menu*/, int32_t /*type*/, int32_t /*number*/) { return 0; }

// ---- the node finder ----

GuiNodeFinder* GuiNodeFinder::instance() { return sNodeFinder; }

GuiNodeFinder::GuiNodeFinder() { sNodeFinder = this; }

GuiNodeFinder::~GuiNodeFinder() {
  if (sNodeFinder == this) sNodeFinder = nullptr;
}

namespace {

// The layers of a menu, portrait first, as the menu's own node operations visit them.
std::array<mk::gui::GuiLayer*, 2> menuLayers(const GuiMenu* menu) {
  // A layer is null when the menu has no definition for that orientation, so the caller has to
  // skip nulls.
  return {menu->portraitDefinition != nullptr ? menu->portraitDefinition->layer : nullptr,
          menu->landscapeDefinition != nullptr ? menu->landscapeDefinition->layer : nullptr};
}

// Appends every node of the tree called `id`, in tree order, over the caller's walk stack.
void collectNamed(GuiNode* root, const NmQID& id, std::vector<GuiNode*>& out, std::vector<GuiNode*>& stack) {
  if (root == nullptr) return;
  // Clearing keeps the capacity, so that repeated walks stop allocating. An explicit stack also
  // spares deep trees the recursion.
  stack.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    GuiNode* node = stack.back();
    stack.pop_back();
    // The children of a match are still visited, so nested nodes of the same name are all
    // collected.
    if (*node->getName() == id) out.push_back(node);
    // Children pushed last first, so that they come off in order.
    GuiNode* last = nullptr;
    // Finds the last child, from which the next loop walks back. Children A, B, C are pushed as C,
    // B, A; A comes off first and its whole subtree is visited before B.
    for (GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) last = child;
    for (GuiNode* child = last; child != nullptr; child = child->prevSibling()) stack.push_back(child);
  }
}

}  // namespace

GuiNode* GuiNodeFinder::findInTree(GuiNode* root, const char* name) {
  return root != nullptr && name != nullptr ? root->findByName(NmQID(name)) : nullptr;
}

GuiNode* GuiNodeFinder::findNode(GuiMenu* menu, const char* name) {
  if (menu == nullptr || name == nullptr) return nullptr;
  const NmQID id(name);
  // Only the current layer is searched, its back widget's tree before the other widgets, whereas
  // findNodes goes through both layers.
  mk::gui::GuiLayer* layer = menu->currentLayer();
  if (layer == nullptr) return nullptr;
  if (GuiNode* back = layer->backWidget())
    if (GuiNode* found = back->findByName(id)) return found;
  for (mk::gui::WidgetNode* widget : layer->widgets())
    if (GuiNode* found = widget->findByName(id)) return found;
  return nullptr;
}

const std::vector<GuiNode*>& GuiNodeFinder::findNodes(GuiMenu* menu, const char* name) {
  // Every call reuses this vector, so a reference from an earlier call now shows the new result; a
  // null menu or name leaves it empty.
  found_.clear();
  if (menu == nullptr || name == nullptr) return found_;
  const NmQID id(name);
  for (mk::gui::GuiLayer* layer : menuLayers(menu)) {
    if (layer == nullptr) continue;
    collectNamed(layer->backWidget(), id, found_, walk_);
    for (mk::gui::WidgetNode* widget : layer->widgets()) collectNamed(widget, id, found_, walk_);
  }
  return found_;
}

void GuiNodeFinder::attachToAll(GuiMenu* menu, mk::gui::IGuiWidgetObserver* observer) {
  // A null menu or observer is ignored, here and in detachFromAll, which passes the same default
  // id.
  if (menu != nullptr && observer != nullptr) menu->addWidgetObserver(observer, NmQID());
}

void GuiNodeFinder::detachFromAll(GuiMenu* menu, mk::gui::IGuiWidgetObserver* observer) {
  if (menu != nullptr && observer != nullptr) menu->removeWidgetObserver(observer, NmQID());
}

}  // namespace brisk::game
