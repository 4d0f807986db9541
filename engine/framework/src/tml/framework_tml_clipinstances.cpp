// The clip instances of the timeline player, kind by kind. Each kind's start is one function: it
// does the start work and returns the instance to keep, or null. The game's build (TOV_RODUVA) plays
// sounds without a position.
#include "engine/framework/src/tml/framework_tml_clipinstances.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/instanceservices.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/easing.h"
#include "zu/foundation/log.h"
#include "zu/foundation/singleton.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"

namespace zu::tml {

using zu::amf::zuActorPiece;
using zu::amf::zuAnimator;
using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using ClipInstance = zuTimelinePlayer::ClipInstance;
using ClipInstanceArgs = zuTimelinePlayer::ClipInstanceArgs;

// Converts by truncating towards zero, so 2.9 gives 2 and -2.9 gives -2. The tests come first
// because casting a NaN or an out-of-range double to int32_t is undefined behaviour.
int32_t zuSaturateTicks(double ticks) {
  if (std::isnan(ticks)) return 0;
  if (ticks >= double(INT32_MAX)) return INT32_MAX;
  if (ticks <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(ticks);
}

ClipInstance::ClipInstance(const ClipInstanceArgs& args)
    : player_(args.player), track_(args.track), clip_(args.data), clipIndex_(args.clipIndex) {
  // The derived constructors read the track straight away, so each start function tests it before
  // calling make().
  zuASSERT(args.data && args.track);
}

namespace {

// Frames as ticks, saturated.
int32_t frameTicks(int64_t frames) { return zuTimelineSaturate(frames * 2000); }

template <class T>
T* make(const ClipInstanceArgs& args) {
  // Instances are built by placement new in a block from the player, so they go back through
  // destroyInstance_ and must not be deleted. A kind that outgrows the block stops the build here.
  static_assert(sizeof(T) <= kClipInstanceBlock, "every instance fits the player's blocks");
  return ::new (args.player->allocateInstance_(sizeof(T))) T(args);
}

// Destroys an instance that is not kept (its start work is done).
ClipInstance* drop(ClipInstance* instance, zuTimelinePlayer* player) {
  player->destroyInstance_(instance);
  return nullptr;
}

// Gives an empty string, not null, for a missing piece, a piece without a node or a node without a
// name, so the result can go straight to a %s.
const char* ownerName(const zuPiece* piece) {
  const zuNode* node = piece ? piece->owner() : nullptr;
  return node && node->name() ? node->name().str() : "";
}

// ---- MOTION --------------------------------------------------------------------------------------

class MotionClipInstance final : public ClipInstance {
public:
  explicit MotionClipInstance(const ClipInstanceArgs& args)
      : ClipInstance(args), blendTick_(args.blendTick), timeScale_(args.timeScale) {
    // The animator comes from the track's actor if there is one, else from the node that owns the
    // bound piece. A node without an animator gets a new one.
    zuPiece* piece = args.track->piece();
    if (zuActorPiece* actor = args.track->actor()) {
      animator_ = actor->getAnimator(true);
    } else if (zuNode* node = piece ? piece->owner() : nullptr) {
      zuAnimator* found = node->getPiece<zuAnimator>();
      if (!found) {
        // This grab ends with the block, before animator_ takes the pointer, so the code counts on
        // the node holding the new animator from setOwner on.
        zuGrab<zuAnimator> made = zuAnimator::create();
        made->setOwner(node);
        found = made.get();
      }
      animator_ = found;
    }
    zuASSERT(animator_);
  }

  // Registers the motion under the clip's name and then plays it by that name, so the order
  // matters. False means there was nothing to play or playMotion gave id 0; startMotion then drops
  // the instance.
  bool start() {
    const zuMotionClip* clip = clipAs<zuMotionClip>(clip_);
    if (!animator_ || !clip || !clip->motion) return false;
    if (!zuASSERT(!playId_)) return false;
    zuAnimator::MotionDesc desc;
    desc.source = clip->motion.get();
    desc.startTick = frameTicks(clip->start);
    desc.duration = frameTicks(clip->duration);
    desc.repeat = -1;
    animator_->registerMotion(clip->motionName, desc);
    // The blend is divided by the speed: 8000 ticks at speed 2 become 4000. A speed of 0 makes the
    // quotient infinite, or NaN for a zero blend, and zuSaturateTicks turns these into INT32_MAX
    // and 0.
    playId_ = animator_->playMotion(clip->motionName, zuSaturateTicks(double(float(blendTick_) / timeScale_)), -1.0f,
                                    timeScale_);
    return playId_ != 0;
  }

  // Passes an absolute position and not a step: frame 15 becomes tick 30000, at 2000 ticks a
  // frame.
  void update(int32_t frame) override {
    if (!zuASSERT(playId_)) return;
    animator_->seekMotion(clipAs<zuMotionClip>(clip_)->motionName, frameTicks(frame), playId_);
  }
  // The two ways out differ: end() asks for zero blend ticks with the fade flag set, stop() hands
  // on the caller's blend with the flag clear.
  void end() override { stopWith(0, true); }
  void stop(int32_t blend) override { stopWith(blend, false); }

  void dump(zuPackWriter& w) override {
    const zuMotionClip* clip = clipAs<zuMotionClip>(clip_);
    // The name may fill all 16 bytes with no terminator, so the 17th stays zero to end the string.
    char name[17] = {};
    if (clip) std::memcpy(name, clip->motionName.bytes, 16);
    w.writeKey(zuKey("name"));
    w.writeString(name);
    w.writeKey(zuKey("blendTick"));
    w.writeInt(blendTick_);
    w.writeKey(zuKey("timeScale"));
    w.writeFloat(timeScale_);
    w.writeKey(zuKey("playId"));
    w.writeUInt(playId_);
  }

private:
  // Clears playId_ once the request is sent, so a second end() or stop() trips the assert and
  // sends nothing.
  void stopWith(int32_t blend, bool fade) {
    if (!zuASSERT(playId_)) return;
    zuAnimator::StopRequest request;
    request.playId = playId_;
    request.blendTicks = blend;
    request.fade = fade;
    animator_->stopMotion(request);
    playId_ = 0;
  }

  zuGrab<zuAnimator> animator_;
  int32_t blendTick_;
  float timeScale_;
  // 0 means not playing; start() expects it, and update() and the stops refuse it.
  uint32_t playId_ = 0;
};

ClipInstance* startMotion(const ClipInstanceArgs& args) {
  if (!args.track) return nullptr;
  MotionClipInstance* instance = make<MotionClipInstance>(args);
  return instance->start() ? instance : drop(instance, args.player);
}

// ---- NOTIFY --------------------------------------------------------------------------------------

void invoke(zuICallback<zuTimelinePlayer::NotifySignature>* handler, tov::NotifyEvent event, const zuShortName16& name,
            const zuPackVar& param, int32_t duration, int32_t frame) {
  // The record lives on this stack frame, so a handler that needs it after the call has to copy
  // it.
  zu::tml::zuNotifyRecord args;
  std::memcpy(args.timeline, name.bytes, 16);
  args.param = param.cursor();
  args.duration = duration;
  args.frame = frame;
  handler->invoke(event, args);
}

// Tells the handler about a clip with length: begin, one call per update, then end. The handler is
// held from construction, so these calls go to the same one even if the player is given another
// meanwhile.
class NotifyClipInstance final : public ClipInstance {
public:
  explicit NotifyClipInstance(const ClipInstanceArgs& args)
      : ClipInstance(args), handler_(args.player->notifyHandlerOf_()) {
    if (const zuNotifyClip* clip = clipAs<zuNotifyClip>(clip_)) param_ = clip->param;
  }
  // The begin call carries frame 0 and the end call carries the duration as its frame: a 30-frame
  // clip reports 0 and then 30.
  void start() { invoke(handler_.get(), tov::NOTIFY_BEGIN, track_->name, param_, clip_->duration, 0); }
  void update(int32_t frame) override { invoke(handler_.get(), tov::NOTIFY_FRAME, track_->name, param_, clip_->duration, frame); }
  void end() override {
    invoke(handler_.get(), tov::NOTIFY_END, track_->name, param_, clip_->duration, clip_->duration);
  }
  void dump(zuPackWriter& w) override {
    w.writeKey(zuKey("callback"));
    w.setTag(zuKey("NotifyHandler"));
    w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(handler_.get())));
    w.writeKey(zuKey("param"));
    w.writePackVar(param_);
  }

private:
  zuGrab<zuICallback<zuTimelinePlayer::NotifySignature>> handler_;
  zuPackVar param_;
};

// A clip of zero duration sends a single NOTIFY_INSTANT and returns null, since nothing is left to
// update or end. That path needs no track; a clip with length does.
ClipInstance* startNotify(const ClipInstanceArgs& args) {
  zuICallback<zuTimelinePlayer::NotifySignature>* handler = args.player->notifyHandlerOf_();
  if (!handler) return nullptr;
  if (args.data->duration == 0) {
    const zuNotifyClip* clip = clipAs<zuNotifyClip>(args.data);
    // Takes the name from the play record, as there may be no track; the begin, frame and end
    // calls use the track's name.
    invoke(handler, tov::NOTIFY_INSTANT, args.record->name, clip ? clip->param : zuPackVar(), 0, 0);
    return nullptr;
  }
  if (!args.track) return nullptr;
  NotifyClipInstance* instance = make<NotifyClipInstance>(args);
  instance->start();
  return instance;
}

// ---- SOUND ---------------------------------------------------------------------------------------

void playSound(zu::amf::zuISoundEventTarget* sounds, const zuSoundClip* clip, zuPiece* piece) {
  // Stays null when the piece is no actor, and the sound is then played without a position.
  const float* position = nullptr;
#if !defined(TOV_RODUVA)
  // Declared outside the if because position still points at it in the call below.
  float place[3];
  if (zuActorPiece* actor = zuMatter::cast<zuActorPiece>(piece)) {
    // Row 3 of the matrix holds the translation, the same layout zuMakeSrtMatrix builds.
    const zuMatrix& world = actor->worldMatrix();
    place[0] = world.at(3, 0);
    place[1] = world.at(3, 1);
    place[2] = world.at(3, 2);
    position = place;
  }
#endif
  // The piece's address serves as the tag, 0 for no piece. SoundClipInstance::end() has to pass
  // the same source and tag to stop this sound.
  sounds->playSound(clip->source.str(), uint64_t(reinterpret_cast<uintptr_t>(piece)), position);
}

class SoundClipInstance final : public ClipInstance {
public:
  explicit SoundClipInstance(const ClipInstanceArgs& args) : ClipInstance(args), piece_(args.track->piece()) {}
  // Looks the sound service up again instead of keeping a pointer from the start, and does nothing
  // if it is gone by now.
  void end() override {
    if (zu::amf::zuISoundEventTarget* sounds = zuStonPtr<zu::amf::zuISoundEventTarget>().get())
      sounds->stopSound(clipAs<zuSoundClip>(clip_)->source.str(), uint64_t(reinterpret_cast<uintptr_t>(piece_)));
  }
  void dump(zuPackWriter& w) override {
    w.writeKey(zuKey("source"));
    w.writeString(clipAs<zuSoundClip>(clip_)->source.str());
    w.writeKey(zuKey("tag"));
    w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(piece_)));
  }

