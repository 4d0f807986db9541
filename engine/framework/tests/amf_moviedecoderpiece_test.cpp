// The movie decoder piece: "zuMOVIE_STATUS" as tools see it, reads and writes acting on a recording
// player (stop, play, rewind, the cut to eight bits), a piece without player; over the movie screen's
// host-fed player: generated frames reaching the movie texture through the piece, stop holding the
// picture, two pieces on one node each driving its own player, the take curves' decoder; and the
// piece letting go of its player when the model destroys it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/framework/tests/actor_scene.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/moviedecoderpiece.h"
#include "zu/gfx/context.h"
#include "zu/gfx/externalmovieplayer.h"
#include "zu/gfx/model.h"
#include "zu/gfx/movieplayer.h"
#include "zu/pack/packwriter.h"

namespace {

using zu::amf::zuMovieDecoderPiece;
using zu::gfx::scene::zuExternalMoviePlayer;
using zu::gfx::scene::zuMovieFrame;
using zu::gfx::scene::zuMoviePlayer;
using zu::sg::zuNode;

zuPackVar movieIntValue(int64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
zuPackVar textValue(const char* text) {
  return zuPackVar::fromWriter([text](zuPackWriter& w) { w.writeString(text); });
}

const zuKey kStatus("zuMOVIE_STATUS");

// A player that writes down what the piece asks of it.
class RecordingPlayer final : public zuMoviePlayer {
public:
  int32_t state() const override { return state_; }
  void close() override {}
  bool needsDecode() override { return false; }
  void decode(zu::gfx::scene::zuMoviePlayerEntry*) override {}
  bool takeFrame(zuMovieFrame*) override { return false; }
  void frameConsumed() override {}
  bool open(const char*) override { return true; }
  void play() override { calls.push_back("play"); }
  void stop() override { calls.push_back("stop"); }
  uint32_t startPosition() const override {
    calls.push_back("start");
    return 37;
  }
  void seek(int32_t frame) override { calls.push_back("seek " + std::to_string(frame)); }
  bool bindFrame(uint32_t width, uint32_t height, const void* pixels) override {
    calls.push_back("frame " + std::to_string(width) + "x" + std::to_string(height));
    lastPixels = pixels;
    return true;
  }
  uint32_t width() const override { return 4; }
  uint32_t height() const override { return 4; }
  zvkFormat format() const override { return zvkFormat::R8G8B8A8_UNORM; }

  int32_t state_ = 0;
  mutable std::vector<std::string> calls;
  const void* lastPixels = nullptr;
};

class MovieDecoderTest : public SgDatabaseTest {};

TEST_F(MovieDecoderTest, TheStatusIsAnAnimatableIntegerFromZeroToTwo) {
  zuGrab<zuMovieDecoderPiece> piece = zuMovieDecoderPiece::create();
  EXPECT_STREQ(piece->name().str(), "movieDecoder");
  EXPECT_STREQ(piece->getTypeInfo()->name(), "MovieDecoderPiece");
  const zu::sg::zuPropertyDescriptor* d = piece->findPropertyDescription(kStatus);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, zu::sg::zuPropertyType::INT);
  EXPECT_STREQ(d->label.str(), "動画再生ステータス");
  EXPECT_EQ(d->order, 10);
  using namespace zu::sg::zuPropertyFlags;
  EXPECT_EQ(d->flags & (READABLE | WRITABLE | ANIMATABLE | HIDDEN), READABLE | WRITABLE | ANIMATABLE);
  ASSERT_NE(d->uiSpec, nullptr);
  const zuPackVar spec = d->uiSpec(piece.get(), d);
  EXPECT_STREQ(spec.findValue(zuKey("control")).toString(), "spinbox");
  EXPECT_EQ(spec.findValue(zuKey("minBound")).toInt(-1), 0);
  EXPECT_EQ(spec.findValue(zuKey("maxBound")).toInt(-1), 2);
  EXPECT_EQ(spec.findValue(zuKey("step")).toInt(-1), 1);
}

TEST_F(MovieDecoderTest, ReadsAskThePlayerAndWritesActOnItAtOnce) {
  zuGrab<zuNode> node = zuNode::create();
  RecordingPlayer player;
  zuMovieDecoderPiece* piece = zuMovieDecoderPiece::createOnNode(node.get(), &player);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(node->firstPiece(), piece);
  EXPECT_EQ(piece->player(), &player);
  EXPECT_EQ(player.ownerPiece(), piece);
  EXPECT_EQ(player.decoder(), piece);   // what the model's "movieDecoder" curves drive

  struct Read {
    int32_t state, status;
  } reads[] = {{4, 0}, {0, 1}, {1, 1}, {6, 1}};
  for (const Read& r : reads) {
    player.state_ = r.state;
    EXPECT_EQ(piece->getProperty(kStatus).toInt(-1), r.status) << "state " << r.state;
  }

  struct Write {
    const char* what;
    zuPackVar value;
    std::vector<std::string> calls;
  } writes[] = {
      {"0 stops", movieIntValue(0), {"stop"}},
      {"1 plays", movieIntValue(1), {"play"}},
      {"2 rewinds to the start position and stops", movieIntValue(2), {"start", "seek 37", "stop"}},
      {"258 is 2 in its low eight bits", movieIntValue(258), {"start", "seek 37", "stop"}},
      {"-255 is 1 in its low eight bits", movieIntValue(-255), {"play"}},
      {"3 does nothing", movieIntValue(3), {}},
      {"a text reads as 0", textValue("1"), {"stop"}},
  };
  for (const Write& w : writes) {
    player.calls.clear();
    EXPECT_TRUE(piece->setProperty(kStatus, w.value)) << w.what;
    EXPECT_EQ(player.calls, w.calls) << w.what;
  }

  const uint32_t texels[4] = {1, 2, 3, 4};
  player.calls.clear();
  piece->bindFrame(2, 2, texels);
  EXPECT_EQ(player.calls, std::vector<std::string>{"frame 2x2"});
  EXPECT_EQ(player.lastPixels, texels);
  player.releaseOwnerPiece();
  node->destroy();
}

TEST_F(MovieDecoderTest, APieceWithoutPlayerReadsPlayAndIgnoresWritesAndFrames) {
  zuGrab<zuMovieDecoderPiece> piece = zuMovieDecoderPiece::create();
  EXPECT_EQ(piece->player(), nullptr);
  EXPECT_EQ(piece->getProperty(kStatus).toInt(-1), 1);
  EXPECT_TRUE(piece->setProperty(kStatus, movieIntValue(0)));
  EXPECT_EQ(piece->getProperty(kStatus).toInt(-1), 1);
  const uint32_t texel = 0xFFFFFFFFu;
  piece->bindFrame(1, 1, &texel);
  RecordingPlayer player;
  EXPECT_EQ(zuMovieDecoderPiece::createOnNode(nullptr, &player), nullptr);
  EXPECT_EQ(player.ownerPiece(), nullptr);
  zuGrab<zuNode> node = zuNode::create();
  EXPECT_EQ(zuMovieDecoderPiece::createOnNode(node.get(), nullptr), nullptr);
  EXPECT_EQ(node->firstPiece(), nullptr);
}

// The movie screen's actor with host-fed players, as the renderer makes them: the movie material's
// player and texture come from the manager, made before the models.
class MovieScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    movies_.initialise(new zu::gfx::scene::zuExternalMoviePlayerFactory, 1);
    ASSERT_TRUE(scene_.start());
    node_ = scene_.actorNode("movie_screen.scn", &actor_);
    ASSERT_NE(actor_->model(), nullptr);
    ASSERT_EQ(actor_->model()->moviePlayers().size(), 1u);
    player_ = static_cast<zuExternalMoviePlayer*>(actor_->model()->moviePlayers()[0]);
    piece_ = zuGrab<zuMovieDecoderPiece>(zuMovieDecoderPiece::createOnNode(node_, player_));
    ASSERT_TRUE(piece_);
  }
  void TearDown() override {
    piece_ = nullptr;
    scene_.stop();
    movies_.shutdown();
  }

  // The renderer's upload step, then the movie texture's texels.
  std::vector<uint32_t> upload() {
    zuContext* context = scene_.manager().device()->getBackBufferContext();
    movies_.syncDecode(context);
    zuTexture* texture = movies_.getTexture(player_);
    if (!texture) return {};
    return gfx::testing::readTexels(texture->getZvkTexture(), texture->getWidth(), texture->getHeight());
  }

  zu::gfx::scene::zuMoviePlayerManager movies_;
  amf::testing::ActorScene scene_;
  zuNode* node_ = nullptr;
  zu::amf::zuActorPiece* actor_ = nullptr;
  zuExternalMoviePlayer* player_ = nullptr;
  zuGrab<zuMovieDecoderPiece> piece_;
};

