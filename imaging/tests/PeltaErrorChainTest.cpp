/*
 * Checks how error entries are gathered into chains, read back and recycled. The append functions
 * take the address of a slot, store the resulting chain there and return it; GetPrevious then
 * steps from the newest entry to older ones through views. A cause handed to a trace call belongs
 * to that call from then on and must not be released by its former holder. Released chains go back
 * to a pool shared by the tests, and several tests compare pointers to see which chain was taken,
 * so the order of releases and appends in them matters.
 */
#include <Pelta/IPeltaError.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds a chain slot and releases what it holds at the end of a test.
struct Slot {
    IPeltaError* chain = nullptr;
    ~Slot() {
        if (chain) chain->Release();
    }
    // With this overload &slot yields the address of the chain pointer, which is what the append
    // functions expect, and not the address of the Slot.
    IPeltaError** operator&() { return &chain; }
    IPeltaError* operator->() const { return chain; }
};

std::string Location(IPeltaError* error) {
    // The longest location in these tests, "PeltaTile.cpp:2147483647", has 24 characters, so 64
    // bytes leave ample room. A negative result means the buffer was too small.
    char buffer[64];
    return error->GetLocation(buffer, sizeof buffer) < 0 ? "<too short>" : buffer;
}

// Codes, from the newest entry to the oldest, by walking the views.
std::vector<int> CodesNewestFirst(IPeltaError* chain) {
    std::vector<int> codes{chain->GetCode()};
    for (IPeltaError* view = chain->GetPrevious(); view; view = view->GetPrevious())
        codes.push_back(view->GetCode());
    return codes;
}

TEST(PeltaErrorChain, CodeZeroAppendsNothingAndTakesNoChain) {
    IPeltaError* first = nullptr;
    // After the slot come the module, the line, the kind and the code. The released chain is kept
    // just as an address to compare with at the end.
    IPeltaError::AppendErrorCode(&first, 3u, 1, 0, 5);
    first->Release();

    // With code 0 even a null slot is accepted. Had either of these calls taken a chain, it would
    // have been the one released above, and the last check would meet another.
    EXPECT_EQ(IPeltaError::AppendErrorCode(nullptr, 3u, 1, 0, 0), nullptr);
    Slot slot;
    EXPECT_EQ(IPeltaError::AppendErrorCode(&slot, 3u, 1, 0, 0), nullptr);
    EXPECT_EQ(slot.chain, nullptr);

    // The pool hands out the most recently released chain first: it is still free.
    IPeltaError::AppendErrorCode(&slot, 3u, 1, 0, 5);
    EXPECT_EQ(slot.chain, first);
}

TEST(PeltaErrorChain, FirstAppendMakesAOneEntryChain) {
    Slot slot;
    IPeltaError* result = IPeltaError::AppendErrorCode(&slot, 4u, 10, IPeltaError::kKindSystem, 13);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, slot.chain);
    EXPECT_EQ(slot->GetCode(), 13);
    // With a single entry the newest and the oldest are the same, so both codes are 13.
    EXPECT_EQ(slot->GetRootCode(), 13);
    EXPECT_EQ(slot->GetKind(), IPeltaError::kKindSystem);
    EXPECT_EQ(slot->GetPrevious(), nullptr);
    EXPECT_STREQ(slot->GetText(), "");
}

TEST(PeltaErrorChain, TraceOverRootCause) {
    Slot callee;
    IPeltaError::AppendErrorCode(&callee, 3u, 173, 0, 1013);
    Slot caller;
    IPeltaError::AppendErrorWithTrace(&caller, 5u, 42, callee.chain);
    // The caller's slot now owns these entries. Left in place, the pointer would be released by
    // both Slot destructors.
    callee.chain = nullptr;  // passed on

    EXPECT_EQ(caller->GetCode(), 1);
    EXPECT_EQ(caller->GetRootCode(), 1013);
    EXPECT_EQ(Location(caller.chain), "00000005:42");
    IPeltaError* root = caller->GetPrevious();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Location(root), "00000003:173");
    EXPECT_EQ(root->GetRootCode(), 1013);  // a view answers for the whole chain
    EXPECT_EQ(root->GetPrevious(), nullptr);
}