private:
  // Used as a number for the tag and never dereferenced, so it need not keep the piece alive.
  zuPiece* piece_;
};

// A clip without length is played and forgotten: no instance is kept, so nothing here stops it,
// and it may lack a track. A clip with length needs a track and gets an instance that stops the
// sound at its end.
ClipInstance* startSound(const ClipInstanceArgs& args) {
  zu::amf::zuISoundEventTarget* sounds = zuStonPtr<zu::amf::zuISoundEventTarget>().get();
  const zuSoundClip* clip = clipAs<zuSoundClip>(args.data);
  if (!sounds || !clip) return nullptr;
  zuPiece* piece = args.track ? args.track->piece() : nullptr;
  if (clip->duration <= 0) {
    playSound(sounds, clip, piece);
    return nullptr;
  }
  if (!args.track) return nullptr;
  playSound(sounds, clip, piece);
  return make<SoundClipInstance>(args);
}

// ---- EFFECT --------------------------------------------------------------------------------------

// The actor a sender or receiver text names: the bound piece when the text is empty, else the
// actor piece the value path from the player's node resolves to.
zuActorPiece* effectActor(const zuInternedString& text, zuPiece* piece, zuTimelinePlayer* player, const char* warning) {
  zuActorPiece* actor = nullptr;
  // Holds what the path resolved to while the cast result is in use; the grab ends when this
  // function returns.
  zuGrab<zu::sg::zuMatter> held;
  if (text.isNull()) {
    actor = zuMatter::cast<zuActorPiece>(piece);
  } else if (zuNode* node = player->owner()) {
    held = zu::sg::zuMatter::fromPackVar(node->getPropertyByPath(text.str()));
    actor = zuMatter::cast<zuActorPiece>(held.get());
  }
  // A track without a bound piece fails here even when the path did resolve to an actor.
  if (!actor || !piece) {
    zuLogWarn(warning, text.str());
    return nullptr;
  }
  // A path resolves only to a held actor: the node holds it while the start runs.
  return actor;
}

