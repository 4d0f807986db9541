/*
 * Common base of the scene's objects: it keeps a transform, a speed and the sound played last. The
 * transform is four rows with the position in the last one. A speed change is passed on to the
 * held sound, and a new sound starts with the current speed. Holding the sound is what lets
 * stopSound() and setSpeed() reach it later.
 */
#include "brisk/fw/world/scene/sceneobject.h"

#include <cstring>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/src/fw/app/SoundHandle.h"

namespace brisk::fw::world::scene {
namespace {

// Scene sounds end when stopped, and fade out while a newer sound of the same resource plays.
constexpr int kScenePlayFlags = mk::sound::kSoundPlayFinishAfterStop | mk::sound::kSoundPlayFadeWhileNewer;

// The suspend count the scene sounds read.
constexpr int kSceneSuspendCount = 1;

bool readSoundLogSwitch() {
  const util::SystemConfig& config = util::SystemConfig::main();
  return config.getBool(config.appConfigSection().c_str(), "sound_play_log", false);
}

}  // namespace

// The log switch is read once here, so a later change of the setting does not reach existing
// objects.
SceneObject::SceneObject(World* world) : world_(world), soundLog_(readSoundLogSwitch()) {
  std::memset(transform_, 0, sizeof transform_);
  for (int i = 0; i < 4; ++i) transform_[i][i] = 1.0f;
}

SceneObject::~SceneObject() = default;

void SceneObject::setSpeed(float speed) {
  if (speed == speed_) return;
  if (sound_) sound_->setSpeed(speed);
  speed_ = speed;
}

void SceneObject::getTransform(float out[16]) const { std::memcpy(out, transform_, sizeof transform_); }

void SceneObject::setTransform(const float transform[16]) { std::memcpy(transform_, transform, sizeof transform_); }

void SceneObject::getPosition(float out[4]) const { std::memcpy(out, transform_[3], sizeof transform_[3]); }

// Copies four floats, so the caller's fourth component also replaces the one in the matrix.
void SceneObject::setPosition(const float position[4]) { std::memcpy(transform_[3], position, sizeof transform_[3]); }

void SceneObject::playSound(const mk::sound::SoundResourceId& id, mk::sound::SoundCategory category,
                            unsigned char layer) {
  // The early returns leave sound_ alone, so an earlier sound stays under control when a new one
  // cannot start.
  if (frame::MainFrame::suspendCount(kSceneSuspendCount) > 0) return;
  mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance();
  if (!manager) return;
  std::shared_ptr<mk::sound::SoundObject> sound = manager->create(id, category);
  if (!sound) return;
  mk::sound::SoundPlayInfo info;
  info.flags = kScenePlayFlags;
  if (soundLog_) logPrintf("SceneObject: Play sound [%s] path=\"%s\"", soundCategoryName(category).c_str(), id.c_str());
  // Layer 0 means that the sound keeps the layer it was created with.
  if (layer != 0) sound->setLayer(layer);
  sound->play(info);
  sound->setSpeed(getSpeed());
  // Replaces the earlier sound without calling stop() on it; from here on stopSound() acts on the
  // new one.
  sound_ = std::move(sound);
}

void SceneObject::stopSound() {
  if (!sound_) return;
  sound_->stop(0.0f);
  sound_.reset();
}

}  // namespace brisk::fw::world::scene
