#pragma once

// The animator: plays the takes of motion sources on the properties of an actor's pieces. Motions are
// registered under 16-byte names and played as nodes of four layers; every update steps each node,
// samples its curves at the node's tick with the node's weight and folds the samples of each target
// property, layer 0 first and the oldest node of a layer first, into the property through its
// property modifier. A later contribution at full weight therefore replaces what came before it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "zu/foundation/pool.h"
#include "zu/foundation/reference.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfx/modifier.h"
#include "zu/pack/packfile.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace zu::amf {

class zuAnimator : public zu::sg::zuMatterTrait<zuAnimator, zu::sg::zuPiece> {
public:
  static constexpr int32_t kLayerCount = 4;
  static constexpr int32_t kWholeSource = 2147483647;   // a duration that keeps the source's own length

  enum MotionStatus : int8_t { DELAYSTOP = -3, PLAYEND = -2, FADEOUT = -1, STOP = 0, PLAY = 1, FADEIN = 2 };
  enum Mode : int32_t { MODE_PLAY = 0, MODE_FADEIN = 1, MODE_FADEOUT = 2, MODE_CUSTOM = 3, MODE_DELAYSTOP = 4 };

  // One registered motion, shared by the motion map and by every node that plays it.
  struct MotionEntry : public zuGrabbable<MotionEntry> {
    zuGrab<zu::gfw::zuMotionSource> source;
    int32_t startTick = 0;             // added to every sampled tick
    int32_t duration = kWholeSource;   // at least 1: the tick wraps or holds after it
    int32_t repeat = -1;               // 0 or 1 once a source is set
  };

  struct MotionDesc {
    zu::gfw::zuMotionSource* source = nullptr;   // null removes the name
    int32_t startTick = 0;
    int32_t duration = kWholeSource;
    int32_t repeat = -1;   // negative: the source's own; 0 no; anything else yes
  };

  struct PlayRequest {
    zuShortName16 name;
    MotionEntry* entry = nullptr;
    int32_t delay = 0;
    float customBlendRate = -1.0f;   // negative: none
    float timeScale = 1.0f;
    int32_t layerId = 0;
  };

  struct StopRequest {
    zuShortName16 name;   // all zero: every name
    uint32_t playId = 0;  // 0: every id
    int32_t blendTicks = 0;
    bool fade = true;
  };

  // One playing motion.
  struct AnimNode {
    zuShortName16 name;
    zuGrab<MotionEntry> entry;
    // The source whose busy count this node raised; lowered again on removal even when the name was
    // registered with another source meanwhile.
    zuGrab<zu::gfw::zuMotionSource> busySource;
    int32_t tick = 0;          // ticks since the node started, never wrapped
    int32_t executeTick = 0;   // the tick sampled last (start + wrapped tick)
    int32_t elapsed = 0;       // ticks since the current blend phase began
    int32_t delay = 0;         // length of the current blend phase
    int32_t mode = MODE_PLAY;
    float customBlendRate = -1.0f;
    float prevBlendRate = 1.0f;   // the weight the node had when a stop began
    float timeScale = 1.0f;
    int32_t seek = 0;
    bool seekPending = true;
    AnimNode* prev = nullptr;
    AnimNode* next = nullptr;
    int32_t layerId = 0;
    uint32_t playId = 0;

    // The node's current weight.
    float blendRate() const;
  };

  // The per-thread buffer an update gathers its samples in (defined by the animator's source: a
  // fixed table of 2048 targets of 32 samples each, or growable lists in the game's build).
  struct Scratch;

  // The four layers' node lists and the pool their nodes come from.
  class AnimLayer {
  public:
    AnimLayer() = default;
    ~AnimLayer();
    AnimLayer(const AnimLayer&) = delete;
    AnimLayer& operator=(const AnimLayer&) = delete;

    // The new node's play id (ids count up from 1 across every animator of the process).
    uint32_t createNode(const PlayRequest& request);
    // Unlinks and frees the node; its successor.
    AnimNode* removeNode(AnimNode* node);
    AnimNode* head(int32_t layerId) const { return heads_[layerId]; }
    bool empty() const;
    size_t nodeCount() const { return pool_.size(); }

  private:
    AnimNode* heads_[kLayerCount] = {};
    zuPool<AnimNode, 16> pool_;
    std::mutex mutex_;
  };

  zuAnimator();
  ~zuAnimator() override;
  static zuGrab<zuAnimator> create();

  void dump(zuPackWriter& writer, int depth) override;

  void registerMotion(const zuShortName16& name, const MotionDesc& desc);
  zuGrab<MotionEntry> findMotion(const zuShortName16& name) const;
  // The play id, 0 when the name is not registered.
  uint32_t playMotion(const zuShortName16& name, int32_t blendTicks, float blendRate, float timeScale);
  MotionStatus getMotionStatus(const zuShortName16& name) const;
  void seekMotion(const zuShortName16& name, int32_t tick, uint32_t playId);
  void setBlendRate(const zuShortName16& name, float rate);
  void stopMotion(const StopRequest& request);
  // A layer id outside 0 to 3 is refused with a warning.
  void stopLayer(int32_t layerId, int32_t blendTicks, bool fade);
  // True while any layer holds a node (a motion holding its last frame counts).
  bool isAnimationPlaying() const { return !layers_.empty(); }
  // True when curves were gathered and folded.
  bool update(int32_t deltaTicks);

  const AnimLayer& layers() const { return layers_; }
  // The modifier bound for a curve's target id; null for an unbound or failed target.
  zu::gfx::scene::zuPropertyModifier* modifierOf(int32_t targetId) const;

  // Frees every thread's scratch buffer (a thread makes a new one at its next update).
  static void releaseThreadScratch();
  // Scratch buffers alive in the process (each thread that updated animators keeps one until it
  // ends or releaseThreadScratch runs).
  static size_t threadScratchCount();

  // Process-wide switches: motion blending (on at start; off, every play replaces its layer at once)
  // and linear interpolation of curve keys (off at start).
  static void setMotionBlendEnable(bool on);
  static bool motionBlendEnable();
  static void setLinearInterpolationEnable(bool on);
  static bool linearInterpolationEnable();

  static const char* statusName(MotionStatus status);
  static const char* nameText(const zuShortName16& name, char out[17]);

private:
  struct NameHash {
    size_t operator()(const zuShortName16& name) const;
  };
  // Returns the successor of the node.
  AnimNode* stepNode_(AnimNode* node, int32_t delta, Scratch& scratch);
  // Removes the node (blend 0) or starts its fade-out or delayed stop; the node after it.
  AnimNode* stopNode_(AnimNode* node, int32_t blendTicks, bool fade);
  void bindCurves_(zu::gfw::zuMotionSource* source);
  std::unique_ptr<zu::gfx::scene::zuPropertyModifier> bindCurve_(const zu::gfx::scene::zuTakeCurve& curve);
  MotionStatus statusOf_(const AnimNode& node) const;

  std::unordered_map<zuShortName16, zuGrab<MotionEntry>, NameHash> motions_;
  AnimLayer layers_;
  std::unordered_map<int32_t, std::unique_ptr<zu::gfx::scene::zuPropertyModifier>> bindings_;
};

}  // namespace zu::amf
