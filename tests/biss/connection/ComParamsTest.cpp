/*
 * Exercises a connection's numbered parameters: the defaults of a new connection, accepted and
 * refused sets, and gets that fail. The fixture tests go through BISS_SetComParam and
 * BISS_GetComParam; the last test works on a bare BissHandle through comParamAdaptor, which maps
 * an id to its value object. A call leaves its outcome in the core's shared status, so the details
 * have to be read before the next call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ConnectionFixture.h"

namespace {

using namespace connection_test;

class ComParams : public ConnectionTest {};

TEST_F(ComParams, ANewConnectionHoldsTheDefaults) {
    const uint32_t handle = openConnection();
    for (uint32_t id = 0; id < BISS_COM_PARAM_COUNT; ++id) {
        SCOPED_TRACE(id);
        // No default equals this start value, so a get that returns 0 without writing the word
        // still fails the comparison.
        uint32_t value = 0xDEADBEEFu;
        EXPECT_EQ(BISS_GetComParam(handle, id, &value), 0);
        // Id 17 is among the zeros although its value lives in the EDS configuration, so the loop
        // covers that path too.
        const uint32_t expected = id == 4 ? 4 : id == 5 ? 2 : (id == 6 || id == 16) ? 124 : 0;
        EXPECT_EQ(value, expected);
    }
}

struct SetCase {
    uint32_t id;
    uint32_t value;
    int result;
    const char* details;  // of a refused set
};

// A refused set leaves the whole record as it was.
TEST_F(ComParams, SetsAreCheckedByTheValidatorOfTheirId) {
    // The cases share one connection and run in order, so a refusal must keep what the last
    // accepted set left: id 4 goes to 31, then 15, and the refused 32 leaves 15. Bounded ids
    // appear with their highest accepted value and the one above it, such as 7 and 8 for id 5. Id
    // 4 also has a gap, as 16 is refused while 15 and 31 pass.
    const SetCase cases[] = {
        {4, 16, 7, "Invalid Value for Config for Configuration."},
        {4, 31, 0, ""},
        {4, 15, 0, ""},
        {4, 32, 7, "Invalid Value for Config for Configuration."},
        {5, 8, 7, "Invalid Value for Config for Configuration."},
        {5, 7, 0, ""},
        {8, 128, 7, "Invalid Value for Config for Configuration."},
        {8, 127, 0, ""},
        {2, 2, 0, ""},
        {2, 3, 7, "Invalid Value for Config for Configuration."},
        {3, 1, 0, ""},
        {3, 2, 7, "Invalid Value for Config for Configuration."},
        {6, 255, 0, ""},
        {6, 256, 7, "Invalid Value for Config for Configuration."},
        {7, 7, 0, ""},
        {7, 8, 7, "Invalid Value for Config for Configuration."},
        {9, 1, 0, ""},
        {9, 2, 7, "Invalid Value for Config for Configuration."},
        {10, 255, 0, ""},
        {10, 256, 7, "Invalid Value for Config for Configuration."},
        {16, 255, 0, ""},
        {16, 256, 7, "Invalid Value for Config for Configuration."},
        {17, 255, 0, ""},
        {17, 256, 7, "Invalid Value for Config for Configuration."},
        {0, 1, 5, "Configuration is read-only."},
        {1, 0, 5, "Configuration is read-only."},
        {13, 3, 5, "Configuration is read-only."},
        {14, 8, 5, "Configuration is read-only."},
        {20, 0, 5, "Configuration is read-only."},
        {24, 0, 5, ""},
        {0xFFFFFFFFu, 0, 5, ""},
        {11, 0xFFFFFFFFu, 0, ""},
        {12, 0xFFFFFFFFu, 0, ""},
        {15, 0xFFFFFFFFu, 0, ""},
        {18, 0xFFFFFFFFu, 0, ""},
        {19, 0xFFFFFFFFu, 0, ""},
        {21, 0xFFFFFFFFu, 0, ""},
        {22, 0xFFFFFFFFu, 0, ""},
        {23, 0xFFFFFFFFu, 0, ""},
    };
    const uint32_t handle = openConnection();
    for (const SetCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " := " + std::to_string(c.value));
        const Snapshot before = Snapshot::of(handle);
        EXPECT_EQ(BISS_SetComParam(handle, c.id, c.value), c.result);
        if (c.result != 0) {
            EXPECT_EQ(status().details, c.details);
            // A refused set does add an entry to the error log, so this equality holds only while
            // Snapshot leaves the log out.
            EXPECT_TRUE(Snapshot::of(handle) == before);
            continue;
        }
        uint32_t value = 0;
        EXPECT_EQ(BISS_GetComParam(handle, c.id, &value), 0);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(ComParams, ARefusedSetKeepsTheOldValue) {
    const uint32_t handle = openConnection();
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_FREQ_MASTER, 16), 7);
    uint32_t value = 0;
    ASSERT_EQ(BISS_GetComParam(handle, eBISS_FREQ_MASTER, &value), 0);
    EXPECT_EQ(value, 4u);
    const auto& log = connectionOf(handle).errorLog.entries;
    // Asserted, not expected, because log[0] on an empty log would be undefined behaviour.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].code, 7);
}

TEST_F(ComParams, GetOfAnUnknownIdOrIntoNothingLeavesTheCallersWord) {
    const uint32_t handle = openConnection();
    uint32_t value = 0x5A5A5A5Au;
    // 23 is the highest id the set table accepts, which makes 24 the first unknown one.
    EXPECT_EQ(BISS_GetComParam(handle, 24, &value), 5);
    EXPECT_EQ(status().details, "");
    EXPECT_EQ(value, 0x5A5A5A5Au);
    EXPECT_EQ(BISS_GetComParam(handle, eBISS_FREQ_AGS, nullptr), 5);
}

// Id 17 is the EDS start bank; the others are the record's own values.
TEST(ComParamAdaptor, MapsIdsOntoTheirConfigurationValues) {
    biss_2wq::BissHandle handle;
    // Compares identity, not value: the adaptor must hand out the EDS object itself. The cast
    // turns its address into a pointer to the base type the adaptor works with.
    EXPECT_EQ(&biss_2wq::comParamAdaptor(handle, eBISS_EDS_START_BANK),
              static_cast<const qarn::VirtualConfigValue<uint32_t>*>(&handle.getEdsConfig().startBank));
    biss_2wq::comParamAdaptor(handle, eBISS_EDS_START_BANK).setValue(200);
    EXPECT_EQ(handle.getEdsConfig().startBank.get(), 200u);
    // The record has no entry for this id, so there is no second copy that could drift from the
    // EDS value.
    EXPECT_EQ(handle.getComParams().find(eBISS_EDS_START_BANK), nullptr);

    EXPECT_TRUE(biss_2wq::comParamAdaptor(handle, eBISS_SLAVE_COUNT).isReadOnly());
    EXPECT_FALSE(biss_2wq::comParamAdaptor(handle, eBISS_HOLD_CDM).isReadOnly());
    EXPECT_EQ(biss_2wq::comParamAdaptor(handle, eBISS_FREQ_AGS_REG).get(), 124u);
    try {
        biss_2wq::comParamAdaptor(handle, static_cast<BISS_ComParamEnum>(24));
        // Reached only when nothing was thrown; an exception of another type is not caught here
        // and fails the test as well.
        ADD_FAILURE() << "id 24 accepted";
    } catch (const qarn::InvalidParameter& e) {
        EXPECT_EQ(e.details, "");
    }
}

}  // namespace
