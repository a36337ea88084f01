/*
 * Opens, closes and calls connections by number and checks the shared core behind them: its
 * registry, its last status and its dispatcher. Calls go in through the BISS_* functions or
 * through the core itself, and the results are read back from both sides, as a return code and as
 * the state of the registry. The literal numbers hold only if a test starts with an empty
 * registry, since the first open is expected to give 1. Refusals are checked twice over, for the
 * code they return and for what they must leave unchanged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConnectionFixture.h"
#include "biss/connection/Version.h"

namespace {

using namespace connection_test;

class Registry : public ConnectionTest {};

TEST_F(Registry, OpensCountUpFromOne) {
    EXPECT_EQ(openConnection(), 1u);
    EXPECT_EQ(openConnection(), 2u);
    EXPECT_EQ(core().status.code, 0);
    EXPECT_EQ(core().status.hint, "OK");
}

TEST_F(Registry, OpenAfterOutOfOrderCloseTakesAFreeNumberAndLeavesTheOthers) {
    openConnection();
    const uint32_t second = openConnection();
    const uint32_t third = openConnection();
    ASSERT_EQ(BISS_SetComParam(second, eBISS_OPTION15, 22), 0);
    ASSERT_EQ(BISS_SetComParam(third, eBISS_OPTION15, 33), 0);
    const auto secondObject = core().handles.getPointer(2);
    const auto thirdObject = core().handles.getPointer(3);

    // With 1, 2 and 3 open, closing 1 leaves two entries. A number taken from the entry count plus
    // one would be 3 and would collide with the third connection.
    ASSERT_EQ(BISS_Close(1), 0);
    const uint32_t reopened = openConnection();

    // Which free number comes back is left open: 1 or 4 would both pass.
    EXPECT_NE(reopened, 2u);
    EXPECT_NE(reopened, 3u);
    EXPECT_GT(reopened, 0u);
    EXPECT_EQ(core().handles.connections.size(), 3u);
    EXPECT_EQ(core().handles.getPointer(2), secondObject);
    EXPECT_EQ(core().handles.getPointer(3), thirdObject);
    uint32_t value = 0;
    EXPECT_EQ(BISS_GetComParam(second, eBISS_OPTION15, &value), 0);
    EXPECT_EQ(value, 22u);
    EXPECT_EQ(BISS_GetComParam(third, eBISS_OPTION15, &value), 0);
    EXPECT_EQ(value, 33u);
    EXPECT_EQ(BISS_GetComParam(reopened, eBISS_OPTION15, &value), 0);
    // The new connection starts with its own parameters, so neither 22 nor 33 may show up here.
    EXPECT_EQ(value, 0u);
}

TEST_F(Registry, ClosingTheLastHandleFreesItsNumberForTheNextOpen) {
    openConnection();
    const uint32_t second = openConnection();
    ASSERT_EQ(BISS_Close(second), 0);
    EXPECT_EQ(openConnection(), 2u);
}

TEST_F(Registry, ClosingAHandleThatIsNotOpenReturns1AndChangesNoConnection) {
    const uint32_t open = openConnection();
    const auto object = core().handles.getPointer(static_cast<int>(open));

    // Only number 1 is open, so 7 names nothing. The failure goes to the core's status and not to
    // the log of the open connection.
    EXPECT_EQ(BISS_Close(7), 1);
    EXPECT_EQ(core().status.code, 1);
    EXPECT_EQ(core().status.category, 3);
    EXPECT_EQ(core().status.details, "Can't delete handle.");
    EXPECT_EQ(core().handles.connections.size(), 1u);
    EXPECT_EQ(core().handles.getPointer(static_cast<int>(open)), object);
    EXPECT_TRUE(object->errorLog.entries.empty());
}

TEST_F(Registry, ClosingTwiceFailsTheSecondTime) {
    const uint32_t handle = openConnection();
    EXPECT_EQ(BISS_Close(handle), 0);
    EXPECT_TRUE(core().handles.connections.empty());
    EXPECT_EQ(BISS_Close(handle), 1);
}

// The unsigned handle is compared as an int key: 0xFFFFFFFF names no connection either.
TEST_F(Registry, CallsWithAHandleThatIsNotOpenReturn1AndTouchNoLog) {
    const uint32_t open = openConnection();
    const struct {
        uint32_t handle;
        const char* details;
    } cases[] = {
        {0, "Can't use handle value 0."},
        {0xFFFFFFFFu, "Can't use handle value 4294967295."},
        {open + 1, "Can't use handle value 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        // A preset pattern shows that a failed get leaves the caller's word alone; zero could be
        // mistaken for a result.
        uint32_t value = 0xA5A5A5A5u;
        EXPECT_EQ(BISS_GetComParam(c.handle, eBISS_FREQ_MASTER, &value), 1);
        EXPECT_EQ(value, 0xA5A5A5A5u);
        EXPECT_EQ(status().details, c.details);
        EXPECT_EQ(BISS_SetComParam(c.handle, eBISS_FREQ_MASTER, 99), 1);
        EXPECT_EQ(status().category, 3);
    }
    EXPECT_TRUE(connectionOf(open).errorLog.entries.empty());
}

TEST_F(Registry, DllVersionNeedsNoConnection) {
    std::array<uint32_t, 2> version{0, 0};
    EXPECT_EQ(BISS_GetDLLVersion(version.data()), 0);
    // The words run from minor to major: 5 then 7 stands for the text 7.5.0.0.
    EXPECT_EQ(version[0], 5u);
    EXPECT_EQ(version[1], 7u);
    EXPECT_TRUE(core().handles.connections.empty());
    EXPECT_EQ(biss_2wq::Version::Get(), "7.5.0.0");
}

TEST_F(Registry, NullResultPointersAreRefusedWithNothingCreated) {
    // With no place to return the number, a connection created here could not be closed by its
    // caller, so the registry must stay empty.
    EXPECT_EQ(BISS_Open(nullptr), 5);
    EXPECT_EQ(status().category, 3);
    EXPECT_TRUE(core().handles.connections.empty());
    EXPECT_EQ(BISS_GetDLLVersion(nullptr), 5);
}

// A call that is running keeps its connection alive even when the work closes it; its failure
// is still logged on that connection (ASan would see a freed one).
TEST_F(Registry, WorkThatClosesItsOwnConnectionStillRunsOnALiveConnection) {
    const uint32_t handle = openConnection();
    // Watching must not own: a shared_ptr held here would keep the connection alive by itself and
    // make both expiry checks meaningless.
    const std::weak_ptr<qarn::BISS_Dll::BISSConnection> watched = core().handles.getPointer(static_cast<int>(handle));
    bool aliveAfterClose = false;
    qarn::BissInterfaceEvent<qarn::BISS_Dll::BISSConnection> event(
        [&](std::shared_ptr<qarn::BISS_Dll::BISSConnection>) {
            core().Close(static_cast<int>(handle));
            aliveAfterClose = !watched.expired();
            throw qarn::InvalidValue("after close");
        });
    core().dispatcher.TransferEvent(handle, event);
    EXPECT_TRUE(aliveAfterClose);
    EXPECT_EQ(core().status.code, 7);
    // The event is still in scope here, so this also shows that neither it nor the dispatcher
    // holds on to the connection after the call.
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(core().handles.connections.empty());
}

// Closing deselects first; a type outside 0, 4, 5 and 6 is refused without any change.
TEST(InterfaceSelection, KnowsOnlyTheInterfaceTypesAndDeselectsWithZero) {
    // The handle is used without a registry or dispatcher, so a refusal arrives as an exception
    // and not as a return code.
    biss_2wq::BissHandle handle;
    for (const uint32_t type : {1u, 2u, 3u, 7u, 0xFFFFFFFFu}) {
        EXPECT_THROW(handle.SetInterface(type, ""), qarn::InvalidInterface) << type;
        EXPECT_EQ(handle.getInterfaceType(), 0u);
    }
    EXPECT_NO_THROW(handle.SetInterface(0, ""));
    EXPECT_EQ(handle.getInterfaceType(), 0u);
}

}  // namespace
