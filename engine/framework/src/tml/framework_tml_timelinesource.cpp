// Timeline sources: the records of a timeline, its clip classes, the notify-clip operations and the
// reflected properties. The loader (framework_tml_timelinesourceloader.cpp) fills them. The game's
// build keeps the records and the notify-clip operations only (TOV_RODUVA).
#include "zu/tml/timelinesource.h"

#include <iterator>

#include "zu/gfw/motionsource.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"

namespace zu::tml {

namespace {

// Both ends are checked, so a negative value or one past the table gives "(unknown)" instead of
// reading outside the array.
const char* nameAt(const char* const* names, size_t count, int32_t value) {
  return value >= 0 && size_t(value) < count ? names[value] : "(unknown)";
}

// Makes one static record per clip class, with the base clip's record as its parent. The record's
// address is the identity that isOfClass compares, so each class must return the same object every
// time.
template <class T>
const zuTimelineClipClass* recordOf() {
  static const zuTimelineClipClass record{zuTimelineClip::staticClassRecord(), sizeof(T), &T::staticClassRecord};
  return &record;
}

}  // namespace

const char* zuTimelineClipKindName(int32_t kind) {
  // The position in the table is the kind's value, so a new kind has to be added at the matching
  // place. 0 gives "MOTION", while 8 gives "(unknown)".
  static const char* const names[] = {"MOTION", "NOTIFY", "SOUND", "EFFECT", "PROPERTY", "LOOP", "SHOWHIDE", "MOVE"};
  return nameAt(names, std::size(names), kind);
}

const char* zuTimelineSourceTrackKindName(int32_t kind) {
  static const char* const names[] = {"NONE", "ACTOR", "EFFECT", "AUDIOSOURCE"};
  return nameAt(names, std::size(names), kind);
}

const char* zuPropertyClip::keyTypeName(int32_t type) {
  static const char* const names[] = {"FLOAT", "INT32", "STRING"};
  return nameAt(names, std::size(names), type);
}

const char* zuPropertyClip::curveTypeName(int32_t type) {
  static const char* const names[] = {"LINEAR", "CONSTANT"};
  return nameAt(names, std::size(names), type);
}

const char* zuPropertyClip::resumeTypeName(int32_t type) {
  // As in the tables above, the order is the meaning: 1 gives "EX", and 3 is already out of range.
  static const char* const names[] = {"NONE", "EX", "SET"};
  return nameAt(names, std::size(names), type);
}

// ---- tracks and clips -----------------------------------------------------------------------------

zuTimelineSourceTrack::~zuTimelineSourceTrack() {
  // The node is destroyed while the track still holds its reference, and only then let go.
  if (node) {
    node->destroy();
    node.reset();
  }
}

const zuTimelineClipClass* zuTimelineClip::staticClassRecord() {
  // The null parent marks the root, and it ends the walk in isOfClass.
  static const zuTimelineClipClass record{nullptr, sizeof(zuTimelineClip), &zuTimelineClip::staticClassRecord};
  return &record;
}

// Climbs from the object's own record to the root and compares addresses. A motion clip matches
// zuMotionClip first and zuTimelineClip second; asked for zuSoundClip, it passes both records and
// returns false.
bool zuTimelineClip::isOfClass(const zuTimelineClipClass* record) const {
  for (const zuTimelineClipClass* r = classRecord(); r; r = r->parent)
    if (r == record) return true;
  return false;
}

// The kind is separate from the class record: the player's mask tests the kind, while isOfClass
// goes by the record. The two must agree for a clip to be treated consistently.
zuMotionClip::zuMotionClip() { kind = zuTimelineClipKind::MOTION; }
zuMotionClip::~zuMotionClip() = default;

const zuTimelineClipClass* zuMotionClip::staticClassRecord() { return recordOf<zuMotionClip>(); }
const zuTimelineClipClass* zuNotifyClip::staticClassRecord() { return recordOf<zuNotifyClip>(); }
const zuTimelineClipClass* zuSoundClip::staticClassRecord() { return recordOf<zuSoundClip>(); }
const zuTimelineClipClass* zuEffectClip::staticClassRecord() { return recordOf<zuEffectClip>(); }
const zuTimelineClipClass* zuPropertyClip::staticClassRecord() { return recordOf<zuPropertyClip>(); }
const zuTimelineClipClass* zuLoopClip::staticClassRecord() { return recordOf<zuLoopClip>(); }
const zuTimelineClipClass* zuShowHideClip::staticClassRecord() { return recordOf<zuShowHideClip>(); }
const zuTimelineClipClass* zuMoveClip::staticClassRecord() { return recordOf<zuMoveClip>(); }

// Writes the form that foreachNotifyClip hands to its callback. Frame and duration are in frames,
// not ticks, and the track index is not part of it.
void zuNotifyClip::writePack(zuPackWriter& writer) const {
  zuPackWriter::DictScope dict(writer);
  writer.writeKey(zuKey("frame"));
  writer.writeInt(frame);
  writer.writeKey(zuKey("duration"));
  writer.writeInt(duration);
  writer.writeKey(zuKey("param"));
  writer.writePackVar(param);
}

// ---- the timeline ---------------------------------------------------------------------------------

void zuTimelineData::release() {
  // fetch_sub returns the count before the decrease, so only the holder that sees 1 goes on to
  // delete. With two holders the first sees 2 and returns, and the second sees 1 and frees the
  // data.
  if (count.fetch_sub(1) != 1) return;
  clips.clear();
  tracks.clear();
  delete this;
}

// ---- the source -----------------------------------------------------------------------------------

#if !defined(TOV_RODUVA)

namespace {

zuTimelineSource* sourceOf(zu::sg::zuMatter* object) { return zu::sg::zuMatter::cast<zuTimelineSource>(object); }

// Takes the first motion clip in list order, which need not be the earliest by frame. The
// motionLayerId property reads and writes only this one, even if the timeline has several.
zuMotionClip* firstMotionClip(const zuTimelineSource* source) {
  if (!source->data()) return nullptr;
  for (const auto& clip : source->data()->clips)
    if (zuMotionClip* motion = zuTimelineClip::cast<zuMotionClip>(clip.get())) return motion;
  return nullptr;
}

zuPackVar durationTickGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuTimelineSource* s = sourceOf(o);
  if (!s) return zuPackVar();
  const int32_t v = s->getDurationTick();
  // The value is captured, not the source, so the writer does not depend on the source object.
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}

zuPackVar repeatGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuTimelineSource* s = sourceOf(o);
  if (!s) return zuPackVar();
  const bool v = s->isRepeat();
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}
void repeatSetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*, const zuPackVar& value) {
  zuTimelineSource* s = sourceOf(o);
  // Changes the data itself, so anyone sharing it sees the change. The player reads the flag on
  // each advance, so a running timeline follows it from its next update.
  if (s && s->data()) s->data()->repeat = value.toBool(false);
}

