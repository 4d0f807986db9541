// The one joint behaviour that differs between the builds: what a write of the "visibility"
// property does. The full build stores the node's own visibility and leaves the effective
// visibility to whatever propagates next (the joint's setVisibility with propagate, the actor's
// refresh of its model); the game's build propagates through the subtree at once.

#include "zu/amf/jointpiece.h"

namespace zu::amf {

void zuJointPiece::setVisibilityProperty(bool visible) {
#ifdef TOV_RODUVA
  setVisibility(visible, true);
#else
  setVisibility(visible, false);
#endif
}

}  // namespace zu::amf