// Holds the id of a running effect and stops it at the end of the clip. The effect is started
// before the instance exists, and keep() then hands the id over.
class EffectClipInstance final : public ClipInstance {
public:
  EffectClipInstance(const ClipInstanceArgs& args) : ClipInstance(args) {}
  void keep(int32_t id) {
    zuASSERT(0 <= id);
    playId_ = id;
  }
  // Going back to -1 makes a repeated end() trip the assert instead of stopping an id that may by
  // then belong to something else.
  void end() override {
    if (!zuASSERT(0 <= playId_)) return;
    if (zu::amf::zuIEffectFactory* effects = zuStonPtr<zu::amf::zuIEffectFactory>().get()) effects->stopEffect(playId_);
    playId_ = -1;
  }
  void dump(zuPackWriter& w) override {
    const zuEffectClip* clip = clipAs<zuEffectClip>(clip_);
    w.writeKey(zuKey("scaling"));
    w.writeFloat(clip->scaling);
    const struct {
      const char* key;
      const zuInternedString& text;
    } texts[] = {{"source", clip->source}, {"tag", clip->tag}, {"sender", clip->sender}, {"receiver", clip->receiver}};
    for (const auto& t : texts) {
      w.writeKey(zuKey(t.key));
      w.writeString(t.text.str());
    }
    w.writeKey(zuKey("playId"));
    w.writeInt(playId_);
  }

private:
  int32_t playId_ = -1;
};

