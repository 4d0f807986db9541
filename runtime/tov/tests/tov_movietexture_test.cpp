// The host's movie frames through tovBindMovieTexture, in both builds (TOV_RODUVA too): the first
// movie decoder piece on the handle's node or below it, depth first, gets the frame; a chain 300
// nodes deep, each link with a sibling still waiting, is walked to its end; handles without a decoder
// or without a node are told apart from a missing handle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/amf/moviedecoderpiece.h"
#include "zu/gfx/movieplayer.h"
#include "zu/sg/node.h"
#include "zu/tov/instance.h"

namespace {

using zu::sg::zuNode;

// A player that writes down the frames it is handed ("name WxH first-byte").
class MovieTextureTestPlayer final : public zu::gfx::scene::zuMoviePlayer {
public:
  MovieTextureTestPlayer(std::vector<std::string>* frames, const char* name) : frames_(frames), name_(name) {}
  int32_t state() const override { return 0; }
  void close() override {}
  bool needsDecode() override { return false; }
  void decode(zu::gfx::scene::zuMoviePlayerEntry*) override {}
  bool takeFrame(zu::gfx::scene::zuMovieFrame*) override { return false; }
  void frameConsumed() override {}
  bool open(const char*) override { return true; }
  void play() override {}
  bool bindFrame(uint32_t width, uint32_t height, const void* pixels) override {
    frames_->push_back(name_ + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                       std::to_string(pixels ? *static_cast<const uint8_t*>(pixels) : -1));
    return true;
  }
  uint32_t width() const override { return 4; }
  uint32_t height() const override { return 4; }
  zvkFormat format() const override { return zvkFormat::R8G8B8A8_UNORM; }

private:
  std::vector<std::string>* frames_;
  std::string name_;
};

class MovieTextureBinding : public tovtest::RunningInstanceTest {
protected:
  void TearDown() override {
    for (tovHandleData* h : handles_) tovReleaseReference(h);
    // Each player lets its piece go before the instance and its allocator do.
    players_.clear();
    RunningInstanceTest::TearDown();
  }
  // An actor node made by tovCreateNode, its owned handle kept until the test ends.
  tovHandleData* actorHandle() {
    tovHandleData* h = nullptr;
    EXPECT_EQ(tovCreateNode(in_, 2, &h), tovSUCCESS);
    handles_.push_back(h);
    return h;
  }
  static zuNode* nodeOf(tovHandleData* h) { return zu::sg::zuMatter::cast<zuNode>(h->target); }
  zuNode* child(zuNode* parent, const char* name) {
    zuGrab<zuNode> n = zuNode::create();
    n->setName(zuInternedString(name));
    n->setParent(parent, true);
    return n.get();
  }
  void decoderOn(zuNode* node, const char* name) {
    players_.push_back(std::make_unique<MovieTextureTestPlayer>(&frames_, name));
    ASSERT_NE(zu::amf::zuMovieDecoderPiece::createOnNode(node, players_.back().get()), nullptr);
  }

  std::vector<std::string> frames_;
  std::vector<std::unique_ptr<MovieTextureTestPlayer>> players_;
  std::vector<tovHandleData*> handles_;
  const uint8_t texels_[16] = {7, 0, 0, 255, 7, 0, 0, 255, 7, 0, 0, 255, 7, 0, 0, 255};
};

// Which decoder of a small tree gets the frame: the node's own before its children's, the first
// subtree's deepest before the second child's.
TEST_F(MovieTextureBinding, TheFirstDecoderDepthFirstGetsTheFrame) {
  tovHandleData* own = actorHandle();
  tovHandleData* deep = actorHandle();
  tovHandleData* none = actorHandle();
  {
    tovFrameLockGuard frame(in_);
    decoderOn(nodeOf(own), "own");
    decoderOn(child(nodeOf(own), "a"), "own child");
    zuNode* first = child(nodeOf(deep), "first");
    zuNode* second = child(nodeOf(deep), "second");
    decoderOn(second, "second");
    decoderOn(child(child(first, "x"), "y"), "first's grandchild");
    child(child(nodeOf(none), "p"), "q");
  }
  EXPECT_EQ(tovBindMovieTexture(own, 2, 2, texels_), tovSUCCESS);
  EXPECT_EQ(tovBindMovieTexture(deep, 2, 2, texels_), tovSUCCESS);
  EXPECT_EQ(tovBindMovieTexture(none, 2, 2, texels_), tovERROR_NOT_FOUND);
  EXPECT_EQ(frames_, (std::vector<std::string>{"own 2x2 7", "first's grandchild 2x2 7"}));
}

// The walk keeps every waiting sibling however deep the chain goes: 300 links, each with a sibling
// after it, and the only decoder on the first link's sibling, which the walk reaches last.
TEST_F(MovieTextureBinding, ADeepChainIsWalkedToItsEnd) {
  tovHandleData* h = actorHandle();
  {
    tovFrameLockGuard frame(in_);
    zuNode* link = nodeOf(h);
    zuNode* firstSibling = nullptr;
    for (int i = 0; i < 300; ++i) {
      zuNode* next = child(link, "link");
      zuNode* sibling = child(link, "sibling");
      if (!firstSibling) firstSibling = sibling;
      link = next;
    }
    decoderOn(firstSibling, "last");
  }
  EXPECT_EQ(tovBindMovieTexture(h, 4, 1, texels_), tovSUCCESS);
  EXPECT_EQ(frames_, (std::vector<std::string>{"last 4x1 7"}));
}

TEST_F(MovieTextureBinding, HandlesWithoutANodeOrWithoutAHandle) {
  EXPECT_EQ(tovBindMovieTexture(nullptr, 2, 2, texels_), tovERROR_INVALID_ARGS);
  // The instance handle stands for the instance: no node to walk.
  tovResourceArgs args{tovRESOURCE_ARGS_VERSION, nullptr, -2, nullptr, nullptr};
  tovHandleData* instance = nullptr;
  ASSERT_EQ(tovGetNode(in_, &args, &instance), tovSUCCESS);
  EXPECT_EQ(tovBindMovieTexture(instance, 2, 2, texels_), tovERROR_NOT_FOUND);
  tovReleaseReference(instance);
  EXPECT_TRUE(frames_.empty());
}

}  // namespace
