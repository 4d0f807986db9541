#pragma once

// An effect instance of the effects kit: the particle effect that one effect piece plays. The kit's
// host makes it for an effect file (N".vfxb" with its texture N".desktop.vfxt"; the data is shared by
// name), asks the piece that made it (its owner) for the world matrices of the effect's sender and
// receiver points, and takes play, stop, triggers, the world matrix and the drawing settings from the
// piece. What arrives before the effect's data has loaded waits and is applied by the first update
// after it has.
//
// `create` answers null whenever the kit is not running, and always in the game's build
// (TOV_RODUVA), which never hosts one: effect pieces then exist only without instances.

#include <cstdint>

#include "zu/foundation/reference.h"

namespace zu::fx::spfx {

// What an instance asks of the piece that owns it. A matrix is 16 floats (rows X, Y, Z, translation)
// that stay valid until the owner's next query of the same kind on the same thread; null when the
// owner has no such point.
class zuFXInstanceOwner {
public:
  virtual ~zuFXInstanceOwner() = default;
  virtual bool hasSender() = 0;
  virtual const float* senderMatrix(const char* elementName) = 0;
  virtual bool hasReceiver() = 0;
  virtual const float* receiverMatrix(const char* elementName) = 0;
};

class zuFXInstanceSPFX : public zuGrabbable<zuFXInstanceSPFX> {
public:
  struct CreateArgs {
    const char* filename = nullptr;
    int32_t startTrigger = 0;   // 1-based trigger number, 0 for none
    int32_t endTrigger = 0;     // likewise
    zuFXInstanceOwner* owner = nullptr;
  };

  // What the instance keeps (the host's own record).
  struct State;

  // A new instance, counted once for the caller and once for the host's list; null while no kit runs.
  static zuGrab<zuFXInstanceSPFX> create(const CreateArgs& args);
  // Takes the instance out of the host's list (the list's count goes with it).
  static void unregister(zuFXInstanceSPFX* instance);
  // Loads an effect's data ahead of its first use and keeps it; clearAllCache lets all of it go.
  static void preload(const char* path);
  static void clearAllCache();

  bool isPlaying() const;
  void play(float timeScale, bool start);
  // Not immediate with an end trigger: the effect plays its ending; otherwise it stops at once.
  void stop(bool immediate);
  void setWorldMatrix(const float matrix[16]);
  bool visibility() const;
  void setVisibility(bool visible);
  void setFrameSkip(int32_t frames);
  int32_t drawLayer() const;   // -1: none
  void setDrawLayer(int32_t layer);
  int32_t mask() const;
  void setMask(int32_t mask);
  float timeScale() const;
  void setTimeScale(float scale);
  void setModulateColor(float r, float g, float b);
  // Trigger 0 is none: nothing is sent and nothing is said.
  void kickTrigger(int32_t trigger);

  // The host's per-frame step of the instance (from the frame's update).
  void update();
  State* state() const { return state_; }

  explicit zuFXInstanceSPFX(State* state);
  ~zuFXInstanceSPFX() override;

private:
  State* state_;
};

}  // namespace zu::fx::spfx
