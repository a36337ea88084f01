// Per-slave content arrays: their record counts live in item 3 of the slave's table row.

#include <gtest/gtest.h>

#include "qz/src/ScdContentLists.h"

namespace {

// Each test gets a new configuration and new lists. The configuration is declared first because
// the lists are built on it and report their record counts through it.
struct ContentLists : testing::Test {
    BissConfigClass config;
    ScdContentLists lists{config};

    uint32_t count(uint32_t slave, uint32_t table) {
        // A value no test expects, so a lookup that writes nothing is not taken for a count of 0.
        uint32_t v = 0xDEAD;
        config.eGetSlaveValue(slave, 3, &v, table);
        return v;
    }
    static ScdContentClass record(const char* label, uint32_t length) {
        ScdContentClass c;
        c.strLabel = label;
        c.bUnused = true;
        c.bZero = true;
        c.ulLength = length;
        c.ulRange = 1000;
        c.ulOffset = 7;
        c.strUnit = "deg";
        return c;
    }
};

TEST_F(ContentLists, CreatingAgainReplacesTheArrayAndSetsTheCount) {
    lists.vCreateScdContentList(2, 3, 1);
    lists.vSetScdContent(2, 1, record("position", 24), 1);
    EXPECT_EQ(lists.clGetScdContent(2, 1, 1), record("position", 24));
    EXPECT_EQ(count(2, 1), 3u);

    lists.vCreateScdContentList(2, 5, 1);
    EXPECT_EQ(count(2, 1), 5u);
    // Index 1 lies within the new five records but no longer holds "position", which shows that
    // the old records are not carried over when the array grows.
    EXPECT_EQ(lists.clGetScdContent(2, 1, 1), ScdContentClass{});  // new records only
    lists.vSetScdContent(2, 4, record("status", 2), 1);
    EXPECT_EQ(lists.clGetScdContent(2, 4, 1), record("status", 2));
    EXPECT_EQ(count(2, 0), 0u);  // the other set's table is untouched
}

TEST_F(ContentLists, SetOneIsTheDetectedTableAnyOtherTheFrameParameters) {
    lists.vCreateScdContentList(0, 2, 1);
    lists.vCreateScdContentList(0, 4, 0);
    lists.vCreateScdContentList(1, 6, 9);
    EXPECT_EQ(count(0, 1), 2u);
    EXPECT_EQ(count(0, 0), 4u);
    EXPECT_EQ(count(1, 0), 6u);
    lists.vSetScdContent(0, 3, record("active", 1), 0);
    // Written with set 0 and read with set 7: any number but 1 leads to the same array.
    EXPECT_EQ(lists.clGetScdContent(0, 3, 7), record("active", 1));
    // Index 1 exists in the detected set's two records, so the empty result shows that the write
    // to the other set did not reach it.
    EXPECT_EQ(lists.clGetScdContent(0, 1, 1), ScdContentClass{});
}

TEST_F(ContentLists, DeletingZeroesTheCountAndLeavesNoEntries) {
    lists.vCreateScdContentList(7, 2, 0);
    lists.vSetScdContent(7, 0, record("a", 3), 0);
    lists.vDeleteScdContentList(7, 0);
    EXPECT_EQ(count(7, 0), 0u);
    // Reading a missing entry gives a default record, the same as reading one that was created but
    // not set.
    EXPECT_EQ(lists.clGetScdContent(7, 0, 0), ScdContentClass{});
    lists.vSetScdContent(7, 0, record("a", 3), 0);  // no entry: ignored
    EXPECT_EQ(lists.clGetScdContent(7, 0, 0), ScdContentClass{});
}

TEST_F(ContentLists, IndexesAtOrBeyondTheCountAreNoEntries) {
    lists.vCreateScdContentList(4, 2, 1);
    lists.vSetScdContent(4, 2, record("past", 1), 1);
    // The largest index would wrap to 0 if one were added to it before the comparison with the
    // count.
    lists.vSetScdContent(4, 0xFFFFFFFF, record("far", 1), 1);
    EXPECT_EQ(lists.clGetScdContent(4, 2, 1), ScdContentClass{});
    EXPECT_EQ(lists.clGetScdContent(4, 1, 1), ScdContentClass{});
    // A count raised in the table alone gives no entries the array does not hold.
    config.eSetSlaveValue(4, 3, 10, 1);
    // Index 5 is below the raised count of 10 but beyond the two records created above, so the
    // array's own size has to be checked as well as the table.
    lists.vSetScdContent(4, 5, record("unbacked", 1), 1);
    EXPECT_EQ(lists.clGetScdContent(4, 5, 1), ScdContentClass{});
    // Slave numbers past the rows change nothing.
    lists.vCreateScdContentList(8, 3, 1);
    // Slave 7, used in the deletion test, is the last one with a row, and 8 is the first without.
    lists.vSetScdContent(8, 0, record("x", 1), 1);
    EXPECT_EQ(lists.clGetScdContent(8, 0, 1), ScdContentClass{});
}

}  // namespace
