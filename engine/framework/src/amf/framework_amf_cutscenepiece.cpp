/*
 * Loads a cut-scene's actors and clips below the piece's node and plays its cuts in sequence.
 * Loading binds each clip to its actor's timeline player under the name of the cut, and that name
 * is what playback later uses to start and position it. Each update moves the current tick, finds
 * the cut that holds it, sets the actors up when a cut is entered, and then places the active
 * actors' clips at the matching tick. Setting the tick only records it; the next update applies
 * it. Slot j of the actor list and entry j of each cut's arrays stand for the same cast member.
 * The property functions at the end expose this state by name.
 */
#include "zu/cs/cutscenepiece.h"

#include <cstdio>
#include <string>

#include "zu/amf/actorpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/camerapiece.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"
#include "zu/tml/timelineplayer.h"

#if !defined(TOV_RODUVA)
#include "zu/cs/cutscenefile.h"
#include "zu/tml/timelinesource.h"
#endif

using zu::amf::zuActorPiece;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuPropertyTable;
using zu::tml::zuTimelinePlayer;

namespace zu::cs {

namespace {

// The actor's timeline player: the first on its node; with `create`, one is made at the head of the
// node's pieces (which then holds it) when there is none. Null without a node.
zuTimelinePlayer* timelinePlayerOf(zuActorPiece* actor, bool create) {
  // The actor must not be null: load tests the slot first, and the playing code goes through
  // playable.
  zuNode* node = actor->owner();
  if (!node) return nullptr;
  if (zuTimelinePlayer* found = node->getPiece<zuTimelinePlayer>()) return found;
  if (!create) return nullptr;
  zuGrab<zuTimelinePlayer> made = zuTimelinePlayer::create();
  made->setOwner(node);
  return made.get();
}

// An actor still below the cut-scene's node: an empty slot, or an actor whose node has been taken
// away, is left alone.
bool playable(const zuGrab<zuActorPiece>& actor) { return actor && actor->owner(); }

}  // namespace

zuCutScenePiece::zuCutScenePiece() {
  ensurePropertyTable<zuCutScenePiece>();
  setName(zuInternedString("cutscene"));
}

zuCutScenePiece::~zuCutScenePiece() = default;

zuGrab<zuCutScenePiece> zuCutScenePiece::create() { return zuGrab<zuCutScenePiece>(new zuCutScenePiece()); }

void zuCutScenePiece::destroy() {
  // The piece lets go of its actors before the base class tears down the rest.
  release_();
  zuPiece::destroy();
}

// Drops the references only; the actors' nodes are not destroyed here. With no cuts left, update
// returns at once.
void zuCutScenePiece::release_() {
  actors_.clear();
  cuts_.clear();
  filename_ = zuInternedString();
}

// ---- Loading ----

#if !defined(TOV_RODUVA)

zuGrab<zuNode> zuCutScenePiece::createCutSceneNode(const char* path) {
  zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  node->setName(zuInternedString("cutscene"));
  zuGrab<zuCutScenePiece> piece = create();
  piece->setOwner(node.get());
  // Anything but OK discards the whole node, including CLIP, although load by itself leaves a
  // scene with its actors and cuts in that case.
  if (piece->load(path) != zuCutSceneLoadResult::OK) {
    node->destroy();
    return nullptr;
  }
  // The file name up to its first '.' ("opening.zucutscene" gives "opening").
  std::string uid = zuPath::fileName(path);
  // Without a '.', find gives npos and the whole name is kept.
  uid = uid.substr(0, uid.find('.'));
  node->setUid(zuInternedString(uid.c_str()));
  return node;
}

// Runs in stages: open the file, build the cast, join it to the node, then read the cuts and bind
// their clips. The previous cuts are dropped before the file is opened, so a file that cannot be
// opened leaves nothing to play. The piece needs a node beforehand, since the actors become that
// node's children.
int32_t zuCutScenePiece::load(const char* path) {
  actors_.clear();
  cuts_.clear();
  currentTick_ = 0;
  zuNode* node = owner();
  if (!node) {
    zuLogError("<zuCutScenePiece::load> the piece has no node to put the actors under <%s>", path ? path : "");
    return zuCutSceneLoadResult::UNREADABLE;
  }
  zuCutSceneFile file;
  if (const int32_t opened = file.open(path); opened != zuCutSceneLoadResult::OK) return opened;

  // The cast: every actor is loaded before any joins the node, so that a failure leaves nothing.
  const std::vector<zuCutSceneFile::Actor> cast = file.readActors();
  std::vector<zuGrab<zuNode>> made(cast.size());
  std::vector<zuGrab<zuActorPiece>> actors(cast.size());
  bool failed = false;
  for (size_t i = 0; i < cast.size(); ++i) {
    // A cast entry without a source keeps a null slot, so the indices still match those of the
    // cuts.
    if (!cast[i].hasSource) continue;
    zuGrab<zuNode> actorNode = cast[i].source.empty() ? nullptr : zuActorPiece::createActorNode(cast[i].source.c_str());
    zuActorPiece* actor = actorNode ? actorNode->getPiece<zuActorPiece>() : nullptr;
    if (!actor) {
      zuLogError("アクターの初期化に失敗 <%s>", cast[i].source.c_str());
      if (actorNode) actorNode->destroy();
      failed = true;
      // Goes on with the rest of the cast, so that one load logs every actor that fails.
      continue;
    }
    actorNode->setName(zuInternedString(cast[i].name.c_str()));
    char uid[16];
    // The uid is the position in the cast: "0", "1" and so on.
    std::snprintf(uid, sizeof uid, "%d", int(i));
    actorNode->setUid(zuInternedString(uid));
    actors[i] = zuGrab<zuActorPiece>(actor);
    // Keeps the node alive until it gets its parent below.
    made[i] = std::move(actorNode);
  }
  if (failed) {
    zuLogWarn("カットシーンのアクター読み込みに失敗");
    actors.clear();
    for (zuGrab<zuNode>& n : made)
      if (n) n->destroy();
    return zuCutSceneLoadResult::ACTOR;
  }
  // At the head of the node's children, in cast order.
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (*it) (*it)->setParent(node);
  actors_ = std::move(actors);

  std::vector<zuCutSceneFile::Cut> cuts;
  if (const int32_t read = file.readCuts(cast.size(), &cuts); read != zuCutSceneLoadResult::OK) return read;
  cuts_.reserve(cuts.size());
  bool clipFailed = false;
  for (zuCutSceneFile::Cut& c : cuts) {
    for (size_t j = 0; j < c.clips.size(); ++j) {
      // A clip meant for an empty slot is skipped without counting as a failure.
      if (!c.clips[j].given || !actors_[j]) continue;
      zuGrab<zu::tml::zuTimelineSource> source =
          c.clips[j].path.empty() ? nullptr : zu::tml::zuTimelineSource::loadFromFile(c.clips[j].path.c_str());
      if (!source) {
        // Only noted here, so that the remaining clips are still bound.
        clipFailed = true;
        continue;
      }
      // The clip's motion plays under the cut's name.
      source->setMotionClipName(0, c.cut.name);
      // Creates the player on first need, so an actor that no clip is bound to gets none from
      // here. Later cuts find the same player and add their clips under their own names.
      timelinePlayerOf(actors_[j].get(), true)->bindTimeline(c.cut.name, source.get());
    }
    // Moved only after the clips are bound, since the binding above still reads the cut's name.
    cuts_.push_back(std::move(c.cut));
  }
  // Places the actors for the first cut before any update runs. The front exists because readCuts
  // answers OK only with at least one cut.
  for (size_t j = 0; j < actors_.size(); ++j)
    if (actors_[j]) actors_[j]->setLocalMatrix(cuts_.front().matrices[j]);
  // The cuts and the clips that did load stay in place; the code tells the caller that some are
  // missing. The filename is recorded only by a load that succeeds in full.
  if (clipFailed) {
    zuLogWarn("カットシーンのモーションクリップ読み込みに失敗");
    return zuCutSceneLoadResult::CLIP;
  }
  currentTick_ = 0;
  // Makes the first update stay on tick 0, whatever its delta, and enter the first cut.
  tickSetPending_ = true;
  currentCut_ = -1;
  filename_ = zuInternedString(path);
  return zuCutSceneLoadResult::OK;
}

#endif  // !TOV_RODUVA

// ---- Playing ----

int32_t zuCutScenePiece::durationTick() const {
  // The duration is defined only once cuts are loaded; the property getter tests for that itself,
  // to avoid the assert.
  if (!zuASSERT(!cuts_.empty())) return 0;
  // The cuts lie end to end, so the last frame of the last one gives the whole length. The value
  // fits, as readCuts refuses anything longer than INT32_MAX ticks.
  return int32_t(zuCutSceneClock::durationOf(cuts_.back().lastFrame));
}

// The tick is stored as given; update maps it into the scene. The actors do not move until then,
// and the cut is entered anew even if the tick falls in the one already playing.
void zuCutScenePiece::setCurrentTick(int32_t tick) {
  currentTick_ = tick;
  tickSetPending_ = true;
  currentCut_ = -1;
}

// The order matters: the tick is advanced first, then the cut is chosen and entered if needed, and
// only then are the clips positioned, because entering a cut stops the actor's timelines.
void zuCutScenePiece::update(int32_t delta) {
  if (cuts_.empty()) return;
  int32_t previous = currentCut_;
  if (tickSetPending_) {
    tickSetPending_ = false;
    // The tick just set is shown as it is, rather than moved on by this update's delta.
    delta = 0;
    // No cut has index -1, so the comparison below is bound to enter the cut.
    previous = -1;
  }
  const int32_t old = currentTick_;
  const int32_t e = durationTick();
  bool folded = false;
  // A paused scene keeps its tick but still runs the rest, so a tick set during the pause shows at
  // the next update.
  if (!paused_) currentTick_ = zuCutSceneClock::advance(old, delta, e, repeat_, &folded);
  const int32_t t = zuCutSceneClock::sample(currentTick_, e, repeat_);
  // A loop has to be detected apart from the change of cut. In a scene with a single cut, wrapping
  // from the end to the start gives index 0 both before and after, and the cut would otherwise not
  // be restarted.
  const bool looped =
      folded || zuCutSceneClock::loopOf(old, e, repeat_) != zuCutSceneClock::loopOf(currentTick_, e, repeat_);
  currentCut_ = zuCutSceneClock::findCut(cuts_, zuCutSceneClock::frameOf(t));
  const Cut& cut = cuts_[size_t(currentCut_)];
  if (currentCut_ != previous || looped) enterCut_(cut);
  // Without actors the current cut is still tracked above.
  if (actors_.empty()) return;
  const int32_t clipTick = zuCutSceneClock::clipTick(t, cut);
  for (size_t j = 0; j < actors_.size(); ++j) {
    if (!playable(actors_[j])) continue;
    zuActorPiece* actor = actors_[j].get();
    // Hiding and pausing are applied again at every update, so a change made to an actor from
    // outside lasts only until the next one.
    const bool inactive = !cut.active[j];
    actor->setHide(inactive);
    actor->setPaused(inactive);
    if (inactive) continue;
    // Looks the player up without creating one: an actor with no player has no clip to position.
    if (zuTimelinePlayer* player = timelinePlayerOf(actor, false)) player->setCurrentTick(cut.name, clipTick);
  }
}

// Puts the whole cast at the start of a cut. Inactive actors are moved and restarted as well, but
// only active ones get a timeline started.
void zuCutScenePiece::enterCut_(const Cut& cut) {
  const bool named = cut.name.bytes[0] != 0;
  for (size_t j = 0; j < actors_.size(); ++j) {
    if (!playable(actors_[j])) continue;
    zuActorPiece* actor = actors_[j].get();
    actor->restartMoviePlayers();
    actor->restartGeometryCaches();
    actor->setLocalMatrix(cut.matrices[j]);
    if (zuTimelinePlayer* player = timelinePlayerOf(actor, false)) {
      // Ends the previous cut's clip, so that it does not go on playing beside the new one. On a
      // loop this also stops the cut's own clip before it is started again.
      player->stopTimelineAll();
      if (cut.active[j] && named) player->playTimeline(cut.name, 0);
    }
  }
}

// Visibility is the node's active flag, not a state of the piece. A piece without a node counts as
// hidden, and setHide has no effect on it.
bool zuCutScenePiece::isHide() const { return !owner() || !owner()->isActive(); }

void zuCutScenePiece::setHide(bool hide) {
  if (owner()) owner()->setActive(!hide);
}

// ---- Properties ----

namespace {

// Gives null for an object that is no cut-scene piece; the getters then answer with an empty value
// and the setters do nothing.
zuCutScenePiece* asCutScene(zuMatter* o) { return zuMatter::cast<zuCutScenePiece>(o); }

zuPackVar cutsceneBoolValue(bool on) {
  return zuPackVar::fromWriter([on](zuPackWriter& w) { w.writeBool(on); });
}
zuPackVar intValue(int32_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}

zuPackVar filenameGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuCutScenePiece* c = asCutScene(o);
  if (!c) return zuPackVar();
  const zuInternedString& name = c->filename();
  // Before a file is loaded the value is an empty string, not a missing one.
  return zuPackVar::fromWriter([&name](zuPackWriter& w) { w.writeString(name.length() ? name.str() : ""); });
}

zuPackVar hideGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuCutScenePiece* c = asCutScene(o);
  return c ? cutsceneBoolValue(c->isHide()) : zuPackVar();
}
void hideSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  // Numbers other than 0 mean true; a value that cannot be read as a number takes the fallback 0
  // and means false.
  if (zuCutScenePiece* c = asCutScene(o)) c->setHide(v.toInt(0) != 0);
}

