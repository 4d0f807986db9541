#include "gui/layout/keyframetimeline.h"

#include <cfloat>
#include <cstring>

#include "gui/layout/guilayoutfile.h"
#include "gui/menu/keyframelist.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

struct ListTypeName {
  const char* name;
  int32_t type;
};

constexpr ListTypeName kListTypes[] = {
    {"AnimationKeyFrameListOfLabelKey", KeyFrameListLabel},
    {"AnimationKeyFrameListOfMessageTriggerKey", KeyFrameListMessageTrigger},
    {"AnimationKeyFrameListOfTransformKey", KeyFrameListTransform},
    {"AnimationKeyFrameListOfColorKey", KeyFrameListColor},
    {"AnimationKeyFrameListOfAlphaKey", KeyFrameListAlpha},
    {"AnimationKeyFrameListOfChipIndexKey", KeyFrameListChipIndex},
    {"AnimationKeyFrameListOfTextColorKey", KeyFrameListTextColor},
};

const char* nameOf(const GuiAnimTarget* node) {
  const nutmeg::NmQID* name = node ? node->getName() : nullptr;
  return name ? name->text : "";
}

}  // namespace

KeyFrameTimeline::~KeyFrameTimeline() {
  clearLists();
  delete labelList_;
}

void KeyFrameTimeline::clearLists() {
  for (int32_t i = 0; i < listCount_; ++i) {
    delete lists_[i];
    lists_[i] = nullptr;
  }
  listCount_ = 0;
}

void KeyFrameTimeline::setLabelList(AnimationKeyFrameListBase* list) {
  if (list == labelList_) return;
  current_ = nullptr;
  delete labelList_;
  labelList_ = list;
}

void KeyFrameTimeline::addListener(KeyFrameListener* listener) {
  if (listeners_.capacity() == 0) listeners_.reserve(4);
  listeners_.push_back(listener);
}

void KeyFrameTimeline::removeListener(KeyFrameListener* listener) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (*it == listener) {
      listeners_.erase(it);
      return;
    }
  }
}

void KeyFrameTimeline::read(const GuiElement* timeline, GuiAnimTarget* node, KeyFrameTimeline* driver,
                            bool hashLongIds) {
  driver_ = driver;
  node_ = node;
  const GuiElement* fps = timeline ? timeline->findChild("Fps") : nullptr;
  fps_ = fps ? fps->getFloat(0.0f) : 0.0f;
  if (!(fps_ >= FLT_MIN)) {
    fps_ = 30.0f;
    nutmeg::NmLogError("未解決のFPS : %s ", nameOf(node));
  }
  const GuiElement* container = fps ? fps->findNextSibling("KeyFrameListContainer") : nullptr;
  if (!container) return;
  for (const GuiElement* e = container->findChild("AnimationKeyFrameListBase"); e; e = e->findNextSibling(nullptr)) {
    const GuiElementAttribute* attribute = e->attributes;
    if (!attribute || !attribute->name() || std::strcmp(attribute->name(), "xsi:type") != 0) continue;
    const char* typeName = attribute->value();
    if (!typeName) continue;
    const GuiElement* keys = e->findChild("Keys");
    const GuiElement* firstKey = keys ? keys->findChild("AnimationKey") : nullptr;
    if (!firstKey) continue;
    int32_t type = -1;
    for (const ListTypeName& known : kListTypes) {
      if (std::strcmp(known.name, typeName) == 0) type = known.type;
    }
    if (type < 0) {
      nutmeg::NmLogError("未解決のキーフレームタイプ : %s ", typeName);
      continue;
    }
    if (type != KeyFrameListLabel && listCount_ == kMaxLists) {
      nutmeg::NmLogError("[mkgui] timeline of \"%s\" holds %d key-frame lists already: \"%s\" skipped", nameOf(node),
                         int(kMaxLists), typeName);
      continue;
    }
    AnimationKeyFrameListBase* list = createKeyFrameList(type);
    if (!list) continue;
    if (type == KeyFrameListLabel) setLabelList(nullptr);
    list->load(type, firstKey, hashLongIds, this);
    if (type == KeyFrameListLabel) {
      labelList_ = list;
    } else {
      lists_[listCount_++] = list;
    }
  }
}

void KeyFrameTimeline::start() {
  for (int32_t i = 0; i < listCount_; ++i) lists_[i]->prepare();
  if (!labelList_) return;
  labelList_->prepare();
  const AnimationKey* first = labelList_->key(0);
  const LabelKey* label = first ? first->asLabelKey() : nullptr;
  if (label && !label->label.isEmpty()) play(label->label);
}

bool KeyFrameTimeline::play(const nutmeg::NmQID& label) {
  if (!labelList_) return false;
  const LabelKey* key = labelList_->findLabel(label);
  if (!key) return false;
  playing_ = 1;
  finished_ = 0;
  current_ = key;
  time_ = key->time;
  label_ = label;
  return true;
}

void KeyFrameTimeline::stop() {
  playing_ = 0;
  finished_ = 0;
  if (!current_) return;
  const nutmeg::NmQID ended = current_->label;
  current_ = nullptr;
  // By index: a listener may remove itself or add another while it is told.
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->onSegmentEnd(node_, ended);
}

void KeyFrameTimeline::update(float dt) {
  if (finished_) {
    stop();
    return;
  }
  if (!playing_ || paused_ || !current_) return;
  const LabelKey* end = current_->endLabel;
  if (current_->labelType == LabelKeyStop || !end) {
    time_ = current_->time;
    finished_ = 1;
    return;
  }
  const float before = time_;
  time_ += dt * speed_;
  if (time_ >= end->time) {
    if (end->labelType == LabelKeyStop) {
      time_ = end->time;
      finished_ = 1;
    } else if (end->labelType == LabelKeyJump) {
      play(end->jumpLabel);
    }
  }
  current_->fireTriggers(node_, before, time_);
}

void KeyFrameTimeline::applyLists() {
  if (listCount_ == 0 || !driver_ || !driver_->playing_) return;
  for (int32_t i = 0; i < listCount_; ++i) {
    if (lists_[i]->type() != KeyFrameListMessageTrigger) lists_[i]->apply(node_, driver_->time_);
  }
}

KeyFrameTimeline* KeyFrameTimeline::clone(GuiAnimTarget* node, KeyFrameTimeline* driver) const {
  auto* copy = new KeyFrameTimeline();
  if (!copy) return nullptr;
  copy->fps_ = fps_;
  copy->time_ = time_;
  copy->label_ = label_;
  copy->finished_ = finished_;
  copy->node_ = node;
  copy->driver_ = driver;
  for (int32_t i = 0; i < listCount_; ++i) {
    if (AnimationKeyFrameListBase* list = lists_[i]->clone(copy)) copy->lists_[copy->listCount_++] = list;
  }
  if (labelList_) copy->labelList_ = labelList_->clone(copy);
  return copy;
}

}  // namespace mk::gui
