/*
 * Exposes a movie player's play state as one animatable integer property of a scene node.
 * createOnNode links the two both ways: the piece stores the player's pointer, and the player gets
 * a callback through which that pointer is cleared again. Property reads and writes go through
 * status() and setStatus(), which ask for the player on each call and accept that there may be
 * none.
 */
#include "zu/amf/moviedecoderpiece.h"

#include "zu/gfx/movieplayer.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"

namespace zu::amf {

using zu::gfx::scene::zuMoviePlayer;
using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;

zuMovieDecoderPiece::zuMovieDecoderPiece() {
  ensurePropertyTable<zuMovieDecoderPiece>();
  setName(zuInternedString("movieDecoder"));
}

zuGrab<zuMovieDecoderPiece> zuMovieDecoderPiece::create() {
  return zuGrab<zuMovieDecoderPiece>(new zuMovieDecoderPiece());
}

zuMovieDecoderPiece* zuMovieDecoderPiece::createOnNode(zu::sg::zuNode* node, zuMoviePlayer* player) {
  if (!node || !player) return nullptr;
  zuGrab<zuMovieDecoderPiece> piece = create();
  piece->player_.store(player, std::memory_order_release);
  // Registered after the pointer is stored, so that a release reported through the callback finds
  // the pointer it has to clear.
  player->setOwnerPiece(piece.get(), &zuMovieDecoderPiece::playerReleased_);
  piece->setOwner(node, false);
  return piece.get();
}

void zuMovieDecoderPiece::playerReleased_(zuMatter* owner, zuMoviePlayer* player) {
  auto* piece = static_cast<zuMovieDecoderPiece*>(owner);
  zuMoviePlayer* expected = player;
  // Clears the pointer only while it still names the player being released: if B has been stored
  // since, the release of A leaves B in place.
  piece->player_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

int32_t zuMovieDecoderPiece::status() const {
  zuMoviePlayer* p = player();
  // A piece without a player reads as PLAY. REWIND is never returned, since it is a command and
  // not a state.
  if (!p) return PLAY;
  return p->state() == zuMoviePlayer::kStateStopped ? STOP : PLAY;
}

void zuMovieDecoderPiece::setStatus(int64_t value) {
  zuMoviePlayer* p = player();
  if (!p) return;
  // Only the low byte counts, so 258 acts as 2. A value without a case changes nothing.
  switch (uint8_t(value)) {
    case STOP: p->stop(); break;
    case PLAY: p->play(); break;
    case REWIND: {
      const uint32_t start = p->startPosition();
      p->seek(int32_t(start));
      p->stop();
      break;
    }
    default: break;
  }
}

void zuMovieDecoderPiece::bindFrame(uint32_t width, uint32_t height, const void* pixels) {
  if (zuMoviePlayer* p = player()) p->bindFrame(width, height, pixels);
}

namespace {

zuPackVar statusGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuMovieDecoderPiece* piece = zuMatter::cast<zuMovieDecoderPiece>(m);
  if (!piece) return zuPackVar();
  const int32_t status = piece->status();
  return zuPackVar::fromWriter([status](zuPackWriter& w) { w.writeInt(status); });
}

// A value that is not a number reads as 0 (stop).
void statusSetter(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (zuMovieDecoderPiece* piece = zuMatter::cast<zuMovieDecoderPiece>(m)) piece->setStatus(value.toInt(0));
}

zuPackVar statusSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::spinBox(0, 2, 1); }

}  // namespace

void zuMovieDecoderPiece::registerProperties(zu::sg::zuPropertyTable* table) {
  zuPropertyDescriptor status("zuMOVIE_STATUS", zu::sg::zuPropertyType::INT, statusGetter, statusSetter);
  status.label = zuInternedString("動画再生ステータス");
  status.order = 10;
  status.flags |= zu::sg::zuPropertyFlags::ANIMATABLE;
  status.uiSpec = statusSpec;
  table->add(status);
}

}  // namespace zu::amf
