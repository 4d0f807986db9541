/*
 * Stands in for the game engine in tests: many calls append a text line to one log, while matrix,
 * camera and viewport arguments are kept in public fields for comparison. Load and create calls by
 * name share one lookup that decides between a handle and null. Handles have no object of their
 * own behind them; they share one token whose reference count tells how many are still held. A
 * test fills the settings first, drives the code that uses the engine, then reads the log and the
 * fields.
 */
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brisk/fw/gameengine.h"

namespace brisk::fw::testing {

// A game engine that writes one line per call into `calls` and answers from its settings: names in
// `known` (alone, or as "<call>:<name>" for one call only) load and create as non-empty handles, an
// actor is made only from a model, actors are ready when `actorsReady` is set, instances
// are alive when `vfxAlive` is set. Handles it made count as live until handed back; `liveHandles`
// counts them.
class RecordingGameEngine final : public IGameEngine {
public:
  // One log for the different kinds of call, so the order between them can be checked too. Nothing
  // in the engine empties it.
  std::vector<std::string> calls;
  // Empty at first, so models, animations and effects come back null until a test adds their
  // names.
  std::set<std::string> known;
  bool actorsReady = true;
  bool vfxAlive = true;
  GameEngineMatrix vfxView{};
  GameEngineMatrix lastActorMatrix{}, lastVfxMatrix{};
  // Also what getViewport hands out, so a test may set it beforehand as the current viewport.
  GameEngineRect lastViewport{-1.0f, -1.0f, -1.0f, -1.0f};
  int viewportCalls = 0, cameraCalls = 0;
  GameEngineVector cameraEye{}, cameraTarget{}, cameraUp{};
  float cameraFov = 0.0f, cameraNear = 0.0f, cameraFar = 0.0f;

  // Calls of one kind: the lines that start with `name`.
  std::vector<std::string> callsOf(const std::string& name) const {
    std::vector<std::string> out;
    // A space or the end of the line must follow the name, so setActorFloat does not pick up
    // setActorFloatA lines. Lines ending in (none) count as well.
    for (const std::string& call : calls)
      if (call.compare(0, name.size(), name) == 0 && (call.size() == name.size() || call[name.size()] == ' '))
        out.push_back(call);
    return out;
  }
  // The engine's own reference is taken off: two handles and a copy of one make a use count of 4
  // and a result of 3. Copies count, so this is the number of pointers held, not of create calls.
  long liveHandles() const { return tokens_.use_count() - 1; }

