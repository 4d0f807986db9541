#pragma once

// Key-frame lists: the typed keys a timeline animates its node with (labels that steer playback,
// transforms, colours, alpha, image chip, text colour, message triggers), how they are read from a
// layout, which key is in force at a time and how it blends into the next one.

#include <cstdint>
#include <memory>

#include "gui/nodes/guinodefacets.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

struct GuiElement;
class KeyFrameTimeline;
class AnimationKeyFrameListBase;
class LabelKey;
class MessageTriggerKey;
class TransformKey;
class ColorKey;
class AlphaKey;
class ChipIndexKey;
class TextColorKey;

// The kinds of list, as their "xsi:type" names them.
enum KeyFrameListType : int32_t {
  KeyFrameListLabel = 0,
  KeyFrameListMessageTrigger = 1,
  KeyFrameListTransform = 2,
  KeyFrameListColor = 3,
  KeyFrameListAlpha = 4,
  KeyFrameListChipIndex = 5,
  KeyFrameListTextColor = 6,
};

enum AnimInterpolation : int32_t {
  AnimInterpolationNone = 0,
  AnimInterpolationLinear = 1,
  AnimInterpolationFastInSlowOut = 2,
  AnimInterpolationSlowInFastOut = 3,
  AnimInterpolationSlowInSlowOut = 4,
};

enum LabelKeyType : int32_t {
  LabelKeyPlay = 0,
  LabelKeyStop = 1,
  LabelKeyJump = 2,
  LabelKeyTrigger = 3,
  LabelKeyUntyped = 4,
};

class AnimationKey {
public:
  virtual ~AnimationKey() = default;

  // Finds what the key refers to among the later keys of its list (label keys only).
  virtual void resolve() {}
  // Sets the key's value, blended towards the next key, on the target at time t.
  virtual void apply(GuiAnimTarget* /*target*/, float /*t*/) const {}
  virtual const LabelKey* asLabelKey() const { return nullptr; }
  virtual const TransformKey* asTransformKey() const { return nullptr; }
  virtual const AlphaKey* asAlphaKey() const { return nullptr; }
  virtual const ChipIndexKey* asChipIndexKey() const { return nullptr; }
  virtual const ColorKey* asColorKey() const { return nullptr; }
  virtual const TextColorKey* asTextColorKey() const { return nullptr; }
  virtual const MessageTriggerKey* asMessageTriggerKey() const { return nullptr; }
  // 0 label, 2 transform, 3 colour, 4 alpha, 5 chip index and message trigger, 6 text colour.
  virtual int32_t kind() const { return 7; }
  // Reads "Frame" among the element's children and every other field among the siblings after it.
  virtual void load(const GuiElement* element, AnimationKeyFrameListBase* owner, bool hashLongIds);
  // Takes the payload of a key of the same class and, when a list is given, the key's place.
  virtual void copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner);

  // How far the value has gone towards the next key's at t: 0 before the key, 1 at the last key.
  float interpolationFactor(float t) const;
  // The key after this one in its list, or null.
  const AnimationKey* nextKey() const;

  AnimationKeyFrameListBase* list = nullptr;
  int32_t interpolation = AnimInterpolationNone;
  float time = 0.0f;  // seconds
  int32_t index = 0;

protected:
  // The fields of the key's class, searched among the siblings after "Frame".
  virtual void loadFields(const GuiElement* /*frame*/, bool /*hashLongIds*/) {}
};

class LabelKey final : public AnimationKey {
public:
  void resolve() override;
  const LabelKey* asLabelKey() const override { return this; }
  int32_t kind() const override { return 0; }
  void copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) override;

  // Tells the timeline's listeners of every trigger key after this one whose time lies in [from, to).
  void fireTriggers(GuiAnimTarget* target, float from, float to) const;

  int32_t labelType = LabelKeyUntyped;
  nutmeg::NmQID label;
  nutmeg::NmQID jumpLabel;
  // The Stop or Jump key that ends the segment this key starts, or null.
  const LabelKey* endLabel = nullptr;

protected:
  void loadFields(const GuiElement* frame, bool hashLongIds) override;
};

class MessageTriggerKey final : public AnimationKey {
public:
  const MessageTriggerKey* asMessageTriggerKey() const override { return this; }
  int32_t kind() const override { return 5; }
};

