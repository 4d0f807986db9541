/*
 * Loads the few system sound effects into memory and plays them by slot number. One table, shared
 * by the whole program, holds a provider and the last play time per slot; loadSystemSounds fills
 * it, playSystemSound reads it, and a slot whose file could not be read stays silent.
 */
#include "brisk/fw/frame/systemsounds.h"

#include <array>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/fileutil.h"
#include "mkmedia/soundmanager.h"
#include "platform/os/clock.h"

namespace brisk::fw::frame {

namespace {

// Slot 0 has no file, and playSystemSound refuses it.
constexpr const char* kSlotFiles[kSystemSoundSlots] = {nullptr, ".brisk/sound/se/01.kwd", ".brisk/sound/se/02.kwd",
                                                        ".brisk/sound/se/03.kwd"};
constexpr double kRepeatGuardSeconds = 0.01;

struct Slot {
  std::shared_ptr<mk::sound::ISoundResourceProvider> provider;
  double lastPlayed = 0.0;
};

std::array<Slot, kSystemSoundSlots>& slots() {
  static std::array<Slot, kSystemSoundSlots> table;
  return table;
}

std::function<double()>& clockSlot() {
  static std::function<double()> clock;
  return clock;
}

double now() {
  // A replacement clock must count in seconds too; the platform counter is in nanoseconds, hence
  // the division below.
  if (const auto& clock = clockSlot()) return clock();
  return double(platform::os::performanceCounter()) / 1e9;
}

}  // namespace

void loadSystemSounds(const std::string& dataRoot) {
  for (int i = 0; i < kSystemSoundSlots; ++i) {
    Slot& slot = slots()[size_t(i)];
    // Resetting first keeps a sound from an earlier data root out of a slot whose new file cannot
    // be read.
    slot.provider.reset();
    slot.lastPlayed = 0.0;
    if (!kSlotFiles[i]) continue;
    const std::string path = dataRoot + "/" + kSlotFiles[i];
    const std::shared_ptr<util::FileBuffer> bytes = util::FileUtil::readFile(path.c_str());
    if (!bytes || bytes->size() <= 0) continue;
    slot.provider = std::make_shared<mk::sound::SoundResourceProviderMemory>(bytes->data(), bytes->size(), true);
  }
}

void playSystemSound(int32_t index) {
  if (index < 1 || index >= kSystemSoundSlots) return;
  if (MainFrame::suspendCount(0) > 0) return;
  Slot& slot = slots()[size_t(index)];
  const double time = now();
  // Requests within 10 ms of the last accepted one are dropped without moving the time: after a
  // play at 0 ms, those at 4 and 8 ms are dropped and one at 12 ms plays.
  if (time - slot.lastPlayed < kRepeatGuardSeconds) return;
  slot.lastPlayed = time;
  mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance();
  if (!slot.provider || !sound) return;
  const std::shared_ptr<mk::sound::SoundObject> object = sound->create(slot.provider, mk::sound::kSoundCategory1);
  if (!object) return;
  mk::sound::SoundPlayInfo info;
  info.flags = mk::sound::kSoundPlayFinishAfterStop;
  object->play(info);
}

void releaseSystemSounds() {
  for (Slot& slot : slots()) slot.provider.reset();
}

std::shared_ptr<mk::sound::ISoundResourceProvider> systemSoundProvider(int32_t index) {
  if (index < 0 || index >= kSystemSoundSlots) return nullptr;
  return slots()[size_t(index)].provider;
}

// An empty function switches back to the platform counter.
void setSystemSoundClock(std::function<double()> clock) { clockSlot() = std::move(clock); }

}  // namespace brisk::fw::frame
