/*
 * Keeps an ordered list of GuiManagers and fans input, updates, drawing and settings out to them.
 * Input goes to every manager's touch manager, update then runs the managers in list order, and
 * draw and present put them on screen, later ones over earlier ones. Language, colour filter mode,
 * root path and cursor are also remembered here, so createManager can hand them to a new manager;
 * other forwarded settings reach just the managers that exist at the time of the call. Pointer
 * hover is the exception to the fan-out and goes to a single manager. The object ends its own life
 * in finalize.
 */
#include "gui/core/guisystem.h"

#include <algorithm>

#include "gui/core/guicursor.h"
#include "gui/core/guicursorbracket.h"
#include "gui/core/guidebugtext.h"
#include "gui/core/guifile.h"
#include "gui/core/guibuiltinids.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem_testing.h"
#include "gui/core/guitextinput.h"
#include "gui/input/guicollisionmanager.h"
#include "gui/input/guifocusmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guiobjectfactory.h"

namespace mk::gui {

namespace {
// Not owning: the GuiSystem constructor sets it and the base class destructor clears it.
GuiSystem* system_s = nullptr;
// Owning: deleted by finalize or when another factory is installed.
GuiObjectFactory* factory_s = nullptr;
}  // namespace

namespace testing {
// Takes ownership of factory and deletes the previous one. A factory installed before initialize
// stays in place, since initialize creates one only when there is none.
void setGuiObjectFactory(GuiObjectFactory* factory) {
  delete factory_s;
  factory_s = factory;
}
}  // namespace testing

// Runs after the GuiSystem destructor body, so instance() still returns the object while the
// managers are being released.
IGuiSystem::~IGuiSystem() { system_s = nullptr; }

GuiSystem* GuiSystem::instance() { return system_s; }

GuiObjectFactory* GuiSystem::objectFactory() { return factory_s; }

GuiSystem::GuiSystem() {
  system_s = this;
  delete webView_;
  webView_ = new GuiWebViewHolder;
}

GuiSystem::~GuiSystem() {
  // Managers are released before the cursor and the web view holder are dropped, so both still
  // exist during their teardown.
  for (GuiManager* manager : managers_) manager->release();
  managers_.clear();
  cursor_.reset();
  delete webView_;
  webView_ = nullptr;
}

void GuiSystem::initialize() {
  GuiFileLayer::initialize();
  if (factory_s == nullptr) factory_s = new GuiObjectFactory;
}

// The object must have been created with new, and no pointer to it may be used afterwards.
// Managers still listed are released by the destructor, after the factory is gone and the file
// layer is shut down, so their teardown must not need either.
void GuiSystem::finalize() {
  delete factory_s;
  factory_s = nullptr;
  GuiFileLayer::shutdown();
  delete this;
}

GuiManager* GuiSystem::newManager() { return new GuiManager; }

GuiManager* GuiSystem::createManager() {
  GuiManager* manager = newManager();
  // create comes before the remembered settings are applied, and the manager joins the list last,
  // so the loops here never meet one that is half set up.
  manager->create();
  manager->setLanguage(language_);
  manager->setColorFilterMode(colorFilterMode_);
  manager->setSystemRoot(rootPath_);
  manager->setCursor(cursorEnabled_, cursor_);
  managers_.push_back(manager);
  return manager;
}

// Returns 0 for a null argument or an already cleared pointer, otherwise the result of release.
// The manager leaves the list and the caller's pointer is cleared before the release, so neither
// refers to it afterwards. One that is not in the list is released all the same.
int64_t GuiSystem::destroyManager(GuiManager** manager) {
  if (manager == nullptr || *manager == nullptr) return 0;
  GuiManager* target = *manager;
  auto found = std::find(managers_.begin(), managers_.end(), target);
  if (found != managers_.end()) managers_.erase(found);
  *manager = nullptr;
  return target->release();
}

// Earlier managers take precedence. Once one reports the back input as consumed, each later one
// gets setKeyUp(-1) before its update: with three managers and the second consuming, only the
// third gets it.
void GuiSystem::update(double seconds) {
  bool blocked = false;
  uint32_t focusBits = 0;
  for (GuiManager* manager : managers_) {
    if (blocked) manager->getTouchManager()->setKeyUp(-1);
    // Bit 0 latches: after one preUpdate returns true, the managers behind it are all passed true.
    if (manager->getFocusManager()->preUpdate((focusBits & 1) != 0)) focusBits |= 1;
    manager->update(seconds);
    if (!blocked) blocked = manager->isBackConsumed() != 0;
  }
}

// Draws and presents one manager at a time, so each one's bars, in opaque black, lie beneath the
// content of the next. Only menus of section 0 appear.
void GuiSystem::drawAllFullScreen(const float* viewProjection) {
  for (GuiManager* manager : managers_) {
    manager->draw(0, viewProjection);
    manager->present(1, 0, 0, 0, 255);
  }
}

void GuiSystem::draw(uint32_t pass, const float* viewProjection) {
  for (GuiManager* manager : managers_) manager->draw(pass, viewProjection);
}

void GuiSystem::present() {
  if (!managers_.empty()) {
    // All but the last manager draw just their cursor and debug text; bars come once, from the
    // last one's present. With three managers, 0 and 1 go through this loop and 2 is presented
    // below.
    for (size_t i = 0; i + 1 < managers_.size(); ++i) {
      GuiManager* manager = managers_[i];
      if (manager->isCursorEnabled() && manager->getCursor() && !manager->getFocusManager()->isSuspended())
        GuiCursorDrawBracket::drawCursor(*manager->getCursor());
      if (GuiDebugText* text = manager->getDebugText()) text->draw();
    }
    managers_.back()->present(presentBars_, presentColor_[0], presentColor_[1], presentColor_[2], presentColor_[3]);
    // The text-entry dialog over everything, in the first manager's screen and font.
    if (GuiTextInputDialog* dialog = GuiTextInputDialog::active()) dialog->draw(managers_.front());
  }

  // The render thread's pump, once a frame after the draw: what the web view and the text entry
  // have for their callers is delivered here, on this thread.
  if (webView_ != nullptr) webView_->pump();
  GuiTextInputDialog::pumpActive();
}

void GuiSystem::setScreenRect(int32_t width, int32_t height, int32_t originX, int32_t originY) {
  for (GuiManager* manager : managers_) manager->setScreenRect(width, height, originX, originY);
}

void GuiSystem::setViewportOffset(int32_t x, int32_t y) {
  for (GuiManager* manager : managers_) manager->setViewportOffset(x, y);
}

// Every manager receives the same event array; precedence between them is settled later, in
// update.
void GuiSystem::setTouch(const GuiInputEvent* events, uint32_t count) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setTouch(events, int32_t(count));
}

