/*
 * Checks free functions that work on arrays and dictionaries of Value: sorted insertion, moving an
 * entry, filling missing keys, appending descriptions, ordering booleans and packing indexes into
 * bytes. Most tests run a table of small cases and compare whole containers, so a misplaced or
 * lost element shows up as well as a wrong return value. Refused input, such as a null argument or
 * an index past the end, must leave the container as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "QNCollectionExtend.h"

namespace qn {
namespace {

using orvel::Value;

Value::Array Numbers(std::initializer_list<int> numbers) {
    Value::Array array;
    for (const int number : numbers) array.emplace_back(number);
    return array;
}

// Ascending numbers; the context counts the calls, so a test can see that none was made.
int CompareNumbers(const Value& object, const Value& element, void* context) {
    // The context must point to an int. Values that are not numbers compare as 0.
    ++*static_cast<int*>(context);
    const auto a = object.toInt64().value_or(0), b = element.toInt64().value_or(0);
    return a < b ? -1 : (a == b ? 0 : 1);
}

TEST(CollectionExtend, SortedInsertionGoesBeforeTheFirstElementNotSmaller) {
    struct Case {
        Value::Array array;
        int inserted;
        Value::Array expected;
    };
    // Besides a value already present, the cases cover both ends and the empty array: 0 goes to
    // the front, 9 after the last element, 4 becomes the only one.
    const Case cases[] = {
        {Numbers({1, 3, 3, 5}), 3, Numbers({1, 3, 3, 3, 5})},
        {Numbers({1, 3, 5}), 0, Numbers({0, 1, 3, 5})},
        {Numbers({1, 3, 5}), 9, Numbers({1, 3, 5, 9})},
        {Numbers({}), 4, Numbers({4})},
    };
    // Each case is copied because the insertion changes its array.
    for (Case c : cases) {
        int calls = 0;
        const Value object(c.inserted);
        InsertObjectUsingFunction(c.array, &object, CompareNumbers, &calls);
        EXPECT_EQ(Value(c.array), Value(c.expected)) << c.inserted;
    }
    Value::Array array = Numbers({1, 2});
    int calls = 0;
    const Value object(7);
    // Without an object or without a function nothing is inserted, and the counter shows that the
    // comparison did not run either.
    InsertObjectUsingFunction(array, nullptr, CompareNumbers, &calls);
    InsertObjectUsingFunction(array, &object, nullptr, &calls);
    EXPECT_EQ(Value(array), Value(Numbers({1, 2})));
    EXPECT_EQ(calls, 0);
}

// The target index is the entry's place in the finished array. Moving 1 to 2 in 0,1,2,3 first
// leaves 0,2,3 and then puts the 1 at index 2, giving 0,2,1,3.
TEST(CollectionExtend, MovingAnEntryKeepsTheOthersInOrder) {
    struct Case {
        std::size_t from, to;
        bool moved;
        Value::Array expected;
    };
    // Moving an entry onto itself succeeds, yet SIZE_MAX to SIZE_MAX fails: equal indexes do not
    // excuse an index out of range. With four entries, 4 is already too large on either side.
    const Case cases[] = {
        {0, 3, true, Numbers({1, 2, 3, 0})},
        {3, 0, true, Numbers({3, 0, 1, 2})},
        {1, 1, true, Numbers({0, 1, 2, 3})},
        {1, 2, true, Numbers({0, 2, 1, 3})},
        {4, 0, false, Numbers({0, 1, 2, 3})},
        {0, 4, false, Numbers({0, 1, 2, 3})},
        {SIZE_MAX, SIZE_MAX, false, Numbers({0, 1, 2, 3})},
    };
    for (const Case& c : cases) {
        Value::Array array = Numbers({0, 1, 2, 3});
        EXPECT_EQ(MoveObjectAtIndex(array, c.from, c.to), c.moved) << c.from << " -> " << c.to;
        EXPECT_EQ(Value(array), Value(c.expected)) << c.from << " -> " << c.to;
    }
    Value::Array empty;
    EXPECT_FALSE(MoveObjectAtIndex(empty, 0, 0));
}

// A key counts as present whatever its value. The nested dictionaries are not merged: the target
// keeps its own with "a", and "b" does not arrive.
TEST(CollectionExtend, NewEntriesFillOnlyMissingKeys) {
    Value::Dictionary target{{"Kept", "user"}, {"Nested", Value::Dictionary{{"a", 1}}}};
    const Value::Dictionary source{
        {"Kept", "default"}, {"Nested", Value::Dictionary{{"b", 2}}}, {"Added", true}};
    AddNewEntriesFromDictionary(target, source);
    const Value::Dictionary expected{
        {"Kept", "user"}, {"Nested", Value::Dictionary{{"a", 1}}}, {"Added", true}};
    EXPECT_EQ(Value(target), Value(expected));
}

TEST(CollectionExtend, DescriptionsFollowTheFormatWhichIsNeverAPrintfFormat) {
    const Value::Array objects{"feed", 42, Value::Array{"x"}};
    std::string text = "items:";
    AppendObjectDescriptions(text, objects, " [%@]");
    // The format is applied once per object, its literal text included. The nested array's part is
    // taken from description(), so the test does not fix that layout.
    EXPECT_EQ(text, "items: [feed] [42] [" + Value(Value::Array{"x"}).description() + "]");
    std::string hostile;
    // Only "%@" and "%%" are replaced, by the description and by a single percent sign. "%s",
    // "%n", "%d" and the lone "%" at the end are copied as they stand.
    AppendObjectDescriptions(hostile, Value::Array{"a"}, "%s%n%d %% %@%");
    EXPECT_EQ(hostile, "%s%n%d % a%");
    std::string unchanged = "same";
    AppendObjectDescriptions(unchanged, {}, "%@");
    EXPECT_EQ(unchanged, "same");
}

TEST(CollectionExtend, YesComesBeforeNoAndMissingIsNo) {
    // The number 1 counts as yes, but the text "YES" does not: it ties with no in the cases below.
    const Value yes(true), no(false), one(1), zero(0), text("YES");
    struct Case {
        const Value* a;
        const Value* b;
        int expected;
    };
    const Case cases[] = {
        {&yes, &no, -1},    {&no, &yes, 1},    {&yes, &yes, 0}, {&no, nullptr, 0},
        {nullptr, &yes, 1}, {&one, &zero, -1}, {&text, &no, 0}, {nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareBoolValue(c.a, c.b), c.expected)
            << (c.a ? c.a->description() : "nil") << " / " << (c.b ? c.b->description() : "nil");
    }
}

// The indexes go in unordered and come out ascending, eight bytes each, so four of them take 32
// bytes.
TEST(CollectionExtend, IndexesBecomeUnsigned64BitNumbersInOrder) {
    const orvel::Data data = IndexesData({7, 0, SIZE_MAX, 3});
    ASSERT_EQ(data.size(), 4 * sizeof(std::uint64_t));
    std::uint64_t numbers[4];
    // The size check above must stop the test first, as this copies data.size() bytes into room
    // for four numbers. Copying also avoids relying on the alignment of the byte buffer.
    std::memcpy(numbers, data.data(), data.size());
    EXPECT_EQ(numbers[0], 0u);
    EXPECT_EQ(numbers[1], 3u);
    EXPECT_EQ(numbers[2], 7u);
    EXPECT_EQ(numbers[3], static_cast<std::uint64_t>(SIZE_MAX));
    EXPECT_TRUE(IndexesData({}).empty());
}

}  // namespace
}  // namespace qn
