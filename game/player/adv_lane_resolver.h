#pragma once

#include <set>
#include <string>
#include <vector>

#include "player/adv_counted.h"

struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

class AdvPlayer;
class ScenarioCommand;

// The scene commands gathered for the next lane request.
struct AdvLaneBatch {
  std::vector<ScenarioCommand*> commands;
  ScenarioCommand* create = nullptr;          // composition_create
  ScenarioCommand* remove = nullptr;          // composition_remove with a target name
  ScenarioCommand* background = nullptr;      // the latest bg
  ScenarioCommand* previousBackground = nullptr;

  // composition_create fills the create slot, composition_remove with a target the remove slot, bg
  // becomes the background (the earlier one moves to the previous slot); anything else is appended.
  void add(ScenarioCommand* command);
  bool empty() const { return commands.empty() && !create && !remove && !background && !previousBackground; }
  void clear() { *this = AdvLaneBatch(); }
};

// A lane request; the scene gives its fields their meaning.
struct AdvLaneRequest {
  int32_t kind = 0;
  float duration = 0.0f;
};

// A screen transition handed to the lanes with the batch it closes; the scene gives the fields their
// meaning.
struct AdvResolveRequest {
  int32_t timeMs = 0;
  int32_t preDelayMs = 0;
  int32_t postDelayMs = 0;
  bool loop = false;
  bool noFade = false;
  bool furtherFlag = false;
  int32_t way = 3;
  float trimLeft = 0.0f;
  float trimTop = 0.0f;
  float trimRight = 1.0f;
  float trimBottom = 1.0f;
  float startX = 0.0f;
  float startY = 0.0f;
  float endX = 0.0f;
  float endY = 0.0f;
  zvkTextureData* pattern = nullptr;
  bool replay = false;
  std::string name;
  float effectStart = 0.0f;
  float effectEnd = 1.0f;
  int32_t loopCount = 4;
  float power = 0.3f;
  ScenarioCommand* command = nullptr;
};

// Animation-state records of the scene (the player only names and keeps them).
struct AdvAnimationState {
  const void* sceneObject = nullptr;
};

// The render-lane resolver: turns the scene commands into drawn frames. Counted; the player rebuilds
// it whenever its shared textures are recreated. (Stand-in: keeps what it is given, is always idle,
// never blocked, its direction always finished, with no pending event, and draws nothing. The
// scene's own resolver takes this name and these operations.)
class AdvLaneResolver : public AdvCounted {
 public:
  explicit AdvLaneResolver(AdvPlayer* owner = nullptr) : player(owner) {}

  virtual void reset() {
    requests.clear();
    resolves.clear();
    elapsed = 0.0f;
  }
  virtual void collectCommands(std::set<ScenarioCommand*>& into) const;
  virtual void draw(zvkCommandBufferData* /*commandBuffer*/) {}
  virtual void resolve(ScenarioCommand* request, AdvLaneBatch& batch);
  // A transition with its batch (the stand-in keeps the request and resolves the batch).
  virtual void submitResolve(const AdvResolveRequest& request, AdvLaneBatch& batch) {
    resolveRequests.push_back(request);
    resolve(request.command, batch);
  }
  virtual void advance(float seconds) {
    if (seconds >= 0.0f) elapsed += seconds;
  }
  virtual void update(float /*seconds*/, bool /*advanced*/) {}
  virtual void queueRequest(const AdvLaneRequest& request, AdvLaneBatch& batch);
  virtual bool isDirectionFinished() const { return true; }
  virtual bool isTimelineHeld() const { return false; }
  virtual bool isTimelineAtEnd() const { return true; }
  virtual float remainingTime() const { return 0.0f; }
  virtual bool areScreenEffectsIdle() const { return true; }
  virtual bool areAllLanesFinished() const { return true; }
  virtual bool isNameIdle(const std::string& /*name*/) const { return true; }
  virtual void isAnimationBusy(const AdvAnimationState* /*state*/, bool& busy) const { busy = false; }
  virtual void stopAnimationState(const AdvAnimationState* /*state*/, int32_t /*mode*/) {}
  virtual void stopByName(const std::string& /*name*/, int32_t /*mode*/) {}
  virtual void stopAll(int32_t /*mode*/) {}
  virtual bool isIdle() const { return true; }
  virtual bool isPaused() const { return false; }
  virtual bool isBlocked() const { return false; }
  virtual bool hasPendingEvent() const { return false; }
  virtual float nextEventTime() const { return 0.0f; }
  virtual float currentTime() const { return elapsed; }
  virtual void setRenderTarget(zvkTextureData* texture) { target = texture; }
  virtual void setOption(bool value) { option = value; }
  virtual int pendingResolveCount() const { return 0; }
  virtual int queueLength() const { return 0; }

  AdvPlayer* player = nullptr;
  zvkTextureData* target = nullptr;
  bool option = false;
  float elapsed = 0.0f;
  // What it was given, kept for the scene that replaces it (and read by tests).
  std::vector<AdvLaneBatch> requests;
  std::vector<ScenarioCommand*> resolves;
  std::vector<AdvResolveRequest> resolveRequests;
};

}  // namespace brisk::game