// Frame k: 8 x 4 texels, each its index plus k x 100, opaque.
std::vector<uint32_t> generatedFrame(uint32_t k) {
  std::vector<uint32_t> f(8 * 4);
  for (uint32_t i = 0; i < f.size(); ++i) f[i] = 0xFF000000u | (k * 100 + i);
  return f;
}

TEST_F(MovieScreenTest, GeneratedFramesReachTheMovieTextureUntilTheMovieStops) {
  EXPECT_EQ(piece_->getProperty(kStatus).toInt(-1), 1);
  const std::vector<uint32_t> first = generatedFrame(1), second = generatedFrame(2), third = generatedFrame(3);
  piece_->bindFrame(8, 4, first.data());
  EXPECT_EQ(upload(), first);

  // Stopped, the host's frames are kept but the texture holds its picture.
  EXPECT_TRUE(piece_->setProperty(kStatus, movieIntValue(0)));
  EXPECT_EQ(piece_->getProperty(kStatus).toInt(-1), 0);
  piece_->bindFrame(8, 4, second.data());
  EXPECT_EQ(upload(), first);
  EXPECT_TRUE(piece_->setProperty(kStatus, movieIntValue(1)));
  EXPECT_EQ(piece_->getProperty(kStatus).toInt(-1), 1);
  EXPECT_EQ(upload(), second);

  // A rewind leaves the host's player stopped (it keeps the host's pace, so there is nothing to seek).
  EXPECT_TRUE(piece_->setProperty(kStatus, movieIntValue(2)));
  EXPECT_EQ(piece_->getProperty(kStatus).toInt(-1), 0);
  piece_->bindFrame(8, 4, third.data());
  EXPECT_EQ(upload(), second);
}