// Plays the effect first and makes an instance just for a valid id, so a failed start costs no
// block. Unlike a sound, an effect with zero duration also gets an instance; the flag passed to
// playEffect is what differs.
ClipInstance* startEffect(const ClipInstanceArgs& args) {
  zu::amf::zuIEffectFactory* effects = zuStonPtr<zu::amf::zuIEffectFactory>().get();
  const zuEffectClip* clip = clipAs<zuEffectClip>(args.data);
  if (!effects || !clip || !args.track) return nullptr;
  zuPiece* piece = args.track->piece();
  // A sender or receiver that cannot be found is logged, but the effect still starts, with null in
  // its place.
  zuActorPiece* sender = effectActor(clip->sender, piece, args.player, "EffectClipのsender(%s)取得に失敗");
  zuActorPiece* receiver = effectActor(clip->receiver, piece, args.player, "EffectClipのreceiver(%s)取得に失敗");
  // The instance's effect call takes the sender's node (its world matrix places the effect) and
  // the receiver; the effect plays at the source's speed.
  const int32_t id = effects->playEffect(clip->source.str(), clip->tag.str(), sender ? sender->owner() : nullptr, receiver,
                                         clip->duration <= 0, timeScaleOf(args.record ? args.record->source.get() : nullptr),
                                         clip->scaling, 0);
  if (id < 0) return nullptr;
  EffectClipInstance* instance = make<EffectClipInstance>(args);
  instance->keep(id);
  return instance;
}

// ---- PROPERTY ------------------------------------------------------------------------------------

float keyFloat(const zuPropertyClip::Key& key) {
  // A key stores raw 32-bit data that keyType says how to read, and memcpy reads it without
  // breaking the aliasing rules. The bits 0x3F800000 are 1.0 here and 1065353216 in keyInt.
  float f;
  std::memcpy(&f, &key.value, sizeof f);
  return f;
}
int32_t keyInt(const zuPropertyClip::Key& key) {
  int32_t i;
  std::memcpy(&i, &key.value, sizeof i);
  return i;
}

// From 10 to 20 at x = 0.25, LINEAR gives 12.5, CONSTANT still gives 10 and any other curve gives
// 20 already. CONSTANT thus jumps at the end of the clip and the default just after its start.
float curveValue(int32_t curve, float start, float end, float x) {
  switch (curve) {
    case zuPropertyClip::LINEAR:
      return start + (end - start) * x;
    case zuPropertyClip::CONSTANT:
      return x >= 1.0f ? end : start;
    default:
      return x > 0.0f ? end : start;
  }
}

// Writes a property of the track's piece over the length of the clip: start() writes the start
// key, update() the value in between, and end() the value that is to remain.
class PropertyClipInstance final : public ClipInstance {
public:
  explicit PropertyClipInstance(const ClipInstanceArgs& args)
      : ClipInstance(args), clip_(clipAs<zuPropertyClip>(args.data)) {}

