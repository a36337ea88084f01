// Global operator new that can be told to fail, for the out-of-memory path of opening.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "ConnectionFixture.h"

namespace {

// Allocations still allowed before new starts failing; negative: never fail.
int allocationsBeforeFailure = -1;
// Once failing, whether every later allocation fails too.
bool keepFailing = false;

}  // namespace

// Kept out of line: inlined, the compiler would pair our malloc and free with new and delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        if (!keepFailing) {
            allocationsBeforeFailure = -1;
        }
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace connection_test;

class OpenOutOfMemory : public ConnectionTest {
protected:
    void TearDown() override {
        allocationsBeforeFailure = -1;
        keepFailing = false;
        ConnectionTest::TearDown();
    }
};

TEST_F(OpenOutOfMemory, TheFirstAllocationFailingGivesNoConnectionAndHandle0) {
    uint32_t handle = 0xFFu;
    allocationsBeforeFailure = 0;
    const int result = BISS_Open(&handle);
    allocationsBeforeFailure = -1;

    EXPECT_EQ(result, 27);
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(core().handles.connections.empty());
    EXPECT_EQ(core().status.category, 5);
    EXPECT_EQ(core().status.hint, "Insufficient memory on PC.");
    EXPECT_EQ(core().status.details.rfind("Not enough PC-memory to create handle. Caught:", 0), 0u)
        << core().status.details;
    EXPECT_EQ(core().status.details, "Not enough PC-memory to create handle. Caught:std::bad_alloc");
}

// Whichever allocation of the connection fails, nothing half-built stays behind.
TEST_F(OpenOutOfMemory, ALaterAllocationFailingLeavesNothingBehind) {
    int failedAt = -1;
    for (int n = 1; n < 64; ++n) {
        uint32_t handle = 0xFFu;
        allocationsBeforeFailure = n;
        const int result = BISS_Open(&handle);
        allocationsBeforeFailure = -1;
        if (result == 0) {
            break;
        }
        failedAt = n;
        ASSERT_EQ(result, 27) << n;
        EXPECT_EQ(handle, 0u);
        EXPECT_TRUE(core().handles.connections.empty());
    }
    EXPECT_GT(failedAt, 0);
    EXPECT_EQ(core().handles.connections.size(), 1u);
}

// Even when the message cannot be built, no exception leaves and the code arrives.
TEST_F(OpenOutOfMemory, MemoryThatStaysExhaustedStillGivesCode27) {
    uint32_t handle = 0xFFu;
    allocationsBeforeFailure = 0;
    keepFailing = true;
    const int result = BISS_Open(&handle);
    allocationsBeforeFailure = -1;
    keepFailing = false;

    EXPECT_EQ(result, 27);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(core().status.category, 5);
    EXPECT_TRUE(core().handles.connections.empty());
}

}  // namespace