  const char* getName() override { return "recording"; }
  const char* getDataPath() override { return ""; }
  ModelHandle loadModel(const char* name) override { return make<GameModel>("loadModel", name); }
  // Releasing only writes a line. The count in liveHandles falls when the holder drops its
  // pointer.
  void releaseModel(ModelHandle model) override { record("releaseModel", model); }
  AnimationHandle loadAnimation(const char* name) override { return make<GameAnimation>("loadAnimation", name); }
  void releaseAnimation(AnimationHandle animation) override { record("releaseAnimation", animation); }
  VfxHandle loadVfx(const char* name) override { return make<GameVfx>("loadVfx", name); }
  void releaseVfx(VfxHandle vfx) override { record("releaseVfx", vfx); }
  ModelHandle createModel(const char* name) override { return make<GameModel>("createModel", name); }
  AnimationHandle createAnimation(const char* name) override { return make<GameAnimation>("createAnimation", name); }
  VfxHandle createVfx(const char* name) override { return make<GameVfx>("createVfx", name); }
  ActorHandle createActor(ModelHandle model, AnimationHandle animation, AttachmentHandle* first,
                          AttachmentHandle* second) override {
    // The word attachments is logged only when both pointers are given and both point to empty
    // handles; anything else gives a question mark. A model without an animation and with two
    // empty attachments logs "createActor model - attachments".
    calls.push_back(std::string("createActor ") + (model ? "model" : "-") + " " + (animation ? "animation" : "-") +
                    (first && second && !*first && !*second ? " attachments" : " ?"));
    return model ? handle<GameActor>() : nullptr;
  }
  void destroyActor(ActorHandle actor) override { record("destroyActor", actor); }
  // The answer does not depend on the handle: a null one is logged with (none) and still gets
  // actorsReady.
  bool isActorReady(ActorHandle actor) override {
    record("isActorReady", actor);
    return actorsReady;
  }
  void setActorVector(ActorHandle, const GameEngineVector& v) override {
    calls.push_back("setActorVector " + numbers({v.x, v.y, v.z}));
  }
  void reserved16(ActorHandle) override { calls.push_back("reserved16"); }
  void setActorMatrix(ActorHandle, const GameEngineMatrix& transform) override {
    // The line below carries no numbers; the field keeps just the latest matrix, whichever actor
    // it was for.
    lastActorMatrix = transform;
    calls.push_back("setActorMatrix");
  }
  void reserved18(ActorHandle) override { calls.push_back("reserved18"); }
  void reserved19(ActorHandle) override { calls.push_back("reserved19"); }
  void reserved20(ActorHandle) override { calls.push_back("reserved20"); }
  void reserved21(ActorHandle) override { calls.push_back("reserved21"); }
  void setActorMotion(ActorHandle, const GameEngineObjectId& id) override {
    // The id's bytes are read as a C string, so an id passed here must hold a terminating zero.
    calls.push_back(std::string("setActorMotion ") + reinterpret_cast<const char*>(id.bytes));
  }
  int reserved23(ActorHandle) override { return 0; }
  void setActorFloatA(ActorHandle, float value) override { calls.push_back("setActorFloatA " + numbers({value})); }
  void setActorColor(ActorHandle, const GameEngineColor& c) override {
    calls.push_back("setActorColor " + numbers({float(c.bytes[0]), float(c.bytes[1]), float(c.bytes[2]), float(c.bytes[3])}));
  }
  void setActorFloatC(ActorHandle, float value) override { calls.push_back("setActorFloatC " + numbers({value})); }
  void setActorFloatB(ActorHandle, float value) override { calls.push_back("setActorFloatB " + numbers({value})); }
  void setActorInt(ActorHandle, std::uint8_t flag) override { calls.push_back("setActorInt " + numbers({float(flag)})); }
  bool isActorAnimationPlaying(ActorHandle, const char* take) override {
    calls.push_back(std::string("isActorAnimationPlaying ") + take);
    return true;
  }
  void stopActorAnimation(ActorHandle) override { calls.push_back("stopActorAnimation"); }
  bool reserved31(ActorHandle) override { return false; }
  void playActorAnimation(ActorHandle, const char* take, const GameEngineAnimationPlay* play) override {
    // play must not be null. Its first five fields go into the line in order.
    const auto& f = play->fields;
    calls.push_back(std::string("playActorAnimation ") + take + " " +
                    numbers({float(f[0]), float(f[1]), float(f[2]), float(f[3]), float(f[4])}));
  }
  void reserved33(ActorHandle, ActorHandle) override {}
  void reserved34() override {}
  void reserved35() override {}
  bool reserved36() override { return false; }
  void reserved37() override {}
  std::intptr_t reserved38() override { return 0; }
  void setCamera(const GameEngineVector& eye, const GameEngineVector& target, const GameEngineVector& up,
                 float fov, float nearClip, float farClip) override {
    // The count shows repeated calls, while the fields hold the arguments of the last one.
    ++cameraCalls;
    cameraEye = eye;
    cameraTarget = target;
    cameraUp = up;
    cameraFov = fov;
    cameraNear = nearClip;
    cameraFar = farClip;
    calls.push_back("setCamera");
  }
  GameEngineMatrix reserved40() override { return {}; }
  GameEngineMatrix getVfxMatrix() override {
    calls.push_back("getVfxMatrix");
    // Comes from the test's setting; a matrix given to setVfxMatrix goes to lastVfxMatrix and is
    // not returned here.
    return vfxView;
  }
  VfxInstanceHandle createVfxInstance(VfxHandle vfx, AttachmentHandle* first, AttachmentHandle* second,
                                      std::uint64_t value64, std::uint32_t value32) override {
    // Unlike createActor, this makes an instance for a null effect too; the line then has - in
    // place of vfx.
    calls.push_back(std::string("createVfxInstance ") + (vfx ? "vfx" : "-") +
                    (first && second && !*first && !*second ? " attachments " : " ? ") + std::to_string(value64) +
                    " " + std::to_string(value32));
    return handle<GameVfxInstance>();
  }
  void setVfxMatrix(VfxInstanceHandle, const GameEngineMatrix& transform) override {
    lastVfxMatrix = transform;
    calls.push_back("setVfxMatrix");
  }
  void setVfxParam(VfxInstanceHandle, float speed) override { calls.push_back("setVfxParam " + numbers({speed})); }
  void setVfxFloat(VfxInstanceHandle, float value) override { calls.push_back("setVfxFloat " + numbers({value})); }
  void destroyVfxInstance(VfxInstanceHandle instance) override { record("destroyVfxInstance", instance); }
  void setVfxFlagA(VfxInstanceHandle, bool flag) override { calls.push_back("setVfxFlagA " + numbers({float(flag)})); }
  void setVfxFlagB(VfxInstanceHandle, bool flag) override { calls.push_back("setVfxFlagB " + numbers({float(flag)})); }
  void reserved49(VfxInstanceHandle) override {}
  void playVfx(VfxInstanceHandle instance) override { record("playVfx", instance); }
  bool isVfxAlive(VfxInstanceHandle instance) override {
    record("isVfxAlive", instance);
    return vfxAlive;
  }
  void reserved52() override {}
  void reserved53() override {}
  void getViewport(GameEngineRect& viewport) override { viewport = lastViewport; }
  // Counted and stored but not logged, so callsOf finds no line for it. getViewport reads the
  // stored value back, which lets code that saves and restores the viewport work as usual.
  void setViewport(const GameEngineRect& viewport) override {
    ++viewportCalls;
    lastViewport = viewport;
  }
  void onPreDraw(std::uintptr_t, std::uintptr_t, std::uintptr_t) override {}
  void onDrawVfx(const GameEngineRect&, const GameEngineRect&, float, int, int) override {}
  void update(float) override {}
  void draw() override {}
  void postDraw() override {}
  // No started state is kept, so the other calls behave the same before initialize and after
  // finalize.
  int initialize(const char*) override { return 1; }
  int finalize() override { return 1; }
  int reserved63() override { return 0; }
  void setFileCallbacks(GameEngineFileSeek, GameEngineFileOpen, GameEngineFileClose, GameEngineFileRead) override {}
  std::intptr_t reserved65() override { return 0; }

private:
  // Every handle shares the token's count, so liveHandles() sees the engine's handles still held.
  template <class T>
  std::shared_ptr<T> handle() {
    // The aliasing constructor shares the token's reference count but points at the token's int
    // under the type T. The handle is non-null, yet no T lies behind it, so it must never be
    // dereferenced. Handles made here hold the same address and cannot be told apart by pointer.
    return std::shared_ptr<T>(tokens_, reinterpret_cast<T*>(tokens_.get()));
  }
  template <class T>
  std::shared_ptr<T> make(const char* call, const char* name) {
    // Either spelling will do, and name must not be null. With only createVfx:spark in known,
    // createVfx of spark gives a handle, while loadVfx of spark logs "loadVfx spark (none)" and
    // returns null.
    const bool found = known.count(name) != 0 || known.count(std::string(call) + ":" + name) != 0;
    calls.push_back(std::string(call) + " " + name + (found ? "" : " (none)"));
    return found ? handle<T>() : nullptr;
  }
  template <class T>
  void record(const char* call, const std::shared_ptr<T>& h) {
    // Handles carry no name, so the line tells only whether one was passed.
    calls.push_back(std::string(call) + (h ? "" : " (none)"));
  }
  static std::string numbers(std::initializer_list<float> values) {
    std::string out;
    char text[32];
    for (float value : values) {
      // %g drops trailing zeros and keeps six significant digits: 1.0f is logged as 1 and 0.1f as
      // 0.1, so expected lines are easy to write by hand.
      std::snprintf(text, sizeof text, "%g", double(value));
      if (!out.empty()) out += ' ';
      out += text;
    }
    return out;
  }

  // This is the reference liveHandles subtracts. Handles share ownership of the int, so they may
  // outlive the engine.
  std::shared_ptr<int> tokens_ = std::make_shared<int>(0);
};

}  // namespace brisk::fw::testing
