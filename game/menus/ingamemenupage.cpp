#include "menus/ingamemenupage.h"

#include <memory>

#include "brisk/fw/io/gamepadmanager.h"
#include "mkmedia/soundmanager.h"
#include "scene/message/adv_message_window.h"

namespace brisk::game {

namespace {

mk::sound::SoundManager* soundManager() { return mk::sound::SoundManager::getInstance(); }

// Silences and stops every sound object it visits.
class StopAtZero : public mk::sound::ISoundObjectWalker {
public:
  void visit(std::shared_ptr<mk::sound::SoundObject> object) override {
    if (!object) return;
    object->setVolume(0.0f, 0.0f);
    object->stopImmediately();
  }
};

}  // namespace

void InGameMenuPage::pauseScenarioSound() {
  if (soundPaused_) return;
  soundPaused_ = true;
  if (mk::sound::SoundManager* sound = soundManager()) {
    for (int category : kScenarioCategories) sound->pauseOn(mk::sound::SoundCategory(category));
  }
}

void InGameMenuPage::resumeScenarioSound() {
  if (!soundPaused_) return;
  soundPaused_ = false;
  if (mk::sound::SoundManager* sound = soundManager()) {
    for (int category : kScenarioCategories) sound->pauseOff(mk::sound::SoundCategory(category));
  }
}

void InGameMenuPage::stopScenarioSounds() {
  if (mk::sound::SoundManager* sound = soundManager()) {
    StopAtZero stop;
    for (int category : kScenarioCategories) {
      sound->walkObjects(mk::sound::SoundCategory(category), &stop);
      sound->pauseOff(mk::sound::SoundCategory(category));
    }
  }
  soundPaused_ = false;
}

void InGameMenuPage::update(PageContext& context, float) {
  if (!context.inFront) return;
  const fw::io::GamePadManager* pads = fw::io::GamePadManager::instance();
  if (pads == nullptr || !pads->isActive() || pads->mousePadMode()) return;
  if ((pads->padState()->pressed & kPadDecide) != 0) pageOn();
}

void InGameMenuPage::keyDown(PageContext& context, int32_t key, uint32_t) {
  if (context.inFront && (key == kKeyEnter || key == kKeyPadEnter || key == kKeySpace)) pageOn();
}

void InGameMenuPage::pageOn() {
  if (messageWindow_ != nullptr && messageWindow_->pendingAction == kAdvActionNone) {
    messageWindow_->pendingAction = kAdvActionProgress;
  }
}

void InGameMenuPage::setCaptureCentre(int16_t x, int16_t y) {
  capture_.centreX = x;
  capture_.centreY = y;
  capture_.scroll = {};
}

}  // namespace brisk::game
