#pragma once

// The glare: star-shaped streaks around the bright pixels. Each streak spreads the source along one
// direction with repeated four-tap passes whose reach grows four times a pass, into its own 256 x 256
// buffer; the buffers are then composed into the destination by the per-channel maximum. The type
// picks the streaks:
//   0 none: the destination cleared to (0, 0, 0, 1);
//   1 four three-pass diagonals, chromatic;
//   2 right and left, blue;  3 right and left, white;  4 down and up, white;
//   5 right and left, chromatic;  6 down and up, chromatic;  7 right, left, down and up, chromatic;
//   any other type draws nothing and leaves the destination as it was.
// The compose pipeline's bindings are refreshed only after the rebuild flag (raised by a new type).

#include <cstdint>

#include "zu/gfx/pipeline.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/toolkittask.h"

class zuRenderBuffer;

class zuGlare final : public zuToolkitTask, public zuGlareInputs {
public:
  static constexpr int32_t kStreakPixelShader = 38, kComposePixelShader = 39;
  static constexpr int32_t kFinalTarget = 15, kFirstBufferTarget = 16, kBufferCount = 4;
  static constexpr float kStep = 0.003515625f;   // 0.9 / 256

  enum Direction : int32_t { RIGHT, LEFT, DOWN, UP, DIAGONAL0, DIAGONAL1, DIAGONAL2, DIAGONAL3 };
  enum Scheme : int32_t { WHITE, BLUE, CHROMATIC };

  // One streak pass's 80-byte block.
  struct PassBlock {
    float colorCoeff[4][4] = {};
    float stepSize[2] = {};
    float stride = 0.0f;
    float texcoordSwitch = 0.0f;
  };
  static_assert(sizeof(PassBlock) == 80);

  // The streaks of a type: how many, each one's direction and scheme (all in buffers 0 ..), and
  // whether they take three passes; no streaks for type 0 and types outside 0-7.
  struct Streaks {
    int32_t count = 0;
    Direction directions[4] = {};
    Scheme scheme = WHITE;
    bool threePass = false;
  };
  static Streaks streaksOf(int32_t type);
  // Pass `pass` of a streak along `direction` (a = screen width / height) with the scheme's tints.
  static PassBlock passBlock(Direction direction, Scheme scheme, bool threePass, int32_t pass, float brightScale,
                             float glareScale, float aspect);

  zuGlare() { rebuild.store(1); }   // the first render binds the compose inputs
  ~zuGlare() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The source and the screen size, set before every render.
  void setSource(zuTexture* texture) { setSrc(texture); }
  void setScreenSize(uint32_t width, uint32_t height) { screenWidth_ = width, screenHeight_ = height; }
  // How many times the compose pipeline's bindings were refreshed.
  uint32_t composeBinds() const { return composeBinds_; }

private:
  void streak_(zuDevice* device, zuContext* context, const Streaks& streaks, int32_t index);
  void pass_(zuDevice* device, zuContext* context, const PassBlock& block, zuTexture* input, zuRenderBuffer* output);

  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  uint32_t screenWidth_ = 0, screenHeight_ = 0;
  zuDeviceObjectOwner<zuPipeline> starStreakComposePipeline_, glarePipeline_;
  zuRenderBuffer* glareFinal_ = nullptr;
  zuRenderBuffer* glareBuffers_[kBufferCount] = {};
  zuTexture* black_ = nullptr;
  uint32_t composeBinds_ = 0;
};
