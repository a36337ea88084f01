/*
 * Drives the dispatcher with small works that throw or return, and checks what reaches the shared
 * status, the connection's error log and BISS_GetLastError. A work goes in through run, which
 * wraps it in an event for TransferEvent. A thrown object becomes a code, category, hint and
 * details, which go to the status and into the log; a success resets the status and leaves the log
 * alone. BISS_GetLastError answers from the log for an open handle and from the status for one
 * that is not open.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "ConnectionFixture.h"

namespace {

using namespace connection_test;
using Connection = qarn::BISS_Dll::BISSConnection;

// Nothing thrown by the work comes out of TransferEvent; the outcome is read from the shared
// status, which the next call overwrites.
int run(uint32_t handle, std::function<void(std::shared_ptr<Connection>)> work) {
    qarn::BissInterfaceEvent<Connection> event(std::move(work));
    core().dispatcher.TransferEvent(handle, event);
    return core().status.code;
}

// What BISS_GetLastError delivers: result is the return code of that call itself, the other fields
// describe the failure it reports.
struct LastError {
    int result;
    int32_t number;
    int32_t category;
    std::string text;
};

LastError lastError(uint32_t handle) {
    LastError e{};
    // Zero-filled, so the conversion to a string below ends properly even when the call writes no
    // text.
    std::array<char, BISS_LAST_ERROR_TEXT_SIZE> text{};
    e.result = BISS_GetLastError(handle, &e.number, &e.category, text.data());
    e.text = text.data();
    return e;
}

class Dispatcher : public ConnectionTest {};

// One thrown object and what it must turn into. The thrower sits in a std::function, so cases can
// throw unrelated types, even an int.
struct WorkCase {
    const char* name;
    std::function<void()> raise;
    int code;
    int category;
    const char* hint;
    const char* details;
};

// A plain VxException carries code 0, so there the hint, the details and the log entry show that
// the work threw, not the code. Exceptions from outside the qarn family share code 15 and category
// 5, and their what() text ends up behind a fixed prefix.
TEST_F(Dispatcher, EveryFailureOfAWorkEndsInStatusAndLog) {
    const WorkCase cases[] = {
        {"qarn subclass", [] { throw qarn::InvalidValue("v"); }, 7, 4, "Value out of range.", "v"},
        {"qarn subclass, no details", [] { throw qarn::Timeout(); }, 13, 5,
         "BiSS communication failed, check wire connections and power supply.", ""},
        {"plain VxException", [] { throw qarn::VxException("KQ3U not selected"); }, 0, 0, "No error.",
         "KQ3U not selected"},
        {"runtime error", [] { throw std::runtime_error("x"); }, 15, 5, "Unhandled exception.",
         "Unhandled runtime error: x"},
        {"logic error", [] { throw std::out_of_range("y"); }, 15, 5, "Unhandled exception.",
         "Unhandled runtime error: y"},
        {"not a standard exception", [] { throw 42; }, 15, 5, "Unhandled exception.",
         "Unhandled runtime error: unknown exception"},
    };
    for (const WorkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh connection per case keeps the expected log size at one. If an assertion leaves
        // the loop early, TearDown closes the handle.
        const uint32_t handle = openConnection();
        EXPECT_EQ(run(handle, [&](std::shared_ptr<Connection>) { c.raise(); }), c.code);
        EXPECT_EQ(core().status.category, c.category);
        EXPECT_EQ(core().status.hint, c.hint);
        EXPECT_EQ(core().status.details, c.details);

        const auto& log = connectionOf(handle).errorLog.entries;
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].code, c.code);
        EXPECT_EQ(log[0].category, c.category);
        EXPECT_EQ(log[0].hint, c.hint);
        EXPECT_EQ(log[0].details, c.details);

        // Comes after the checks of the status, because BISS_GetLastError is itself a call that
        // may replace it.
        const LastError seen = lastError(handle);
        EXPECT_EQ(seen.result, 0);
        EXPECT_EQ(seen.number, c.code);
        EXPECT_EQ(seen.category, c.category);
        EXPECT_EQ(seen.text, c.hint);
        // Closed last, since log refers to data inside the connection.
        BISS_Close(handle);
    }
}

TEST_F(Dispatcher, AnEmptyWorkIsAnUnhandledError) {
    const uint32_t handle = openConnection();
    EXPECT_EQ(run(handle, nullptr), 15);
    // The text behind the prefix is what() of std::bad_function_call, which the standard library
    // in use chooses.
    EXPECT_EQ(core().status.details, "Unhandled runtime error: bad_function_call");
}

TEST_F(Dispatcher, ASuccessfulCallResetsTheStatusButNotTheLog) {
    const uint32_t handle = openConnection();
    run(handle, [](std::shared_ptr<Connection>) { throw qarn::InvalidAddress("a"); });
    EXPECT_EQ(run(handle, [](std::shared_ptr<Connection>) {}), 0);
    EXPECT_EQ(core().status.category, 0);
    EXPECT_EQ(core().status.hint, "OK");
    EXPECT_EQ(core().status.details, "");
    EXPECT_EQ(connectionOf(handle).errorLog.entries.size(), 1u);
}

TEST_F(Dispatcher, LastErrorOfAFreshConnectionIsOk) {
    const uint32_t handle = openConnection();
    const LastError seen = lastError(handle);
    EXPECT_EQ(seen.result, 0);
    EXPECT_EQ(seen.number, 0);
    EXPECT_EQ(seen.category, 0);
    EXPECT_EQ(seen.text, "OK");
    // With no failure logged, LastEntry still answers, with a placeholder entry, so it can be
    // called on an empty log.
    EXPECT_EQ(connectionOf(handle).errorLog.LastEntry().details, "No error occured yet.");
}

TEST_F(Dispatcher, LastErrorKeepsTheNewestFailureUntilTheNextOne) {
    const uint32_t handle = openConnection();
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_FREQ_REG, 8), 7);
    LastError seen = lastError(handle);
    EXPECT_EQ(seen.number, 7);
    EXPECT_EQ(seen.category, 4);
    EXPECT_EQ(seen.text, "Value out of range.");

    // The accepted set in between must not hide the earlier failure: number stays 7 and the log
    // stays at one entry. Only the next refusal moves the answer to 5 and the log to two.
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_FREQ_REG, 3), 0);
    seen = lastError(handle);
    EXPECT_EQ(seen.number, 7);
    EXPECT_EQ(seen.text, "Value out of range.");
    EXPECT_EQ(connectionOf(handle).errorLog.entries.size(), 1u);

    ASSERT_EQ(BISS_SetComParam(handle, 24, 0), 5);
    seen = lastError(handle);
    EXPECT_EQ(seen.number, 5);
    EXPECT_EQ(seen.category, 3);
    EXPECT_EQ(seen.text, "Parameter not specified.");
    EXPECT_EQ(connectionOf(handle).errorLog.entries.size(), 2u);
}

TEST_F(Dispatcher, LastErrorOfAHandleThatIsNotOpenAnswersFromTheStatus) {
    const LastError seen = lastError(3);
    // There is no connection and hence no log to ask, so the call's own refusal, code 1, comes
    // back both as result and as number.
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(seen.number, 1);
    EXPECT_EQ(seen.category, 3);
    EXPECT_EQ(seen.text, "Use the handle returned by the Open function.");
}

// 98 characters and the zero, never a byte more: byte 99 of the caller's buffer stays.
TEST_F(Dispatcher, LastErrorCutsALongHintTo98Characters) {
    const uint32_t handle = openConnection();
    const std::string longHint(120, 'h');
    // Capturing by reference works because the work has finished when run returns. Only the hint
    // of the error is replaced; its code and category stay.
    run(handle, [&](std::shared_ptr<Connection>) {
        qarn::InvalidValue error;
        error.hint = longHint;
        throw error;
    });
    std::array<char, 128> text;
    // The filler makes both mistakes visible: a missing terminator at index 98 and a write beyond
    // it.
    text.fill('#');
    int32_t number = 0;
    int32_t category = 0;
    EXPECT_EQ(BISS_GetLastError(handle, &number, &category, text.data()), 0);
    EXPECT_EQ(std::string(text.data()), longHint.substr(0, 98));
    EXPECT_EQ(text[98], '\0');
    EXPECT_EQ(text[99], '#');
}

TEST_F(Dispatcher, LastErrorWithANullPointerWritesNothing) {
    const uint32_t handle = openConnection();
    int32_t number = -9;
    int32_t category = -9;
    std::array<char, BISS_LAST_ERROR_TEXT_SIZE> text{'#'};
    EXPECT_EQ(BISS_GetLastError(handle, &number, &category, nullptr), 5);
    EXPECT_EQ(BISS_GetLastError(handle, nullptr, &category, text.data()), 5);
    EXPECT_EQ(BISS_GetLastError(handle, &number, nullptr, text.data()), 5);
    // Handle 9 is not open and a pointer is null too; the answer 1 instead of 5 shows that the
    // handle is checked first.
    EXPECT_EQ(BISS_GetLastError(9, &number, nullptr, text.data()), 1);
    EXPECT_EQ(number, -9);
    EXPECT_EQ(category, -9);
    EXPECT_EQ(text[0], '#');
}

}  // namespace
