// Numbers a process hands out from its start: the termini of the first two chains are 1 to 4
// and their first jobs 1 and 2. A program of its own, so that no other test took numbers first.
#include "PeltaTestSupport.h"

#include <Pelta/IPeltaFilterChain.h>

namespace {

using namespace pelta_test;

TEST(PeltaFreshProcess, TerminiAndJobsAreNumberedFromOne) {
    TempFolder folder;
    IPeltaManager* manager = nullptr;
    ASSERT_TRUE(
        Entries(IPeltaManager::_CreatePeltaManager(IPeltaManager::kVersion, &manager,
                                                   PathRecord((folder / "swap.tmp").string()), 4, 65536, 0))
            .empty());
    Released<IPeltaManager> owner(manager);
    Released<IPeltaFilterChain> first;
    Released<IPeltaFilterChain> second;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&first.object)).empty());
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&second.object)).empty());
    EXPECT_EQ(first->GetId(), 1);   // its input terminus, made first
    EXPECT_EQ(second->GetId(), 3);  // 2 is the first chain's output terminus

    IPeltaImage* made = nullptr;
    ASSERT_TRUE(Entries(manager->CreateImage(&made, 0)).empty());
    Released<IPeltaImage> source(made);
    ASSERT_TRUE(Entries(source->SetFormat(0x08020001)).empty());
    ASSERT_TRUE(Entries(source->SetSize(10, 10)).empty());
    ASSERT_TRUE(Entries(manager->CreateImage(&made, 0)).empty());
    Released<IPeltaImage> destination(made);
    IPeltaDataSource* sources[] = {source.get()};
    PeltaJobHandle jobs[2] = {};
    ASSERT_TRUE(Entries(first->BeginJob(&jobs[0], sources, 1, destination.get())).empty());
    ASSERT_TRUE(Entries(second->BeginJob(&jobs[1], sources, 1, destination.get())).empty());
    EXPECT_EQ(jobs[0], 1u);
    EXPECT_EQ(jobs[1], 2u);
    EXPECT_TRUE(Entries(first->EndJob(jobs[0])).empty());
    EXPECT_TRUE(Entries(second->EndJob(jobs[1])).empty());
}

}  // namespace
