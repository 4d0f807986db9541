#pragma once

#include <vector>

#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace zvk::testing {

// A primary command buffer on the shared instance, with what recording tests ask of it; the buffers a
// test lists in `buffers_` are destroyed after it.
class ZvkCommandBufferFixture : public ZvkTest {
 protected:
  void SetUp() override {
    ZvkTest::SetUp();
    zvkCreateCommandBufferArgs args{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
    ASSERT_EQ(zvkCreateCommandBuffer(instance_, &args, &cb_), zvkSUCCESS);
  }
  void TearDown() override {
    if (cb_) zvkDestroyCommandBuffer(cb_);
    for (zvkBufferData* b : buffers_) zvkDestroyBuffer(b);
  }
  zvkStatus begin() {
    zvkBeginCommandBufferArgs args{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
    return zvkBeginCommandBuffer(cb_, &args);
  }
  zvkStatus submit() {
    zvkSubmitCommandBufferArgs args{};
    args.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
    return zvkSubmitCommandBuffer(cb_, &args);
  }
  // The kinds of the commands recorded so far, in order.
  std::vector<zvk::CommandKind> recordedKinds() const {
    std::vector<zvk::CommandKind> kinds;
    for (const zvk::Command& c : cb_->dx11.stream.commands()) kinds.push_back(zvk::kindOf(c));
    return kinds;
  }

  zvkCommandBufferData* cb_ = nullptr;
  std::vector<zvkBufferData*> buffers_;
};

}  // namespace zvk::testing
