/*
 * Exercises the null-tolerant comparisons, the shared retain pool and the selector invocation of
 * the XObject header. The invocation tests share a fixture that registers two selectors on one
 * object, with handlers that count their calls, so a test can tell a refused invocation from one
 * that ran. Arguments travel as arrays of pointers, in which a null entry means that no value is
 * given. The pool is shared between tests, so its test empties it before it counts.
 */
#include "Borrin/XObject.h"

#include <gtest/gtest.h>

namespace borrin {
namespace {

TEST(XObjectComparisons, MissingValuesAreNeverEqual) {
    const orvel::Value a("a"), a2("a"), b("b");
    EXPECT_FALSE(NSIsEqualTo(nullptr, nullptr));
    EXPECT_FALSE(NSIsEqualTo(&a, nullptr));
    EXPECT_TRUE(NSIsEqualTo(&a, &a2));
    EXPECT_FALSE(NSIsEqualTo(&a, &b));
    const std::string s("x"), blank(" "), empty;
    EXPECT_FALSE(NSStringIsEqual(nullptr, nullptr));
    EXPECT_TRUE(NSStringIsEqual(&s, &s));
    EXPECT_TRUE(NSStringIsVoid(nullptr));
    EXPECT_TRUE(NSStringIsVoid(&empty));
    EXPECT_FALSE(NSStringIsVoid(&blank));
    const orvel::Value emptyString("");
    EXPECT_TRUE(NSIsNull(nullptr));
    EXPECT_FALSE(NSIsNull(&emptyString));
    EXPECT_EQ(NSComparisonResultFromLong(3, 5), NSOrderedAscending);
    EXPECT_EQ(NSComparisonResultFromLong(5, 3), NSOrderedDescending);
    EXPECT_EQ(NSComparisonResultFromLong(4, 4), NSOrderedSame);
}

TEST(XObjectRetainPool, KeepsObjectsUntilReleased) {
    // Empties the pool of anything put there earlier, so that the count of exactly 1 below holds
    // in any test order.
    XRetainPoolReleaseObject();
    EXPECT_EQ(XRetainPoolAddObject(nullptr), nullptr);
    auto shared = std::make_shared<int>(5);
    std::weak_ptr<int> watch = shared;
    EXPECT_EQ(XRetainPoolAdd(shared), shared);
    // Gives up the test's own reference. The weak pointer stays alive from here on only because
    // the pool still owns the object.
    shared.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(XRetainPoolCount(), 1u);
    XRetainPoolReleaseObject();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(XRetainPoolCount(), 0u);
}

TEST(XObjectRetainPool, HashNumberIsAnUnsigned32BitNumber) {
    const orvel::Value number = XObjectBasicProtocols::hashNumber(orvel::Value("x"));
    ASSERT_TRUE(number.asInteger());
    EXPECT_LE(*number.toInt64(), 0xFFFFFFFFll);
    EXPECT_EQ(number, XObjectBasicProtocols::hashNumber(orvel::Value("x")));
}

class XObjectInvocationTest : public testing::Test {
protected:
    void SetUp() override {
        object.defineSelector("add:to:", 2,
                              [this](InvocationArguments& arguments) -> std::optional<orvel::Value> {
                                  ++calls;
                                  const auto a = arguments[0] ? arguments[0]->toInt64() : std::nullopt;
                                  const auto b = arguments[1] ? arguments[1]->toInt64() : std::nullopt;
                                  // The two fallbacks differ so that the sum tells which argument
                                  // was unset: without the first, 3 gives -100 + 3 = -97, and
                                  // without the second, 2 gives 2 - 1000 = -998.
                                  return orvel::Value(a.value_or(-100) + b.value_or(-1000));
                              });
        object.defineSelector("ping", 0, [this](InvocationArguments&) -> std::optional<orvel::Value> {
            ++calls;
            return orvel::Value("pong");
        });
    }
    XObject object;
    int calls = 0;
};

TEST_F(XObjectInvocationTest, InvokesWithTheArgumentsItIsGiven) {
    const orvel::Value two(2), three(3);
    // No length goes with the array. It needs an entry for each argument the selector was defined
    // with, here two.
    const orvel::Value* arguments[] = {&two, &three};
    std::optional<orvel::Value> result;
    ASSERT_TRUE(XObjectInvocation::invokeSelector(object, "add:to:", arguments, &result));
    EXPECT_EQ(result, orvel::Value(5));

    const orvel::Value* partial[] = {nullptr, &three};
    XObjectInvocation::invokeSelector(object, "add:to:", partial, &result);
    EXPECT_EQ(result, orvel::Value(-97)) << "a missing entry leaves its argument unset";

    // The selector takes no arguments, so the single null entry has no effect, but the array
    // pointer itself must not be null, as the next test shows.
    const orvel::Value* unread[] = {nullptr};
    XObjectInvocation::invokeSelector(object, "ping", unread, &result);
    EXPECT_EQ(result, orvel::Value("pong"));
    EXPECT_EQ(calls, 3);
}

TEST_F(XObjectInvocationTest, MissingPartsInvokeNothing) {
    const orvel::Value* arguments[] = {nullptr, nullptr};
    std::optional<orvel::Value> result;
    // A null array is refused even for a selector without arguments, before the handler runs and
    // without touching the result.
    EXPECT_FALSE(XObjectInvocation::invokeSelector(object, "ping", nullptr, &result));
    EXPECT_FALSE(XObjectInvocation::invokeSelector(object, "unknown:", arguments, &result));
    EXPECT_FALSE(XObjectInvocation::invocationForSelector(object, nullptr));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(result);
}

TEST_F(XObjectInvocationTest, SetArgumentsSkipsMissingEntries) {
    auto invocation = XObjectInvocation::invocationForSelector(object, "add:to:");
    ASSERT_TRUE(invocation);
    const orvel::Value one(1), ten(10), twenty(20);
    const orvel::Value* first[] = {&one, &ten};
    XInvocation::setArguments(*invocation, first, 2);
    // The null entry keeps the 1 set before, while 20 replaces 10, so the sum is 1 + 20 = 21.
    const orvel::Value* second[] = {nullptr, &twenty};
    XInvocation::setArguments(*invocation, second, 2);
    // Neither a null array nor a count of 0 changes an argument already set.
    XInvocation::setArguments(*invocation, nullptr, 2);
    XInvocation::setArguments(*invocation, second, 0);
    std::optional<orvel::Value> result;
    XInvocation::invoke(*invocation, &result);
    EXPECT_EQ(result, orvel::Value(21));
    // The result pointer is optional, since the invocation also keeps the value for returnValue.
    XInvocation::invoke(*invocation, nullptr);
    EXPECT_EQ(invocation->returnValue(), orvel::Value(21));
}

}  // namespace
}  // namespace borrin