  void start() {
    if (clip_->resumeType == zuPropertyClip::EX && clip_->duration > 0) {
      // Has to be read before apply(0) below overwrites it, or EX would bring back the start key
      // instead of the earlier value. Numbers are kept as bits in saved_, anything else as text in
      // savedText_.
      const zuPackVar current = track_->getValue(clip_->target.str());
      switch (clip_->keyType) {
        case zuPropertyClip::FLOAT: {
          const float f = current.toFloat(0.0f);
          std::memcpy(&saved_, &f, sizeof f);
          break;
        }
        case zuPropertyClip::INT32: {
          const int32_t i = int32_t(current.toInt(0));
          std::memcpy(&saved_, &i, sizeof i);
          break;
        }
        default:
          savedText_ = zuInternedString(current.toString(nullptr));
          break;
      }
    }
    apply(0.0f);
  }
  void update(int32_t frame) override {
    // The 1 keeps a zero duration from dividing by zero.
    const float duration = clip_->duration != 0 ? float(clip_->duration) : 1.0f;
    apply(float(frame) / duration);
  }
  // EX writes back the value saved in start() and SET writes keyResume. Otherwise the end key is
  // written outright, because the last update may have fallen short of it: frame 9 of 10 gives
  // just x = 0.9.
  void end() override {
    switch (clip_->resumeType) {
      case zuPropertyClip::EX:
        setBits(saved_, savedText_.str());
        break;
      case zuPropertyClip::SET:
        setBits(clip_->keyResume.value, clip_->keyResume.text.str());
        break;
      default:
        apply(1.0f);
        break;
    }
  }

  void dump(zuPackWriter& w) override {
    static const char* const kKeyTypes[] = {"FLOAT", "INT32", "STRING"};
    static const char* const kCurves[] = {"LINEAR", "CONSTANT", "NONE"};
    static const char* const kResumes[] = {"NONE", "EX", "SET"};
    // The cast turns a negative value into a huge one, so a single comparison covers both ends of
    // the table: -1 becomes 4294967295 and gives UNKNOWN. The order of each table has to follow
    // its enum.
    auto name = [](const char* const* table, int32_t v) { return uint32_t(v) < 3 ? table[v] : "UNKNOWN"; };
    auto key = [&w](const char* k, const zuPropertyClip::Key& value) {
      w.writeKey(zuKey(k));
      zuPackWriter::DictScope d(w);
      w.writeKey(zuKey("str"));
      w.writeString(value.text.str());
      w.writeKey(zuKey("f32"));
      w.writeFloat(keyFloat(value));
      w.writeKey(zuKey("i32"));
      w.writeInt(keyInt(value));
    };
    w.writeKey(zuKey("target"));
    w.writeString(clip_->target.str());
    key("keyStart", clip_->keyStart);
    key("keyEnd", clip_->keyEnd);
    w.writeKey(zuKey("keyType"));
    w.writeString(name(kKeyTypes, clip_->keyType));
    w.writeKey(zuKey("curveType"));
    w.writeString(name(kCurves, clip_->curveType));
    w.writeKey(zuKey("resumeType"));
    w.writeString(name(kResumes, clip_->resumeType));
    key("keyResume", clip_->keyResume);
  }

private:
  // Within 0.0001 of either end the key itself is written, whatever the curve. That absorbs
  // rounding in frame / duration and makes a clip begin and finish exactly on its keys.
  void apply(float x) {
    switch (clip_->keyType) {
      case zuPropertyClip::FLOAT: {
        const float start = keyFloat(clip_->keyStart), end = keyFloat(clip_->keyEnd);
        const float v = x > 0.9999f ? end : x < 0.0001f ? start : curveValue(clip_->curveType, start, end, x);
        setFloat(v);
        break;
      }
      case zuPropertyClip::INT32: {
        const int32_t start = keyInt(clip_->keyStart), end = keyInt(clip_->keyEnd);
        int32_t v;
        // The ends skip the float arithmetic, which cannot hold every int32: 16777217 would come
        // back as 16777216. In between the result is truncated, so halfway from 0 to 5 gives 2.
        if (x > 0.9999f)
          v = end;
        else if (x < 0.0001f)
          v = start;
        else
          v = zuSaturateTicks(double(curveValue(clip_->curveType, float(start), float(end), x)));
        setInt(v);
        break;
      }
      case zuPropertyClip::STRING:
        // Text cannot be blended, so the curve type plays no part: the start text stays until the
        // clip reaches its end.
        setText(x > 0.9999f ? clip_->keyEnd.text.str() : clip_->keyStart.text.str());
        break;
      default:
        break;
    }
  }
  // A saved or resume value by the key type.
  template <class Bits>
  void setBits(const Bits& bits, const char* text) {
    // `bits` is either saved_ or the value of a key. Both are read back through memcpy as the type
    // they were stored as, and `text` counts for STRING alone.
    switch (clip_->keyType) {
      case zuPropertyClip::FLOAT: {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        setFloat(f);
        break;
      }
      case zuPropertyClip::INT32: {
        int32_t i;
        std::memcpy(&i, &bits, sizeof i);
        setInt(i);
        break;
      }
      case zuPropertyClip::STRING:
        setText(text);
        break;
      default:
        break;
    }
  }
  // The value is written on the stack: a property write allocates nothing of its own.
  template <class Write>
  void set(Write write) {
    zuPiece* piece = track_->piece();
    if (!piece) return;
    // The size goes with the limit in setText: 1023 bytes of text leave 65 for the packing around
    // them. Raising that limit means raising this one too.
    zuPackWriterInline<1088, 16> out;
    {
      // The inner block destroys the writer before the buffer is tested and read, so whatever it
      // does on closing is already in place.
      zuPackWriter w(&out);
      write(w);
    }
    // A value that did not fit is not written at all, and the property keeps what it had.
    if (out.overflowed()) return;
    piece->setProperty(zuKey(clip_->target), zuPackVar::fromBytes(out.data(), size_t(out.position())));
  }
  void setFloat(float v) {
    set([v](zuPackWriter& w) { w.writeFloat(v, zuPackPrecision::FLOAT32); });
  }
  void setInt(int32_t v) {
    set([v](zuPackWriter& w) { w.writeInt(v); });
  }
  void setText(const char* text) {
    set([text](zuPackWriter& w) {
      // Null is written as an empty string, and a text of 1500 bytes is cut to its first 1023.
      const size_t length = text ? std::min<size_t>(std::strlen(text), 1023) : 0;
      w.writeString(text ? text : "", length, zuPackEncoding::UTF8);
    });
  }

