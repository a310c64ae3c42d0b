// The state blob's values: their bytes, their sizes and blobs too short for them.
#include <Pelta/IPeltaState.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// What one store writes into a blob of `room` bytes; empty when it refused.
Bytes Stored(const std::function<bool(std::uint8_t**, int*, int*)>& store, int room = 32) {
    // The filler makes a stray write visible: after a refused store the whole blob must still be
    // 0xEE.
    Bytes blob(static_cast<std::size_t>(room), 0xEE);
    std::uint8_t* cursor = blob.data();
    int remaining = room;
    int count = 5;  // a running count from earlier values
    // A refused store must leave the cursor, the remaining room, the count and the blob as they
    // were, so that a caller can go on from the same place.
    if (!store(&cursor, &remaining, &count)) {
        EXPECT_EQ(cursor, blob.data());
        EXPECT_EQ(remaining, room);
        EXPECT_EQ(count, 5);
        EXPECT_EQ(blob, Bytes(static_cast<std::size_t>(room), 0xEE));
        return {};
    }
    // The cursor's advance gives the size of the value. The room must shrink and the count must
    // grow by that same amount; starting the count at 5 shows that a store adds to it and doesn't
    // set it.
    const int written = static_cast<int>(cursor - blob.data());
    EXPECT_EQ(remaining, room - written);
    EXPECT_EQ(count, 5 + written);
    blob.resize(static_cast<std::size_t>(written));
    return blob;
}

TEST(PeltaState, ValuesAndTheirBytes) {
    const PeltaClassID id{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    // Integers are stored high byte first: 258 is 0x00000102 and becomes 0, 0, 1, 2. The double
    // goes low byte first: 1.0 has the bits 0x3FF0000000000000, so its blob ends in 0xF0, 0x3F.
    // Changing either order would make existing blobs unreadable.
    const struct {
        const char* name;
        std::function<bool(std::uint8_t**, int*, int*)> store;
        Bytes bytes;
    } cases[] = {
        {"bool", [](auto c, auto r, auto n) { return IPeltaState::StoreBool(true, c, r, n); }, {1}},
        {"char", [](auto c, auto r, auto n) { return IPeltaState::StoreChar('A', c, r, n); }, {0x41}},
        {"byte", [](auto c, auto r, auto n) { return IPeltaState::StoreByte(0xFE, c, r, n); }, {0xFE}},
        {"short", [](auto c, auto r, auto n) { return IPeltaState::StoreShort(-2, c, r, n); }, {0xFF, 0xFE}},
        {"word",
         [](auto c, auto r, auto n) { return IPeltaState::StoreWord(0xABCD, c, r, n); },
         {0xAB, 0xCD}},
        {"long", [](auto c, auto r, auto n) { return IPeltaState::StoreLong(258, c, r, n); }, {0, 0, 1, 2}},
        {"dword",
         [](auto c, auto r, auto n) { return IPeltaState::StoreDword(0xF1020304u, c, r, n); },
         {0xF1, 2, 3, 4}},
        {"double",
         [](auto c, auto r, auto n) { return IPeltaState::StoreDouble(1.0, c, r, n); },
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"class id", [&](auto c, auto r, auto n) { return IPeltaState::StoreClassID(id, c, r, n); },
         Bytes(id.bytes, id.bytes + 16)},
        {"rectangle",
         [](auto c, auto r, auto n) {
             // A rectangle is four longs in the order left, top, right, bottom; -2 becomes 0xFF,
             // 0xFF, 0xFF, 0xFE.
             return IPeltaState::StoreRect({1, -2, 3, 258}, c, r, n);
         },
         {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 3, 0, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stored(c.store), c.bytes);
        // One byte too few: nothing moves.
        EXPECT_EQ(Stored(c.store, static_cast<int>(c.bytes.size()) - 1), Bytes{});
    }
    EXPECT_EQ(IPeltaState::SizeofLong(), 4);
}

TEST(PeltaState, RetrievedValues) {
    // Four bytes of a long, one of a bool and eight of a double, 13 in all, read in that order by
    // one cursor.
    Bytes blob = {0xFF, 0xFF, 0xFF, 0xFE, 7, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    std::uint8_t* cursor = blob.data();
    int remaining = static_cast<int>(blob.size());
    int count = 0;
    int number = 0;
    bool flag = false;
    double real = 0;
    ASSERT_TRUE(IPeltaState::RetrieveLong(&number, &cursor, &remaining, &count));
    EXPECT_EQ(number, -2);
    ASSERT_TRUE(IPeltaState::RetrieveBool(&flag, &cursor, &remaining, &count));
    EXPECT_TRUE(flag);  // any non-zero byte
    ASSERT_TRUE(IPeltaState::RetrieveDouble(&real, &cursor, &remaining, &count));
    EXPECT_EQ(real, 1.0);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(count, 13);
    // The blob is used up, so even a one-byte value is refused.
    EXPECT_FALSE(IPeltaState::RetrieveBool(&flag, &cursor, &remaining, &count));
    EXPECT_FALSE(IPeltaState::RetrieveBool(&flag, nullptr, &remaining, &count));
}

TEST(PeltaState, ARectangleComesBackWholeOrNotAtAll) {
    Bytes blob(16);
    std::uint8_t* cursor = blob.data();
    int remaining = 16;
    int count = 0;
    ASSERT_TRUE(IPeltaState::StoreRect({-7, 8, 1000000, -65536}, &cursor, &remaining, &count));
    PeltaRect rect{1, 1, 1, 1};
    // The store moved the cursor to the end and raised the count to 16. Only the cursor and the
    // room are set back here; the count runs on.
    cursor = blob.data();
    remaining = 15;
    // With 15 bytes the first three sides would fit, yet none of them may reach the caller's
    // rectangle.
    EXPECT_FALSE(IPeltaState::RetrieveRect(&rect, &cursor, &remaining, &count));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(cursor, blob.data());
    remaining = 16;
    ASSERT_TRUE(IPeltaState::RetrieveRect(&rect, &cursor, &remaining, &count));
    EXPECT_EQ(rect.left, -7);
    EXPECT_EQ(rect.top, 8);
    EXPECT_EQ(rect.right, 1000000);
    EXPECT_EQ(rect.bottom, -65536);
    // 16 bytes from the store and 16 from the second retrieval; the refused one added nothing.
    EXPECT_EQ(count, 32);
}

}  // namespace
