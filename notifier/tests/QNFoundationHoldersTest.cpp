/*
 * Checks when the two holders end the object they hold, and that an invocation calls a member
 * function on its target. The holder tests give each Counted object the same int, so the number
 * alive shows the moment of deletion. CAutoPointer is the single owner, while CAutoNSObject shares
 * ownership with other shared pointers. The invocation test needs no counting, only a target that
 * keeps a running sum.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QNFoundationHolders.h"
#include "QNInvocation.h"

namespace qn {
namespace {

// Counts the objects alive, so a test sees when a holder ends one.
struct Counted {
    // The counter belongs to the test and has to outlive each object, since the destructor still
    // writes to it.
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() { --alive_; }
    int& alive_;
};

TEST(FoundationHolders, AutoPointerDeletesOnReleaseAndAtItsEnd) {
    int alive = 0;
    {
        QNFoundation::CAutoPointer<Counted> holder(std::make_unique<Counted>(alive));
        EXPECT_EQ(alive, 1);
        EXPECT_TRUE(holder);
        holder.Release();
        EXPECT_EQ(alive, 0);
        EXPECT_FALSE(holder);
        EXPECT_EQ(holder.Get(), nullptr);
        holder.Release();  // a second release finds nothing to delete
    }
    {
        QNFoundation::CAutoPointer<Counted> holder(std::make_unique<Counted>(alive));
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
    QNFoundation::CAutoPointer<Counted> empty;
    EXPECT_FALSE(empty);
}

TEST(FoundationHolders, AutoNSObjectLetsGoOfItsReferenceOnly) {
    int alive = 0;
    auto other = std::make_shared<Counted>(alive);
    {
        // The holder is given a copy of the shared pointer, so its end drops one of two references
        // and alive stays 1.
        QNFoundation::CAutoNSObject<Counted> holder(other);
        EXPECT_EQ(holder.Get(), other.get());
    }
    EXPECT_EQ(alive, 1);  // another holder keeps it
    // A weak pointer sees the object end without keeping it alive.
    std::weak_ptr<Counted> watched = other;
    {
        QNFoundation::CAutoNSObject<Counted> holder;
        EXPECT_FALSE(holder);
        // Moving leaves the holder with the only reference, which the next Set then drops: alive
        // goes from 1 to 2 and back to 1.
        holder.Set(std::move(other));
        holder.Set(std::make_shared<Counted>(alive));  // the first one goes with its last reference
        EXPECT_TRUE(watched.expired());
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

struct Target {
    int added = 0;
    int add(int amount) {
        added += amount;
        return added;
    }
    std::string name() { return "target"; }
};

TEST(Invocation, CallsTheMemberOnItsTargetLater) {
    Target target;
    const auto add = InvocationWithTarget(&target, &Target::add);
    EXPECT_EQ(target.added, 0);
    EXPECT_EQ(add(2), 2);
    // The second call goes on from the sum the first one left: 2 + 3 = 5.
    EXPECT_EQ(add(3), 5);
    EXPECT_EQ(InvocationWithTarget(&target, &Target::name)(), "target");
    // The casts give the null pointers a type for template deduction. A null target or a null
    // member yields an invocation that tests false.
    EXPECT_FALSE(InvocationWithTarget(static_cast<Target*>(nullptr), &Target::add));
    EXPECT_FALSE(InvocationWithTarget(&target, static_cast<int (Target::*)(int)>(nullptr)));
}

}  // namespace
}  // namespace qn
