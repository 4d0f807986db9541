/*
 * Loads, copies and evaluates the typed keys of a timeline. createKeyFrameList() picks the list
 * class, load() makes one key per layout element, and prepare() then numbers the keys and links
 * the labels. For a given time the list finds the key in force, and that key blends its values
 * towards its neighbour's and writes them to the target's node. Finding the neighbour depends on
 * the index set by prepare(), and finding the key in force depends on the keys being in ascending
 * order of time.
 */
#include "gui/menu/keyframelist.h"

#include <cmath>
#include <cstring>

#include "gui/core/guiid.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

// The element's children in document order as floats, whatever their names; missing ones read 0.
void readValues(const GuiElement* element, float* out, int count) {
  // A short element overwrites defaults with zeros: a Scale holding the single child 2 gives {2,
  // 0}, not {2, 1}.
  const GuiElement* child = element->findChild(nullptr);
  for (int i = 0; i < count; ++i) {
    out[i] = child ? child->getFloat(0.0f) : 0.0f;
    if (child) child = child->findNextSibling(nullptr);
  }
}

// Gives `from` at factor 0 and `to` at factor 1; the factor is not clamped.
float blend(float from, float to, float factor) { return (to - from) * factor + from; }

bool textIs(const char* text, const char* expected) { return text && std::strcmp(text, expected) == 0; }

}  // namespace

void AnimationKey::load(const GuiElement* element, AnimationKeyFrameListBase* owner, bool hashLongIds) {
  // Set before the early return, so a key without a Frame element still knows its list; its other
  // fields keep their defaults.
  list = owner;
  const GuiElement* frame = element->findChild("Frame");
  if (!frame) return;
  KeyFrameTimeline* timeline = owner ? owner->owner() : nullptr;
  // Layouts give the time in frames. At the fallback rate of 30, frame 15 becomes 0.5 seconds.
  const float fps = timeline ? timeline->fps() : 30.0f;
  time = frame->getFloat(0.0f) * (1.0f / fps);
  if (const GuiElement* e = frame->findNextSibling("InterpolationType")) {
    static constexpr const char* kNames[] = {"None", "Linear", "FastInSlowOut", "SlowInFastOut", "SlowInSlowOut"};
    const char* text = e->getText();
    int32_t found = -1;
    for (int32_t i = 0; i < 5; ++i) {
      if (textIs(text, kNames[i])) found = i;
    }
    // A missing or unknown name is logged and leaves the interpolation as it was, None for a new
    // key.
    if (found < 0) {
      nutmeg::NmLogWarn("未解決の補間タイプ");
    } else {
      interpolation = found;
    }
  }
  loadFields(frame, hashLongIds);
}

void AnimationKey::copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) {
  // Without a list, the time, interpolation and index stay untouched too, while the overrides
  // still copy their own values.
  if (!owner) return;
  list = owner;
  interpolation = other.interpolation;
  time = other.time;
  index = other.index;
}

// Depends on prepare() having run: until then the index of a loaded key is 0. For the last key,
// index + 1 is out of range and key() returns null.
const AnimationKey* AnimationKey::nextKey() const { return list ? list->key(index + 1) : nullptr; }

// Turns t into the share of the way to the next key and bends it by the interpolation type. With
// keys at 1.0 and 3.0 seconds and t = 1.5, x is 0.25; Linear gives 0.25, FastInSlowOut about 0.38,
// SlowInFastOut about 0.08 and SlowInSlowOut about 0.15. x is not limited to 1, so callers should
// pass a t no later than the next key's time.
float AnimationKey::interpolationFactor(float t) const {
  if (t < time) return 0.0f;
  const AnimationKey* next = nextKey();
  if (!next) return 1.0f;
  const float span = next->time - time;
  // Two keys at one time: the later one holds from that time on.
  if (span == 0.0f) return 1.0f;
  const float x = (t - time) / span;
  switch (interpolation) {
    // Holds this key's value until the next key is reached.
    case AnimInterpolationNone:
      return 0.0f;
    case AnimInterpolationFastInSlowOut:
      return std::sin(x * kHalfPi);
    case AnimInterpolationSlowInFastOut:
      return std::sin((x - 1.0f) * kHalfPi) + 1.0f;
    case AnimInterpolationSlowInSlowOut:
      return (std::sin((x - 0.5f) * kPi) + 1.0f) * 0.5f;
    // Linear, and any value outside the enumeration.
    default:
      return x;
  }
}

