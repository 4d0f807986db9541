#pragma once

#include <cstdint>
#include <memory>

// The framework reaches a 3-D game engine only through IGameEngine, which a plug-in library supplies
// and exports together with its bind and unbind functions.
#define BRISK_GAMEENGINE_API __attribute__((visibility("default")))

namespace brisk::fw {

// Engine objects whose type only the engine knows.
struct GameModel;
struct GameAnimation;
struct GameVfx;
struct GameActor;
struct GameVfxInstance;
struct GameAttachment;

// Handles are shared pointers, passed by value: the caller copies its handle (one more use) and the
// callee owns that copy and lets it go before it returns. An empty handle means "nothing".
using ModelHandle = std::shared_ptr<GameModel>;
using AnimationHandle = std::shared_ptr<GameAnimation>;
using VfxHandle = std::shared_ptr<GameVfx>;
using ActorHandle = std::shared_ptr<GameActor>;
using VfxInstanceHandle = std::shared_ptr<GameVfxInstance>;
// Handles the creation calls may hand back through pointers; callers pass them empty.
using AttachmentHandle = std::shared_ptr<GameAttachment>;

struct GameEngineVector {
  float x, y, z;
};

// Four rows (right, up, forward, position); points are transformed as row vectors.
struct GameEngineMatrix {
  float m[4][4];
};
static_assert(sizeof(GameEngineMatrix) == 64);

struct GameEngineRect {
  float left, top, right, bottom;
};

struct GameEngineColor {
  std::uint8_t bytes[4];
};

// The identifier of a scene object.
struct GameEngineObjectId {
  std::uint8_t bytes[16];
};

// Five 32-bit fields handed to the engine unchanged.
struct GameEngineAnimationPlay {
  std::int32_t fields[5];
};
static_assert(sizeof(GameEngineAnimationPlay) == 20);

// The host's file functions that an engine may read its data through.
using GameEngineFileSeek = std::int64_t (*)(int handle, std::int64_t offset, int origin);
using GameEngineFileOpen = int (*)(const char* path, int flags, int mode);
using GameEngineFileClose = void (*)(int handle);
using GameEngineFileRead = int (*)(int handle, void* buffer, int size);

// The game-engine interface. The order of the virtual operations is the plug-in's binary contract:
// a plug-in built against this header is called by slot, so operations never move, and the ones the
// framework does not call keep their place under a reserved name.
class BRISK_GAMEENGINE_API IGameEngine {
public:
  IGameEngine();
  IGameEngine(const IGameEngine& other);
  IGameEngine& operator=(const IGameEngine& other);