TEST_F(MovieScreenTest, TwoPiecesOnANodeEachDriveTheirOwnPlayer) {
  zuShortName16 mp4;
  mp4.assign(".mp4");
  auto* other = static_cast<zuExternalMoviePlayer*>(movies_.createPlayer(mp4, nullptr, nullptr));
  ASSERT_NE(other, nullptr);
  zuMovieDecoderPiece* second = zuMovieDecoderPiece::createOnNode(node_, other);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(node_->firstPiece(), second);   // the newest at the head
  EXPECT_EQ(second->next(), piece_.get());
  EXPECT_TRUE(second->setProperty(kStatus, movieIntValue(0)));
  EXPECT_EQ(other->state(), zuMoviePlayer::kStateStopped);
  EXPECT_EQ(player_->state(), 1);
  EXPECT_EQ(piece_->getProperty(kStatus).toInt(-1), 1);
  movies_.destroyPlayer(other);
  EXPECT_EQ(second->player(), nullptr);
  EXPECT_EQ(piece_->player(), player_);
}

// The model's players go with its materials: the piece is told before its player leaves, so its
// later calls reach nothing, not the freed player.
TEST_F(MovieScreenTest, ThePieceLetsGoOfThePlayerWhenTheModelDestroysIt) {
  EXPECT_EQ(piece_->referenceCount(), 3);   // the node, the player and the test
  node_->destroy();
  EXPECT_EQ(piece_->player(), nullptr);
  EXPECT_EQ(piece_->owner(), nullptr);
  EXPECT_EQ(piece_->referenceCount(), 1);
  movies_.collectRetired();   // the retired player is freed here
  EXPECT_EQ(movies_.retiredCount(), 0u);
  EXPECT_EQ(piece_->getProperty(kStatus).toInt(-1), 1);
  EXPECT_TRUE(piece_->setProperty(kStatus, movieIntValue(0)));
  EXPECT_TRUE(piece_->setProperty(kStatus, movieIntValue(2)));
  const std::vector<uint32_t> frame = generatedFrame(1);
  piece_->bindFrame(8, 4, frame.data());
  EXPECT_EQ(piece_->getProperty(kStatus).toInt(-1), 1);
}

}  // namespace
