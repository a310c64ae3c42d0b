/*
 * Checks how ConvertPeltaError turns a Pelta error chain into a result code: a null chain is
 * success, otherwise the chain's root code decides. A counting fake shows that the function reads
 * the root code once and touches nothing else, and a chain built by Pelta shows that the caller
 * still owns it afterwards.
 */
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/IPeltaError.h>

#include <gtest/gtest.h>

namespace {

// A chain that answers one root code and counts how it is used.
class CountingChain : public IPeltaError {
public:
    explicit CountingChain(int rootCode) : m_rootCode(rootCode) {}
    int rootCodeCalls = 0;
    int otherCalls = 0;

    void Release() override { ++otherCalls; }
    IPeltaError* GetPrevious() override { return ++otherCalls, nullptr; }
    int GetLocation(char*, int) override { return ++otherCalls, 0; }
    int GetKind() override { return ++otherCalls, 0; }
    const char* GetText() override { return ++otherCalls, ""; }
    int GetCode() override { return ++otherCalls, 0; }
    const char* GetRootText() override { return ++otherCalls, ""; }
    int GetRootCode() override { return ++rootCodeCalls, m_rootCode; }

private:
    int m_rootCode;
};

TEST(ConvertPeltaError, NullChainIsSuccess) { EXPECT_EQ(ConvertPeltaError(nullptr), kOvvSuccess); }

TEST(ConvertPeltaError, RootCodes) {
    // The table includes the neighbours of the known codes, such as 1004 and 1009 or 1323 and
    // 1326, which give 4355 like the other unlisted codes. Zero is success even when the chain is
    // not null. The smallest int is written as a subtraction because its magnitude does not fit an
    // int literal.
    const struct {
        int root;
        unsigned int expected;
    } cases[] = {
        {0, 0},       {1, 4104},
        {1005, 4099}, {1006, 4101},
        {1007, 4104}, {1008, 4101},
        {1100, 4608}, {1101, 4610},
        {1102, 4610}, {1103, 4608},
        {1104, 4608}, {1105, 4608},
        {1106, 4613}, {1107, 4613},
        {1108, 4608}, {1324, 4354},
        {1325, 4613}, {-1, 4355},
        {1004, 4355}, {1009, 4355},
        {1099, 4355}, {1109, 4355},
        {1323, 4355}, {1326, 4355},
        {1000, 4355}, {-2147483647 - 1, 4355},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        CountingChain chain(c.root);
        const unsigned int result = ConvertPeltaError(&chain);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(OvvSucceeded(result), c.expected == 0);
        // One look at the root code and nothing else: the chain stays the caller's.
        EXPECT_EQ(chain.rootCodeCalls, 1);
        EXPECT_EQ(chain.otherCalls, 0);
    }
}

TEST(ConvertPeltaError, ChainOfTheFrameworkStaysValid) {
    IPeltaError* chain = nullptr;
    IPeltaError::AppendErrorCode(&chain, 3u, 10, 0, 1005);
    // A second entry goes on top, so the result must come from the root, 1005, and not from the
    // latest error.
    IPeltaError::AppendErrorWithTrace(&chain, 5u, 20, nullptr);
    EXPECT_EQ(ConvertPeltaError(chain), kOvvOutOfMemory);
    EXPECT_EQ(chain->GetRootCode(), 1005);
    chain->Release();
}

}  // namespace