  virtual ~IGameEngine();                                                      // slot 0
  virtual const char* getName() = 0;                                           // slot 1
  virtual const char* getDataPath() = 0;                                       // slot 2
  virtual ModelHandle loadModel(const char* resourceName) = 0;                 // slot 3
  virtual void releaseModel(ModelHandle model) = 0;                            // slot 4
  virtual AnimationHandle loadAnimation(const char* resourceName) = 0;         // slot 5
  virtual void releaseAnimation(AnimationHandle animation) = 0;                // slot 6
  virtual VfxHandle loadVfx(const char* resourceName) = 0;                     // slot 7
  virtual void releaseVfx(VfxHandle vfx) = 0;                                  // slot 8
  // Empty while the named resource is not loaded.
  virtual ModelHandle createModel(const char* modelName) = 0;                  // slot 9
  virtual AnimationHandle createAnimation(const char* animationName) = 0;      // slot 10
  virtual VfxHandle createVfx(const char* vfxName) = 0;                        // slot 11
  virtual ActorHandle createActor(ModelHandle model, AnimationHandle animation,
                                  AttachmentHandle* first, AttachmentHandle* second) = 0;  // slot 12
  virtual void destroyActor(ActorHandle actor) = 0;                            // slot 13
  virtual bool isActorReady(ActorHandle actor) = 0;                            // slot 14
  virtual void setActorVector(ActorHandle actor, const GameEngineVector& scale) = 0;  // slot 15
  virtual void reserved16(ActorHandle actor) = 0;                              // slot 16
  virtual void setActorMatrix(ActorHandle actor, const GameEngineMatrix& transform) = 0;  // slot 17
  virtual void reserved18(ActorHandle actor) = 0;                              // slot 18
  virtual void reserved19(ActorHandle actor) = 0;                              // slot 19
  virtual void reserved20(ActorHandle actor) = 0;                              // slot 20
  virtual void reserved21(ActorHandle actor) = 0;                              // slot 21
  virtual void setActorMotion(ActorHandle actor, const GameEngineObjectId& id) = 0;  // slot 22
  virtual int reserved23(ActorHandle actor) = 0;                               // slot 23
  virtual void setActorFloatA(ActorHandle actor, float value) = 0;             // slot 24
  virtual void setActorColor(ActorHandle actor, const GameEngineColor& color) = 0;  // slot 25
  virtual void setActorFloatC(ActorHandle actor, float value) = 0;             // slot 26
  virtual void setActorFloatB(ActorHandle actor, float value) = 0;             // slot 27
  virtual void setActorInt(ActorHandle actor, std::uint8_t flag) = 0;          // slot 28
  virtual bool isActorAnimationPlaying(ActorHandle actor, const char* take) = 0;  // slot 29
  virtual void stopActorAnimation(ActorHandle actor) = 0;                      // slot 30
  virtual bool reserved31(ActorHandle actor) = 0;                              // slot 31
  virtual void playActorAnimation(ActorHandle actor, const char* take,
                                  const GameEngineAnimationPlay* play) = 0;    // slot 32
  virtual void reserved33(ActorHandle first, ActorHandle second) = 0;          // slot 33
  virtual void reserved34() = 0;                                               // slot 34
  virtual void reserved35() = 0;                                               // slot 35
  virtual bool reserved36() = 0;                                               // slot 36
  virtual void reserved37() = 0;                                               // slot 37
  virtual std::intptr_t reserved38() = 0;                                      // slot 38
  virtual void setCamera(const GameEngineVector& eye, const GameEngineVector& target,
                         const GameEngineVector& up, float fovDegrees, float nearClip,
                         float farClip) = 0;                                   // slot 39
  virtual GameEngineMatrix reserved40() = 0;                                   // slot 40
  virtual GameEngineMatrix getVfxMatrix() = 0;                                 // slot 41
  virtual VfxInstanceHandle createVfxInstance(VfxHandle vfx, AttachmentHandle* first,
                                              AttachmentHandle* second, std::uint64_t value64,
                                              std::uint32_t value32) = 0;      // slot 42
  virtual void setVfxMatrix(VfxInstanceHandle instance, const GameEngineMatrix& transform) = 0;  // slot 43
  // The owning object's playback speed.
  virtual void setVfxParam(VfxInstanceHandle instance, float speed) = 0;       // slot 44
  virtual void setVfxFloat(VfxInstanceHandle instance, float value) = 0;       // slot 45
  virtual void destroyVfxInstance(VfxInstanceHandle instance) = 0;             // slot 46
  virtual void setVfxFlagA(VfxInstanceHandle instance, bool flag) = 0;         // slot 47
  virtual void setVfxFlagB(VfxInstanceHandle instance, bool flag) = 0;         // slot 48
  virtual void reserved49(VfxInstanceHandle instance) = 0;                     // slot 49
  virtual void playVfx(VfxInstanceHandle instance) = 0;                        // slot 50
  virtual bool isVfxAlive(VfxInstanceHandle instance) = 0;                     // slot 51
  virtual void reserved52() = 0;                                               // slot 52
  virtual void reserved53() = 0;                                               // slot 53
  virtual void getViewport(GameEngineRect& viewport) = 0;                      // slot 54
  virtual void setViewport(const GameEngineRect& viewport) = 0;                // slot 55
  // The three values of the main frame's draw, passed through unchanged.
  virtual void onPreDraw(std::uintptr_t first, std::uintptr_t second, std::uintptr_t third) = 0;  // slot 56
  virtual void onDrawVfx(const GameEngineRect& first, const GameEngineRect& second, float value,
                         int firstInt, int secondInt) = 0;                     // slot 57
  virtual void update(float frameSeconds) = 0;                                 // slot 58
  virtual void draw() = 0;                                                     // slot 59
  virtual void postDraw() = 0;                                                 // slot 60
  // Polled once per frame until it returns non-zero.
  virtual int initialize(const char* dataPath) = 0;                            // slot 61
  virtual int finalize() = 0;                                                  // slot 62
  virtual int reserved63() = 0;                                                // slot 63
  virtual void setFileCallbacks(GameEngineFileSeek seek, GameEngineFileOpen open,
                                GameEngineFileClose close, GameEngineFileRead read) = 0;  // slot 64
  virtual std::intptr_t reserved65() = 0;                                      // slot 65
};

}  // namespace brisk::fw

// The plug-in's entry points. Bind creates the engine on the first call and returns the same object
// afterwards; unbind destroys it (its argument is not used) and the next bind makes a fresh one.
BRISK_GAMEENGINE_API brisk::fw::IGameEngine* bindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748();
BRISK_GAMEENGINE_API void unbindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748(brisk::fw::IGameEngine* engine);
