#pragma once

#include <string>

#include "brisk/fw/gameengine.h"

namespace null {

// The game engine that is not there: it accepts every request, keeps nothing it is handed (every
// handle it receives is dropped before the call returns) and answers with empty or neutral values,
// so the framework's world runs without a 3-D engine behind it.
class NullGameEngineImpl final : public brisk::fw::IGameEngine {
public:
  NullGameEngineImpl();
  ~NullGameEngineImpl() override;

  const char* getName() override;
  const char* getDataPath() override;
  brisk::fw::ModelHandle loadModel(const char* resourceName) override;
  void releaseModel(brisk::fw::ModelHandle model) override;
  brisk::fw::AnimationHandle loadAnimation(const char* resourceName) override;
  void releaseAnimation(brisk::fw::AnimationHandle animation) override;
  brisk::fw::VfxHandle loadVfx(const char* resourceName) override;
  void releaseVfx(brisk::fw::VfxHandle vfx) override;
  brisk::fw::ModelHandle createModel(const char* modelName) override;
  brisk::fw::AnimationHandle createAnimation(const char* animationName) override;
  brisk::fw::VfxHandle createVfx(const char* vfxName) override;
  brisk::fw::ActorHandle createActor(brisk::fw::ModelHandle model, brisk::fw::AnimationHandle animation,
                                     brisk::fw::AttachmentHandle* first,
                                     brisk::fw::AttachmentHandle* second) override;
  void destroyActor(brisk::fw::ActorHandle actor) override;
  bool isActorReady(brisk::fw::ActorHandle actor) override;
  void setActorVector(brisk::fw::ActorHandle actor, const brisk::fw::GameEngineVector& scale) override;
  void reserved16(brisk::fw::ActorHandle actor) override;
  void setActorMatrix(brisk::fw::ActorHandle actor, const brisk::fw::GameEngineMatrix& transform) override;
  void reserved18(brisk::fw::ActorHandle actor) override;
  void reserved19(brisk::fw::ActorHandle actor) override;
  void reserved20(brisk::fw::ActorHandle actor) override;
  void reserved21(brisk::fw::ActorHandle actor) override;
  void setActorMotion(brisk::fw::ActorHandle actor, const brisk::fw::GameEngineObjectId& id) override;
  int reserved23(brisk::fw::ActorHandle actor) override;
  void setActorFloatA(brisk::fw::ActorHandle actor, float value) override;
  void setActorColor(brisk::fw::ActorHandle actor, const brisk::fw::GameEngineColor& color) override;
  void setActorFloatC(brisk::fw::ActorHandle actor, float value) override;
  void setActorFloatB(brisk::fw::ActorHandle actor, float value) override;
  void setActorInt(brisk::fw::ActorHandle actor, std::uint8_t flag) override;
  bool isActorAnimationPlaying(brisk::fw::ActorHandle actor, const char* take) override;
  void stopActorAnimation(brisk::fw::ActorHandle actor) override;
  bool reserved31(brisk::fw::ActorHandle actor) override;
  void playActorAnimation(brisk::fw::ActorHandle actor, const char* take,
                          const brisk::fw::GameEngineAnimationPlay* play) override;
  void reserved33(brisk::fw::ActorHandle first, brisk::fw::ActorHandle second) override;
  void reserved34() override;
  void reserved35() override;
  bool reserved36() override;
  void reserved37() override;
  std::intptr_t reserved38() override;
  void setCamera(const brisk::fw::GameEngineVector& eye, const brisk::fw::GameEngineVector& target,
                 const brisk::fw::GameEngineVector& up, float fovDegrees, float nearClip,
                 float farClip) override;
  brisk::fw::GameEngineMatrix reserved40() override;
  brisk::fw::GameEngineMatrix getVfxMatrix() override;
  brisk::fw::VfxInstanceHandle createVfxInstance(brisk::fw::VfxHandle vfx, brisk::fw::AttachmentHandle* first,
                                                 brisk::fw::AttachmentHandle* second, std::uint64_t value64,
                                                 std::uint32_t value32) override;
  void setVfxMatrix(brisk::fw::VfxInstanceHandle instance, const brisk::fw::GameEngineMatrix& transform) override;
  void setVfxParam(brisk::fw::VfxInstanceHandle instance, float speed) override;
  void setVfxFloat(brisk::fw::VfxInstanceHandle instance, float value) override;
  void destroyVfxInstance(brisk::fw::VfxInstanceHandle instance) override;
  void setVfxFlagA(brisk::fw::VfxInstanceHandle instance, bool flag) override;
  void setVfxFlagB(brisk::fw::VfxInstanceHandle instance, bool flag) override;
  void reserved49(brisk::fw::VfxInstanceHandle instance) override;
  void playVfx(brisk::fw::VfxInstanceHandle instance) override;
  bool isVfxAlive(brisk::fw::VfxInstanceHandle instance) override;
  void reserved52() override;
  void reserved53() override;
  void getViewport(brisk::fw::GameEngineRect& viewport) override;
  void setViewport(const brisk::fw::GameEngineRect& viewport) override;
  void onPreDraw(std::uintptr_t first, std::uintptr_t second, std::uintptr_t third) override;
  void onDrawVfx(const brisk::fw::GameEngineRect& first, const brisk::fw::GameEngineRect& second, float value,
                 int firstInt, int secondInt) override;
  void update(float frameSeconds) override;
  void draw() override;
  void postDraw() override;
  int initialize(const char* dataPath) override;
  int finalize() override;
  int reserved63() override;
  void setFileCallbacks(brisk::fw::GameEngineFileSeek seek, brisk::fw::GameEngineFileOpen open,
                        brisk::fw::GameEngineFileClose close, brisk::fw::GameEngineFileRead read) override;
  std::intptr_t reserved65() override;

private:
  brisk::fw::GameEngineRect viewport_;
  std::string dataPath_;
};

}  // namespace null
