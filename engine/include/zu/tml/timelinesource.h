#pragma once

// Timeline sources: the loaded, shareable description of one timeline, made by the loader from a
// ".zutimeline" file or a motion file and played by timeline players. A source names the scene objects
// it drives (its tracks) and what happens at which frame (its clips). Time counts in frames of 2000
// ticks (30 frames a second at 60000 ticks a second). Playing never changes a source: play positions,
// bindings and executors belong to the player.
//
// The game's build (TOV_RODUVA) keeps the record layouts and the notify-clip operations, but has no
// constructor, property table or loader: no source can be made there.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zu/foundation/array.h"
#include "zu/foundation/callback.h"
#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"
#include "zu/foundation/vector.h"
#include "zu/pack/key.h"
#include "zu/pack/packfile.h"
#include "zu/pack/packvar.h"
#include "zu/sg/matter.h"
#include "zu/sg/node.h"

namespace zu::gfw {
class zuMotionSource;
}

namespace zu::tml {

// Ticks of one timeline frame.
inline constexpr int32_t kTimelineFrameTicks = 2000;

// Frame and tick sums are made in 64 bits and kept within 32 (no wrap-around from large values).
inline int32_t zuTimelineSaturate(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

namespace zuTimelineSourceTrackKind {
enum Value : int32_t { NONE = 0, ACTOR = 1, EFFECT = 2, AUDIOSOURCE = 3 };
}

namespace zuTimelineClipKind {
enum Value : int32_t { MOTION = 0, NOTIFY = 1, SOUND = 2, EFFECT = 3, PROPERTY = 4, LOOP = 5, SHOWHIDE = 6, MOVE = 7 };
}

// The enumerator names as the player prints them ("MOTION" ... "MOVE", "NONE" ... "AUDIOSOURCE");
// "(unknown)" for any other value.
const char* zuTimelineClipKindName(int32_t kind);
const char* zuTimelineSourceTrackKindName(int32_t kind);

// One track: the scene objects a clip of this track acts on.
struct zuTimelineSourceTrack : zuMemoryAllocatable<zuTimelineSourceTrack> {
  // Each a node name, ':' and a piece name, or the path of the piece the loader created for it; an
  // element may be null.
  zuArray<zuInternedString, 2> targets;
  int32_t kind = zuTimelineSourceTrackKind::NONE;
  // The node the loader created for an actor or effect target; destroyed with the track.
  zuGrab<zu::sg::zuNode> node;

  zuTimelineSourceTrack() = default;
  ~zuTimelineSourceTrack();
  zuTimelineSourceTrack(const zuTimelineSourceTrack&) = delete;
  zuTimelineSourceTrack& operator=(const zuTimelineSourceTrack&) = delete;
};

// The class identity of the clip classes, in place of run-time type information: one record per
// class, each a function-local static, the base's the parent of every other.
struct zuTimelineClipClass {
  const zuTimelineClipClass* parent;
  size_t objectSize;
  const zuTimelineClipClass* (*getter)();
};

class zuTimelineClip : public zuMemoryAllocatable<zuTimelineClip> {
public:
  zuTimelineClip() = default;
  virtual ~zuTimelineClip() = default;
  zuTimelineClip(const zuTimelineClip&) = delete;
  zuTimelineClip& operator=(const zuTimelineClip&) = delete;

  // The record of the clip's most derived class.
  virtual const zuTimelineClipClass* classRecord() const { return staticClassRecord(); }
  static const zuTimelineClipClass* staticClassRecord();

  // True when walking from the clip's record through the parents reaches `record`.
  bool isOfClass(const zuTimelineClipClass* record) const;
  // The clip as a T (one of the clip classes), or null when it is not one.
  template <class T>
  static T* cast(zuTimelineClip* clip) {
    return clip && clip->isOfClass(T::staticClassRecord()) ? static_cast<T*>(clip) : nullptr;
  }
  template <class T>
  static const T* cast(const zuTimelineClip* clip) {
    return clip && clip->isOfClass(T::staticClassRecord()) ? static_cast<const T*>(clip) : nullptr;
  }

  int32_t kind = -1;
  int32_t trackIndex = -1;   // into the data's tracks
  int32_t frame = 0;         // the first frame
  int32_t duration = 0;      // in frames; a loaded clip of negative duration lasts to the timeline's end
};

// Declares a clip class's record and its override (every clip class's own pair).
#define ZU_TIMELINE_CLIP_CLASS()                                                            \
  const zuTimelineClipClass* classRecord() const override { return staticClassRecord(); } \
  static const zuTimelineClipClass* staticClassRecord()

class zuMotionClip : public zuTimelineClip {
public:
  zuMotionClip();
  ~zuMotionClip() override;
  ZU_TIMELINE_CLIP_CLASS();

  zuShortName16 motionName;                // the name the player registers the motion under
  zuGrab<zu::gfw::zuMotionSource> motion;  // never null in a loaded clip
  int32_t start = 0;                       // the motion's first frame to play
};

class zuNotifyClip : public zuTimelineClip {
public:
  zuNotifyClip() { kind = zuTimelineClipKind::NOTIFY; }
  ZU_TIMELINE_CLIP_CLASS();

  // Writes {"frame", "duration", "param"}; a clip without a parameter writes null there (with the
  // writer's invalid-value line).
  void writePack(zuPackWriter& writer) const;

  // A copy of one pack value in a buffer of its own (the value holds it), or empty.
  zuPackVar param;
};

class zuSoundClip : public zuTimelineClip {
public:
  zuSoundClip() { kind = zuTimelineClipKind::SOUND; }
  ZU_TIMELINE_CLIP_CLASS();

  zuInternedString source;   // the sound
};

class zuEffectClip : public zuTimelineClip {
public:
  zuEffectClip() { kind = zuTimelineClipKind::EFFECT; }
  ZU_TIMELINE_CLIP_CLASS();

  float scaling = 1.0f;
  zuInternedString source, tag, sender, receiver;
};

class zuPropertyClip : public zuTimelineClip {
public:
  enum KeyType : int32_t { FLOAT = 0, INT32 = 1, STRING = 2 };
  enum CurveType : int32_t { LINEAR = 0, CONSTANT = 1 };
  enum ResumeType : int32_t { NONE = 0, EX = 1, SET = 2 };
  // "FLOAT" ..., "LINEAR" ..., "NONE" ...; "(unknown)" for any other value.
  static const char* keyTypeName(int32_t type);
  static const char* curveTypeName(int32_t type);
  static const char* resumeTypeName(int32_t type);

  // The value is a float for FLOAT keys and a signed integer for INT32 keys; STRING keys use the text.
  struct Key {
    zuInternedString text;
    union {
      float f;
      int32_t i;
    } value{};
  };

  zuPropertyClip() { kind = zuTimelineClipKind::PROPERTY; }
  ZU_TIMELINE_CLIP_CLASS();

  zuInternedString target;
  Key keyStart, keyEnd;
  int32_t keyType = FLOAT;
  int32_t curveType = LINEAR;
  int32_t resumeType = NONE;
  Key keyResume;
};

class zuLoopClip : public zuTimelineClip {
public:
  zuLoopClip() { kind = zuTimelineClipKind::LOOP; }
  ZU_TIMELINE_CLIP_CLASS();

  zuInternedString condition;
  int32_t endTrigger = 0;
};

class zuShowHideClip : public zuTimelineClip {
public:
  zuShowHideClip() { kind = zuTimelineClipKind::SHOWHIDE; }
  ZU_TIMELINE_CLIP_CLASS();

  bool show = false;
};

class zuMoveClip : public zuTimelineClip {
public:
  zuMoveClip() { kind = zuTimelineClipKind::MOVE; }
  ZU_TIMELINE_CLIP_CLASS();

  // x, y, z and w (always 1).
  zuVector startPos{0, 0, 0, 1}, startRot{0, 0, 0, 1}, startScl{1, 1, 1, 1};
  zuVector endPos{0, 0, 0, 1}, endRot{0, 0, 0, 1}, endScl{1, 1, 1, 1};
  zuInternedString curveType;   // as written
};

#undef ZU_TIMELINE_CLIP_CLASS

// The timeline itself: one per source, counted so that it could be shared (created at 1).
class zuTimelineData : public zuMemoryAllocatable<zuTimelineData> {
public:
  // A new, empty timeline held once by the caller.
  static zuTimelineData* create() { return new zuTimelineData; }
  void grab() { count.fetch_add(1); }
  // The last release destroys the clips, then the tracks, then the record.
  void release();

  // The track of a clip's index, or null when the index names no track (a clip appended to a source
  // without tracks has index 0): what a player binds such a clip to is nothing.
  zuTimelineSourceTrack* trackAt(int32_t index) const {
    return index >= 0 && size_t(index) < tracks.size() ? tracks[size_t(index)].get() : nullptr;
  }

#if !defined(TOV_RODUVA)
  // The loader's steps: a timeline from a !Content list (`name` in messages), every element of a list
  // read into a timeline, one element, and the track a clip element names (may make the default track).
  static zuTimelineData* createFromList(const char* name, const zuPackVar& list);
  static void readElements(zuTimelineData* data, std::vector<zuKey>& trackAnchors, const char* name,
                           const zuPackVar& list);
  static void readElement(const char* name, zuTimelineData* data, std::vector<zuKey>& trackAnchors,
                          const zuPackVar& element, int32_t index);
  static int32_t findTrackIndex(const zuPackVar& element, std::vector<zuKey>& trackAnchors, zuTimelineData* data);
#endif

  std::atomic<int32_t> count{1};
  std::vector<std::unique_ptr<zuTimelineSourceTrack>> tracks;   // declaration order
  std::vector<std::unique_ptr<zuTimelineClip>> clips;           // file order; appended clips at the end
  int32_t duration = 0;                                         // frames
  bool repeat = false;

private:
  zuTimelineData() = default;
  ~zuTimelineData() = default;
};

class zuTimelineSource : public zu::sg::zuMatterTrait<zuTimelineSource, zu::sg::zuMatter> {
public:
#if defined(TOV_RODUVA)
  zuTimelineSource() = delete;
#else
  // An empty source (no data yet); the loader gives it its timeline.
  zuTimelineSource();

  // A new source from a ".zutimeline" file (read as the pack of the path with ".zpk" appended) or a
  // motion file (".editMA", ".ma", ".fbx": the ".zutimeline" beside it when there is one, else a
  // one-clip source around the motion); null when nothing could be read.
  static zuGrab<zuTimelineSource> loadFromFile(const char* path);
  static zuGrab<zuTimelineSource> createFromMotionSource(zu::gfw::zuMotionSource* motion);
  static void registerProperties(zu::sg::zuPropertyTable* table);
#endif
  ~zuTimelineSource() override;

  zuTimelineData* data() const { return data_; }
  // Takes over the caller's reference of `data` (releasing the timeline held before).
  void setData(zuTimelineData* data);
  const zuInternedString& name() const { return name_; }
  void setName(const zuInternedString& name) { name_ = name; }
  float deltaTimeScale() const { return deltaTimeScale_; }
  void setDeltaTimeScale(float scale) { deltaTimeScale_ = scale; }

  // Duration in ticks (frames × 2000, saturated to 32 bits); 0 without data.
  int32_t getDurationTick() const;
  bool isRepeat() const { return data_ && data_->repeat; }

  // Appends a notify clip over the whole timeline: track index 0, frame 0, the current duration, a copy
  // of the value (no parameter for an invalid value).
  void addNotifyClip(const zuPackVar& param);
  // Calls fn with each notify clip's dictionary, in clip order, until fn returns true.
  void foreachNotifyClip(const zuCallback<bool(const zuPackVar&)>& fn) const;
  // Renames the n-th motion clip (counting motion clips only, from 0); nothing when there are fewer.
  void setMotionClipName(int32_t n, const zuShortName16& name);

private:
  zuTimelineData* data_ = nullptr;
  zuInternedString name_;
  float deltaTimeScale_ = 1.0f;
};

}  // namespace zu::tml
