#pragma once
// Turning the master's and the transport's exceptions into the layer's own at the boundary of
// an operation: rows, each a caught type and the qarn error raised for it, the first matching
// row winning.

#include <cstddef>
#include <string>
#include <tuple>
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

// A table shared by several operations instead: each row a caught type and one entry per
// operation, the first matching row winning in the operation's column.

// A column entry of a translation table: the qarn error raised for the row's type ...
template <qarn::ErrorKind Kind, typename Details = NoDetails>
struct To {
    template <typename Caught>
    [[noreturn]] static void raise(const Caught& error) {
        throw qarn::VxError<Kind>(Details::of(error));
    }
};

// ... or the caught error itself, which then no later row sees.
struct PassOn {
    template <typename Caught>
    [[noreturn]] static void raise(const Caught&) {
        throw;
    }
};

// One row: the caught type and one entry per operation.
template <typename Caught, typename... Columns>
struct Row {
    using caught = Caught;
    using columns = std::tuple<Columns...>;
};

template <typename... Rows>
struct TranslationTable {
    // Runs body; an exception is raised again as column Column of the first row whose type it has.
    template <size_t Column, typename Body>
    static decltype(auto) in(Body&& body) {
        try {
            return body();
        } catch (...) {
            raiseCurrent<Column, Rows...>();
        }
    }

private:
    template <size_t Column, typename First, typename... Rest>
    [[noreturn]] static void raiseCurrent() {
        try {
            throw;
        } catch (const typename First::caught& error) {
            std::tuple_element_t<Column, typename First::columns>::raise(error);
        } catch (...) {
            if constexpr (sizeof...(Rest) == 0) {
                throw;
            } else {
                raiseCurrent<Column, Rest...>();
            }
        }
    }
};

}  // namespace biss_2wq
