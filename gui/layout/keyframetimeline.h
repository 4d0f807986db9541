#pragma once

// The timeline of a node: the key-frame lists read from the node's "TimeLine" element, and a label
// list whose keys cut the time into named segments that are played, stopped and jumped between.
// The lists are applied at the time of the driver, the timeline of the node's parent or layer.

#include <cstdint>
#include <vector>

#include "gui/nodes/guinodefacets.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

struct GuiElement;
class AnimationKeyFrameListBase;
class LabelKey;

class KeyFrameListener {
public:
  virtual ~KeyFrameListener() = default;
  // The segment of `label` ended: it reached its Stop key, or the timeline was stopped.
  virtual void onSegmentEnd(GuiAnimTarget* /*node*/, const nutmeg::NmQID& /*label*/) {}
  // The play time passed a Trigger key of `label`.
  virtual void onTrigger(GuiAnimTarget* /*node*/, const nutmeg::NmQID& /*label*/) {}
};

class KeyFrameTimeline : public nutmeg::NmMemoryObjectAttr {
public:
  // Key-frame lists a timeline holds besides its label list.
  static constexpr int32_t kMaxLists = 7;

  KeyFrameTimeline() = default;
  KeyFrameTimeline(const KeyFrameTimeline&) = delete;
  KeyFrameTimeline& operator=(const KeyFrameTimeline&) = delete;

  virtual void addListener(KeyFrameListener* listener);
  // Removes the first entry equal to the listener.
  virtual void removeListener(KeyFrameListener* listener);
  // Starts the segment of the label; false when no label key has it (nothing changes then).
  virtual bool play(const nutmeg::NmQID& label);
  // A segment is current.
  virtual bool isPlaying() const { return current_ != nullptr; }
  virtual void setPaused(uint8_t paused) { paused_ = paused; }
  virtual bool isPaused() const { return paused_ != 0; }
  virtual const nutmeg::NmQID& getLabel() const { return label_; }
  // Ends the current segment, telling the listeners once.
  virtual void stop();
  virtual void setSpeed(float speed) { speed_ = speed; }
  virtual ~KeyFrameTimeline();

  // Reads a "TimeLine" element for the node; the lists will take their time from the driver.
  void read(const GuiElement* timeline, GuiAnimTarget* node, KeyFrameTimeline* driver, bool hashLongIds);
  // Readies the lists and plays the label of the first label key.
  void start();
  // Advances the current segment by dt seconds (times the speed).
  void update(float dt);
  // Sets the lists' values on the node at the driver's time, while the driver plays.
  void applyLists();
  // A copy for another node: lists and label list copied, no listeners, not playing.
  KeyFrameTimeline* clone(GuiAnimTarget* node, KeyFrameTimeline* driver) const;

  float fps() const { return fps_; }
  float time() const { return time_; }
  float speed() const { return speed_; }
  bool isFinished() const { return finished_ != 0; }
  // The driving flag the lists of driven timelines wait for.
  bool isStarted() const { return playing_ != 0; }
  GuiAnimTarget* node() const { return node_; }
  KeyFrameTimeline* driver() const { return driver_; }
  void setDriver(KeyFrameTimeline* driver) { driver_ = driver; }
  int32_t listCount() const { return listCount_; }
  AnimationKeyFrameListBase* list(int32_t i) const { return i < 0 || i >= listCount_ ? nullptr : lists_[i]; }
  AnimationKeyFrameListBase* labelList() const { return labelList_; }
  // Replaces the label list (the timeline owns the new one).
  void setLabelList(AnimationKeyFrameListBase* list);
  const LabelKey* currentKey() const { return current_; }
  int32_t listenerCount() const { return int32_t(listeners_.size()); }
  KeyFrameListener* listener(int32_t i) const { return listeners_[size_t(i)]; }

private:
  void clearLists();

  AnimationKeyFrameListBase* lists_[kMaxLists] = {};
  int32_t listCount_ = 0;
  nutmeg::NmQID label_;
  AnimationKeyFrameListBase* labelList_ = nullptr;
  KeyFrameTimeline* driver_ = nullptr;
  const LabelKey* current_ = nullptr;
  GuiAnimTarget* node_ = nullptr;
  std::vector<KeyFrameListener*> listeners_;
  float fps_ = 30.0f;
  float time_ = 0.0f;
  float speed_ = 1.0f;
  uint8_t playing_ = 0;
  uint8_t finished_ = 0;
  uint8_t paused_ = 0;
};

}  // namespace mk::gui