// Label keys.

void LabelKey::loadFields(const GuiElement* frame, bool hashLongIds) {
  if (const GuiElement* e = frame->findNextSibling("LabelType")) {
    static constexpr const char* kNames[] = {"Play", "Stop", "Jump", "Trigger"};
    const char* text = e->getText();
    for (int32_t i = 0; i < 4; ++i) {
      // An unknown name leaves the type as it was, Untyped for a new key.
      if (textIs(text, kNames[i])) labelType = i;
    }
  }
  if (const GuiElement* e = frame->findNextSibling("Label")) label = guiMakeId(e->getText(), hashLongIds);
  if (labelType == LabelKeyJump) {
    if (const GuiElement* e = frame->findNextSibling("JumpLabel")) jumpLabel = guiMakeId(e->getText(), hashLongIds);
  }
}

// endLabel is left out because it points into the other list; resolve() finds the matching key in
// this one.
void LabelKey::copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) {
  AnimationKey::copyFrom(other, owner);
  if (const LabelKey* same = other.asLabelKey()) {
    labelType = same->labelType;
    label = same->label;
    jumpLabel = same->jumpLabel;
  }
}

// Stop and Jump keys end themselves; the other types look forward for the nearest Stop or Jump. In
// the list Play, Trigger, Stop, both the Play and the Trigger key get the Stop key. If none
// follows, endLabel stays null and an error is logged.
void LabelKey::resolve() {
  endLabel = nullptr;
  if (labelType == LabelKeyStop || labelType == LabelKeyJump) {
    endLabel = this;
    return;
  }
  for (int32_t i = index + 1; list && i < list->count(); ++i) {
    const LabelKey* later = list->key(i)->asLabelKey();
    if (!later) break;
    if (later->labelType == LabelKeyStop || later->labelType == LabelKeyJump) {
      endLabel = later;
      return;
    }
  }
  nutmeg::NmLogError("未解決： 終了ラベルのないデータ");
}

// The time window alone limits the search, which runs on past Stop and Jump keys. As the window is
// half open, consecutive calls report a trigger once: one at 0.5 is left out of [0.4, 0.5) and
// reported by [0.5, 0.6).
void LabelKey::fireTriggers(GuiAnimTarget* target, float from, float to) const {
  KeyFrameTimeline* timeline = list ? list->owner() : nullptr;
  if (!timeline) return;
  for (int32_t i = index + 1; i < list->count(); ++i) {
    const LabelKey* later = list->key(i)->asLabelKey();
    if (!later || later->labelType != LabelKeyTrigger || !(from <= later->time && later->time < to)) continue;
    for (int32_t n = 0; n < timeline->listenerCount(); ++n) timeline->listener(n)->onTrigger(target, later->label);
  }
}

// Value keys.

void TransformKey::loadFields(const GuiElement* frame, bool /*hashLongIds*/) {
  if (const GuiElement* e = frame->findNextSibling("Position")) readValues(e, position, 2);
  if (const GuiElement* e = frame->findNextSibling("Rotate")) readValues(e, rotation, 2);
  if (const GuiElement* e = frame->findNextSibling("Scale")) readValues(e, scale, 2);
}

void TransformKey::copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) {
  AnimationKey::copyFrom(other, owner);
  if (const TransformKey* same = other.asTransformKey()) {
    std::memcpy(position, same->position, sizeof position);
    std::memcpy(scale, same->scale, sizeof scale);
    std::memcpy(rotation, same->rotation, sizeof rotation);
  }
}

