#pragma once

// The effect piece: places one particle effect of the effects kit in the scene. It owns the effect
// instance the kit's host made for an effect file, keeps the instance's world matrix in step with the
// scene (the node's transform, or a joint it is attached to) and its visibility with the node
// hierarchy, answers the instance's questions for the matrices of named points on up to two bound
// actors (sender and receiver), and removes its node once a played effect has finished when asked to.
//
// An effect is a small node of its own, named "effect", holding a transform piece first and the
// effect piece second. The scene-graph piece runs lateUpdate on every effect below the root each
// frame. With the no-effect switch on when it is loaded, an effect has no instance: every instance
// operation is skipped and the queries answer false, -1, 0 or 1.0. While the kit does not run (and
// always in the game's build) loading with the switch off makes no node at all.

#include <cstdint>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"
#include "zu/fx/fxinstance.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

namespace zu::amf {

class zuActorPiece;
class zuJointPiece;

class zuFXPiece : public zu::sg::zuMatterTrait<zuFXPiece, zu::sg::zuPiece>, public zu::fx::spfx::zuFXInstanceOwner {
public:
  // Bind targets of setBindActor and bindActor.
  enum : int32_t { kSender = 0, kReceiver = 1, kBothTargets = -1 };

  zuFXPiece();
  ~zuFXPiece() override;
  static zuGrab<zuFXPiece> create();

  // A new "effect" node for the effect file (not linked into the scene), or null: for a path that is
  // not a file (logged), and, with the no-effect switch off, when the kit's host makes no instance.
  // Triggers are 1-based, 0 for none.
  static zuGrab<zu::sg::zuNode> loadFromFile(const char* path, int32_t startTrigger, int32_t endTrigger);

  // Stops a playing instance (playing its ending), lets it go, drops the bound actors and the
  // attach target, then leaves the node.
  void destroy() override;

  // With `destroyWhenFinished` the late step that finds the effect not playing destroys its node.
  void play(bool start, bool destroyWhenFinished, float timeScale);
  // Not immediate: the effect plays its end trigger when it has one; immediate stops it at once.
  void stop(bool immediate);
  bool isPlaying() const;
  bool getVisibility() const;
  void setVisibility(bool visible);
  void frameSkip(int32_t frames);
  void kickTrigger(int32_t trigger);
  int32_t getDrawLayer() const;
  void setDrawLayer(int32_t layer);
  int32_t getMask() const;
  void setMask(int32_t mask);
  float getTimeScale() const;
  void setTimeScale(float scale);
  // The first three floats are used.
  void setModulateColor(const float color[4]);

  // Follows the first joint below `node` (the node itself left out, depth first) whose node's name
  // is `jointName` byte for byte; a node without a name matches a null or empty name only. False and
  // the previous target kept when none matches.
  bool attach(zu::sg::zuNode* node, const char* jointName);
  void detach();
  zuJointPiece* attachTarget() const { return attachTarget_.get(); }

  // Target kSender, kReceiver or kBothTargets; null empties. Any other target is refused (logged).
  bool setBindActor(zuActorPiece* actor, int32_t target);
  // The actor in the slot when it is on a node, else the first actor on the ancestors of the effect's
  // node (its parent first); null when there is none, and for a target other than the two slots.
  zuActorPiece* bindActor(int32_t target) const;

  // The world matrix of the node's first transform piece; the identity without one (or without a
  // node). The setter does nothing then.
  zu::sg::zuMatrix worldMatrix() const;
  void setWorldMatrix(const zu::sg::zuMatrix& world);
  // What the late step hands a playing instance: the attach target's world matrix, else worldMatrix.
  zu::sg::zuMatrix placement() const;
  // Whether the effect is to be seen: the node and every ancestor active and shown.
  bool shownInScene() const;

  // Destroys the node (and so the piece), or the piece alone when it has no node.
  void kill();
  // The per-frame step: places a playing instance, kills a finished one that was played with
  // destroyWhenFinished, and brings the instance's visibility in line with shownInScene.
  void lateUpdate();

  zu::fx::spfx::zuFXInstanceSPFX* instance() const { return instance_.get(); }
  const zuInternedString& filename() const { return filename_; }
  // The effect file's path holds "/ui/" (compared lower-cased).
  bool isUiEffect() const { return uiEffect_; }
  bool destroyWhenFinished() const { return destroyWhenFinished_; }

  static void preload(const char* path);
  static void clearAllCache();
  // Read by each load: with the switch on, effect nodes are made without instances.
  static bool isNoEffect();
  static void setNoEffect(bool on);

  // The instance's owner interface: the element-ID matrix of the sender or receiver actor (see
  // bindActor) in a buffer per thread and kind; null without an actor.
  bool hasSender() override { return true; }
  const float* senderMatrix(const char* elementName) override;
  bool hasReceiver() override { return true; }
  const float* receiverMatrix(const char* elementName) override;

private:
  zuGrab<zu::fx::spfx::zuFXInstanceSPFX> instance_;
  zuInternedString filename_;
  zuGrab<zuActorPiece> bindActors_[2];
  zuGrab<zuJointPiece> attachTarget_;
  bool uiEffect_ = false;
  bool destroyWhenFinished_ = false;
};

}  // namespace zu::amf
