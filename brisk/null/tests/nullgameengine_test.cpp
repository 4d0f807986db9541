#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "brisk/fw/gameengine.h"

namespace {

using namespace brisk::fw;

IGameEngine* bind() { return bindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748(); }
void unbind(IGameEngine* engine) { unbindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748(engine); }

// Every test starts and ends unbound, so the singleton never leaks from one test into the next.
class NullGameEngine : public ::testing::Test {
protected:
  void SetUp() override {
    unbind(nullptr);
    engine_ = bind();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override { unbind(nullptr); }

  IGameEngine* engine_ = nullptr;
};

void expectViewport(IGameEngine& engine, const GameEngineRect& expected) {
  GameEngineRect got{-7.0f, -7.0f, -7.0f, -7.0f};
  engine.getViewport(got);
  EXPECT_EQ(got.left, expected.left);
  EXPECT_EQ(got.top, expected.top);
  EXPECT_EQ(got.right, expected.right);
  EXPECT_EQ(got.bottom, expected.bottom);
}

TEST_F(NullGameEngine, BindTwiceReturnsTheSameEngine) { EXPECT_EQ(bind(), engine_); }

TEST_F(NullGameEngine, FreshEngineHasUnitViewportAndNoDataPath) {
  expectViewport(*engine_, {0.0f, 0.0f, 1.0f, 1.0f});
  EXPECT_STREQ(engine_->getDataPath(), "");
  EXPECT_STREQ(engine_->getName(), "null");
}

class NullGameEngineUnbind : public NullGameEngine, public ::testing::WithParamInterface<bool> {};

// Unbind ignores its argument (the engine itself or null) and the next bind starts from scratch.
TEST_P(NullGameEngineUnbind, DestroysTheEngineAndRebindStartsFresh) {
  engine_->setViewport({0.0f, 0.0f, 1280.0f, 720.0f});
  ASSERT_EQ(engine_->initialize("root/null"), 1);
  unbind(GetParam() ? engine_ : nullptr);

  IGameEngine* again = bind();
  ASSERT_NE(again, nullptr);
  expectViewport(*again, {0.0f, 0.0f, 1.0f, 1.0f});
  EXPECT_STREQ(again->getDataPath(), "");
  EXPECT_EQ(bind(), again);
}

INSTANTIATE_TEST_SUITE_P(WithEngineOrNull, NullGameEngineUnbind, ::testing::Bool());

TEST_F(NullGameEngine, SecondUnbindDoesNothing) {
  unbind(engine_);
  unbind(engine_);
  unbind(nullptr);
  EXPECT_STREQ(bind()->getName(), "null");
}

TEST_F(NullGameEngine, ViewportReadsBackExactly) {
  engine_->setViewport({0.0f, 0.0f, 1280.0f, 720.0f});
  expectViewport(*engine_, {0.0f, 0.0f, 1280.0f, 720.0f});
  engine_->setViewport({-0.5f, 12.25f, 1e-8f, 3.4e38f});
  expectViewport(*engine_, {-0.5f, 12.25f, 1e-8f, 3.4e38f});
}

TEST_F(NullGameEngine, InitializeStoresThePathAndEmptyStaysEmpty) {
  EXPECT_EQ(engine_->initialize("data/root/null"), 1);
  EXPECT_STREQ(engine_->getDataPath(), "data/root/null");
  EXPECT_EQ(engine_->initialize("other/null"), 1);
  EXPECT_STREQ(engine_->getDataPath(), "other/null");
  EXPECT_EQ(engine_->initialize(""), 1);
  EXPECT_STREQ(engine_->getDataPath(), "");
}

TEST_F(NullGameEngine, InitializeCopiesThePath) {
  std::string path = "root/null";
  ASSERT_EQ(engine_->initialize(path.c_str()), 1);
  path.assign("overwritten by the caller");
  EXPECT_STREQ(engine_->getDataPath(), "root/null");
}

TEST_F(NullGameEngine, CreationCallsReturnEmptyHandles) {
  EXPECT_EQ(engine_->loadModel("chr/a"), nullptr);
  EXPECT_EQ(engine_->loadAnimation("chr/a"), nullptr);
  EXPECT_EQ(engine_->loadVfx("vfx/sample/bmsln/aura"), nullptr);
  EXPECT_EQ(engine_->createModel("chr/a"), nullptr);
  EXPECT_EQ(engine_->createAnimation("chr/a"), nullptr);
  EXPECT_EQ(engine_->createVfx("vfx/a"), nullptr);

  AttachmentHandle first;
  AttachmentHandle second;
  EXPECT_EQ(engine_->createActor(nullptr, nullptr, &first, &second), nullptr);
  EXPECT_EQ(engine_->createVfxInstance(nullptr, &first, &second, 0x1234567890ull, 7u), nullptr);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
}

TEST_F(NullGameEngine, QueriesAnswerNeutrally) {
  EXPECT_TRUE(engine_->isActorReady(nullptr));
  EXPECT_TRUE(engine_->isVfxAlive(nullptr));
  EXPECT_FALSE(engine_->isActorAnimationPlaying(nullptr, "anm000_00"));
  EXPECT_FALSE(engine_->reserved31(nullptr));
  EXPECT_EQ(engine_->reserved23(nullptr), 0);
  EXPECT_FALSE(engine_->reserved36());
  EXPECT_EQ(engine_->reserved38(), 0);
  EXPECT_EQ(engine_->reserved63(), 1);
  EXPECT_EQ(engine_->reserved65(), 0);
  EXPECT_EQ(engine_->finalize(), 1);

  const GameEngineMatrix zero{};
  for (const GameEngineMatrix& m : {engine_->getVfxMatrix(), engine_->reserved40()}) {
    EXPECT_EQ(std::memcmp(&m, &zero, sizeof m), 0);
  }
}

// Watches the handles a test lends to the engine. A call is written as
// `engine.op(probe.lend<T>()), probe.returned();` so that returned() runs after the engine has come
// back but before the caller's argument copies are destroyed at the end of the expression.
class HandleProbe {
public:
  explicit HandleProbe(bool callerKeepsOwnCopy) : callerKeepsOwnCopy_(callerKeepsOwnCopy) {
    entries_.reserve(4);
  }
  // The deleters write into entries_, so the handles the probe still owns go first.
  ~HandleProbe() { dropOwnCopies(); }
  HandleProbe(const HandleProbe&) = delete;
  HandleProbe& operator=(const HandleProbe&) = delete;

