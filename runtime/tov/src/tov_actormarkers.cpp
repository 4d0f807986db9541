// The actor-position markers. Built per engine build: TOV_RODUVA's renderer has no debug-shape queue.
#include "runtime/tov/src/tov_actormarkers.h"

#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/gfw/renderer.h"
#include "zu/sg/traverser.h"

#ifndef TOV_RODUVA
#include "zu/gfw/debugdrawer.h"
#endif

namespace {

// Red in the lowest byte: bytes 255, 255, 0, 255.
constexpr uint32_t kMarkerColour = 0xFF00FFFFu;

}  // namespace

void tovSetShowActorPosition(tovInstanceData* in, bool show) {
  if (in) in->m.showActorPosition.store(show ? 1 : 0, std::memory_order_relaxed);
}

bool tovShowActorPosition(tovInstanceData* in) {
  return in && in->m.showActorPosition.load(std::memory_order_relaxed) != 0;
}

void tovDrawActorMarkers(tovInstanceData* in) {
#ifndef TOV_RODUVA
  if (!tovShowActorPosition(in) || !in->m.renderer || !in->m.sceneManager) return;
  zu::gfw::zuDebugDrawer* drawer = in->m.renderer->getDebugDrawer();
  if (!drawer) return;
  // The walk's sibling stack grows as deep as the scene goes.
  zu::sg::zuTraverser walk(in->m.sceneManager->getRoot());
  while (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>())
    drawer->drawMarker(actor->worldMatrix(), kMarkerColour);
#else
  (void)in;
#endif
}
