/*
 * Checks the object model: a make puts an object and its counts into one zeroed block, and the
 * object can obtain a shared pointer to itself while its constructor still runs. For that, a make
 * pushes an entry that the object's base takes, so nested, failing and concurrent makes are tried
 * to see that no object gets another's entry. Further tests cover unique ownership, the construct
 * and destruct list, class-name texts and the null rules of the string type. Captured reports and
 * counts of allocated blocks show what return values cannot.
 */
#include "brisk/flcore/fl_shared_ptr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "brisk/src/fl/flash/geom/FLPoint_impl.h"
#include "brisk/tests/fl_test_support.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"

namespace brisk::flcore {
namespace {

using fl::FLBaseForShared_impl;
using fl::FLString;
using fltest::CapturedReports;
using fltest::EngineBlockCounter;

// A class whose constructor sets nothing but hands out its own pointer.
class Probe : public FLBaseForShared_impl {
public:
  explicit Probe(fl_shared_ptr<Probe>* selfOut = nullptr) {
    if (selfOut) *selfOut = shared_from_this<Probe>();
  }
  // Left without an initializer on purpose: the zero test reads it to see what the make put there.
  unsigned char untouched[40];
};

// Shares the base with Probe but is unrelated to it, which makes it the wrong type for the cast
// checks.
class Other : public FLBaseForShared_impl {};

using FlObjectModelTest = fltest::FlRuntimeTest;

TEST_F(FlObjectModelTest, FieldsNoConstructorSetsReadZero) {
  for (bool nutmeg : {false, true}) {
    sUseNmAllocator = nutmeg;
    // Dirty the allocator's free blocks first, so zeros come from the make and not by chance.
    for (int i = 0; i < 8; ++i) {
      // The extra 64 bytes leave room for the counts that share the object's block, so that the
      // freed blocks are big enough to be handed out again for the make.
      void* block = zuMemoryAllocate_OverrideNew(sizeof(Probe) + 64, 0);
      std::memset(block, 0xAB, sizeof(Probe) + 64);
      zuMemoryRelease_OverrideNew(block);
    }
    fl_shared_ptr<Probe> probe = fl_make_shared<Probe>();
    ASSERT_TRUE(probe);
    unsigned char zeros[sizeof probe->untouched] = {};
    EXPECT_EQ(std::memcmp(probe->untouched, zeros, sizeof zeros), 0) << "nutmeg " << nutmeg;
  }
}

TEST_F(FlObjectModelTest, SelfPointerFromTheConstructorSharesTheMakesCount) {
  fl_shared_ptr<Probe> fromConstructor;
  fl_shared_ptr<Probe> made = fl_make_shared<Probe>(&fromConstructor);
  ASSERT_TRUE(made);
  EXPECT_EQ(fromConstructor.get(), made.get());
  // Two owners on one count. Had the constructor's pointer started a count of its own, this would
  // read 1 and the object would be destroyed twice.
  EXPECT_EQ(made.use_count(), 2);
  fromConstructor.reset();
  EXPECT_EQ(made.use_count(), 1);
  EXPECT_EQ(made->shared_from_this<Probe>().get(), made.get());
  // Asking for a type the object does not have gives an empty pointer, both here and through the
  // cast, and leaves the original pointer as it was.
  EXPECT_FALSE(made->shared_from_this<Other>());
  EXPECT_FALSE(fl_dynamic_pointer_cast<Other>(made));
  EXPECT_TRUE(made);
}

TEST_F(FlObjectModelTest, OneBlockPerObjectReturnedWithTheLastWeakReference) {
  EngineBlockCounter blocks;
  fl_shared_ptr<Probe> made = fl_make_shared<Probe>();
  // A single allocation shows that the object and its counts share one block. That is why a weak
  // reference, which needs the counts, also holds back the object's memory after the object is
  // gone.
  ASSERT_EQ(blocks.allocations(), 1);
  fl_weak_ptr<Probe> weak = made;
  made.reset();
  EXPECT_FALSE(fl_lock(weak));
  EXPECT_EQ(blocks.releases(), 0) << "the weak reference keeps the block";
  weak.reset();
  EXPECT_EQ(blocks.releases(), 1);
}

TEST_F(FlObjectModelTest, TheSwitchMovesBlocksToTheNutmegSpace) {
  sUseNmAllocator = true;
  // Done before the counter exists, so that any blocks taken to build the space are not charged to
  // the make under test.
  fl_make_shared<Probe>();  // the memory space is built at its first use
  EngineBlockCounter blocks;
  fl_shared_ptr<Probe> made = fl_make_shared<Probe>();
  ASSERT_TRUE(made);
  made.reset();
  EXPECT_EQ(blocks.allocations(), 0);
  EXPECT_EQ(blocks.releases(), 0);
}

// An allocator that always returns null, to lead a make into its refusal path without using up
// real memory.
template <class T>
struct EmptySource {
  T* allocate(std::size_t) { return nullptr; }
  void deallocate(T*, std::size_t) {}
};

TEST_F(FlObjectModelTest, RefusalsAreReportedAndLeaveNothingHeld) {
  {
    CapturedReports reports;
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_FALSE((detail::fl_make_shared_with<Probe, EmptySource>()));
    EXPECT_NE(reports.text().find("base"), std::string::npos);
  }
  // The refusal left no lock and no stack entry: another thread makes and builds its own object.
  fl_shared_ptr<Probe> self;
  fl_shared_ptr<Probe> made;
  std::thread([&] { made = fl_make_shared<Probe>(&self); }).join();
  ASSERT_TRUE(made);
  EXPECT_EQ(self.get(), made.get());

  // With the pending stack released, a make cannot record its entry. It returns an empty pointer
  // and reports the stack by name.
  fl_pending_self_release();
  {
    CapturedReports reports;
    EXPECT_FALSE(fl_make_shared<Probe>());
    EXPECT_NE(reports.text().find("sPendingSelfStack"), std::string::npos);
  }
  // Brings the stack back, since later makes in this process depend on it.
  fl_pending_self_reset();
}

TEST_F(FlObjectModelTest, MakesOnManyThreadsEachGetTheirOwnSelf) {
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        fl_shared_ptr<Probe> self;
        fl_shared_ptr<Probe> made = fl_make_shared<Probe>(&self);
        // Adds 1 whenever the constructor's self pointer is not the object this thread made, as
        // would happen if two threads took each other's entries.
        mismatches[t] += self.get() != made.get();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Made while converting an argument of another make, after that make pushed its entry and before its
// object's base is built.
struct MadeInAnArgument {
  MadeInAnArgument(int) : probe(fl_make_shared<Probe>(&self)) {}
  // The order matters: members are initialized as declared, so self already exists when the make
  // for probe writes to it. Declared the other way round, self would be constructed after that
  // write and lose the pointer.
  fl_shared_ptr<Probe> self, probe;
};

class Holder : public FLBaseForShared_impl {
public:
  // The parameter is taken by value so that the int given to the make is converted while the
  // Holder is being constructed, which starts a second make inside the first.
  explicit Holder(MadeInAnArgument argument) : fromArgument(std::move(argument)) {
    self = shared_from_this<Holder>();
    fromBody.probe = fl_make_shared<Probe>(&fromBody.self);
  }
  MadeInAnArgument fromArgument;
  struct {
    fl_shared_ptr<Probe> self, probe;
  } fromBody;
  fl_shared_ptr<Holder> self;
};

TEST_F(FlObjectModelTest, MakesInsideAMakeEachGetTheirOwnSelf) {
  // Three makes nest here. The Holder's entry is pushed first, the one for the argument's Probe
  // goes on top and is taken by that Probe, and the Holder's base then takes its own. The Probe
  // made in the constructor body comes last.
  fl_shared_ptr<Holder> holder = fl_make_shared<Holder>(1);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->self.get(), holder.get());
  ASSERT_TRUE(holder->fromArgument.probe);
  EXPECT_EQ(holder->fromArgument.self.get(), holder->fromArgument.probe.get());
  ASSERT_TRUE(holder->fromBody.probe);
  EXPECT_EQ(holder->fromBody.self.get(), holder->fromBody.probe.get());
}

// Converting to it throws: after the make pushed its entry, before the object's base is built.
struct RefusedArgument {
  RefusedArgument(int) { throw std::runtime_error("refused"); }
};

class TakesRefused : public FLBaseForShared_impl {
public:
  explicit TakesRefused(RefusedArgument) {}
};

TEST_F(FlObjectModelTest, AConstructionThatThrowsLeavesNothingBehind) {
  {
    EngineBlockCounter blocks;
    EXPECT_THROW(fl_make_shared<TakesRefused>(1), std::runtime_error);
    // The exception passes through to the caller, but the block allocated before it must still be
    // returned.
    EXPECT_EQ(blocks.liveCount(), 0u) << "the object's block went back";
  }
  // The thread's next make gets its own self, and an object built outside any make finds no entry
  // left over to take.
  fl_shared_ptr<Probe> self;
  fl_shared_ptr<Probe> made = fl_make_shared<Probe>(&self);
  ASSERT_TRUE(made);
  EXPECT_EQ(self.get(), made.get());
  CapturedReports reports;
  {
    fl_shared_ptr<Probe> none;
    // Built on the stack, outside any make. An entry left behind by the failed construction would
    // be taken here and give a pointer to a wrong object; instead the pointer stays empty and a
    // report is filed.
    Probe outside(&none);
    EXPECT_FALSE(none);
  }
  EXPECT_NE(reports.text().find("fl_make_shared is building this object"), std::string::npos);
}

class Owned : public fl_unique_base {
public:
  explicit Owned(int* destroyed) : destroyed_(destroyed) {}
  // Counts destructions through the caller's variable, which therefore has to outlive the object.
  ~Owned() override { ++*destroyed_; }

private:
  int* destroyed_;
};

TEST(FlUniquePtrTest, MovingHandsOwnershipOverAndReleaseDestroysOnce) {
  int destroyed = 0;
  EngineBlockCounter blocks;
  fl_unique_ptr<Owned> source = fl_make_unique<Owned>(&destroyed);
  Owned* address = source.ptr;
  fl_unique_ptr<Owned> target(std::move(source));
  // A move leaves the address in the source and clears just its owns flag. Code that asks who is
  // responsible for the object must look at owns, not at ptr.
  EXPECT_EQ(source.ptr, address);
  EXPECT_FALSE(source.owns);
  EXPECT_TRUE(target.owns);
  // A pointer that no longer owns destroys nothing when reset, so the count stays at 0.
  source.reset();
  EXPECT_EQ(destroyed, 0);
  fl_unique_ptr<Owned> other = fl_make_unique<Owned>(&destroyed);
  target = std::move(other);  // releases what target held
  EXPECT_EQ(destroyed, 1);
  target.reset();
  EXPECT_EQ(destroyed, 2);
  // One block for each of the two objects, both given back by now.
  EXPECT_EQ(blocks.allocations(), 2);
  EXPECT_EQ(blocks.releases(), 2);
}

TEST(FlCtorDtorListTest, RunsForwardBothWaysAndRefusesThe1025thEntry) {
  // Static because the lambdas capture nothing and can still name it. The static outlives a single
  // run of the test, hence the clear that follows.
  static std::string log;
  log.clear();
  auto list = std::make_unique<fl_ctor_dtor_list>();
  list->add([] { log += "c1 "; }, [] { log += "d1 "; });
  list->add(nullptr, [] { log += "d2 "; });
  list->add([] { log += "c3 "; }, nullptr);
  list->runConstruct();
  // Destructors run in the order they were added, d1 before d2, and not in reverse. Null halves of
  // an entry are skipped.
  list->runDestruct();
  EXPECT_EQ(log, "c1 c3 d1 d2 ");

  while (list->size() < CTOR_DTOR_LIST_MAX) list->add(nullptr, nullptr);
  CapturedReports reports;
  // The list is full, so this entry is refused with a report and the size stays at the maximum.
  // The second run below shows that its function was not stored.
  list->add([] { log += "past the end "; }, nullptr);
  EXPECT_EQ(list->size(), CTOR_DTOR_LIST_MAX);
  EXPECT_NE(reports.text().find("sCtorDtorListEnd < sCtorDtorListBegin + CTOR_DTOR_LIST_MAX"), std::string::npos);
  log.clear();
  list->runConstruct();
  EXPECT_EQ(log, "c1 c3 ");
}

TEST_F(FlObjectModelTest, ObjectTexts) {
  fl_shared_ptr<fl::flash::geom::FLPoint_impl> point = fl_make_shared<fl::flash::geom::FLPoint_impl>();
  fl_shared_ptr<Other> other = fl_make_shared<Other>();
  EXPECT_EQ(other->getDefaultText().text, "object");
  EXPECT_EQ(point->getDefaultText().text, "object");
  // The qualified call uses the base version even if the point class overrides toString().
  EXPECT_EQ(point->fl_object::toString().text, "[object class brisk::fl::flash::geom::FLPoint_impl]");
  EXPECT_EQ(fl_readable_class_name(typeid(fl::FLBaseForShared_impl)).text, "class brisk::fl::FLBaseForShared_impl");
}

struct FlStringRow {
  FLString value;
  std::string plain;
  bool isNull;
};

TEST(FlStringTest, HelperRows) {
  // A null string reads as "null" but joins as nothing: null + null gives an empty string that is
  // no longer null, and "x" + null gives "x". A null C string behaves the same way in both
  // helpers.
  const FlStringRow rows[] = {
      {FLString(), "null", true},
      {FLString(std::string()), "", false},
      {FLString::fromCString(nullptr), "null", true},
      {FLString::fromCString("abc"), "abc", false},
      {fl::fl_join_text(nullptr, ""), "", false},
      {fl::fl_join_text("ab", "cd"), "abcd", false},
      {FLString() + FLString(), "", false},
      {FLString("x") + FLString(), "x", false},
  };
  for (const FlStringRow& row : rows) {
    EXPECT_EQ(row.value.toStdString(), row.plain);
    EXPECT_EQ(row.value.isNull, row.isNull);
    EXPECT_EQ(row.value.tag, -1);
    EXPECT_FALSE(row.value.flag);
    std::ostringstream out;
    out << row.value;
    EXPECT_EQ(out.str(), row.plain);
  }
  EXPECT_TRUE(FLString() == FLString());
  // Equality takes the null state into account, so a null string and an empty one differ although
  // two null strings are equal.
  EXPECT_FALSE(FLString() == FLString(""));
  EXPECT_TRUE(FLString("a") == FLString("a"));
}

}  // namespace
}  // namespace brisk::flcore
