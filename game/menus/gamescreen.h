#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/menus/cautionarea.h"
#include "game/menus/cgviewercontroller.h"
#include "game/menus/saveslotlist.h"
#include "game/menus/uicontroller.h"
#include "game/menus/gallerylist.h"
#include "game/menus/uiscreen.h"
#include "game/menus/uiscreenviewer.h"
#include "game/menus/uititlemenu.h"

namespace brisk::game {

// The base of the game's screen controllers: the feature mask it is made with, the button ids it
// accepts (in the order they are compared) and the language passes its setup runs once its widgets
// are bound.
class GameScreen : public UiScreen {
public:
  // Language passes, run in this order: captions, PC captions, image labels, PC image labels.
  enum LocalizePass : uint8_t {
    kCaptions = 1u << 0,
    kPcCaptions = 1u << 1,
    kImageLabels = 1u << 2,
    kPcImageLabels = 1u << 3,
  };

  GameScreen(UiScreenManager* manager, uint32_t featureMask, uint8_t passes,
             std::initializer_list<const char*> acceptedIds = {});

  // Binds the widgets, then adapts the menu to the game's language.
  void onSetup() override;
  uint32_t featureMask() const override { return featureMask_; }
  // The first accepted id equal to the button's becomes the decided id; other buttons are ignored.
  void onButtonClicked(mk::gui::GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;

  const std::vector<nutmeg::NmQID>& acceptedIds() const { return accepted_; }
  // The language of the image labels: the one the game settled on at start-up ("ja" without a game
  // system), unless set before the setup.
  const std::string& languageCode() const { return language_; }
  void setLanguageCode(std::string code) { language_ = std::move(code); }

protected:
  virtual void bindWidgets() {}
  void localize();

private:
  std::vector<nutmeg::NmQID> accepted_;
  std::string language_;
  uint32_t featureMask_;
  uint8_t passes_;
};

// A screen whose primary listener's click (anywhere on its front layer) decides it with "back": the
// image viewer and the manual.
class BackOnClickScreen : public GameScreen {
public:
  using GameScreen::GameScreen;
  void onClick(mk::gui::CollisionNode* node, int32_t x, int32_t y) override;
};

// The save screen and the load screen: their slot list (every slot, or the used ones) bound to
// "main".
class SaveScreen : public GameScreen {
public:
  explicit SaveScreen(UiScreenManager* manager) : GameScreen(manager, kButtonBehavior, kImageLabels, {"back"}) {}
  UiScreen* asSaveScreen() override { return this; }
  SaveSlotList& slotList() { return slotList_; }

protected:
  void bindWidgets() override { bindWidget(&slotList_, "main"); }

private:
  SaveSlotList slotList_{false};
};

class LoadScreen : public GameScreen {
public:
  explicit LoadScreen(UiScreenManager* manager) : GameScreen(manager, kButtonBehavior, kImageLabels, {"back"}) {}
  UiScreen* asLoadScreen() override { return this; }
  SaveSlotList& slotList() { return slotList_; }

protected:
  void bindWidgets() override { bindWidget(&slotList_, "main"); }

private:
  SaveSlotList slotList_{true};
};

// The gallery: its thumbnail panel on "main".
class GalleryScreen : public GameScreen {
public:
  explicit GalleryScreen(UiScreenManager* manager) : GameScreen(manager, kButtonBehavior, kImageLabels, {"back"}) {}
  UiScreen* asGalleryScreen() override { return this; }
  UiGalleryPanel& gallery() { return gallery_; }

protected:
  void bindWidgets() override { bindWidget(&gallery_, "main"); }

private:
  UiGalleryPanel gallery_;
};

// The picture of a gallery replay: its viewer controller on "main" (the scene's picture and the area
// over it), whose clicks ask the replay for its next line; a click anywhere on its front layer also
// decides it with "back".
class CgViewerScreen : public BackOnClickScreen {
public:
  explicit CgViewerScreen(UiScreenManager* manager) : BackOnClickScreen(manager, kPrimaryListener, 0) {}
  UiScreen* asViewerScreen() override { return this; }
  // The controller, then a click on its area becomes the advance request.
  void update(float seconds) override;
  CgViewerController& controller() { return controller_; }
  UiScreenViewer& viewer() { return controller_.viewer(); }
  // Reads and clears the request.
  bool takeAdvanceRequest();

protected:
  void bindWidgets() override { bindWidget(&controller_, "main"); }

private:
  CgViewerController controller_;
  bool advance_ = false;
};

class ManualScreen : public BackOnClickScreen {
public:
  explicit ManualScreen(UiScreenManager* manager) : BackOnClickScreen(manager, kPrimaryListener, kPcImageLabels) {}
};

class GoTitleDialog : public GameScreen {
public:
  explicit GoTitleDialog(UiScreenManager* manager) : GameScreen(manager, kButtonBehavior, kCaptions, {"ok", "back"}) {}
};

// "now_saving" and "now_loading".
class ProgressDialog : public GameScreen {
public:
  explicit ProgressDialog(UiScreenManager* manager)
      : GameScreen(manager, kButtonBehavior, kCaptions | kImageLabels, {"ok", "back"}) {}
};

// "query_saving" and "query_loading".
class QuestionDialog : public GameScreen {
public:
  explicit QuestionDialog(UiScreenManager* manager)
      : GameScreen(manager, kButtonBehavior, kCaptions | kImageLabels, {"ok", "back"}) {}
};

// The title: its menu ("main") and achievement mark ("achievement", hidden once bound), the version
// text, and a lock bit (1) that keeps the menu deaf until the title page clears it.
class TitleScreen : public GameScreen {
public:
  static constexpr uint32_t kStartLockBit = 1;

  explicit TitleScreen(UiScreenManager* manager) : GameScreen(manager, 0, kImageLabels) {}
  UiScreen* asTitleScreen() override { return this; }
  void onLoaded() override { setLock(kStartLockBit, false); }
  UiTitleMenu& titleMenu() { return titleMenu_; }
  UiTitleButton& achievement() { return achievement_; }

protected:
  void bindWidgets() override;

private:
  UiTitleMenu titleMenu_;
  UiTitleButton achievement_;
};

// The company, age and caution cards, one shown at a time; a click on the card shown or Enter ends it.
class BootScreen : public GameScreen {
public:
  explicit BootScreen(UiScreenManager* manager) : GameScreen(manager, 0, kImageLabels) {}
  UiScreen* asBootScreen() override { return this; }
  void showAges();
  void showCaution();
  CautionAreaController& corp() { return corp_; }
  CautionAreaController& ages() { return ages_; }
  CautionAreaController& caution() { return caution_; }

protected:
  void bindWidgets() override;

private:
  CautionAreaController corp_;
  CautionAreaController ages_;
  CautionAreaController caution_;
};

}  // namespace brisk::game
