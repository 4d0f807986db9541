#pragma once

// The piece on a scene's root node that runs every piece below it through the frame's four passes
// (update, late update, post-render, post-draw). It keeps lists of the pieces below the root by kind,
// rebuilt only after the tree changed. Piece kinds whose classes the engine does not have yet stay
// empty lists.

#include <array>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <vector>

#include "zu/foundation/jobmanager.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/sg/rootpiece.h"

namespace zu::cs {
class zuCutScenePiece;
}
namespace zu::sg {
class zuTransformPiece;
}
namespace zu::tml {
class zuTimelinePlayer;
}

namespace zu::amf {

class zuActorPiece;
class zuBehavior;
class zuFXPiece;
class zuMeshQuadPiece;
class zuSceneManager;
class zuTimelinePiece;

struct zuSceneStatistics {
  int32_t behaviors = 0;
  int32_t timelinePlayers = 0;
  int32_t cutScenes = 0;
  int32_t actors = 0;
  int32_t activeActors = 0;
  int32_t spriteRenderers = 0;
  int32_t meshQuads = 0;
  int32_t meshes = 0;
  int32_t movies = 0;
  int32_t geometryCaches = 0;
  int32_t collisions = 0;
  int32_t activeCollisions = 0;
  int32_t timelinePieces = 0;
  int32_t effects = 0;
  int32_t nodes = 0;
  int32_t pieces = 0;
};

// A box inside the scene box: its corners in the space its matrix (rows X, Y, Z, position) places.
struct zuSceneBoundsEntry {
  float matrix[16];
  float min[4];
  float max[4];
};

// The scene box: minimum and maximum corner, and the boxes of what it holds.
struct zuSceneBounds {
  float min[4];
  float max[4];
  std::vector<zuSceneBoundsEntry> children;
};

class zuSceneGraphPiece : public zu::sg::zuMatterTrait<zuSceneGraphPiece, zu::sg::zuRootPiece> {
public:
  explicit zuSceneGraphPiece(zuSceneManager* manager);
  ~zuSceneGraphPiece() override;

  void onNodeRemoved(zu::sg::zuNode* node) override;
  void onNodeAdded(zu::sg::zuNode* node) override;
  void onPiecesChanged(zu::sg::zuNode* node) override;

  void update(int32_t delta);
  void lateUpdate();
  void postRender();
  void postDraw();

  void getStatistics(zuSceneStatistics* out);
  // The box of the last late update; the empty box (min above max) after a tree change.
  zuSceneBounds* copyBounds(zuSceneBounds* out) const;
  zuSceneManager* manager() const { return manager_; }

  void lock();
  void unlock();
  // Releases every level of the lock the calling thread holds (0 when it holds none); retake() takes
  // the same number of levels again. For a wait on the thread that runs the passes.
  int releaseAll();
  void retake(int depth);
  std::recursive_mutex& mutex() { return mutex_; }

private:
  enum class Pass { UPDATE, LATE_UPDATE, POST_RENDER, POST_DRAW };
  void collect_();
  void invalidate_();
  void runBehaviorPass_(Pass pass, int32_t delta);
  // One job per listed actor on the global job manager (inline without one); returns when all ran.
  void updateActors_(int32_t delta);
  // The effects' late step, over a held copy of the list.
  void lateUpdateEffects_();

  zuSceneManager* manager_;
  bool cached_ = false;
  std::vector<zuBehavior*> behaviors_;   // each held while listed
  std::vector<zuBehavior*> heldForPass_;   // lists dropped while a pass runs, held until it ends
  std::vector<zu::sg::zuTransformPiece*> topTransforms_;
  std::vector<zuBehavior*> selection_;   // the running pass's behaviours
  std::vector<zuActorPiece*> actors_;    // in tree order; valid while cached_
  std::vector<zuMeshQuadPiece*> meshQuads_;   // in tree order; valid while cached_
  std::vector<zuTimelinePiece*> timelinePieces_;   // in tree order; valid while cached_
  std::vector<zu::cs::zuCutScenePiece*> cutScenes_;   // in tree order; valid while cached_
  std::vector<zuGrab<zu::cs::zuCutScenePiece>> cutSceneWalk_;   // the running update's references (storage kept)
  std::vector<zuGrab<zuTimelinePiece>> timelineWalk_;   // the running walk's references (storage kept)
  std::vector<zuGrab<zu::tml::zuTimelinePlayer>> timelinePlayers_;   // in tree order, held while listed
  std::vector<zuGrab<zu::tml::zuTimelinePlayer>> timelinePlayerWalk_;   // the running walk's references (storage kept)
  std::vector<zuFXPiece*> effects_;   // in tree order; valid while cached_
  std::vector<zuGrab<zuFXPiece>> effectWalk_;   // the late step's references (storage kept)
  struct ActorJob {
    zuActorPiece* actor;
    int32_t delta;
    zuJobGroup* group;
  };
  std::vector<ActorJob> actorJobs_;   // the running update's jobs (storage kept from frame to frame)
  zuJobGroup actorGroup_;             // counts them; the render thread waits on it
  bool passRunning_ = false;
  int32_t nodeCount_ = 0;
  int32_t pieceCount_ = 0;
  int32_t geometryCacheCount_ = 0;
  int32_t movieCount_ = 0;
  int32_t collisionCount_ = 0;
  int32_t activeCollisionCount_ = 0;   // of those, the ones active at the collection
  zuSceneBounds bounds_;
  zu::gfx::scene::zuAABBCollector boundsCollector_;   // the late update's, storage kept
  std::recursive_mutex mutex_;
  std::atomic<uint32_t> owner_{0};
  int depth_ = 0;   // touched only by the owner
};

}  // namespace zu::amf