zuPackVar pausedGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuCutScenePiece* c = asCutScene(o);
  return c ? cutsceneBoolValue(c->isPaused()) : zuPackVar();
}
void pausedSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuCutScenePiece* c = asCutScene(o)) c->setPaused(v.toInt(0) != 0);
}

zuPackVar repeatGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuCutScenePiece* c = asCutScene(o);
  return c ? cutsceneBoolValue(c->isRepeat()) : zuPackVar();
}
void repeatSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuCutScenePiece* c = asCutScene(o)) c->setRepeat(v.toInt(0) != 0);
}

zuPackVar currentTickGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuCutScenePiece* c = asCutScene(o);
  return c ? intValue(c->currentTick()) : zuPackVar();
}
void currentTickSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuCutScenePiece* c = asCutScene(o)) {
    const int64_t tick = v.toInt(0);
    // Clamped rather than cut to 32 bits: 5000000000 becomes 2147483647 instead of an unrelated
    // tick.
    c->setCurrentTick(tick > INT32_MAX ? INT32_MAX : tick < INT32_MIN ? INT32_MIN : int32_t(tick));
  }
}

// A piece that was never loaded has no length (and no cut to assert on).
zuPackVar durationTickGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuCutScenePiece* c = asCutScene(o);
  if (!c) return zuPackVar();
  return intValue(c->cuts().empty() ? 0 : c->durationTick());
}