zuPackVar motionLayerIdGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuTimelineSource* s = sourceOf(o);
  if (!s) return zuPackVar();
  const zuMotionClip* clip = firstMotionClip(s);
  // -1 means that there is no motion clip or that its motion is not set.
  const int32_t v = clip && clip->motion ? clip->motion->layerId() : -1;
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
// The motion source refuses the change, with its warning, while it is being played.
void motionLayerIdSetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*, const zuPackVar& value) {
  zuTimelineSource* s = sourceOf(o);
  zuMotionClip* clip = s ? firstMotionClip(s) : nullptr;
  if (!clip || !clip->motion) return;
  // The current layer id is the fallback, so a value that holds no integer asks for no change.
  clip->motion->setLayerId(int32_t(value.toInt(clip->motion->layerId())));
}

zuPackVar deltaTimeScaleGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuTimelineSource* s = sourceOf(o);
  if (!s) return zuPackVar();
  const float v = s->deltaTimeScale();
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}
void deltaTimeScaleSetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*, const zuPackVar& value) {
  // Falls back to the present scale in the same way when the value is not a number.
  if (zuTimelineSource* s = sourceOf(o)) s->setDeltaTimeScale(value.toFloat(s->deltaTimeScale()));
}

}  // namespace

zuTimelineSource::zuTimelineSource() { ensurePropertyTable<zuTimelineSource>(); }

