#pragma once
// For the tests that check a system message word for word.

#include <gtest/gtest.h>

#include <string>

namespace qzx_test {

// Runs f, which must raise E, and returns the message; raising nothing (or something
// else) fails the test.
template <typename E, typename F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception of the expected type";
    return "<none>";
}

}  // namespace qzx_test