  // Hides the base class's clip_ with the same clip under its own type, so the methods here need
  // no clipAs.
  const zuPropertyClip* clip_;
  uint32_t saved_ = 0;
  zuInternedString savedText_;
};

// The start key is written whatever the duration. With a duration below 1 that is all the clip
// does: the instance is dropped at once and the property keeps the start key.
ClipInstance* startProperty(const ClipInstanceArgs& args) {
  if (!args.track || !clipAs<zuPropertyClip>(args.data)) return nullptr;
  PropertyClipInstance* instance = make<PropertyClipInstance>(args);
  instance->start();
  return args.data->duration >= 1 ? instance : drop(instance, args.player);
}

// ---- LOOP ----------------------------------------------------------------------------------------

class LoopClipInstance final : public ClipInstance {
public:
  // Keeps a bare pointer to the play record, which therefore has to outlive this instance.
  explicit LoopClipInstance(const ClipInstanceArgs& args) : ClipInstance(args), record_(args.record) {}
  void update(int32_t frame) override {
    const zuLoopClip* clip = clipAs<zuLoopClip>(clip_);
    // Nothing happens before the last frame: a 10-frame loop acts from frame 9 on. The sum is done
    // in 64 bits so that it cannot overflow at INT32_MAX.
    if (int64_t(frame) + 1 < int64_t(clip->duration)) return;
    // No condition means the loop goes on. A condition that reads false, or cannot be read as a
    // bool, lets the timeline run past the end without touching the trigger.
    if (!clip->condition.isNull() && !track_->getValue(clip->condition.str()).toBool(false)) return;
    const int32_t id = clip->endTrigger;
    // A pending end trigger ends the loop and is marked as consumed. Otherwise a jump back by the
    // clip's length is left in the record, -10 for a 10-frame loop; the jump itself is not made
    // here.
    if (record_->triggers.count(id))
      record_->consumedTriggers.insert(id);
    else
      record_->loopJump = clip->duration > 0 ? -clip->duration : 0;
  }

private:
  zuTimelinePlayer::PlayRecord* record_;
};

// The kind of the clip is tested here, so update() can use the result of clipAs without a null
// test.
ClipInstance* startLoop(const ClipInstanceArgs& args) {
  if (!args.track || !clipAs<zuLoopClip>(args.data)) return nullptr;
  return make<LoopClipInstance>(args);
}

// ---- SHOWHIDE ------------------------------------------------------------------------------------