class TransformKey final : public AnimationKey {
public:
  void apply(GuiAnimTarget* target, float t) const override;
  const TransformKey* asTransformKey() const override { return this; }
  int32_t kind() const override { return 2; }
  void copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) override;

  float position[2] = {0.0f, 0.0f};
  float scale[2] = {1.0f, 1.0f};
  float rotation[2] = {0.0f, 0.0f};

protected:
  void loadFields(const GuiElement* frame, bool hashLongIds) override;
};

class ColorKey final : public AnimationKey {
public:
  void apply(GuiAnimTarget* target, float t) const override;
  const ColorKey* asColorKey() const override { return this; }
  int32_t kind() const override { return 3; }
  void copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) override;

  float addColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float mulColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

protected:
  void loadFields(const GuiElement* frame, bool hashLongIds) override;
};

class AlphaKey final : public AnimationKey {
public:
  void apply(GuiAnimTarget* target, float t) const override;
  const AlphaKey* asAlphaKey() const override { return this; }
  int32_t kind() const override { return 4; }
  void copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) override;

  float alpha = 0.0f;

protected:
  void loadFields(const GuiElement* frame, bool hashLongIds) override;
};

class ChipIndexKey final : public AnimationKey {
public:
  void apply(GuiAnimTarget* target, float t) const override;
  const ChipIndexKey* asChipIndexKey() const override { return this; }
  int32_t kind() const override { return 5; }
  void copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) override;

  int32_t chipIndex = 0;

protected:
  void loadFields(const GuiElement* frame, bool hashLongIds) override;
};

class TextColorKey final : public AnimationKey {
public:
  void apply(GuiAnimTarget* target, float t) const override;
  const TextColorKey* asTextColorKey() const override { return this; }
  int32_t kind() const override { return 6; }
  void copyFrom(const AnimationKey& other, AnimationKeyFrameListBase* owner) override;

  // The low, middle and high byte of the RRGGBB value: blue, green, red.
  uint8_t bytes[3] = {255, 255, 255};

protected:
  void loadFields(const GuiElement* frame, bool hashLongIds) override;
};

// One list of keys of one class, owned by a timeline.
class AnimationKeyFrameListBase : public nutmeg::NmMemoryObjectAttr {
public:
  virtual ~AnimationKeyFrameListBase() = default;
  virtual int32_t count() const = 0;
  // The i-th key, or null outside the list.
  virtual AnimationKey* key(int32_t i) = 0;
  // Replaces the keys with the element and every element after it on its level, one key each.
  virtual void load(int32_t type, const GuiElement* firstKey, bool hashLongIds, KeyFrameTimeline* owner) = 0;
  // Takes the other list's type and copies its keys.
  virtual void copyFrom(const AnimationKeyFrameListBase& other, KeyFrameTimeline* owner) = 0;
  // A new list of the same class, a copy of this one.
  virtual AnimationKeyFrameListBase* clone(KeyFrameTimeline* owner) const = 0;
  // The same count and, key by key, the same kind and time (label lists: and the same labels).
  virtual bool equals(const AnimationKeyFrameListBase& other) const;

  const AnimationKey* key(int32_t i) const { return const_cast<AnimationKeyFrameListBase*>(this)->key(i); }
  // Numbers the keys and lets each resolve what it refers to; runs once after loading.
  void prepare();
  // Has the key in force at t set its value on the target; nothing after the last key.
  void apply(GuiAnimTarget* target, float t) const;
  // The first label key with that id (label lists only), or null.
  const LabelKey* findLabel(const nutmeg::NmQID& id) const;

  int32_t type() const { return type_; }
  KeyFrameTimeline* owner() const { return owner_; }

protected:
  KeyFrameTimeline* owner_ = nullptr;
  int32_t type_ = 0;
};

template <typename Key>
class AnimationKeyFrameList final : public AnimationKeyFrameListBase {
public:
  int32_t count() const override { return count_; }
  AnimationKey* key(int32_t i) override { return i < 0 || i >= count_ ? nullptr : &keys_[size_t(i)]; }
  using AnimationKeyFrameListBase::key;
  void load(int32_t type, const GuiElement* firstKey, bool hashLongIds, KeyFrameTimeline* owner) override;
  void copyFrom(const AnimationKeyFrameListBase& other, KeyFrameTimeline* owner) override;
  AnimationKeyFrameListBase* clone(KeyFrameTimeline* owner) const override;

private:
  std::unique_ptr<Key[]> keys_;
  int32_t count_ = 0;
};

// A new empty list for the type (0 to 6), or null for another value.
AnimationKeyFrameListBase* createKeyFrameList(int32_t type);

}  // namespace mk::gui