  template <class T>
  std::shared_ptr<T> lend() {
    const std::size_t index = entries_.size();
    entries_.emplace_back();
    std::shared_ptr<void> owner(static_cast<void*>(&token_), [this, index](void*) {
      entries_[index].destroyed = true;
      entries_[index].destroyedBeforeReturn = !returned_;
    });
    entries_[index].watch = owner;
    if (callerKeepsOwnCopy_) entries_[index].own = owner;
    T* object = static_cast<T*>(owner.get());
    return std::shared_ptr<T>(std::move(owner), object);
  }

  void returned() {
    returned_ = true;
    for (Entry& e : entries_) e.useCountAtReturn = e.watch.use_count();
  }

  void dropOwnCopies() {
    for (Entry& e : entries_) e.own.reset();
  }

  struct Entry {
    std::weak_ptr<void> watch;
    std::shared_ptr<void> own;
    long useCountAtReturn = -1;
    bool destroyed = false;
    bool destroyedBeforeReturn = false;
  };
  const std::vector<Entry>& entries() const { return entries_; }

private:
  bool callerKeepsOwnCopy_;
  bool returned_ = false;
  char token_ = 0;
  std::vector<Entry> entries_;
};

struct ReleasingSlot {
  const char* name;
  std::function<void(IGameEngine&, HandleProbe&)> call;
};

void PrintTo(const ReleasingSlot& slot, std::ostream* os) { *os << slot.name; }

const GameEngineVector kVector{1.0f, 2.0f, 3.0f};
const GameEngineMatrix kMatrix{};
const GameEngineObjectId kId{};
const GameEngineColor kColor{{1, 2, 3, 4}};
const GameEngineAnimationPlay kPlay{{0, -1, 0, 10, 1}};

const ReleasingSlot kReleasingSlots[] = {
    {"releaseModel", [](IGameEngine& e, HandleProbe& p) { e.releaseModel(p.lend<GameModel>()), p.returned(); }},
    {"releaseAnimation",
     [](IGameEngine& e, HandleProbe& p) { e.releaseAnimation(p.lend<GameAnimation>()), p.returned(); }},
    {"releaseVfx", [](IGameEngine& e, HandleProbe& p) { e.releaseVfx(p.lend<GameVfx>()), p.returned(); }},
    {"createActor",
     [](IGameEngine& e, HandleProbe& p) {
       AttachmentHandle a, b;
       (void)e.createActor(p.lend<GameModel>(), p.lend<GameAnimation>(), &a, &b), p.returned();
     }},
    {"destroyActor", [](IGameEngine& e, HandleProbe& p) { e.destroyActor(p.lend<GameActor>()), p.returned(); }},
    {"isActorReady",
     [](IGameEngine& e, HandleProbe& p) { (void)e.isActorReady(p.lend<GameActor>()), p.returned(); }},
    {"setActorVector",
     [](IGameEngine& e, HandleProbe& p) { e.setActorVector(p.lend<GameActor>(), kVector), p.returned(); }},
    {"reserved16", [](IGameEngine& e, HandleProbe& p) { e.reserved16(p.lend<GameActor>()), p.returned(); }},
    {"setActorMatrix",
     [](IGameEngine& e, HandleProbe& p) { e.setActorMatrix(p.lend<GameActor>(), kMatrix), p.returned(); }},
    {"reserved18", [](IGameEngine& e, HandleProbe& p) { e.reserved18(p.lend<GameActor>()), p.returned(); }},
    {"reserved19", [](IGameEngine& e, HandleProbe& p) { e.reserved19(p.lend<GameActor>()), p.returned(); }},
    {"reserved20", [](IGameEngine& e, HandleProbe& p) { e.reserved20(p.lend<GameActor>()), p.returned(); }},
    {"reserved21", [](IGameEngine& e, HandleProbe& p) { e.reserved21(p.lend<GameActor>()), p.returned(); }},
    {"setActorMotion",
     [](IGameEngine& e, HandleProbe& p) { e.setActorMotion(p.lend<GameActor>(), kId), p.returned(); }},
    {"reserved23", [](IGameEngine& e, HandleProbe& p) { (void)e.reserved23(p.lend<GameActor>()), p.returned(); }},
    {"setActorFloatA",
     [](IGameEngine& e, HandleProbe& p) { e.setActorFloatA(p.lend<GameActor>(), 0.5f), p.returned(); }},
    {"setActorColor",
     [](IGameEngine& e, HandleProbe& p) { e.setActorColor(p.lend<GameActor>(), kColor), p.returned(); }},
    {"setActorFloatC",
     [](IGameEngine& e, HandleProbe& p) { e.setActorFloatC(p.lend<GameActor>(), 0.5f), p.returned(); }},
    {"setActorFloatB",
     [](IGameEngine& e, HandleProbe& p) { e.setActorFloatB(p.lend<GameActor>(), 0.5f), p.returned(); }},
    {"setActorInt", [](IGameEngine& e, HandleProbe& p) { e.setActorInt(p.lend<GameActor>(), 1), p.returned(); }},
    {"isActorAnimationPlaying",
     [](IGameEngine& e, HandleProbe& p) {
       (void)e.isActorAnimationPlaying(p.lend<GameActor>(), "anm000_00"), p.returned();
     }},
    {"stopActorAnimation",
     [](IGameEngine& e, HandleProbe& p) { e.stopActorAnimation(p.lend<GameActor>()), p.returned(); }},
    {"reserved31", [](IGameEngine& e, HandleProbe& p) { (void)e.reserved31(p.lend<GameActor>()), p.returned(); }},
    {"playActorAnimation",
     [](IGameEngine& e, HandleProbe& p) {
       e.playActorAnimation(p.lend<GameActor>(), "anm000_00", &kPlay), p.returned();
     }},
    {"reserved33",
     [](IGameEngine& e, HandleProbe& p) { e.reserved33(p.lend<GameActor>(), p.lend<GameActor>()), p.returned(); }},
    {"createVfxInstance",
     [](IGameEngine& e, HandleProbe& p) {
       AttachmentHandle a, b;
       (void)e.createVfxInstance(p.lend<GameVfx>(), &a, &b, 1, 2), p.returned();
     }},
    {"setVfxMatrix",
     [](IGameEngine& e, HandleProbe& p) { e.setVfxMatrix(p.lend<GameVfxInstance>(), kMatrix), p.returned(); }},
    {"setVfxParam",
     [](IGameEngine& e, HandleProbe& p) { e.setVfxParam(p.lend<GameVfxInstance>(), 1.0f), p.returned(); }},
    {"setVfxFloat",
     [](IGameEngine& e, HandleProbe& p) { e.setVfxFloat(p.lend<GameVfxInstance>(), 1.0f), p.returned(); }},
    {"destroyVfxInstance",
     [](IGameEngine& e, HandleProbe& p) { e.destroyVfxInstance(p.lend<GameVfxInstance>()), p.returned(); }},
    {"setVfxFlagA",
     [](IGameEngine& e, HandleProbe& p) { e.setVfxFlagA(p.lend<GameVfxInstance>(), true), p.returned(); }},
    {"setVfxFlagB",
     [](IGameEngine& e, HandleProbe& p) { e.setVfxFlagB(p.lend<GameVfxInstance>(), true), p.returned(); }},
    {"reserved49", [](IGameEngine& e, HandleProbe& p) { e.reserved49(p.lend<GameVfxInstance>()), p.returned(); }},
    {"playVfx", [](IGameEngine& e, HandleProbe& p) { e.playVfx(p.lend<GameVfxInstance>()), p.returned(); }},
    {"isVfxAlive",
     [](IGameEngine& e, HandleProbe& p) { (void)e.isVfxAlive(p.lend<GameVfxInstance>()), p.returned(); }},
};

class NullGameEngineReleasing : public NullGameEngine, public ::testing::WithParamInterface<ReleasingSlot> {};

TEST_P(NullGameEngineReleasing, DropsTheCopyWhileTheCallerKeepsItsOwn) {
  HandleProbe probe(/*callerKeepsOwnCopy=*/true);
  GetParam().call(*engine_, probe);
  ASSERT_FALSE(probe.entries().empty());
  for (const HandleProbe::Entry& e : probe.entries()) {
    EXPECT_EQ(e.useCountAtReturn, 1) << "the engine kept a reference";
    EXPECT_FALSE(e.destroyed);
    EXPECT_EQ(e.watch.use_count(), 1);
  }
  probe.dropOwnCopies();
  for (const HandleProbe::Entry& e : probe.entries()) EXPECT_TRUE(e.destroyed);
}

TEST_P(NullGameEngineReleasing, DestroysAHandleWhoseLastReferenceWasTheCopy) {
  HandleProbe probe(/*callerKeepsOwnCopy=*/false);
  GetParam().call(*engine_, probe);
  ASSERT_FALSE(probe.entries().empty());
  for (const HandleProbe::Entry& e : probe.entries()) {
    EXPECT_TRUE(e.destroyed);
    EXPECT_TRUE(e.destroyedBeforeReturn) << "destroyed only when the caller's expression ended";
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, NullGameEngineReleasing, ::testing::ValuesIn(kReleasingSlots),
                         [](const ::testing::TestParamInfo<ReleasingSlot>& info) { return info.param.name; });

// The slot of a virtual member in the interface's table, read from the member pointer's
// representation on this platform (one plus the byte offset into the table). The destructor takes
// two entries of the table (complete and deleting), so interface slot N sits at entry N + 1.
template <class Member>
long slotOf(Member member) {
  static_assert(std::is_member_function_pointer_v<Member>);
  struct Representation {
    std::ptrdiff_t pointer;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(Member) == sizeof(Representation));
  Representation r;
  std::memcpy(&r, &member, sizeof r);
  if ((r.pointer & 1) == 0) return -1;  // not virtual
  return static_cast<long>((r.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*))) - 1;
}

struct SlotCase {
  const char* name;
  long slot;
  long expected;
};

#define SLOT(member, n) SlotCase{#member, slotOf(&IGameEngine::member), n}

TEST(GameEngineInterface, OperationsSitInTheirTableSlots) {
  const SlotCase cases[] = {
      SLOT(getName, 1),
      SLOT(getDataPath, 2),
      SLOT(loadModel, 3),
      SLOT(releaseModel, 4),
      SLOT(loadAnimation, 5),
      SLOT(releaseAnimation, 6),
      SLOT(loadVfx, 7),
      SLOT(releaseVfx, 8),
      SLOT(createModel, 9),
      SLOT(createAnimation, 10),
      SLOT(createVfx, 11),
      SLOT(createActor, 12),
      SLOT(destroyActor, 13),
      SLOT(isActorReady, 14),
      SLOT(setActorVector, 15),
      SLOT(reserved16, 16),
      SLOT(setActorMatrix, 17),
      SLOT(reserved18, 18),
      SLOT(reserved19, 19),
      SLOT(reserved20, 20),
      SLOT(reserved21, 21),
      SLOT(setActorMotion, 22),
      SLOT(reserved23, 23),
      SLOT(setActorFloatA, 24),
      SLOT(setActorColor, 25),
      SLOT(setActorFloatC, 26),
      SLOT(setActorFloatB, 27),
      SLOT(setActorInt, 28),
      SLOT(isActorAnimationPlaying, 29),
      SLOT(stopActorAnimation, 30),
      SLOT(reserved31, 31),
      SLOT(playActorAnimation, 32),
      SLOT(reserved33, 33),
      SLOT(reserved34, 34),
      SLOT(reserved35, 35),
      SLOT(reserved36, 36),
      SLOT(reserved37, 37),
      SLOT(reserved38, 38),
      SLOT(setCamera, 39),
      SLOT(reserved40, 40),
      SLOT(getVfxMatrix, 41),
      SLOT(createVfxInstance, 42),
      SLOT(setVfxMatrix, 43),
      SLOT(setVfxParam, 44),
      SLOT(setVfxFloat, 45),
      SLOT(destroyVfxInstance, 46),
      SLOT(setVfxFlagA, 47),
      SLOT(setVfxFlagB, 48),
      SLOT(reserved49, 49),
      SLOT(playVfx, 50),
      SLOT(isVfxAlive, 51),
      SLOT(reserved52, 52),
      SLOT(reserved53, 53),
      SLOT(getViewport, 54),
      SLOT(setViewport, 55),
      SLOT(onPreDraw, 56),
      SLOT(onDrawVfx, 57),
      SLOT(update, 58),
      SLOT(draw, 59),
      SLOT(postDraw, 60),
      SLOT(initialize, 61),
      SLOT(finalize, 62),
      SLOT(reserved63, 63),
      SLOT(setFileCallbacks, 64),
      SLOT(reserved65, 65),
  };
  EXPECT_EQ(std::size(cases), 65u);
  for (const SlotCase& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

#undef SLOT

TEST(GameEngineInterface, DestructorIsVirtual) { EXPECT_TRUE(std::has_virtual_destructor_v<IGameEngine>); }

}  // namespace
