#pragma once

// The movie decoder piece: puts the playback of one movie texture of an actor's model under the
// scene graph's control. It drives one movie player that the model owns, exposes its playback as the
// integer property "zuMOVIE_STATUS" (0 stop, 1 play, 2 rewind), which take curves and tools read and
// write, and passes frames the host supplies on to the player. The player holds a counted reference
// to the piece; when the model lets its players go, the player tells the piece, which from then on
// reads 1 and ignores writes and frames.

#include <atomic>
#include <cstdint>

#include "zu/foundation/reference.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace zu::gfx::scene {
class zuMoviePlayer;
}

namespace zu::amf {

class zuMovieDecoderPiece : public zu::sg::zuMatterTrait<zuMovieDecoderPiece, zu::sg::zuPiece> {
public:
  // The status values of "zuMOVIE_STATUS".
  enum Status : int32_t { STOP = 0, PLAY = 1, REWIND = 2 };

  zuMovieDecoderPiece();

  // A piece without player: it reads 1 and ignores writes and frames.
  static zuGrab<zuMovieDecoderPiece> create();
  // A piece for the player, handed to the player (which holds it) and put at the head of the node's
  // pieces; the node and the player hold it, the piece is returned borrowed. Null without a node or
  // a player. The actor's model loading calls it for every movie player of its model.
  static zuMovieDecoderPiece* createOnNode(zu::sg::zuNode* node, zu::gfx::scene::zuMoviePlayer* player);

  // 0 when the player reads stopped, else 1 (also without player).
  int32_t status() const;
  // The low eight bits of the value: 0 stops the player, 1 plays it, 2 seeks it to its start
  // position and stops it; other values, and any value without player, do nothing.
  void setStatus(int64_t value);
  // The host's frame, passed on to the player unchanged; nothing without player.
  void bindFrame(uint32_t width, uint32_t height, const void* pixels);

  // Null once the model let the player go.
  zu::gfx::scene::zuMoviePlayer* player() const { return player_.load(std::memory_order_acquire); }

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  static void playerReleased_(zu::sg::zuMatter* owner, zu::gfx::scene::zuMoviePlayer* player);

  std::atomic<zu::gfx::scene::zuMoviePlayer*> player_{nullptr};   // the model's, not owned
};

}  // namespace zu::amf
