// The host's frames for a movie texture: tovBindMovieTexture hands them to the movie decoder piece
// of the object a handle names, which passes them on to its movie player.
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/moviedecoderpiece.h"
#include "zu/sg/node.h"
#include "zu/sg/traverser.h"
#include "zu/tov/instance.h"

using zu::amf::zuMovieDecoderPiece;
using zu::sg::zuNode;

namespace {

zuMovieDecoderPiece* firstDecoderOn(zuNode* node) {
  for (zu::sg::zuPiece* piece = node->firstPiece(); piece; piece = piece->next())
    if (zuMovieDecoderPiece* decoder = zu::sg::zuMatter::cast<zuMovieDecoderPiece>(piece)) return decoder;
  return nullptr;
}

}  // namespace

// The actor loader puts an actor's decoder pieces on the actor's own node, so the node is looked at
// before its descendants. The walk reads the scene graph, which the frame changes: a host thread waits
// for the frame lock.
tovStatus tovBindMovieTexture(tovHandleData* handle, uint32_t width, uint32_t height, const uint8_t* pixels) {
  if (!handle) return tovERROR_INVALID_ARGS;
  tovFrameLockGuard frame(handle->instance);
  tovHandleLock hold(handle);
  zuNode* node = zu::sg::zuMatter::cast<zuNode>(handle->target);
  if (!node) return tovERROR_NOT_FOUND;
  zuMovieDecoderPiece* decoder = firstDecoderOn(node);
  zu::sg::zuTraverser walk(node);
  while (!decoder) {
    zuNode* n = walk.next();
    if (!n) return tovERROR_NOT_FOUND;
    decoder = firstDecoderOn(n);
  }
  decoder->bindFrame(width, height, pixels);
  return tovSUCCESS;
}