void GuiSystem::setMouseWheel(float delta) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setMouseWheel(delta);
}

void GuiSystem::setKeyDown(int32_t code) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setKeyDown(code);
}

void GuiSystem::setKeyUp(int32_t code) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setKeyUp(code);
}

void GuiSystem::setCharInput(int32_t code) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setCharInput(code);
}

void GuiSystem::setPadHold(uint32_t bits) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setPadHold(bits);
}

void GuiSystem::setPadPress(uint32_t bits) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setPadPress(bits);
}

void GuiSystem::setPadRelease(uint32_t bits) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setPadRelease(bits);
}

void GuiSystem::setPadRepeat(uint32_t bits) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setPadRepeat(bits);
}

void GuiSystem::setTouchCount(int32_t count) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setTouchCount(count);
}

void GuiSystem::setMouseMode(uint8_t mode) {
  for (GuiManager* manager : managers_) manager->getTouchManager()->setMouseMode(mode);
}

// Applies to the shared file layer, not to single managers.
void GuiSystem::setFileAccess(IGuiFileAccess* access) { GuiFileLayer::setAccess(access); }

void GuiSystem::setLayerPathLoading(uint8_t enable) {
  for (GuiManager* manager : managers_) manager->setLayerPathLoading(enable);
}

void GuiSystem::setLongPressTime(float seconds) {
  for (GuiManager* manager : managers_) manager->getBuiltinIds()->longPressTime = seconds;
}

void GuiSystem::setActiveManager(GuiManager* active) {
  // Null activates every manager. A pointer that is not in the list deactivates them all.
  for (GuiManager* manager : managers_) manager->setActive(active == nullptr || active == manager ? 1 : 0);
}

