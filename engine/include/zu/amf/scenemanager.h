#pragma once

// The scene the runtime instance owns: the root node with its scene-graph piece, and the instance's
// per-frame calls turned into the scene-graph piece's passes.

#include <cstdint>
#include <memory>
#include <mutex>

#include "zu/amf/scenegraphpiece.h"
#include "zu/foundation/reference.h"
#include "zu/phy/world.h"
#include "zu/sg/node.h"

namespace zvk {
class DrawQueue;
}

namespace zu::amf {

class zuSceneManager : public zuMemoryAllocatable<zuSceneManager> {
public:
  zuSceneManager();
  // Destroys the whole tree below the root (behaviours get onDestroy).
  virtual ~zuSceneManager();
  zuSceneManager(const zuSceneManager&) = delete;
  zuSceneManager& operator=(const zuSceneManager&) = delete;

  virtual zu::sg::zuNode* getRoot() { return root_.get(); }
  // Links the node at the head of the root's children.
  virtual void addNode(zu::sg::zuNode* node);
  // With enable: (re)creates the process's physics world and, for a draw queue, gives it a line sink
  // over that queue for its debug lines. The manager's destruction destroys the world.
  virtual void setupPhysics(zvk::DrawQueue* drawQueue, bool enable);
  // Each pass, then the physics world's step of that pass: its new objects enter after update, it
  // steps after lateUpdate, and finishes its frame (debug lines) after postRender.
  virtual void update(int32_t delta);
  virtual void lateUpdate();
  virtual void postRender();
  virtual void postDraw();
  virtual void getStatistics(zuSceneStatistics* out);
  virtual zuSceneBounds* getBounds(zuSceneBounds* out);
  virtual void lock();
  virtual void unlock();
  // Gives up every level of the update lock the calling thread holds, for a wait inside a pass; the
  // depth to hand back to retakeUpdateLock.
  int releaseUpdateLock();
  void retakeUpdateLock(int depth);

  zuSceneGraphPiece* sceneGraph() const { return sceneGraph_.get(); }

private:
  zuGrab<zu::sg::zuNode> root_;
  zuGrab<zuSceneGraphPiece> sceneGraph_;
  std::unique_ptr<zuPhyDebugLineSink> physicsLines_;
};

}  // namespace zu::amf
