// A translation table: the first row whose type matches decides, per column, even where a later
// row would catch the same error by a base type.

#include <gtest/gtest.h>

#include <stdexcept>

#include "biss/connection/ErrorTranslation.h"
#include "foundation/CommunicationInterfaceException.h"

namespace {

using qarn::ErrorKind;
using biss_2wq::CaughtText;
using biss_2wq::PassOn;
using biss_2wq::Row;
using biss_2wq::To;

using Table = biss_2wq::TranslationTable<
    Row<biss::exception::FrameRateFail, PassOn, To<ErrorKind::AgsFailed>>,
    Row<biss::exception::CommunicationFailed, To<ErrorKind::CommFailed, CaughtText>, To<ErrorKind::Timeout>>>;

template <size_t Column, typename Error>
void run(const Error& error) {
    Table::in<Column>([&error] { throw error; });
}

TEST(TranslationTable, FirstMatchingRowDecidesInItsColumn) {
    EXPECT_THROW(run<0>(biss::exception::FrameRateFail("rate")), biss::exception::FrameRateFail);
    EXPECT_THROW(run<1>(biss::exception::FrameRateFail("rate")), qarn::AgsFailed);
    try {
        run<0>(biss::exception::CommunicationFailed("lost"));
        ADD_FAILURE();
    } catch (const qarn::CommFailed& error) {
        EXPECT_EQ(error.details, "lost");
    }
    EXPECT_THROW(run<1>(biss::exception::CommunicationFailed("lost")), qarn::Timeout);
    EXPECT_THROW(run<1>(std::runtime_error("other")), std::runtime_error);
    EXPECT_EQ(Table::in<0>([] { return 42; }), 42);
}

}  // namespace
