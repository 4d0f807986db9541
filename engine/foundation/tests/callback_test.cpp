/*
 * Checks that zuCallback wraps lambdas and bound methods, and that copies share one
 * reference-counted implementation. The counts are read directly to show when an implementation is
 * held or let go.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "zu/foundation/callback.h"

namespace {

struct Counter {
  int add(int a, int b) { return total += a + b; }
  int total = 0;
};

TEST(Callback, InvokesLambdasAndMethods) {
  zuCallback<int(int, int)> product([](int a, int b) { return a * b; });
  EXPECT_EQ(product(6, 7), 42);
  Counter counter;
  zuCallback<int(int, int)> method(&counter, &Counter::add);
  method(1, 2);
  // The first call left total at 3, so adding 3 + 4 returns 10.
  EXPECT_EQ(method.invoke(3, 4), 10);
  EXPECT_EQ(counter.total, 10);
}

TEST(Callback, CopiesShareOneImplementation) {
  zuCallback<void()> a([] {});
  {
    zuCallback<void()> b = a;
    zuCallback<void()> c;
    c = b;
    EXPECT_EQ(a.get(), c.get());
    EXPECT_EQ(a.get()->referenceCount(), 3);
  }
  EXPECT_EQ(a.get()->referenceCount(), 1);
  // Self-assignment must not drop the last reference on the way.
  a = a;
  EXPECT_EQ(a.get()->referenceCount(), 1);
}

TEST(Callback, SetterReplacingACallbackReleasesTheOldOne) {
  auto* first = new zu::_fntr<int()>::ImplementWithStdFunction([] { return 1; });
  // Keeps the object alive after held lets go, so its count can still be read.
  first->grab();  // the test's own reference
  zuCallback<int()> held{first};
  EXPECT_EQ(first->referenceCount(), 2);
  held = zuCallback<int()>([] { return 2; });
  EXPECT_EQ(first->referenceCount(), 1);
  EXPECT_EQ(held(), 2);
  EXPECT_TRUE(first->release());
}

TEST(Callback, EmptyFunctionThrowsBadFunctionCall) {
  zuCallback<void()> fromEmpty{std::function<void()>()};
  // An implementation exists here, though it wraps an empty function; none has no implementation,
  // yet calling either throws the same exception.
  ASSERT_TRUE(fromEmpty);
  EXPECT_THROW(fromEmpty(), std::bad_function_call);
  zuCallback<void()> none;
  EXPECT_FALSE(none);
  EXPECT_THROW(none(), std::bad_function_call);
}

TEST(Callback, ArgumentsPassByReferenceAndByValue) {
  zuCallback<void(std::string&, std::string)> append([](std::string& out, std::string piece) { out += piece; });
  std::string text = "a";
  append(text, "b");
  append(text, std::string("c"));
  EXPECT_EQ(text, "abc");
}

}  // namespace
