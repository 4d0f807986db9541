// The host's timeline player: each member turns the timeline name into the engine's short name and
// forwards to the engine's player piece, which does its own locking. The host's notify handler is
// wrapped into an engine handler that hands each event on in the host's form.
#include "zu/tov/timelineplayer.h"

#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/animator.h"
#include "zu/pack/packfile.h"
#include "zu/sg/node.h"
#include "zu/tml/timelineplayer.h"
#include "zu/tml/timelinesource.h"
#include "zu/tov/pack.h"

using zu::tml::zuTimelinePlayer;

namespace tov {

namespace {

// The host's TimelinePlayer pointer is the address of the engine object's zuMatter base. The
// reinterpret_cast has to land on zuMatter first, so that the static_cast can make whatever
// pointer adjustment the derived class needs. createTimelinePlayer takes the same two steps in
// reverse.
zuTimelinePlayer* playerOf(TimelinePlayer* p) {
  return static_cast<zuTimelinePlayer*>(reinterpret_cast<zu::sg::zuMatter*>(p));
}

zuShortName16 keyOf(const char* name) {
  zuShortName16 key;
  key.assign(name);
  return key;
}

// Clip kinds of the player's mask.
constexpr uint64_t kSoundClips = uint64_t(1) << 2;
constexpr uint64_t kEffectClips = uint64_t(1) << 3;

}  // namespace

#ifndef TOV_RODUVA
// With an owner, the pointer handed back is borrowed: the local grab gives up its reference on
// return and the node's hold keeps the player alive. Without one, detach passes that reference to
// the caller, who has to release it.
TimelinePlayer* TimelinePlayer::createTimelinePlayer(Node* owner) {
  zuGrab<zuTimelinePlayer> player = zuTimelinePlayer::create();
  if (owner) {
    tovFrameLockGuard guard(tovLiveInstance());
    player->setOwner(reinterpret_cast<zu::sg::zuNode*>(owner));
    return reinterpret_cast<TimelinePlayer*>(static_cast<zu::sg::zuMatter*>(player.get()));
  }
  // No node to hold it: the caller receives the one reference.
  return reinterpret_cast<TimelinePlayer*>(static_cast<zu::sg::zuMatter*>(player.detach()));
}
#endif

// A null source, or one without a handle, binds a null timeline under the name. Otherwise the
// target is read under the handle lock and kept by its own reference, so the bind itself runs
// after the lock is gone.
void TimelinePlayer::bindTimeline(const char* name, TimelineSource* source) {
  zuGrab<zu::tml::zuTimelineSource> timeline;
  if (tovHandleData* h = source ? source->handle() : nullptr) {
    tovHandleLock hold(h);
    timeline = zu::sg::zuMatter::cast<zu::tml::zuTimelineSource>(h->target);
  }
  playerOf(this)->bindTimeline(keyOf(name), timeline.get());
}

int32_t TimelinePlayer::playTimeline(const char* name, Tick blend) {
  return playerOf(this)->playTimeline(keyOf(name), blend);
}
void TimelinePlayer::setCurrentTick(const char* name, Tick tick) { playerOf(this)->setCurrentTick(keyOf(name), tick); }
Tick TimelinePlayer::getCurrentTick(const char* name) { return playerOf(this)->getCurrentTick(keyOf(name)); }
int32_t TimelinePlayer::getMotionLayerId(const char* name) { return playerOf(this)->getMotionLayerId(keyOf(name)); }
tovMotionStatus TimelinePlayer::getTimelineStatus(const char* name) {
  // Converted by number, so the host's and the engine's status enums must keep equal values.
  return tovMotionStatus(playerOf(this)->getTimelineStatus(keyOf(name)));
}
void TimelinePlayer::stopTimeline(const char* name) { playerOf(this)->stopTimeline(keyOf(name)); }
void TimelinePlayer::stopTimelineAll() { playerOf(this)->stopTimelineAll(); }
#ifndef TOV_RODUVA
bool TimelinePlayer::isAnyTimelinePlaying() { return playerOf(this)->isAnyTimelinePlaying(); }
#endif
void TimelinePlayer::setTrigger(const char* name, int32_t id) { playerOf(this)->setTrigger(keyOf(name), id); }
void TimelinePlayer::resetTrigger(const char* name, int32_t id) { playerOf(this)->resetTrigger(keyOf(name), id); }
bool TimelinePlayer::hasTrigger(const char* name, int32_t id) { return playerOf(this)->hasTrigger(keyOf(name), id); }

void TimelinePlayer::setNotifyHandler(const zuCallback<NotifyHandlerSignature>& handler) {
  // An empty handler must not be wrapped: the wrapper would count as set and call an empty
  // callback on an event.
  if (!handler) {
    playerOf(this)->setNotifyHandler({});
    return;
  }
  playerOf(this)->setNotifyHandler(zuTimelinePlayer::NotifyHandler(
      [handler](NotifyEvent event, const zu::tml::zuNotifyRecord& record) {
        // args is a local that carries the record's address, so a handler that needs the data
        // later has to copy it during the call.
        const NotifyCallbackArgs args{&record, PackVar(nullptr, tovPackSkip(record.param)), record.frame,
                                      record.duration};
        handler(event, args);
      }));
}

void TimelinePlayer::disableSoundClip() {
  zuTimelinePlayer* p = playerOf(this);
  // Clears bit 2 and leaves the other kinds as they are: a mask of 15 becomes 11.
  p->setClipKindMask(p->clipKindMask() & ~kSoundClips);
}

void TimelinePlayer::disableEffectClip() {
  zuTimelinePlayer* p = playerOf(this);
  p->setClipKindMask(p->clipKindMask() & ~kEffectClips);
}

Animator* TimelinePlayer::getAnimator() {
  zu::sg::zuNode* node = playerOf(this)->owner();
  zu::amf::zuAnimator* animator = node ? node->getPiece<zu::amf::zuAnimator>() : nullptr;
  return reinterpret_cast<Animator*>(static_cast<zu::sg::zuMatter*>(animator));
}

// The player goes first, so the animator's update sees what the player left behind. The owner is
// read only after that.
void TimelinePlayer::update() {
  zuTimelinePlayer* p = playerOf(this);
  p->update(0);
  zu::sg::zuNode* node = p->owner();
  if (zu::amf::zuAnimator* animator = node ? node->getPiece<zu::amf::zuAnimator>() : nullptr) animator->update(0);
}

}  // namespace tov
