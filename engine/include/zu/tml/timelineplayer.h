#pragma once

// The timeline player: a piece that plays timeline sources on the pieces of the node it sits on. A
// host binds sources to short names and plays one by name; every frame the player advances the
// playing timeline, walks its frames (2000 ticks each) one by one and starts, updates and ends the
// clips that fall on them. Each started clip becomes a clip instance that lives while its frames
// run. Every public operation takes the player's recursive mutex for its whole body; clip instances,
// the services they call and the notify handler run under it.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zu/foundation/callback.h"
#include "zu/foundation/reference.h"
#include "zu/pack/packfile.h"
#include "zu/pack/packvar.h"
#include "zu/sg/piece.h"
#include "zu/tov/notify.h"

class zuPackWriter;

namespace zu::amf {
class zuActorPiece;
}

namespace zu::tml {

class zuTimelineSource;
class zuTimelineClip;

// What the notify handler receives for each event of a notify clip.
struct zuNotifyRecord {
  char timeline[16];    // the name the timeline plays under (16 bytes, zero-filled)
  const void* param;    // cursor on the clip's parameter value; null when the clip has none
  int32_t duration;     // frames
  int32_t frame;        // frames since the clip's first frame
};

class zuTimelinePlayer : public zu::sg::zuMatterTrait<zuTimelinePlayer, zu::sg::zuPiece> {
public:
  using NotifySignature = void(tov::NotifyEvent, const zuNotifyRecord&);
  using NotifyHandler = zuCallback<NotifySignature>;

  // getTimelineStatus: nothing plays under the name, it plays, it blends from the one before, or it
  // has run past its end (a timeline that does not repeat).
  enum Status : uint8_t { STATUS_NONE = 0, STATUS_PLAYING = 1, STATUS_BLENDING = 2, STATUS_FINISHED = 254 };

  // The piece one track of a playing timeline drives.
  struct TrackBinding {
    zuShortName16 name;   // the play record's name
    zuGrab<zu::sg::zuPiece> target;

    zu::amf::zuActorPiece* actor() const;
    zu::sg::zuPiece* piece() const { return target.get(); }
    // A key without '/' or ':' is the piece's own property; any other is a value path from the
    // piece's node. Empty without a piece or a key.
    zuPackVar getValue(const char* key) const;
  };

  class ClipInstance;
  struct ClipInstanceArgs;

  // One playing timeline.
  struct PlayRecord {
    PlayRecord* next = nullptr;   // owned: the older record behind this one
    int32_t playId = 0;
    std::vector<TrackBinding*> tracks;   // owned; null where the track found no target
    std::vector<ClipInstance*> clips;    // owned; the instances active now
    zuShortName16 name;
    // Held by the record too: a source unbound while it plays stays alive until the record goes.
    zuGrab<zuTimelineSource> source;
    int32_t blendTick = 0;
    int32_t currentTick = -1;
    int32_t seekTick = 0;
    bool seek = true;
    int32_t loopJump = 0;
    int32_t lastExecuteFrame = -1;
    std::unordered_set<int32_t> triggers;
    std::unordered_set<int32_t> consumedTriggers;
  };

  zuTimelinePlayer();
  ~zuTimelinePlayer() override;
  static zuGrab<zuTimelinePlayer> create();

  // The piece's dump: the piece keys, the handler, the bindings and the newest record.
  void dump(zuPackWriter& writer, int depth) override;
  // Teardown: stops every timeline and lets every bound source go, then leaves the node.
  void destroy() override;

  // A null source unbinds the name.
  void bindTimeline(const zuShortName16& name, zuTimelineSource* source);
  // Stops what plays and starts the source bound to the name: its play id, 0 when the name is not
  // bound. `blend` ticks blend the new timeline's motions over the old ones.
  int32_t playTimeline(const zuShortName16& name, int32_t blend);
  // The timeline of the name jumps to the tick on its next advance.
  void setCurrentTick(const zuShortName16& name, int32_t tick);
  void stopTimeline(const zuShortName16& name);
  void stopTimelineAll();
  void update(int32_t delta);
  // The scene-graph piece's walk over its listed players, through references of its own in `held`
  // (emptied again after the walk, its storage kept): a player's clip may change the tree (an
  // actor's first animator), which empties the caller's list, and every player listed when the walk
  // began that is still attached to a node is updated all the same.
  static void updateListed(const std::vector<zuGrab<zuTimelinePlayer>>& players,
                           std::vector<zuGrab<zuTimelinePlayer>>& held, int32_t delta);

  int32_t getCurrentTick(const zuShortName16& name);
  uint8_t getTimelineStatus(const zuShortName16& name);
  // The "motionLayerId" of the source bound to the name; -1 when none is bound.
  int32_t getMotionLayerId(const zuShortName16& name);
  bool isAnyTimelinePlaying();
  // Trigger ids of the playing timeline of the name; id 0 is never set.
  void setTrigger(const zuShortName16& name, int32_t id);
  void resetTrigger(const zuShortName16& name, int32_t id);
  bool hasTrigger(const zuShortName16& name, int32_t id);
  // Stops every timeline, then installs the handler (an empty one removes it).
  void setNotifyHandler(const NotifyHandler& handler);

  // Bit k set: clips of kind k may start (0 motion ... 7 move).
  uint64_t clipKindMask();
  void setClipKindMask(uint64_t mask);
  // The delta-time scale of the node's first actor; 1.0 without one.
  float speedScale_() const;

  static void registerProperties(zu::sg::zuPropertyTable* table);

  // What clip instances reach of their player (under its mutex).
  zuICallback<NotifySignature>* notifyHandlerOf_() const { return notifyHandler_.get(); }
  void* allocateInstance_(size_t size);
  void freeInstance_(void* block);
  void destroyInstance_(ClipInstance* instance);

private:
  struct NameHash {
    size_t operator()(const zuShortName16& name) const;
  };

  PlayRecord* find_(const zuShortName16& name) const;
  PlayRecord* createPlayRecord_();
  void resolveTracks_(PlayRecord* record);
  void advance_(PlayRecord* record, int32_t delta);
  void executeFrame_(PlayRecord* record, int32_t frame);
  void startClip_(PlayRecord* record, const zuTimelineClip* clip, int32_t index, int32_t frame);
  void stopClips_(PlayRecord* record, int32_t blend);
  void destroyRecord_(PlayRecord* record);
  void destroyList_(PlayRecord* head);
  void stopAll_();
  void writeTimelines_(zuPackWriter& writer);
  void writePlay_(zuPackWriter& writer, const PlayRecord& record);

  mutable std::recursive_mutex mutex_;
  zuGrab<zuICallback<NotifySignature>> notifyHandler_;
  std::unordered_map<zuShortName16, zuGrab<zuTimelineSource>, NameHash> bindSources_;
  PlayRecord* timelines_ = nullptr;   // owned, newest first
  uint64_t clipKindMask_ = ~uint64_t(0);
  std::vector<void*> freeBlocks_;     // instance blocks kept for the next clips
};

}  // namespace zu::tml
