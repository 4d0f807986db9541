/*
 * Runs a GUI: it loads and unloads menus with their layers, performs the frame step, and passes
 * font, texture, focus and debug calls on to the parts that do the work. The menu and layer lists
 * hold references, while the four menu queues hold bare pointers, so a menu has to leave the
 * queues before the list drops it. Opening and closing a menu is a request that update settles
 * later, as is a screen change, which also waits for running transitions. create makes the font
 * holder and initialize starts the font library, so fonts need both, in that order.
 */
#include "gui/core/guimanager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gui/core/generalcomponentmanager.h"
#include "gui/core/guibehavior.h"
#include "gui/core/guibuiltinids.h"
#include "gui/core/guiclock.h"
#include "gui/core/guicursor.h"
#include "gui/core/guidebugtext.h"
#include "gui/core/guifile.h"
#include "gui/core/guifontholder.h"
#include "gui/core/guiid.h"
#include "gui/core/guitext.h"
#include "gui/input/guicollisionmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guiresourceloader.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/guiobjectfactory.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {

using nutmeg::NmQID;
using nutmeg::NmRefCounted;

namespace {

constexpr int32_t kBackKey = 256;
constexpr uint32_t kPadBack = 0x40;

// Drops every entry equal to the value, not just the first; a value that is not in the list
// changes nothing.
template <typename T>
void eraseId(std::vector<T>& list, const T& value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Whether the path lies below the folder: the folder's text followed by a separator or the end.
bool isBelow(const char* path, const std::string& folder) {
  if (std::strncmp(path, folder.c_str(), folder.size()) != 0) return false;
  // Reading this character stays within the path: the match above proves that the path is at least
  // as long as the folder, so at worst this is the terminator.
  const char next = path[folder.size()];
  // A matching start is not enough: "/database" begins with "/data", but the next character is a
  // letter. An empty folder, or one ending in a slash, already stops at a boundary. The empty test
  // must precede back(), which needs a character.
  return folder.empty() || folder.back() == '/' || next == '\0' || next == '/' || next == '\\';
}

bool containsId(const std::vector<NmQID>& list, const NmQID& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// ---- GuiMenuQueue ----

bool GuiMenuQueue::contains(const GuiMenu* menu) const { return std::find(begin(), end(), menu) != end(); }

// A full queue is left unchanged and answers false. Duplicates are not looked for; callers that
// need a menu once test contains first.
bool GuiMenuQueue::append(GuiMenu* menu) {
  if (count >= kCapacity) return false;
  items[size_t(count++)] = menu;
  return true;
}

void GuiMenuQueue::remove(const GuiMenu* menu) {
  // std::remove closes the gaps and keeps the order of the others, but it does not shorten
  // anything; the new count does that.
  GuiMenu** last = std::remove(items.data(), items.data() + count, menu);
  count = int32_t(last - items.data());
}

// ---- construction ----

GuiManager::GuiManager()
    : touchManager_(new GuiTouchManager(this)),
      focusManager_(new GuiFocusManager(this)),
      collisionManager_(new GuiCollisionManager(this, touchManager_.get())),
      builtinIds_(new GuiBuiltinIds),
      textureManager_(new GuiTextureManager(this)),
      transitionManager_(new GuiTransitionManager(this)),
      resourceLoader_(new GuiResourceLoader(this)),
      elementGenerator_(new ElementGenerator(this)) {
  // The slot number is also the reader's kind, so a reader is found by its kind as index.
  for (int32_t i = 0; i < kGuiPropertyReaderCount; ++i)
    propertyReaders_[size_t(i)].reset(new PropertyReader(GuiPropertyReaderKind(i)));
  menus_.reserve(20);
  layers_.reserve(40);
  for (std::vector<void*>& scratch : scratch_) scratch.reserve(20);
  fillColorMatrices();
  nutmeg::NmLogInfo("[mkgui] GuiManager()");
}

GuiManager::~GuiManager() {
  nutmeg::NmLogInfo("[mkgui] ~GuiManager()");
  reset();
  // Empty when release ran before, since it drops the holder itself; the fonts are then not shut
  // down twice.
  if (fontHolder_) {
    GuiFontManager* fonts = fontHolder_->fontManager;
    if (fonts != nullptr) {
      // The fonts go before the library. FT_Done_FreeType destroys the faces that are still open,
      // so a face closed after it would be freed twice.
      fonts->clearFonts();
      if (fonts->library != nullptr) FT_Done_FreeType(fonts->library);
      fonts->library = nullptr;
    }
  }
}

void GuiManager::create() {
  fontHolder_.reset(new GuiFontHolder);
  // setHashLongIds may have run before there was a font manager, so the new one takes over the
  // current setting.
  if (GuiFontManager* fonts = fontHolder_->fontManager) fonts->hashLongIds = hashLongIds_;
  componentManager_.reset(new GeneralComponentManager(this));
  debugText_.reset(new GuiDebugText);
}

// Ends the object's life, so it must have been made with new and must not be used afterwards. The
// destructor run by `delete this` calls reset again, on lists that are already empty.
int64_t GuiManager::release() {
  reset();
  debugText_.reset();
  if (fontHolder_) {
    if (GuiFontManager* fonts = fontHolder_->fontManager) {
      fonts->clearFonts();
      if (fonts->library != nullptr) FT_Done_FreeType(fonts->library);
      fonts->library = nullptr;
    }
    fontHolder_.reset();
  }
  if (resourceLoader_) resourceLoader_->clearCache();
  resourceLoader_.reset();
  delete this;
  return 0;
}

void GuiManager::initialize(const char* dataRoot, int32_t width, int32_t height) {
  // A square screen counts as portrait.
  if (height < width) {
    landscape_ = 1;
    appliedLandscape_ = 1;
  } else {
    landscape_ = 0;
  }
  landscapeSize_ = {std::max(width, height), std::min(width, height)};
  portraitSize_ = {std::min(width, height), std::max(width, height)};
  // The old size has to be saved before size_ is overwritten; applyScreenChange compares the two
  // to decide whether layers must be refitted.
  previousSize_ = size_;
  size_ = {width, height};
  GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr;
  // The library is started once; a later call finds it running and keeps it.
  if (fonts != nullptr && fonts->library == nullptr) {
    if (FT_Init_FreeType(&fonts->library) != 0) {
      // Null after a failed start keeps the shutdown code from closing a library that does not
      // exist, and lets the next call try again.
      fonts->library = nullptr;
      nutmeg::NmLogError("[mkgui] the font library could not be started");
    }
  }
  if (debugText_) debugText_->setScreen(width, height);
  setRootPath(dataRoot);
  // In own-font mode the fonts come from the ownFonts_ list, each read from the "/font/" folder
  // under the data root. The font settings, the file probe and the prohibited characters are
  // skipped.
  if (ownFontMode_ != 0) {
    for (const GuiOwnFont& font : ownFonts_) addFont(NmQID(font.label.c_str()), (dataRoot_ + "/font/" + font.file).c_str());
    return;
  }
  if (fontHolder_) {
    // The probe answers by opening the file and closing it again. It asks for the file access on
    // each call, so it follows a change of the installed one.
    fontHolder_->setFileExists([](const char* path) {
      IGuiFileAccess* access = GuiFileLayer::access();
      const int32_t handle = access->open(path);
      if (handle < 0) return false;
      access->close(handle);
      return true;
    });
    fontHolder_->applyFontSettings(dataRoot_.c_str(), language_);
    if (fonts != nullptr) fonts->loadProhibitedChars(dataRoot_.c_str());
  }
}

void GuiManager::terminate() {
  clearFonts();
  // In own-font mode the fonts are all that goes; the menus, the layers, the font library and the
  // resource cache stay.
  if (ownFontMode_ != 0) return;
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) {
    fonts->clearFonts();
    if (fonts->library != nullptr) FT_Done_FreeType(fonts->library);
    fonts->library = nullptr;
  }
  reset();
  for (std::vector<void*>& scratch : scratch_) scratch.clear();
  if (resourceLoader_) resourceLoader_->clearCache();
}

// ---- ids ----

NmQID GuiManager::makeId(const char* name) const { return guiMakeId(name, hashLongIds_ != 0); }

// "top.gut" and "top" give the same layer id, so a layer is found again whichever way it is named.
// A null name is treated as an empty one.
NmQID GuiManager::makeLayerId(const char* name) const {
  return makeId(guiStripLayoutExtension(name != nullptr ? name : "").c_str());
}

// ---- menus and layers ----

GuiMenu* GuiManager::loadMenu(const char* name) { return loadMenuNamed(name, "ravov loadMenu %s", false, false); }

GuiMenu* GuiManager::loadMenuOnly(const char* name) {
  return loadMenuNamed(name, "ravov loadMenuOnly %s", false, true);
}

GuiMenu* GuiManager::loadResidentMenu(const char* name) {
  return loadMenuNamed(name, "ravov loadResidentMenu %s", true, false);
}

// The log format must hold exactly one %s, for the name. When the loader gives no menu, nothing is
// registered.
GuiMenu* GuiManager::loadMenuNamed(const char* name, const char* logFormat, bool resident, bool loadOnly) {
  nutmeg::NmLogDebug(logFormat, name != nullptr ? name : "");
  GuiMenu* menu = resourceLoader_ ? resourceLoader_->loadMenu(name, resident) : nullptr;
  if (menu == nullptr) return nullptr;
  registerMenu(menu, loadOnly);
  return menu;
}

void GuiManager::registerMenu(GuiMenu* menu, bool loadOnly) {
  // A menu that already has a manager keeps it.
  if (menu->manager == nullptr) menu->manager = this;
  // The menu joins the list before its setup, so findMenu already answers it while setup runs. The
  // behaviour is told last, once the menu is marked as registered.
  menus_.emplace_back(menu);
  menu->setup(loadOnly);
  menu->registered = 1;
  if (behavior_ != nullptr) behavior_->onLoadedMenu(menu);
}

GuiMenu* GuiManager::loadMenuFromLayerPath(const NmQID& id, const char* path) {
  // Does nothing unless loading by layer path was switched on.
  if (layerPathLoading_ == 0 || path == nullptr) return nullptr;
  // Only a path that begins with the data root as a whole folder is below it; any other path names
  // nothing.
  std::string relative;
  if (isBelow(path, dataRoot_)) relative = path + dataRoot_.size();
  // Seven characters fit both forms of the root. With "data" the rest of
  // "data/layers/menu/top.gut" is "/layers/menu/top.gut" and loses "/layers"; with "data/" it is
  // "layers/menu/top.gut" and loses "layers/".
  if (relative.find("layers/") != std::string::npos || relative.find("layers\\") != std::string::npos)
    relative.erase(0, std::min<size_t>(7, relative.size()));
  GuiFileLayer::access()->normalizePath(relative.data());
  // The path was edited in place as a C string, and std::string does not notice a terminator that
  // moved forward; without this the old tail would stay in the name.
  relative.resize(std::strlen(relative.c_str()));
  const size_t slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  // The result is not needed here, because loadLayer keeps the layer in layers_. It stays there
  // even when the menu cannot be created below.
  loadLayer(name.c_str(), folder.c_str(), false);
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  GuiMenu* menu = factory != nullptr ? factory->createMenu(id) : nullptr;
  if (menu == nullptr) return nullptr;
  menu->manager = this;
  menu->createDefinition(name.c_str(), folder.c_str(), landscape_ != 0);
  registerMenu(menu, false);
  return menu;
}

GuiLayer* GuiManager::loadLayer(const char* name, const char* folder, bool loadOnly) {
  nutmeg::NmLogDebug("<load layer(%s)>", name != nullptr ? name : "");
  GuiSlowTimer timer("- time = %g ms", 1000.0f, 30.0f);
  const NmQID id = makeLayerId(name);
  GuiLayer* layer = nullptr;
  // A layer is looked up by the id of its name alone. For a layer that is already loaded, the
  // folder and loadOnly have no effect.
  for (const NmRefCounted<GuiLayer>& loaded : layers_) {
    if (loaded->getId() == id) {
      layer = loaded.get();
      break;
    }
  }
  if (layer == nullptr && resourceLoader_) {
    layer = resourceLoader_->loadLayer(name, folder, loadOnly);
    // The list's reference keeps the layer alive; the caller gets a plain pointer, to be used no
    // longer than the list holds the layer.
    if (layer != nullptr) layers_.emplace_back(layer);
  }
  timer.finish();
  return layer;
}

// The first menu with the id wins; the pointer is borrowed from the list, and null means that none
// is loaded.
GuiMenu* GuiManager::findMenu(const NmQID& id) const {
  for (const NmRefCounted<GuiMenu>& menu : menus_)
    if (menu->getId() == id) return menu.get();
  return nullptr;
}

void GuiManager::removeFromQueues(const GuiMenu* menu) {
  active_.remove(menu);
  deactiveQueue_.remove(menu);
  keepQueue_.remove(menu);
  activeQueue_.remove(menu);
}

void GuiManager::unloadMenu(const NmQID& id) {
  GuiMenu* menu = findMenu(id);
  if (menu == nullptr) return;
  nutmeg::NmDwApi::waitAll();
  menu->registered = 0;
  nutmeg::NmLogDebug("ravov unloadMenu %s", id.text);
  transitionManager_->cancelMenuTransitions(id);
  GuiLayer* landscapeLayer = menu->landscapeDefinition ? menu->landscapeDefinition->layer : nullptr;
  GuiLayer* portraitLayer = menu->portraitDefinition ? menu->portraitDefinition->layer : nullptr;
  if (portraitLayer != nullptr) portraitLayer->releaseChips();
  if (landscapeLayer != nullptr) landscapeLayer->releaseChips();
  // The ids are copied because the caller's id may refer to the menu itself, which can be gone
  // once the lists drop it; the cache paths and the behaviour call below still need them.
  const NmQID menuId = id;
  const NmQID landscapeId = landscapeLayer != nullptr ? landscapeLayer->getId() : NmQID();
  const NmQID portraitId = portraitLayer != nullptr ? portraitLayer->getId() : NmQID();
  eraseId(residentMenus_, menuId);
  for (const NmQID& layerId : {landscapeId, portraitId})
    if (!layerId.isEmpty()) eraseId(residentLayers_, layerId);
  // The queues hold bare pointers, so the menu leaves them before its reference is dropped from
  // menus_.
  removeFromQueues(menu);
  std::erase_if(layers_, [&](const NmRefCounted<GuiLayer>& layer) {
    return layer.get() == landscapeLayer || layer.get() == portraitLayer;
  });
  std::erase_if(menus_, [menu](const NmRefCounted<GuiMenu>& held) { return held.get() == menu; });
  if (resourceLoader_) {
    // Cached trees are found by the path they were read from: for the menu "top" under "data"
    // these are "data/frame/top.xml" and "data/frame_atlas/top.xml".
    resourceLoader_->evictTree((dataRoot_ + "/frame/" + menuId.text + ".xml").c_str());
    resourceLoader_->evictTree((dataRoot_ + "/frame_atlas/" + menuId.text + ".xml").c_str());
    for (const NmQID& layerId : {landscapeId, portraitId})
      if (!layerId.isEmpty()) resourceLoader_->evictTree((dataRoot_ + "/layers/" + layerId.text + ".gut").c_str());
  }
  // Called when the menu has left the lists and the cache, so the behaviour receives the id rather
  // than the menu.
  if (behavior_ != nullptr) behavior_->onMenuUnloaded(menuId);
}

void GuiManager::setOtherMenusEnabled(const NmQID& id, uint8_t enable, uint8_t hideBit) {
  // Hiding and disabling use separate bits, so clearing one does not undo the other.
  const uint32_t bit = hideBit != 0 ? GuiLayer::kDisableHidden : GuiLayer::kDisableOthers;
  for (const NmRefCounted<GuiMenu>& menu : menus_) {
    // Resident menus and the named menu itself are left alone.
    if (menu->resident != 0 || menu->getId() == id) continue;
    for (GuiLayerDefinition* definition : {menu->landscapeDefinition, menu->portraitDefinition}) {
      if (definition == nullptr || definition->layer == nullptr) continue;
      uint32_t& word = definition->layer->disableWord;
      // A bit is set or cleared, not counted: two disabling calls are undone by a single enabling
      // one.
      word = enable != 0 ? word & ~bit : word | bit;
    }
  }
}

// Queues a request; the menu is activated by the next update that reaches the queue. False means
// that the queue was full and the request is lost.
bool GuiManager::queueActive(GuiMenu* menu) {
  if (activeQueue_.append(menu)) return true;
  nutmeg::NmLogError("[mkgui] the active queue is full (%d menus): %s is not opened", GuiMenuQueue::kCapacity,
                     menu->getId().text);
  return false;
}

// The counterpart for closing: until update handles the request, the menu stays in the active
// list.
bool GuiManager::queueDeactive(GuiMenu* menu) {
  if (deactiveQueue_.append(menu)) return true;
  nutmeg::NmLogError("[mkgui] the deactive queue is full (%d menus): %s stays active", GuiMenuQueue::kCapacity,
                     menu->getId().text);
  return false;
}

void GuiManager::releaseMenusAndLayers() {
  // The queues are emptied first, since their bare pointers would dangle once the lists let go of
  // the menus.
  active_.clear();
  deactiveQueue_.clear();
  keepQueue_.clear();
  activeQueue_.clear();
  layers_.clear();
  menus_.clear();
}

void GuiManager::replaceComponentManager() {
  // The old manager is destroyed before the new one is built. A single reset with the new object
  // would construct it while the old one still existed.
  componentManager_.reset();
  componentManager_.reset(new GeneralComponentManager(this));
}

// Drops everything, resident menus included; unloadNonResidentMenus is the variant that keeps
// those.
void GuiManager::reset() {
  residentMenus_.clear();
  residentLayers_.clear();
  releaseMenusAndLayers();
  replaceComponentManager();
  transitionManager_->clear();
  touchManager_->resetTouches();
  collisionManager_->clearNodes();
  textureManager_->reset();
}

void GuiManager::unloadNonResidentMenus() {
  // Both resident lists are rebuilt from the flags of the loaded menus, so entries of menus that
  // have gone do not survive.
  residentMenus_.clear();
  residentLayers_.clear();
  transitionManager_->keepResidentMenusOnly();
  for (const NmRefCounted<GuiMenu>& menu : menus_) {
    if (menu->resident == 0) continue;
    residentMenus_.push_back(menu->getId());
    // Both of its layers stay: the menu's other definition still points at its layer, which the list's
    // reference alone keeps alive.
    for (GuiLayerDefinition* definition : {menu->landscapeDefinition, menu->portraitDefinition})
      if (definition != nullptr && definition->layer != nullptr && !containsId(residentLayers_, definition->layer->getId()))
        residentLayers_.push_back(definition->layer->getId());
  }
  // Without a resident menu, or when none of them has a layer, the lists are emptied as a whole.
  if (!residentMenus_.empty() && !residentLayers_.empty()) {
    for (const NmRefCounted<GuiMenu>& menu : menus_)
      if (!containsId(residentMenus_, menu->getId())) removeFromQueues(menu.get());
    // The layers are filtered by id against the list built above, before the menus that do not
    // stay are dropped.
    std::erase_if(layers_, [this](const NmRefCounted<GuiLayer>& layer) {
      return !containsId(residentLayers_, layer->getId());
    });
    std::erase_if(menus_, [this](const NmRefCounted<GuiMenu>& menu) {
      return !containsId(residentMenus_, menu->getId());
    });
  } else {
    releaseMenusAndLayers();
  }
  replaceComponentManager();
  touchManager_->resetTouches();
  collisionManager_->clearNodes();
  textureManager_->purgeNonResident();
}

// ---- the frame ----

void GuiManager::update(double seconds) {
  const float dt = float(seconds);
  // The mark holds for one frame; only a back press handled further down sets it again.
  backConsumed_ = 0;
  touchManager_->update(dt);
  // Several setScreenRect calls made while a transition runs are applied here as one change, with
  // the last size.
  if (!transitionManager_->isBusy() && screenChangePending_ != 0) {
    applyScreenChange();
    screenChangePending_ = 0;
  }
  // Read after the screen change, which may itself have started a transition. The value is kept
  // for the whole frame, so touches stay blocked even if the transition ends in its update below.
  const bool busy = transitionManager_->isBusy();

  if (keyPadInput_ != 0) {
    // The key acts when it is released and the pad when it is pressed. A key release that comes
    // with the pad's back release is ignored, otherwise a button reported both ways would go back
    // twice.
    const bool backKey = touchManager_->getKeyUp() == kBackKey && (touchManager_->getPadRelease() & kPadBack) == 0;
    const bool backPad = (touchManager_->getPadPress() & kPadBack) != 0;
    if ((backKey || backPad) && !focusManager_->isSliderState() && focusManager_->isWidgetStackEmpty() && !busy) {
      // 0 means that no button took the press, and the behaviour may react; 2 marks the back press
      // as consumed. Other results need nothing more here.
      const int32_t pressed = collisionManager_->pressBackButton();
      if (pressed == 0) {
        if (behavior_ != nullptr) behavior_->onUnhandledBack();
      } else if (pressed == 2) {
        backConsumed_ = 1;
      }
    }
  }

  focusManager_->update(dt);
  transitionManager_->update(dt);
  if (cursorEnabled_ != 0 && cursor_ && !focusManager_->isSuspended()) cursor_->update(dt);
  if (!busy) collisionManager_->dispatchTouches();
  collisionManager_->orderCounter = 0;

  // The count is read again on each turn, so the loop stays within the list when a menu's update
  // unloads a menu. Menus opened during it wait in activeQueue_.
  for (int32_t i = 0; i < active_.count; ++i) active_.items[size_t(i)]->update(dt);

  for (GuiMenu* menu : deactiveQueue_) {
    if (active_.contains(menu)) {
      // A menu with `keep` set stays active and is asked again in the next frame. If A keeps and B
      // does not, B leaves now, while A stays active and remains queued until its flag is cleared.
      if (menu->keep != 0 && keepQueue_.append(menu)) continue;
      active_.remove(menu);
    }
    menu->active = 0;
  }
  // Copied after the loop, which still walks deactiveQueue_. Handled requests vanish and the kept
  // ones carry over.
  deactiveQueue_ = keepQueue_;
  keepQueue_.clear();

  // Runs after the closings, so their places are free: with a full list, one menu can close and
  // another open in the same frame. A menu that is already active gets no second entry, but
  // activate is called again.
  for (GuiMenu* menu : activeQueue_) {
    if (!active_.contains(menu) && !active_.append(menu)) {
      nutmeg::NmLogError("[mkgui] the active list is full (%d menus): %s is not activated", GuiMenuQueue::kCapacity,
                         menu->getId().text);
      continue;
    }
    menu->activate();
  }
  // New menus were added at the end, so the priority order has to be restored before the next
  // frame walks the list.
  sortActiveMenus();
  activeQueue_.clear();

  focusManager_->postUpdate();
  // Comes last, because the steps above still read this frame's keys and pad buttons.
  touchManager_->clearFrameValues();
}

void GuiManager::setScreenRect(int32_t width, int32_t height, int32_t originX, int32_t originY) {
  // A 0 x 0 screen has no orientation, so landscape_ keeps its value and no orientation switch
  // results from it.
  if (width != 0 || height != 0) {
    landscape_ = height < width ? 1 : 0;
    landscapeSize_ = {std::max(width, height), std::min(width, height)};
    portraitSize_ = {std::min(width, height), std::max(width, height)};
  } else {
    landscapeSize_ = {0, 0};
    portraitSize_ = {0, 0};
  }
  previousSize_ = size_;
  size_ = {width, height};
  origin_ = {originX, originY};
  touchManager_->setPositionOffset(-originX, -originY);
  if (debugText_) debugText_->setScreen(width, height);
  // The layers are not touched here; update applies the change once no transition is running.
  screenChangePending_ = 1;
}

void GuiManager::applyScreenChange() {
  if (previousSize_ != size_) {
    // Making the two equal means that a later change of orientation alone does not refit again.
    // The loop covers the layers of both orientations, whether their menu is active or not.
    previousSize_ = size_;
    for (const NmRefCounted<GuiMenu>& menu : menus_)
      for (GuiLayerDefinition* definition : {menu->landscapeDefinition, menu->portraitDefinition})
        if (definition != nullptr && definition->layer != nullptr) definition->layer->refit();
  }
  // The instant switch counts only outside own-font mode; otherwise the built-in transition time
  // is used.
  const float switchTime = instantOrientationSwitch_ != 0 && ownFontMode_ == 0 ? 0.0f : builtinIds_->transitionTime;
  if (appliedLandscape_ != landscape_) {
    // The transition needs an active menu with a layout for each orientation; without one there is
    // nothing to switch between.
    const bool bothOrientations = std::any_of(active_.begin(), active_.end(), [](const GuiMenu* menu) {
      return menu->landscapeDefinition != nullptr && menu->portraitDefinition != nullptr;
    });
    if (bothOrientations) transitionManager_->addOrientationTransition(switchTime);
    // A focus that is still usable survives the switch.
    if (!focusManager_->isFocusedNodeFocusable()) focusManager_->pickDefaultFocus();
  }
  if (cursorEnabled_ != 0 && cursor_) cursor_->onScreenSize(size_[0], size_[1]);
  appliedLandscape_ = landscape_;
}

void GuiManager::cancelMultiTouchDrags() {
  // The other nodes holding a touch cancel their interaction at their next update, when they find
  // that the touch manager took the records back.
  if (ownFontMode_ != 0) return;
  // Works on a copy, since cancelling can change the manager's own list during the walk. Below,
  // isRegistered must come before hasTouch, so that a node that has gone is not read.
  std::vector<CollisionNode*> nodes;
  collisionManager_->copyNodes(nodes);
  for (CollisionNode* node : nodes) {
    // A listener told of an earlier cancel may have let this node go.
    if (!collisionManager_->isRegistered(node) || !node->hasTouch()) continue;
    GuiNode* owner = node->getParent();
    // A node without a parent, or whose parent does not ask for the cancel, keeps its touch.
    if (owner == nullptr || !owner->cancelsDragOnMultiTouch(node)) continue;
    node->cancel();
    node->resetState();
  }
}

// ---- fonts ----

void GuiManager::addFont(const NmQID& label, const char* path) {
  // Without a font manager, before create for instance, the call is dropped silently; the other
  // font setters here do the same.
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->addFont(label, path);
}

void GuiManager::addFontFromMemory(const NmQID& label, const uint8_t* data, int32_t size) {
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->addFontFromMemory(label, data, size);
}

void GuiManager::removeFont(const NmQID& label) {
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->removeFont(label);
}

void GuiManager::clearFonts() {
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->clearFonts();
}

NmRefCounted<GuiTextImage> GuiManager::createTextTexture(const NmQID& font, const char* text, int32_t size,
                                                         int32_t outline) {
  if (!fontHolder_ || fontHolder_->fontManager == nullptr) return {};
  // The screen width serves as the maximum width. There is no second font, shadow or blur, and the
  // remaining options are off.
  return fontHolder_->createTextImage(font, NmQID(), text, size, outline, 0, 0, size_[0], 0, 0, 0, 0, 0, 0);
}

void GuiManager::setFontScale(const NmQID& label, float scale) {
  // The scale is stored as the font's line spacing; the glyph size does not change.
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->setLineSpacing(label, scale);
}

void GuiManager::setFontOptionA(uint8_t on) {
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->whiteGlyphs = on;
}

void GuiManager::setFontOptionB(uint8_t on) {
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->logBufferErrors = on;
}

void GuiManager::setOwnFontMode(uint8_t on) {
  // The flag is kept here and in the font manager, and the two have to agree.
  ownFontMode_ = on;
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->ownFontMode = on;
}

void GuiManager::setHashLongIds(uint8_t on) {
  hashLongIds_ = on;
  if (GuiFontManager* fonts = fontHolder_ ? fontHolder_->fontManager : nullptr) fonts->hashLongIds = on;
  // The built-in ids are made again by the new rule. Ids made earlier elsewhere do not change, so
  // switching after menus were loaded leaves names of more than 15 characters with ids that no
  // longer match.
  builtinIds_->build(hashLongIds_ != 0);
}

void GuiManager::applyFontSettings(const char* name) {
  // The argument is used as the data root, not as the name of a font.
  if (fontHolder_) fontHolder_->applyFontSettings(name, language_);
}

void GuiManager::getTextOffset(float* x, float* y) const {
  // Without a font manager x and y are left untouched, so the caller has to give them a value
  // beforehand.
  if (!fontHolder_ || fontHolder_->fontManager == nullptr) return;
  if (x != nullptr) *x = -4.0f;
  if (y != nullptr) *y = -4.0f;
}

// ---- textures ----

void GuiManager::setTexture16Bit(uint8_t on) { textureManager_->texture16Bit = on; }

void GuiManager::setTextureLowMode(uint8_t on) {
  textureLowMode_ = on;
  // Set in both places so that the manager's own flag and the texture manager's agree.
  textureManager_->lowMode = on;
}

void GuiManager::clearResourceCache() {
  if (resourceLoader_) resourceLoader_->clearCache();
}

void GuiManager::retainAllTextures() { textureManager_->retainAll(); }

void GuiManager::releaseRetainedTextures() { textureManager_->releaseRetained(); }

NmRefCounted<GuiTexture> GuiManager::createTexture(const char* path, uint8_t force16Bit) {
  return createTextureEx(path, force16Bit, 0);
}

NmRefCounted<GuiTexture> GuiManager::createTextureEx(const char* path, uint8_t force16Bit, uint8_t noLanguageVariant) {
  // A copy is needed because the path is normalised in place, and the caller's text is const. A
  // null path becomes an empty one.
  std::string normalized = path != nullptr ? path : "";
  GuiFileLayer::access()->normalizePath(normalized.data());
  normalized.resize(std::strlen(normalized.c_str()));
  return CreateTexture(textureManager_.get(), normalized.c_str(), force16Bit != 0, noLanguageVariant != 0);
}

void GuiManager::removeTexture(GuiTexture* texture) { RemoveTexture(textureManager_.get(), texture); }

GuiAtlasInfo* GuiManager::loadAtlasInfo(const char* folder, const char* descriptionFile, const char* imageFile) {
  return textureManager_->loadAtlasInfo(folder, descriptionFile, imageFile);
}

void GuiManager::unloadAtlasInfo(const char* descriptionFile) { textureManager_->unloadAtlasInfo(descriptionFile); }

GuiAtlasCell* GuiManager::findAtlasEntry(const char* imageName) { return textureManager_->findAtlasCell(imageName); }

// The division drops the fraction: 3000000 bytes count as 2.
int64_t GuiManager::getUsedMemoryMB() const { return (textBytes + textureManager_->byteCount()) / 1048576; }

// ---- debug text and dump ----

void GuiManager::setDebugTextEnabled(uint8_t on) {
  debugTextEnabled_ = on;
  // The flag only stops new lines, so the ones already shown are cleared here.
  if (on == 0 && debugText_) debugText_->clear();
}

void GuiManager::printDebugText(const GuiColor& color, const char* format, ...) {
  if (debugTextEnabled_ == 0 || format == nullptr) return;
  // A longer message is cut to 1023 characters and the terminator.
  char buffer[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  const std::string text = GuiText::wideToUtf8(GuiText::ansiToWide(buffer));
  const float rgba[4] = {color.r, color.g, color.b, color.a};
  if (debugText_) debugText_->addLine(fontHolder_.get(), "Common", rgba, text.c_str());
}

void GuiManager::clearDebugText() {
  if (debugText_) debugText_->clear();
}

void GuiManager::dump() {
  using nutmeg::NmLogInfo;
  NmLogInfo("-- start gui dump --");
  if (nutmeg::NmOsMemorySpace::current() != nullptr)
    NmLogInfo("memory(nutmeg) : %d %lld", nutmeg::NmOsMemorySpace::blockCount(),
              static_cast<long long>(nutmeg::NmOsMemorySpace::byteCount()));
  NmLogInfo("layer count %d", int32_t(layers_.size()));
  for (size_t i = 0; i < layers_.size(); ++i) NmLogInfo(" layer[%d] : %s", int32_t(i), layers_[i]->getId().text);
  NmLogInfo("resident layer count %d", int32_t(residentLayers_.size()));
  for (size_t i = 0; i < residentLayers_.size(); ++i) NmLogInfo(" layer[%d] : %s", int32_t(i), residentLayers_[i].text);
  NmLogInfo("menu count %d", int32_t(menus_.size()));
  for (size_t i = 0; i < menus_.size(); ++i)
    NmLogInfo(" menu[%d] : %s %d", int32_t(i), menus_[i]->getId().text, int32_t(menus_[i]->resident));
  NmLogInfo("resident menu count %d", int32_t(residentMenus_.size()));
  for (size_t i = 0; i < residentMenus_.size(); ++i) NmLogInfo(" menu[%d] : %s", int32_t(i), residentMenus_[i].text);
  // The first format takes the count, the second an index and a name. Each queued menu is read
  // through its bare pointer, so the queues must hold live menus here too.
  const auto queue = [](const GuiMenuQueue& menus, const char* countFormat, const char* entryFormat) {
    NmLogInfo(countFormat, menus.count);
    for (int32_t i = 0; i < menus.count; ++i) NmLogInfo(entryFormat, i, menus.items[size_t(i)]->getId().text);
  };
  queue(active_, "active menu count %d", " active menu[%d] : %s");
  queue(deactiveQueue_, "deactive queue count %d", " deactive queue[%d] : %s");
  // This queue and the next are left out of the dump when empty.
  if (keepQueue_.count > 0) queue(keepQueue_, "keep queue count %d", " keep queue[%d] : %s");
  if (activeQueue_.count > 0) queue(activeQueue_, "active queue count %d", " active queue[%d] : %s");
  if (componentManager_) componentManager_->dump();
  NmLogInfo("transition queue count %d", transitionManager_->queueCount());
  NmLogInfo("transition list count %d", transitionManager_->listCount());
  NmLogInfo("collision count %d", collisionManager_->nodeCount());
  NmLogInfo("focus collision count[system] %d", int32_t(focusManager_->systemCandidates.size()));
  NmLogInfo("focus collision count[user] %d", int32_t(focusManager_->userCandidates.size()));
  NmLogInfo("focus stack count %d", int32_t(focusManager_->focusStack.size()));
  NmLogInfo("focus widget count %d", int32_t(focusManager_->focusWidgets.size()));
  textureManager_->dump();
  NmLogInfo("-- end gui dump --");
}

void GuiManager::sortActiveMenus() {
  // An insertion sort: stable, and at most 20 menus need no buffer (a stable sort of the library takes
  // one from the heap every frame).
  GuiMenu** items = active_.items.data();
  for (int32_t i = 1; i < active_.count; ++i) {
    GuiMenu* menu = items[i];
    int32_t at = i;
    // Lower priorities come first, and the strict comparison stops at an equal one: 5, 2, 5
    // becomes 2, 5, 5 with the first 5 still ahead of the second.
    for (; at > 0 && menu->priority < items[at - 1]->priority; --at) items[at] = items[at - 1];
    items[at] = menu;
  }
}

void GuiManager::logActiveMenus() {
  // Sorts the real list, not a copy, so logging can change the order in which the menus are
  // updated.
  sortActiveMenus();
  static constexpr const char* kRule = "------------------------------------";
  nutmeg::NmLogInfo("%s", kRule);
  for (GuiMenu* menu : active_) nutmeg::NmLogInfo("name : %s, priority: %d", menu->getId().text, menu->getPriority());
  nutmeg::NmLogInfo("%s", kRule);
}

// ---- input and focus ----

void GuiManager::clearExclusiveCollision() { collisionManager_->clearExclusive(); }

void GuiManager::setTouchDisabled(uint8_t disabled) {
  // Touch cannot be switched off while a node has captured it, and the request is dropped, not
  // kept for later. Switching it on goes through regardless.
  if (disabled != 0 && collisionManager_->hasCapturedNode()) return;
  touchManager_->setDisabled(disabled);
}

void GuiManager::setCollisionOption(uint8_t on) { collisionManager_->idRecording = on; }

NmQID GuiManager::getPressedCollisionId() const {
  return collisionManager_ ? collisionManager_->pressedId : NmQID();
}

void GuiManager::setCursor(uint8_t enable, std::shared_ptr<GuiCursor> cursor) {
  cursor_ = std::move(cursor);
  cursorEnabled_ = enable;
}

uint8_t GuiManager::isFocusEnabled() const { return focusManager_->isEnabled() ? 1 : 0; }

void GuiManager::setFocusEnabled(uint8_t enable) {
  focusManager_->setEnabled(enable != 0);
  // Switching focus off hides the cursor; switching it on does not show it here.
  if (enable == 0 && cursorEnabled_ != 0 && cursor_) cursor_->hide(false);
}

void GuiManager::refreshFocus() {
  // A focus that can still be used is kept, whereas resetFocus starts over regardless.
  if (!focusManager_->hasFocus() || !focusManager_->isFocusedNodeFocusable()) focusManager_->resetFocus();
}

void GuiManager::resetFocus() { focusManager_->resetFocus(); }

void GuiManager::pushFocus(const GuiFocusEntry& entry) { focusManager_->pushFocus(entry); }

void GuiManager::setFocus(const GuiFocusEntry& entry) { focusManager_->setFocus(entry); }

void GuiManager::popFocus() { focusManager_->popFocus(); }

void GuiManager::pushFocusWidget(IGuiFacet* widget) { focusManager_->pushWidget(widget); }

void GuiManager::removeFocusWidget(IGuiNode* node) { focusManager_->removeWidget(node); }

void GuiManager::leaveFocusWidgetState() { focusManager_->leaveWidgetState(); }

void GuiManager::moveFocusToPoint(const GuiPointerRecord& record) { focusManager_->enterPointerMode(record); }

void GuiManager::restoreFocusFlags() { focusManager_->restoreFlags(); }

void GuiManager::addUserFocusCollision(IGuiNode* node) { focusManager_->addUserCandidate(node); }

void GuiManager::clearUserFocusCollisions() { focusManager_->userCandidates.clear(); }

// Points into the focus manager's own data, so the values change with it and the pointer must not
// outlive the manager.
const float* GuiManager::getFocusCursorTarget() const { return focusManager_->cursorTarget.data(); }

}  // namespace mk::gui