void zuTimelineSource::registerProperties(zu::sg::zuPropertyTable* table) {
  using zu::sg::zuPropertyDescriptor;
  // Entries without a setter, such as durationTick, can only be read. The position in this array
  // becomes the entry's order, 0 to 3, and it is set before add() so that the table receives it.
  zuPropertyDescriptor entries[] = {
      zuPropertyDescriptor("durationTick", durationTickGetter, nullptr),
      zuPropertyDescriptor("repeat", repeatGetter, repeatSetter),
      zuPropertyDescriptor("motionLayerId", zu::sg::zuPropertyType::INT, motionLayerIdGetter, motionLayerIdSetter),
      zuPropertyDescriptor("deltaTimeScale", deltaTimeScaleGetter, deltaTimeScaleSetter),
  };
  int32_t order = 0;
  for (zuPropertyDescriptor& entry : entries) {
    entry.order = order++;
    table->add(entry);
  }
}

#endif  // !TOV_RODUVA

zuTimelineSource::~zuTimelineSource() {
  // Gives up only this source's reference; the data lives on while someone else holds one.
  if (data_) data_->release();
  data_ = nullptr;
}

// Takes over the caller's reference: no count is added here, and the destructor or the next
// setData releases it. The old data is let go only after the new pointer is stored. Null leaves
// the source without data.
void zuTimelineSource::setData(zuTimelineData* data) {
  zuTimelineData* old = data_;
  data_ = data;
  if (old) old->release();
}

int32_t zuTimelineSource::getDurationTick() const {
  // The product is formed in 64 bits and then saturated, so a very long timeline gives the largest
  // tick instead of overflowing.
  return data_ ? zuTimelineSaturate(int64_t(data_->duration) * kTimelineFrameTicks) : 0;
}

// Adds a clip that covers the timeline from frame 0 for its present duration; a later change of
// the duration does not stretch it. Without data the call does nothing.
void zuTimelineSource::addNotifyClip(const zuPackVar& param) {
  if (!data_) return;
  auto clip = std::make_unique<zuNotifyClip>();
  // Track 0 is named even when the source has no tracks; startClip_ checks the index and then
  // passes no binding.
  clip->trackIndex = 0;
  clip->frame = 0;
  clip->duration = data_->duration;
  // Copied so that the clip does not depend on the storage behind the caller's value.
  clip->param = param.copyToMemory();
  // Appended at the end, so the clip indices that running instances keep still name the same
  // clips.
  data_->clips.push_back(std::move(clip));
}

// Calls fn for the notify clips in list order until it returns true. The callback must not add
// clips to this source, since growing the vector would invalidate the loop's iterators.
void zuTimelineSource::foreachNotifyClip(const zuCallback<bool(const zuPackVar&)>& fn) const {
  if (!data_ || !fn) return;
  for (const auto& clip : data_->clips) {
    const zuNotifyClip* notify = zuTimelineClip::cast<zuNotifyClip>(clip.get());
    if (!notify) continue;
    const zuPackVar value = zuPackVar::fromWriter([notify](zuPackWriter& w) { notify->writePack(w); });
    if (fn(value)) return;
  }
}

// n counts motion clips only, from 0. With the clips notify, motion, sound, motion, n = 1 names
// the fourth. An n past the last motion clip changes nothing.
void zuTimelineSource::setMotionClipName(int32_t n, const zuShortName16& name) {
  if (!data_ || n < 0) return;
  for (const auto& clip : data_->clips) {
    zuMotionClip* motion = zuTimelineClip::cast<zuMotionClip>(clip.get());
    // n goes down only when the clip is a motion, because the left side of && is tested first.
    if (motion && n-- == 0) {
      motion->motionName = name;
      return;
    }
  }
}

}  // namespace zu::tml