// A location is the file name, or the module as eight uppercase hex digits, then a colon and the
// line without its sign: -15 becomes 15. INT_MIN needs care, as its magnitude 2147483648 does not
// fit in an int.
TEST(PeltaErrorChain, LocationTexts) {
    static const char kFile[] = "PeltaTile.cpp";
    struct Case {
        const char* name;
        const char* file;
        unsigned int module;
        int line;
        bool text;
        const char* expected;
    } cases[] = {
        {"module form", nullptr, 0xAB, 7, false, "000000AB:7"},
        {"file form", kFile, 0, 99, false, "PeltaTile.cpp:99"},
        {"negative line of a text entry", nullptr, 2, -15, true, "00000002:15"},
        {"most negative line", nullptr, 0, INT_MIN, false, "00000000:2147483648"},
        {"largest line in file form", kFile, 0, INT_MAX, true, "PeltaTile.cpp:2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot slot;
        if (c.text) {
            // The type of the second argument selects the overload, a string for the file form and
            // an unsigned number for the module form. Text and code entries must give the same
            // location.
            c.file ? IPeltaError::AppendErrorString(&slot, c.file, c.line, "x")
                   : IPeltaError::AppendErrorString(&slot, c.module, c.line, "x");
        } else {
            c.file ? IPeltaError::AppendErrorCode(&slot, c.file, c.line, 0, 9)
                   : IPeltaError::AppendErrorCode(&slot, c.module, c.line, 0, 9);
        }
        EXPECT_EQ(Location(slot.chain), c.expected);
    }
}

TEST(PeltaErrorChain, LocationBufferSizes) {
    Slot module;
    IPeltaError::AppendErrorCode(&module, 3u, INT_MIN, 0, 9);
    // Without a buffer the call returns the bytes needed, terminator included: 8 digits, a colon,
    // 10 digits and the final zero make 20. With a large enough buffer it returns the 19
    // characters written.
    EXPECT_EQ(module->GetLocation(nullptr, 0), 20);
    char buffer[20];
    std::fill(std::begin(buffer), std::end(buffer), 'z');
    // One byte short: the 19 characters would fit, but not their terminator.
    EXPECT_EQ(module->GetLocation(buffer, 19), -1);
    EXPECT_EQ(buffer[0], '\0');  // a chain clears the first byte whatever follows
    EXPECT_EQ(buffer[1], 'z');   // and writes nothing more into a short buffer
    EXPECT_EQ(module->GetLocation(buffer, 20), 19);
    EXPECT_STREQ(buffer, "00000003:2147483648");

    Slot file;
    IPeltaError::AppendErrorCode(&file, "abc.cpp", 1, 0, 9);
    // For a file entry the size is an upper bound. It adds 12 to the 7 characters of the name, for
    // a colon, ten digits and the terminator, although "abc.cpp:1" needs just 10 bytes.
    EXPECT_EQ(file->GetLocation(nullptr, 0), 12 + 7);
    EXPECT_EQ(file->GetLocation(buffer, 0), -1);
}

TEST(PeltaErrorChain, TextEntries) {
    Slot slot;
    IPeltaError::AppendNote(&slot, "first note");
    // A note is a text entry with code 1000, kind 0 and neither module nor line, hence the
    // location "00000000:0".
    EXPECT_EQ(slot->GetCode(), 1000);
    EXPECT_EQ(slot->GetKind(), 0);
    EXPECT_STREQ(slot->GetText(), "first note");
    EXPECT_EQ(Location(slot.chain), "00000000:0");

    // Null and empty texts append nothing.
    IPeltaError::AppendNote(&slot, nullptr);
    IPeltaError::AppendErrorString(&slot, 1u, 2, "");
    EXPECT_EQ(slot->GetPrevious(), nullptr);

    // A code entry that carries the text code is still a code entry.
    IPeltaError::AppendErrorCode(&slot, 1u, 2, IPeltaError::kKindSystem, 1000);
    EXPECT_STREQ(slot->GetText(), "");
    EXPECT_EQ(slot->GetKind(), IPeltaError::kKindSystem);
    EXPECT_STREQ(slot->GetRootText(), "first note");
}

TEST(PeltaErrorChain, JoinKeepsEachEntrysText) {
    Slot caller;
    IPeltaError::AppendErrorString(&caller, 1u, 10, "caller text");
    IPeltaError* cause = nullptr;
    IPeltaError::AppendNote(&cause, "cause one");
    IPeltaError::AppendErrorString(&cause, 2u, 20, "cause two");

    // The cause's entries go on top of those already in the slot, and the trace goes on top of
    // both. From newest to oldest that is trace, "cause two", "cause one", "caller text", so the
    // root text is the caller's, not the cause's.
    IPeltaError::AppendErrorWithTrace(&caller, 7u, 30, cause);

    EXPECT_EQ(CodesNewestFirst(caller.chain), (std::vector<int>{1, 1000, 1000, 1000}));
    IPeltaError* view = caller->GetPrevious();
    EXPECT_STREQ(view->GetText(), "cause two");
    view = view->GetPrevious();
    EXPECT_STREQ(view->GetText(), "cause one");
    EXPECT_EQ(view->GetKind(), 0);
    EXPECT_EQ(Location(view), "00000000:0");
    view = view->GetPrevious();
    EXPECT_STREQ(view->GetText(), "caller text");
    EXPECT_STREQ(caller->GetRootText(), "caller text");
}

TEST(PeltaErrorChain, TraceWithoutCauseChangesNothing) {
    EXPECT_EQ(IPeltaError::AppendErrorWithTrace(nullptr, 1u, 2, nullptr), nullptr);
    Slot slot;
    // A null cause means the called function succeeded, so no trace is added and the slot stays as
    // it was: null here, the one-entry chain with code 77 below.
    EXPECT_EQ(IPeltaError::AppendErrorWithTrace(&slot, 1u, 2, nullptr), nullptr);
    IPeltaError::AppendErrorCode(&slot, 1u, 2, 0, 77);
    EXPECT_EQ(IPeltaError::DoAppendErrorWithTrace(&slot, "f.cpp", 0, 3, nullptr), slot.chain);
    EXPECT_EQ(slot->GetPrevious(), nullptr);
}

TEST(PeltaErrorChain, CauseTakesAnEmptySlot) {
    IPeltaError* cause = nullptr;
    IPeltaError::AppendErrorCode(&cause, 3u, 1, 0, 1006);
    Slot slot;
    IPeltaError::DoAppendErrorWithTrace(&slot, "outer.cpp", 0, 8, cause);
    // With nothing in the slot there is no need to join: the cause's own chain moves in and the
    // trace is appended to it.
    EXPECT_EQ(slot.chain, cause);
    EXPECT_EQ(Location(slot.chain), "outer.cpp:8");
    EXPECT_EQ(slot->GetRootCode(), 1006);
}

TEST(PeltaErrorChain, ChainPassedOnIntoItselfGetsATrace) {
    Slot slot;
    IPeltaError::AppendErrorCode(&slot, 3u, 1, 0, 1005);
    // The chain is both the slot's content and the cause. It must be neither joined to itself,
    // which would double the 1005 entry, nor released while still in use.
    IPeltaError::AppendErrorWithTrace(&slot, 4u, 2, slot.chain);
    EXPECT_EQ(CodesNewestFirst(slot.chain), (std::vector<int>{1, 1005}));
}

TEST(PeltaErrorChain, ViewInTheSlotStandsForItsChain) {
    Slot slot;
    IPeltaError::AppendErrorCode(&slot, 3u, 1, 0, 11);
    IPeltaError::AppendErrorCode(&slot, 3u, 2, 0, 12);
    IPeltaError* chain = slot.chain;
    // The slot now points at the older entry, 11. Appending through it still adds after 12, the
    // newest, and puts the chain itself back into the slot; nothing is cut off or inserted in the
    // middle.
    slot.chain = chain->GetPrevious();
    IPeltaError::AppendErrorCode(&slot, 3u, 3, 0, 13);
    EXPECT_EQ(slot.chain, chain);
    EXPECT_EQ(CodesNewestFirst(chain), (std::vector<int>{13, 12, 11}));
}

// Another implementation of the interface, counting its releases.
class ForeignError : public IPeltaError {
public:
    int releases = 0;
    // The object lives on the test's stack, so Release just counts and must not delete.
    void Release() override { ++releases; }
    IPeltaError* GetPrevious() override { return nullptr; }
    int GetLocation(char*, int) override { return 0; }
    int GetKind() override { return 0; }
    const char* GetText() override { return ""; }
    int GetCode() override { return 55; }
    const char* GetRootText() override { return ""; }
    int GetRootCode() override { return 55; }
};

TEST(PeltaErrorChain, ForeignChainsAreReleasedAndReplaced) {
    ForeignError foreign;
    IPeltaError* slot = &foreign;
    IPeltaError::AppendErrorCode(&slot, 3u, 1, 0, 21);
    EXPECT_EQ(foreign.releases, 1);
    ASSERT_NE(slot, &foreign);
    // The foreign code 55 is not carried over; the new chain starts with 21.
    EXPECT_EQ(CodesNewestFirst(slot), (std::vector<int>{21}));

    // A chain of the pool in the slot and a foreign cause: the cause takes the slot's place.
    ForeignError cause;
    IPeltaError* held = slot;
    IPeltaError::AppendErrorWithTrace(&slot, 3u, 2, &cause);
    EXPECT_EQ(cause.releases, 1);  // then replaced by a chain of the pool for the trace entry
    // Neither 21 nor 55 survives: the slot's chain gave way to the cause, and the cause to a fresh
    // chain holding just the trace.
    EXPECT_EQ(CodesNewestFirst(slot), (std::vector<int>{1}));
    EXPECT_EQ(slot, held);  // the released chain was taken again, emptied
    slot->Release();
}

TEST(PeltaErrorChain, TwoHundredAndOneAppendsKeepTheirOrder) {
    Slot slot;
    std::vector<int> expected;
    for (int code = 1; code <= 201; ++code) {
        // The code doubles as the line. Inserting at the front makes the expected list run from
        // 201 down to 1, so a lost, repeated or swapped entry shows.
        IPeltaError::AppendErrorCode(&slot, 2u, code, 0, code);
        expected.insert(expected.begin(), code);
    }
    EXPECT_EQ(CodesNewestFirst(slot.chain), expected);
    EXPECT_EQ(slot->GetRootCode(), 1);
}

TEST(PeltaErrorChain, ReleaseThroughAViewReturnsTheChainEmptied) {
    IPeltaError* slot = nullptr;
    IPeltaError::AppendNote(&slot, "to be forgotten");
    IPeltaError::AppendErrorCode(&slot, 2u, 1, 0, 4);
    IPeltaError* chain = slot;
    // Releasing a view gives back the whole chain, not just the entry it stands for.
    chain->GetPrevious()->Release();
    chain->Release();  // a second release does nothing

    IPeltaError* again = nullptr;
    IPeltaError::AppendErrorCode(&again, 2u, 1, 0, 8);
    // The same chain comes back with none of its former entries: the codes are just 8, and the
    // root text is empty instead of the old note.
    EXPECT_EQ(again, chain);
    EXPECT_EQ(CodesNewestFirst(again), (std::vector<int>{8}));
    EXPECT_STREQ(again->GetRootText(), "");
    again->Release();
}

TEST(PeltaErrorChain, ThreadsTakeAndReleaseTheirOwnChains) {
    auto work = [] {
        for (int i = 0; i < 500; ++i) {
            IPeltaError* slot = nullptr;
            // The code is i + 1 because code 0 would append nothing and leave the slot null for
            // the first round. The note goes on top, so the root must still be this thread's own
            // code.
            IPeltaError::AppendErrorCode(&slot, 1u, i, 0, i + 1);
            IPeltaError::AppendNote(&slot, "thread");
            if (slot->GetRootCode() != i + 1) ADD_FAILURE() << "chain shared between threads";
            slot->Release();
        }
    };
    std::thread a(work), b(work);
    // Both threads are joined before the test ends, so failures they report still count for this
    // test.
    a.join();
    b.join();
}

}  // namespace