// References to the node of every piece of the kind below the cut-scene's node, depth first.
template <class T>
zuPackVar nodesOf(zuMatter* o) {
  zuCutScenePiece* c = asCutScene(o);
  if (!c) return zuPackVar();
  return zuPackVar::fromWriter([c](zuPackWriter& w) {
    // Opened before the test for a node, so that a piece without one gives an empty list.
    zuPackWriter::ListScope list(w);
    if (!c->owner()) return;
    zu::sg::zuTraverser walk(c->owner());
    while (T* piece = walk.nextPiece<T>()) zu::sg::zuWriteMatterRef(w, piece->owner());
  });
}
zuPackVar actorsGet(zuMatter* o, const zuPropertyDescriptor*) { return nodesOf<zuActorPiece>(o); }
zuPackVar camerasGet(zuMatter* o, const zuPropertyDescriptor*) { return nodesOf<zu::gfw::zuCameraPiece>(o); }

zuPackVar pathSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::path(); }
zuPackVar checkboxSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }

// Works on its own copy of the descriptor and returns it. A null label leaves the one the
// descriptor was built with.
zuPropertyDescriptor described(zuPropertyDescriptor d, const char* label, zu::sg::zuPropertyUiSpecFn spec,
                               bool animatable) {
  if (label) d.label = zuInternedString(label);
  d.uiSpec = spec;
  if (animatable) d.flags |= zu::sg::zuPropertyFlags::ANIMATABLE;
  return d;
}

}  // namespace

