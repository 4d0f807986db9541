/*
 * Declares the object that runs one GUI context, the abstract interface the application calls it
 * through and the small value types they share. Calls come in through the interface; small options
 * are stored directly in the object, while menus, layers, textures, fonts, input and focus are
 * handled by parts it owns and hands out as borrowed pointers. Construction has two stages,
 * because some of those parts appear only in create(), and release() ends the object's life. A
 * menu that opens or closes is queued first and joins or leaves the active list later. A new
 * screen size is also recorded first and laid out by a later update, so both kinds of change have
 * a waiting state.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guisystem.h"
#include "gui/input/guifocusmanager.h"
#include "gui/menu/guitexturemanager.h"
#include "gui/nodes/propertyreader.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/text/guitextimage.h"

namespace mk::gui {

// Forward declarations are enough here because the inline code only stores, returns or compares
// pointers to these types. Code that calls into one of them has to include its own header.
class ElementGenerator;
class GeneralComponentManager;
class GuiAtlasInfo;
class GuiBuiltinIds;
class GuiCollisionManager;
class GuiCursor;
class GuiDebugText;
class GuiFontHolder;
class GuiLayer;
class GuiMenu;
class GuiResourceLoader;
class GuiTouchManager;
class GuiTransitionManager;
class IGuiBehavior;
class IGuiNode;
class IGuiFacet;
struct GuiAtlasCell;

// A 4 x 4 matrix, row-vector convention (a point p maps to p x M).
using GuiMatrix = std::array<float, 16>;

// The starting value of the view-projection and projection matrices: a point multiplied by it
// comes out unchanged. The colour matrices do not start from it but from all zeros.
inline constexpr GuiMatrix kGuiIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A default-made colour is opaque white, so GuiColor{} is visible and not transparent black.
struct GuiColor {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
};

// Draws the content of an image node in external mode into its destination rectangle (x0, y0, x1, y1)
// with the manager's view-projection.
using GuiExternalImageDrawCallback = std::function<void(const float* rect, const float* viewProjection)>;
// The size of the external content.
using GuiExternalImageSizeCallback = std::function<void(int32_t* width, int32_t* height)>;

// A font the manager registers itself in own-font mode: its label and its file under
// "<data root>/font/".
struct GuiOwnFont {
  std::string label;
  std::string file;
};

// The menus of a manager that update and draw, or wait to enter or leave that list: 20 at most.
struct GuiMenuQueue {
  // The storage is an array inside the object, so append needs no heap memory but can fail. Its
  // result has to be looked at: the 21st menu is refused.
  static constexpr int32_t kCapacity = 20;

  bool contains(const GuiMenu* menu) const;
  // False when the queue is full.
  bool append(GuiMenu* menu);
  // Removes every entry of the menu, keeping the order of the others.
  void remove(const GuiMenu* menu);
  // Only the count is reset. The old pointers stay in the array but lie outside begin() to end(),
  // so loops no longer reach them.
  void clear() { count = 0; }
  // begin() and end() let a range-based for loop walk the queue. Such a loop reads end() once at
  // its start, so the queue must not change inside it: with 3 entries and one removed during the
  // loop, the loop still visits slot 2, which is no longer part of the queue. Walk a copy of the
  // queue when the loop body may append or remove.
  GuiMenu* const* begin() const { return items.data(); }
  GuiMenu* const* end() const { return items.data() + count; }

  // Plain pointers that keep no menu alive. A menu has to be taken out before its last reference
  // goes, or the entry points at a destroyed object.
  std::array<GuiMenu*, kCapacity> items{};
  // Entries 0 to count - 1 are in use, and count stays between 0 and kCapacity. A count of 0 makes
  // begin() equal end(), so an empty queue needs no special case in a loop.
  int32_t count = 0;
};

// One GUI context as the application sees it, in the order of its operations.
class IGuiManager {
public:
  // The order of these virtual functions fixes their slots in the virtual table. Inserting or
  // moving one means that everything calling through the interface has to be rebuilt together with
  // the manager.
  virtual GuiTransitionManager* getTransitionManager() = 0;
  virtual GuiTouchManager* getTouchManager() = 0;
  // Borrowed; null detaches it.
  virtual void setBehavior(IGuiBehavior* behavior) = 0;
  virtual void reset() = 0;
  virtual GuiMenu* loadMenu(const char* name) = 0;
  virtual GuiMenu* loadMenuOnly(const char* name) = 0;
  virtual GuiMenu* loadMenuFromLayerPath(const nutmeg::NmQID& id, const char* path) = 0;
  virtual void unloadMenu(const nutmeg::NmQID& id) = 0;
  virtual GuiMenu* findMenu(const nutmeg::NmQID& id) const = 0;
  virtual void setOtherMenusEnabled(const nutmeg::NmQID& id, uint8_t enable, uint8_t hideBit) = 0;
  virtual void draw(uint32_t pass, const float* viewProjection) = 0;
  virtual void initialize(const char* dataRoot, int32_t width, int32_t height) = 0;
  virtual void terminate() = 0;
  virtual void setRootPath(const char* path) = 0;
  virtual const std::string& getRootPath() const = 0;
  virtual void setTexture16Bit(uint8_t on) = 0;
  virtual void setUserFlagA(uint8_t on) = 0;
  virtual uint8_t getUserFlagA() const = 0;
  virtual void setInstantOrientationSwitch(uint8_t on) = 0;
  virtual uint8_t getInstantOrientationSwitch() const = 0;
  virtual void addFont(const nutmeg::NmQID& label, const char* path) = 0;
  virtual void addFontFromMemory(const nutmeg::NmQID& label, const uint8_t* data, int32_t size) = 0;
  virtual void removeFont(const nutmeg::NmQID& label) = 0;
  virtual void clearFonts() = 0;
  virtual nutmeg::NmRefCounted<GuiTextImage> createTextTexture(const nutmeg::NmQID& font, const char* text,
                                                               int32_t size, int32_t outline) = 0;
  virtual void setKeyPadInputEnabled(uint8_t on) = 0;
  virtual uint8_t isKeyPadInputEnabled() const = 0;
  virtual void clearResourceCache() = 0;
  virtual void retainAllTextures() = 0;
  virtual void releaseRetainedTextures() = 0;
  virtual nutmeg::NmRefCounted<GuiTexture> createTexture(const char* path, uint8_t force16Bit) = 0;
  virtual void removeTexture(GuiTexture* texture) = 0;
  virtual GuiAtlasInfo* loadAtlasInfo(const char* folder, const char* descriptionFile, const char* imageFile) = 0;
  virtual void unloadAtlasInfo(const char* descriptionFile) = 0;
  virtual GuiAtlasCell* findAtlasEntry(const char* imageName) = 0;
  virtual float computeFitScale(int32_t designWidth, int32_t designHeight) const = 0;
  virtual std::array<float, 4> computeAnchoredPosition(const float* position, float offset, int32_t designWidth,
                                                       int32_t designHeight, uint32_t anchor) const = 0;
  virtual void dump() = 0;
  virtual void unloadNonResidentMenus() = 0;
  virtual GuiMenu* loadResidentMenu(const char* name) = 0;
  virtual uint8_t getUserFlagC() const = 0;
  virtual void setUserFlagC(uint8_t on) = 0;
  virtual void setHashLongIds(uint8_t on) = 0;
  virtual nutmeg::NmQID makeId(const char* name) const = 0;
  virtual void setDebugTextEnabled(uint8_t on) = 0;
  // The attribute counts the hidden this pointer as argument 1, so color is 2, format is 3 and the
  // values to print start at 4. If a parameter is added before format, both numbers have to move
  // with it, or the compiler checks the wrong arguments.
  virtual void printDebugText(const GuiColor& color, const char* format, ...)
      __attribute__((format(printf, 3, 4))) = 0;
  virtual void clearDebugText() = 0;
  virtual GuiColor getDebugTextColor() const = 0;
  virtual uint8_t getUserFlagD() const = 0;
  virtual void setUserFlagD(uint8_t on) = 0;
  virtual void setFontScale(const nutmeg::NmQID& label, float scale) = 0;
  virtual void setAspectLimits(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual void clearExclusiveCollision() = 0;
  virtual void setTextureLowMode(uint8_t on) = 0;
  virtual uint8_t getTextureLowMode() const = 0;
  virtual void setTouchDisabled(uint8_t disabled) = 0;
  virtual std::array<int32_t, 4> getContentScreenRect() const = 0;
  virtual void setButtonClickCallback(GuiButtonClickCallback callback) = 0;
  virtual void setClickOrderOption(uint8_t on) = 0;
  virtual void setCollisionOption(uint8_t on) = 0;
  virtual nutmeg::NmQID getPressedCollisionId() const = 0;
  virtual void setTextOption(uint8_t on) = 0;
  virtual void setKeepProjectionAspect(uint8_t on) = 0;
  virtual uint8_t isPointerTarget() const = 0;
  virtual void setPointerTarget(uint8_t on) = 0;
  virtual int32_t isLandscape() const = 0;
  virtual void setLetterboxCheck(uint8_t on) = 0;
  virtual void setFontOptionA(uint8_t on) = 0;
  virtual int64_t getUsedMemoryMB() const = 0;
  virtual void setScrollOption(uint8_t on) = 0;
  virtual void setOwnFontMode(uint8_t on) = 0;
  virtual void setLanguage(int32_t language) = 0;
  // The cursor comes by value as a shared pointer, so the manager can keep its own share and the
  // caller is free to drop or move in its own.
  virtual void setCursor(uint8_t enable, std::shared_ptr<GuiCursor> cursor) = 0;
  virtual uint8_t isFocusEnabled() const = 0;
  virtual void setFocusEnabled(uint8_t enable) = 0;
  virtual void refreshFocus() = 0;
  virtual void resetFocus() = 0;
  virtual void pushFocus(const GuiFocusEntry& entry) = 0;
  virtual void setFocus(const GuiFocusEntry& entry) = 0;
  virtual void popFocus() = 0;
  virtual void pushFocusWidget(IGuiFacet* widget) = 0;
  virtual void removeFocusWidget(IGuiNode* node) = 0;
  virtual void leaveFocusWidgetState() = 0;
  virtual void moveFocusToPoint(const GuiPointerRecord& record) = 0;
  virtual void restoreFocusFlags() = 0;
  virtual void addUserFocusCollision(IGuiNode* node) = 0;
  virtual void clearUserFocusCollisions() = 0;
  virtual const float* getFocusCursorTarget() const = 0;
  virtual void setSpareValue(int32_t value) = 0;
  virtual void setColorFilterMode(int32_t mode) = 0;
  virtual int32_t getColorFilterMode() const = 0;
  virtual GuiMatrix getColorFilterMatrix() const = 0;
  virtual void setMultiTouchAllowed(uint8_t on) = 0;
  virtual void applyFontSettings(const char* name) = 0;
  virtual void setExternalImageDrawCallback(GuiExternalImageDrawCallback callback) = 0;
  virtual void setExternalImageSizeCallback(GuiExternalImageSizeCallback callback) = 0;
  virtual void setFontOptionB(uint8_t on) = 0;
  virtual void setCancelOnMultiTouch(uint8_t on) = 0;
  virtual void getTextOffset(float* x, float* y) const = 0;
  // Virtual, so that destroying a manager through an interface pointer also runs the destructor of
  // the class behind it.
  virtual ~IGuiManager() = default;
};

// One GUI context: its menus and layers, the services they use (textures, fonts, input, focus,
// transitions, components) and the screen geometry they are laid out for. Nodes and menus read its
// geometry and option bytes, so it is also the GUI's settings object. Made and released by the GUI
// system.
class GuiManager : public nutmeg::NmMemoryObjectAttrT<IGuiManager> {
public:
  GuiManager();
  // Defined out of line because the owned parts are unique_ptr members and several of their types
  // are only forward-declared here. The definition has to stand where those types are complete; a
  // destructor defaulted in this header would not compile for a file that lacks their headers.
  ~GuiManager() override;

  GuiTransitionManager* getTransitionManager() override { return transitionManager_.get(); }
  GuiTouchManager* getTouchManager() override { return touchManager_.get(); }
  // Stores the pointer and nothing more, so the behavior has to outlive its use here. Detach it
  // with null before destroying it.
  void setBehavior(IGuiBehavior* behavior) override { behavior_ = behavior; }
  void reset() override;
  GuiMenu* loadMenu(const char* name) override;
  GuiMenu* loadMenuOnly(const char* name) override;
  GuiMenu* loadMenuFromLayerPath(const nutmeg::NmQID& id, const char* path) override;
  void unloadMenu(const nutmeg::NmQID& id) override;
  // A plain pointer carries no reference of its own. Treat the result as good only while the menu
  // stays loaded, and look it up again by id after an unload.
  GuiMenu* findMenu(const nutmeg::NmQID& id) const override;
  void setOtherMenusEnabled(const nutmeg::NmQID& id, uint8_t enable, uint8_t hideBit) override;
  void draw(uint32_t pass, const float* viewProjection) override;
  void initialize(const char* dataRoot, int32_t width, int32_t height) override;
  void terminate() override;
  // Null becomes the empty string, since assigning a null character pointer to std::string is
  // undefined. The text is copied, so the caller's buffer may go away afterwards.
  void setRootPath(const char* path) override { dataRoot_ = path != nullptr ? path : ""; }
  // Refers to the member itself, so a later setRootPath changes what the caller sees. Copy the
  // string if the earlier root is still needed.
  const std::string& getRootPath() const override { return dataRoot_; }
  void setTexture16Bit(uint8_t on) override;
  // The one-line byte setters store the value as given and do not reduce it to 0 or 1: after
  // setUserFlagA(2), getUserFlagA() gives 2. Test such options against zero, not for equality with
  // 1.
  void setUserFlagA(uint8_t on) override { userFlagA_ = on; }
  uint8_t getUserFlagA() const override { return userFlagA_; }
  void setInstantOrientationSwitch(uint8_t on) override { instantOrientationSwitch_ = on; }
  uint8_t getInstantOrientationSwitch() const override { return instantOrientationSwitch_; }
  void addFont(const nutmeg::NmQID& label, const char* path) override;
  void addFontFromMemory(const nutmeg::NmQID& label, const uint8_t* data, int32_t size) override;
  void removeFont(const nutmeg::NmQID& label) override;
  void clearFonts() override;
  nutmeg::NmRefCounted<GuiTextImage> createTextTexture(const nutmeg::NmQID& font, const char* text, int32_t size,
                                                       int32_t outline) override;
  void setKeyPadInputEnabled(uint8_t on) override { keyPadInput_ = on; }
  uint8_t isKeyPadInputEnabled() const override { return keyPadInput_; }
  void clearResourceCache() override;
  void retainAllTextures() override;
  void releaseRetainedTextures() override;
  nutmeg::NmRefCounted<GuiTexture> createTexture(const char* path, uint8_t force16Bit) override;
  void removeTexture(GuiTexture* texture) override;
  GuiAtlasInfo* loadAtlasInfo(const char* folder, const char* descriptionFile, const char* imageFile) override;
  void unloadAtlasInfo(const char* descriptionFile) override;
  GuiAtlasCell* findAtlasEntry(const char* imageName) override;
  float computeFitScale(int32_t designWidth, int32_t designHeight) const override;
  std::array<float, 4> computeAnchoredPosition(const float* position, float offset, int32_t designWidth,
                                               int32_t designHeight, uint32_t anchor) const override;
  void dump() override;
  void unloadNonResidentMenus() override;
  GuiMenu* loadResidentMenu(const char* name) override;
  uint8_t getUserFlagC() const override { return userFlagC_; }
  void setUserFlagC(uint8_t on) override { userFlagC_ = on; }
  void setHashLongIds(uint8_t on) override;
  nutmeg::NmQID makeId(const char* name) const override;
  void setDebugTextEnabled(uint8_t on) override;
  // format has to stay the last named parameter and a plain pointer: va_start needs the parameter
  // just before the ellipsis, and a reference such as color is not allowed in that place.
  void printDebugText(const GuiColor& color, const char* format, ...) override
      __attribute__((format(printf, 3, 4)));
  void clearDebugText() override;
  // A constant answer, opaque white from the defaults of GuiColor. It does not follow the color
  // given to printDebugText.
  GuiColor getDebugTextColor() const override { return {}; }
  uint8_t getUserFlagD() const override { return userFlagD_; }
  void setUserFlagD(uint8_t on) override { userFlagD_ = on; }
  void setFontScale(const nutmeg::NmQID& label, float scale) override;
  void setAspectLimits(int32_t a, int32_t b, int32_t c, int32_t d) override;
  void clearExclusiveCollision() override;
  void setTextureLowMode(uint8_t on) override;
  uint8_t getTextureLowMode() const override { return textureLowMode_; }
  void setTouchDisabled(uint8_t disabled) override;
  std::array<int32_t, 4> getContentScreenRect() const override;
  // Taken by value and moved into place, so a caller that passes a temporary pays for no extra
  // copy. The earlier callback is replaced, not chained.
  void setButtonClickCallback(GuiButtonClickCallback callback) override { buttonClickCallback_ = std::move(callback); }
  void setClickOrderOption(uint8_t on) override { clickOrderOption_ = on; }
  void setCollisionOption(uint8_t on) override;
  nutmeg::NmQID getPressedCollisionId() const override;
  void setTextOption(uint8_t on) override { textOption_ = on; }
  void setKeepProjectionAspect(uint8_t on) override { keepProjectionAspect_ = on; }
  uint8_t isPointerTarget() const override { return pointerTarget_; }
  void setPointerTarget(uint8_t on) override { pointerTarget_ = on; }
  int32_t isLandscape() const override { return landscape_; }
  void setLetterboxCheck(uint8_t on) override { letterboxCheck_ = on; }
  void setFontOptionA(uint8_t on) override;
  int64_t getUsedMemoryMB() const override;
  void setScrollOption(uint8_t on) override { scrollOption_ = on; }
  void setOwnFontMode(uint8_t on) override;
  void setLanguage(int32_t language) override { language_ = language; }
  void setCursor(uint8_t enable, std::shared_ptr<GuiCursor> cursor) override;
  uint8_t isFocusEnabled() const override;
  void setFocusEnabled(uint8_t enable) override;
  void refreshFocus() override;
  void resetFocus() override;
  void pushFocus(const GuiFocusEntry& entry) override;
  void setFocus(const GuiFocusEntry& entry) override;
  void popFocus() override;
  void pushFocusWidget(IGuiFacet* widget) override;
  void removeFocusWidget(IGuiNode* node) override;
  void leaveFocusWidgetState() override;
  void moveFocusToPoint(const GuiPointerRecord& record) override;
  void restoreFocusFlags() override;
  void addUserFocusCollision(IGuiNode* node) override;
  void clearUserFocusCollisions() override;
  const float* getFocusCursorTarget() const override;
  void setSpareValue(int32_t value) override { spareValue_ = value; }
  // Accepts any number without a range test and changes no matrix itself. The matrix is obtained
  // separately, through getColorFilterMatrix.
  void setColorFilterMode(int32_t mode) override { colorFilterMode_ = mode; }
  int32_t getColorFilterMode() const override { return colorFilterMode_; }
  GuiMatrix getColorFilterMatrix() const override;
  void setMultiTouchAllowed(uint8_t on) override { multiTouchAllowed_ = on; }
  void applyFontSettings(const char* name) override;
  // Passing an empty function removes the callback. Calling an empty std::function throws
  // std::bad_function_call, so code that draws external content has to test the callback before
  // the call. The size callback below follows the same rule.
  void setExternalImageDrawCallback(GuiExternalImageDrawCallback callback) override {
    externalImageDrawCallback_ = std::move(callback);
  }
  void setExternalImageSizeCallback(GuiExternalImageSizeCallback callback) override {
    externalImageSizeCallback_ = std::move(callback);
  }
  void setFontOptionB(uint8_t on) override;
  // Independent of setMultiTouchAllowed: each writes its own byte, so turning one on leaves the
  // other as it was.
  void setCancelOnMultiTouch(uint8_t on) override { cancelOnMultiTouch_ = on; }
  void getTextOffset(float* x, float* y) const override;

  // Makes the font holder, the component manager and the debug-text overlay (once, from the GUI
  // system).
  void create();
  // Resets, lets the owned parts go and destroys the manager; the destructor's result (0).
  int64_t release();

  // The per-frame update, from the GUI system.
  void update(double seconds);
  // The layer of that name (and folder) already loaded, else the one the resource loader reads; null
  // when it cannot be read.
  GuiLayer* loadLayer(const char* name, const char* folder, bool loadOnly);
  nutmeg::NmRefCounted<GuiTexture> createTextureEx(const char* path, uint8_t force16Bit, uint8_t noLanguageVariant);
  // The id of a layer name: a final ".gut", ".gutb" or ".xml" is cut first.
  nutmeg::NmQID makeLayerId(const char* name) const;
  void setScreenRect(int32_t width, int32_t height, int32_t originX, int32_t originY);
  // Lays the menus out for the screen set last (in the first update that finds no transition running).
  void applyScreenChange();
  // A second finger cancelled the touches: drags of scroll views that ask for it end.
  void cancelMultiTouchDrags();
  // The copying forms suit a caller that runs the callback while it might be replaced: the copy
  // keeps its callable alive even if the callback installs a new one. The reference forms further
  // down cost no copy, but they name the member, whose content changes with the next set call.
  GuiExternalImageDrawCallback copyExternalImageDrawCallback() const { return externalImageDrawCallback_; }
  GuiExternalImageSizeCallback copyExternalImageSizeCallback() const { return externalImageSizeCallback_; }
  const GuiExternalImageDrawCallback& externalImageDrawCallback() const { return externalImageDrawCallback_; }
  const GuiExternalImageSizeCallback& externalImageSizeCallback() const { return externalImageSizeCallback_; }
  const GuiButtonClickCallback& getButtonClickCallback() const { return buttonClickCallback_; }

  // Fitting, projection, drawing and present.
  void present(uint8_t drawBars, int32_t r, int32_t g, int32_t b, int32_t a);
  void applyColorMatrix(const float* colorMatrix) const;
  GuiMatrix makeLookAtViewProjection(float offsetX, float offsetY, float eyeX, float eyeY, float eyeZ, uint8_t apply);
  bool isLetterboxed() const;
  // Logs the active menus in priority order.
  void logActiveMenus();

  // The fonts of own-font mode.
  const std::vector<GuiOwnFont>& ownFonts() const { return ownFonts_; }
  // Replaces the whole list, the three default fonts included, so a caller that wants to keep
  // those has to pass them again. References to entries obtained from ownFonts() earlier are no
  // longer valid afterwards.
  void setOwnFonts(std::vector<GuiOwnFont> fonts) { ownFonts_ = std::move(fonts); }

  // Queues the menu to enter the active list (a menu that starts opening) or to leave it (a menu whose
  // close finished). A full queue refuses the menu with an error line: false.
  bool queueActive(GuiMenu* menu);
  bool queueDeactive(GuiMenu* menu);

  // The owned parts.
  GuiCollisionManager* getCollisionManager() const { return collisionManager_.get(); }
  GuiFocusManager* getFocusManager() const { return focusManager_.get(); }
  GuiTextureManager* getTextureManager() const { return textureManager_.get(); }
  GuiResourceLoader* getResourceLoader() const { return resourceLoader_.get(); }
  GuiBuiltinIds* getBuiltinIds() const { return builtinIds_.get(); }
  GeneralComponentManager* getComponentManager() const { return componentManager_.get(); }
  // Null between construction and create(), as are the component manager and the debug text. The
  // parts made by the constructor do not have this gap.
  GuiFontHolder* getFontHolder() const { return fontHolder_.get(); }
  GuiDebugText* getDebugText() const { return debugText_.get(); }
  ElementGenerator* getElementGenerator() const { return elementGenerator_.get(); }
  // The kind is used directly as the array index, so its numeric value has to lie in 0 to
  // kGuiPropertyReaderCount - 1. A new kind needs the count raised with it.
  PropertyReader* getPropertyReader(GuiPropertyReaderKind kind) const {
    return propertyReaders_[size_t(kind)].get();
  }
  IGuiBehavior* getBehavior() const { return behavior_; }
  // Returns a reference to the member, which adds no share. Copy the shared pointer to keep the
  // cursor alive across a later setCursor.
  const std::shared_ptr<GuiCursor>& getCursor() const { return cursor_; }
  bool isCursorEnabled() const { return cursorEnabled_ != 0; }

  // The lists.
  const std::vector<nutmeg::NmRefCounted<GuiMenu>>& menus() const { return menus_; }
  const std::vector<nutmeg::NmRefCounted<GuiLayer>>& layers() const { return layers_; }
  const GuiMenuQueue& activeMenus() const { return active_; }
  const GuiMenuQueue& activeQueue() const { return activeQueue_; }
  const GuiMenuQueue& deactiveQueue() const { return deactiveQueue_; }
  const GuiMenuQueue& keepQueue() const { return keepQueue_; }
  // Holds ids and not references, so being listed here does not by itself keep a menu alive. Get
  // the object through findMenu.
  const std::vector<nutmeg::NmQID>& residentMenus() const { return residentMenus_; }
  const std::vector<nutmeg::NmQID>& residentLayers() const { return residentLayers_; }
  // The scratch array of one collected node class.
  std::vector<void*>& scratchArray(int32_t index) { return scratch_[size_t(index)]; }

  // Geometry and options that nodes read.
  const std::string& systemRoot() const { return systemRoot_; }
  // A separate string from the data root: changing one leaves the other alone.
  void setSystemRoot(const std::string& root) { systemRoot_ = root; }
  // Element 0 of the size pair is the width and element 1 the height.
  int32_t width() const { return size_[0]; }
  int32_t height() const { return size_[1]; }
  const std::array<int32_t, 2>& screenSize() const { return size_; }
  const std::array<int32_t, 2>& previousSize() const { return previousSize_; }
  const std::array<int32_t, 2>& portraitSize() const { return portraitSize_; }
  const std::array<int32_t, 2>& landscapeSize() const { return landscapeSize_; }
  const std::array<int32_t, 2>& origin() const { return origin_; }
  const std::array<int32_t, 2>& viewportOffset() const { return viewportOffset_; }
  void setViewportOffset(int32_t x, int32_t y) { viewportOffset_ = {x, y}; }
  // Kept apart from the value isLandscape() returns, so the two can differ for a time. Both start
  // at 1.
  int32_t appliedLandscape() const { return appliedLandscape_; }
  int32_t orientationLock() const { return orientationLock_; }
  const std::array<int32_t, 2>& aspectLimits() const { return aspectLimits_; }
  const std::array<float, 2>& aspectPair() const { return aspectPair_; }
  const std::array<float, 4>& projectionParams() const { return projectionParams_; }
  const GuiMatrix& grayMatrix() const { return grayMatrix_; }
  // A reference to the live matrix, which shows later changes. Copy it when one frame's value has
  // to survive.
  const GuiMatrix& viewProjection() const { return viewProjection_; }
  const GuiMatrix& projection() const { return projection_; }
  int32_t getLanguage() const { return language_; }
  int32_t getSpareValue() const { return spareValue_; }
  // The one data member outside the private section, so other code can read and change it
  // directly, with no setter to go through. It starts at 0.
  int64_t textBytes = 0;

  uint8_t isScreenChangePending() const { return screenChangePending_; }
  uint8_t getLayerPathLoading() const { return layerPathLoading_; }
  // A plain switch that does not count nested uses: after two calls with 1, a single call with 0
  // turns it off. A caller that may run inside another should save the earlier value and put it
  // back. setRenderTargetPass behaves the same way.
  void setLayerPathLoading(uint8_t on) { layerPathLoading_ = on; }
  uint8_t getOwnFontMode() const { return ownFontMode_; }
  uint8_t getHashLongIds() const { return hashLongIds_; }
  uint8_t isDebugTextEnabled() const { return debugTextEnabled_; }
  uint8_t isActive() const { return activeByte_; }
  void setActive(uint8_t on) { activeByte_ = on; }
  uint8_t getClickOrderOption() const { return clickOrderOption_; }
  uint8_t getTextOption() const { return textOption_; }
  uint8_t getKeepProjectionAspect() const { return keepProjectionAspect_; }
  uint8_t getLetterboxCheck() const { return letterboxCheck_; }
  // Has no setter, so the byte can be changed only by the manager's own methods. To callers it is
  // a report, not an option.
  uint8_t isBackConsumed() const { return backConsumed_; }
  uint8_t getScrollOption() const { return scrollOption_; }
  uint8_t isRenderTargetPass() const { return renderTargetPass_; }
  void setRenderTargetPass(uint8_t on) { renderTargetPass_ = on; }
  uint8_t isMultiTouchAllowed() const { return multiTouchAllowed_; }
  uint8_t getCancelOnMultiTouch() const { return cancelOnMultiTouch_; }

  // Gives the size of scratch_ and the upper bound for scratchArray. Raise it here when another
  // collected class needs an array.
  static constexpr int32_t kScratchArrayCount = 16;

private:
  GuiMenu* loadMenuNamed(const char* name, const char* logFormat, bool resident, bool loadOnly);
  void registerMenu(GuiMenu* menu, bool loadOnly);
  // Needed before a menu is let go, because the queues hold plain pointers that would otherwise
  // outlive it.
  void removeFromQueues(const GuiMenu* menu);
  // By priority, ascending; equal priorities keep their order.
  void sortActiveMenus();
  void releaseMenusAndLayers();
  void replaceComponentManager();
  void fillColorMatrices();

  // Owned parts, in the order the constructor makes them.
  std::unique_ptr<GuiTouchManager> touchManager_;
  std::unique_ptr<GuiFocusManager> focusManager_;
  std::unique_ptr<GuiCollisionManager> collisionManager_;
  std::unique_ptr<GuiBuiltinIds> builtinIds_;
  std::unique_ptr<GuiTextureManager> textureManager_;
  std::unique_ptr<GuiTransitionManager> transitionManager_;
  std::unique_ptr<GuiResourceLoader> resourceLoader_;
  std::unique_ptr<ElementGenerator> elementGenerator_;
  // One reader for each kind, with the kind's numeric value as the index.
  std::array<std::unique_ptr<PropertyReader>, kGuiPropertyReaderCount> propertyReaders_;
  // Made by create.
  std::unique_ptr<GuiFontHolder> fontHolder_;
  std::unique_ptr<GeneralComponentManager> componentManager_;
  std::unique_ptr<GuiDebugText> debugText_;

  std::string dataRoot_;
  std::string systemRoot_;
  // All zeros until filled, and a zero matrix turns every colour into zero. The colour matrices
  // therefore have to be filled before anything is drawn with them.
  GuiMatrix grayMatrix_{};
  std::array<GuiMatrix, 3> filterMatrix_{};
  GuiMatrix viewProjection_ = kGuiIdentity;
  GuiMatrix projection_ = kGuiIdentity;
  std::array<std::vector<void*>, kScratchArrayCount> scratch_;
  // Members are destroyed in reverse order of declaration, so menus and layers still held here go
  // before the parts declared above them. Moving these lists above those parts would let menus be
  // destroyed after the textures, fonts and input services they use.
  std::vector<nutmeg::NmRefCounted<GuiMenu>> menus_;
  // Each queue has its own limit of 20. Menus waiting in activeQueue_ do not yet count against
  // active_, so a menu accepted into the waiting queue still needs a free place in the active list
  // when its turn comes.
  GuiMenuQueue active_;
  GuiMenuQueue activeQueue_;
  GuiMenuQueue deactiveQueue_;
  GuiMenuQueue keepQueue_;
  std::vector<nutmeg::NmRefCounted<GuiLayer>> layers_;
  std::vector<nutmeg::NmQID> residentMenus_;
  std::vector<nutmeg::NmQID> residentLayers_;
  GuiButtonClickCallback buttonClickCallback_;
  GuiExternalImageDrawCallback externalImageDrawCallback_;
  GuiExternalImageSizeCallback externalImageSizeCallback_;
  // Null until the application sets one, so check it before use.
  IGuiBehavior* behavior_ = nullptr;
  int32_t landscape_ = 1;
  int32_t appliedLandscape_ = 1;
  int32_t orientationLock_ = 0;
  std::array<int32_t, 2> origin_{};
  std::array<int32_t, 2> viewportOffset_{};
  std::array<int32_t, 2> aspectLimits_{};
  // Starts as a ratio of 16 to 9, about 1.78, while the integer limits above it start at zero.
  std::array<float, 2> aspectPair_{16.0f, 9.0f};
  std::array<float, 4> projectionParams_{};
  std::array<int32_t, 2> previousSize_{};
  // Zero until a screen size has been given. A floating-point ratio of width to height taken
  // before that would be 0 / 0, which is not a number.
  std::array<int32_t, 2> size_{};
  std::array<int32_t, 2> portraitSize_{};
  std::array<int32_t, 2> landscapeSize_{};
  std::shared_ptr<GuiCursor> cursor_;
  int32_t language_ = 0;
  int32_t colorFilterMode_ = 0;
  int32_t spareValue_ = 0;
  // The defaults, used unless setOwnFonts replaces them. With a data root of "/data", the entry
  // "Common" stands for the file "/data/font/ipagp.ttf".
  std::vector<GuiOwnFont> ownFonts_{{"Common", "ipagp.ttf"}, {"Mincho", "ipamp.ttf"}, {"Gothic", "ipag.ttf"}};

  // Option bytes.
  uint8_t screenChangePending_ = 0;
  // Five of these bytes start on: keyPadInput_, userFlagD_, instantOrientationSwitch_, activeByte_
  // and pointerTarget_. The others start off. A changed default affects each application that does
  // not set the option itself.
  uint8_t keyPadInput_ = 1;
  uint8_t layerPathLoading_ = 0;
  uint8_t userFlagA_ = 0;
  uint8_t userFlagD_ = 1;
  uint8_t instantOrientationSwitch_ = 1;
  uint8_t ownFontMode_ = 0;
  uint8_t hashLongIds_ = 0;
  uint8_t userFlagC_ = 0;
  uint8_t debugTextEnabled_ = 0;
  uint8_t activeByte_ = 1;
  uint8_t textureLowMode_ = 0;
  uint8_t clickOrderOption_ = 0;
  uint8_t textOption_ = 0;
  uint8_t keepProjectionAspect_ = 0;
  uint8_t pointerTarget_ = 1;
  uint8_t letterboxCheck_ = 0;
  uint8_t backConsumed_ = 0;
  uint8_t scrollOption_ = 0;
  uint8_t renderTargetPass_ = 0;
  uint8_t multiTouchAllowed_ = 0;
  uint8_t cursorEnabled_ = 0;
  uint8_t cancelOnMultiTouch_ = 0;
};

}  // namespace mk::gui
