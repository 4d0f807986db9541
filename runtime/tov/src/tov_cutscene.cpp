// Cut-scene loads: a ".zucutscene" path becomes a cut-scene node on a loader worker, which joins the
// scene inactive and paused (playback starts when the host clears both). The game's build reads no
// cut-scene files, so its cut-scene loads finish without an object.
#include "tov_handle.h"
#include "zu/cs/cutscenepiece.h"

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
