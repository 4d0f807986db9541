// Cut-scenes for the host: loads and the class over the piece. A ".zucutscene" path becomes a
// cut-scene node on a loader worker, which joins the scene inactive and paused (playback starts when
// the host clears both); `tov::CutScene2` then reads and sets the piece's playback, its node's
// visibility and placement, and collects the actors and cameras below it. The game's build reads no
// cut-scene files, so its cut-scene loads finish without an object.
#include <cstring>

#include "runtime/tov/src/tov_handle.h"
#include "zu/amf/actorpiece.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/sg/transformpiece.h"
#include "zu/sg/traverser.h"
#include "zu/tov/cutscene.h"

tovResourceBuilder tovCutSceneBuilder() {
#if defined(TOV_RODUVA)
  return {};
#else
  return tovResourceBuilder{[](tovInstanceData*, const char* path) -> zuGrab<zu::sg::zuMatter> {
                              zuGrab<zu::sg::zuNode> node = zu::cs::zuCutScenePiece::createCutSceneNode(path);
                              return zuGrab<zu::sg::zuMatter>(node.get());
                            },
                            [](zu::sg::zuMatter* object) {
                              zu::sg::zuNode* node = zu::sg::zuMatter::cast<zu::sg::zuNode>(object);
                              if (!node) return;
                              node->setActive(false);
                              if (auto* piece = node->getPiece<zu::cs::zuCutScenePiece>()) piece->setPaused(true);
                            }};
#endif
}

namespace tov {

namespace {

using zu::cs::zuCutScenePiece;
using zu::sg::zuMatter;
using zu::sg::zuNode;

static_assert(sizeof(Matrix) == sizeof(zu::sg::zuMatrix));

zuCutScenePiece* cutSceneOf(const CutScene2* c) {
  return static_cast<zuCutScenePiece*>(reinterpret_cast<zuMatter*>(const_cast<CutScene2*>(c)));
}

zu::sg::zuTransformPiece* cutSceneTransform(const CutScene2* c) {
  zuNode* node = cutSceneOf(c)->owner();
  return node ? node->getPiece<zu::sg::zuTransformPiece>() : nullptr;
}

// Every piece of the class below the cut-scene's node, in walk order, in a new array.
template <class Engine, class Host>
std::unique_ptr<zuArray<Host*>> cutScenePiecesBelow(const CutScene2* c) {
  auto out = std::make_unique<zuArray<Host*>>();
  zuNode* node = cutSceneOf(c)->owner();
  if (!node) return out;
  zu::sg::zuTraverser walk(node);
  while (Engine* p = walk.nextPiece<Engine>()) out->push_back(reinterpret_cast<Host*>(static_cast<zuMatter*>(p)));
  return out;
}

}  // namespace

const char* CutScene2::filename() const { return cutSceneOf(this)->filename().str(); }

Tick CutScene2::currentTick() const { return cutSceneOf(this)->currentTick(); }
void CutScene2::setCurrentTick(Tick tick) { cutSceneOf(this)->setCurrentTick(tick); }

Tick CutScene2::durationTick() const {
  const zuCutScenePiece* piece = cutSceneOf(this);
  return piece->cuts().empty() ? 0 : piece->durationTick();
}

bool CutScene2::isPaused() const { return cutSceneOf(this)->isPaused(); }
void CutScene2::setPaused(bool paused) { cutSceneOf(this)->setPaused(paused); }
bool CutScene2::isRepeat() const { return cutSceneOf(this)->isRepeat(); }
void CutScene2::setRepeat(bool repeat) { cutSceneOf(this)->setRepeat(repeat); }
bool CutScene2::isHide() const { return cutSceneOf(this)->isHide(); }
void CutScene2::setHide(bool hide) { cutSceneOf(this)->setHide(hide); }

Matrix CutScene2::matrix() const {
  const zu::sg::zuTransformPiece* t = cutSceneTransform(this);
  const zu::sg::zuMatrix world = t ? t->worldMatrix() : zu::sg::zuMatrix::identity();
  Matrix out;
  std::memcpy(out.m, world.m, sizeof out.m);
  return out;
}

void CutScene2::setMatrix(const Matrix& m) {
  zu::sg::zuTransformPiece* t = cutSceneTransform(this);
  if (!t) return;
  zu::sg::zuMatrix world;
  std::memcpy(world.m, m.m, sizeof world.m);
  t->setWorldMatrix(world);
}

std::unique_ptr<zuArray<Actor2*>> CutScene2::actors() const {
  return cutScenePiecesBelow<zu::amf::zuActorPiece, Actor2>(this);
}

std::unique_ptr<zuArray<Camera2*>> CutScene2::cameras() const {
  return cutScenePiecesBelow<zu::gfw::zuCameraPiece, Camera2>(this);
}

}  // namespace tov
