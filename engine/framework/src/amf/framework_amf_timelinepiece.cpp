/*
 * Plays a set of named tracks along one time line counted in ticks. Binding entries of the form
 * "track:path" tell which piece of the scene each track drives; they are resolved from the scene's
 * root before every advance or seek, so the tracks follow pieces that come and go. update moves
 * the tracks and the current tick together, handling the end and looping, while setCurrentTick
 * jumps. The property functions convert between these ticks and the frames shown outside.
 */
#include "zu/amf/timelinepiece.h"

#include <cstring>
#include <string>
#include <utility>

#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/rootpiece.h"

namespace zu::amf {

using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuPropertyTable;

namespace {

// A binding entry's track name (before the first ':') and piece path (after it). An entry without
// ':' is a track name with an empty path.
void splitBinding(const zuInternedString& entry, std::string& track, std::string& path) {
  // For example, "hero:body/arm" gives the track "hero" and the path "body/arm". Only the first
  // ':' splits, so later ones stay in the path; "hero:" gives an empty path, which
  // updateBindingPieces takes as "bind nothing".
  const char* text = entry.str();
  const char* colon = std::strchr(text, ':');
  if (!colon) {
    track = text;
    path.clear();
    return;
  }
  track.assign(text, size_t(colon - text));
  path = colon + 1;
}

}  // namespace

zuTimelinePiece::zuTimelinePiece() {
  setName(zuInternedString("timeline"));
  ensurePropertyTable<zuTimelinePiece>();
}

zuTimelinePiece::~zuTimelinePiece() { clearTracks_(); }

zuGrab<zuTimelinePiece> zuTimelinePiece::create() { return zuGrab<zuTimelinePiece>(new zuTimelinePiece); }

void zuTimelinePiece::destroy() {
  // The tracks go while this piece is still whole; the base class is torn down last.
  clearTracks_();
  bindings_.clear();
  filename_ = zuInternedString();
  zuPiece::destroy();
}

void zuTimelinePiece::clearTracks_() {
  // This pointer refers to a clip stored inside one of the tracks, so it is cleared before the
  // tracks are freed.
  singleMotionClip_ = nullptr;
  // Each track unbinds its actor as it goes.
  TrackMap tracks;
  // The tracks are moved out first, so that anything their destructors call back into finds an
  // empty map and not one that is half cleared.
  tracks.swap(tracks_);
  tracks.clear();
}

// Puts a track under its name and takes ownership. A name already in use gets its track replaced,
// so of two tracks with the same name in a file the later one remains. The old track is destroyed
// only after the new one is in its slot, so a lookup made during that destruction finds the new
// track.
void zuTimelinePiece::storeTrack_(const zuInternedString& name, std::unique_ptr<zuTimelineTrack> track) {
  std::unique_ptr<zuTimelineTrack>& slot = tracks_[name];
  std::unique_ptr<zuTimelineTrack> previous = std::move(slot);
  slot = std::move(track);
  previous.reset();
}

// The pointer stays owned by the map: it is valid until the track is replaced by storeTrack_ or
// cleared.
zuTimelineTrack* zuTimelinePiece::findTrack(const char* name) const {
  const auto found = tracks_.find(zuInternedString(name));
  return found == tracks_.end() ? nullptr : found->second.get();
}

// Advances by delta ticks, splitting a step that reaches the end. With endTick_ 100, the current
// tick 90 and delta 250, next is 340: the tracks first advance 10 ticks to the end, then a looping
// timeline restarts them at 0 and advances them (340 - 100) % 100 = 40, and the current tick
// becomes 40. Without looping it stops at 100.
void zuTimelinePiece::update(int32_t delta) {
  updateBindingPieces();
  // A negative step counts as standing still; going backwards takes setCurrentTick.
  if (delta < 0) delta = 0;
  if (endTick_ <= 0) {
    // No length: nothing to run through or wrap into.
    for (auto& [name, track] : tracks_) track->update(0);
    return;
  }
  // The sum is formed in 64 bits, since two large 32-bit ticks could overflow. It fits 32 bits
  // again wherever it is stored, being below or equal to endTick_.
  int64_t next = int64_t(currentTick_) + delta;
  // Landing exactly on the end is not below it and takes the path further down: with length 100,
  // going from 90 by 10 plays to the end and, when looping, restarts at 0.
  if (next < endTick_) {
    for (auto& [name, track] : tracks_) track->update(delta);
    currentTick_ = int32_t(next);
    return;
  }
  // The tracks reach the end exactly; a timeline already past it (sought there) is put at the end.
  const int64_t toEnd = int64_t(endTick_) - currentTick_;
  for (auto& [name, track] : tracks_) {
    if (toEnd >= 0)
      track->update(int32_t(toEnd));
    else
      track->setTick(endTick_);
  }
  if (loop_) {
    // The rest of the step wraps as often as it needs to.
    next = (next - endTick_) % endTick_;
    // All tracks are put back to the start before any of them advances, so none is updated while
    // another still stands at the end.
    for (auto& [name, track] : tracks_) track->setTick(0);
    for (auto& [name, track] : tracks_) track->update(int32_t(next));
  } else {
    // The tick rests on the end. Further updates then come through here with a distance of 0, so
    // the tracks still get update(0).
    next = endTick_;
  }
  currentTick_ = int32_t(next);
}

// Seeks to a tick, which is stored as given and not held to the length. A tick past the end lasts
// until the next update, which wraps it when looping or sets it back to endTick_.
void zuTimelinePiece::setCurrentTick(int32_t tick) {
  updateBindingPieces();
  currentTick_ = tick;
  for (auto& [name, track] : tracks_) track->setTick(tick);
}

// Gives each track the piece its binding entry names. Paths start at the node that owns the root
// piece, not at the timeline's own node. Tracks that no entry names are left untouched.
void zuTimelinePiece::updateBindingPieces() {
  zu::sg::zuRootPiece* root = owner() ? owner()->findRootPiece() : nullptr;
  zuNode* rootNode = root ? root->owner() : nullptr;
  if (!rootNode) {
    zuLogError("zuTimelinePiece::updateBindingPieces >> root node not found\n");
    // Without a root nothing can be looked up, and the tracks keep whatever they were bound to
    // before.
    return;
  }
  std::string trackName, path;
  for (const zuInternedString& entry : bindings_) {
    splitBinding(entry, trackName, path);
    const auto found = tracks_.find(zuInternedString(trackName.c_str()));
    if (found == tracks_.end()) {
      zuLogError("zuTimelinePiece::updateBindingPieces >> track not found [%s]\n", trackName.c_str());
      continue;
    }
    // An empty path is a deliberate unbinding; the loaders write entries like this ("name:") until
    // real bindings are set.
    if (path.empty()) {
      found->second->setPiece(nullptr);
      continue;
    }
    // The counted reference keeps the piece alive for the length of the setPiece call.
    const zuGrab<zuPiece> piece(zuMatter::cast<zuPiece>(rootNode->getPieceByPath(path.c_str())));
    found->second->setPiece(piece.get());
  }
}

// Replaces all entries and binds at once. A value that is not a list leaves the timeline with no
// entries.
void zuTimelinePiece::setBindings(const zuPackVar& list) {
  bindings_.clear();
  if (list.isList()) {
    for (zuPackVar e = list.begin(); e.isok(); e = e.next()) bindings_.emplace_back(e.toString(nullptr));
  }
  updateBindingPieces();
}

void zuTimelinePiece::setFrameForward(bool flag) {
  for (auto& [name, track] : tracks_) track->setFrameForward(flag);
}

void zuTimelinePiece::updatePieces(const std::vector<zuTimelinePiece*>& pieces,
                                   std::vector<zuGrab<zuTimelinePiece>>& held, int32_t delta) {
  // The tracks may add pieces to the scene (an actor's first animator), which drops the caller's
  // lists: the walk goes over references of its own.
  held.assign(pieces.begin(), pieces.end());
  // A piece taken off its node by an earlier one in this same walk is still alive through held,
  // but has no owner any more and is skipped.
  for (const zuGrab<zuTimelinePiece>& piece : held)
    if (piece->owner()) piece->update(delta);
  // Dropping the references can destroy pieces that were removed during the walk, so it waits
  // until the loop is over.
  held.clear();
}

// ---- properties ----

namespace {

zuTimelinePiece* asTimeline(zuMatter* o) { return zuMatter::cast<zuTimelinePiece>(o); }

zuPackVar timelineFloatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v, zuPackPrecision::FLOAT32); });
}