// Works on local copies, since the key is shared data that must not change during playback. With
// position x going from 10 to 20 and a factor of 0.25, the node gets 12.5. The last key has no
// neighbour and sets its own values.
void TransformKey::apply(GuiAnimTarget* target, float t) const {
  IGuiNode* node = target ? target->queryNode() : nullptr;
  if (!node) return;
  float p[2] = {position[0], position[1]}, r[2] = {rotation[0], rotation[1]}, s[2] = {scale[0], scale[1]};
  const AnimationKey* next = nextKey();
  if (const TransformKey* to = next ? next->asTransformKey() : nullptr) {
    const float f = interpolationFactor(t);
    for (int i = 0; i < 2; ++i) {
      p[i] = blend(p[i], to->position[i], f);
      r[i] = blend(r[i], to->rotation[i], f);
      s[i] = blend(s[i], to->scale[i], f);
    }
  }
  node->setPosition(p[0], p[1]);
  node->setRotation(r[0], r[1]);
  node->setScale(s[0], s[1]);
}

void ColorKey::loadFields(const GuiElement* frame, bool /*hashLongIds*/) {
  if (const GuiElement* e = frame->findNextSibling("AddColor")) {
    readValues(e, addColor, 3);
    // The layout supplies three components; the fourth is filled in here and takes no part in
    // apply().
    addColor[3] = 1.0f;
  }
  if (const GuiElement* e = frame->findNextSibling("MulColor")) {
    readValues(e, mulColor, 3);
    mulColor[3] = 1.0f;
  }
}

void ColorKey::copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) {
  AnimationKey::copyFrom(other, owner);
  if (const ColorKey* same = other.asColorKey()) {
    std::memcpy(addColor, same->addColor, sizeof addColor);
    std::memcpy(mulColor, same->mulColor, sizeof mulColor);
  }
}

void ColorKey::apply(GuiAnimTarget* target, float t) const {
  IGuiNode* node = target ? target->queryNode() : nullptr;
  if (!node) return;
  float add[3] = {addColor[0], addColor[1], addColor[2]}, mul[3] = {mulColor[0], mulColor[1], mulColor[2]};
  const AnimationKey* next = nextKey();
  if (const ColorKey* to = next ? next->asColorKey() : nullptr) {
    const float f = interpolationFactor(t);
    for (int i = 0; i < 3; ++i) {
      add[i] = blend(add[i], to->addColor[i], f);
      mul[i] = blend(mul[i], to->mulColor[i], f);
    }
  }
  node->setAddColor(add[0], add[1], add[2]);
  // While the node's user flag is set its multiply colour is left alone; the add colour is still
  // written.
  if (!node->getUserFlag()) node->setMulColor(mul[0], mul[1], mul[2]);
}

void AlphaKey::loadFields(const GuiElement* frame, bool /*hashLongIds*/) {
  // A key without an Alpha element keeps the default of 0.
  if (const GuiElement* e = frame->findNextSibling("Alpha")) alpha = e->getFloat(alpha);
}

void AlphaKey::copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) {
  AnimationKey::copyFrom(other, owner);
  if (const AlphaKey* same = other.asAlphaKey()) alpha = same->alpha;
}

void AlphaKey::apply(GuiAnimTarget* target, float t) const {
  IGuiNode* node = target ? target->queryNode() : nullptr;
  if (!node) return;
  float value = alpha;
  const AnimationKey* next = nextKey();
  if (const AlphaKey* to = next ? next->asAlphaKey() : nullptr) value = blend(value, to->alpha, interpolationFactor(t));
  node->setAlpha(value);
}

void ChipIndexKey::loadFields(const GuiElement* frame, bool /*hashLongIds*/) {
  if (const GuiElement* e = frame->findNextSibling("ChipIndex")) chipIndex = e->getInt();
}