// On an actor the clip hides or shows it; on an effect it plays or stops it.
class ShowHideClipInstance final : public ClipInstance {
public:
  // One of the two pointers is set: the actor if the track has one, else the effect. startShowHide
  // has already refused a track with neither, so the methods can use effect_ whenever actor_ is
  // null.
  explicit ShowHideClipInstance(const ClipInstanceArgs& args)
      : ClipInstance(args),
        actor_(args.track->actor()),
        effect_(actor_ ? nullptr : zu::sg::zuMatter::cast<zu::amf::zuFXPiece>(args.track->piece())) {}
  void start() {
    const bool show = clipAs<zuShowHideClip>(clip_)->show;
    if (actor_) {
      actor_->setHide(!show);
    } else if (show) {
      // The first argument uses the same bound, more than one frame, that decides in startShowHide
      // whether the instance is kept.
      effect_->play(clip_->duration > 1, false, 1.0f);
    } else {
      effect_->stop(false);
    }
  }
  // Ends hidden or stopped whichever way `show` was set; the visibility from before the clip is
  // not brought back.
  void end() override {
    if (actor_) actor_->setHide(true);
    else effect_->stop(false);
  }
  void dump(zuPackWriter& w) override {
    w.writeKey(zuKey("show"));
    w.writeBool(clipAs<zuShowHideClip>(clip_)->show);
  }

private:
  zuActorPiece* actor_;
  zu::amf::zuFXPiece* effect_;
};

// A clip of 0 or 1 frames sets its state and is dropped without end() being called here. A longer
// one is kept, and its end() hides the actor or stops the effect.
ClipInstance* startShowHide(const ClipInstanceArgs& args) {
  if (!args.track || !clipAs<zuShowHideClip>(args.data)) return nullptr;
  if (!args.track->actor() && !zu::sg::zuMatter::cast<zu::amf::zuFXPiece>(args.track->piece())) {
    zuLogWarn("このTrackはShowHideClipに対応していません(%s)", ownerName(args.track->piece()));
    return nullptr;
  }
  ShowHideClipInstance* instance = make<ShowHideClipInstance>(args);
  instance->start();
  return args.data->duration > 1 ? instance : drop(instance, args.player);
}

// ---- MOVE ----------------------------------------------------------------------------------------

class MoveClipInstance final : public ClipInstance {
public:
  explicit MoveClipInstance(const ClipInstanceArgs& args)
      : ClipInstance(args), actor_(args.track->actor()), clip_(clipAs<zuMoveClip>(args.data)) {
    // Resolved once here so that update() does no lookup by name; without a name the move is
    // linear.
    easing_ = clip_->curveType.isNull() ? zuEasing::Linear : zuEasing::fromName(clip_->curveType.str());
  }
  void start() { actor_->setLocalMatrix(zuMakeSrtMatrix(clip_->startScl, clip_->startRot, clip_->startPos)); }
  void update(int32_t frame) override {
    // Frame 0 is skipped because start() has already set that pose. Frame == duration is let
    // through and gives t = 1, the end pose.
    if (frame <= 0 || frame > clip_->duration) return;
    // Frame 5 of a 20-frame clip gives t = 0.25, so with linear easing a position going from 0 to
    // 8 stands at 2.
    const float t = std::clamp(float(frame) / float(std::max(clip_->duration, 1)), 0.0f, 1.0f);
    const float h = zuEasing::ease01(t, easing_);
    // Rotations are blended as angles, component by component, not along the shortest arc: going
    // from 350 to 10 degrees passes through 180 halfway.
    auto lerp = [h](const zuVector& a, const zuVector& b) {
      return zuVector{a.x + (b.x - a.x) * h, a.y + (b.y - a.y) * h, a.z + (b.z - a.z) * h, a.w + (b.w - a.w) * h};
    };
    actor_->setLocalMatrix(zuMakeSrtMatrix(lerp(clip_->startScl, clip_->endScl), lerp(clip_->startRot, clip_->endRot),
                                           lerp(clip_->startPos, clip_->endPos)));
  }
  void dump(zuPackWriter& w) override {
    const struct {
      const char* key;
      const zuVector& v;
    } rows[] = {{"startPos", clip_->startPos}, {"startRot", clip_->startRot}, {"startScale", clip_->startScl},
                {"endPos", clip_->endPos},     {"endRot", clip_->endRot},     {"endScale", clip_->endScl}};
    for (const auto& r : rows) {
      const float v[4] = {r.v.x, r.v.y, r.v.z, r.v.w};
      w.writeKey(zuKey(r.key));
      w.writeFloatArray(v, 4);
    }
    w.writeKey(zuKey("curveType"));
    w.writeString(clip_->curveType.str());
  }

private:
  zuActorPiece* actor_;
  const zuMoveClip* clip_;
  zuEasing::EasingType easing_;
};