zuPackVar timelineFilenameGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuTimelinePiece* t = asTimeline(o);
  if (!t) return zuPackVar();
  std::string shown;
  if (t->filename()) {
    char scheme[zuPath::kCapacity];
    // A name that has no scheme form is shown as it was given.
    shown = zuPath::toSchemePath(scheme, t->filename().str(), sizeof scheme) ? scheme : t->filename().str();
  }
  // The lambda captures shown by reference, so the writer has to run before this function returns.
  return zuPackVar::fromWriter([&shown](zuPackWriter& w) { w.writeString(shown.c_str()); });
}

zuPackVar frameGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuTimelinePiece* t = asTimeline(o);
  return t ? timelineFloatValue(zuTimelineTicksToFrames(t->currentTick())) : zuPackVar();
}
void frameSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  // Going through setCurrentTick makes the tracks seek too; storing the tick alone would leave
  // them at the old position.
  if (zuTimelinePiece* t = asTimeline(o)) t->setCurrentTick(zuTimelineFramesToTicks(v.toFloat(0.0f)));
}

zuPackVar endFrameGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuTimelinePiece* t = asTimeline(o);
  return t ? timelineFloatValue(zuTimelineTicksToFrames(t->endTick())) : zuPackVar();
}
void endFrameSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuTimelinePiece* t = asTimeline(o)) t->setEndTick(zuTimelineFramesToTicks(v.toFloat(0.0f)));
}