void ChipIndexKey::copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) {
  AnimationKey::copyFrom(other, owner);
  if (const ChipIndexKey* same = other.asChipIndexKey()) chipIndex = same->chipIndex;
}

// An index cannot be blended, so the key's own value holds until the next key and its
// interpolation type has no effect.
void ChipIndexKey::apply(GuiAnimTarget* target, float /*t*/) const {
  if (IImageNode* image = target ? target->queryImageNode() : nullptr) image->setChipIndex(chipIndex);
}

void TextColorKey::loadFields(const GuiElement* frame, bool /*hashLongIds*/) {
  const GuiElement* e = frame->findNextSibling("TextColorValue");
  const char* text = e ? e->getText() : nullptr;
  // Without a text the key keeps its default of white.
  if (!text) return;
  // Texts longer than six characters count as 0, so "#FF8000", with seven, gives black.
  const uint32_t value = std::strlen(text) > 6 || std::strcmp(text, "0") == 0 ? 0u : parseHexColor(text);
  // The value 0xFF8000 is stored as 0x00, 0x80, 0xFF.
  bytes[0] = uint8_t(value & 0xFF);
  bytes[1] = uint8_t((value >> 8) & 0xFF);
  bytes[2] = uint8_t((value >> 16) & 0xFF);
}

void TextColorKey::copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) {
  AnimationKey::copyFrom(other, owner);
  if (const TextColorKey* same = other.asTextColorKey()) std::memcpy(bytes, same->bytes, sizeof bytes);
}

void TextColorKey::apply(GuiAnimTarget* target, float t) const {
  ITextNode* text = target ? target->queryTextNode() : nullptr;
  if (!text) return;
  int32_t out[3] = {bytes[0], bytes[1], bytes[2]};
  const AnimationKey* next = nextKey();
  if (const TextColorKey* to = next ? next->asTextColorKey() : nullptr) {
    const float f = interpolationFactor(t);
    // The cast cuts off the fraction: from 255 to 0 at a factor of 0.25 the result is 191.25,
    // stored as 191.
    for (int i = 0; i < 3; ++i) out[i] = int32_t(blend(float(bytes[i]), float(to->bytes[i]), f));
  }
  text->setTextColorBytes(uint8_t(out[0]), uint8_t(out[1]), uint8_t(out[2]));
}

// Lists.

bool AnimationKeyFrameListBase::equals(const AnimationKeyFrameListBase& other) const {
  if (count() != other.count()) return false;
  for (int32_t i = 0; i < count(); ++i) {
    const AnimationKey* a = key(i);
    const AnimationKey* b = other.key(i);
    // Times are compared exactly, so keys a rounding error apart count as different. Differences
    // in interpolation are ignored.
    if (a->kind() != b->kind() || a->time != b->time) return false;
    const LabelKey* la = a->asLabelKey();
    const LabelKey* lb = b->asLabelKey();
    if (type_ == KeyFrameListLabel && la && lb &&
        (la->labelType != lb->labelType || la->label != lb->label || la->jumpLabel != lb->jumpLabel))
      return false;
  }
  return true;
}

// Numbering comes first because resolve() starts its search at index + 1.
void AnimationKeyFrameListBase::prepare() {
  for (int32_t i = 0; i < count(); ++i) key(i)->index = i;
  for (int32_t i = 0; i < count(); ++i) key(i)->resolve();
}

// Takes the first key at or after t. With keys at 0, 1 and 2 seconds, t = 1 uses the second key,
// and t = 1.5 uses it as well, blended towards the third. Before the first key and after the last
// one the target is left as it is.
void AnimationKeyFrameListBase::apply(GuiAnimTarget* target, float t) const {
  for (int32_t i = 0; i < count(); ++i) {
    const AnimationKey* k = key(i);
    // With two keys at this time the first is used. Its span to the second is zero, so its factor
    // is 1 and a blending key writes the second one's values.
    if (k->time == t) {
      k->apply(target, t);
      return;
    }
    if (k->time > t) {
      if (i > 0) key(i - 1)->apply(target, t);
      return;
    }
  }
}