// The actor is placed at the start pose whatever the duration. With a duration of 0 or less that
// is all, and the instance is dropped.
ClipInstance* startMove(const ClipInstanceArgs& args) {
  if (!args.track || !clipAs<zuMoveClip>(args.data)) return nullptr;
  if (!args.track->actor()) {
    zuLogWarn("このTrackはMoveClipに対応していません(%s)", ownerName(args.track->piece()));
    return nullptr;
  }
  MoveClipInstance* instance = make<MoveClipInstance>(args);
  instance->start();
  return args.data->duration > 0 ? instance : drop(instance, args.player);
}

}  // namespace

// Builds a row-vector matrix that scales, then turns about X, Y and Z in that order, then moves.
// Angles are in degrees, and the w components of the three inputs are ignored.
zuMatrix zuMakeSrtMatrix(const zuVector& s, const zuVector& a, const zuVector& p) {
  constexpr float kDegree = 0.017453292f;
  const float cx = std::cos(a.x * kDegree), sx = std::sin(a.x * kDegree);
  const float cy = std::cos(a.y * kDegree), sy = std::sin(a.y * kDegree);
  const float cz = std::cos(a.z * kDegree), sz = std::sin(a.z * kDegree);
  zuMatrix m;
  // The scale multiplies whole rows, which applies it along the object's own axes before the
  // rotation. With unit scale and 90 degrees about Z the first row is (0, 1, 0), so X turns into
  // Y.
  const float rows[4][4] = {
      {s.x * cy * cz, s.x * cy * sz, s.x * -sy, 0},
      {s.y * (sx * sy * cz - cx * sz), s.y * (sx * sy * sz + cx * cz), s.y * sx * cy, 0},
      {s.z * (cx * sy * cz + sx * sz), s.z * (cx * sy * sz - sx * cz), s.z * cx * cy, 0},
      {p.x, p.y, p.z, 1},
  };
  std::memcpy(m.m, rows, sizeof rows);
  return m;
}

// Writes the fields shared by the clip kinds and then calls dump() while the dictionary is still
// open, so the keys of the kind land in the same one. An override of dump() writes keys and values
// and opens no dictionary around them.
void ClipInstance::writeCommon(zuPackWriter& w, int32_t currentTick, int32_t lastExecuteFrame) {
  const int32_t start = clip_->frame;
  w.setTag(zuKey(zuTimelineClipKindName(clip_->kind)));
  zuPackWriter::DictScope d(w);
  w.writeKey(zuKey("clipIndex"));
  w.writeInt(clipIndex_);
  w.writeKey(zuKey("start"));
  w.writeInt(start);
  w.writeKey(zuKey("frame"));
  // A frame is 2000 ticks, 30 frames to 60000. Tick 50000 is frame 25, so a clip that starts at 10
  // reports 15. The product needs 64 bits: it passes the int32 range beyond tick 71582788.
  w.writeInt(int64_t(currentTick) * 30 / 60000 - start);
  w.writeKey(zuKey("lastExecuteFrame"));
  w.writeInt(int64_t(lastExecuteFrame) - start);
  w.writeKey(zuKey("duration"));
  w.writeInt(clip_->duration);
  dump(w);
}

// Starts one clip and returns the instance the player has to update and end. Null is no sign of
// failure by itself: it also stands for a clip that did all its work at the start, such as an
// instant notify or a sound without length.
ClipInstance* zuStartClipInstance(const ClipInstanceArgs& args, int32_t frame) {
  switch (args.data->kind) {
    case 0: {
      ClipInstanceArgs motion = args;
      // The part of the blend that has already gone by is taken off, at 2000 ticks a frame, and
      // never falls below zero. With 10000 ticks, starting at frame 3 leaves 4000 and starting at
      // frame 6 leaves 0.
      motion.blendTick = zuTimelineSaturate(std::max<int64_t>(0, int64_t(args.record->blendTick) - int64_t(frame) * 2000));
      motion.timeScale = timeScaleOf(args.record->source.get());
      return startMotion(motion);
    }
    case 1:
      return startNotify(args);
    case 2:
      return startSound(args);
    case 3:
      return startEffect(args);
    case 4:
      return startProperty(args);
    case 5:
      return startLoop(args);
    case 6:
      return startShowHide(args);
    case 7:
      return startMove(args);
    default:
      return nullptr;
  }
}

}  // namespace zu::tml
