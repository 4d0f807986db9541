/*
 * Covers two ways to reach a single object: a class that registers itself, and a slot that points
 * to some implementation of an interface. The registration is shared by the whole process, so
 * every test must leave it empty for the next. Where a check is meant to fail, the hook records
 * the message and lets execution go on.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/singleton.h"

namespace {

struct Manager : zuSingleton<Manager> {
  int value = 7;
};

TEST(Singleton, RegistersItselfAndCountsCreations) {
  // The count is compared with its starting value because other tests in the process create
  // managers too.
  const uint32_t before = Manager::creationCount();
  auto* m = new Manager;
  EXPECT_EQ(Manager::instance(), m);
  EXPECT_EQ(m->creationIndex(), before);
  EXPECT_EQ(Manager::creationCount(), before + 1);
  m->destroy();
  EXPECT_EQ(Manager::instance(), nullptr);
}

// A refused object is still constructed and must be destroyed by its creator. Doing so fails a
// second check, as it is not the registered instance, but leaves the first one in place.
TEST(Singleton, SecondInstanceIsRefusedAndLeavesTheFirstRegistered) {
  ReturningAssertions hook;
  auto* first = new Manager;
  auto* second = new Manager;
  ASSERT_EQ(hook.failures.size(), 1u);
  EXPECT_NE(hook.failures[0].find("シングルトンオブジェクトの多重生成を検出"), std::string::npos);
  EXPECT_EQ(Manager::instance(), first);
  second->destroy();
  ASSERT_EQ(hook.failures.size(), 2u);
  EXPECT_EQ(hook.failures[1], "this == instance");
  EXPECT_EQ(Manager::instance(), first);
  first->destroy();
  EXPECT_EQ(Manager::instance(), nullptr);
}

struct Service {
  virtual ~Service() = default;
  virtual int answer() = 0;
};

// Registers for exactly its own lifetime and keeps the result of set(), which is false if another
// implementation holds the slot.
struct ServiceImpl : Service {
  ServiceImpl() { registered = zuStonPtr<Service>::set(this); }
  ~ServiceImpl() override { zuStonPtr<Service>::clear(this); }
  int answer() override { return 42; }
  bool registered = false;
};

TEST(StonPtr, SlotHoldsTheImplementationWhileItLives) {
  EXPECT_FALSE(zuStonPtr<Service>());
  {
    ServiceImpl impl;
    ASSERT_TRUE(impl.registered);
    Service* service = zuStonPtr<Service>().checked();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->answer(), 42);
  }
  EXPECT_EQ(zuStonPtr<Service>::slot(), nullptr);
}

TEST(StonPtr, SecondImplementationIsRefused) {
  ReturningAssertions hook;
  ServiceImpl first;
  {
    // Its destructor also calls clear(), yet the slot must still point to the first object after
    // this block.
    ServiceImpl second;
    EXPECT_FALSE(second.registered);
    ASSERT_EQ(hook.failures.size(), 1u);
    EXPECT_EQ(hook.failures[0], "!mine || !pointer");
  }
  EXPECT_EQ(zuStonPtr<Service>::slot(), &first);
}

// Because the hook returns, checked() goes on to hand back the null pointer.
TEST(StonPtr, CallThroughAnEmptySlotFailsTheCheck) {
  ReturningAssertions hook;
  EXPECT_EQ(zuStonPtr<Service>().checked(), nullptr);
  ASSERT_EQ(hook.failures.size(), 1u);
  EXPECT_EQ(hook.failures[0], "ptr_");
}

}  // namespace