zuPackVar loopGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuTimelinePiece* t = asTimeline(o);
  if (!t) return zuPackVar();
  const bool on = t->loop();
  return zuPackVar::fromWriter([on](zuPackWriter& w) { w.writeBool(on); });
}
void loopSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  // The present state serves as the fallback, so a value that cannot be read as a bool changes
  // nothing.
  if (zuTimelinePiece* t = asTimeline(o)) t->setLoop(v.toBool(t->loop()));
}

zuPackVar bindingsGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuTimelinePiece* t = asTimeline(o);
  if (!t) return zuPackVar();
  return zuPackVar::fromWriter([t](zuPackWriter& w) {
    zuPackWriter::ListScope list(w);
    for (const zuInternedString& entry : t->bindings()) w.writeString(entry.str());
  });
}
void bindingsSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuTimelinePiece* t = asTimeline(o)) t->setBindings(v);
}

// A group of one "refpiece" control per binding entry, each with the piece type its track binds.
zuPackVar bindingsSpec(zuMatter* o, const zuPropertyDescriptor*) {
  zuTimelinePiece* t = asTimeline(o);
  if (!t) return zuPackVar();
  return zuPackVar::fromWriter([t](zuPackWriter& w) {
    zuPackWriter::DictScope spec(w);
    w.writeKey(zuKey("control"));
    w.writeString("group");
    w.writeKey(zuKey("properties"));
    // The scopes close in reverse order of their declaration: each item at the end of its loop
    // pass, then this list, then the dictionary around it. Declaring them in another order would
    // break the nesting.
    zuPackWriter::ListScope list(w);
    std::string track, path;
    for (const zuInternedString& entry : t->bindings()) {
      splitBinding(entry, track, path);
      const zuTimelineTrack* bound = t->findTrack(track.c_str());
      zuPackWriter::DictScope item(w);
      w.writeKey(zuKey("path"));
      w.writeString(entry.str());
      w.writeKey(zuKey("label"));
      w.writeString(track.c_str());
      w.writeKey(zuKey("control"));
      w.writeString("refpiece");
      w.writeKey(zuKey("pieceType"));
      // An entry whose track does not exist still gets its control, with an empty piece type.
      w.writeString(bound ? bound->pieceType() : "");
    }
  });
}

zuPackVar timelinePathSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::path(); }
zuPackVar frameSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::doubleSpinBox(0.0f, 3.4028235e38f, 1.0f); }
zuPackVar timelineCheckboxSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }

zuPropertyDescriptor timelineDescribed(zuPropertyDescriptor d, const char* label, int32_t order, zu::sg::zuPropertyUiSpecFn spec,
                               bool animatable) {
  d.label = zuInternedString(label);
  d.order = order;
  d.uiSpec = spec;
  if (animatable) d.flags |= zu::sg::zuPropertyFlags::ANIMATABLE;
  return d;
}

}  // namespace

void zuTimelinePiece::registerProperties(zuPropertyTable* table) {
  using zu::sg::zuPropertyType::COMPOUND;
  using zu::sg::zuPropertyType::FLOAT;
  using zu::sg::zuPropertyType::INT;
  // The file name has no setter here, and neither it nor the bindings are marked animatable; the
  // other three are.
  table->add(timelineDescribed(zuPropertyDescriptor("filename", COMPOUND, timelineFilenameGetter, nullptr), "ファイル名", 11, timelinePathSpec,
                       false));
  table->add(timelineDescribed(zuPropertyDescriptor("frame", FLOAT, frameGetter, frameSetter), "現在フレーム", 13, frameSpec, true));
  table->add(timelineDescribed(zuPropertyDescriptor("end_frame", FLOAT, endFrameGetter, endFrameSetter), "終了フレーム", 15,
                       frameSpec, true));
  table->add(timelineDescribed(zuPropertyDescriptor("loop", INT, loopGetter, loopSetter), "ループ再生", 17, timelineCheckboxSpec, true));
  table->add(timelineDescribed(zuPropertyDescriptor("bindings", COMPOUND, bindingsGetter, bindingsSetter), "バインディング", 19,
                       bindingsSpec, false));
}

}  // namespace zu::amf