// Entries with a null setter are read-only. Those with a setter are the ones marked animatable, so
// a new writable property should be given a conscious choice for that flag.
void zuCutScenePiece::registerProperties(zuPropertyTable* table) {
  using zu::sg::zuPropertyType::COMPOUND;
  using zu::sg::zuPropertyType::INT;
  using zu::sg::zuPropertyType::STRING;
  table->add(described(zuPropertyDescriptor("filename", STRING, filenameGet, nullptr), "ファイル名", pathSpec, false));
  table->add(described(zuPropertyDescriptor("hide", INT, hideGet, hideSet), "隠す", checkboxSpec, true));
  table->add(described(zuPropertyDescriptor("paused", INT, pausedGet, pausedSet), "停止", checkboxSpec, true));
  table->add(described(zuPropertyDescriptor("repeat", INT, repeatGet, repeatSet), "リピート", checkboxSpec, true));
  table->add(described(zuPropertyDescriptor("currentTick", INT, currentTickGet, currentTickSet), nullptr, nullptr, true));
  table->add(described(zuPropertyDescriptor("durationTick", INT, durationTickGet, nullptr), "長さ", nullptr, false));
  table->add(described(zuPropertyDescriptor("actors", COMPOUND, actorsGet, nullptr), nullptr, nullptr, false));
  table->add(described(zuPropertyDescriptor("cameras", COMPOUND, camerasGet, nullptr), nullptr, nullptr, false));
}

}  // namespace zu::cs
