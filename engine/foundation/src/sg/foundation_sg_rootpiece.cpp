/*
 * Names its piece "root" and leaves the three node-change handlers empty, so they do nothing.
 */
#include "zu/sg/rootpiece.h"

namespace zu::sg {

zuRootPiece::zuRootPiece() { setName(zuInternedString("root")); }
void zuRootPiece::onNodeRemoved(zuNode*) {}
void zuRootPiece::onNodeAdded(zuNode*) {}
void zuRootPiece::onPiecesChanged(zuNode*) {}


}  // namespace zu::sg