void GuiSystem::openWebView(const char* url, GuiWebViewCallback callback) {
  if (webView_ == nullptr) return;
  // The callback is set before opening, so a result can't arrive ahead of its receiver. Results
  // are delivered from the pump in present.
  webView_->setCallback(callback);
  webView_->open(url);
}

void GuiSystem::closeWebView() {
  if (webView_ != nullptr) webView_->close();
}

void GuiSystem::runWebViewScript(const std::string& script) {
  if (webView_ != nullptr) webView_->runScript(script);
}

void GuiSystem::setPresentColor(int32_t r, int32_t g, int32_t b, int32_t a) {
  presentColor_[0] = r;
  presentColor_[1] = g;
  presentColor_[2] = b;
  presentColor_[3] = a;
  // Choosing a colour also turns the bars on for present; drawAllFullScreen uses neither value.
  presentBars_ = 1;
}

bool GuiSystem::isTransitionBusy() const {
  return std::any_of(managers_.begin(), managers_.end(),
                     [](GuiManager* manager) { return manager->getTransitionManager()->isBusy(); });
}

void GuiSystem::setButtonClickCallbackOnAll(GuiButtonClickCallback callback) {
  for (GuiManager* manager : managers_) manager->setButtonClickCallback(callback);
}

int32_t GuiSystem::getUsedMemoryMB() const {
  // Summed in 64 bits and narrowed once at the end.
  int64_t sum = 0;
  for (GuiManager* manager : managers_) sum += manager->getUsedMemoryMB();
  return int32_t(sum);
}

void GuiSystem::setCollisionMode(uint8_t mode) {
  // Any nonzero mode is stored as 1 and zero as -1, so 0 itself is never written.
  for (GuiManager* manager : managers_) manager->getCollisionManager()->mode = mode != 0 ? 1 : -1;
}

void GuiSystem::setLanguage(int32_t language) {
  for (GuiManager* manager : managers_) manager->setLanguage(language);
  language_ = language;
}

void GuiSystem::setColorFilterMode(int32_t mode) {
  for (GuiManager* manager : managers_) manager->setColorFilterMode(mode);
  colorFilterMode_ = mode;
}

// With enable 0 the cursor argument is ignored and the managers get an empty pointer, dropping
// their shares along with this one. cursor_ is updated first because the loop hands out that
// member.
void GuiSystem::setCursor(uint8_t enable, std::shared_ptr<GuiCursor> cursor) {
  if (enable != 0)
    cursor_ = std::move(cursor);
  else
    cursor_.reset();
  for (GuiManager* manager : managers_) manager->setCursor(enable, cursor_);
  cursorEnabled_ = enable;
}

// List order decides when several managers qualify; null means none does.
GuiManager* GuiSystem::firstPointerTarget() const {
  for (GuiManager* manager : managers_)
    if (manager->isPointerTarget() != 0) return manager;
  return nullptr;
}

void GuiSystem::mouseHover(const GuiPointerRecord* record) {
  GuiManager* manager = firstPointerTarget();
  if (manager == nullptr) return;
  GuiCursor* cursor = manager->getCursor().get();
  // Visibility is read before show is called, otherwise the cursor would always seem to have been
  // visible already. If it was hidden, hoverTaken_ becomes 0 and mouseLeave hides it again; if it
  // was visible, hoverTaken_ is 1 and it stays.
  const bool shown = cursor != nullptr && cursor->isVisible();
  if (!shown && cursor != nullptr) cursor->show(false);
  // Only the first hover of a run says who showed the cursor: the pointer is hovered every frame, and
  // by the second frame the cursor this run showed is visible too.
  if (!hovering_) hoverTaken_ = shown ? 1 : 0;
  hovering_ = true;
  // A null record still updates the cursor but leaves the focus where it is.
  if (record != nullptr) manager->moveFocusToPoint(*record);
}

void GuiSystem::mouseLeave() {
  // Cleared before the target lookup, so the next hover starts a new run even if no manager takes
  // the pointer now.
  hovering_ = false;
  GuiManager* manager = firstPointerTarget();
  if (manager == nullptr) return;
  manager->restoreFocusFlags();
  if (hoverTaken_ == 0 && manager->getCursor()) manager->getCursor()->hide(false);
}

}  // namespace mk::gui
