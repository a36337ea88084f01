#pragma once
// Turning the master's and the transport's exceptions into the layer's own at the boundary of
// an operation: a list of rows, each a caught type and the qarn error raised for it, the first
// matching row winning.

#include <string>
#include <utility>

#include "foundation/VxException.h"

namespace biss_2wq {

// Details of a translated error: none, the caught error's text, or a fixed text.
struct NoDetails {
    template <typename Caught>
    static std::string of(const Caught&) {
        return {};
    }
};

struct CaughtText {
    template <typename Caught>
    static std::string of(const Caught& error) {
        return error.what();
    }
};

template <const char* Text>
struct FixedText {
    template <typename Caught>
    static std::string of(const Caught&) {
        return Text;
    }
};

template <typename Caught, qarn::ErrorKind Kind, typename Details = NoDetails>
struct Rethrow {
    using caught = Caught;

    [[noreturn]] static void raise(const Caught& error) { throw qarn::VxError<Kind>(Details::of(error)); }
};

// Runs body; an exception of a row's type is raised again as that row's error. The first row
// sits innermost, so it is tried first; errors the rows raise are qarn errors, which no row
// catches.
template <typename First, typename... Rest, typename Body>
decltype(auto) translateErrors(Body&& body) {
    auto guarded = [&body]() -> decltype(auto) {
        try {
            return body();
        } catch (const typename First::caught& error) {
            First::raise(error);
        }
    };
    if constexpr (sizeof...(Rest) == 0) {
        return guarded();
    } else {
        return translateErrors<Rest...>(guarded);
    }
}

}  // namespace biss_2wq
