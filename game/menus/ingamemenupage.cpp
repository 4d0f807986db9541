/*
 * Pages the message on from keys or the pad, controls the scenario's sound and copies the shown
 * frame into the screen picture. Both inputs end in pageOn, which leaves its action in the message
 * window. The sound methods share one paused flag that keeps pause and resume paired. A capture
 * needs the texture that onLoad creates, so it fails before the page has loaded.
 */
#include "menus/ingamemenupage.h"

#include <cstring>
#include <utility>
#include <memory>
#include <vector>

#include "brisk/fw/io/gamepadmanager.h"
#include "mkmedia/soundmanager.h"
#include "player/adv_player.h"
#include "scene/message/adv_message_window.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

namespace {

mk::sound::SoundManager* soundManager() { return mk::sound::SoundManager::getInstance(); }

// Silences and stops every sound object it visits.
class StopAtZero : public mk::sound::ISoundObjectWalker {
public:
  void visit(std::shared_ptr<mk::sound::SoundObject> object) override {
    if (!object) return;
    // The volume is set to zero before the stop, so the object is silenced first.
    object->setVolume(0.0f, 0.0f);
    object->stopImmediately();
  }
};

}  // namespace

void InGameMenuPage::pauseScenarioSound() {
  if (soundPaused_) return;
  // The flag is set even without a sound manager; a second pause returns above and does not call
  // pauseOn again.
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
      // The pause is lifted whatever the flag says, after the walk, so the old sounds are stopped
      // before their category runs again.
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
  // A pending action is kept, so a key press cannot replace a choice or button already waiting
  // there.
  if (messageWindow_ != nullptr && messageWindow_->pendingAction == kAdvActionNone) {
    messageWindow_->pendingAction = kAdvActionProgress;
  }
}

bool InGameMenuPage::onLoad() {
  // A repeated load keeps the existing texture and its picture.
  if (screenViewer_.texture() == nullptr) screenViewer_.createScreenTexture();
  return true;
}

bool InGameMenuPage::captureShownFrame() {
  zvkTextureData* picture = screenViewer_.texture();
  zvkInstanceData* device = tovGetDrawHandle(AdvPlayer::engineInstance());
  zvkTextureData* frame = device != nullptr ? zvkGetSwapchainTexture(device) : nullptr;
  const zvkTextureDesc* desc = frame != nullptr ? zvkGetTextureDesc(frame) : nullptr;
  // A zero width or height would leave the buffer below empty, and the scaling loop would then
  // read past its end.
  if (picture == nullptr || desc == nullptr || desc->extent.width == 0 || desc->extent.height == 0) return false;
  const uint32_t width = desc->extent.width, height = desc->extent.height;
  // Four bytes a pixel, tightly packed: a 1280 by 720 frame takes 3,686,400 bytes.
  std::vector<uint8_t> shown(size_t(width) * height * 4);
  const zvkTextureSubresource layer{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D whole{width, height, 1};
  if (zvkReadTexture(frame, &layer, &origin, &whole, uint32_t(shown.size()), shown.data()) != zvkSUCCESS) return false;
  // The window's frame may hold blue first; the picture holds red first.
  if (desc->format == zvkFormat::B8G8R8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_SRGB) {
    // Swapping bytes 0 and 2 of each pixel turns blue, green, red into red, green, blue; the alpha
    // byte stays.
    for (size_t i = 0; i < shown.size(); i += 4) std::swap(shown[i], shown[i + 2]);
  }
  constexpr uint32_t kWidth = UiScreenViewer::kTextureWidth, kHeight = UiScreenViewer::kTextureHeight;
  std::vector<uint8_t> stretched(UiScreenViewer::kTextureBytes);
  for (uint32_t y = 0; y < kHeight; ++y) {
    // Integer division rounds down to the source row: if the frame is twice the picture's height,
    // row 3 reads row 6. The last row, kHeight - 1, still gives less than height, so the read
    // stays inside the frame. The 64-bit product cannot overflow for 32-bit sizes.
    const uint8_t* row = shown.data() + size_t(uint64_t(y) * height / kHeight) * width * 4;
    uint8_t* out = stretched.data() + size_t(y) * kWidth * 4;
    for (uint32_t x = 0; x < kWidth; ++x) {
      std::memcpy(out + size_t(x) * 4, row + size_t(uint64_t(x) * width / kWidth) * 4, 3);
      // The window shows its frame opaque, whatever alpha its blending left behind.
      out[size_t(x) * 4 + 3] = 0xff;
    }
  }
  const zvkExtent3D size{kWidth, kHeight, 1};
  return zvkUpdateTexture(picture, &layer, &origin, &size, uint32_t(stretched.size()), stretched.data()) == zvkSUCCESS;
}

}  // namespace brisk::game