const LabelKey* AnimationKeyFrameListBase::findLabel(const nutmeg::NmQID& id) const {
  if (type_ != KeyFrameListLabel) return nullptr;
  for (int32_t i = 0; i < count(); ++i) {
    const LabelKey* k = key(i)->asLabelKey();
    if (k && k->label == id) return k;
  }
  return nullptr;
}

template <typename Key>
void AnimationKeyFrameList<Key>::load(int32_t type, const GuiElement* firstKey, bool hashLongIds,
                                      KeyFrameTimeline* owner) {
  // Needed before the keys load, because they reach the timeline's frame rate through their list.
  owner_ = owner;
  type_ = type;
  keys_.reset();
  count_ = 0;
  int32_t n = 0;
  // Counting first allows a single allocation, so the keys do not move afterwards; nextKey() and
  // endLabel hand out pointers to them. A reload frees the old keys and invalidates such pointers.
  for (const GuiElement* e = firstKey; e; e = e->findNextSibling(nullptr)) ++n;
  if (n == 0) return;
  keys_.reset(new Key[size_t(n)]);
  count_ = n;
  const GuiElement* e = firstKey;
  for (int32_t i = 0; i < n; ++i, e = e->findNextSibling(nullptr)) keys_[size_t(i)].load(e, this, hashLongIds);
}

// Here the keys get their index from the source, not from their position. The old keys are freed
// before copying starts, so the source must be a different list. If its keys are of another class,
// just their time, interpolation and index carry over.
template <typename Key>
void AnimationKeyFrameList<Key>::copyFrom(const AnimationKeyFrameListBase& other, KeyFrameTimeline* owner) {
  owner_ = owner;
  type_ = other.type();
  const int32_t n = other.count();
  keys_.reset(n > 0 ? new Key[size_t(n)] : nullptr);
  count_ = n;
  for (int32_t i = 0; i < n; ++i) keys_[size_t(i)].copyFrom(*other.key(i), this);
}

// The caller owns the returned list. Its labels have no endLabel until prepare() is called on it.
template <typename Key>
AnimationKeyFrameListBase* AnimationKeyFrameList<Key>::clone(KeyFrameTimeline* owner) const {
  auto* copy = new AnimationKeyFrameList<Key>();
  if (copy) copy->copyFrom(*this, owner);
  return copy;
}

// The template's members are defined in this source file, so other files can link just the classes
// instantiated here. A new key class needs a line here and a case in createKeyFrameList().
template class AnimationKeyFrameList<LabelKey>;
template class AnimationKeyFrameList<MessageTriggerKey>;
template class AnimationKeyFrameList<TransformKey>;
template class AnimationKeyFrameList<ColorKey>;
template class AnimationKeyFrameList<AlphaKey>;
template class AnimationKeyFrameList<ChipIndexKey>;
template class AnimationKeyFrameList<TextColorKey>;

// The caller owns the result. The type is not stored in the new list; load() or copyFrom() sets
// it, and until then type() returns 0.
AnimationKeyFrameListBase* createKeyFrameList(int32_t type) {
  switch (type) {
    case KeyFrameListLabel:
      return new AnimationKeyFrameList<LabelKey>();
    case KeyFrameListMessageTrigger:
      return new AnimationKeyFrameList<MessageTriggerKey>();
    case KeyFrameListTransform:
      return new AnimationKeyFrameList<TransformKey>();
    case KeyFrameListColor:
      return new AnimationKeyFrameList<ColorKey>();
    case KeyFrameListAlpha:
      return new AnimationKeyFrameList<AlphaKey>();
    case KeyFrameListChipIndex:
      return new AnimationKeyFrameList<ChipIndexKey>();
    case KeyFrameListTextColor:
      return new AnimationKeyFrameList<TextColorKey>();
    default:
      return nullptr;
  }
}

}  // namespace mk::gui
